/*
 * Exercises the colour grammar, the memo behind SpecOf, the building of a chrome and the chrome
 * registry. Small helpers build the expected specs, a theme with distinct slot colours and sparse
 * raw chromes, so a case states just what differs. The memo and the registry outlive a single
 * test, so the tests that use them must cope with, or clean up, entries left behind.
 */
#include "internal/theme/colorspec.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "internal/theme/terminal_theme.h"

namespace kelvo::theme {
namespace {

// The parse result is dereferenced unchecked, so the argument must be valid hex.
Color hex(const char* s) { return Color::FromRGBA(*overlay::ParseHex(s)); }

// These three builders fill every field of the spec, because the comparison in the tests covers
// the unused fields as well.
ColorSpec fixed(Color c) { return ColorSpec{colorKind::kFixed, c, 0, Role::kNone}; }
ColorSpec slot(int n) { return ColorSpec{colorKind::kSlot, {}, n, Role::kNone}; }
ColorSpec role(Role r) { return ColorSpec{colorKind::kRole, {}, 0, r}; }

TEST(ParseColor, Grammar) {
  struct Case {
    const char* in;
    bool ok;
    ColorSpec want;
  } cases[] = {
      {"#ABC", true, fixed(hex("#aabbcc"))},
      {"#aabbcc", true, fixed(hex("#aabbcc"))},
      {"  #102030 ", true, fixed(hex("#102030"))},
      {"#abcd", false, {}},
      {"#", false, {}},
      {"7", true, slot(7)},
      {"0", true, slot(0)},
      {"15", true, slot(15)},
      {"16", true, fixed(Color::Indexed(16))},
      {"255", true, fixed(Color::Indexed(255))},
      {"256", false, {}},
      {"99999999999999999999", false, {}},
      {"0x10", false, {}},
      {"12a", false, {}},
      {"Bright Magenta", true, slot(13)},
      {"bright-magenta", true, slot(13)},
      {"bright_purple", true, slot(13)},
      {"purple", true, slot(5)},
      {"fg", true, slot(16)},
      {"BG", true, slot(17)},
      {"bright_fg", false, {}},
      {"bright_", false, {}},
      {"Accent", true, role(Role::kAccent)},
      {"border.copy", true, role(Role::kBorderCopy)},
      {"dots-close", false, {}},
      {"text", true, role(Role::kText)},
      {"muted", true, role(Role::kMuted)},
      {"Charple", true, fixed(hex("#6B50FF"))},
      {"charple", true, fixed(hex("#6B50FF"))},
      {"ash", true, fixed(hex("#ECEBF0"))},
      {"charcoal", true, fixed(hex("#3A3943"))},
      {"Ice", true, fixed(hex("#00FFFC"))},
      {"", true, {}},
      {"   ", true, {}},
      {"chartreuse", false, {}},
  };
  for (const Case& c : cases) {
    auto got = ParseColor(c.in);
    ASSERT_EQ(got.has_value(), c.ok) << "'" << c.in << "'";
    if (got) {
      EXPECT_EQ(*got, c.want) << "'" << c.in << "'";
    }
  }
  // The spaces round the input must not show up in the message, which quotes the trimmed text.
  auto err = ParseColor(" chartreuse ");
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message(),
            "\"chartreuse\" is not a colour. Use #rrggbb, a number from 0 to 255, a colour name such "
            "as bright_magenta, or a theme role such as accent");
}

TEST(ParseColor, RoleNames) {
  EXPECT_EQ(RoleString(Role::kNone), "");
  EXPECT_EQ(RoleString(Role::kDotsZoom), "dots.zoom");
  // 25 is one past kMuted, the last role.
  EXPECT_EQ(RoleString(static_cast<Role>(25)), "");
  EXPECT_TRUE(RoleSettable(Role::kRailGround));
  EXPECT_FALSE(RoleSettable(Role::kText));
  EXPECT_FALSE(RoleSettable(Role::kNone));
  // The round trip from number to name and back catches a name table that has slipped out of step
  // with the enum.
  for (int v = 1; v <= kRoleCount; ++v) {
    auto r = static_cast<Role>(v);
    EXPECT_EQ(ParseColor(RoleString(r)).value(), role(r)) << v;
  }
}

TEST(SpecOf, MemoStartsAfreshAtCapacity) {
  EXPECT_EQ(SpecOf("").kind, colorKind::kNone);
  // This takes one entry although the text is invalid, while the empty text above takes none.
  EXPECT_EQ(SpecOf("nonsense").kind, colorKind::kNone);
  // Fill the memo to exactly 256 entries.
  for (int i = 0; SpecMemoSize() < 256; ++i) SpecOf(base::Sprintf("#%06x", i));
  EXPECT_EQ(SpecMemoSize(), 256u);
  EXPECT_EQ(SpecOf("#000001").rgb, hex("#000001"));  // a hit: nothing is stored
  EXPECT_EQ(SpecMemoSize(), 256u);
  // The spaces make this a key the memo does not hold. Storing it at 256 entries discards the old
  // map, so a single entry remains.
  EXPECT_EQ(SpecOf(" accent ").kind, colorKind::kRole);
  EXPECT_EQ(SpecMemoSize(), 1u);
}

TerminalTheme sampleTheme() {
  TerminalTheme t;
  t.id = "sample";
  // Sixteen theme members from index 4 on get the red values 0, 10 and so on up to 150, so mixing
  // up two of them changes the colour compared.
  for (int i = 0; i < 16; ++i) {
    t.*ThemeColorKeys()[size_t(4 + i)].member = Color::RGB(uint8_t(i * 10), 0, 0);
  }
  t.fg = hex("#eeeeee");
  t.bg = hex("#111111");
  return t;
}

// Roles not listed keep an empty text, which parses as unset.
chromeRaw rawOf(std::initializer_list<std::pair<Role, const char*>> entries) {
  chromeRaw raw;
  for (auto [r, text] : entries) raw[size_t(r)] = text;
  return raw;
}

TEST(BuildChrome, LoopsAndFallbacks) {
  TerminalTheme t = sampleTheme();
  auto loop = buildChrome(rawOf({{Role::kAccent, "border.copy"}, {Role::kBorderCopy, "accent"}}), t);
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().Message(),
            "chrome.accent and chrome.border.copy name each other in a loop. Set one of them to a colour");
  auto self = buildChrome(rawOf({{Role::kAccent, "accent"}}), t);
  ASSERT_FALSE(self);
  EXPECT_EQ(self.error().Message(), "chrome.accent names itself. Set it to a colour");

