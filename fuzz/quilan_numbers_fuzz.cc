// Numbers and dates written in diagram source: any text reads to a double (or NaN) without
// failing, and every finite double prints to a text that reads back to itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "quilan/internal/js/date.h"
#include "quilan/internal/js/number.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace quilan::js;
  for (double x : {Number(text), ParseFloat(text), ParseIntPrefix(text, 10), ParseIntPrefix(text, 36)}) {
    if (std::isfinite(x) && Number(Num(x)) != x) std::abort();
  }
  Date d = ParseDate(text, nullptr);
  if (d.Valid() && std::fabs(d.T) > 8.64e15) std::abort();
  auto ny = Zone::Find("America/New_York");
  if (ny) ParseDate(text, *ny).FullYear();
  if (size >= 8) {
    double x;
    std::memcpy(&x, data, 8);
    if (std::isfinite(x) && Number(Num(x)) != x) std::abort();
    Sin(x);
    Cos(x);
    Atan2(x, 1.5);
    ToFixed0(x);
  }
  return 0;
}
