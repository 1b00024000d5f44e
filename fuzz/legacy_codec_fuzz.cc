// Old daemons answer with binary payloads that the client decodes before it knows whom it is
// talking to: any bytes must end in a value or an error, never a crash or a runaway.
#include <cstdint>
#include <string_view>

#include "internal/session/legacy_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)kelvo::session::checkPayloadNesting(bytes);
  (void)kelvo::session::decodePayloadValue(bytes);
  return 0;
}
