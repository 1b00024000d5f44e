// The orientation a camera recorded in a JPEG's EXIF block, and turning an image by it. The
// walk reads untrusted bytes: every offset is checked against what is there, and a damaged
// block is ignored.

#include <cstring>

#include "vexa/ui/bitmap.h"

namespace vexa::ui {

namespace {

// The one entry searched for and the only value type accepted for it; an entry with this tag but
// another type is passed over.
constexpr uint32_t tagOrientation = 274;
constexpr uint32_t typeShort = 3;

}  // namespace

int exifOrientation(std::span<const uint8_t> d) {
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return 0;
  size_t at = 2;
  // A segment's length counts its own two bytes but not the marker, so a length of 16 moves at
  // from 2 to 20. The length check keeps at within d.size(), so this subtraction cannot wrap.
  while (d.size() - at >= 4) {
    if (d[at] != 0xFF || d[at + 1] == 0xDA) return 0;
    uint8_t marker = d[at + 1];
    size_t len = (size_t{d[at + 2]} << 8) | d[at + 3];
    if (len < 2 || len > d.size() - at - 2) return 0;
    const uint8_t* payload = d.data() + at + 4;
    // The first matching block decides the answer, even when that is 0.
    if (marker == 0xE1 && len > 16 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
      return tiffOrientation(std::span<const uint8_t>(payload + 6, len - 8));
    }
    at += 2 + len;
  }
  return 0;
}

int tiffOrientation(std::span<const uint8_t> t) {
  if (t.size() < 8) return 0;
  bool little;
  if (t[0] == 'I' && t[1] == 'I') little = true;
  else if (t[0] == 'M' && t[1] == 'M') little = false;
  else return 0;
  auto u16 = [&](size_t i) -> uint32_t {
    return little ? uint32_t{t[i]} | (uint32_t{t[i + 1]} << 8) : (uint32_t{t[i]} << 8) | t[i + 1];
  };
  auto u32 = [&](size_t i) -> uint32_t {
    return little ? u16(i) | (u16(i + 2) << 16) : (u16(i) << 16) | u16(i + 2);
  };
  size_t ifd = u32(4);
  if (ifd < 8 || ifd > t.size() || t.size() - ifd < 2) return 0;
  uint32_t n = u16(ifd);
  for (size_t e = ifd + 2; n > 0 && t.size() - e >= 12; e += 12, n--) {
    if (u16(e) == tagOrientation && u16(e + 2) == typeShort) {
      // A short fills the first two bytes of the four-byte value field in either byte order:
      // big-endian 00 06 00 00 gives 6, where a 32-bit read would give 393216.
      uint32_t v = u16(e + 8);
      return v >= 1 && v <= 8 ? static_cast<int>(v) : 0;
    }
  }
  return 0;
}

// Walks the output and looks up the source pixel of each position. With o = 6 a 4x3 image becomes
// 3x4, and output (2, 0) takes source (0, 0): a clockwise quarter turn.
std::unique_ptr<scene::Image> orient(const scene::Image& img, int o) {
  const int W = img.W, H = img.H;
  bool swap = o >= 5 && o <= 8;
  auto out = std::make_unique<scene::Image>(swap ? H : W, swap ? W : H);
  const size_t need = static_cast<size_t>(W) * static_cast<size_t>(H) * 4;
  // With too few source bytes the result keeps the turned dimensions and no pixel is copied.
  if (img.Pix.size() < need) return out;
  const int dw = out->W, dh = out->H;
  for (int y = 0; y < dh; y++) {
    for (int x = 0; x < dw; x++) {
      int sx = x, sy = y;
      switch (o) {
        case 2: sx = W - 1 - x; break;
        case 3: sx = W - 1 - x, sy = H - 1 - y; break;
        case 4: sy = H - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = H - 1 - x; break;
        case 7: sx = W - 1 - y, sy = H - 1 - x; break;
        case 8: sx = W - 1 - y, sy = x; break;
        default: break;
      }
      std::memcpy(&out->Pix[(static_cast<size_t>(y) * dw + x) * 4],
                  &img.Pix[(static_cast<size_t>(sy) * W + sx) * 4], 4);
    }
  }
  return out;
}

}  // namespace vexa::ui
