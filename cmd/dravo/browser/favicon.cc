/*
 * Finds, fetches, decodes and caches the icon shown for a web pane. A script run in the page ranks
 * the candidate URLs, useFavicon takes a cached icon that is still fresh or downloads the
 * candidates in order, and faviconOf hands out the decoded image. Icons are held in memory by icon
 * URL, with a second map from site origin to icon URL, and on disk in one file per origin. Slow
 * work runs in tasks that hold only a weak pointer to the App, and their results enter the shared
 * maps inside update callbacks.
 */
#include "cmd/dravo/browser/favicon.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/base64.h"
#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/hex.h"
#include "base/http/client.h"
#include "base/http/url.h"
#include "base/log.h"
#include "base/sha256.h"
#include "base/task.h"
#include "base/xdg.h"
#include "cmd/dravo/browser/browser.h"
#include "cmd/dravo/core/app.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/buildsettings/buildsettings.h"
#include "vexa/internal/scene/image.h"
#include "vexa/ui/svgicon.h"

namespace dravo::app {

namespace {

// Reads little-endian. The cast to uint8_t comes first because a signed char of 0x80 or more would
// otherwise sign-extend and spoil the upper bits. There is no bounds check, so callers must first
// make sure that at + 1 is inside d.
uint32_t u16(std::string_view d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8;
}
uint32_t u32(std::string_view d, size_t at) { return u16(d, at) | u16(d, at + 2) << 16; }

// Expects four bytes per pixel with no row padding, and colour that is not multiplied by alpha,
// which is how decodeDIB fills px.
std::shared_ptr<vexa::ui::ImageSource> bitmapOf(const rgbaImage& img) {
  vexa::scene::PixelView v{img.px.data(), img.w, img.h, img.w * 4, vexa::scene::PixelFormat::NRGBA};
  return std::make_shared<vexa::ui::Bitmap>(std::shared_ptr<vexa::scene::Image>(vexa::scene::NewImage(v)));
}

std::shared_ptr<vexa::ui::ImageSource> decodeBitmapFile(std::string_view data) {
  auto b = vexa::ui::DecodeBitmap(std::vector<uint8_t>(data.begin(), data.end()));
  if (!b) return nullptr;
  return std::make_shared<vexa::ui::Bitmap>(std::move(*b));
}

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/18.0 Safari/605.1.15";

}  // namespace

// The result is the key for the per-site maps and the cache file, so pages that differ only in
// path or query share one icon. Anything but http or https with a host gives an empty string,
// which callers take as having no site icon.
std::string siteOrigin(std::string_view url) {
  auto u = base::http::ParseURL(url);
  if (!u || (u->scheme != "http" && u->scheme != "https") || u->host.empty()) return {};
  return u->scheme + "://" + u->HostPort();
}

std::string faviconScript() {
  return R"JS((() => {
  const out = [];
  let n = 0;
  for (const l of document.querySelectorAll("link[rel][href]")) {
    const rel = (l.getAttribute("rel") || "").toLowerCase().split(/\s+/);
    if (!rel.some(r => r === "icon" || r === "apple-touch-icon" || r === "apple-touch-icon-precomposed")) continue;
    const media = l.getAttribute("media");
    if (media && !window.matchMedia(media).matches) continue;
    const href = l.href;
    if (!href) continue;
    let size = 0;
    const sizes = l.getAttribute("sizes");
    if (sizes) {
      for (const t of sizes.toLowerCase().split(/\s+/)) {
        if (t === "any") { size = Math.max(size, 10000); continue; }
        const m = /^(\d+)/.exec(t);
        if (m) size = Math.max(size, parseInt(m[1], 10));
      }
    }
    const type = (l.getAttribute("type") || "").toLowerCase();
    const svg = type.includes("svg") || /\.svg(?:[?#]|$)/i.test(href);
    let cls, key = 0;
    if (rel.some(r => r.includes("apple-touch-icon"))) { cls = 5; key = size; }
    else if (size >= 32 && size <= 9999) { cls = 0; key = size; }
    else if (size === 0 && !svg) cls = 1;
    else if (svg) cls = 2;
    else { cls = 3; key = -size; }
    out.push({href, cls, key, n: n++});
  }
  out.sort((a, b) => a.cls - b.cls || a.key - b.key || a.n - b.n);
  const list = out.map(c => c.href);
  if (location.protocol.startsWith("http")) list.push(location.origin + "/favicon.ico");
  return list.filter((h, i) => list.indexOf(h) === i);
})())JS";
}

