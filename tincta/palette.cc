/*
 * Turns hex text into colours and back, and compares whole palettes. ParseHex yields an opaque
 * colour or nothing, Hex writes red, green and blue and drops alpha, and Palette::Equal compares
 * every field, including the raw entries. ErrNotFound hands out one shared error object for
 * callers to compare against.
 */
#include "tincta/palette.h"

#include "base/hex.h"

namespace tincta {

std::optional<RGBA> ParseHex(std::string_view s) {
  if (s.empty() || s[0] != '#') return std::nullopt;
  s.remove_prefix(1);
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
  // Multiplying by 17 doubles a digit: a is 10, and 10 * 17 = 170 = 0xaa, so #abc equals #aabbcc.
  if (s.size() == 3) return RGBA{uint8_t(d[0] * 17), uint8_t(d[1] * 17), uint8_t(d[2] * 17), 255};
  return RGBA{uint8_t(d[0] << 4 | d[1]), uint8_t(d[2] << 4 | d[3]), uint8_t(d[4] << 4 | d[5]), 255};
}

std::string Hex(const Color& c) {
  if (!c) return "";
  return base::ColorHex(c->R, c->G, c->B);
}

const base::Error& ErrNotFound() {
  // Allocated once and never freed, so the reference stays valid during static destruction.
  static const base::Error& e = *new base::Error("tincta: theme source not found");
  return e;
}

bool Palette::Equal(const Palette& q) const {
  if (ID != q.ID || Name != q.Name || Source != q.Source || Light != q.Light) return false;
  const Color Palette::*named[] = {&Palette::Background, &Palette::Foreground, &Palette::Cursor,
                                   &Palette::SelectionBackground, &Palette::SelectionForeground,
                                   &Palette::Surface, &Palette::Muted, &Palette::Accent,
                                   &Palette::Border, &Palette::Success, &Palette::Warning,
                                   &Palette::Error, &Palette::Info};
  for (auto m : named) {
    if (this->*m != q.*m) return false;
  }
  if (ANSI != q.ANSI) return false;
  // With equal sizes, finding each key of one map in the other also rules out extra keys there.
  if (Raw.size() != q.Raw.size()) return false;
  for (const auto& [k, v] : Raw) {
    auto it = q.Raw.find(k);
    if (it == q.Raw.end() || it->second != v) return false;
  }
  return true;
}

}  // namespace tincta
