#pragma once

// Site icons of browser panes: the page's candidates, fetching, decoding (ICO with PNG or
// bitmap images, SVG, the usual bitmap files) and the per-site disk cache.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/ui/bitmap.h"

namespace dravo::app {

// An icon is fetched again after this long.
inline constexpr std::chrono::seconds kIconFresh{7 * 24 * 3600};
// Longer icons are cut here (and then fail to decode).
inline constexpr size_t kMaxIconBytes = 1u << 20;

// Pixels with straight alpha, row by row from the top.
struct rgbaImage {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // 4·w·h bytes: red, green, blue, alpha
};

// scheme://host of an http or https address; empty for any other.
std::string siteOrigin(std::string_view url);

// The script that lists a page's icon addresses, most wanted first.
std::string faviconScript();

// A data address's bytes, or any other address's body (at most kMaxIconBytes).
base::Result<std::string> getFavicon(std::stop_token stop, const std::string& url);

// The bitmap image inside an ICO file; the image a DIB of one holds.
std::optional<rgbaImage> decodeDIB(std::string_view data);
// The chosen image of an ICO file: PNG data decoded, else a DIB.
std::shared_ptr<vexa::ui::ImageSource> decodeICO(std::string_view data);
std::shared_ptr<vexa::ui::ImageSource> decodeFavicon(std::string_view data);

// The disk cache: its folder, a site's file, and reading and writing one.
std::string faviconDir();
std::string faviconPath(const std::string& origin);
struct cachedIcon {
  std::string url, data;
  std::shared_ptr<vexa::ui::ImageSource> img;
  std::chrono::system_clock::time_point at{};
};
std::optional<cachedIcon> readFavicon(const std::string& origin);
void writeFavicon(const std::string& origin, const std::string& url, const std::string& data);

}  // namespace dravo::app
