/*
 * Checks the value logic behind the platform types with literal inputs, from popup placement and
 * menu tidying to cookie matching, text offsets and URL filtering. Most tests build a value, call
 * the function under test and compare the result with numbers worked out by hand. The larger ones
 * loop over a local table and print the failing input. The published texts outlive a test, so the
 * test that replaces them puts the defaults back before it ends.
 */
#include "vexa/internal/platform/types.h"

#include <gtest/gtest.h>

#include "base/unsupported.h"

namespace vexa::platform {
namespace {

TEST(VexaFlyout, FlipsAboveWhenNoRoomBelow) {
  Flyout f;
  f.Side = 0;
  f.Gap = 8;
  Rect anchor{100, 980, 40, 20};  // bottom edge at 1000
  // Below the anchor the frame would end at 1000 + 8 + 100 = 1108, past the work area's 1050.
  // Above it, the frame starts at 980 - 8 - 100 = 872, so the gap is kept on the flipped side too.
  auto p = f.Place(anchor, {200, 100}, {0, 0, 1920, 1050});
  EXPECT_TRUE(p.FlippedY);
  EXPECT_FALSE(p.FlippedX);
  EXPECT_EQ(p.Frame.Y + p.Frame.Height, anchor.Y - 8);
  EXPECT_EQ(p.Frame.X, 100);
}

TEST(VexaFlyout, SlidesAndShrinksIntoWorkArea) {
  Flyout f;
  // The frame is wider than the work area, so it is cut from 3000 to 1000 and moved from the
  // anchor's x of 10 to the area's left edge at 100.
  auto p = f.Place({10, 10, 10, 10}, {3000, 50}, {100, 0, 1000, 800});
  EXPECT_EQ(p.Frame.X, 100);
  EXPECT_EQ(p.Frame.Width, 1000);
  // A work area of no width still yields a frame one point wide, never an empty one.
  auto z = f.Place({10, 10, 10, 10}, {50, 50}, {0, 0, 0, 800});
  EXPECT_EQ(z.Frame.Width, 1);
}

TEST(VexaFlyout, EndAlignmentFlipsToStartNearLeftEdge) {
  auto sa = ParsePlacement("bottom-end");
  // The parser returns an optional, so the test must stop here before the dereferences below.
  ASSERT_TRUE(sa);
  Flyout f;
  f.Side = sa->first;
  f.Align = sa->second;
  // End-aligned, the frame would start at 20 + 30 - 200 < 0.
  auto p = f.Place({20, 100, 30, 20}, {200, 100}, {0, 0, 1000, 1000});
  EXPECT_TRUE(p.FlippedX);
  // After the flip the frame starts at the anchor's left edge. With no gap set, its top is the
  // anchor's bottom, 100 + 20 = 120.
  EXPECT_EQ(p.Frame.X, 20);
  EXPECT_EQ(p.Frame.Y, 120);
}

// A gravity names a point of a rectangle by -1, 0 or 1 on each axis, with y growing downwards. For
// side 0 and align 1, the anchor's bottom middle {0, 1} meets the window's top middle {0, -1}, and
// the gap of 5 pushes the window down. The offset always points away from the anchor, so it is
// negative for sides 1 and 3.
TEST(VexaFlyout, Gravities) {
  struct Case {
    Side side;
    Align align;
    Gravity anchor, window;
    Point offset;
  };
  for (auto c : {Case{0, 1, {0, 1}, {0, -1}, {0, 5}}, Case{1, 0, {-1, -1}, {-1, 1}, {0, -5}},
                 Case{2, 2, {1, 1}, {-1, 1}, {5, 0}}, Case{3, 1, {-1, 0}, {1, 0}, {-5, 0}}}) {
    Flyout f;
    f.Side = c.side;
    f.Align = c.align;
    f.Gap = 5;
    auto g = f.Gravities();
    EXPECT_EQ(g.anchor, c.anchor) << int(c.side);
    EXPECT_EQ(g.window, c.window) << int(c.side);
    EXPECT_EQ(g.offset, c.offset) << int(c.side);
  }
  // Empty text gives side 0 with align 0, while a bare side such as "left" gets align 1. An
  // unknown word gives no value at all.
  EXPECT_EQ(ParsePlacement(""), (std::pair<Side, Align>{0, 0}));
  EXPECT_EQ(ParsePlacement("left"), (std::pair<Side, Align>{3, 1}));
  EXPECT_EQ(ParsePlacement("top-start"), (std::pair<Side, Align>{1, 0}));
  EXPECT_FALSE(ParsePlacement("middle"));
}

TEST(VexaWorkArea, ChoosesByOverlapThenDistance) {
  Display a, b;
  a.Bounds = a.WorkArea = {0, 0, 1000, 1000};
  b.Bounds = b.WorkArea = {2000, 0, 1000, 1000};
  b.Primary = true;
  // No display overlaps here, so distance decides: the centre x of 1150 is 150 from a's edge and
  // 850 from b's. In the next case the centre is 1850, which is 150 from b.
  EXPECT_EQ(WorkAreaFor({1100, 10, 100, 100}, {a, b}), a.WorkArea);  // centre nearer a
  EXPECT_EQ(WorkAreaFor({1800, 10, 100, 100}, {a, b}), b.WorkArea);
  // The rectangle spans 900 to 2100 and covers 100 by 10 points of each display.
  EXPECT_EQ(WorkAreaFor({900, 10, 1200, 10}, {a, b}), a.WorkArea);  // equal overlap: earlier wins
  EXPECT_EQ(WorkAreaFor({1, 1, 1, 1}, {}), Rect{});
  EXPECT_EQ(PrimaryWorkArea({a, b}), b.WorkArea);
  // The width is centred, (100 - 40) / 2 = 30, but a height of 80 does not fit and is cut to 50,
  // which leaves y at 0.
  EXPECT_EQ(Centered({0, 0, 100, 50}, {40, 80}), (Rect{30, 0, 40, 50}));
}

TEST(VexaMenuTidy, Separators) {
  auto sep = [](bool visible = true) {
    MenuItem m;
    m.Type = kSeparator;
    m.Visible = visible;
    return m;
  };
  auto it = [](std::string l, bool visible = true) {
    MenuItem m;
    m.Label = std::move(l);
    m.Visible = visible;
    return m;
  };
  // Covers a leading separator, a doubled one and a trailing one; a single separator between A and
  // B survives.
  Menu m{{sep(), it("A"), sep(), sep(), it("B"), sep()}};
  m.TidySeparators();
  ASSERT_EQ(m.Items.size(), 3u);
  EXPECT_EQ(m.Items[0].Label, "A");
  EXPECT_EQ(m.Items[1].Type, kSeparator);
  EXPECT_EQ(m.Items[2].Label, "B");

  // Hidden items do not count as neighbours: the first separator has nothing visible before it and
  // the second nothing visible after it, so both go. The hidden items themselves stay, in order.
  Menu h{{it("hidden", false), sep(), it("A"), sep(), it("h2", false)}};
  h.TidySeparators();
  ASSERT_EQ(h.Items.size(), 3u);
  EXPECT_EQ(h.Items[0].Label, "hidden");
  EXPECT_EQ(h.Items[1].Label, "A");
  EXPECT_EQ(h.Items[2].Label, "h2");
}

// Items are matched by ID at every depth. The replacement is a copy of the first item and so keeps
// ID 1, which also occurs inside the submenu of item 2.
TEST(VexaMenuApply, ReplacesEveryMatch) {
  MenuItem a;
  a.ID = 1;
  a.Label = "old";
  MenuItem s;
  s.ID = 2;
  s.Submenu = Menu{{a}};
  Menu m{{a, s}};
  MenuItem n = a;
  n.Label = "new";
  m.Apply(n);
  EXPECT_EQ(m.Items[0].Label, "new");
  EXPECT_EQ(m.Items[1].Submenu->Items[0].Label, "new");
}

TEST(VexaMenuIcon, NativeMadeOnce) {
  MenuIcon icon;
  int made = 0;
  // Each run returns a higher number, so a second call of the factory would show up as 2.
  auto make = [&]() -> std::any { return ++made; };
  EXPECT_EQ(std::any_cast<int>(icon.Native(make)), 1);
  EXPECT_EQ(std::any_cast<int>(icon.Native(make)), 1);
  EXPECT_EQ(made, 1);
}

TEST(VexaCookies, Matching) {
  auto cookie = [](std::string domain, std::string path = "", bool secure = false) {
    Cookie c;
    c.Name = "n";
    c.Domain = std::move(domain);
    c.Path = std::move(path);
    c.Secure = secure;
    return c;
  };
  Cookie dot = cookie(".example.com"), exact = cookie("example.com"), ipdot = cookie(".0.0.1"),
         path = cookie("example.com", "/docs"), secure = cookie("example.com", "", true);
  struct Case {
    // Held by reference, so the cookies must be declared before the table and outlive it.
    const Cookie& c;
    const char* url;
    bool want;
  };
  // The near misses matter most: "badexample.com" lacks the dot at the label boundary, and
  // "/docsx" continues the path "/docs" without a slash. Host and scheme compare without regard to
  // case.
  const Case cases[] = {
      {dot, "http://example.com/", true},
      {dot, "http://www.EXAMPLE.com:8080/x", true},
      {dot, "http://badexample.com/", false},
      {dot, "http://.example.com/", true},
      {ipdot, "http://127.0.0.1/", false},
      {exact, "http://example.com", true},
      {exact, "http://www.example.com/", false},
      {path, "http://example.com/docs", true},
      {path, "http://example.com/docs/x", true},
      {path, "http://example.com/docsx", false},
      {secure, "http://example.com/", false},
      {secure, "HTTPS://example.com/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(CookieMatchesURL(c.c, c.url), c.want) << c.url << " " << c.c.Domain;
}

TEST(VexaContentRules, Identifiers) {
  std::string id = ContentRulesIdentifier("ads", "[]");
  // The identifier is the name, a dash and 16 lowercase hex digits that depend on the rules text.
  ASSERT_EQ(id.size(), 4u + 16u);
  EXPECT_EQ(id.substr(0, 4), "ads-");
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos);
  EXPECT_NE(ContentRulesIdentifier("ads", "[1]"), id);
  // The identifier in use is not stale. Another one is stale only if it has the same name and
  // exactly the same shape, so 15 digits, uppercase digits or another name leave it alone.
  EXPECT_FALSE(StaleContentRules("ads", id, id));
  EXPECT_TRUE(StaleContentRules("ads", id, "ads-0123456789abcdef"));
  EXPECT_FALSE(StaleContentRules("ads", id, "ads-0123456789abcde"));
  EXPECT_FALSE(StaleContentRules("ads", id, "ads-0123456789ABCDEF"));
  EXPECT_FALSE(StaleContentRules("ads", id, "adz-0123456789abcdef"));
}

TEST(VexaKeys, ForRune) {
  struct Case {
    char32_t r;
    Key want;
  };
  // Letters run from 50 for 'a' to 75 for 'z' whatever their case, so 'q' is 50 + 16 = 66. Digits
  // run from 40, and a character without a key gives 0.
  for (auto c : {Case{'q', 66}, Case{'Q', 66}, Case{U'é', 0}, Case{'0', 40}, Case{'9', 49}, Case{' ', 5},
                 Case{'`', 38}, Case{'\\', 37}, Case{'a', 50}, Case{'Z', 75}}) {
    EXPECT_EQ(KeyForRune(c.r), c.want) << static_cast<uint32_t>(c.r);
  }
  EXPECT_TRUE(KeyByPosition(kModCtrl, 0, 50));
  // Differs from the accepted call in the modifier alone. The next two pass equal numbers, first
  // 50 twice and then 0 twice.
  EXPECT_FALSE(KeyByPosition(kModShift, 0, 50));
  EXPECT_FALSE(KeyByPosition(kModSuper, 50, 50));
  EXPECT_FALSE(KeyByPosition(kModAlt, 0, 0));
}

TEST(VexaTextOffsets, UTF16) {
  std::string s = "a\U0001F600b";
  EXPECT_EQ(UTF16Len(s), 4);
  struct Case {
    int off, want;
  };
  // The emoji takes two UTF-16 units but four bytes. Offset 2 falls between its two units and goes
  // back to its start at byte 1, while offset 3 is past it at byte 5. Offsets outside the text are
  // clamped to 0 or 6.
  for (auto c : {Case{-1, 0}, Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 5}, Case{4, 6}, Case{9, 6}}) {
    EXPECT_EQ(UTF16ByteOffset(s, c.off), c.want) << c.off;
  }
  // Reversed ends are swapped and negative ones raised to 0. The flag of a selection puts the
  // caret at its start.
  EXPECT_EQ(NormalizeTextRange({5, 2}), (TextRange{2, 5}));
  EXPECT_EQ(NormalizeTextRange({-3, -1}), (TextRange{0, 0}));
  EXPECT_EQ((TextSelection{{2, 5}, true}).Caret(), 2);
  EXPECT_EQ((TextSelection{{2, 5}, false}).Caret(), 5);
}

TEST(VexaHitTests, WebViewPlacement) {
  WebViewPlacement p;
  p.Clip = {0, 0, 100, 100};
  p.Covers = {{50, 50, 10, 10}};
  EXPECT_TRUE(p.At(0, 0));
  // Right and bottom edges are exclusive: x = 100 is outside the clip, and a cover from 50 of
  // width 10 no longer hides 60.
  EXPECT_FALSE(p.At(100, 5));
  EXPECT_FALSE(p.At(55, 55));
  EXPECT_TRUE(p.At(60, 60));
}

TEST(VexaEnums, RangedAndSiteData) {
  for (int r = 0; r < 44; r++) EXPECT_EQ(Ranged(static_cast<AccessRole>(r)), r == 7 || r == 8 || r == 34 || r == 35);
  EXPECT_STREQ(MacAccessRole(6), "AXCheckBox/AXSwitch");
  EXPECT_STREQ(MacAccessRole(43), "AXHeading");
  // The two masks differ only in the top bit.
  EXPECT_TRUE(All(0x8000001F));
  EXPECT_FALSE(All(0x1F));
}

TEST(VexaTexts, PublishedOrDefault) {
  EXPECT_EQ(CurrentTexts().SelectFolder, "Select Folder");
  // The explicit length keeps the trailing NUL as the seventh character; built from the bare
  // literal, the string would end after six.
  EXPECT_EQ(DefaultTexts().About, std::string("About \0", 7));
  Texts t = DefaultTexts();
  t.OK = "D'accord";
  SetTexts(t);
  EXPECT_EQ(CurrentTexts().OK, "D'accord");
  // The texts are shared by the whole process, so later tests would otherwise see the changed
  // label.
  SetTexts(DefaultTexts());
}

TEST(VexaErrors, Unsupported) {
  EXPECT_EQ(ErrUnsupported().Message(), "not supported on this platform");
  // The error carries its own message yet still matches the base library's error, so callers can
  // test for either.
  EXPECT_TRUE(ErrUnsupported().Is(base::ErrUnsupported()));
  EXPECT_FALSE(ErrNotificationsDenied().Is(base::ErrUnsupported()));
  EXPECT_EQ(ErrNotificationsDenied().Message(), "vexa: the user does not allow notifications");
}

TEST(VexaPlatformSafety, MarkupAndOpenerTargets) {
  // Double quotes pass through unchanged.
  EXPECT_EQ(EscapeMarkup("a <b> & \"c\""), "a &lt;b&gt; &amp; \"c\"");
  struct Case {
    const char* url;
    bool ok;
  };
  // Schemes are accepted from a short set and in any case. A line break anywhere, a missing "//"
  // after https, or an empty text gives no value.
  const Case cases[] = {
      {"https://example.com/a?b=c", true},
      {"HTTP://example.com/", true},
      {"mailto:someone@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"-oProxyCommand=evil", false},
      {"https://example.com/\nsecond", false},
      {"https:no-slashes", false},
      {"vexa://localhost/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenerURL(c.url).has_value(), c.ok) << c.url;
}

}  // namespace
}  // namespace vexa::platform
