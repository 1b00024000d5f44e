#pragma once

// Colour texts: "transparent", "#" with 3, 4, 6 or 8 hexadecimal digits, rgb() and rgba(),
// and for window backgrounds a light-dark() pair.

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"

namespace vexa {

struct background {
  platform::Color light;
  platform::Color dark;
};

base::Result<platform::Color> parseColor(std::string_view text);
base::Result<background> parseBackground(std::string_view text);
base::Result<uint8_t> colorComponent(std::string_view field, bool alpha);

// The colour a window shows for the system theme.
platform::Color backgroundColor(const background& bg, bool dark);

}  // namespace vexa