// Returns the raw bytes and leaves decoding to the caller. A data: URL is unpacked in place
// without any network access. For other URLs, any status but 200 is an error.
base::Result<std::string> getFavicon(std::stop_token stop, const std::string& url) {
  if (url.starts_with("data:")) {
    std::string_view rest = std::string_view(url).substr(5);
    size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return base::Err("bad data URL");
    // Limits the text before decoding it. Percent-encoding spends three characters on a byte at
    // worst, hence the factor of 3; the exact limit is checked again on the decoded bytes.
    std::string_view head = rest.substr(0, comma), body = rest.substr(comma + 1);
    // Decoded, the icon can only be smaller than its text.
    if (body.size() > kMaxIconBytes * 3 + 4) return base::Err("the data URL is too long");
    auto bytes = TRY(head.ends_with(";base64") ? base::base64::Decode(body) : base::http::PathUnescape(body));
    if (bytes.size() > kMaxIconBytes) return base::Err("the data URL is too long");
    return bytes;
  }
  base::Deadline deadline = base::WithTimeout(stop, std::chrono::seconds(10));
  base::http::Header header = {
      {"User-Agent", std::string(kUserAgent)},
      {"Accept", "image/avif,image/webp,image/png,image/svg+xml,image/*;q=0.8,*/*;q=0.5"}};
  auto resp = TRY(base::http::Get(deadline.get_token(), url, header, base::http::Options{}));
  if (resp.code != 200) return base::Err(resp.status);
  std::string body;
  char buf[16384];
  while (body.size() < kMaxIconBytes) {
    // Each read asks for no more than the room left, so body never exceeds kMaxIconBytes. A longer
    // response is cut there, not refused.
    size_t n = TRY(resp.body->Read(buf, std::min(sizeof buf, kMaxIconBytes - body.size())));
    if (n == 0) break;
    body.append(buf, n);
  }
  return body;
}

