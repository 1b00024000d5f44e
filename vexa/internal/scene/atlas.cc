/*
 * Packs cells onto shelves, copies pixels into them and tracks what changed for renderers. Both
 * kinds of cell share one allocator: long-lived shelves grow from row 0 and transient ones from
 * the last row, until the gap between bottom_ and top_ is used up. Put logs a rectangle under a
 * new version, while Grow, Repack and Reset start a new generation, which makes Changes ask for a
 * full upload.
 */
#include "vexa/internal/scene/atlas.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vexa::scene {
namespace {

constexpr size_t atlasLog = 512;
constexpr size_t maxChangeRects = 32;

}  // namespace

Atlas::Atlas(int bpp, int w, int h) : BPP(bpp), W(w), H(h), top_(h) {
  Pix.assign(size_t(bpp) * w * h, 0);
}

Atlas::Cell Atlas::alloc(std::vector<shelf>& list, bool transient, int w, int h, int W, int H,
                         int& bottom, int& top) {
  int pw = w + 1, ph = h + 1;
  if (W < pw || H < ph) return {};
  shelf* best = nullptr;
  for (auto& s : list) {
    // A shelf may be only a little taller than the cell, to limit wasted rows. For h = 16, ph is
    // 17 and shelves of 17 to 23 rows qualify; the shortest wins.
    if (ph <= s.h && s.h <= h + ph / 4 + 3 && W - s.x >= pw) {
      if (best == nullptr || s.h < best->h) best = &s;
    }
  }
  if (best == nullptr) {
    if (top - bottom < ph) return {};
    int step = std::max(ph / 8, 4);
    // Rounds the height up so that cells of similar size can share the shelf: ph = 17 gives step 4
    // and 20 rows. The last shelf may be cut to the rows left, which still hold ph.
    int sh = (ph + step - 1) / step * step;
    sh = std::min(sh, top - bottom);
    shelf s;
    s.h = sh;
    if (transient) {
      top -= sh;
      s.y = top;
    } else {
      s.y = bottom;
      bottom += sh;
    }
    list.push_back(s);
    best = &list.back();
  }
  Cell c{best->x, best->y, true};
  best->x += pw;
  return c;
}

Atlas::Cell Atlas::Alloc(int w, int h) {
  return alloc(shelves_, false, w, h, W, H, bottom_, top_);
}

Atlas::Cell Atlas::AllocTransient(int w, int h) {
  return alloc(transient_, true, w, h, W, H, bottom_, top_);
}

void Atlas::ResetTransient() {
  transient_.clear();
  top_ = H;
}

void Atlas::Put(int x, int y, int w, int h, std::span<const uint8_t> src, int stride) {
  // Only cells inside the atlas are written; anything else is the owner's fault.
  if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > W || y + h > H) return;
  size_t rowBytes = size_t(W) * BPP;
  for (int j = 0; j < h; j++) {
    size_t from = size_t(j) * stride, n = size_t(w) * BPP;
    // Stops before reading past the end of a source shorter than h rows.
    if (from + n > src.size()) break;
    std::memcpy(&Pix[size_t(y + j) * rowBytes + size_t(x) * BPP], &src[from], n);
    if (x + w < W) std::memset(&Pix[size_t(y + j) * rowBytes + size_t(x + w) * BPP], 0, BPP);
  }
  if (y + h < H) {
    int end = std::min(W, x + w + 1);
    if (end > x) std::memset(&Pix[size_t(y + h) * rowBytes + size_t(x) * BPP], 0, size_t(end - x) * BPP);
  }
  version_++;
  // The logged rectangle includes the gutter, so a partial upload also carries its cleared pixels.
  log_.push_back({version_, IntRect{{x, y}, {std::min(W, x + w + 1), std::min(H, y + h + 1)}}});
  // Past 512 entries only the newest 256 stay, so trimming is occasional; readers further behind
  // get a full upload.
  if (log_.size() > atlasLog) log_.erase(log_.begin(), log_.end() - atlasLog / 2);
}

void Atlas::relaid() {
  transient_.clear();
  top_ = H;
  gen_++;
  version_++;
  log_.clear();
}

