/*
 * Carries changed rectangles from frame to frame and reduces them to a few scissors. Ages and Part
 * put rectangles into their lists through addRect, which keeps each list within maxRects. In a
 * frame, Ages::Add comes before Take, so that the drawable's damage includes the current frame;
 * Take then starts that drawable afresh. Pipelines::Damage compares this frame's keys with those
 * kept by the last Remember, so Remember has to follow it once the frame's keys are done with.
 */
#include "vexa/internal/gpu/damage.h"

#include <algorithm>

#include "base/format.h"
#include "base/sha256.h"

namespace vexa::gpu {

using scene::IntRect;

void addRect(std::vector<IntRect>& rects, IntRect r) {
  if (r.Empty()) return;
  for (size_t i = 0; i < rects.size();) {
    if (rects[i].Grow(8).Overlaps(r)) {
      r = r.Union(rects[i]);
      rects.erase(rects.begin() + std::ptrdiff_t(i));
      // The union may now reach rectangles already passed over, so the scan starts again. Each
      // merge removes an entry, so this ends.
      i = 0;
      continue;
    }
    i++;
  }
  rects.push_back(r);
  if (rects.size() <= maxRects) return;
  size_t bi = 0, bj = 1;
  int64_t best = INT64_MAX;
  for (size_t i = 0; i < rects.size(); i++) {
    for (size_t j = i + 1; j < rects.size(); j++) {
      // The cost of a merge is the area it adds: 10×10 squares at x 0 and 20 have a 30×10 union,
      // so 300 - 200 = 100 pixels are drawn needlessly.
      int64_t added = rects[i].Union(rects[j]).Area() - rects[i].Area() - rects[j].Area();
      if (added < best) best = added, bi = i, bj = j;
    }
  }
  IntRect u = rects[bi].Union(rects[bj]);
  // bj is greater than bi, so it goes first; erasing bi first would shift the entry at bj.
  rects.erase(rects.begin() + std::ptrdiff_t(bj));
  rects.erase(rects.begin() + std::ptrdiff_t(bi));
  // The union may now be near others, so it goes through the merge again. Nine entries less two
  // leave seven, so this call ends with at most eight and doesn't collapse further.
  addRect(rects, u);
}

void Ages::Add(std::span<const IntRect> changed, bool whole) {
  frame_++;
  for (int i = 0; i < n_; i++) {
    age& a = bufs_[i];
    if (whole) a.whole = true;
    // Once whole, a drawable stays so until it is taken. Its rectangles no longer matter and are
    // dropped.
    if (a.whole) {
      a.changed.clear();
      continue;
    }
    for (const IntRect& r : changed) addRect(a.changed, r);
  }
}

Ages::Taken Ages::Take(Texture id) {
  for (int i = 0; i < n_; i++) {
    age& a = bufs_[i];
    if (a.id != id) continue;
    // The result is a span, so the list is copied out before it is cleared. The span holds until a
    // later Take refills taken_.
    taken_.assign(a.changed.begin(), a.changed.end());
    bool whole = a.whole;
    a.changed.clear();
    a.whole = false;
    a.used = frame_;
    return {taken_, !whole};
  }
  int slot;
  if (n_ == maxAges) {
    slot = 0;
    for (int i = 1; i < n_; i++) {
      if (bufs_[i].used < bufs_[slot].used) slot = i;
    }
    // Forget must see the old id, so it runs before the slot is overwritten.
    if (Forget) Forget(bufs_[slot].id);
  } else {
    slot = n_++;
  }
  age& a = bufs_[slot];
  a.id = id;
  a.changed.clear();
  a.whole = false;
  a.used = frame_;
  // Known is false here, so the caller has to draw the whole drawable. That is why the entry can
  // start with no damage and whole unset.
  return {};
}

bool Ages::Has(Texture id) const {
  for (int i = 0; i < n_; i++) {
    if (bufs_[i].id == id) return true;
  }
  return false;
}

void Ages::Reset() {
  if (Forget) {
    for (int i = 0; i < n_; i++) Forget(bufs_[i].id);
  }
  for (age& a : bufs_) {
    a.id = 0, a.whole = false, a.used = 0;
    a.changed.clear();
  }
  n_ = 0;
}

bool Part::Set(std::span<const IntRect> changed, int w, int h, const GrowFunc& grow) {
  rects_.clear();
  IntRect frame{{0, 0}, {w, h}};
  for (const IntRect& r : changed) addRect(rects_, r.Intersect(frame));
  if (grow) {
    // Growing one rectangle can bring it within reach of another effect, so this repeats until
    // each rectangle lies inside one of the previous round. Clipping to the frame bounds the
    // growth.
    for (;;) {
      if (rects_.empty()) break;
      grown_.assign(rects_.begin(), rects_.end());
      grow(grown_);
      next_.clear();
      for (const IntRect& r : grown_) addRect(next_, r.Intersect(frame));
      std::swap(rects_, next_);
      // next_ now holds the previous list.
      bool inside = std::all_of(rects_.begin(), rects_.end(), [&](const IntRect& r) {
        return std::any_of(next_.begin(), next_.end(), [&](const IntRect& p) { return r.In(p); });
      });
      if (inside) break;
    }
  }
  Rects.clear();
  int64_t area = 0;
  for (const IntRect& r : rects_) {
    Rects.push_back({r.Min.X, r.Min.Y, r.Max.X, r.Max.Y});
    area += r.Area();
  }
  // Strictly less than half the frame: 4900 of 10000 pixels pass, 5000 don't. No damage at all
  // also returns true, with Rects empty.
  return 2 * area < int64_t(w) * h;
}

Scissor Part::Bounds() const {
  Scissor b;
  bool any = false;
  for (Scissor r : Rects) {
    // Rects is public and may hold reversed edges; they are put in order before the empty test.
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    if (r.Empty()) continue;
    if (!any) {
      b = r, any = true;
    } else {
      b = {std::min(b.Left, r.Left), std::min(b.Top, r.Top), std::max(b.Right, r.Right), std::max(b.Bottom, r.Bottom)};
    }
  }
  return b;
}

std::string Part::String() const {
  Scissor b = Bounds();
  std::string box = base::Sprintf("%d×%d at %d,%d", b.Right - b.Left, b.Bottom - b.Top, b.Left, b.Top);
  if (Rects.size() < 2) return box;
  int64_t area = 0;
  for (const Scissor& r : Rects) area += r.Area();
  return base::Sprintf("%d rectangles of %d pixels in %s", int(Rects.size()), area, box);
}

void Pipelines::Damage(const Builder& b, const std::function<uint64_t(int)>& pipe, const scene::Differ& d,
                       std::vector<IntRect>& damage, bool known) {
  constexpr uint64_t fnvPrime = 1099511628211ull;
  size_t n = b.OpStart.empty() ? 0 : b.OpStart.size() - 1;
  keys_.assign(n, 0);
  // k only moves forward, which relies on the batches being in ascending order of Start.
  size_t k = 0;
  for (size_t i = 0; i < b.Batches.size(); i++) {
    const Batch& bt = b.Batches[i];
    int end = bt.Start + bt.Count;
    while (k + 1 < n && b.OpStart[k + 1] <= bt.Start) k++;
    uint64_t key = pipe(int(i));
    for (size_t j = k; j < n && b.OpStart[j] < end; j++) {
      // Folding with xor and multiply makes the key depend on which pipelines draw the op and in
      // what order. An op without instances keeps key 0.
      if (b.OpStart[j + 1] > b.OpStart[j]) keys_[j] = (keys_[j] ^ key) * fnvPrime;
    }
  }
  // The keys are computed even when damage is unknown, because Remember keeps them for the next
  // frame's comparison.
  if (!known) return;
  auto bounds = d.Bounds();
  for (size_t j = 0; j < n; j++) {
    auto m = d.Match(int(j));
    // m.I is the op's index in the previous frame, which is how last_ is indexed; ops may have
    // moved since.
    if (m.Ok && size_t(m.I) < last_.size() && keys_[j] != last_[size_t(m.I)] && j < bounds.size()) {
      damage.push_back(bounds[j]);
    }
  }
}

std::string SourceSum(std::string_view src) {
  std::string s;
  s.reserve(src.size());
  for (size_t i = 0; i < src.size(); i++) {
    // Only the '\r' is skipped; the '\n' is copied on the next round. A lone '\r' stays, so
    // "a\r\r\n" becomes "a\r\n".
    if (src[i] == '\r' && i + 1 < src.size() && src[i + 1] == '\n') continue;
    s.push_back(src[i]);
  }
  return base::Sha256Hex(s);
}

}  // namespace vexa::gpu
