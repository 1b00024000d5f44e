/*
 * Checks the key and pointer rules on plain values, without opening a display or creating an
 * event. Most tests walk a table of inputs and expected results, while the click tests feed one
 * object a sequence whose order matters. Expected keys and modifier bits are mostly written as
 * numbers, so a renumbering in the platform's types fails here even if the names still agree.
 */
#include "vexa/internal/linux/keys.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

namespace vexa::gtkb {
namespace {

// Both ends of the letter, digit and F1 to F10 ranges are among the cases (24 and 33, 38 and 46,
// 52 and 58, 10 and 19, 67 and 76), so a shifted table or a wrong bound shows up. Codes without a
// key must give 0.
TEST(Keys, PhysicalKeysByXKeyCode) {
  struct Case {
    unsigned code;
    platform::Key key;
  } cases[] = {
      {24, 66},  {25, 72},  {33, 65},  {38, 50},  {46, 61}, {52, 75},  {58, 62},  // Q W P A L Z M
      {10, 41},  {18, 49},  {19, 40},                                           // 1 9 0
      {20, 28},  {21, 29},  {34, 35},  {35, 36},  {47, 33}, {48, 34},  {49, 38},  // - = [ ] ; ' `
      {51, 37},  {59, 30},  {60, 31},  {61, 32},                                // \ , . /
      {94, 0},   {200, 0},  {0, 0},                                             // ISO extra key, unknown
      {9, 2},    {22, 3},   {23, 4},   {36, 1},   {104, 1}, {65, 5},           // Esc BS Tab Return KPEnter Space
      {119, 6},  {118, 7},  {110, 8},  {115, 9},  {112, 10}, {117, 11},        // Del Ins Home End PgUp PgDn
      {113, 12}, {114, 13}, {111, 14}, {116, 15},                              // arrows
      {67, 16},  {76, 25},  {95, 26},  {96, 27},  {135, 39},                   // F1 F10 F11 F12 Menu
  };
  for (const auto& c : cases) EXPECT_EQ(physicalKey(c.code), c.key) << c.code;
}

// a and A give one key, but "!" gives 0 and not the key of the digit it shares: the symbol counts,
// not the position. é types a character and still has no key, and a dead accent types none.
TEST(Keys, LogicalKeysBySymbol) {
  struct Case {
    unsigned sym;
    platform::Key key;
  } cases[] = {
      {GDK_KEY_a, 50},          {GDK_KEY_A, 50},        {GDK_KEY_q, 66},        {GDK_KEY_z, 75},
      {GDK_KEY_1, 41},          {GDK_KEY_KP_1, 41},     {GDK_KEY_exclam, 0},    {GDK_KEY_minus, 28},
      {GDK_KEY_grave, 38},      {GDK_KEY_eacute, 0},    {GDK_KEY_dead_acute, 0}, {GDK_KEY_Return, 1},
      {GDK_KEY_KP_Enter, 1},    {GDK_KEY_ISO_Left_Tab, 4}, {GDK_KEY_space, 5},  {GDK_KEY_KP_Home, 8},
      {GDK_KEY_F5, 20},         {GDK_KEY_F12, 27},      {GDK_KEY_Menu, 39},     {GDK_KEY_Shift_L, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(logicalKey(c.sym), c.key) << std::hex << c.sym;
}

// Lock keys, Mod5 and mouse buttons are set together in one case and must leave no bit behind. The
// last case adds up all four: 1 + 2 + 4 + 8 = 15.
TEST(Keys, ModifierBits) {
  struct Case {
    unsigned state;
    platform::Modifiers mods;
  } cases[] = {
      {GDK_SHIFT_MASK, 1},
      {GDK_CONTROL_MASK, 2},
      {GDK_MOD1_MASK, 4},
      {GDK_MOD4_MASK, 8},
      {GDK_SUPER_MASK, 8},
      {GDK_LOCK_MASK | GDK_MOD2_MASK | GDK_MOD5_MASK | GDK_BUTTON1_MASK, 0},
      {GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_MOD4_MASK, 15},
  };
  for (const auto& c : cases) EXPECT_EQ(modsOf(c.state), c.mods) << c.state;
  // The state is still empty as Control goes down; the bit comes from the key itself.
  EXPECT_EQ(modsAfter(0, GDK_KEY_Control_L, true), 2);
  EXPECT_EQ(modsAfter(GDK_SHIFT_MASK, GDK_KEY_Super_R, true), 9);
  EXPECT_EQ(modsAfter(GDK_SHIFT_MASK | GDK_CONTROL_MASK, GDK_KEY_Shift_L, false), 2);
  // A modifier key without a bit of its own changes nothing: the 4 is the Alt already held.
  EXPECT_EQ(modsAfter(GDK_MOD1_MASK, GDK_KEY_ISO_Level3_Shift, true), 4);
}

// The function-key range is checked around its upper end: U+F8FF is dropped from between x and y,
// while U+F900 right after it stays. é shows that a character of several bytes is kept whole.
TEST(Keys, RawTextDropsControlAndFunctionKeyCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a", "a"}, {"\t", ""}, {"\r", ""}, {"\x1b", ""}, {"\x7f", ""}, {"é", "é"},
      {"\xef\x9c\x84", ""},          // U+F704, F5 on another system
      {"x\xef\xa3\xbfy", "xy"},      // U+F8FF
      {"\xef\xa4\x80", "\xef\xa4\x80"},  // U+F900 is a character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rawText(c.in), c.out) << c.in;
}

TEST(Keys, WhatAKeyPressDoes) {
  using platform::kModCtrl;
  using platform::kModShift;
  using platform::kModSuper;
  struct Case {
    platform::Modifiers mods;
    bool active, noIM, composing;
    // Its values are listed in the order key, im, raw.
    keyPlan plan;
  } cases[] = {
      {0, true, false, false, {true, true, false}},           // the key, then the input method
      {kModShift, true, false, false, {true, true, false}},
      {0, true, false, true, {false, true, false}},           // composing: the input method's alone
      {0, false, false, true, {true, false, false}},          // no element takes text: the key only
      {kModSuper, true, false, false, {true, false, false}},  // Command never types
      {kModCtrl, true, false, false, {true, true, false}},    // input methods take Control chords
      {0, true, true, false, {true, false, true}},            // raw characters
      {0, true, true, true, {true, false, true}},
      {kModCtrl, true, true, false, {true, false, false}},
      {kModSuper, true, true, false, {true, false, false}},
  };
  for (const auto& c : cases) {
    // The inputs are printed on failure, since several cases share the same plan.
    EXPECT_EQ(planKeyDown(c.mods, c.active, c.noIM, c.composing), c.plan)
        << int(c.mods) << c.active << c.noIM << c.composing;
  }
}

// The fractions are exact in binary, so EXPECT_EQ on doubles holds: 0.125 * 40 is 5 and -0.0625 *
// 40 is -2.5.
TEST(Keys, ScrollIsFortyPointsAStep) {
  auto wheel = surfaceScroll(0, -1);  // one notch up
  EXPECT_EQ(wheel.dy, -40);
  EXPECT_EQ(wheel.dx, 0);
  auto pad = surfaceScroll(0.125, -0.0625);  // a touchpad's fraction of a step
  EXPECT_EQ(pad.dy, -2.5);
  EXPECT_EQ(pad.dx, 5);
}

// Buttons 10 and 12 have no case of their own and fall to the default along with 2, the middle
// button.
TEST(Keys, PointerButtons) {
  struct Case {
    unsigned toolkit;
    int button;
    platform::Key side;
  } cases[] = {{1, 0, 0}, {3, 1, 0}, {2, 2, 0}, {8, 0, 76}, {9, 0, 77}, {10, 2, 0}, {12, 2, 0}};
  for (const auto& c : cases) {
    auto b = buttonOf(c.toolkit);
    EXPECT_EQ(b.button, c.button) << c.toolkit;
    EXPECT_EQ(b.side, c.side) << c.toolkit;
  }
}

// One object goes through the whole sequence, so each step depends on those before it.
TEST(Keys, ControlClickIsSecondaryFromPressToRelease) {
  controlClick cc;
  EXPECT_EQ(cc.press(0, platform::kModCtrl), 1);
  EXPECT_EQ(cc.motion(0), 1);
  EXPECT_EQ(cc.press(2, 0), 2);  // another button meanwhile keeps its own
  EXPECT_EQ(cc.release(2), 2);
  // Still 1 after the middle button's press and release in between; the flag is cleared only once
  // this value has been read.
  EXPECT_EQ(cc.release(0), 1);
  EXPECT_FALSE(cc.on());
  EXPECT_EQ(cc.press(0, 0), 0);
  EXPECT_EQ(cc.motion(0), 0);
  EXPECT_EQ(cc.release(0), 0);
  // Button 1 passes through unchanged and does not set the flag, even with Control held.
  EXPECT_EQ(cc.press(1, platform::kModCtrl), 1);  // a secondary press is one already
  EXPECT_FALSE(cc.on());
}

// Times and places build on the previous call, also after a count fell back to 1. The second press
// is 2 and 4 points away, within 5 on both axes.
TEST(Keys, ClickCounts) {
  clickCounter c;
  EXPECT_EQ(c.press(0, 10, 10, 1000, 400, 5), 1);
  EXPECT_EQ(c.press(0, 12, 14, 1300, 400, 5), 2);
  // Exactly 400 ms after the press at 1300, which still counts, although 700 ms after the first.
  EXPECT_EQ(c.press(0, 12, 14, 1700, 400, 5), 3);   // within the interval of the previous press
  // 2101 - 1700 is 401, one more than allowed.
  EXPECT_EQ(c.press(0, 12, 14, 2101, 400, 5), 1);   // too late
  // In time at 99 ms, but x moved from 12 to 18, which is 6.
  EXPECT_EQ(c.press(0, 18, 14, 2200, 400, 5), 1);   // too far
  EXPECT_EQ(c.press(1, 18, 14, 2300, 400, 5), 1);   // another button
  EXPECT_EQ(c.count(), 1);
}

// Values 16 and 17 have a second name to fall back on. 20 and 22 pin entries late in the list,
// where a missing or extra one before them would show, and 23 is the first value past its end.
TEST(Keys, EditCommandsAndCursorNames) {
  for (const char* c : {"cut", "copy", "paste", "pasteAndMatchStyle", "delete", "selectAll", "undo", "redo"}) {
    EXPECT_TRUE(isEditCommand(c)) << c;
  }
  EXPECT_FALSE(isEditCommand("performClose"));
  EXPECT_STREQ(cursorNames(0)[0], "default");
  EXPECT_EQ(cursorNames(0).size(), 1u);
  EXPECT_STREQ(cursorNames(2)[0], "text");
  EXPECT_STREQ(cursorNames(16)[1], "ew-resize");
  EXPECT_STREQ(cursorNames(17)[1], "ns-resize");
  EXPECT_STREQ(cursorNames(20)[0], "alias");
  EXPECT_STREQ(cursorNames(22)[0], "none");
  EXPECT_STREQ(cursorNames(23)[0], "default");
}

}  // namespace
}  // namespace vexa::gtkb
