#pragma once

// Vector paths: draw callbacks record commands in logical units together with a stroke style,
// a dash pattern and a trim range, and hand the path to the painter to fill or stroke. Before
// anything is rasterised the painter flattens the path into its one reusable flat path:
// polylines in device pixels, one per subpath with a closed flag, the dash pattern in pixels
// with a phase per subpath and, when trimmed, only the visible stretch of the path's length.

#include <concepts>
#include <cstdint>
#include <span>
#include <vector>

#include "vexa/ui/values.h"

namespace vexa::ui {

// Stroke ends and corners. Any join other than round and miter bevels.
enum LineCap : uint8_t { CapRound = 0, CapButt = 1, CapSquare = 2 };
enum LineJoin : uint8_t { JoinRound = 0, JoinMiter = 1, JoinBevel = 2 };

// Command ops.
inline constexpr uint8_t pathMove = 0, pathLine = 1, pathQuad = 2, pathCubic = 3, pathClose = 4;

// One recorded command: a move or line uses pts[0]; a quadratic its control and end; a cubic
// both controls and its end; close none. Unused points stay zero.
struct pathCmd {
  uint8_t op = 0;
  Point pts[3];
};

// A plain value, reusable after Reset. The zero value is empty, with round caps and joins, no
// dashes and no trim.
class Path {
 public:
  // Empties commands and dashes (keeping their storage) and clears the style, dashes and trim.
  Path& Reset();
  Path& MoveTo(float x, float y);
  Path& LineTo(float x, float y);
  Path& QuadTo(float cx, float cy, float x, float y);
  Path& CubeTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  Path& Close();
  // A closed circle of four cubics, clockwise on screen from (cx + r, cy).
  Path& Circle(float cx, float cy, float r);

  Path& Cap(LineCap c);
  Path& Join(LineJoin j);
  // Stops the program when the limit is not finite; stored as at least 1.
  Path& MiterLimit(float limit);
  // Lengths alternately on and off; an odd list is repeated once. A negative length or a sum
  // of 0 leaves the path without dashes. Stops the program on values that are not finite.
  Path& Dash(float offset, std::span<const float> lengths);
  template <class... L>
    requires(std::convertible_to<L, float> && ...)
  Path& Dash(float offset, L... lengths) {
    const float list[] = {static_cast<float>(lengths)..., 0.0f};
    return Dash(offset, std::span<const float>(list, sizeof...(L)));
  }
  // Shows the fractions [from, to] of the path's length, each clamped to [0, 1]; from > to
  // shows nothing. Stops the program on values that are not finite.
  Path& Trim(float from, float to);

  // The box of every stored point, control points included; zero for an empty path.
  Rect Bounds() const;

  const std::vector<pathCmd>& cmds() const { return cmds_; }
  LineCap cap() const { return cap_; }
  LineJoin join() const { return join_; }
  float miter() const { return miter_; }  // 0: not set
  const std::vector<float>& dash() const { return dash_; }
  float dashOffset() const { return dashOffset_; }
  bool trimmed() const { return trimmed_; }
  float trimFrom() const { return trim_[0]; }
  float trimTo() const { return trim_[1]; }

 private:
  Path& push(uint8_t op, Point a, Point b = {}, Point c = {});

  std::vector<pathCmd> cmds_;
  float trim_[2] = {0, 0};
  bool trimmed_ = false;
  LineCap cap_ = CapRound;
  LineJoin join_ = JoinRound;
  float miter_ = 0;
  std::vector<float> dash_;
  float dashOffset_ = 0;
};

// The painter's flattened path, device pixels. Every list is reused from draw call to draw call.
struct flatPath {
  std::vector<Point> pts;
  std::vector<int> starts;    // index in pts of each subpath's first point
  std::vector<bool> closed;   // one per subpath
  bool trimmed = false;
  float kept = 0;             // visible length after trimming
  std::vector<Point> keptPts; // build buffers of trimming, swapped with the lists above
  std::vector<int> keptStarts;
  std::vector<bool> keptClosed;
  LineCap cap = CapRound;
  LineJoin join = JoinRound;
  float miter = 4;
  std::vector<float> dash;    // device pixels
  float period = 0;           // sum of dash
  std::vector<float> phase;   // one dash phase per subpath

  int count() const { return static_cast<int>(starts.size()); }
  // The points of subpath i (at least 2).
  std::span<const Point> sub(int i) const {
    size_t a = static_cast<size_t>(starts[static_cast<size_t>(i)]);
    size_t b = static_cast<size_t>(i) + 1 < starts.size() ? static_cast<size_t>(starts[static_cast<size_t>(i) + 1])
                                                          : pts.size();
    return std::span<const Point>(pts).subspan(a, b - a);
  }
  bool isClosed(int i) const { return closed[static_cast<size_t>(i)]; }
};

// Fills f from p with every coordinate multiplied by scale.
void flatten(const Path& p, flatPath& f, float scale);
// Segments of a curve with this control polygon (device pixels): 2·√length, in [2, 64].
int curveSteps(Point a, Point b, Point c, Point d);
// Keeps the stretch [from, to] of f's length as open runs; phase is the untrimmed dash phase.
void trim(flatPath& f, float from, float to, float phase);

}  // namespace vexa::ui
