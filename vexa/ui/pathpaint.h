#pragma once

// Filled and stroked paths reach the screen as coverage masks in the text system's mask atlas,
// drawn by one glyph-run op: every mask is a glyph tinted with the paint colour, and a gradient
// or conic paint turns the run into a painted mask. A mask is rasterised only when its key is
// new; the key hashes the path's shape in quarter pixels from a whole-pixel origin, so a path
// redrawn unchanged or moved by whole pixels reuses its mask. A path whose mask would pass 4095
// pixels on a side is cut into 511-pixel tiles: only visible tiles that its outline touches are
// rasterised, tiles inside a fill share one solid mask per size, empty ones cost nothing.
//
// The painter reaches this through pathHost; the record holds every buffer, reused from draw
// call to draw call.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "vexa/internal/scene/scene.h"
#include "vexa/internal/vec/vec.h"
#include "vexa/ui/color.h"
#include "vexa/ui/node.h"
#include "vexa/ui/path.h"
#include "vexa/ui/stroke.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

inline constexpr int pathMaskMax = 4095;  // largest single mask side, pixels
inline constexpr int pathTile = 511;      // tile side, pixels
inline constexpr double pathBoxMax = 4194304;     // 2^22: largest path box side
inline constexpr int pathTilesMax = 4096;         // visible tiles one path may cover
inline constexpr int64_t pathTilePixelsMax = 8388608;  // pixels of outline tiles

// Coverage bytes of a mask, rows of w bytes.
struct pathPixels {
  int w = 0, h = 0;
  std::span<const uint8_t> pix;
};

// Where a mask sits in the mask atlas; not ok: nothing was placed.
struct pathCell {
  bool ok = false;
  uint16_t x = 0, y = 0;
};

// What the path painter asks of the painter it draws for.
class pathHost {
 public:
  virtual ~pathHost() = default;
  // Device pixels per logical unit; the opacity ops get.
  virtual float pixelScale() const = 0;
  virtual float alpha() const = 0;
  virtual void setAlpha(float o) = 0;
  // The visible part of the clip in the current local coordinates, logical units.
  virtual Rect Visible() const = 0;
  // Drawing with the GPU renderer and not degraded.
  virtual bool Accelerated() const = 0;
  virtual scene::Scene& scene() = 0;
  // The cached mask of key, or draw()'s coverage placed in the mask atlas.
  virtual pathCell mask(uint64_t key, const std::function<pathPixels()>& draw) = 0;
  // Wide-colour slots: of a glyph's colour, and of an op's colour and second colour.
  virtual uint16_t glyphWide(Color c) = 0;
  virtual uint16_t opWide(const Color* c, const Color* c2) = 0;
  // The painter's gradient paints of an op.
  virtual void gradient(scene::Op& op, const LinearGradient& g) = 0;
  virtual void conic(scene::Op& op, const ConicGradient& g) = 0;
  // Appends an op through the current transform.
  virtual void add(const scene::Op& op) = 0;
};

// The mask a rasterisation job draws.
struct pathJob {
  const flatPath* f = nullptr;
  int w = 0, h = 0;
  float hw = 0;  // half the stroke width, 0 for a fill
  float x0 = 0, y0 = 0;
  bool full = false;  // completely covered
  std::function<pathPixels()> rasterize;
};

struct pathCrossing {
  float x = 0;
  int dir = 0;
};

// What a path drawn as one mask came to, kept by what it was drawn from: a path drawn again
// the same, an icon of every frame, takes its mask key and box from here and is not flattened
// again.
struct pathMemo {
  std::vector<uint32_t> in;  // the scale, the width and the path, word by word
  uint64_t hash = 0;
  uint64_t key = 0;
  float x0 = 0, y0 = 0;
  int w = 0, h = 0;
  float fade = 1;     // of a trimmed stroke
  uint64_t used = 0;  // when it was last drawn from or made: the oldest of a window goes first
};
inline constexpr size_t pathMemos = 64;  // a power of two: the hash's low bits pick the window
inline constexpr size_t pathMemoWays = 4;  // places a path may take from there on

// The engine's path state: one per window.
struct pathRecord {
  flatPath flat;
  pathJob job;
  vec::Rasterizer raster;
  std::vector<uint8_t> pix;
  strokeBufs stroke;
  std::vector<bool> reached;  // one per visible tile
  std::vector<pathCrossing> cross;
  std::vector<uint8_t> keyBytes;
  std::vector<uint32_t> memoIn;
  std::vector<pathMemo> memos;
  uint64_t memoTick = 0;
  uint64_t flattened = 0;  // paths flattened for a kept mask: those the memo did not answer
  // The path of a kept outcome whose mask is drawn after all, flattened again for it.
  const Path* again = nullptr;
  float againScale = 0, againWidth = 0;
  std::function<pathPixels()> rasterizeAgain;

  // Draws the job's mask into pix.
  pathPixels rasterizePath();
};

// The painter's entry points; path in logical units, width in logical units.
void fillPath(pathRecord& r, pathHost& h, const Path& path, Color c);
void fillPathGradient(pathRecord& r, pathHost& h, const Path& path, const LinearGradient& g);
void fillPathConicGradient(pathRecord& r, pathHost& h, const Path& path, const ConicGradient& g);
void strokePath(pathRecord& r, pathHost& h, const Path& path, float width, Color c);
void strokePathGradient(pathRecord& r, pathHost& h, const Path& path, float width, const LinearGradient& g);
void strokePathConicGradient(pathRecord& r, pathHost& h, const Path& path, float width, const ConicGradient& g);
// Round caps and joins; a point that is not finite breaks the line.
void strokePolyline(pathRecord& r, pathHost& h, std::span<const Point> points, float width, Color c);

// Draws r.flat (device pixels) filled (width 0) or stroked, tinted by c, painted by g or cg.
void drawPathPaint(pathRecord& r, pathHost& h, float width, Color c, const LinearGradient* g,
                   const ConicGradient* cg);
// Adds the outline of every subpath of f, shifted by (−x0, −y0), closing open ones.
void fillInto(vec::Rasterizer& z, const flatPath& f, float x0, float y0);
// The key of one tile of a path's mask.
uint64_t tileKey(uint64_t key, int32_t x, int32_t y, int32_t w, int32_t h);
// How strongly a trimmed stroke of width W device pixels shows: its visible length over W
// when that is shorter and its ends are capped, else 1.
float strokeFade(const flatPath& f, float w);

}  // namespace vexa::ui
