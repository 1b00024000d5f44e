/*
 * Checks key spelling, key validation and the keyboard-layout probe against literal inputs and
 * exact outputs. Where the platform matters to a spelling, it is passed to KeyNormalizer by hand,
 * so the result does not depend on the build machine. The glyph test changes environment variables
 * and the probe state that the whole process shares, so its calls must keep their order: reset,
 * decisions that need no probe, then hold, ask, release and wait.
 */
#include "internal/config/keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/testutil/testutil.h"

namespace kelvo::config {
namespace {

using Strings = std::vector<std::string>;

// A lone letter keeps its case because the capital itself carries the shift, while a chord is
// lowered: "A" stays "A" but "ctrl+A" becomes "ctrl+a". Names of the same modifier fold into one.
// Text with unknown modifiers is still lowered and returned, not refused.
TEST(KeysTest, CanonicalKey) {
  struct Case {
    std::string in, want;
  };
  for (const auto& c : std::vector<Case>{
           {"A", "A"},
           {"a", "a"},
           {" é ", "é"},
           {"ctrl+A", "ctrl+a"},
           {"Cmd+Shift+K", "shift+super+k"},
           {"control+ctrl+x", "ctrl+x"},
           {"super+ctrl+x", "ctrl+super+x"},
           {"opt+a", "alt+a"},
           {"option+command+meta+1", "alt+meta+super+1"},
           {"hyper+meta+x", "meta+hyper+x"},
           {"foo+x", "foo+x"},
           {"Foo+X", "foo+x"},
           {"+", "+"},
           {"ctrl++", "ctrl++"},
           {"ctrl++x", "ctrl++x"},
           {"  Enter ", "enter"},
           {"F5", "f5"},
           {"shift+tab", "shift+tab"},
       }) {
    EXPECT_EQ(CanonicalKey(c.in), c.want) << c.in;
  }
}

// A plus is the base key when it stands alone or follows a modifier and its separator, so "ctrl++"
// splits into ctrl and "+". Refused chords have an empty part elsewhere, as in "a+" or "ctrl++x".
TEST(KeysTest, SplitKeyChord) {
  struct Case {
    std::string in;
    Strings mods;
    std::string base;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"+", {}, "+", true},
                                         {"ctrl++", {"ctrl"}, "+", true},
                                         {"ctrl+shift+x", {"ctrl", "shift"}, "x", true},
                                         {"x", {}, "x", true},
                                         {"++", {}, "", false},
                                         {"a+", {}, "", false},
                                         {"ctrl++x", {}, "", false}}) {
    KeyChord kc = splitKeyChord(c.in);
    EXPECT_EQ(kc.ok, c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(kc.mods, c.mods) << c.in;
      EXPECT_EQ(kc.base, c.base) << c.in;
    }
  }
}

// The lists fix the order as well as the content. "ctrl+!" is among its own aliases while
// "ctrl+shift+1" is not, so a caller that wants new spellings has to drop the key itself.
TEST(KeysTest, ShiftAliases) {
  struct Case {
    std::string key;
    Strings want;
  };
  for (const auto& c : std::vector<Case>{{"shift+a", {"A"}},
                                         {"A", {"shift+a"}},
                                         {"a", {}},
                                         {"shift+1", {"!"}},
                                         {"!", {"shift+1"}},
                                         {"shift+x1", {}},
                                         {"ctrl+!", {"ctrl+!", "ctrl+shift+!", "ctrl+shift+1"}},
                                         {"ctrl+shift+!", {"ctrl+!", "ctrl+shift+!", "ctrl+shift+1"}},
                                         {"ctrl+shift+1", {"ctrl+!", "ctrl+shift+!"}},
                                         {"ctrl+1", {}},
                                         {"shift+!", {}},
                                         {"+!", {}}}) {
    // Both spellings go in because lowering loses information: "A" and "a" share a lower form, yet
    // "shift+a" is an alias of the first alone.
    EXPECT_EQ(shiftAliases(c.key, lowerKey(c.key)), c.want) << c.key;
  }
  EXPECT_EQ(shiftedDigits().size(), 10u);
  EXPECT_EQ(shiftedDigits().at("0"), ")");
  EXPECT_EQ(shiftedDigitsReverse().at("("), "9");
}

