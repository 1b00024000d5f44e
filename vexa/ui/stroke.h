#pragma once

// Strokes as filled outlines: every subpath of a flat path, or every dash cut from it, becomes
// one or two closed contours around its centre line at half the stroke width, with joins at
// the corners and caps at the open ends. The rasteriser's non-zero rule merges the overlapping
// parts of one stroke instead of adding them up. Also the reach that sizes a stroke's mask and
// the snapping of dash phases to quarter pixels. Coordinates are device pixels relative to the
// mask origin; hw is half the stroke width.

#include <span>
#include <vector>

#include "vexa/internal/vec/vec.h"
#include "vexa/ui/path.h"

namespace vexa::ui {

// Dash boundaries one rasterisation job may cut; past them the rest is stroked solid.
inline constexpr int strokeCutsMax = 65536;

// The engine's stroke buffers, reused for every job.
struct strokeBufs {
  std::vector<Point> line;  // the subpath being stroked
  std::vector<Point> dash;  // the dash being built
  std::vector<Point> head;  // the first dash of a closed subpath, joined with its last one
  int cuts = 0;
};

// Process-wide slots, filled the first time a path gets dashes or the miter join; they are
// consulted only for such paths.
struct strokeSlots {
  void (*dashLine)(vec::Rasterizer& z, strokeBufs& b, std::vector<Point>& pts, bool closed,
                   const flatPath& f, float hw, float phase) = nullptr;
  void (*snapPhases)(flatPath& f) = nullptr;
  float (*miterReach)(const flatPath& f) = nullptr;
};
const strokeSlots& pathSlots();
void fillDashSlots();
void fillMiterSlot();
// Fills the slots f needs when a flat path was made without a Path.
void ensurePathSlots(const flatPath& f);

// Adds the outlines of every subpath of f, shifted by (−x0, −y0).
void strokeInto(vec::Rasterizer& z, strokeBufs& b, const flatPath& f, float hw, float x0, float y0);
// Cuts pts into dashes by f's pattern from phase and strokes each.
void strokeDashes(vec::Rasterizer& z, strokeBufs& b, std::vector<Point>& pts, bool closed,
                  const flatPath& f, float hw, float phase);
// Outlines one polyline (reordering pts in place); dir orients a square cap on a lone point.
std::vector<Point>& strokeLine(vec::Rasterizer& z, std::vector<Point>& pts, bool closed,
                               const flatPath& f, float hw, Point dir);
// One closed contour hw to the left of the point loop; end is the vertex that gets an end cap
// (and the first point the other), or negative for joins everywhere.
void offsetLoop(vec::Rasterizer& z, std::span<const Point> pts, float hw, const flatPath& f, int end);
// Lines along the circle of radius r about c from the offset (x, y) through the angle turn,
// each chord within 0.02 pixel of the circle.
void arc(vec::Rasterizer& z, Point c, float r, float x, float y, double turn);
// The same through the turn from a side of direction u to one of v (cross < 0 turning it),
// given by their cross and dot products: the same points, most without taking an angle. end is
// the arc's last point, c + r·(the normal of v), where a single chord ends.
void joinArc(vec::Rasterizer& z, Point c, float r, float x, float y, float cross, float dot, Point end);
// A closed circle, counter-clockwise on screen from (cx + r, cy) (towards (cx, cy − r) first).
void disc(vec::Rasterizer& z, float cx, float cy, float r);
// Appends pt unless the list ends closer than 1/64 pixel to it.
void appendApart(std::vector<Point>& list, Point pt);

// How far a stroke can reach beyond the path's points.
float reach(const flatPath& f, float hw);
// The longest miter the path draws, as a multiple of hw, with a small safety factor.
float mitredReach(const flatPath& f);
// Every phase on a quarter pixel in [0, period].
void snapDashPhases(flatPath& f);

// The pattern entry at length at along the pattern and the length left in it; even entries
// are dashes, odd ones gaps.
struct dashPos {
  int k = 0;
  float left = 0;
};
dashPos dashAt(const flatPath& f, float at);

}  // namespace vexa::ui
