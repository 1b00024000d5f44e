// The built-in themes, how a theme follows the system, and the window's cached appearance and
// preferences.

#include "vexa/ui/theme.h"

#include <cmath>

#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

Color withAlpha(Color c, uint8_t a) {
  c.A = a;
  return c;
}

// An alpha fraction as a byte: 0 at or below 0, 255 at or above 1.
uint8_t alphaByte(float f) {
  if (f <= 0) return 0;
  if (f >= 1) return 255;
  // Adding 0.5 rounds to the nearest byte: 0.25 gives 63.75 + 0.5, stored as 64.
  return static_cast<uint8_t>(255 * f + 0.5f);
}

Theme common() {
  Theme t;
  t.AccentText = Hex("#ffffff");
  t.Radius = 6;
  t.Spacing = 4;
  t.FontSize = 13;
  return t;
}

}  // namespace

Theme LightTheme() {
  Theme t = common();
  t.Background = Hex("#ffffff");
  t.Surface = Hex("#f4f4f5");
  t.SurfaceHover = Hex("#e9e9ec");
  t.SurfacePressed = Hex("#dddde1");
  t.Border = Hex("#d9d9de");
  t.Text = Hex("#18181b");
  t.TextMuted = Hex("#71717a");
  t.Accent = Hex("#2563eb");
  t.AccentHover = Hex("#1d4ed8");
  t.AccentPressed = Hex("#1e40af");
  t.Danger = Hex("#dc2626");
  t.Warning = Hex("#d97706");
  t.Success = Hex("#16a34a");
  t.Selection = withAlpha(Hex("#2563eb"), 64);
  t.Focus = withAlpha(Hex("#2563eb"), 140);
  t.Scrollbar = withAlpha(Hex("#000000"), 82);
  return t;
}

Theme DarkTheme() {
  Theme t = common();
  t.Dark = true;
  t.Background = Hex("#18181b");
  t.Surface = Hex("#27272a");
  t.SurfaceHover = Hex("#323236");
  t.SurfacePressed = Hex("#3c3c41");
  t.Border = Hex("#3f3f46");
  t.Text = Hex("#f4f4f5");
  t.TextMuted = Hex("#a1a1aa");
  t.Accent = Hex("#3b82f6");
  t.AccentHover = Hex("#60a5fa");
  t.AccentPressed = Hex("#2563eb");
  t.Danger = Hex("#ef4444");
  t.Warning = Hex("#f59e0b");
  t.Success = Hex("#22c55e");
  t.Selection = withAlpha(Hex("#3b82f6"), 102);
  t.Focus = withAlpha(Hex("#60a5fa"), 153);
  t.Scrollbar = withAlpha(Hex("#ffffff"), 89);
  return t;
}

float Theme::Space(float n) const { return n * (Spacing > 0 ? Spacing : 4); }

float Theme::Rem(float n) const { return n * (FontSize > 0 ? FontSize : 13); }

// Expects a freshly built theme and must run once on it: the contrast blends and the text scale
// work on the current values, so a second call would apply them twice. Dark must already be set,
// as it picks the direction of the accent blends.
void Theme::follow(const Preferences& p) {
  if (p.Accent.A != 0) {
    float f = static_cast<float>(p.Accent.A) / 255;
    // The accent itself is made opaque; the alpha the system gave only weakens the translucent
    // colours derived from it, through f.
    Color a{p.Accent.R, p.Accent.G, p.Accent.B, 255};
    Color white = Hex("#ffffff"), black = Hex("#000000");
    Accent = a;
    if (Dark) {
      AccentHover = a.Mix(white, 0.2f);
      AccentPressed = a.Mix(black, 0.15f);
      Selection = withAlpha(a, alphaByte(0.4f * f));
      Color m = a.Mix(white, 0.2f);
      Focus = withAlpha(m, alphaByte(0.6f * static_cast<float>(m.A) / 255));
    } else {
      AccentHover = a.Mix(black, 0.12f);
      AccentPressed = a.Mix(black, 0.25f);
      Selection = withAlpha(a, alphaByte(0.25f * f));
      Focus = withAlpha(a, alphaByte(0.55f * f));
    }
    // Weighs the encoded channels on a 0 to 255 scale to choose readable text on the accent. The
    // blue #2563eb gives 96 and keeps white text; pure yellow gives 237 and takes the dark text.
    float lum = std::round(0.2126f * a.R + 0.7152f * a.G + 0.0722f * a.B);
    AccentText = lum > 165 ? Hex("#18181b") : white;
  }
  if (p.HighContrast) {
    // Blending with Text, not with a fixed colour, raises contrast in both the light and the dark
    // theme. This comes after the accent step so that the opaque Focus is not overwritten.
    Border = Border.Mix(Text, 0.45f);
    TextMuted = TextMuted.Mix(Text, 0.4f);
    Focus.A = 255;
    // The light theme's 82 becomes 131 and the dark theme's 89 becomes 142; alphaByte caps larger
    // results at 255.
    Scrollbar.A = alphaByte(1.6f * static_cast<float>(Scrollbar.A) / 255);
  }
  if (p.TextScale > 0 && p.TextScale != 1) FontSize *= p.TextScale;
}

// Asks the host only while prefsKnown is false and answers from the cached copy after that.
// Without a host the platform defaults are used.
const Preferences& engine::preferences() {
  if (!prefsKnown) {
    platform::Preferences p = host ? host->preferences() : platform::Preferences{};
    prefs = Preferences{};
    prefs.Accent = Color{p.Accent.R, p.Accent.G, p.Accent.B, p.Accent.A};
    prefs.ReduceMotion = p.ReduceMotion;
    prefs.ReduceTransparency = p.ReduceTransparency;
    prefs.HighContrast = p.HighContrast;
    prefs.TextScale = p.TextScale > 0 ? static_cast<float>(p.TextScale) : 1;
    // A timeout of zero is replaced by 10 seconds, so readers of prefs do not get zero from here.
    prefs.CaretBlinkTimeout = p.CaretBlinkTimeout.count() == 0 ? std::chrono::seconds(10) : p.CaretBlinkTimeout;
    prefsKnown = true;
  }
  return prefs;
}

const Theme& engine::defaultTheme() {
  if (!darkKnown) {
    dark = host && host->isDark();
    darkKnown = true;
    themeOK = false;
  }
  // Must be tested before preferences() runs below, because that call sets prefsKnown and would
  // hide that the theme was built from old preferences.
  if (!prefsKnown) themeOK = false;
  if (!themeOK) {
    // Starts again from a built-in theme, as follow cannot be applied on top of its own result.
    theme = dark ? DarkTheme() : LightTheme();
    theme.follow(preferences());
    themeOK = true;
  }
  // Copied on each call, so changes made to passTheme never reach the cached theme and are gone at
  // the next call.
  passTheme = theme;
  return passTheme;
}

}  // namespace vexa::ui
