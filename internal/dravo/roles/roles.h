#pragma once

// The app's interface palette, derived from a terminal theme's colours, and the app's own
// built-in look "Roduz", with the colour maths they need.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace dravo::roles {

// Straight (not premultiplied) alpha; the zero colour stands for "unset" where noted.
struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 0;

  Color Mix(Color other, float t) const;
  Color Alpha(float a) const;
  Color Over(Color base) const;
  bool IsZero() const { return R == 0 && G == 0 && B == 0 && A == 0; }
  bool operator==(const Color&) const = default;
};

struct Term {
  Color Foreground, Background, Cursor, CursorText, Selection, SelectionText;
  std::array<Color, 16> Palette{};
  bool operator==(const Term&) const = default;
};

struct Palette {
  bool Dark = false;
  Color Sidebar, Text, TextMuted, TextFaint, RowHover, RowSelected, RowSelBorder, RowShadow, Card,
      CardBorder, CardShadow, CardShadow2, FloatShadow, CardDim, Edge, EdgeHigh, Veil, ButtonBg,
      Control, ControlHover;
  bool ControlShadow = false;
  Color ControlLight, Divider, Chip, Attention, AttnSoft, FocusLine, AttnText, AttnChip, Done,
      OnDone, Danger, DangerText, DangerFill, Accent, AccentText, AccentFill, AccentInk, AttnFill,
      AttnInk, Work, Overlay, Popover, Kbd, KbdBorder;
  std::array<Color, 2> tiers{};
  bool operator==(const Palette&) const = default;
};

// "#" and six hex digits; anything else stops the program.
Color Hex(std::string_view s);
double Luminance(Color c);
double Contrast(Color a, Color b);

struct LCh {
  float L, C, h;
};
LCh ToOklch(Color c);
Color Oklch(float l, float c, float h);
Color Darker(Color c, float d);

std::pair<Color, Color> InkFill(Color fill);
Color AwayFrom(Color fill, Color ink, float f);

std::optional<Term> FromTheme(const std::string& id);
Palette Tinted(const Term& th, Color accent);
// The palette, the accent used and the window ground.
std::tuple<Palette, Color, Color> Look(const Term& th);
// The terminal colours, palette and window ground of the built-in look.
std::tuple<Term, Palette, Color> Roduz(bool dark);

// Exposed for tests of the derivation steps.
uint8_t alphaByte(float a);
Color legible(Color c, Color fg, Color bg, double ratio);
Color readable(Color c, Color alt, Color bg);
Color deepen(Color c, Color bg, double ratio);
Color apart(Color c, Color bg, double ratio);
Color dimVeil(Color fg, Color bg, Color ground, uint8_t alpha);
Color worstSurface(const Palette& p, Color bg);

}  // namespace dravo::roles
