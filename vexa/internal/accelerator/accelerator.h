#pragma once

// Keyboard-shortcut texts such as "Shift+CmdOrCtrl+Z": parsed per operating system and
// written back in one canonical form, so differently written texts for one shortcut compare
// equal.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vexa::accelerator {

using Modifiers = uint8_t;
inline constexpr Modifiers kSuper = 1;
inline constexpr Modifiers kCtrl = 2;
inline constexpr Modifiers kAlt = 4;
inline constexpr Modifiers kShift = 8;

struct Accelerator {
  accelerator::Modifiers Modifiers = 0;
  std::string Key;

  bool Has(accelerator::Modifiers m) const { return (Modifiers & m) == m && m != 0; }
  std::string String() const;
  bool operator==(const Accelerator&) const = default;
};

// Parses text for the operating system named `os` ("darwin" makes CmdOrCtrl the Super key).
base::Result<Accelerator> Parse(std::string_view text, std::string_view os);

}  // namespace vexa::accelerator
