/*
 * Keeps the list of hunks between two buffers current and answers which hunk a line belongs to.
 * set names the pair; update compares the buffers' versions with those last diffed and either
 * diffs everything in full, or follows the new buffer's change lists, shifting hunks and letting
 * redo diff the region around the edits. Both hand their list to replace, which raises version and
 * empties the word cache that wordsOf fills on demand. Queries read the texts and hunks of the
 * last update, so update must run after an edit and before them. revert and accept edit a buffer
 * and leave the hunks for the next update to refresh.
 */
#include "vexa/ui/editor/diffmodel.h"

#include <algorithm>
#include <array>
#include <limits>

#include <unicode/uchar.h>

#include "base/utf8.h"
#include "vexa/internal/diff/words.h"

namespace vexa::editor {

namespace {

// Stands for "nothing diffed yet": set stores it so that the next update finds no matching
// version.
constexpr uint64_t noVersion = std::numeric_limits<uint64_t>::max();

std::vector<diffRange> toRanges(const std::vector<diff::Range>& rs) {
  std::vector<diffRange> out;
  out.reserve(rs.size());
  for (const diff::Range& r : rs) out.push_back({r.Start, r.End});
  return out;
}

// Drops Unicode white space and copies the remaining bytes unchanged, rather than encoding the
// runes again.
std::string noSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const base::utf8::Decoded d = base::utf8::Decode(s.substr(i));
    // A decoded size of 0 still moves on by one byte, or the loop would never end.
    const size_t n = d.size == 0 ? 1 : d.size;
    if (!u_isUWhiteSpace(static_cast<UChar32>(d.rune))) out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

// Lines from .. to - 1 of a text as views into one copy of their bytes: what ropeLines gives,
// without a string per line.
struct lineViews {
  // The views in lines point into this string, so they last only as long as this object stays in
  // place.
  std::string bytes;
  std::vector<std::string_view> lines;
  lineViews(const rope::Text& t, int64_t from, int64_t to) {
    if (from >= to || t.Len() == 0) return;
    bytes = t.Slice(t.LineStart(from), t.LineEnd(to - 1));
    lines.reserve(static_cast<size_t>(to - from));
    std::string_view rest = bytes;
    for (int64_t i = from; i < to; ++i) {
      const size_t nl = rest.find('\n');
      lines.push_back(rest.substr(0, nl));
      // Once the bytes run out, rest is empty and each further line asked for is an empty view.
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
  }
};

// Hunks hold int line numbers; values outside 0 to the int maximum are clamped, not wrapped round.
int lineNum(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max())); }

}  // namespace

// An empty text counts as no lines here, so that comparing it with a file gives a pure insertion
// or deletion instead of a changed empty line.
int64_t diffLines(const rope::Text& t) { return t.Len() == 0 ? 0 : t.LineCount(); }

std::vector<std::string> ropeLines(const rope::Text& t, int64_t from, int64_t to) {
  std::vector<std::string> out;
  if (from >= to || t.Len() == 0) return out;
  out.reserve(static_cast<size_t>(to - from));
  t.EachLine(from, to, [&](int64_t, int64_t, std::string_view s) {
    out.emplace_back(s);
    return true;
  });
  // Lines past the text still count, empty.
  out.resize(static_cast<size_t>(to - from));
  return out;
}

// Sorts hunks, drops empty ones and joins those that meet on both sides. Ranges are half open, A
// old and B new: A 2..3, B 2..4 followed by A 3..5, B 4..4 becomes A 2..5, B 2..4.
std::vector<Hunk> mergeHunks(std::vector<Hunk> list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Hunk& x, const Hunk& y) { return x.B0 != y.B0 ? x.B0 < y.B0 : x.A0 < y.A0; });
  std::vector<Hunk> out;
  out.reserve(list.size());
  for (const Hunk& h : list) {
    if (h.A0 == h.A1 && h.B0 == h.B1) continue;
    if (!out.empty() && out.back().A1 == h.A0 && out.back().B1 == h.B0) {
      out.back().A1 = h.A1;
      out.back().B1 = h.B1;
      continue;
    }
    out.push_back(h);
  }
  return out;
}

