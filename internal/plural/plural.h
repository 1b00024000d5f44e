#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::plural {

// "1 file", "0 files", "3 files": the count, a space, then the noun with "s" unless n is 1.
std::string Count(int64_t n, std::string_view noun);

// As Count, with both forms given ("2 children"); only exactly 1 takes `one`.
std::string CountAs(int64_t n, std::string_view one, std::string_view many);

}  // namespace kelvo::plural
