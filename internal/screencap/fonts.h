#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace kelvo::screencap {

// File extensions of font files, lower case with the dot: ".ttf", ".otf", ".ttc", ".otc",
// ".dfont".
const std::set<std::string, std::less<>>& fontFileExts();

// Whether path ends in one of fontFileExts, in any letter case.
bool IsFontFile(std::string_view path);

// Font files already read, by path; empty at start. Hold mu while using fonts.
struct FontCache {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> fonts;
};
FontCache& fontCache();

}  // namespace kelvo::screencap
