#pragma once

// What the terminal draws on: the few drawing operations of the toolkit's painter it uses,
// in points, with the device scale it snaps to. The window's paint callback hands the view a
// Canvas; sceneCanvas (scene_canvas.h) is the one that turns the operations into scene ops.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "base/clock.h"
#include "vexa/internal/scene/image.h"
#include "vexa/internal/text/engine.h"
#include "vexa/ui/color.h"
#include "vexa/ui/scrollbar.h"
#include "vexa/ui/values.h"

namespace vexa::terminal {

// Mixes v into a hash (a group's stamp, a mask's key).
inline void mixHash(uint64_t& h, uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }

// A path in points; a fresh one has butt caps and miter joins.
class Path {
 public:
  enum Op : uint8_t { opMove, opLine, opQuad, opCube, opClose };
  void MoveTo(float x, float y) { add(opMove, {x, y}); }
  void LineTo(float x, float y) { add(opLine, {x, y}); }
  void QuadTo(float cx, float cy, float x, float y) { add(opQuad, {cx, cy, x, y}); }
  void CubeTo(float ax, float ay, float bx, float by, float x, float y) { add(opCube, {ax, ay, bx, by, x, y}); }
  void Close() { ops.push_back(opClose); }

  std::vector<Op> ops;
  std::vector<float> pts;  // the coordinates of every op in order

 private:
  void add(Op op, std::initializer_list<float> p) {
    ops.push_back(op);
    pts.insert(pts.end(), p);
  }
};

// A picture ready to draw: a scene image and its size in pixels.
struct Bitmap {
  std::shared_ptr<scene::Image> image;
  int W = 0, H = 0;
  explicit operator bool() const { return image != nullptr; }
};

// A bitmap of non-premultiplied RGBA rows, w × h, tightly packed.
Bitmap NewBitmap(const std::vector<uint8_t>& rgba, int w, int h);

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Device pixels per point.
  virtual float Scale() const = 0;
  // The time of the frame being drawn.
  virtual base::MonoTime Now() const = 0;
  virtual void Fill(ui::Rect r, ui::Color c) = 0;
  // The outline of r, width points wide, inside r.
  virtual void Stroke(ui::Rect r, float width, ui::Color c) = 0;
  virtual void FillPath(const Path& p, ui::Color c) = 0;
  virtual void StrokePath(const Path& p, float width, ui::Color c) = 0;
  // Runs fn with every drawing clipped to r.
  virtual void Clip(ui::Rect r, const std::function<void()>& fn) = 0;
  // Glyphs at x + their X on the baseline y; thicken draws them heavier.
  virtual void Glyphs(std::span<const text::Glyph> glyphs, float x, float y, ui::Color c, bool thicken) = 0;
  // The part src (image pixels) of the bitmap stretched into dst.
  virtual void ImageRegion(const Bitmap& b, ui::Rect src, ui::Rect dst) = 0;
  // The toolkit's overlay scrollbar.
  virtual void Scrollbar(const ui::Scrollbar& s, const ui::ScrollbarState& st) = 0;
  // Another frame after d; 0: the next one.
  virtual void After(std::chrono::nanoseconds d) = 0;
  // Runs fn with what it draws kept together under key, unique within the frame, so that a
  // frame after can find it again (one row's backgrounds, say). Groups do not nest: inside
  // one, fn is just run. stamp, 0 = none: a hash of everything fn draws from (what it draws,
  // where, in which colours and fonts, at which scale), so that equal stamps mean equal
  // drawing; the canvas adds what it decides itself (where glyphs lie in their atlas).
  virtual void Group(uint64_t key, uint64_t stamp, const std::function<void()>& fn) {
    (void)key;
    (void)stamp;
    fn();
  }
};

}  // namespace vexa::terminal
