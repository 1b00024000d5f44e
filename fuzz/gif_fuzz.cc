// Animated GIFs come from previews of untrusted files: reading, compositing and disposal of
// every frame must hold up against any bytes, and a declared size past the limits must be
// refused before anything is allocated for it.
#include <cstdint>
#include <span>

#include "vexa/ui/video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto d = vexa::ui::NewGIFDecoder(std::span<const uint8_t>(data, size));
  if (!d) return 0;
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < 64; i++) {
      if (!(*d)->Next()) break;
    }
    (void)(*d)->Rewind();
  }
  return 0;
}