// The word cache is keyed by line ranges and not by text, so entries must go whenever the hunks
// are replaced.
void diffModel::replace(std::vector<Hunk> h) {
  hunks = std::move(h);
  ++version;
  words.clear();
}

void diffModel::set(const std::shared_ptr<Buffer>& o, const std::shared_ptr<Buffer>& n) {
  if (o == old && n == nw) return;
  old = o;
  nw = n;
  oldVer = newVer = noVersion;
}

void diffModel::full(const rope::Text& o, const rope::Text& n, uint64_t ov, uint64_t nv) {
  oldText = o;
  newText = n;
  oldVer = ov;
  newVer = nv;
  const lineViews a(o, 0, diffLines(o)), b(n, 0, diffLines(n));
  replace(diff::Lines(a.lines, b.lines));
}

// Returns true when the lines were diffed again or the hunks were dropped, and false when nothing
// had to be done.
bool diffModel::update() {
  auto drop = [&] {
    bool held = !hunks.empty();
    hunks.clear();
    if (held) {
      ++version;
      words.clear();
    }
    return held;
  };
  if (!old || !nw) return drop();
  Snapshot so = old->Snapshot();
  Snapshot sn = nw->Snapshot();
  if (so.Version() == oldVer && sn.Version() == newVer && old != nw) return false;
  // A buffer compared with itself has no hunks, whatever its text.
  if (old == nw) {
    oldText = so.Text();
    newText = sn.Text();
    oldVer = so.Version();
    newVer = sn.Version();
    return drop();
  }
  // Following the changes works only against an unchanged old text. An empty new text, before or
  // after the edit, also needs the full diff, since diffLines counts it as 0 lines and the line
  // shifts below would not fit.
  if (so.Version() != oldVer || sn.Len() == 0 || newText.Len() == 0) {
    full(so.Text(), sn.Text(), so.Version(), sn.Version());
    return true;
  }
  Buffer::ChangesSince cs = nw->changesSince(newVer);
  // The change lists must lead exactly to the snapshot's version, or the hunks would be moved to
  // lines of another text.
  if (!cs.ok || cs.version != sn.Version()) {
    full(so.Text(), sn.Text(), so.Version(), sn.Version());
    return true;
  }
  // Up to 32 hunks are marked in a fixed array, which saves an allocation on each edit.
  std::array<bool, 32> fixed{};
  std::vector<bool> grown;
  const bool small = hunks.size() <= fixed.size();
  if (!small) grown.assign(hunks.size(), false);
  auto touch = [&](size_t i) {
    if (small)
      fixed[i] = true;
    else
      grown[i] = true;
  };
  bool dirty = false;
  int64_t dFrom = 0, dTo = 0;
  for (const auto& list : cs.lists) {
    for (const change& c : list) {
      const int64_t oe = c.newLine + (c.oldEndLine - c.oldLine);
      const int64_t delta = (c.newEndLine - c.newLine) - (c.oldEndLine - c.oldLine);
      // The region collected so far must first be carried into the line numbers that hold after
      // this change, or the union below would mix two numberings.
      if (dirty) {
        if (dFrom > oe) dFrom += delta;
        if (dTo > oe)
          dTo += delta;
        else if (dTo >= c.newLine)
          dTo = std::max(c.newEndLine, dTo + delta);
      }
      for (size_t i = 0; i < hunks.size(); ++i) {
        Hunk& h = hunks[i];
        if (h.B1 < c.newLine) continue;
        if (h.B0 > oe + 1) {
          h.B0 = lineNum(h.B0 + delta);
          h.B1 = lineNum(h.B1 + delta);
          continue;
        }
        touch(i);
        h.B0 = lineNum(std::min<int64_t>(h.B0, c.newLine));
        h.B1 = lineNum(std::max<int64_t>(h.B0, h.B1 + delta));
      }
      if (dirty) {
        dFrom = std::min(dFrom, c.newLine);
        dTo = std::max(dTo, c.newEndLine);
      } else {
        dFrom = c.newLine;
        dTo = c.newEndLine;
        dirty = true;
      }
    }
  }
  newText = sn.Text();
  newVer = sn.Version();
  // The versions may move without any line change in the lists; the hunks then still hold.
  if (!dirty) return false;
  if (small) {
    std::array<bool, 32> flags = fixed;
    redo(dFrom, dTo, std::span<const bool>(flags.data(), hunks.size()));
  } else {
    // redo needs the flags as contiguous bools, which vector<bool> does not offer because it packs
    // them into bits.
    std::unique_ptr<bool[]> flags(new bool[hunks.size()]);
    for (size_t i = 0; i < hunks.size(); ++i) flags[i] = grown[i];
    redo(dFrom, dTo, std::span<const bool>(flags.get(), hunks.size()));
  }
  return true;
}

