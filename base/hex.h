#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Bytes as lower-case hexadecimal, two digits each.
inline std::string HexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xf]);
  }
  return out;
}

// A colour as "#rrggbb", lower case.
inline std::string ColorHex(uint8_t r, uint8_t g, uint8_t b) {
  const char rgb[3] = {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
  return "#" + HexEncode(std::string_view(rgb, 3));
}

}  // namespace base
