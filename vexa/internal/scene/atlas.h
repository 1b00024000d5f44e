#pragma once

// Atlas: one large bitmap into which many small images (glyph masks, colour glyphs, path masks)
// are packed on horizontal shelves, so a renderer can draw any of them from one texture. It
// keeps a short log of changed rectangles so GPU renderers upload only those, and can grow or
// repack itself. Which entries to keep, evict or repack is the owner's policy.
//
// Long-lived shelves take rows [0, bottom), transient (per-frame) shelves rows [top, H). Every
// cell is followed by a one-pixel gutter column and row that Put keeps cleared, so bilinear
// sampling at a cell's edge never reads a neighbour. Written by its owner on the painting
// thread and read by renderers of the same frame; no lock of its own.

#include <cstdint>
#include <span>
#include <vector>

#include "vexa/internal/scene/geom.h"

namespace vexa::scene {

inline constexpr int MaxAtlasSize = 4096;

class Atlas {
 public:
  // A zeroed bpp-bytes-per-pixel atlas of w × h, generation 1.
  Atlas(int bpp, int w, int h);

  int BPP = 1;
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;  // BPP·W·H bytes

  struct Cell {
    int X = 0, Y = 0;
    bool Ok = false;
  };

  uint64_t Generation() const { return gen_; }
  uint64_t Version() const { return version_; }

  Cell Alloc(int w, int h);           // a long-lived cell
  Cell AllocTransient(int w, int h);  // valid until the next ResetTransient
  void ResetTransient();
  // Copies a w × h bitmap (rows stride bytes apart) into the cell at (x, y) and logs it.
  void Put(int x, int y, int w, int h, std::span<const uint8_t> src, int stride);
  // Doubles each side (capped at MaxAtlasSize); false at the limit. Long-lived cells keep
  // their places, transient ones are lost.
  bool Grow();
  // Relays the given live rectangles into a fresh shelf plan and moves their pixels; on
  // failure nothing changes. Positions come back in the order of the input.
  struct Placed {
    std::vector<Point> At;
    bool Ok = false;
  };
  Placed Repack(std::span<const IntRect> rects);
  void Reset();

  // What changed since a renderer last saw (gen, version): full means upload everything; else
  // the changed rectangles (one union when there are more than 32), written into out (the
  // caller's storage, so that readers of one atlas need no lock between them).
  struct Delta {
    std::span<const IntRect> Rects;
    bool Full = false;
  };
  Delta Changes(uint64_t gen, uint64_t version, std::vector<IntRect>& out) const;

 private:
  struct shelf {
    int y = 0, h = 0, x = 0;
  };
  struct change {
    uint64_t version = 0;
    IntRect r;
  };
  static Cell alloc(std::vector<shelf>& list, bool transient, int w, int h, int W, int H,
                    int& bottom, int& top);
  void relaid();

  uint64_t gen_ = 1;
  uint64_t version_ = 0;
  std::vector<change> log_;
  std::vector<shelf> shelves_;
  std::vector<shelf> transient_;
  int bottom_ = 0;
  int top_ = 0;
};

}  // namespace vexa::scene
