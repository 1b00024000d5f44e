/*
 * Checks the buffer's length, then encodes tightly packed rows.
 */
#include "vexa/png.h"

#include "base/png/png.h"

namespace vexa {

base::Result<std::string> encodePNG(int width, int height, const std::vector<uint8_t>& rgba) {
  // A 2 by 2 image needs 16 bytes; sizes of zero or less skip this check.
  if (width > 0 && height > 0 && rgba.size() < size_t(width) * size_t(height) * 4) {
    return base::Err("png: short pixel buffer");
  }
  return base::png::EncodePremultiplied(width, height, rgba.data(), size_t(width) * 4);
}

}  // namespace vexa
