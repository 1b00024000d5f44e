#pragma once

#include <string>
#include <string_view>

namespace kelvo::harness {

// Each character by its simple lower-case mapping; invalid bytes stay as they are.
std::string lower(std::string_view s);
// Trimmed, then lower-cased: how names, kinds and labels are normalised.
std::string folded(std::string_view s);

}  // namespace kelvo::harness