// Diffs only new lines lo to hi - 1 against the old lines facing them, and keeps the untouched
// hunks outside. from and to are both inclusive, hence the extra 1 in hi.
void diffModel::redo(int64_t from, int64_t to, std::span<const bool> touched) {
  const int64_t nNew = diffLines(newText), nOld = diffLines(oldText);
  int64_t lo = std::max<int64_t>(from - diffPad, 0);
  int64_t hi = std::min<int64_t>(to + diffPad + 1, nNew);
  for (size_t i = 0; i < hunks.size(); ++i) {
    if (!touched[i]) continue;
    lo = std::max<int64_t>(std::min<int64_t>(lo, hunks[i].B0 - 1), 0);
    hi = std::min<int64_t>(std::max<int64_t>(hi, hunks[i].B1 + 1), nNew);
  }
  // An edge must not cut through an untouched hunk, as the old line facing it would be unknown.
  // Widening for one hunk can cut into another, so this repeats until neither edge moves.
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t i = 0; i < hunks.size(); ++i) {
      if (touched[i]) continue;
      const Hunk& h = hunks[i];
      if (h.B0 < lo && lo < h.B1) lo = h.B0, moved = true;
      if (h.B0 < hi && hi < h.B1) hi = h.B1, moved = true;
    }
  }
  // Past this size the full diff is run instead.
  if (hi - lo > diffMaxRegion) {
    full(oldText, newText, oldVer, newVer);
    return;
  }
  std::vector<Hunk> before, after;
  int64_t beforeDelta = 0, afterDelta = 0;
  for (size_t i = 0; i < hunks.size(); ++i) {
    if (touched[i]) continue;
    const Hunk& h = hunks[i];
    const int64_t d = int64_t{h.A1 - h.A0} - (h.B1 - h.B0);
    if (h.B1 <= lo) {
      before.push_back(h);
      beforeDelta += d;
    } else if (h.B0 >= hi) {
      after.push_back(h);
      afterDelta += d;
    }
  }
  const int64_t oldLo = lo + beforeDelta, oldHi = hi + (nOld - nNew) - afterDelta;
  // If the mapping gives an impossible range, the hunks kept do not fit the texts, and only a full
  // diff can be relied on.
  if (oldLo < 0 || oldHi < oldLo || oldHi > nOld) {
    full(oldText, newText, oldVer, newVer);
    return;
  }
  const lineViews a(oldText, oldLo, oldHi), b(newText, lo, hi);
  std::vector<Hunk> local = diff::Lines(a.lines, b.lines);
  for (Hunk& h : local) {
    // The local diff counts from 0 within the region; this turns its numbers into those of the
    // whole texts.
    h.A0 += static_cast<int>(oldLo);
    h.A1 += static_cast<int>(oldLo);
    h.B0 += static_cast<int>(lo);
    h.B1 += static_cast<int>(lo);
  }
  // Insertions the diff could have put at several equal places go where the edit was.
  auto lineAt = [&](int64_t i) { return b.lines[static_cast<size_t>(i - lo)]; };
  for (size_t k = 0; k < local.size(); ++k) {
    Hunk& h = local[k];
    if (h.A0 != h.A1) continue;
    const int64_t len = h.B1 - h.B0;
    // The limits leave at least one unchanged line between this insertion and its neighbours, so
    // sliding never makes two hunks meet.
    const int64_t limLo = k == 0 ? lo : std::max<int64_t>(lo, local[k - 1].B1 + 1);
    int64_t limHi = hi - len;
    if (k + 1 < local.size()) limHi = std::min<int64_t>(limHi, local[k + 1].B0 - len - 1);
    // An insertion can slide up while the line above it equals its own last line, and down while
    // its first line equals the line after it; the resulting text is the same.
    int64_t top = h.B0, bottom = h.B0;
    while (top > limLo && lineAt(top - 1) == lineAt(top - 1 + len)) --top;
    while (bottom < limHi && lineAt(bottom) == lineAt(bottom + len)) ++bottom;
    auto overlap = [&](int64_t s) { return std::max<int64_t>(0, std::min(s + len, to + 1) - std::max(s, from)); };
    int64_t best = h.B0, bestOv = overlap(h.B0);
    for (int64_t s = top; s <= bottom; ++s) {
      const int64_t ov = overlap(s);
      // Only a strictly larger overlap with the edited lines wins, so on a tie the diff's own
      // place is kept.
      if (ov > bestOv) best = s, bestOv = ov;
    }
    const int shift = static_cast<int>(best - h.B0);
    // The lines slid over are unchanged on both sides, so the old position moves by the same
    // amount.
    h.A0 += shift;
    h.A1 += shift;
    h.B0 += shift;
    h.B1 += shift;
  }
  std::vector<Hunk> all;
  all.reserve(before.size() + local.size() + after.size());
  all.insert(all.end(), before.begin(), before.end());
  all.insert(all.end(), local.begin(), local.end());
  all.insert(all.end(), after.begin(), after.end());
  // A hunk from the region may meet one kept just outside it; merging makes them one.
  replace(mergeHunks(std::move(all)));
}

