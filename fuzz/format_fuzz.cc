// Durations come from files and scripts, quoted texts from anywhere: neither may crash, and a
// parsed duration prints in a form that parses back to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/duration.h"
#include "base/format.h"
#include "base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto d = base::ParseDuration(text)) {
    auto back = base::ParseDuration(base::FormatDuration(*d));
    if (!back || *back != *d) std::abort();
  }
  std::string q = base::Quote(text);
  if (!base::utf8::Valid(q) || q.size() < 2) std::abort();
  (void)base::Sprintf(text, 1, "x", 2.5);
  return 0;
}
