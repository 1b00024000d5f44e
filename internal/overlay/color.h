#pragma once

// Colour values and the contrast, OKLab and 256-colour maths used to derive readable
// interface colours from a theme.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvo::overlay {

struct RGBA {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const RGBA&) const = default;
};

enum class ColorKind : uint8_t {
  kAbsent,   // no colour at all
  kNoColor,  // the terminal's default colour
  kBasic,    // one of the 16 ANSI colours, owned by the terminal
  kIndexed,  // an entry of the 256-colour palette
  kRGB,      // an 8-bit RGB colour
};

// A generic colour value. The zero value is absent.
struct Color {
  ColorKind kind = ColorKind::kAbsent;
  uint8_t index = 0;  // for kBasic (0-15) and kIndexed (0-255)
  RGBA rgb;           // for kRGB

  static constexpr Color RGB(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return Color{ColorKind::kRGB, 0, RGBA{r, g, b, a}};
  }
  static constexpr Color FromRGBA(RGBA c) { return Color{ColorKind::kRGB, 0, c}; }
  static constexpr Color Basic(uint8_t n) { return Color{ColorKind::kBasic, uint8_t(n & 15), {}}; }
  static constexpr Color Indexed(uint8_t n) { return Color{ColorKind::kIndexed, n, {}}; }
  static constexpr Color None() { return Color{ColorKind::kNoColor, 0, {}}; }

  bool present() const { return kind != ColorKind::kAbsent; }
  bool IsRGB() const { return kind == ColorKind::kRGB; }
  bool IsBasic() const { return kind == ColorKind::kBasic; }
  bool IsIndexed() const { return kind == ColorKind::kIndexed; }
  bool IsNoColor() const { return kind == ColorKind::kNoColor; }

  // The value the maths uses: basic colours as the conventional VGA values, indexed colours
  // through the xterm palette, NoColor and absent as transparent black.
  RGBA Value() const;
  bool operator==(const Color&) const = default;
};

inline constexpr Color kButter = Color::RGB(0xFF, 0xFA, 0xF1);
inline constexpr Color kPepper = Color::RGB(0x20, 0x1F, 0x26);

// Optional "#", then exactly 3 or 6 hex digits; 3 digits are doubled. Alpha 255.
std::optional<RGBA> ParseHex(std::string_view s);

// The xterm value of a 256-colour palette entry.
RGBA XtermColor(uint8_t index);

double linearChannel(uint16_t v);
double relativeLuminance(const Color& c);
double ContrastRatio(const Color& a, const Color& b);
Color ContrastText(const Color& bg);
Color atLuminance(const Color& c, double target);
Color Lighter(const Color& bg, double ratio);
Color Darker(const Color& bg, double ratio);
Color Tone(const Color& bg, double ratio);
Color ReadableAt(const Color& c, const Color& bg, double floor);
Color Shown(const Color& c);
Color To256(const Color& c);
Color nearest256(const Color& c);
Color nearestGrey(const Color& c);

struct lab {
  double l = 0, a = 0, b = 0;
  RGBA rgba() const;
};

lab toLab(const Color& c);
uint8_t encodeChannel(double v);
double Distance(const Color& a, const Color& b);
double okChroma(const Color& c);
RGBA mixLab(const Color& a, const Color& b, double t);
RGBA toRGBA8(const Color& c);

// Process-wide settings. depth: 0 full colour, 1 the terminal shows only the 256-colour
// palette, 2 colours are used as they are. ascii: glyph accessors keep to ASCII.
int Depth();
void SetDepth(int depth);
bool ASCII();
void SetASCII(bool on);

}  // namespace kelvo::overlay
