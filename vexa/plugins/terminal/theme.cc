/*
 * Builds the dark and light built-in themes and turns a theme into the RGB values the emulator
 * takes. The sixteen base colours come from a table, the default text and background from the
 * window theme, and the other 240 palette entries from arithmetic done at compile time. Applying a
 * theme sends the whole palette and the default colours in one call. The built-in references are
 * made on first use and live as long as the process, so comparing them by pointer holds.
 */
#include "vexa/plugins/terminal/theme.h"

#include "vexa/ui/theme.h"

namespace vexa::terminal {
namespace {

// Index by index: dark, light.
constexpr const char* kPalettes[16][2] = {
    {"#000000", "#000000"}, {"#cd3131", "#cd3131"}, {"#0dbc79", "#00bc00"}, {"#e5e510", "#949800"},
    {"#2472c8", "#0451a5"}, {"#bc3fbc", "#bc05bc"}, {"#11a8cd", "#0598bc"}, {"#e5e5e5", "#555555"},
    {"#666666", "#666666"}, {"#f14c4c", "#cd3131"}, {"#23d18b", "#14ce14"}, {"#f5f543", "#b5ba00"},
    {"#3b8eea", "#0451a5"}, {"#d670d6", "#bc05bc"}, {"#29b8db", "#0598bc"}, {"#ffffff", "#a5a5a5"},
};

// The text and background come from the toolkit's window theme of the same darkness.
Theme make(bool dark) {
  const ui::Theme window = dark ? ui::DarkTheme() : ui::LightTheme();
  Theme t;
  t.Foreground = window.Text;
  t.Background = window.Background;
  for (int i = 0; i < 16; ++i) t.Palette[i] = ui::Hex(kPalettes[i][dark ? 0 : 1]);
  return t;
}

vt::RGB rgb(ui::Color c) { return {c.R, c.G, c.B}; }

}  // namespace

Theme DarkTheme() { return make(true); }
Theme LightTheme() { return make(false); }

const ThemeRef& builtinTheme(bool dark) {
  static const ThemeRef themes[2] = {std::make_shared<const Theme>(LightTheme()),
                                     std::make_shared<const Theme>(DarkTheme())};
  return themes[dark ? 1 : 0];
}

std::array<vt::RGB, 256> Theme::palette() const {
  // The colour cube and the grey ramp are the same for every theme: worked out once.
  static constexpr std::array<vt::RGB, 256> kFixed = [] {
    constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    std::array<vt::RGB, 256> p{};
    // Entry 16 + 36 r + 6 g + b: i = 51 splits into levels 1, 2 and 3, so entry 67 is 95, 135,
    // 175.
    for (int i = 0; i < 216; ++i) p[16 + i] = {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
    for (int i = 0; i < 24; ++i) {
      auto v = static_cast<uint8_t>(8 + 10 * i);
      p[232 + i] = {v, v, v};
    }
    return p;
  }();
  std::array<vt::RGB, 256> p = kFixed;
  for (int i = 0; i < 16; ++i) p[i] = rgb(Palette[i]);
  return p;
}

void Theme::apply(vt::Terminal& t) const {
  vt::RGB cursor = rgb(Cursor);
  std::array<vt::RGB, 256> pal = palette();
  // Alpha 0 passes a null cursor, which means unset; with another alpha the colour goes out
  // without it.
  t.SetColors(rgb(Foreground), rgb(Background), Cursor.A != 0 ? &cursor : nullptr, &pal);
}

// The weights add up to 1000, so the limit is a grey of 128: grey 127 gives 127000 and is dark,
// grey 128 is not.
bool darkBackground(ui::Color c) { return 299 * c.R + 587 * c.G + 114 * c.B < 128000; }

}  // namespace vexa::terminal
