#pragma once

// Shared steps of the image decoders (decode.cc, gif.cc).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/error.h"
#include "vexa/internal/scene/image.h"

namespace vexa::ui {

// An error unless w × h pixels of 4 bytes fit the limits of one image.
base::Status checkImageSize(int64_t w, int64_t h);
// Straight RGBA to premultiplied, in place.
void premultiply(std::span<uint8_t> rgba);

// One frame of a GIF as stored: palette indices of its rectangle, its palette as premultiplied
// RGBA (the transparent index and entries past the palette zero), and its timing.
struct gifFrame {
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<uint8_t> pix;
  std::array<uint8_t, 256 * 4> palette{};
  int delay = 0;     // hundredths of a second
  int disposal = 0;  // 0 none, 1 keep, 2 to background, 3 to previous
};

struct gifFile {
  int width = 0, height = 0;  // the logical screen
  std::vector<gifFrame> frames;
};

// Every frame (or only the first) of a GIF; the screen and the frames are checked against the
// limits before anything is allocated for them.
base::Result<gifFile> readGIF(std::span<const uint8_t> data, bool firstOnly);
// The canvas a GIF's frames are drawn on: the screen, or the frames' extent when it is empty.
std::pair<int, int> gifCanvas(const gifFile& g);
// Draws one frame over an RGBA canvas of w × h: opaque entries replace, transparent ones keep.
void drawGIFFrame(const gifFrame& f, uint8_t* canvas, int w, int h);
// The first frame drawn on a transparent canvas.
base::Result<std::unique_ptr<scene::Image>> decodeGIFFirst(std::span<const uint8_t> data);

}  // namespace vexa::ui
