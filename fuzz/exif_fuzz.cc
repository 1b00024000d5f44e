// The EXIF walk reads offsets and counts from untrusted JPEG files; the input goes in both as
// a whole file and as a bare TIFF block.
#include <cstdint>
#include <span>

#include "vexa/ui/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  int o = vexa::ui::exifOrientation(in) + vexa::ui::tiffOrientation(in);
  if (o < 0 || o > 16) __builtin_trap();
  return 0;
}
