// Pictures come from anywhere (previews of untrusted files): every decoder, the EXIF walk and
// the orientation, and the mip levels of what decodes, must hold up against any bytes within
// the size limits.
#include <cstdint>
#include <vector>

#include "vexa/ui/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto b = vexa::ui::DecodeBitmap(std::vector<uint8_t>(data, data + size));
  if (!b) return 0;
  b->smaller(4);
  b->ReleasePixels();
  b->image()->Pixels();
  return 0;
}
