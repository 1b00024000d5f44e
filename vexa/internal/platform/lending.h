#pragma once

// An optional ability of a platform surface, apart from the others so that few files see it.

#include <cstdint>

namespace vexa::platform {

// The pixels a surface shows, lent for the next frame to be drawn straight into them.
struct LentPixels {
  uint8_t* Pixels = nullptr;  // null: nothing to lend, the frame is presented from elsewhere
  int Stride = 0;
  bool Kept = false;  // they still hold the frame last drawn into them
};
class LendingSurface {  // presenting the lent pixels copies nothing
 public:
  virtual ~LendingSurface() = default;
  // Premultiplied blue, green, red, alpha pixels of width × height, valid until the next
  // present or lend.
  virtual LentPixels LendPixels(int width, int height) = 0;
};

}  // namespace vexa::platform