// Decodes the bitmap form used inside ICO files: a header, an optional palette, colour rows and
// then a one-bit mask, with rows stored bottom up. Returns nothing if the header is out of range
// or the colour data is cut short, but a missing mask is accepted.
std::optional<rgbaImage> decodeDIB(std::string_view d) {
  if (d.size() < 40) return std::nullopt;
  const uint32_t hdr = u32(d, 0);
  const auto width = static_cast<int32_t>(u32(d, 4));
  const auto height2 = static_cast<int32_t>(u32(d, 8));
  const uint32_t bpp = u16(d, 14), used = u32(d, 32);
  if (hdr < 40 || hdr > d.size()) return std::nullopt;
  // The stored height counts the colour rows and the mask rows together, so a 32 pixel icon says
  // 64.
  const int32_t height = height2 / 2;
  if (width < 1 || width > 512 || height < 1 || height > 512) return std::nullopt;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return std::nullopt;
  const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  size_t at = hdr;
  std::vector<std::array<uint8_t, 4>> palette;
  if (bpp <= 8) {
    // A zero count means a full palette, for example 16 entries at 4 bits per pixel. Entries are
    // stored blue, green, red and a fourth byte that is ignored.
    const size_t n = used != 0 ? used : size_t{1} << bpp;
    if (n > 256 || at + n * 4 > d.size()) return std::nullopt;
    for (size_t i = 0; i < n; i++) {
      const size_t p = at + i * 4;
      palette.push_back({static_cast<uint8_t>(d[p + 2]), static_cast<uint8_t>(d[p + 1]), static_cast<uint8_t>(d[p]), 255});
    }
    at += n * 4;
  }
  // Rows are padded to a multiple of four bytes: 17 pixels at 4 bits are 68 bits, which take 12
  // bytes.
  const size_t rowBytes = (w * bpp + 31) / 32 * 4;
  if (at + rowBytes * h > d.size()) return std::nullopt;
  rgbaImage img{width, height, std::vector<uint8_t>(w * h * 4)};
  bool alpha = false;
  for (size_t y = 0; y < h; y++) {
    const size_t row = at + (h - 1 - y) * rowBytes;
    for (size_t x = 0; x < w; x++) {
      uint8_t* px = &img.px[(y * w + x) * 4];
      if (bpp == 24 || bpp == 32) {
        const size_t p = row + x * (bpp / 8);
        px[0] = static_cast<uint8_t>(d[p + 2]);
        px[1] = static_cast<uint8_t>(d[p + 1]);
        px[2] = static_cast<uint8_t>(d[p]);
        px[3] = bpp == 32 ? static_cast<uint8_t>(d[p + 3]) : 255;
        // Remembers whether any pixel has a nonzero alpha. If none has, the alpha channel carries
        // no information and the mask below decides instead.
        if (bpp == 32 && px[3] != 0) alpha = true;
        continue;
      }
      const size_t bit = x * bpp;
      const auto byte = static_cast<uint8_t>(d[row + bit / 8]);
      // The leftmost pixel sits in the highest bits. At 4 bits per pixel, x = 1 gives bit 4 and a
      // shift of 0, so it reads the low half of the first byte. An index past the palette leaves
      // the pixel at its initial transparent zero.
      const size_t index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
      if (index < palette.size()) std::memcpy(px, palette[index].data(), 4);
    }
  }
  at += rowBytes * h;
  const size_t maskBytes = (w + 31) / 32 * 4;
  // Real alpha takes precedence over the mask. Without a complete mask the pixels are returned as
  // they were read.
  if ((bpp == 32 && alpha) || at + maskBytes * h > d.size()) return img;
  for (size_t y = 0; y < h; y++) {
    const size_t row = at + (h - 1 - y) * maskBytes;
    for (size_t x = 0; x < w; x++) {
      const bool clear = ((static_cast<uint8_t>(d[row + x / 8]) >> (7 - x % 8)) & 1) != 0;
      uint8_t* px = &img.px[(y * w + x) * 4];
      // A set mask bit means transparent. For 32-bit images this point is reached only when every
      // alpha was zero, so the remaining pixels must be made opaque or the icon would be
      // invisible.
      if (clear) {
        std::memset(px, 0, 4);
      } else if (bpp == 32) {
        px[3] = 255;
      }
    }
  }
  return img;
}

// Picks one entry from the directory and decodes only that one. Null means the data is not an ICO
// or the chosen entry is unusable; other entries are not tried.
std::shared_ptr<vexa::ui::ImageSource> decodeICO(std::string_view d) {
  if (d.size() < 6 || u16(d, 0) != 0 || u16(d, 2) != 1) return nullptr;
  const size_t count = u16(d, 4);
  if (6 + count * 16 > d.size()) return nullptr;
  int best = -1, bestW = 0;
  for (size_t i = 0; i < count; i++) {
    int w = static_cast<uint8_t>(d[6 + i * 16]);
    // The width is a single byte, in which 0 stands for 256.
    if (w == 0) w = 256;
    // Prefers the smallest width of at least 32, otherwise the largest below it. Widths 16, 48,
    // 32, 256 select 16, then 48, then 32, and 256 does not replace it.
    const bool better = best < 0 || (w >= 32 && (bestW < 32 || w < bestW)) || (w < 32 && bestW < 32 && w > bestW);
    if (better) {
      best = static_cast<int>(i);
      bestW = w;
    }
  }
  if (best < 0) return nullptr;
  const size_t e = 6 + static_cast<size_t>(best) * 16;
  const size_t size = u32(d, e + 8), off = u32(d, e + 12);
  // Checking off first keeps the subtraction from wrapping around.
  if (size == 0 || off > d.size() || size > d.size() - off) return nullptr;
  std::string_view img = d.substr(off, size);
  if (img.size() >= 4 && img.substr(0, 4) == "\x89PNG") return decodeBitmapFile(img);
  auto dib = decodeDIB(img);
  if (!dib) return nullptr;
  return bitmapOf(*dib);
}

