// The histogram step: anchor the comparison on the longest common run around a rare
// element, then diff the parts left and right of it.

#include <algorithm>
#include <unordered_map>

#include "vexa/internal/diff/differ.h"

namespace vexa::diff {

differ::differ(std::span<const int32_t> a_in, std::span<const int32_t> b_in) : a(a_in), b(b_in) {
  // The histogram keeps one record per id in a flat table, so ids must be small and dense.
  // Interned lines already are; other callers' ids are renumbered once.
  const int64_t limit = static_cast<int64_t>(a.size() + b.size());
  bool ok = true;
  int32_t top = -1;
  for (auto s : {a, b}) {
    for (int32_t v : s) {
      if (v < 0 || v >= limit) ok = false;
      top = std::max(top, v);
    }
  }
  if (!ok) {
    std::unordered_map<int32_t, int32_t> ids;
    ids.reserve(a.size() + b.size());
    dense.reserve(a.size() + b.size());
    for (auto s : {a, b}) {
      // An id already present keeps its number, a new one gets the current count: -5 1000000 7 -5
      // becomes 0 1 2 0. The spans are set to dense only after it is filled.
      for (int32_t v : s) dense.push_back(ids.emplace(v, static_cast<int32_t>(ids.size())).first->second);
    }
    a = std::span<const int32_t>(dense.data(), a.size());
    b = std::span<const int32_t>(dense.data() + a.size(), b.size());
    top = static_cast<int32_t>(ids.size()) - 1;
  }
  recs.resize(static_cast<size_t>(top + 1));
}

void differ::ensureFlags() {
  // Both vectors are allocated together, so one is empty beside a filled one only if its sequence
  // has no elements.
  if (da.empty() && db.empty()) {
    da.assign(a.size(), 0);
    db.assign(b.size(), 0);
  }
}

void differ::markA(int from, int to) {
  if (from >= to) return;
  ensureFlags();
  std::fill(da.begin() + from, da.begin() + to, 1);
}

void differ::markB(int from, int to) {
  if (from >= to) return;
  ensureFlags();
  std::fill(db.begin() + from, db.begin() + to, 1);
}

void differ::histogram(int a0, int a1, int b0, int b1, int depth) {
  while (true) {
    if (stripEnds) {
      while (a0 < a1 && b0 < b1 && a[a0] == b[b0]) ++a0, ++b0;
      while (a0 < a1 && b0 < b1 && a[a1 - 1] == b[b1 - 1]) --a1, --b1;
    }
    // With one side used up, the rest of the other is a pure deletion or insertion; if both are,
    // nothing gets marked.
    if (a0 == a1 || b0 == b1) {
      markA(a0, a1);
      markB(b0, b1);
      return;
    }
    if (depth > kMaxDepth) {
      myers(a0, a1, b0, b1);
      return;
    }
    run r;
    switch (longestRun(a0, a1, b0, b1, r)) {
      case found::gaveUp:
        myers(a0, a1, b0, b1);
        return;
      case found::none:
        markA(a0, a1);
        markB(b0, b1);
        return;
      case found::run:
        break;
    }
    // Counts loop rounds as well as calls, so a long chain of anchors on one side also reaches
    // kMaxDepth.
    ++depth;
    // Recursion follows the smaller side; the other continues the loop.
    int left = (r.as - a0) + (r.bs - b0), right = (a1 - r.ae) + (b1 - r.be);
    // The smaller side is at most half of what remains, which keeps the call stack logarithmic in
    // the range size.
    if (left < right) {
      histogram(a0, r.as, b0, r.bs, depth);
      a0 = r.ae;
      b0 = r.be;
    } else {
      histogram(r.ae, a1, r.be, b1, depth);
      a1 = r.as;
      b1 = r.bs;
    }
  }
}

differ::found differ::longestRun(int a0, int a1, int b0, int b1, run& best) {
  const size_t n = static_cast<size_t>(a1 - a0);
  if (next.size() < n) {
    next.resize(n);
    cnt.resize(n);
  }
  // Clears just the records the previous call used; resetting the whole table for each small range
  // would cost far more.
  for (int32_t id : touched) recs[static_cast<size_t>(id)] = record{};
  touched.clear();
  // Going backward leaves first at the lowest index and makes next lead upward. For 5 7 5 at a0 =
  // 0, id 5 has first 0, next[0] is 2 and next[2] is -1.
  for (int i = a1 - 1; i >= a0; --i) {
    record& rec = recs[static_cast<size_t>(a[i])];
    if (rec.count == 0) touched.push_back(a[i]);
    next[static_cast<size_t>(i - a0)] = rec.first;
    rec.first = i;
    ++rec.count;
  }
  for (int i = a0; i < a1; ++i) cnt[static_cast<size_t>(i - a0)] = recs[static_cast<size_t>(a[i])].count;

  best = run{a0, a0, b0, b0};
  // Starts one above the limit, so a value still above kMaxChain at the end means that no run held
  // a rare enough element.
  int bestCount = kMaxChain + 1;
  bool common = false;
  for (int j = b0; j < b1;) {
    const record& rec = recs[static_cast<size_t>(b[j])];
    if (rec.count == 0) {
      ++j;
      continue;
    }
    common = true;
    // Too frequent to start a run, but it can still be taken in when a run around a rarer element
    // is extended.
    if (rec.count > bestCount) {
      ++j;
      continue;
    }
    int nextJ = j + 1;
    for (int g = rec.first; g != -1;) {
      int as = g, ae = g + 1, bs = j, be = j + 1;
      // The count of the rarest element in the run; 1 is the minimum, so the lookups stop there.
      int rc = rec.count;
      while (as > a0 && bs > b0 && a[as - 1] == b[bs - 1]) {
        --as, --bs;
        if (rc > 1) rc = std::min(rc, cnt[static_cast<size_t>(as - a0)]);
      }
      while (ae < a1 && be < b1 && a[ae] == b[be]) {
        if (rc > 1) rc = std::min(rc, cnt[static_cast<size_t>(ae - a0)]);
        ++ae, ++be;
      }
      nextJ = std::max(nextJ, be);
      // Either length or rarity is enough: a single element that occurs once replaces a run of
      // five whose rarest occurs three times.
      if (ae - as > best.ae - best.as || rc < bestCount) {
        best = run{as, ae, bs, be};
        bestCount = rc;
      }
      // Occurrences inside the match just found start no better match.
      g = next[static_cast<size_t>(g - a0)];
      while (g != -1 && g < ae) g = next[static_cast<size_t>(g - a0)];
    }
    j = nextJ;
  }
  // The common flag separates ranges that share only frequent elements, which go to Myers, from
  // ranges that share nothing and are changed throughout.
  if (common && bestCount > kMaxChain) return found::gaveUp;
  return best.ae > best.as ? found::run : found::none;
}

std::vector<Hunk> differ::hunks() const {
  std::vector<Hunk> out;
  if (da.empty() && db.empty()) return out;
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  int i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !changedA(i) && !changedB(j)) {
      ++i, ++j;
      continue;
    }
    // Changed blocks that meet at the same place on both sides form one hunk.
    int ie = i, je = j;
    while (ie < n && changedA(ie)) ++ie;
    while (je < m && changedB(je)) ++je;
    // Here one side has ended and the other is at an unchanged element; without this step the loop
    // would not end.
    if (ie == i && je == j) {
      if (i < n) ++i;
      if (j < m) ++j;
      continue;
    }
    out.push_back(Hunk{i, ie, j, je});
    i = ie;
    j = je;
  }
  return out;
}

}  // namespace vexa::diff
