/*
 * Parses, mixes and converts colours held as 8-bit sRGB with an optional extended part. parseHex
 * reads any accepted text, and Hex falls back on it when its own short path does not match. Mix
 * works on bytes while both colours are plain and hands over to mixWide otherwise; Over is a Mix
 * toward the base with the base's alpha put back. Extended results come out of fromWide, which
 * returns a plain colour again once the components fit sRGB.
 */
#include "vexa/ui/color.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "vexa/internal/gamut/gamut.h"
#include "vexa/ui/diagnostics.h"

namespace vexa::ui {

namespace {

// Rounds to nearest by adding a half before truncating, so v must already lie in 0..1: 0.5 gives
// 127.5 + 0.5 = 128.
uint8_t byteOf(float v) { return static_cast<uint8_t>(static_cast<int>(v * 255 + 0.5f)); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
  // At most eight digits are stored; a longer text keeps its full size and fails in the switch
  // below.
  int d[8] = {};
  for (size_t i = 0; i < t.size() && i < 8; i++) {
    d[i] = hexDigit(t[i]);
    if (d[i] < 0) return bad();
  }
  switch (t.size()) {
    case 3:
      // Multiplying by 17 doubles a digit: 8 becomes 8 * 16 + 8 = 136.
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
  // Views name their colours in every pass, nearly always as "#rrggbb": that form is read
  // without trimming or building a result.
  if (s.size() == 7 && s[0] == '#') {
    int d[6];
    bool ok = true;
    for (size_t i = 0; i < 6; i++) {
      d[i] = hexDigit(s[i + 1]);
      ok = ok && d[i] >= 0;
    }
    if (ok) {
      return Color{static_cast<uint8_t>(d[0] * 16 + d[1]), static_cast<uint8_t>(d[2] * 16 + d[3]),
                   static_cast<uint8_t>(d[4] * 16 + d[5]), 255};
    }
  }
  auto c = parseHex(s);
  // fail must not return, because the next line reads a value that a failed parse does not have.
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
  // The fraction is how much of the base shows through: alpha 128 gives 127 / 255, so red over
  // blue becomes 128, 0, 127.
  Color out = Mix(base, 1 - static_cast<float>(A) / 255);
  out.A = base.A;
  return out;
}

Color fromWide(float r, float g, float b) {
  // NaN would pass through the clamp below and has no int16_t value.
  if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) return Color{0, 0, 0, 255};
  const float in[3] = {r, g, b};
  int16_t fixed[3];
  float v[3];
  bool plain = true;
  for (int i = 0; i < 3; i++) {
    // The clamp keeps q within int16_t: 5 * 8192 = 40960 is held at 32767, just under 4.0.
    float q = std::clamp(std::round(in[i] * wideOne), -32767.0f, 32767.0f);
    fixed[i] = static_cast<int16_t>(q);
    v[i] = q / wideOne;
    // A miss of up to 1/512, just under half an 8-bit step, still counts as plain: 1.001 does,
    // 1.01 does not.
    if (v[i] < -1.0f / 512 || v[i] > 1 + 1.0f / 512) plain = false;
  }
  if (plain) {
    return Color{byteOf(std::clamp(v[0], 0.0f, 1.0f)), byteOf(std::clamp(v[1], 0.0f, 1.0f)),
                 byteOf(std::clamp(v[2], 0.0f, 1.0f)), 255};
  }
  // The fallback: the same lightness and hue in sRGB, chroma lowered until it fits.
  gamut::Triple lab = gamut::Oklab(gamut::Decode(v[0]), gamut::Decode(v[1]), gamut::Decode(v[2]));
  gamut::Triple lch = gamut::Oklch(lab[0], lab[1], lab[2]);
  gamut::Triple mapped = gamut::Map(gamut::SRGB, lch[0], lch[1], lch[2]);
  Color out{byteOf(static_cast<float>(gamut::Encode(mapped[0]))), byteOf(static_cast<float>(gamut::Encode(mapped[1]))),
            byteOf(static_cast<float>(gamut::Encode(mapped[2]))), 255};
  // The extended part keeps the unmapped values, so later mixes start from them and not from the
  // fallback bytes. At least one is nonzero, as hasWide needs, because a component lay outside the
  // range.
  for (int i = 0; i < 3; i++) out.wide[i] = fixed[i];
  return out;
}

Color mixWide(Color c, Color o, float t) {
  float m[3];
  for (int i = 0; i < 3; i++) m[i] = std::fma(1 - t, component(c, i), component(o, i) * t);
  return fromWide(m[0], m[1], m[2]);
}

}  // namespace vexa::ui