// The written key leads its list, lowered when it is a chord. On macOS "alt+x" brings both opt+x
// and option+x, but either of those brings back just alt+x.
TEST(KeysTest, NormalizeAndUSAliases) {
  KeyNormalizer linux(false), mac(true);
  EXPECT_EQ(linux.NormalizeKey("A"), (Strings{"A", "shift+a"}));
  EXPECT_EQ(linux.NormalizeKey("shift+a"), (Strings{"shift+a", "A"}));
  EXPECT_EQ(linux.NormalizeKey("Ctrl+Shift+A"), (Strings{"ctrl+shift+a"}));
  EXPECT_EQ(linux.NormalizeKey("alt+x"), (Strings{"alt+x"}));
  EXPECT_EQ(mac.NormalizeKey("alt+x"), (Strings{"alt+x", "opt+x", "option+x"}));
  EXPECT_EQ(mac.NormalizeKey("opt+x"), (Strings{"opt+x", "alt+x"}));
  EXPECT_EQ(mac.NormalizeKey("option+x"), (Strings{"option+x", "alt+x"}));

  EXPECT_EQ(linux.USAliasKeys("!"), (Strings{"shift+1"}));
  EXPECT_EQ(linux.USAliasKeys("shift+1"), (Strings{"!"}));
  EXPECT_EQ(linux.USAliasKeys("ctrl+!"), (Strings{"ctrl+shift+!", "ctrl+shift+1"}));
  // "A" yields A and shift+a, the second key yields the same two again, and ctrl+x is new, so
  // three remain in first-seen order.
  EXPECT_EQ(linux.ExpandKeys({"A", "shift+a", "ctrl+x"}), (Strings{"A", "shift+a", "ctrl+x"}));
  EXPECT_TRUE(mac.IsMacOS());
}

// Function keys run from f1 to f63 without leading zeros. A plus as base is refused here although
// splitKeyChord accepts it. Duplicates are found after aliases are resolved and carry the
// canonical name, so "cmd+super+x" reports super.
TEST(KeysTest, ValidateKey) {
  KeyNormalizer n(false);
  struct Case {
    std::string key;
    bool ok;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"F12", true, ""},
           {"é", true, ""},
           {"ctrl+shift+p", true, ""},
           {"cmd+k", true, ""},
           {"pagedown", true, ""},
           {"f63", true, ""},
           {"   ", false, "key cannot be empty"},
           {"f64", false, "unknown special key: f64"},
           {"f0", false, "unknown special key: f0"},
           {"f01", false, "unknown special key: f01"},
           {"meta+x", false, "invalid modifier: meta"},
           {"hyper+x", false, "invalid modifier: hyper"},
           {"ctrl+", false, "key combination incomplete (ends with +)"},
           {"+", false, "key combination incomplete (ends with +)"},
           {"ctrl++", false, "key combination incomplete (ends with +)"},
           {"cmd+super+x", false, "duplicate modifier: super"},
           {"opt+alt+x", false, "duplicate modifier: alt"},
           {"ctrl+banana", false, "unknown special key: banana"},
       }) {
    KeyCheck got = n.ValidateKey(c.key);
    EXPECT_EQ(got.ok, c.ok) << c.key;
    EXPECT_EQ(got.message, c.message) << c.key;
  }
}

// The middle button's messages quote the modifier as written: "alt+opt+middle" reports opt, where
// ValidateKey says alt for "opt+alt+x".
TEST(KeysTest, ValidateSectionKey) {
  KeyNormalizer n(false);
  struct Case {
    std::string section, key;
    bool ok;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"terminal_mode", "ctrl+middle", true, ""},
           {"terminal_mode", "middle", true, ""},
           {"terminal_mode", "cmd+middle", false,
            "the middle mouse button takes only ctrl, alt and shift, not cmd"},
           {"terminal_mode", "foo+middle", false,
            "the middle mouse button takes only ctrl, alt and shift, not foo"},
           {"terminal_mode", "alt+opt+middle", false, "duplicate modifier: opt"},
           {"global", "middle", false,
            "the middle mouse button is a key only in [keybindings.terminal_mode]"},
           {"global", "meta+x", false, "invalid modifier: meta"},
           {"global", "ctrl+x", true, ""},
       }) {
    KeyCheck got = n.ValidateSectionKey(c.section, c.key);
    EXPECT_EQ(got.ok, c.ok) << c.section << " " << c.key;
    EXPECT_EQ(got.message, c.message) << c.section << " " << c.key;
  }
}

