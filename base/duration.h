#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

using Duration = std::chrono::nanoseconds;

// Prints a duration the way files and scripts write it: "1h0m0s", "2m0s", "1.5s", "100ms",
// "1.2µs", "0s"; negative durations take a leading "-".
std::string FormatDuration(Duration d);

// Parses one or more groups of a decimal number with an optional fraction and a unit
// ("ns", "us", "µs", "ms", "s", "m", "h"), summed, with an optional sign; "0" alone is zero.
Result<Duration> ParseDuration(std::string_view s);

}  // namespace base
