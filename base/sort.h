#pragma once

#include <algorithm>
#include <functional>
#include <ranges>

namespace base {

// Sorts list in place, not stably: element a goes before element b when compare(a, b) < 0.
// compare may return an int or a std::*_ordering; it must order consistently (a three-way
// comparison).
template <std::ranges::random_access_range R, class Compare>
void SortFunc(R&& list, Compare compare) {
  std::sort(std::ranges::begin(list), std::ranges::end(list),
            [&compare](const auto& a, const auto& b) { return std::invoke(compare, a, b) < 0; });
}

}  // namespace base
