// Window services: safe links, preferences, the built-in themes and how they follow the
// system, content zoom and the quantities it scales.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "vexa/ui/loop_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::loop;

// Fills in only the accent, so a case that uses it differs from default preferences in one
// setting.
platform::Preferences accent(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  platform::Preferences p;
  p.Accent = {r, g, b, a};
  return p;
}

platform::Preferences contrast() {
  platform::Preferences p;
  p.HighContrast = true;
  return p;
}

// The scale multiplies the theme's font size: 1.5 turns the built-in 13 into the 19.5 expected
// below.
platform::Preferences textScale(double s) {
  platform::Preferences p;
  p.TextScale = s;
  return p;
}

// Once control characters and backslashes are ruled out, the scheme alone decides, and its letters
// match in either case. That is why a bare "http:" passes, while ":http" fails on an empty scheme
// and "example.com" on having no colon.
TEST(UIServices, SafeToOpen) {
  struct {
    const char* url;
    bool safe;
  } cases[] = {
      {"https://example.com/", true},
      {"HTTP://example.com", true},
      {"hTtPs://a", true},
      {"mailto:someone@example.com", true},
      {"MAILTO:x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"example.com", false},
      {"", false},
      {"https://a\\b", false},
      {"https://a\tb", false},
      {"https://a\nb", false},
      {"https://a\x7f", false},
      {"http:", true},
      {":http", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeToOpen(c.url), c.safe) << c.url;
}

// Each row sets what the system reports, then compares the resulting theme with the untouched
// built-in one of the same darkness, so a check can show both what moved and what stayed.
TEST(UIServices, ThemesFollowTheSystem) {
  struct {
    const char* what;
    bool dark;
    platform::Preferences p;
    std::function<void(const Theme& t, const Theme& base)> check;
  } cases[] = {
      {"a bright accent gets dark accent text", false, accent(0xff, 0xd6, 0x0a, 255),
       [](const Theme& t, const Theme&) {
         EXPECT_EQ(t.Accent, Hex("#ffd60a"));
         EXPECT_EQ(t.AccentText, Hex("#18181b"));
         // On the light theme hover and pressed both mix towards black; in the dark row below,
         // hover mixes towards white instead.
         EXPECT_EQ(t.AccentHover, Hex("#ffd60a").Mix(Hex("#000000"), 0.12f));
         EXPECT_EQ(t.AccentPressed, Hex("#ffd60a").Mix(Hex("#000000"), 0.25f));
         EXPECT_EQ(t.Selection.A, 64);
         EXPECT_EQ(t.Focus.A, 140);
       }},
      {"a blue accent keeps white text", false, accent(0x00, 0x40, 0xff, 255),
       [](const Theme& t, const Theme&) { EXPECT_EQ(t.AccentText, Hex("#ffffff")); }},
      {"a translucent accent on the dark theme", true, accent(0x40, 0x80, 0xc0, 128),
       [](const Theme& t, const Theme&) {
         EXPECT_EQ(t.Accent, Hex("#4080c0")) << "opaque";
         EXPECT_EQ(t.AccentHover, Hex("#4080c0").Mix(Hex("#ffffff"), 0.2f));
         EXPECT_EQ(t.AccentPressed, Hex("#4080c0").Mix(Hex("#000000"), 0.15f));
         // The accent itself drops the system's alpha of 128 but the selection keeps it: 0.4 times
         // 128 is 51.2, stored as 51.
         EXPECT_EQ(t.Selection.A, 51) << "0.4 of half";
         // Focus is the hover colour at alpha 0.6, without the halving that the selection gets.
         EXPECT_EQ(t.Focus, Hex("#4080c0").Mix(Hex("#ffffff"), 0.2f).Alpha(0.6f));
       }},
      {"an accent of alpha 0 changes nothing", false, accent(0xff, 0, 0, 0),
       [](const Theme& t, const Theme& base) {
         // Alpha 0 counts as no accent at all, so the red in this row must not reach the theme.
         EXPECT_EQ(t.Accent, base.Accent);
         EXPECT_EQ(t.AccentText, base.AccentText);
         EXPECT_EQ(t.Focus, base.Focus);
       }},
      {"high contrast on the dark theme", true, contrast(),
       [](const Theme& t, const Theme& base) {
         EXPECT_EQ(t.Focus, Hex("#60a5fa")) << "alpha 255";
         EXPECT_EQ(t.Border, base.Border.Mix(base.Text, 0.45f));
         EXPECT_EQ(t.TextMuted, base.TextMuted.Mix(base.Text, 0.4f));
         // 1.6 times 89 is 142.4, stored as 142. The light row below starts from 82 and gets 131
         // the same way.
         EXPECT_EQ(t.Scrollbar.A, 142) << "1.6 times 89";
       }},
      {"high contrast saturates the scrollbar", false, contrast(),
       [](const Theme& t, const Theme&) { EXPECT_EQ(t.Scrollbar.A, 131); }},
      {"text scale", false, textScale(1.5), [](const Theme& t, const Theme&) { EXPECT_EQ(t.FontSize, 19.5f); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    loop l;
    // The host's answers must be in place before the first defaultTheme() call, because that call
    // caches them.
    l.h.dark = c.dark;
    l.h.prefs = c.p;
    const Theme& t = l.rt->defaultTheme();
    Theme base = c.dark ? DarkTheme() : LightTheme();
    EXPECT_EQ(t.Dark, c.dark);
    EXPECT_EQ(t.Background, base.Background);
    c.check(t, base);
  }
}

TEST(UIServices, TheThemeIsCachedUntilTheWindowReportsAChange) {
  loop l;
  EXPECT_FALSE(l.rt->defaultTheme().Dark);
  l.h.dark = true;
  EXPECT_FALSE(l.rt->defaultTheme().Dark) << "cached";
  l.rt->passTheme.Background = Hex("#ff0000");
  // White also proves that the cached theme is still the light one, although the host already
  // reports dark.
  EXPECT_EQ(l.rt->defaultTheme().Background, Hex("#ffffff")) << "a pass changes only its copy";
  // Clearing this flag is how a reported change takes effect: the next defaultTheme() asks the
  // host for its darkness again.
  l.rt->darkKnown = false;
  EXPECT_TRUE(l.rt->defaultTheme().Dark);
  l.h.prefs.TextScale = 2;
  // Preferences have a flag of their own, so text scale can be refreshed separately. The font size
  // becomes 13 times 2.
  l.rt->prefsKnown = false;
  EXPECT_EQ(l.rt->defaultTheme().FontSize, 26);
}

TEST(UIServices, PreferencesAsTheWindowSeesThem) {
  loop l;
  // This replaces the whole struct, so the flags have to be set after it. Text scale and blink
  // timeout stay at zero, which the checks below rely on.
  l.h.prefs = accent(1, 2, 3, 4);
  l.h.prefs.ReduceMotion = l.h.prefs.ReduceTransparency = l.h.prefs.HighContrast = true;
  Preferences p = l.rt->preferences();
  EXPECT_EQ(p.Accent, (Color{1, 2, 3, 4}));
  EXPECT_TRUE(p.ReduceMotion);
  EXPECT_TRUE(p.ReduceTransparency);
  EXPECT_TRUE(p.HighContrast);
  EXPECT_EQ(p.TextScale, 1) << "0 reads as 1";
  EXPECT_EQ(p.CaretBlinkTimeout, 10s) << "0 reads as 10 s";
  // A negative scale is as unusable as 0 and also reads as 1, while a positive timeout passes
  // through unchanged.
  l.h.prefs.TextScale = -3;
  l.h.prefs.CaretBlinkTimeout = 3s;
  l.rt->prefsKnown = false;
  EXPECT_EQ(l.rt->preferences().TextScale, 1);
  EXPECT_EQ(l.rt->preferences().CaretBlinkTimeout, 3s);
}

TEST(UIServices, ThemeUnits) {
  Theme t = LightTheme();
  EXPECT_EQ(t.Space(3), 12);
  EXPECT_EQ(t.Rem(2), 26);
  // Zero or negative units fall back to the built-in 4 and 13, so the results match those above: 3
  // times 4 and 2 times 13. A positive spacing such as 5 is used as given.
  t.Spacing = 0;
  t.FontSize = -1;
  EXPECT_EQ(t.Space(3), 12);
  EXPECT_EQ(t.Rem(2), 26);
  t.Spacing = 5;
  EXPECT_EQ(t.Space(2), 10);
  Theme d = DarkTheme();
  EXPECT_EQ(d.Selection, Hex("#3b82f6").Alpha(0.4f));
  EXPECT_EQ(d.Inverse, Color{});
  EXPECT_EQ(LightTheme().Scrollbar, (Color{0, 0, 0, 82}));
}

// Unusable values become 1 and the rest are clamped to 0.25 through 5, so infinity gives 5. Rows
// that end at the starting zoom of 1 return early and must leave the engine untouched.
TEST(UIServices, ContentZoom) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float set, zoom;
    bool frame;
  } cases[] = {{0, 1, false}, {nan, 1, false}, {-2, 1, false}, {1, 1, false}, {10, 5, true},
               {0.1f, 0.25f, true}, {2, 2, true}, {std::numeric_limits<float>::infinity(), 5, true}};
  for (const auto& c : cases) {
    loop l;
    // Set beforehand so that the clearing can be seen: a real zoom change resets redraw and asks
    // for a frame, an ignored one leaves it true.
    l.rt->redraw = true;
    l.rt->setZoom(c.set);
    EXPECT_EQ(l.rt->zoom(), c.zoom) << c.set;
    EXPECT_EQ(l.h.frameRequests, c.frame ? 1 : 0) << c.set;
    EXPECT_EQ(l.rt->zoomChanged, c.frame) << c.set;
    EXPECT_EQ(l.rt->redraw, !c.frame) << c.set;
  }
  loop l;
  l.rt->setZoom(2);
  int asked = l.h.frameRequests;
  l.rt->setZoom(2);
  EXPECT_EQ(l.h.frameRequests, asked) << "the zoom it already has asks for no frame";
}

TEST(UIServices, ZoomedQuantities) {
  loop l;
  l.h.sz = {401, 300, 1.5f};
  l.h.bar = {28, 70, 10};
  // Without zoom the arguments are used and rounded up: 401 times 1.5 is 601.5, which needs 602
  // pixels.
  EXPECT_EQ(l.rt->pixels(401, 300, 1.5f), (std::pair<int, int>{602, 450}));
  l.rt->setZoom(2);
  // Zooming by 2 halves the layout size and doubles the scale, so content grows while the window
  // keeps its pixels.
  hostSize s = l.rt->size();
  EXPECT_EQ(s.w, 200.5f);
  EXPECT_EQ(s.h, 150);
  EXPECT_EQ(s.scale, 3);
  // When zoomed, pixels() ignores its arguments and asks the host again, so dividing and
  // multiplying by the zoom cannot shift the rounding.
  EXPECT_EQ(l.rt->pixels(s.w, s.h, s.scale), (std::pair<int, int>{602, 450})) << "from the window's own size";
  TitleBar t = l.rt->titleBar();
  EXPECT_EQ(t.Height, 14);
  EXPECT_EQ(t.Left, 35);
  EXPECT_EQ(t.Right, 5);
  std::vector<placedWebView> views{{nullptr, {1, 2, 3, 4}, {0, 0, 5, 5}, {{1, 1, 1, 1}}}};
  // Web views go the other way from the title bar: their rectangles are in zoomed layout units and
  // are multiplied to reach the window's, so a width of 3 becomes 6.
  l.rt->windowWebViews(views);
  EXPECT_EQ(views[0].frame.W, 6);
  EXPECT_EQ(views[0].clip.H, 10);
  EXPECT_EQ(views[0].covers[0].X, 2);
}

TEST(UIServices, TheContextAnswersForItsWindow) {
  loop l;
  l.h.localeTag = "fr-CA";
  l.h.prefs.ReduceMotion = true;
  // The checks sit inside the view, so without this flag the test would pass even if the view were
  // never called.
  bool ran = false;
  l.view = [&](Context& ctx) {
    ran = true;
    EXPECT_EQ(ctx.Locale(), "fr-CA");
    EXPECT_TRUE(ctx.Preferences().ReduceMotion);
    EXPECT_EQ(ctx.Zoom(), 1);
    EXPECT_FALSE(ctx.Accelerated()) << "not a window host";
  };
  l.callback();
  EXPECT_TRUE(ran);
  // A context with no engine behind it answers with defaults instead of failing: zoom 1, an empty
  // locale and default preferences.
  Context none;
  EXPECT_EQ(none.Zoom(), 1);
  EXPECT_EQ(none.Locale(), "");
  EXPECT_FALSE(none.Preferences().ReduceMotion);
}

}  // namespace
}  // namespace vexa::ui
