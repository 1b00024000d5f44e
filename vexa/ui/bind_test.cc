/*
 * Checks when user input reaches the bound variables and how slider values and text edits are
 * computed. The window tests build a control, run a frame to lay it out, send input and run
 * another frame, recording inside the builder what the program would read at that moment. The
 * order matters: a click needs the layout of an earlier frame, and a key needs the focus to be
 * set. The snapping and merging tests call their functions directly on tables of values.
 */
#include "vexa/ui/bind.h"
#include "vexa/ui/textparts.h"

#include <gtest/gtest.h>

#include <vector>

#include "vexa/ui/bases.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/list.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {
namespace {

using testing::window;

// The first pass applies the click as Checkbox returns, so Changed is already true on the next
// line. The second pass finds the value settled and reports false, while the handler has run just
// once.
TEST(UIBind, AToggleFlipsOnceAndItsChangeIsDeliveredAfterThePass) {
  bool on = false;
  int changes = 0;
  std::vector<bool> seen;
  window win([&](Context& ctx) {
    Element e = Checkbox(ctx, &on, "");
    seen.push_back(e.Changed());
    e.OnChange([&] { changes++; });
  });
  win.frame();
  seen.clear();
  win.click(5, 5);
  win.frame();
  EXPECT_TRUE(on);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(win.passes, 2) << "the change builds the frame again";
  EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "Changed holds for the rest of the pass that raised it";
}

TEST(UIBind, AnInputIsAppliedWhenThePublicCallThatBuiltItReturns) {
  bool outer = false, inner = false;
  struct seenAt {
    bool innerInside, outerInside, outerAfter;
  };
  std::vector<seenAt> seen;
  window win([&](Context& ctx) {
    seenAt s{};
    publicCall(ctx, [&](context& c) {
      node* row = coreCheckbox(c, &outer, "");  // depth 1
      Checkbox(ctx, &inner, "");                // depth 2
      // Both variables are read while the outer call is still open: the inner checkbox was
      // registered at depth 2 and is due at depth 1, but the outer one, from depth 1, has to wait
      // for 0.
      s.innerInside = inner;
      s.outerInside = outer;
      return row;
    });
    s.outerAfter = outer;
    seen.push_back(s);
  });
  win.frame();
  seen.clear();
  win.click(5, 5);
  win.click(5, 20);
  win.frame();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen[0].innerInside) << "the inner call returned: its click is applied";
  EXPECT_FALSE(seen[0].outerInside) << "the outer call is still open";
  EXPECT_TRUE(seen[0].outerAfter);
}

// Every query of input results first applies the inputs that are due, here a checkbox built
// outside any public call, so the program reads this frame's values right after asking.
TEST(UIBind, QueriesApplyTheInputsDueBeforeAnswering) {
  enum asked { ofElement, ofContext, ofList };
  for (asked q : {ofElement, ofContext, ofList}) {
    bool on = false;
    uint64_t box = 0;
    std::vector<bool> seen;
    ListState s;
    window win([&](Context& ctx) {
      Element l = List(ctx, &s, 3, [&](int) { testing::Flex(ctx).Height(10); });
      l.Size(100, 30);
      box = coreCheckbox(ctx.runtime()->c, &on, "")->id;  // at depth 0: due at once
      // F12 is never pressed. The queries are made just for their side effect of applying due
      // inputs, and their answers are ignored.
      if (q == ofElement) l.Shortcut(0, KeyF12);
      if (q == ofContext) ctx.Shortcut(0, KeyF12);
      if (q == ofList) s.Shortcut(ctx, 0, KeyF12);
      seen.push_back(on);
    });
    win.frame();
    state* st = win.rt.stateOf(box);
    ASSERT_NE(st, nullptr);
    seen.clear();
    win.click(st->x + 2, st->y + 2);
    win.frame();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen[0]) << "query " << q << ": the click is applied before the query answers";
  }
}

struct sliderCase {
  const char* name;
  double step;
  bool rtl;
  Key key;
  double want;
};

TEST(UIBind, SliderKeys) {
  const sliderCase cases[] = {
      {"right", 0, false, KeyRight, 0.51},     {"left", 0, false, KeyLeft, 0.49},
      {"page up", 0, false, KeyPageUp, 0.6},   {"page down", 0, false, KeyPageDown, 0.4},
      {"home", 0, false, KeyHome, 0},          {"end", 0, false, KeyEnd, 1},
      {"step page", 0.25, false, KeyPageUp, 0.75}, {"step right", 0.25, false, KeyRight, 0.75},
      {"rtl left", 0, true, KeyLeft, 0.51},    {"rtl right", 0, true, KeyRight, 0.49},
      {"rtl up", 0, true, KeyUp, 0.51},        {"down", 0, false, KeyDown, 0.49},
  };
  for (const auto& tc : cases) {
    double v = 0.5;
    uint64_t id = 0;
    window win([&](Context& ctx) {
      Element s = SliderBase(ctx, &v, 0, 1).Height(10);
      Step(s, tc.step);
      id = s.ID();
    });
    win.fake.rtl = tc.rtl;
    win.frame();
    win.rt.focused = id;
    // This further pass comes before the key because a step set through Step counts only from the
    // next pass.
    win.frame();
    win.key(tc.key);
    win.frame();
    EXPECT_DOUBLE_EQ(v, tc.want) << tc.name;
  }
}