  // A reference to an unset role falls back to its slot; an unreferenced one stays absent.
  auto fb = buildChrome(rawOf({{Role::kBorderCopy, "accent"}}), t);
  ASSERT_TRUE(fb);
  ASSERT_TRUE(fb->has_value());
  // The two twelves are unrelated: furniture is indexed by the role number of border.copy, while
  // slot 12 is the fallback of accent.
  EXPECT_EQ((*fb)->furniture[12], t.Slot(12));
  EXPECT_FALSE((*fb)->Accent.present());

  // Slots, bare hex and ignored entries.
  auto mixed = buildChrome(rawOf({{Role::kSuccess, "bright_green"},
                                  {Role::kInfo, "bed"},
                                  {Role::kWarning, "red"},
                                  {Role::kError, "text"},
                                  {Role::kDotsClose, "no such thing"}}),
                           t);
  ASSERT_TRUE(mixed && mixed->has_value());
  EXPECT_EQ((*mixed)->Success, t.Slot(10));
  // "bed" consists of hex digits alone, so a chrome entry reads it as the short form of a colour.
  EXPECT_EQ((*mixed)->Info, hex("#bbeedd"));
  EXPECT_EQ((*mixed)->Warning, t.Slot(1));
  // "text" is a derived role that a theme may not refer to, so the entry counts as unset. Error
  // has a fallback slot, but nothing refers to Error, so it stays absent.
  EXPECT_FALSE((*mixed)->Error.present());
  EXPECT_FALSE((*mixed)->furniture[17].present());

