/*
 * Joins a count and its noun, Count building the regular plural and leaving the choice to CountAs.
 */
#include "internal/plural/plural.h"

namespace kelvo::plural {

std::string Count(int64_t n, std::string_view noun) {
  std::string many(noun);
  many += 's';
  return CountAs(n, noun, many);
}

std::string CountAs(int64_t n, std::string_view one, std::string_view many) {
  std::string out = std::to_string(n);
  out += ' ';
  // -1 takes the plural too, giving "-1 files".
  out += n == 1 ? one : many;
  return out;
}

}  // namespace kelvo::plural
