#pragma once

// The inner parts of one comparison, shared by the histogram, Myers and compaction files.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vexa/internal/diff/diff.h"

namespace vexa::diff {

// Elements that occur more often than this in the first range are not used as anchors.
inline constexpr int kMaxChain = 64;
// Deeper histogram recursion hands the range to Myers.
inline constexpr int kMaxDepth = 256;

// One comparison of two id sequences.
struct differ {
  std::span<const int32_t> a, b;
  // One changed flag per element, allocated on the first change (empty: nothing changed).
  std::vector<uint8_t> da, db;

  // Histogram scratch: per element of the a-range, the next occurrence of its id and the
  // count of its id; per id, its first index in the range and its count.
  struct record {
    int first = -1;
    int count = 0;
  };
  std::vector<int> next, cnt;
  std::vector<record> recs;     // indexed by dense id
  std::vector<int32_t> touched;  // ids with a record in the current range
  std::vector<int32_t> dense;   // a and b ids renumbered 0..k-1 (when the caller's are not)

  // Myers: forward and backward furthest-reaching vectors, and the cost limit; per id which
  // side of the range holds it, and the positions kept for the search.
  std::vector<int32_t> myersV;
  std::vector<uint8_t> seen;
  std::vector<int> keptA, keptB;
  // Myers searches without the elements that have no match (tests switch it off), and how
  // many it left out.
  bool discard = true;
  int discarded = 0;
  int64_t myersExtra = 0;
  // How many ranges went to Myers (for tests that compare with the histogram alone).
  int fallbacks = 0;
  // Common ends are stripped at every histogram step; tests switch that off to show it is
  // the one rule where this diff parts from git's.
  bool stripEnds = true;

  differ(std::span<const int32_t> a, std::span<const int32_t> b);

  void markA(int from, int to);
  void markB(int from, int to);
  bool changedA(int i) const { return !da.empty() && da[static_cast<size_t>(i)]; }
  bool changedB(int j) const { return !db.empty() && db[static_cast<size_t>(j)]; }

  void histogram(int a0, int a1, int b0, int b1, int depth);
  // The Myers step for a range.
  void myers(int a0, int a1, int b0, int b1);
  std::vector<Hunk> hunks() const;

 private:
  void ensureFlags();
  struct run {
    int as = 0, ae = 0, bs = 0, be = 0;
  };
  enum class found { none, run, gaveUp };
  found longestRun(int a0, int a1, int b0, int b1, run& best);
  void search(int a0, int a1, int b0, int b1);
  void compare(int64_t off1, int64_t lim1, int64_t off2, int64_t lim2, bool needMin);
  struct split {
    int64_t i1, i2;
    bool minLo, minHi;
  };
  split middle(int64_t off1, int64_t lim1, int64_t off2, int64_t lim2, bool needMin);
};

// Lines, also telling how many ranges fell back to Myers.
std::vector<Hunk> lines(std::span<const std::string_view> a, std::span<const std::string_view> b,
                        int* fallbacks, bool stripEnds = true);

// Compaction of one side's changed blocks against the other's (flags per line, ids, texts).
void compact(std::vector<uint8_t>& changed, std::vector<uint8_t>& other,
             std::span<const int32_t> ids, std::span<const std::string_view> lines);

// How good a place is for the start or end of a changed block.
struct splitMeasure {
  bool endOfFile = false;
  int indent = -1, preBlank = 0, preIndent = -1, postBlank = 0, postIndent = -1;
};
struct score {
  int effectiveIndent = 0;
  int penalty = 0;
  void add(const splitMeasure& m);
};
// At or below 0: s1 is no worse than s2.
int compareScores(const score& s1, const score& s2);
// The indent of a line, -1 for a blank one.
int lineIndent(std::string_view line);
splitMeasure measure(std::span<const std::string_view> lines, int i);

}  // namespace vexa::diff