// Index of a last hunk that deletes lines behind the end of the new text, or -1. No new line
// follows such a hunk, so lookups assign it to the last line.
int diffModel::pastEnd() const {
  if (hunks.empty()) return -1;
  const Hunk& h = hunks.back();
  return h.B0 == h.B1 && h.B0 >= diffLines(newText) ? static_cast<int>(hunks.size() - 1) : -1;
}

int diffModel::hunkAtNew(int64_t n) const {
  // The hunks are sorted, so a binary search finds the first one that ends after n or starts at or
  // after it. It matches if it covers n or is a deletion standing right before n.
  auto it = std::partition_point(hunks.begin(), hunks.end(), [&](const Hunk& h) { return !(h.B1 > n || h.B0 >= n); });
  if (it != hunks.end() && ((it->B0 <= n && n < it->B1) || (it->B0 == it->B1 && it->B0 == n)))
    return static_cast<int>(it - hunks.begin());
  if (n == newText.LineCount() - 1 && pastEnd() >= 0) return pastEnd();
  return -1;
}

int diffModel::hunkAt(int64_t n, bool oldSide) const {
  if (!oldSide) return hunkAtNew(n);
  auto it = std::partition_point(hunks.begin(), hunks.end(), [&](const Hunk& h) { return !(h.A1 > n || h.A0 >= n); });
  if (it != hunks.end() && ((it->A0 <= n && n < it->A1) || (it->A0 == it->A1 && it->A0 == n)))
    return static_cast<int>(it - hunks.begin());
  // As on the new side, the last line also answers for a hunk behind the end, here lines added
  // after the old text.
  if (!hunks.empty() && n == oldText.LineCount() - 1) {
    const Hunk& h = hunks.back();
    if (h.A0 == h.A1 && h.A0 >= diffLines(oldText)) return static_cast<int>(hunks.size() - 1);
  }
  return -1;
}

int64_t diffModel::newLineOf(int64_t oldLine) const {
  int64_t delta = 0;
  for (const Hunk& h : hunks) {
    if (h.A0 > oldLine) break;
    if (h.A1 <= oldLine) {
      delta = int64_t{h.B1} - h.A1;
      continue;
    }
    return -1;
  }
  return oldLine + delta;
}

