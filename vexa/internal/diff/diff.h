#pragma once

// Line and sequence diff: the histogram method (anchor on the rarest common element, recurse
// on both sides), falling back to Myers' linear-space search with a cost limit where the
// histogram gives up; line diffs are then compacted by sliding each changed block to the
// place that reads best by indentation and blank lines. No state between calls.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::diff {

// Changed lines [A0, A1) of the first sequence and [B0, B1) of the second. A0 = A1 is a
// pure insertion, B0 = B1 a pure deletion.
struct Hunk {
  int A0 = 0, A1 = 0, B0 = 0, B1 = 0;
  bool operator==(const Hunk&) const = default;
};

// Half open.
struct Range {
  int Start = 0, End = 0;
  bool operator==(const Range&) const = default;
};

// Lines compare byte for byte, with whatever line terminators the caller left in them.
std::vector<Hunk> Lines(std::span<const std::string_view> a, std::span<const std::string_view> b);
std::vector<Hunk> Lines(std::span<const std::string> a, std::span<const std::string> b);
// Integer sequences, without compaction.
std::vector<Hunk> Ints(std::span<const int32_t> a, std::span<const int32_t> b);
// One id per distinct string, shared by both lists: the order of first appearance, a first.
std::pair<std::vector<int32_t>, std::vector<int32_t>> Intern(std::span<const std::string_view> a,
                                                             std::span<const std::string_view> b);

}  // namespace vexa::diff
