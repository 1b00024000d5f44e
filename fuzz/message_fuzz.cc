// Catalog texts come from translation files: any text must parse to a message or a syntax
// error, and a parsed message must format with any argument values.
#include <cstdint>
#include <string_view>

#include "vexa/i18n/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto msg = vexa::i18n::parseMessage(text);
  if (!msg) return 0;
  vexa::i18n::Args args;
  for (const auto& a : msg->Args()) {
    // Numbers for the kinds that count, text for the rest.
    if (a.Kind == "plural" || a.Kind == "selectordinal" || a.Kind == "number") {
      args[a.Name] = vexa::i18n::V(static_cast<int64_t>(size % 7) - 2);
    } else {
      args[a.Name] = vexa::i18n::V("x");
    }
  }
  for (std::string_view loc : {"en", "ar", "ja", "pl"}) (void)msg->Format(loc, args);
  return 0;
}
