// Daemon replies, event lines and settings files all go through the JSON reader: whatever
// the bytes, it must answer with a value or an error, and what it accepts must write back
// and read again to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  base::json::Value v;
  bool valid = base::json::Valid(text);
  auto st = base::json::Unmarshal(text, v);
  if (st.has_value() != valid) std::abort();
  if (!st) return 0;
  auto out = base::json::Marshal(v);
  if (!out) std::abort();
  base::json::Value again;
  if (!base::json::Unmarshal(*out, again) || !(again == v)) std::abort();
  auto out2 = base::json::Marshal(again);
  if (!out2 || *out2 != *out) std::abort();
  return 0;
}
