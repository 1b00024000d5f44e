// Compaction: each block of changed lines slides through equal neighbouring lines, merging
// with blocks it meets, to the place that lines up with a change on the other side or, failing
// that, reads best by indentation and blank lines.

#include <algorithm>

#include "vexa/internal/diff/differ.h"

namespace vexa::diff {
namespace {

constexpr int kMaxIndent = 200;
constexpr int kMaxBlanks = 20;
// Candidate positions weighed per block.
constexpr int kMaxSliding = 100;

constexpr int kStartOfFilePenalty = 1;
constexpr int kEndOfFilePenalty = 21;
constexpr int kTotalBlankWeight = -30;
constexpr int kPostBlankWeight = 6;
constexpr int kRelativeIndentPenalty = -4;
constexpr int kRelativeIndentWithBlankPenalty = 10;
constexpr int kRelativeOutdentPenalty = 24;
constexpr int kRelativeOutdentWithBlankPenalty = 17;
constexpr int kRelativeDedentPenalty = 23;
constexpr int kRelativeDedentWithBlankPenalty = 17;
constexpr int kIndentWeight = 60;

// A block of consecutive changed lines [start, end) of one side, possibly empty.
struct group {
  int start = 0, end = 0;
};

// A cursor over one side's flags. A group, possibly empty, sits before, between and after the
// unchanged lines, so flags 0 1 1 0 give [0,0), [1,3) and [4,4). Sides with equally many unchanged
// lines thus have equally many groups, and compact can walk them in step.
class side {
 public:
  side(std::vector<uint8_t>& flags, std::span<const int32_t> ids)
      : flags_(flags), ids_(ids), n_(static_cast<int>(flags.size())) {}

  bool changed(int i) const { return i >= 0 && i < n_ && flags_[static_cast<size_t>(i)]; }

  group first() const {
    group g;
    while (changed(g.end)) ++g.end;
    return g;
  }
  bool next(group& g) const {
    if (g.end == n_) return false;
    g.start = g.end + 1;
    g.end = g.start;
    while (changed(g.end)) ++g.end;
    return true;
  }
  bool previous(group& g) const {
    if (g.start == 0) return false;
    g.end = g.start - 1;
    g.start = g.end;
    while (changed(g.start - 1)) --g.start;
    return true;
  }
  // Needs a non-empty group. The line leaving at the top equals the one taken in at the bottom, so
  // the unchanged text stays the same. A slide passes one unchanged line, then takes in any block
  // it now touches.
  bool slideDown(group& g) {
    if (g.end >= n_ || ids_[g.start] != ids_[g.end]) return false;
    flags_[static_cast<size_t>(g.start++)] = 0;
    flags_[static_cast<size_t>(g.end++)] = 1;
    while (changed(g.end)) ++g.end;
    return true;
  }
  bool slideUp(group& g) {
    if (g.start <= 0 || ids_[g.start - 1] != ids_[g.end - 1]) return false;
    flags_[static_cast<size_t>(--g.start)] = 1;
    flags_[static_cast<size_t>(--g.end)] = 0;
    while (changed(g.start - 1)) --g.start;
    return true;
  }