  // A blank entry and a refused reference leave no colour at all, which gives a successful result
  // without a chrome.
  auto none = buildChrome(rawOf({{Role::kAccent, ""}, {Role::kError, "text"}}), t);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(BuildChrome, DerivesRampFromSurface) {
  TerminalTheme t = sampleTheme();
  // This is the same #3a3943 that ChromeRamp measures its ratios from, so the derived canvas
  // should land near the reference ratio of 1.4363.
  auto c = buildChrome(rawOf({{Role::kSurface, "#3a3943"}}), t);
  ASSERT_TRUE(c && c->has_value());
  const Chrome& ch = **c;
  for (const Color& x : {ch.Canvas, ch.Panel, ch.Card, ch.fg, ch.fgDim, ch.fgMute}) {
    EXPECT_TRUE(x.present());
  }
  EXPECT_TRUE(ch.derived[8] && ch.derived[9] && ch.derived[10]);
  const chromeRamp& ramp = ChromeRamp();
  EXPECT_NEAR(ramp.canvas, 1.4363, 1e-4);
  EXPECT_NEAR(ramp.panel, 1.2105, 1e-4);
  EXPECT_NEAR(ramp.card, 1.3471, 1e-4);
  EXPECT_NEAR(ramp.fgDim, 6.0896, 1e-4);
  EXPECT_NEAR(ramp.fgMute, 3.0651, 1e-4);
  // The tolerance is far wider than for the ramp itself, because this ratio is measured on the
  // derived colour and not on the reference pair.
  EXPECT_NEAR(overlay::ContrastRatio(ch.Canvas, ch.Surface), ramp.canvas, 0.05);
  EXPECT_LT(overlay::relativeLuminance(ch.Canvas), overlay::relativeLuminance(ch.Surface));
  EXPECT_GT(overlay::relativeLuminance(ch.Card), overlay::relativeLuminance(ch.Surface));
  for (const Color& ground : {ch.Canvas, ch.Panel, ch.Surface, ch.Card}) {
    EXPECT_GE(overlay::ContrastRatio(ch.fg, ground), 4.5);
    EXPECT_GE(overlay::ContrastRatio(ch.fgDim, ground), 4.5);
  }
  // Card is left out because deriveRamp does not fit muted text to it.
  for (const Color& ground : {ch.Canvas, ch.Panel, ch.Surface}) {
    EXPECT_GE(overlay::ContrastRatio(ch.fgMute, ground), 3.0);
  }

  // A canvas given by the theme is kept and not flagged as derived, while the panel beside it is
  // still worked out from the surface.
  auto given = buildChrome(rawOf({{Role::kSurface, "#3a3943"}, {Role::kCanvas, "#010203"}}), t);
  ASSERT_TRUE(given && given->has_value());
  EXPECT_EQ((*given)->Canvas, hex("#010203"));
  EXPECT_FALSE((*given)->derived[8]);
  EXPECT_TRUE((*given)->derived[9]);
}

TEST(ChromeRegistry, RegisterAndRemove) {
  Chrome c;
  c.Accent = hex("#123456");
  registerChrome("spec-test", c);
  registerChrome("", c);
  ASSERT_TRUE(chromeOf("spec-test"));
  EXPECT_EQ(chromeOf("spec-test")->Accent, hex("#123456"));
  EXPECT_FALSE(chromeOf(""));
  // Removing the entry is part of the check and also keeps it out of the registry for later tests.
  registerChrome("spec-test", std::nullopt);
  EXPECT_FALSE(chromeOf("spec-test"));
}

}  // namespace
}  // namespace kelvo::theme
