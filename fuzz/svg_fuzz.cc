// SVG files come from anywhere (previews of untrusted files): the tokenizer, the cascade, the
// compiler and a small draw must hold up against any bytes, in bounded time and memory.
#include <cstdint>
#include <string_view>

#include "vexa/internal/svg/svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = vexa::svg::Parse(text);
  if (!doc) return 0;
  vexa::svg::Pixmap p(24, 24);
  doc->Draw(p.View(), {0, 0, 0, 255}, false);
  doc->DrawRotated(p.View(), {10, 20, 30, 128}, 20, 20, 33);
  return 0;
}