// Both from and to are inclusive. A deletion has no new lines of its own and counts when its
// position lies within the range.
std::vector<int> diffModel::hunksTouching(int64_t from, int64_t to) const {
  std::vector<int> out;
  for (size_t i = 0; i < hunks.size(); ++i) {
    const Hunk& h = hunks[i];
    if (to >= h.B0 && (from < h.B1 || (h.B0 == h.B1 && h.B0 >= from))) out.push_back(static_cast<int>(i));
  }
  const int pe = pastEnd();
  if (pe >= 0 && to >= newText.LineCount() - 1 && std::find(out.begin(), out.end(), pe) == out.end())
    out.push_back(pe);
  return out;
}

std::pair<int64_t, int64_t> diffModel::stats() const {
  int64_t added = 0, deleted = 0;
  for (const Hunk& h : hunks) {
    added += h.B1 - h.B0;
    deleted += h.A1 - h.A0;
  }
  return {added, deleted};
}

// Share of the longer line taken up by the common start and end, in bytes and without white space.
// "int a = 1;" and "int b = 1;" share 3 + 3 of 7 bytes, about 0.86. Two blank lines are equal and
// return before the division.
double similarity(std::string_view a, std::string_view b) {
  const std::string x = noSpace(a), y = noSpace(b);
  if (x == y) return 1;
  const size_t n = std::max(x.size(), y.size());
  size_t p = 0;
  while (p < x.size() && p < y.size() && x[p] == y[p]) ++p;
  // Stopping short of the p bytes already matched keeps a byte from counting for both the start
  // and the end.
  size_t s = 0;
  while (s < x.size() - p && s < y.size() - p && x[x.size() - 1 - s] == y[y.size() - 1 - s]) ++s;
  return static_cast<double>(p + s) / static_cast<double>(n);
}

// Finds how far into the longer list the shorter one fits best; lists of equal length, or with one
// empty, give 0.
int alignBySimilarity(std::span<const std::string> a, std::span<const std::string> b) {
  const bool aLong = a.size() > b.size();
  std::span<const std::string> lng = aLong ? a : b, sht = aLong ? b : a;
  if (a.size() == b.size() || sht.empty()) return 0;
  const uint64_t work = uint64_t{sht.size()} * (lng.size() - sht.size() + 1);
  // Bounds the number of line comparisons: 100 lines against 200 would take 100 * 101 = 10100, so
  // they stay at offset 0.
  if (work > 4096) return 0;
  auto score = [&](size_t off) {
    double s = 0;
    for (size_t k = 0; k < sht.size(); ++k) s += similarity(sht[k], lng[k + off]);
    return s;
  };
  double best = score(0);
  int bestOff = 0;
  for (size_t off = 1; off <= lng.size() - sht.size(); ++off) {
    const double s = score(off);
    // A later offset must win by more than half a point per short line, which for two lines is
    // more than 1.0. Small gains do not shift the alignment.
    if (s > best + 0.5 * static_cast<double>(sht.size())) {
      best = s;
      bestOff = static_cast<int>(off);
    }
  }
  return bestOff;
}

