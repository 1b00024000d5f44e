#pragma once

// What the text system needs of the scene's shelf-packed texture atlas: lasting cells packed
// downward from the top, transient cells upward from the bottom, growth, repacking and a full
// reset. The scene's Atlas is connected through an adapter (see atlasMaker); tests use their
// own small one.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "vexa/internal/scene/atlas.h"

namespace vexa::text {

struct atlasCell {
  int X = 0, Y = 0;
  bool Ok = false;
};

struct atlasRect {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

class glyphAtlas {
 public:
  virtual ~glyphAtlas() = default;

  virtual int bpp() const = 0;
  virtual int w() const = 0;
  virtual int h() const = 0;
  // Rows of w × bpp bytes, no padding.
  virtual const uint8_t* pix() const = 0;
  // Advanced by every change; 0 until the first one.
  virtual uint64_t version() const = 0;

  // A cell of w + 1 by h + 1 pixels (one of gutter right and below).
  virtual atlasCell alloc(int w, int h) = 0;
  virtual atlasCell allocTransient(int w, int h) = 0;
  // Empties the transient shelves.
  virtual void resetTransient() = 0;
  virtual void put(int x, int y, int w, int h, std::span<const uint8_t> pix, int stride) = 0;
  // Doubles each side up to the largest size; false when already there.
  virtual bool grow() = 0;
  // A fresh lasting packing of the rectangles; on success their new top-left corners, in
  // order, with the pixels moved; on failure nothing changes.
  virtual bool repack(std::span<const atlasRect> rects, std::vector<atlasCell>& at) = 0;
  // Clears all pixels and both shelf lists.
  virtual void reset() = 0;
};

// Makes an atlas of bpp bytes per pixel and w × h pixels. Null means the text system runs
// without atlases: no glyph image is placed.
using atlasMaker = std::function<std::unique_ptr<glyphAtlas>(int bpp, int w, int h)>;

// The maker the shared System uses: atlases that are the scene's, so renderers draw glyphs
// straight from them.
atlasMaker defaultAtlasMaker();

// The scene's atlas behind an atlas of the default maker (renderers read it); null for
// atlases of other makers.
const scene::Atlas* sceneAtlasOf(const glyphAtlas* a);

}  // namespace vexa::text