bool Atlas::Grow() {
  if (W >= MaxAtlasSize && H >= MaxAtlasSize) return false;
  int nw = std::min(W * 2, MaxAtlasSize), nh = std::min(H * 2, MaxAtlasSize);
  std::vector<uint8_t> pix(size_t(BPP) * nw * nh, 0);
  size_t oldRow = size_t(W) * BPP, newRow = size_t(nw) * BPP;
  // Rows are copied one by one because the row length changes. Only long-lived rows are kept, and
  // their shelves gain the added width.
  for (int y = 0; y < bottom_ && y < H; y++) {
    std::memcpy(&pix[y * newRow], &Pix[y * oldRow], oldRow);
  }
  Pix = std::move(pix);
  W = nw, H = nh;
  relaid();
  return true;
}

Atlas::Placed Atlas::Repack(std::span<const IntRect> rects) {
  // Sorts indices rather than rectangles, tallest first and then widest, so positions can be
  // returned in input order.
  std::vector<size_t> order(rects.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (rects[a].Dy() != rects[b].Dy()) return rects[a].Dy() > rects[b].Dy();
    return rects[a].Dx() > rects[b].Dx();
  });
  std::vector<shelf> plan, none;
  // Planning uses local shelves and the full height, so a failed fit returns with the atlas
  // untouched. Transient cells are not counted, as relaid drops them.
  int bottom = 0, top = H;
  Placed out;
  out.At.resize(rects.size());
  for (size_t i : order) {
    Cell c = alloc(plan, false, rects[i].Dx(), rects[i].Dy(), W, H, bottom, top);
    if (!c.Ok) return {};
    out.At[i] = {c.X, c.Y};
  }
  // Copy every cell out first: new places may overlap old ones.
  std::vector<std::vector<uint8_t>> copies(rects.size());
  size_t rowBytes = size_t(W) * BPP;
  for (size_t i = 0; i < rects.size(); i++) {
    const IntRect& r = rects[i];
    size_t n = size_t(std::max(r.Dx(), 0)) * BPP;
    copies[i].resize(n * std::max(r.Dy(), 0));
    for (int y = 0; y < r.Dy(); y++) {
      std::memcpy(&copies[i][y * n], &Pix[size_t(r.Min.Y + y) * rowBytes + size_t(r.Min.X) * BPP], n);
    }
  }
  // Clearing everything also clears the gutters of the new layout, since only cell pixels are
  // copied back.
  std::fill(Pix.begin(), Pix.end(), 0);
  for (size_t i = 0; i < rects.size(); i++) {
    const IntRect& r = rects[i];
    size_t n = size_t(std::max(r.Dx(), 0)) * BPP;
    for (int y = 0; y < r.Dy(); y++) {
      std::memcpy(&Pix[size_t(out.At[i].Y + y) * rowBytes + size_t(out.At[i].X) * BPP], &copies[i][y * n], n);
    }
  }
  shelves_ = std::move(plan);
  bottom_ = bottom;
  relaid();
  out.Ok = true;
  return out;
}

void Atlas::Reset() {
  std::fill(Pix.begin(), Pix.end(), 0);
  shelves_.clear();
  bottom_ = 0;
  relaid();
}

Atlas::Delta Atlas::Changes(uint64_t gen, uint64_t version, std::vector<IntRect>& out_) const {
  if (gen != gen_) return {{}, true};
  if (version == version_) return {};
  // The log must reach back to the version right after the reader's. If its first entry is 100, a
  // reader at 99 can be served, but one at 98 has missed a change.
  if (log_.empty() || version + 1 < log_.front().version) return {{}, true};
  out_.clear();
  for (const auto& c : log_) {
    if (c.version > version) out_.push_back(c.r);
  }
  if (out_.size() > maxChangeRects) {
    IntRect u;
    for (const auto& r : out_) u = u.Union(r);
    out_.assign(1, u);
  }
  // Rects points into out_, so it holds only until the caller changes that vector.
  return {out_, false};
}

}  // namespace vexa::scene