// Joins changed ranges with at most one character between them, such as two words parted by a
// space. UTF-8 continuation bytes are not counted, so a two-byte letter is one character.
std::vector<diffRange> joinWordAlt(const std::vector<diffRange>& rs, std::string_view s) {
  std::vector<diffRange> out;
  for (const diffRange& r : rs) {
    if (out.empty()) {
      out.push_back(r);
      continue;
    }
    const auto gapStart = static_cast<size_t>(std::clamp<int>(out.back().end, 0, static_cast<int>(s.size())));
    const auto gapEnd = static_cast<size_t>(std::clamp<int>(r.start, 0, static_cast<int>(s.size())));
    size_t chars = 0;
    for (size_t i = gapStart; i < gapEnd; ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars;
    if (chars <= 1)
      out.back().end = r.end;
    else
      out.push_back(r);
  }
  return out;
}

std::pair<std::vector<diffRange>, std::vector<diffRange>> inlineDiff(std::string_view a, std::string_view b,
                                                                     DiffInline mode) {
  diff::tokenDiff d = diff::tokens(a, b, mode == DiffInlineChar ? diff::charTokens : diff::wordTokens);
  auto shape = [&](const std::vector<diff::Range>& x, std::string_view s) {
    std::vector<diffRange> r = toRanges(x);
    if (mode == DiffInlineWordAlt && r.size() > 1) r = joinWordAlt(r, s);
    // In this mode a single range runs from the first change to the last, unchanged words between
    // them included.
    if (mode == DiffInlineWordLine && !r.empty()) r = {{r.front().start, r.back().end}};
    return r;
  };
  return {shape(d.a, a), shape(d.b, b)};
}

// Computes a hunk's word changes once per mode and caches them, even when there are none. The
// reference points into the cache, so it must not be held across an update that replaces the
// hunks.
const hunkWords& diffModel::wordsOf(int i, DiffInline mode) {
  const Hunk& h = hunks[static_cast<size_t>(i)];
  const wordKey key{h.A0, h.A1, h.B0, h.B1, mode};
  auto [it, fresh] = words.try_emplace(key);
  hunkWords& w = it->second;
  if (!fresh) return w;
  if (h.A0 < h.A1 && h.B0 < h.B1 && mode != DiffInlineNone) {
    const auto a = ropeLines(oldText, h.A0, h.A1);
    const auto b = ropeLines(newText, h.B0, h.B1);
    w.offset = alignBySimilarity(a, b);
    for (size_t j = 0; j < a.size(); ++j) {
      // Matches old line j with its new line: with 2 old lines, 5 new ones and offset 1, old 0
      // meets new 1. With 5 old and 2 new, old 1 meets new 0, and old 0 has no partner.
      const int64_t partner = a.size() < b.size() ? w.offset + static_cast<int64_t>(j) : static_cast<int64_t>(j) - w.offset;
      if (partner < 0 || partner >= static_cast<int64_t>(b.size())) continue;
      const std::string& bl = b[static_cast<size_t>(partner)];
      // Pairs with a line over 1000 bytes are not compared word by word, which bounds the work.
      if (a[j].size() > 1000 || bl.size() > 1000) continue;
      auto [ra, rb] = inlineDiff(a[j], bl, mode);
      if (!ra.empty()) w.oldWords[h.A0 + static_cast<int64_t>(j)] = std::move(ra);
      if (!rb.empty()) w.newWords[h.B0 + partner] = std::move(rb);
    }
  }
  return w;
}

// Builds the edit that gives nw the old lines of the hunk. text carries no final line feed, so
// each case below decides which line feed comes or goes with it.
Edit hunkEdit(const Hunk& h, const rope::Text& old, const rope::Text& nw) {
  const std::string text = h.A0 == h.A1 ? std::string() : old.Slice(old.LineStart(h.A0), old.LineEnd(h.A1 - 1));
  const int64_t n = nw.LineCount();
  if (h.B0 < h.B1 && h.A0 < h.A1) return {nw.LineStart(h.B0), nw.LineEnd(h.B1 - 1), text};
  if (h.B0 < h.B1) {
    if (h.B1 < n) return {nw.LineStart(h.B0), nw.LineStart(h.B1), ""};
    if (h.B0 <= 0) return {0, nw.Len(), ""};
    return {nw.LineEnd(h.B0 - 1), nw.Len(), ""};
  }
  // An empty text has no line to keep apart from the inserted ones: text + "\n" would make
  // the result one line feed longer than the side it was taken from.
  if (nw.Len() == 0) return {0, 0, text};
  if (h.B0 < n) return {nw.LineStart(h.B0), nw.LineStart(h.B0), text + "\n"};
  // Behind the last line the line feed comes first, to part that line from the restored ones.
  return {nw.Len(), nw.Len(), "\n" + text};
}

// The edit's offsets belong to newText, so the buffer must not have changed since the last update.
// An index out of range does nothing.
void diffModel::revert(int i) {
  if (i < 0 || static_cast<size_t>(i) >= hunks.size() || !nw) return;
  nw->Edit({hunkEdit(hunks[static_cast<size_t>(i)], oldText, newText)});
}

void diffModel::accept(int i) {
  if (i < 0 || static_cast<size_t>(i) >= hunks.size() || !old) return;
  const Hunk& h = hunks[static_cast<size_t>(i)];
  // Swapping the two sides turns the same edit round: the old buffer receives the new lines.
  old->Edit({hunkEdit({h.B0, h.B1, h.A0, h.A1}, newText, oldText)});
}

}  // namespace vexa::editor