// Goes by content, not by URL or declared type. ICO is tried first because its fixed header is
// cheap to test, and data it rejects falls through to the other formats.
std::shared_ptr<vexa::ui::ImageSource> decodeFavicon(std::string_view data) {
  if (auto ico = decodeICO(data)) return ico;
  std::string_view head = data.substr(0, 512);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.front()))) head.remove_prefix(1);
  // The tag is searched for in the whole data because an XML declaration or comments may come
  // before it.
  if (head.starts_with("<") && data.find("<svg") != std::string_view::npos) {
    auto svg = vexa::ui::ParseSVG(data);
    if (!svg) return nullptr;
    return std::make_shared<vexa::ui::SVG>(std::move(*svg));
  }
  return decodeBitmapFile(data);
}

std::string faviconDir() {
  const char* home = std::getenv("DRAVO_HOME");
  const std::string cache = base::xdg::CacheHome();
  // A set DRAVO_HOME keeps the cache with the rest of that directory's data; the same place serves
  // when there is no absolute cache path.
  if ((home != nullptr && *home != '\0') || cache.empty() || cache.front() != '/') {
    return base::filepath::Join({proto::Dir(), "favicons"});
  }
  return base::filepath::Join({cache, vexa::IsDev() ? "dravo-dev" : "dravo", "favicons"});
}

std::string faviconPath(const std::string& origin) {
  auto sum = base::Sha256Sum(origin);
  // Twelve bytes of the hash give a fixed name of 24 hex digits, free of the slashes and colons of
  // an origin.
  return base::filepath::Join(
      {faviconDir(), base::HexEncode(std::string_view(reinterpret_cast<const char*>(sum.data()), 12))});
}

std::optional<cachedIcon> readFavicon(const std::string& origin) {
  const std::string path = faviconPath(origin);
  // The allowance above the icon limit leaves room for the URL line.
  auto text = base::ReadRegularFile(path, kMaxIconBytes + 64 * 1024);
  if (!text) return std::nullopt;
  const size_t nl = text->find('\n');
  if (nl == std::string::npos) return std::nullopt;
  cachedIcon c;
  c.url = text->substr(0, nl);
  c.data = text->substr(nl + 1);
  // The file's modification time serves as the icon's age, which useFavicon compares with
  // kIconFresh.
  if (auto st = base::Stat(path)) c.at = st->mtime;
  c.img = decodeFavicon(c.data);
  return c;
}

void writeFavicon(const std::string& origin, const std::string& url, const std::string& data) {
  // The first newline separates the URL from the data, so a URL containing one could not be read
  // back correctly. Newlines in the data do no harm.
  if (url.empty() || url.find('\n') != std::string::npos) return;
  if (auto st = writePrivate(faviconPath(origin), url + "\n" + data); !st) {
    base::Logf("dravo: favicon: %v", st.error());
  }
}

// --- The app's side ---------------------------------------------------------------------

const vexa::ui::ImageSource* App::faviconOf(webEntry& e) {
  if (!e.iconURL.empty()) {
    if (auto it = icons.icons.find(e.iconURL); it != icons.icons.end()) return it->second.img.get();
  }
  const std::string origin = siteOrigin(e.url);
  if (origin.empty()) return nullptr;
  if (auto it = icons.sites.find(origin); it != icons.sites.end()) {
    auto ic = icons.icons.find(it->second);
    return ic == icons.icons.end() ? nullptr : ic->second.img.get();
  }
  // Allows one disk read per origin at a time, however often this is called meanwhile.
  if (icons.reading[origin]) return nullptr;
  icons.reading[origin] = true;
  const std::weak_ptr<App> weak = weak_from_this();
  go([weak, origin] {
    auto got = readFavicon(origin);
    auto self = weak.lock();
    if (!self) return;
    self->update([weak, origin, got = std::move(got)] {
      auto a = weak.lock();
      if (!a) return;
      a->icons.reading.erase(origin);
      // useFavicon may have chosen an icon while the file was being read, and that newer choice
      // must stay.
      if (a->icons.sites.contains(origin)) return;
      // A miss is recorded too, so later calls stop at the sites lookup and do not read the disk
      // again.
      a->icons.sites[origin] = got ? got->url : std::string();
      if (got && got->img && !a->icons.icons.contains(got->url)) {
        a->icons.icons[got->url] = favicon{got->img, got->data, got->at};
      }
    });
  });
  return nullptr;
}

