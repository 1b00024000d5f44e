/*
 * Resolves colours to RGBA, measures their contrast and derives readable or palette-bound variants
 * of them. Contrast works on relative luminance, while mixing and palette matching work in Oklab
 * through toLab and lab::rgba. ReadableAt ties these together: it maps colours with Shown,
 * measures them, and mixes towards ContrastText until the floor is met. The depth and ASCII
 * settings are process-wide atomics, and the lookup tables are shared and constant once built.
 */
#include "internal/overlay/color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "base/once.h"

namespace kelvo::overlay {
namespace {

// SetDepth keeps this within 0 to 2. At 1, Shown maps RGB colours to the 256-colour palette; at 2,
// ReadableAt returns its colour without adjusting it.
std::atomic<int> g_depth{0};
std::atomic<bool> g_ascii{false};

constexpr std::array<RGBA, 16> kBasicValues = {{
    {0x00, 0x00, 0x00, 255}, {0x80, 0x00, 0x00, 255}, {0x00, 0x80, 0x00, 255},
    {0x80, 0x80, 0x00, 255}, {0x00, 0x00, 0x80, 255}, {0x80, 0x00, 0x80, 255},
    {0x00, 0x80, 0x80, 255}, {0xC0, 0xC0, 0xC0, 255}, {0x80, 0x80, 0x80, 255},
    {0xFF, 0x00, 0x00, 255}, {0x00, 0xFF, 0x00, 255}, {0xFF, 0xFF, 0x00, 255},
    {0x00, 0x00, 0xFF, 255}, {0xFF, 0x00, 0xFF, 255}, {0x00, 0xFF, 0xFF, 255},
    {0xFF, 0xFF, 0xFF, 255},
}};

// Grounds of the basic colours when choosing contrast text.
constexpr std::array<RGBA, 16> kXtermSlots = {{
    {0x00, 0x00, 0x00, 255}, {0xCD, 0x00, 0x00, 255}, {0x00, 0xCD, 0x00, 255},
    {0xCD, 0xCD, 0x00, 255}, {0x00, 0x00, 0xEE, 255}, {0xCD, 0x00, 0xCD, 255},
    {0x00, 0xCD, 0xCD, 255}, {0xE5, 0xE5, 0xE5, 255}, {0x7F, 0x7F, 0x7F, 255},
    {0xFF, 0x00, 0x00, 255}, {0x00, 0xFF, 0x00, 255}, {0xFF, 0xFF, 0x00, 255},
    {0x5C, 0x5C, 0xFF, 255}, {0xFF, 0x00, 0xFF, 255}, {0x00, 0xFF, 0xFF, 255},
    {0xFF, 0xFF, 0xFF, 255},
}};

constexpr uint8_t kCube[6] = {0, 95, 135, 175, 215, 255};

double wcagLinear(double x) {
  return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double srgbEncode(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// 255·v rounded, halves away from zero (std::lround does exactly that).
uint8_t to8(double v) {
  // The test is negated because NaN fails every comparison. The min keeps lround's argument at 255
  // or less; 0.5 gives 127.5 and so 128.
  if (!(v > 0)) return 0;  // NaN counts as 0
  long n = std::lround(255.0 * std::min(v, 1.0));
  if (n < 0) n = 0;
  if (n > 255) n = 255;
  return static_cast<uint8_t>(n);
}

struct Tables {
  std::array<double, 256> to_linear;
  // Samples at i/4096 for i from 0 to 4096, so both 0 and 1 have an entry and encodeChannel finds
  // a right-hand neighbour for any value below 1.
  std::array<double, 4097> to_srgb;
};

const base::Lazy<Tables> kTables([] {
  Tables t;
  for (int i = 0; i < 256; ++i) t.to_linear[i] = wcagLinear(i / 255.0);
  for (int i = 0; i <= 4096; ++i) t.to_srgb[i] = srgbEncode(i / 4096.0);
  return t;
});

struct colouredEntry {
  double l, a, b, c;
  uint8_t idx;
};

struct PaletteTables {
  std::array<lab, 240> labs;  // indices 16..255
  std::vector<colouredEntry> coloured;
};

// The builder calls toLab, which reads kTables, so kTables must not come to depend on this table
// in turn.
const base::Lazy<PaletteTables> kPalette([] {
  PaletteTables p;
  for (int i = 16; i < 256; ++i) p.labs[i - 16] = toLab(Color::Indexed(uint8_t(i)));
  p.coloured.reserve(210);
  for (int i = 0; i < 216; ++i) {
    int r = i / 36, g = (i / 6) % 6, b = i % 6;
    // Leaves out the cube's 6 greys, hence 210 entries; nearestGrey picks greys by its own
    // measure.
    if (r == g && g == b) continue;
    const lab& v = p.labs[i];
    p.coloured.push_back({v.l, v.a, v.b, std::hypot(v.a, v.b), uint8_t(16 + i)});
  }
  return p;
});

// The 16-bit channels of a colour, as a colour library reports them.
std::array<uint16_t, 3> channels16(const Color& c) {
  // Multiplying by 257 repeats the byte, so 0xAB becomes 0xABAB and 255 becomes 65535, the largest
  // value that fits.
  RGBA v = c.Value();
  return {uint16_t(v.r * 257), uint16_t(v.g * 257), uint16_t(v.b * 257)};
}

bool absentOrNone(const Color& c) { return !c.present() || c.IsNoColor(); }

}  // namespace

// From 16 to 231 the index is 16 + 36r + 6g + b over the cube levels: 196 leaves 180, so the
// levels are 5, 0, 0 and the colour is (255, 0, 0). The greys after it run from 8 to 238 in steps
// of 10.
RGBA XtermColor(uint8_t index) {
  if (index < 16) return kBasicValues[index];
  if (index < 232) {
    int i = index - 16;
    return RGBA{kCube[i / 36], kCube[(i / 6) % 6], kCube[i % 6], 255};
  }
  uint8_t g = uint8_t(8 + 10 * (index - 232));
  return RGBA{g, g, g, 255};
}

RGBA Color::Value() const {
  switch (kind) {
    case ColorKind::kRGB:
      return rgb;
    case ColorKind::kBasic:
      return kBasicValues[index & 15];
    case ColorKind::kIndexed:
      return XtermColor(index);
    default:
      return RGBA{};
  }
}

std::optional<RGBA> ParseHex(std::string_view s) {
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  // This length check also keeps the loop below within d. Empty input, or a lone "#", gives
  // nullopt.
  if (s.size() != 3 && s.size() != 6) return std::nullopt;
  uint8_t d[6];
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      d[i] = uint8_t(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d[i] = uint8_t(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d[i] = uint8_t(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  if (s.size() == 3) {
    // Multiplying by 17 doubles the digit, so "#f80" reads as "#ff8800", that is (255, 136, 0).
    return RGBA{uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17), 255};
  }
  return RGBA{uint8_t(d[0] * 16 + d[1]), uint8_t(d[2] * 16 + d[3]), uint8_t(d[4] * 16 + d[5]),
              255};
}

double linearChannel(uint16_t v) {
  // Holds when both bytes are equal, as in everything channels16 returns, so those values skip the
  // pow call.
  if (v == 257 * (v >> 8)) return kTables->to_linear[v >> 8];
  return wcagLinear(v / 65535.0);
}

double relativeLuminance(const Color& c) {
  auto ch = channels16(c);
  return 0.2126 * linearChannel(ch[0]) + 0.7152 * linearChannel(ch[1]) +
         0.0722 * linearChannel(ch[2]);
}

// The argument order does not matter. The result runs from 1 for equal luminance to 1.05 / 0.05 =
// 21 for black against white.
double ContrastRatio(const Color& a, const Color& b) {
  double la = relativeLuminance(a), lb = relativeLuminance(b);
  double hi = std::max(la, lb), lo = std::min(la, lb);
  return (hi + 0.05) / (lo + 0.05);
}

Color ContrastText(const Color& bg) {
  Color ground = bg;
  // Basic grounds are judged by kXtermSlots, not by the kBasicValues that Value() returns. A tie
  // between the two texts goes to kButter.
  if (bg.IsBasic()) ground = Color::FromRGBA(kXtermSlots[bg.index & 15]);
  if (ContrastRatio(kPepper, ground) > ContrastRatio(kButter, ground)) return kPepper;
  return kButter;
}

Color atLuminance(const Color& c, double target) {
  auto ch = channels16(c);
  double lin[3] = {linearChannel(ch[0]), linearChannel(ch[1]), linearChannel(ch[2])};
  double y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  uint8_t out[3];
  for (int i = 0; i < 3; ++i) {
    // Scaling all three linear channels by one factor keeps their proportions. Black has none to
    // keep and becomes a grey of the target luminance. Where a channel is clamped at 1, the result
    // stays darker than the target.
    double v = y > 0 ? lin[i] * target / y : target;
    v = std::clamp(v, 0.0, 1.0);
    out[i] = to8(srgbEncode(v));
  }
  return Color::RGB(out[0], out[1], out[2]);
}

// A contrast ratio is at least 1; anything below (or NaN) counts as 1, so a degenerate ratio
// cannot flip Darker to white or Lighter to black.
double clampRatio(double ratio) { return ratio >= 1 ? ratio : 1; }

Color Lighter(const Color& bg, double ratio) {
  ratio = clampRatio(ratio);
  double l = relativeLuminance(bg);
  // Solves the contrast formula for the lighter side: luminance 0.1 at ratio 3 gives 3 * 0.15 -
  // 0.05 = 0.4. Past white the target stops at 1, and the ratio is not reached.
  return atLuminance(bg, std::min(ratio * (l + 0.05) - 0.05, 1.0));
}

Color Darker(const Color& bg, double ratio) {
  ratio = clampRatio(ratio);
  double l = relativeLuminance(bg);
  // The inverse of Lighter: luminance 0.4 at ratio 3 gives 0.45 / 3 - 0.05 = 0.1, with black as
  // the limit.
  return atLuminance(bg, std::max((l + 0.05) / ratio - 0.05, 0.0));
}

Color Tone(const Color& bg, double ratio) {
  Color text = ContrastText(bg);
  if (ratio >= ContrastRatio(text, bg)) return text;
  double lo = 0, hi = 1;
  // Bisects for the smallest mix towards the text that reaches the ratio. hi is either 1 or a mix
  // that passed the test, so returning hi, not lo, keeps the ratio met after rounding to 8 bits.
  for (int i = 0; i < 16; ++i) {
    double mid = (lo + hi) / 2;
    Color m = Color::FromRGBA(mixLab(bg, text, mid));
    if (ContrastRatio(m, bg) >= ratio) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return Color::FromRGBA(mixLab(bg, text, hi));
}

Color Shown(const Color& c) {
  if (Depth() == 1 && c.IsRGB()) return To256(c);
  return c;
}

Color ReadableAt(const Color& c, const Color& bg, double floor) {
  if (absentOrNone(c) || absentOrNone(bg) || c.IsBasic() || bg.IsBasic()) {
    // Contrast is not measured when either side is basic, absent or none; the one clash caught is
    // the same basic index on both sides.
    if (c.IsBasic() && bg.IsBasic() && c.index == bg.index) return Color::None();
    return c;
  }
  if (Depth() == 2) return c;
  // Contrast is measured on the mapped colours, because moving to the palette can change it.
  Color sc = Shown(c), sbg = Shown(bg);
  if (ContrastRatio(sc, sbg) >= floor) return sc;
  Color text = ContrastText(sbg);
  for (int i = 1; i <= 15; ++i) {
    // Each step mixes from the original c, not from the last candidate, so palette rounding does
    // not build up. If none of the 15 steps passes, the plain text colour is returned even when it
    // misses the floor.
    Color m = Shown(Color::FromRGBA(mixLab(c, text, i / 16.0)));
    if (ContrastRatio(m, sbg) >= floor) return m;
  }
  return Shown(text);
}

Color To256(const Color& c) {
  if (!c.IsRGB()) return c;
  double chroma = okChroma(c);
  // Chroma below 0.035 always becomes grey. From there up to 0.06 the grey wins only when strictly
  // closer than the best coloured entry, and above that greys are not considered.
  if (chroma < 0.035) return nearestGrey(c);
  Color best = nearest256(c);
  if (chroma < 0.06) {
    Color grey = nearestGrey(c);
    if (Distance(grey, c) < Distance(best, c)) return grey;
  }
  return best;
}

Color nearest256(const Color& c) {
  lab v = toLab(c);
  double cc = std::hypot(v.a, v.b);
  uint8_t best = 16;
  double best_d = std::numeric_limits<double>::infinity();
  for (const colouredEntry& e : kPalette->coloured) {
    double dc = cc - e.c;
    // What remains of the squared a/b difference once the chroma part is taken out is the hue
    // part. It weighs four times as much, so a match drifts in lightness or chroma before hue.
    // Rounding can leave it slightly negative, hence the max.
    double dh2 = (v.a - e.a) * (v.a - e.a) + (v.b - e.b) * (v.b - e.b) - dc * dc;
    double d = (v.l - e.l) * (v.l - e.l) + dc * dc + 4 * std::max(dh2, 0.0);
    if (d < best_d) {
      best_d = d;
      best = e.idx;
    }
  }
  return Color::Indexed(best);
}

// Compares luminance only, over 16 (black), the ramp 232 to 255 and 231 (white). White is tried
// last and must be strictly closer to win. The loop counter is an int because a uint8_t could
// never pass 255.
Color nearestGrey(const Color& c) {
  double target = relativeLuminance(c);
  auto diff = [&](int idx) {
    return std::abs(relativeLuminance(Color::Indexed(uint8_t(idx))) - target);
  };
  int best = 16;
  double best_d = std::min(diff(16), 2.0);
  for (int i = 232; i <= 255; ++i) {
    double d = diff(i);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  if (diff(231) < best_d) best = 231;
  return Color::Indexed(uint8_t(best));
}

lab toLab(const Color& c) {
  RGBA v = c.Value();
  const auto& t = kTables->to_linear;
  double r = t[v.r], g = t[v.g], b = t[v.b];
  double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return lab{0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
             1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
             0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Undoes toLab: cubing reverses its cube roots. Mixed colours can land outside the RGB range, and
// encodeChannel clamps those channels.
RGBA lab::rgba() const {
  double l_ = l + 0.3963377774 * a + 0.2158037573 * b;
  double m_ = l - 0.1055613458 * a - 0.0638541728 * b;
  double s_ = l - 0.0894841775 * a - 1.2914855480 * b;
  double L = l_ * l_ * l_, M = m_ * m_ * m_, S = s_ * s_ * s_;
  double r = 4.0767416621 * L - 3.3077115913 * M + 0.2309699292 * S;
  double g = -1.2684380046 * L + 2.6097574011 * M - 0.3413193965 * S;
  double bb = -0.0041960863 * L - 0.7034186147 * M + 1.7076147010 * S;
  return RGBA{encodeChannel(r), encodeChannel(g), encodeChannel(bb), 255};
}

uint8_t encodeChannel(double v) {
  if (!(v > 0)) return 0;  // NaN counts as 0
  if (v >= 1) return 255;
  const auto& t = kTables->to_srgb;
  // Interpolates between neighbouring samples instead of calling pow: 0.5 falls exactly on entry
  // 2048 and encodes to 188.
  double x = 4096.0 * v;
  int i = static_cast<int>(std::floor(x));
  double f = x - i;
  int j = std::min(i + 1, 4096);
  return to8((1 - f) * t[i] + f * t[j]);
}

// Weighs lightness, a and b equally, unlike the hue-heavy measure in nearest256, so the two can
// rank candidates differently.
double Distance(const Color& a, const Color& b) {
  lab x = toLab(a), y = toLab(b);
  return std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) +
                   (x.b - y.b) * (x.b - y.b));
}

double okChroma(const Color& c) {
  lab v = toLab(c);
  return std::hypot(v.a, v.b);
}

RGBA toRGBA8(const Color& c) {
  RGBA v = c.Value();
  v.a = 255;
  return v;
}

RGBA mixLab(const Color& a, const Color& b, double t) {
  // At the ends the input's own bytes come back, with no rounding through Oklab; a t outside 0 to
  // 1 acts as the nearer end.
  if (t <= 0) return toRGBA8(a);
  if (t >= 1) return toRGBA8(b);
  lab x = toLab(a), y = toLab(b);
  return lab{x.l + t * (y.l - x.l), x.a + t * (y.a - x.a), x.b + t * (y.b - x.b)}.rgba();
}

int Depth() { return g_depth.load(std::memory_order_relaxed); }
void SetDepth(int depth) { g_depth.store(std::clamp(depth, 0, 2), std::memory_order_relaxed); }
bool ASCII() { return g_ascii.load(std::memory_order_relaxed); }
void SetASCII(bool on) { g_ascii.store(on, std::memory_order_relaxed); }

}  // namespace kelvo::overlay
