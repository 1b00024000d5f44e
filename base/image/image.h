#pragma once

// JPEG and GIF readers shared by the previews and the toolkit's pictures. Sizes are checked
// against the limits below (and the caller's own) before any pixels are allocated, so a small
// file that declares a huge picture is refused at once.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error.h"

namespace base::image {

// No side longer, no more pixels, and no more bytes decoded (a JPEG's pixels and the
// library's working memory, a GIF's frames) than this.
inline constexpr int64_t kMaxSide = 10000;
inline constexpr int64_t kMaxPixels = int64_t{1} << 26;
inline constexpr int64_t kMaxDecodedBytes = int64_t{1} << 28;
// A progressive JPEG costs a pass over the picture per scan; real pictures need few.
inline constexpr int kMaxJPEGScans = 500;

// Refuses an empty picture or one past the limits.
Status CheckSize(int64_t w, int64_t h);

// A decoded JPEG: one gray byte a pixel (Channels 1) or red, green, blue and 255 (Channels 4),
// rows back to back. CMYK pictures come out as RGB.
struct JPEG {
  int Width = 0, Height = 0, Channels = 0;
  std::vector<uint8_t> Pix;
};
// maxW and maxH: what the caller allows on top of the limits (a size its header scan found).
// eighths below 8 decodes at that many eighths of the size through the scaled DCT, which is
// much cheaper than decoding at full size and shrinking.
Result<JPEG> DecodeJPEG(std::span<const uint8_t> data, int64_t maxW = kMaxSide, int64_t maxH = kMaxSide,
                        int eighths = 8);

// One GIF frame: its rectangle on the screen, one palette index a pixel, and the palette as
// 256 straight RGBA entries (the transparent index and those past the colour table are 0).
struct GIFFrame {
  int X = 0, Y = 0, W = 0, H = 0;
  int Delay = 0;     // hundredths of a second
  int Disposal = 0;  // 0-1 keep, 2 clear to background, 3 restore the previous
  int Colors = 0;    // entries of the colour table the frame uses
  int Transparent = -1;
  std::array<uint8_t, 1024> Palette{};
  std::vector<uint8_t> Pix;
};
struct GIF {
  int Width = 0, Height = 0;  // the logical screen; 0 when the file declares none
  std::vector<GIFFrame> Frames;
};
// The records of a GIF: all frames, or the first only. A frame larger than the screen, and
// frames that together decode past the limit, are refused; a file that ends early keeps the
// frames read whole.
Result<GIF> ReadGIF(std::span<const uint8_t> data, bool firstOnly);

}  // namespace base::image