TEST(KeysTest, OptionTables) {
  // The table is keyed by the typed character, so two chords sharing one character would collapse
  // into one entry; the exact size exposes such a loss.
  EXPECT_EQ(macOptionChords().size(), 67u);
  EXPECT_EQ(macOptionChords().at("å"), "alt+a");
  EXPECT_EQ(macOptionChords().at("Å"), "alt+shift+a");
  EXPECT_EQ(macOptionChords().at("¡"), "alt+1");
  EXPECT_EQ(macOptionChords().at("⁄"), "alt+shift+1");
  EXPECT_EQ(macOptionChords().at("⇥"), "alt+tab");
  EXPECT_EQ(macOptionChords().at("⇤"), "alt+shift+tab");
  EXPECT_EQ(macOptionNumberMap().size(), 18u);
  EXPECT_EQ(macOptionShiftLetters().size(), 21u);
  EXPECT_EQ(modifierAliases().size(), 11u);
  EXPECT_EQ(validSpecialKeys().size(), 37u);
  EXPECT_EQ(optionToAltReplace("opt+x option+y"), "alt+x alt+y");
  EXPECT_EQ(altToOptionReplace("ctrl+alt+x"), "ctrl+option+x");
}

// The input is a bare layout identifier or a printed property list. In a list, a German layout
// beside a U.S. one makes the answer false, and so does a list that names no keyboard layout.
TEST(KeysTest, InputSourceIsUS) {
  struct Case {
    std::string raw;
    bool us;
  };
  for (const auto& c : std::vector<Case>{
           {"com.apple.keylayout.US\n", true},
           {"com.apple.keylayout.ABC", true},
           {"com.apple.keylayout.German", false},
           {"", false},
           {"(\n  {\n    InputSourceKind = \"Keyboard Layout\";\n    \"KeyboardLayout ID\" = 252;\n"
            "    \"KeyboardLayout Name\" = ABC;\n  }\n)",
            true},
           {"(\n {\"KeyboardLayout Name\" = \"U.S.\";},\n {\"KeyboardLayout Name\" = German;}\n)", false},
           {"(\n {\"KeyboardLayout Name\" = US}\n)", false},
           {"(\n {InputSourceKind = \"Non Keyboard Input Method\";}\n)", false},
       }) {
    EXPECT_EQ(inputSourceIsUS(c.raw), c.us) << c.raw;
  }
}

TEST(KeysTest, OptionGlyphRuns) {
  base::testutil::ScopedEnv env;
  env.Set("KELVO_E2E_PLATFORM", "darwin");
  env.Set("KELVO_E2E_MAC_INPUT_SOURCE", "com.apple.keylayout.US");
  resetMacLayoutProbeForTest();
  // A layout of "other" refuses even with "bind" and alt in its favour, and "type" refuses despite
  // alt. Otherwise alt, "bind" or a "us" layout is enough by itself.
  EXPECT_FALSE(OptionGlyphRuns("other", "bind", true));
  EXPECT_FALSE(OptionGlyphRuns("", "type", true));
  EXPECT_TRUE(OptionGlyphRuns("", "", true));
  EXPECT_EQ(macLayoutState(), 0);  // answered without a probe
  EXPECT_FALSE(OptionGlyphRuns("", "alt", false));
  EXPECT_TRUE(OptionGlyphRuns("", "bind", false));
  EXPECT_TRUE(OptionGlyphRuns("us", "", false));
  EXPECT_EQ(macLayoutState(), 0);

  // Automatic: false until the probe reports a US layout; the probe is held so that it
  // cannot answer first, then waited for.
  holdMacLayoutProbeForTest(true);
  EXPECT_FALSE(OptionGlyphRuns("", "", false));
  holdMacLayoutProbeForTest(false);
  // The hold has to be lifted before this wait, because a held probe does not store its answer and
  // the state would not reach 1.
  waitMacLayoutProbeForTest();
  EXPECT_EQ(macLayoutState(), 1);
  EXPECT_TRUE(OptionGlyphRuns("", "", false));
}

}  // namespace
}  // namespace kelvo::config