void App::findFavicon(const std::string& pane) {
  auto it = webs.find(pane);
  if (it == webs.end() || !it->second->live() || siteOrigin(it->second->url).empty()) return;
  const std::weak_ptr<App> weak = weak_from_this();
  // The task's own shared pointer keeps the view alive while the script runs, even if the pane is
  // closed.
  std::shared_ptr<vexa::WebView> v = it->second->view;
  go([weak, v, pane, url = it->second->url] {
    base::Deadline deadline = base::WithTimeout({}, std::chrono::seconds(5));
    auto r = v->Page()->EvalContext(deadline.get_token(), faviconScript());
    if (!r || !*r || !(**r).IsArray()) return;
    std::vector<std::string> cands;
    size_t text = 0;
    for (const auto& item : (**r).array()) {
      if (!item.IsString() || item.string_value().empty()) continue;
      // A page's list is bounded: the rest is dropped.
      text += item.string_value().size();
      // The item that crosses the limit is dropped along with all after it, which can happen with
      // a large data: URL.
      if (text > 64 * 1024) break;
      cands.push_back(item.string_value());
    }
    if (cands.empty()) return;
    auto self = weak.lock();
    if (!self) return;
    self->update([weak, pane, url, cands = std::move(cands)] {
      auto a = weak.lock();
      if (!a) return;
      auto e = a->webs.find(pane);
      // If the pane has moved to another URL since the script started, the list belongs to the old
      // page and is discarded.
      if (e == a->webs.end() || e->second->url != url) return;
      a->useFavicon(pane, cands);
    });
  });
}

void App::useFavicon(const std::string& pane, const std::vector<std::string>& candidates) {
  auto it = webs.find(pane);
  if (it == webs.end()) return;
  webEntry& e = *it->second;
  // Called for its side effect: it starts loading the site's stored icon if that is not in memory
  // yet.
  faviconOf(e);
  const std::string origin = siteOrigin(e.url);
  const auto now = std::chrono::system_clock::now();
  for (const auto& c : candidates) {
    auto ic = icons.icons.find(c);
    // Takes the first candidate that is cached and fresh, passing over better-ranked ones that are
    // not, so no download is needed.
    if (ic == icons.icons.end() || now - ic->second.at >= kIconFresh) continue;
    e.iconURL = c;
    // The file is written only when the site's icon changes.
    if (auto s = icons.sites.find(origin); s != icons.sites.end() && s->second == c) return;
    icons.sites[origin] = c;
    go([origin, c, data = ic->second.data] { writeFavicon(origin, c, data); });
    return;
  }
  // The joined list identifies the download, so panes with the same candidates do not fetch them
  // twice at once.
  std::string key;
  for (const auto& c : candidates) {
    if (!key.empty()) key += '\n';
    key += c;
  }
  if (icons.fetching[key]) return;
  icons.fetching[key] = true;
  const std::weak_ptr<App> weak = weak_from_this();
  go([weak, pane, origin, key, candidates] {
    for (const auto& c : candidates) {
      auto data = getFavicon({}, c);
      if (!data) continue;
      auto img = decodeFavicon(*data);
      if (!img) continue;
      // Must come before data is moved into the callback below.
      writeFavicon(origin, c, *data);
      auto self = weak.lock();
      if (!self) return;
      self->update([weak, pane, origin, key, c, data = std::move(*data), img] {
        auto a = weak.lock();
        if (!a) return;
        a->icons.fetching.erase(key);
        a->icons.icons[c] = favicon{img, data, std::chrono::system_clock::now()};
        a->icons.sites[origin] = c;
        // The pane may have been closed or gone to another site during the download. The icon is
        // still kept for its origin, but only a pane still on that origin takes it.
        if (auto e = a->webs.find(pane); e != a->webs.end() && siteOrigin(e->second->url) == origin) {
          e->second->iconURL = c;
        }
      });
      return;
    }
  });
}

}  // namespace dravo::app
