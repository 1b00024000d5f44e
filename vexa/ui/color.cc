#include "vexa/ui/color.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "vexa/ui/diagnostics.h"

namespace vexa::ui {

namespace {

uint8_t byteOf(float v) { return static_cast<uint8_t>(static_cast<int>(v * 255 + 0.5f)); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The sRGB transfer curve, extended symmetrically to values outside 0..1.
double decode(double v) {
  double a = std::fabs(v);
  double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return std::copysign(l, v);
}

double encode(double v) {
  double a = std::fabs(v);
  double e = a <= 0.0031308 ? a * 12.92 : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
  return std::copysign(e, v);
}

struct lab {
  double L, a, b;
};

lab toOklab(double r, double g, double b) {
  double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

void fromOklab(lab c, double out[3]) {
  double l = c.L + 0.3963377774 * c.a + 0.2158037573 * c.b;
  double m = c.L - 0.1055613458 * c.a - 0.0638541728 * c.b;
  double s = c.L - 0.0894841775 * c.a - 1.2914855480 * c.b;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  out[0] = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  out[1] = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  out[2] = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
}

bool inGamut(const double v[3]) {
  const double eps = 1e-6;
  return v[0] >= -eps && v[0] <= 1 + eps && v[1] >= -eps && v[1] <= 1 + eps && v[2] >= -eps &&
         v[2] <= 1 + eps;
}

// Linear sRGB inside the gamut at the same Oklab lightness and hue, with chroma lowered until
// the colour fits.
void mapToSRGB(double r, double g, double b, double out[3]) {
  lab c = toOklab(r, g, b);
  if (c.L >= 1) {
    out[0] = out[1] = out[2] = 1;
    return;
  }
  if (c.L <= 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  double chroma = std::hypot(c.a, c.b), hue = std::atan2(c.b, c.a);
  fromOklab(c, out);
  if (inGamut(out)) return;
  double lo = 0, hi = chroma;
  for (int i = 0; i < 32; i++) {
    double mid = (lo + hi) / 2;
    fromOklab({c.L, mid * std::cos(hue), mid * std::sin(hue)}, out);
    if (inGamut(out)) lo = mid;
    else hi = mid;
  }
  fromOklab({c.L, lo * std::cos(hue), lo * std::sin(hue)}, out);
  for (int i = 0; i < 3; i++) out[i] = std::clamp(out[i], 0.0, 1.0);
}

float component(const Color& c, int i) {
  const uint8_t bytes[3] = {c.R, c.G, c.B};
  return c.hasWide() ? static_cast<float>(c.wide[i]) / wideOne : static_cast<float>(bytes[i]) / 255;
}

}  // namespace

base::Result<Color> parseHex(std::string_view s) {
  std::string_view t = s;
  const char* ws = " \t\n\r\v\f";
  size_t b = t.find_first_not_of(ws);
  t = b == std::string_view::npos ? std::string_view() : t.substr(b, t.find_last_not_of(ws) - b + 1);
  if (t.starts_with("#")) t.remove_prefix(1);
  auto bad = [&] { return base::Err(base::Errorf("ui: invalid color %q", s)); };
  int d[8] = {};
  for (size_t i = 0; i < t.size() && i < 8; i++) {
    d[i] = hexDigit(t[i]);
    if (d[i] < 0) return bad();
  }
  switch (t.size()) {
    case 3:
      return Color{static_cast<uint8_t>(d[0] * 17), static_cast<uint8_t>(d[1] * 17),
                   static_cast<uint8_t>(d[2] * 17), 255};
    case 4:
      return Color{static_cast<uint8_t>(d[0] * 17), static_cast<uint8_t>(d[1] * 17),
                   static_cast<uint8_t>(d[2] * 17), static_cast<uint8_t>(d[3] * 17)};
    case 6:
    case 8: {
      auto pair = [&](int i) { return static_cast<uint8_t>(d[2 * i] * 16 + d[2 * i + 1]); };
      return Color{pair(0), pair(1), pair(2), t.size() == 8 ? pair(3) : uint8_t{255}};
    }
    default:
      return bad();
  }
}

Color Hex(std::string_view s) {
  auto c = parseHex(s);
  if (!c) fail(c.error().Message());
  return *c;
}

Color Color::Alpha(float a) const {
  Color out = *this;
  float x = static_cast<float>(A) / 255 * a;
  out.A = x <= 0 ? 0 : x >= 1 ? 255 : byteOf(x);
  return out;
}

Color Color::Mix(Color o, float t) const {
  t = std::max(std::min(t, 1.0f), 0.0f);
  auto mix = [t](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(static_cast<int>(static_cast<float>(a) * (1 - t) + static_cast<float>(b) * t + 0.5f));
  };
  uint8_t alpha = mix(A, o.A);
  if (!hasWide() && !o.hasWide()) return Color{mix(R, o.R), mix(G, o.G), mix(B, o.B), alpha};
  Color out = mixWide(*this, o, t);
  out.A = alpha;
  return out;
}

Color Color::Over(Color base) const {
  Color out = Mix(base, 1 - static_cast<float>(A) / 255);
  out.A = base.A;
  return out;
}

Color fromWide(float r, float g, float b) {
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return Color{0, 0, 0, 255};
  const float in[3] = {r, g, b};
  int16_t fixed[3];
  float v[3];
  bool plain = true;
  for (int i = 0; i < 3; i++) {
    float q = std::clamp(std::round(in[i] * wideOne), -32767.0f, 32767.0f);
    fixed[i] = static_cast<int16_t>(q);
    v[i] = q / wideOne;
    if (v[i] < -1.0f / 512 || v[i] > 1 + 1.0f / 512) plain = false;
  }
  if (plain) {
    return Color{byteOf(std::clamp(v[0], 0.0f, 1.0f)), byteOf(std::clamp(v[1], 0.0f, 1.0f)),
                 byteOf(std::clamp(v[2], 0.0f, 1.0f)), 255};
  }
  double mapped[3];
  mapToSRGB(decode(v[0]), decode(v[1]), decode(v[2]), mapped);
  Color out{byteOf(static_cast<float>(encode(mapped[0]))), byteOf(static_cast<float>(encode(mapped[1]))),
            byteOf(static_cast<float>(encode(mapped[2]))), 255};
  for (int i = 0; i < 3; i++) out.wide[i] = fixed[i];
  return out;
}

Color mixWide(Color c, Color o, float t) {
  float m[3];
  for (int i = 0; i < 3; i++) m[i] = std::fma(1 - t, component(c, i), component(o, i) * t);
  return fromWide(m[0], m[1], m[2]);
}

}  // namespace vexa::ui
