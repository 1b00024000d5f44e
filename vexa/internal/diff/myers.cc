// Myers' difference search in its linear-space, divide-and-conquer form, with a cost limit
// after which it splits at the furthest point reached instead of searching on. Elements with
// no match in the other range are taken out first (no common subsequence holds them), so
// unrelated ranges search only what they share.

#include <algorithm>

#include "vexa/internal/diff/differ.h"

namespace vexa::diff {
namespace {

// Above every position (sequences hold fewer than 2^30 elements); the 32-bit vectors keep the
// search's working set small.
constexpr int32_t kSentinel = (int32_t{1} << 30) - 1;

}  // namespace

void differ::myers(int a0, int a1, int b0, int b1) {
  ++fallbacks;
  // Which ids each range holds: bit 1 for a, bit 2 for b.
  // Sized once; every call clears the entries it set, so ranges cost only their own length.
  if (seen.size() != recs.size()) seen.assign(recs.size(), 0);
  for (int i = a0; i < a1; ++i) seen[static_cast<size_t>(a[i])] |= 1;
  for (int j = b0; j < b1; ++j) seen[static_cast<size_t>(b[j])] |= 2;
  keptA.clear(), keptB.clear();
  for (int i = a0; i < a1; ++i) {
    if (seen[static_cast<size_t>(a[i])] == 3) keptA.push_back(i);
  }
  for (int j = b0; j < b1; ++j) {
    if (seen[static_cast<size_t>(b[j])] == 3) keptB.push_back(j);
  }
  for (int i = a0; i < a1; ++i) seen[static_cast<size_t>(a[i])] = 0;
  for (int j = b0; j < b1; ++j) seen[static_cast<size_t>(b[j])] = 0;
  if (static_cast<int>(keptA.size()) == a1 - a0 && static_cast<int>(keptB.size()) == b1 - b0) {
    search(a0, a1, b0, b1);
    return;
  }
  discarded += (a1 - a0) - static_cast<int>(keptA.size()) + (b1 - b0) - static_cast<int>(keptB.size());
  // Search the kept elements alone, then mark what they lost and everything taken out.
  std::vector<int32_t> ra(keptA.size()), rb(keptB.size());
  for (size_t k = 0; k < keptA.size(); ++k) ra[k] = a[keptA[k]];
  for (size_t k = 0; k < keptB.size(); ++k) rb[k] = b[keptB[k]];
  std::vector<int> ia = std::move(keptA), ib = std::move(keptB);
  auto fullA = a, fullB = b;
  std::vector<uint8_t> fullDa = std::move(da), fullDb = std::move(db);
  a = ra, b = rb;
  da.clear(), db.clear();
  search(0, static_cast<int>(ra.size()), 0, static_cast<int>(rb.size()));
  std::vector<uint8_t> subDa = std::move(da), subDb = std::move(db);
  a = fullA, b = fullB;
  da = std::move(fullDa), db = std::move(fullDb);
  auto back = [&](int from, int to, const std::vector<int>& kept, const std::vector<uint8_t>& sub, bool first) {
    size_t k = 0;
    for (int x = from; x < to; ++x) {
      bool keptHere = k < kept.size() && kept[k] == x;
      bool changed = keptHere ? !sub.empty() && sub[k] : true;
      if (keptHere) ++k;
      if (changed) first ? markA(x, x + 1) : markB(x, x + 1);
    }
  };
  back(a0, a1, ia, subDa, true);
  back(b0, b1, ib, subDb, false);
}

void differ::search(int a0, int a1, int b0, int b1) {
  const int64_t n = static_cast<int64_t>(a.size() + b.size()) + 3;
  if (static_cast<int64_t>(myersV.size()) < 2 * n) myersV.resize(static_cast<size_t>(2 * n));
  int64_t c = 1;
  while (c * c < n) c *= 2;
  myersExtra = std::max<int64_t>(c, 256);
  compare(a0, a1, b0, b1, false);
}

void differ::compare(int64_t off1, int64_t lim1, int64_t off2, int64_t lim2, bool needMin) {
  while (true) {
    while (off1 < lim1 && off2 < lim2 && a[off1] == b[off2]) ++off1, ++off2;
    while (off1 < lim1 && off2 < lim2 && a[lim1 - 1] == b[lim2 - 1]) --lim1, --lim2;
    if (off1 == lim1) {
      markB(static_cast<int>(off2), static_cast<int>(lim2));
      return;
    }
    if (off2 == lim2) {
      markA(static_cast<int>(off1), static_cast<int>(lim1));
      return;
    }
    split s = middle(off1, lim1, off2, lim2, needMin);
    compare(off1, s.i1, off2, s.i2, s.minLo);
    off1 = s.i1;
    off2 = s.i2;
    needMin = s.minHi;
  }
}

differ::split differ::middle(int64_t off1, int64_t lim1, int64_t off2, int64_t lim2,
                             bool needMin) {
  // Diagonal d = i - j; both vectors are indexed by it, shifted so every index is positive.
  const int64_t shift = static_cast<int64_t>(b.size()) + 1;
  const int64_t n = static_cast<int64_t>(a.size() + b.size()) + 3;
  int32_t* fwd = myersV.data() + shift;
  int32_t* bwd = myersV.data() + n + shift;

  const int64_t dmin = off1 - lim2, dmax = lim1 - off2;
  const int64_t fmid = off1 - off2, bmid = lim1 - lim2;
  const bool odd = ((fmid - bmid) & 1) != 0;
  int64_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
  const int32_t* A = a.data();
  const int32_t* B = b.data();
  const int32_t o1 = static_cast<int32_t>(off1), o2 = static_cast<int32_t>(off2);
  const int32_t l1 = static_cast<int32_t>(lim1), l2 = static_cast<int32_t>(lim2);
  fwd[fmid] = static_cast<int32_t>(off1);
  bwd[bmid] = static_cast<int32_t>(lim1);

  for (int64_t ec = 1;; ++ec) {
    if (fmin > dmin) {
      fwd[--fmin - 1] = -1;
    } else {
      ++fmin;
    }
    if (fmax < dmax) {
      fwd[++fmax + 1] = -1;
    } else {
      --fmax;
    }
    for (int64_t d = fmax; d >= fmin; d -= 2) {
      int32_t i1 = fwd[d - 1] >= fwd[d + 1] ? fwd[d - 1] + 1 : fwd[d + 1];
      int32_t i2 = i1 - static_cast<int32_t>(d);
      while (i1 < l1 && i2 < l2 && A[i1] == B[i2]) ++i1, ++i2;
      fwd[d] = i1;
      if (odd && bmin <= d && d <= bmax && bwd[d] <= i1) return {i1, i2, true, true};
    }

    if (bmin > dmin) {
      bwd[--bmin - 1] = kSentinel;
    } else {
      ++bmin;
    }
    if (bmax < dmax) {
      bwd[++bmax + 1] = kSentinel;
    } else {
      --bmax;
    }
    for (int64_t d = bmax; d >= bmin; d -= 2) {
      int32_t i1 = bwd[d - 1] < bwd[d + 1] ? bwd[d - 1] : bwd[d + 1] - 1;
      int32_t i2 = i1 - static_cast<int32_t>(d);
      while (i1 > o1 && i2 > o2 && A[i1 - 1] == B[i2 - 1]) --i1, --i2;
      bwd[d] = i1;
      if (!odd && fmin <= d && d <= fmax && i1 <= fwd[d]) return {i1, i2, true, true};
    }

    if (needMin || ec < myersExtra) continue;

    // Too costly: split at whichever end got furthest from its corner.
    int64_t fbest = -1, fbest1 = -1;
    for (int64_t d = fmax; d >= fmin; d -= 2) {
      int64_t i1 = std::min<int64_t>(fwd[d], lim1);
      int64_t i2 = i1 - d;
      if (lim2 < i2) i1 = lim2 + d, i2 = lim2;
      if (fbest < i1 + i2) fbest = i1 + i2, fbest1 = i1;
    }
    int64_t bbest = int64_t{1} << 62, bbest1 = bbest;
    for (int64_t d = bmax; d >= bmin; d -= 2) {
      int64_t i1 = std::max<int64_t>(off1, bwd[d]);
      int64_t i2 = i1 - d;
      if (i2 < off2) i1 = off2 + d, i2 = off2;
      if (i1 + i2 < bbest) bbest = i1 + i2, bbest1 = i1;
    }
    if ((lim1 + lim2) - bbest < fbest - (off1 + off2)) return {fbest1, fbest - fbest1, true, false};
    return {bbest1, bbest - bbest1, false, true};
  }
}

}  // namespace vexa::diff
