/*
 * Turns two sequences into hunks by way of integer ids and per-element changed flags. For text,
 * each distinct line gets an id, the differ's histogram step sets the flags, compaction moves
 * them, and only then are the hunks read off. Integer input skips the numbering and the
 * compaction. The differ works on spans, so the id vectors must outlive it.
 */
#include "vexa/internal/diff/diff.h"

#include <functional>

#include "vexa/internal/diff/differ.h"

namespace vexa::diff {

std::pair<std::vector<int32_t>, std::vector<int32_t>> Intern(std::span<const std::string_view> a,
                                                             std::span<const std::string_view> b) {
  // An open-addressed table of (hash, id), at most half full: no node per line.
  struct slot {
    size_t hash = 0;
    int32_t id = -1;
  };
  // A power of two lets a mask replace the modulo, and the spare half guarantees that a probe
  // meets an empty slot. For 5 + 6 lines the size is 32.
  size_t size = 16;
  while (size < 2 * (a.size() + b.size())) size *= 2;
  std::vector<slot> table(size);
  std::vector<std::string_view> texts;
  texts.reserve(a.size() + b.size());
  std::hash<std::string_view> hasher;
  auto number = [&](std::span<const std::string_view> lines) {
    std::vector<int32_t> out;
    out.reserve(lines.size());
    for (std::string_view l : lines) {
      size_t h = hasher(l);
      for (size_t at = h & (size - 1);; at = (at + 1) & (size - 1)) {
        slot& s = table[at];
        if (s.id < 0) {
          s = {h, static_cast<int32_t>(texts.size())};
          texts.push_back(l);
          out.push_back(s.id);
          break;
        }
        // The text decides, so two lines with colliding hashes still get different ids; the stored
        // hash just saves most comparisons.
        if (s.hash == h && texts[static_cast<size_t>(s.id)] == l) {
          out.push_back(s.id);
          break;
        }
      }
    }
    return out;
  };
  // The list a must go first to get the lowest ids: x y x and z y become 0 1 0 and 2 1.
  std::vector<int32_t> ia = number(a);
  std::vector<int32_t> ib = number(b);
  return {std::move(ia), std::move(ib)};
}

std::vector<Hunk> Ints(std::span<const int32_t> a, std::span<const int32_t> b) {
  differ d(a, b);
  d.histogram(0, static_cast<int>(a.size()), 0, static_cast<int>(b.size()), 0);
  return d.hunks();
}

std::vector<Hunk> lines(std::span<const std::string_view> a, std::span<const std::string_view> b,
                        int* fallbacks, bool stripEnds) {
  auto [ia, ib] = Intern(a, b);
  differ d(ia, ib);
  d.stripEnds = stripEnds;
  d.histogram(0, static_cast<int>(a.size()), 0, static_cast<int>(b.size()), 0);
  // The second call sees the blocks of a where the first one left them.
  compact(d.da, d.db, ia, a);
  compact(d.db, d.da, ib, b);
  if (fallbacks) *fallbacks = d.fallbacks;
  return d.hunks();
}

std::vector<Hunk> Lines(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  return lines(a, b, nullptr);
}

std::vector<Hunk> Lines(std::span<const std::string> a, std::span<const std::string> b) {
  std::vector<std::string_view> va(a.begin(), a.end()), vb(b.begin(), b.end());
  return Lines(std::span<const std::string_view>(va), std::span<const std::string_view>(vb));
}

}  // namespace vexa::diff
