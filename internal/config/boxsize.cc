/*
 * Parses size settings written as cells or a percentage into a BoxSize, and keeps or replaces a
 * size text depending on whether it parses.
 */
#include "internal/config/boxsize.h"

#include <charconv>

#include "base/format.h"
#include "base/textutil.h"

namespace kelvo::config {

base::Result<BoxSize> ParseBoxSize(std::string_view spec) {
  std::string_view s = base::text::TrimSpace(spec);
  if (s.empty()) return base::Err("size is empty");
  BoxSize out;
  std::string_view num = s;
  // Only one "%" comes off, so "60%%" leaves "60%", which the end check below rejects.
  if (num.ends_with('%')) {
    out.Percent = true;
    num = base::text::TrimSpace(num.substr(0, num.size() - 1));
  }
  // A leading "+" is a sign too; from_chars takes only "-".
  if (num.size() > 1 && num[0] == '+' && num[1] != '-') num.remove_prefix(1);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
  // from_chars stops at the first non-digit, so "60x" is caught by end and an overflowing number
  // by ec.
  if (num.empty() || ec != std::errc() || end != num.data() + num.size()) {
    return base::Err(
        base::Errorf("%q is not a number of cells or a percentage, e.g. 60 or 60%%", spec));
  }
  if (n <= 0) return base::Err(base::Errorf("%q is not a size, ask for at least 1", spec));
  if (out.Percent && n > 100) {
    return base::Err(
        base::Errorf("%q is more than the whole region, ask for 100%% or less", spec));
  }
  out.Value = n;
  return out;
}

// Returns text rather than a number, so a kept " 60% " comes back as "60%".
std::string scratchSpec(std::string_view spec, std::string_view fallback) {
  if (ParseBoxSize(spec)) return std::string(base::text::TrimSpace(spec));
  return std::string(fallback);
}

}  // namespace kelvo::config