 private:
  std::vector<uint8_t>& flags_;
  std::span<const int32_t> ids_;
  int n_;
};

}  // namespace

int lineIndent(std::string_view line) {
  int indent = 0;
  for (char c : line) {
    if (c == ' ') {
      ++indent;
    } else if (c == '\t') {
      indent += 8 - indent % 8;
    } else if (c != '\n' && c != '\v' && c != '\f' && c != '\r') {
      return std::min(indent, kMaxIndent);
    }
  }
  return -1;
}

// Describes the split just before line i, where i may equal the line count. A preIndent or
// postIndent of -1 means no non-blank line was found that way.
splitMeasure measure(std::span<const std::string_view> lines, int i) {
  const int n = static_cast<int>(lines.size());
  splitMeasure m;
  if (i >= n) {
    m.endOfFile = true;
    m.indent = -1;
  } else {
    m.indent = lineIndent(lines[static_cast<size_t>(i)]);
  }
  for (int k = i - 1; k >= 0; --k) {
    m.preIndent = lineIndent(lines[static_cast<size_t>(k)]);
    if (m.preIndent != -1) break;
    // A long blank stretch ends the walk and counts as indent 0, which bounds the cost per
    // candidate.
    if (++m.preBlank == kMaxBlanks) {
      m.preIndent = 0;
      break;
    }
  }
  for (int k = i + 1; k < n; ++k) {
    m.postIndent = lineIndent(lines[static_cast<size_t>(k)]);
    if (m.postIndent != -1) break;
    if (++m.postBlank == kMaxBlanks) {
      m.postIndent = 0;
      break;
    }
  }
  return m;
}

// Adds one split to the total; lower is better. A split before a single blank line between two
// lines at indent 0 adds -30 + 6 = -24 and no indent penalty.
void score::add(const splitMeasure& m) {
  if (m.preIndent == -1 && m.preBlank == 0) penalty += kStartOfFilePenalty;
  if (m.endOfFile) penalty += kEndOfFilePenalty;
  int post = m.indent == -1 ? 1 + m.postBlank : 0;
  int blanks = m.preBlank + post;
  penalty += kTotalBlankWeight * blanks + kPostBlankWeight * post;
  int indent = m.indent != -1 ? m.indent : m.postIndent;
  effectiveIndent += indent;
  if (indent == -1 || m.preIndent == -1 || indent == m.preIndent) return;
  bool any = blanks != 0;
  if (indent > m.preIndent) {
    penalty += any ? kRelativeIndentWithBlankPenalty : kRelativeIndentPenalty;
  } else if (m.postIndent != -1 && m.postIndent > indent) {
    penalty += any ? kRelativeOutdentWithBlankPenalty : kRelativeOutdentPenalty;
  } else {
    penalty += any ? kRelativeDedentWithBlankPenalty : kRelativeDedentPenalty;
  }
}

// Only the direction of the indent difference counts: the smaller sum is worth 60 whether it is
// smaller by 1 or by 40, and loses only if its penalty is more than 60 higher.
int compareScores(const score& s1, const score& s2) {
  int sign = (s1.effectiveIndent > s2.effectiveIndent) - (s1.effectiveIndent < s2.effectiveIndent);
  return kIndentWeight * sign + (s1.penalty - s2.penalty);
}

void compact(std::vector<uint8_t>& changed, std::vector<uint8_t>& other,
             std::span<const int32_t> ids, std::span<const std::string_view> lines) {
  if (changed.empty()) return;
  // The other side is walked but not slid, so it needs no ids. Each slide or step of g must move
  // go by one group, or the two no longer mark the same place.
  side me(changed, ids), them(other, {});
  group g = me.first(), go = them.first();
  while (true) {
    if (g.end != g.start) {
      int size, earliestEnd, matching;
      // Slides to the top, then to the bottom, and starts over if the block grew, since a merged
      // block may reach further. The block is left at its lowest position.
      do {
        size = g.end - g.start;
        matching = -1;
        while (me.slideUp(g)) {
          if (!them.previous(go)) return;
        }
        earliestEnd = g.end;
        if (go.end > go.start) matching = g.end;
        while (me.slideDown(g)) {
          if (!them.next(go)) return;
          if (go.end > go.start) matching = g.end;
        }
      } while (size != g.end - g.start);

      if (g.end == earliestEnd) {
        // The block cannot move.
      } else if (matching != -1) {
        // Goes back up to the lowest place where the other side has a change too; matching only
        // tells that one exists.
        while (go.end == go.start) {
          if (!me.slideUp(g) || !them.previous(go)) return;
        }
      } else {
        // With g.end 12, size 4 and earliestEnd 2 this starts at max(2, 7, -88) = 7 and tries ends
        // 7 to 12.
        int shift = std::max({earliestEnd, g.end - size - 1, g.end - kMaxSliding});
        int bestShift = -1;
        score best;
        for (; shift <= g.end; ++shift) {
          score s;
          s.add(measure(lines, shift));
          s.add(measure(lines, shift - size));
          // The score sums the splits at both ends of the block; on a tie the later position wins.
          if (bestShift == -1 || compareScores(s, best) <= 0) {
            best = s;
            bestShift = shift;
          }
        }
        while (g.end > bestShift) {
          if (!me.slideUp(g) || !them.previous(go)) return;
        }
      }
    }
    if (!me.next(g) || !them.next(go)) return;
  }
}

}  // namespace vexa::diff
