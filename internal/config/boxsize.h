#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvo::config {

struct BoxSize {
  int64_t Value = 0;
  bool Percent = false;
};

// A whole number of cells ("60") or a percentage ("60%"), blanks around the number and
// before the "%" trimmed.
base::Result<BoxSize> ParseBoxSize(std::string_view spec);

// The trimmed size text when ParseBoxSize accepts it, else the fallback.
std::string scratchSpec(std::string_view spec, std::string_view fallback);

}  // namespace kelvo::config
