// Sixel bodies come straight from programs running in panes.
#include <cstdint>
#include <string_view>

#include "vt/sixel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto img = kelvo::vt::DecodeSixel(kelvo::vt::ParseSixelCommand(body));
  if (img) (void)img->RGBA({0, 0, img->Width, img->Height});
  (void)kelvo::vt::StripSixelMarkers(body);
  (void)kelvo::vt::ParseSixelMarker(body);
  return 0;
}
