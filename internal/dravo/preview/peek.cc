/*
 * Pure helpers that turn a link's text and a picture's pixel size into the caption, sizes and key
 * of a hover peek, with the line suffix stripped alike for the picture test and the remote key.
 */
#include "internal/dravo/preview/peek.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/textutil.h"
#include "internal/dravo/preview/kind.h"

namespace dravo::preview {

std::string_view stripLineSuffix(std::string_view link) {
  // (:\d+){1,2}$
  std::string_view s = link;
  for (int groups = 0; groups < 2; ++groups) {
    size_t end = s.size();
    size_t i = end;
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
    // Digits count only behind a colon, so "a.png:" stays whole and "12:3" ends as "12".
    if (i == end || i == 0 || s[i - 1] != ':') break;
    s = s.substr(0, i - 1);
  }
  return s;
}

bool peekable(std::string_view link) {
  static constexpr std::array<std::string_view, 6> exts = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"};
  std::string ext = base::text::ToLowerASCII(extOf(stripLineSuffix(link)));
  return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

std::string peekName(std::string_view link) {
  if (link.empty()) return ".";
  size_t end = link.find_last_not_of('/');
  if (end == std::string_view::npos) return "/";
  std::string_view s = link.substr(0, end + 1);
  size_t slash = s.rfind('/');
  return std::string(slash == std::string_view::npos ? s : s.substr(slash + 1));
}

std::pair<double, double> peekSize(int w, int h) {
  if (w <= 0 || h <= 0) return {1, 1};
  // The 1.0 stops enlargement: 4000 × 3000 gives min(1, 0.09, 0.0867), so the height decides and
  // the width becomes 346.67.
  double s = std::min({1.0, 360.0 / w, 260.0 / h});
  return {std::max(w * s, 1.0), std::max(h * s, 1.0)};
}

std::pair<int, int> peekFlyout(double w, double h) {
  return {static_cast<int>(std::lround(std::max(w + 12, 150.0))), static_cast<int>(std::lround(h + 28))};
}

std::string remotePeekKey(std::string_view host, std::string_view dir, std::string_view link) {
  // NUL cannot be typed in a path, so "a" + "bc" and "ab" + "c" give different keys.
  std::string key(host);
  key.push_back('\0');
  key.append(dir);
  key.push_back('\0');
  key.append(stripLineSuffix(link));
  return key;
}

}  // namespace dravo::preview
