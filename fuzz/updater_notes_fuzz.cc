// Release notes come from the update feed: any bytes must parse and write as HTML, within the
// parser's nesting and size limits. Seeds: ./dev fuzz updater_notes_fuzz -max_len=300000 CORPUS fuzz/seeds/updater_notes_fuzz
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vexa/plugins/updater/internal/markdown/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  auto blocks = vexa::updater::markdown::Parse(src);
  vexa::updater::markdown::HTML(blocks);
  vexa::updater::markdown::parseInline(src);
  return 0;
}