TEST(UIBind, ADraggedSliderReportsItsChangeRightAfterItIsBuilt) {
  double v = 0;
  std::vector<bool> changed;
  window win([&](Context& ctx) {
    Element s = SliderBase(ctx, &v, 0, 1).Height(10);
    changed.push_back(s.Changed());
  });
  win.frame();
  changed.clear();
  // The button is not released, so the slider is still held when the frame runs. No step is set,
  // so the position is taken without snapping.
  win.press(100, 5);
  win.frame();
  EXPECT_DOUBLE_EQ(v, 0.25) << "a quarter of the 400-point track";
  ASSERT_FALSE(changed.empty());
  EXPECT_TRUE(changed[0]);
}

// The slider is both focused and pressed here, so nothing but its disabled state keeps the value
// at 0.5.
TEST(UIBind, ADisabledSliderIgnoresDragsAndKeys) {
  double v = 0.5;
  uint64_t id = 0;
  window win([&](Context& ctx) { id = SliderBase(ctx, &v, 0, 1).Height(10).Disabled(true).ID(); });
  win.frame();
  win.rt.focused = id;
  win.frame();
  win.key(KeyEnd);
  win.press(100, 5);
  win.frame();
  EXPECT_EQ(v, 0.5);
}

// Exact equality is intended, as snap must return the very double that the decimal literal
// denotes. The grid starts at lo: for -3.3 from -5 with step 0.5, 1.7 / 0.5 = 3.4 rounds to 3,
// giving -5 + 1.5 = -3.5.
TEST(UIBind, Snap) {
  struct {
    double v, lo, hi, step, want;
  } cases[] = {
      {0.3000001, 0, 1, 0.1, 0.3}, {1, 0, 1, 0.4, 0.8},       {7, 0, 10, 0, 7},
      {0.74, 0, 1, 0.25, 0.75},    {-3.3, -5, 5, 0.5, -3.5},
  };
  for (const auto& tc : cases) EXPECT_EQ(snap(tc.v, tc.lo, tc.hi, tc.step), tc.want) << tc.v;
  EXPECT_EQ(decimals(0.25), 2);
  EXPECT_EQ(decimals(5), 0);
  EXPECT_EQ(decimals(0.001), 3);
  EXPECT_EQ(decimals(1500), 0);
  EXPECT_EQ(decimals(0.125), 3);
}

// Each case merges two edits of the same text, the program's and the field's. The caret ends up
// behind the field's own edit: in aXYb it is 3, after the Y, and in aYbXdef it is 2.
TEST(UIBind, TextMerges) {
  struct {
    const char *before, *app, *native, *merged;
    int caret;
    bool ok;
  } cases[] = {
      {"hello", "Hello", "hello!", "Hello!", 6, true},
      {"hello", "jello", "Jello", "", 0, false},        // the same letter: the program wins
      {"ab", "aXb", "aYb", "aXYb", 3, true},            // the program's insertion first
      {"abcdef", "abXdef", "aYbcdef", "aYbXdef", 2, true},  // the field's edit before the program's
      {"ab", "", "ab!", "!", 1, true},                  // edits that touch merge
  };
  for (const auto& tc : cases) {
    auto [merged, caret, ok] = mergeEdits(tc.before, tc.app, tc.native);
    EXPECT_EQ(ok, tc.ok) << tc.before << " " << tc.app << " " << tc.native;
    // A refused merge has no meaningful text or caret, so only the flag is compared.
    if (!tc.ok) continue;
    EXPECT_EQ(merged, tc.merged);
    EXPECT_EQ(caret, tc.caret) << tc.merged;
  }
  // An edit never splits a character.
  strEditResult e = strEdit("a\xc3\xa9", "a\xc3\xa8");
  // The two accented letters share their first byte, so a plain byte comparison would start the
  // edit at 2. It has to start at 1, where the character begins, and replace both bytes.
  EXPECT_EQ(e.start, 1u);
  EXPECT_EQ(e.end, 3u);
  EXPECT_EQ(e.ins, "\xc3\xa8");
}

}  // namespace
}  // namespace vexa::ui
