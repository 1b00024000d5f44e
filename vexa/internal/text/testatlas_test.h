/*
 * Packs rectangles into shelves and keeps real pixels behind them. alloc and allocTransient only
 * reserve a cell, which put then fills; lasting shelves end at bottom_, transient ones begin at
 * top_, and new shelves are cut from the gap between the two. Changes to the stored pixels or the
 * size raise version_, while reserving cells or calling resetTransient leaves it alone.
 */
#pragma once

// A small shelf atlas for the text system's tests, with the shelf rules of the scene's atlas:
// lasting shelves from the top down, transient ones from the bottom up, a one-pixel gutter,
// growth by doubling up to 4096, repacking and reset.

#include <algorithm>
#include <cstring>
#include <vector>

#include "vexa/internal/text/atlas.h"

namespace vexa::text {

class testAtlas : public glyphAtlas {
 public:
  testAtlas(int bpp, int w, int h) : bpp_(bpp), w_(w), h_(h), top_(h), pix_(static_cast<size_t>(bpp * w * h)) {}

  int bpp() const override { return bpp_; }
  int w() const override { return w_; }
  int h() const override { return h_; }
  const uint8_t* pix() const override { return pix_.data(); }
  uint64_t version() const override { return version_; }

  atlasCell alloc(int w, int h) override { return place(lasting_, false, w, h); }
  atlasCell allocTransient(int w, int h) override { return place(transient_, true, w, h); }
  void resetTransient() override {
    transient_.clear();
    top_ = h_;
  }
  // stride counts bytes of src, while x, y and w count pixels. With w_ 256 and bpp 4, a row at y 2
  // and x 3 starts at byte (2 * 256 + 3) * 4 = 2060.
  void put(int x, int y, int w, int h, std::span<const uint8_t> src, int stride) override {
    for (int r = 0; r < h; ++r) {
      std::memcpy(&pix_[static_cast<size_t>(((y + r) * w_ + x) * bpp_)], src.data() + r * stride,
                  static_cast<size_t>(w * bpp_));
    }
    ++version_;
    ++puts;
  }
  bool grow() override {
    if (w_ >= 4096 && h_ >= 4096) return false;
    int nw = std::min(w_ * 2, 4096), nh = std::min(h_ * 2, 4096);
    std::vector<uint8_t> np(static_cast<size_t>(bpp_ * nw * nh));
    // Lasting cells keep their x and y but need copying row by row, because the longer rows start
    // at new offsets. Rows from bottom_ on hold no lasting cell, so transient content is dropped.
    for (int r = 0; r < bottom_; ++r) {
      std::memcpy(&np[static_cast<size_t>(r * nw * bpp_)], &pix_[static_cast<size_t>(r * w_ * bpp_)],
                  static_cast<size_t>(w_ * bpp_));
    }
    pix_ = std::move(np);
    w_ = nw;
    h_ = nh;
    transient_.clear();
    top_ = h_;
    ++version_;
    ++grows;
    return true;
  }
  bool repack(std::span<const atlasRect> rects, std::vector<atlasCell>& at) override {
    ++repacks;
    if (refuseRepack) return false;
    // Planned on local shelves and bounds, so a rectangle that finds no room leaves the atlas as
    // it was and at empty.
    std::vector<shelf> plan;
    int bottom = 0, top = h_;
    at.clear();
    for (const atlasRect& r : rects) {
      atlasCell c = fit(plan, false, r.X1 - r.X0, r.Y1 - r.Y0, bottom, top);
      if (!c.Ok) {
        at.clear();
        return false;
      }
      at.push_back(c);
    }
    // Copied into a fresh buffer, since a new place may overlap the old place of a rectangle still
    // to be moved.
    std::vector<uint8_t> np(pix_.size());
    for (size_t i = 0; i < rects.size(); ++i) {
      const atlasRect& r = rects[i];
      for (int y = 0; y < r.Y1 - r.Y0; ++y) {
        std::memcpy(&np[static_cast<size_t>(((at[i].Y + y) * w_ + at[i].X) * bpp_)],
                    &pix_[static_cast<size_t>(((r.Y0 + y) * w_ + r.X0) * bpp_)],
                    static_cast<size_t>((r.X1 - r.X0) * bpp_));
      }
    }
    pix_ = std::move(np);
    lasting_ = std::move(plan);
    bottom_ = bottom;
    transient_.clear();
    top_ = h_;
    ++version_;
    return true;
  }
  void reset() override {
    std::fill(pix_.begin(), pix_.end(), 0);
    lasting_.clear();
    transient_.clear();
    bottom_ = 0;
    top_ = h_;
    ++version_;
    ++resets;
  }

  int grows = 0, repacks = 0, resets = 0, puts = 0;
  // Makes repack fail, for the reset path.
  bool refuseRepack = false;

 private:
  struct shelf {
    int y = 0, h = 0, x = 0;
  };
  atlasCell place(std::vector<shelf>& list, bool transient, int w, int h) {
    return fit(list, transient, w, h, bottom_, top_);
  }
  // The bounds come in by reference so that repack can plan with its own while place uses the
  // members.
  atlasCell fit(std::vector<shelf>& list, bool transient, int w, int h, int& bottom, int& top) {
    if (w_ < w + 1 || h_ < h + 1) return {};
    shelf* best = nullptr;
    for (shelf& s : list) {
      // The lowest fitting shelf wins. For h 10 it must have 11 to 15 rows (10 + 11 / 4 + 3), so
      // low cells don't waste tall shelves.
      if (s.h >= h + 1 && s.h <= h + (h + 1) / 4 + 3 && w_ - s.x >= w + 1 && (!best || s.h < best->h)) best = &s;
    }
    if (!best) {
      // Heights are rounded up so that cells of similar height can share a shelf: h 10 gives step
      // 4 and 12 rows, h 40 gives step 5 and 45 rows.
      int step = std::max(4, (h + 1) / 8);
      int sh = (h + 1 + step - 1) / step * step;
      // A smaller gap is used whole: 11 free rows still take h 10, but 10 do not.
      sh = std::min(sh, top - bottom);
      if (sh < h + 1) return {};
      if (transient) {
        top -= sh;
        list.push_back(shelf{top, sh, 0});
      } else {
        list.push_back(shelf{bottom, sh, 0});
        bottom += sh;
      }
      best = &list.back();
    }
    atlasCell c{best->x, best->y, true};
    best->x += w + 1;
    return c;
  }

  int bpp_, w_, h_;
  int bottom_ = 0, top_;
  std::vector<uint8_t> pix_;
  std::vector<shelf> lasting_, transient_;
  uint64_t version_ = 0;
};

}  // namespace vexa::text
