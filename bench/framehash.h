#pragma once

// A frame's pixels as one number, so that runs of two builds can show they draw the same.

#include <cstdint>

#include "vexa/internal/raster/raster.h"

namespace bench {

// FNV-1a over each row's pixels, padding left out.
inline uint64_t FrameHash(const vexa::raster::Image& img) {
  uint64_t h = 14695981039346656037ull;
  for (int y = 0; y < img.H; y++) {
    const uint8_t* row = img.Row(y);
    for (int x = 0; x < 4 * img.W; x++) h = (h ^ row[x]) * 1099511628211ull;
  }
  return h;
}

}  // namespace bench
