/*
 * Tells font files by the extension of the path alone and owns the process's one font cache.
 */
#include "internal/screencap/fonts.h"

namespace kelvo::screencap {

const std::set<std::string, std::less<>>& fontFileExts() {
  static const std::set<std::string, std::less<>> exts = {".ttf", ".otf", ".ttc", ".otc", ".dfont"};
  return exts;
}

bool IsFontFile(std::string_view path) {
  size_t slash = path.rfind('/');
  // Only the last component counts: "/fonts.ttf/readme" leaves "readme", which has no dot.
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(base.substr(dot));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return fontFileExts().contains(ext);
}

FontCache& fontCache() {
  static FontCache cache;
  return cache;
}

}  // namespace kelvo::screencap
