/*
 * Reduces a requested font to a key of plain values, so that requests differing only in blanks or
 * in out-of-range figures compare equal. The feature list is joined in its given order, so the
 * same switches in another order give another key.
 */
#include "vexa/plugins/terminal/font.h"

#include <algorithm>
#include <string_view>

namespace vexa::terminal {
namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  size_t a = s.find_first_not_of(kSpace);
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(kSpace);
  return s.substr(a, b - a + 1);
}

}  // namespace

std::string featureList(const std::vector<std::string>& features) {
  std::string out;
  for (const std::string& f : features) {
    std::string_view e = trim(f);
    std::string item;
    if (e.starts_with('-')) {
      std::string_view rest = trim(e.substr(1));
      // Trimming after the sign makes " - calt " into "calt=0"; a lone "-" leaves item empty and
      // is dropped below.
      if (!rest.empty()) item = std::string(rest) + "=0";
    } else if (e.starts_with('+')) {
      item = std::string(trim(e.substr(1)));
    } else {
      item = std::string(e);
    }
    if (item.empty()) continue;
    if (!out.empty()) out += ",";
    out += item;
  }
  return out;
}

fontKey Font::key(float scale) const {
  fontKey k;
  k.features = featureList(Features);
  k.family = trim(Family).empty() ? "monospace" : Family;
  // Written so that a NaN takes the default too.
  k.size = Size > 0 ? std::min(Size, kMaxFontSize) : kDefaultFontSize;
  // The default is chosen before the clamp, so 0 gives 400 and not 100, while 50 gives 100.
  k.weight = std::clamp(Weight <= 0 ? 400 : Weight, 100, 900);
  k.lineHeight = LineHeight > 0 ? std::min(LineHeight, kMaxLineHeight) : 1;
  k.thicken = Thicken;
  k.scale = scale;
  return k;
}

}  // namespace vexa::terminal
