// Tapes are files people share: any text must parse into commands and errors without a crash,
// and without growing far beyond its own size.
#include <cstdint>
#include <string_view>

#include "internal/tape/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = kelvo::tape::ParseFile(text);
  for (const auto& c : parsed.Commands) (void)c.String();
  return 0;
}
