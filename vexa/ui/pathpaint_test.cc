#include "vexa/ui/pathpaint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

#include "vexa/ui/pathhost_test.h"
#include "vexa/ui/stroke.h"

namespace vexa::ui {
namespace {

using testing::fakePathHost;

const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};

// A triangle with a curved side, placed at (x, y).
Path shape(float x, float y) {
  Path p;
  p.MoveTo(x, y).LineTo(x + 30, y + 3).QuadTo(x + 40, y + 20, x + 10, y + 25).Close();
  return p;
}

Path rect(float x0, float y0, float x1, float y1) {
  Path p;
  p.MoveTo(x0, y0).LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).Close();
  return p;
}

TEST(UIPathPaint, MasksAreKeyedByShapeAndQuarterPixel) {
  fakePathHost h;
  pathRecord r;
  fillPath(r, h, shape(10, 10), red);
  ASSERT_EQ(h.drawn, 1);
  ASSERT_EQ(h.s.Glyphs.size(), 1u);
  float x = h.s.Glyphs[0].X;
  fillPath(r, h, shape(15, 10), red);
  EXPECT_EQ(h.drawn, 1) << "a whole-pixel move reuses the mask";
  EXPECT_EQ(h.s.Glyphs[1].X, x + 5);
  fillPath(r, h, shape(10.3f, 10), red);
  EXPECT_EQ(h.drawn, 2) << "0.3 pixel is another quarter pixel";
  fillPath(r, h, rect(10, 10, 40, 30), red);
  fillPath(r, h, rect(10.1f, 10, 40.1f, 30), red);
  EXPECT_EQ(h.drawn, 3) << "every point stays on its quarter pixel";

  fillPath(r, h, shape(10, 10), blue);
  EXPECT_EQ(h.drawn, 3) << "colour is not part of the key";
  EXPECT_EQ(h.s.Glyphs.back().Color, (scene::Color{0, 0, 255, 255}));
  strokePath(r, h, shape(10, 10), 2, red);
  EXPECT_EQ(h.drawn, 4) << "fill and stroke differ";
  strokePath(r, h, shape(10, 10), 3, red);
  EXPECT_EQ(h.drawn, 5) << "so do stroke widths";
  Path dashed = shape(10, 10);
  dashed.Dash(0, 5, 5);
  strokePath(r, h, dashed, 2, red);
  dashed.Dash(1, 5, 5);
  strokePath(r, h, dashed, 2, red);
  EXPECT_EQ(h.drawn, 7) << "and dash phases";
  dashed.Dash(11, 5, 5);
  strokePath(r, h, dashed, 2, red);
  EXPECT_EQ(h.drawn, 7) << "phases a period apart are the same";

  // Every call adds one glyph-run op over its own glyphs.
  ASSERT_EQ(h.ops.size(), h.s.Glyphs.size());
  for (size_t i = 0; i < h.ops.size(); i++) {
    EXPECT_EQ(h.ops[i].Kind, scene::OpGlyphs);
    EXPECT_EQ(h.ops[i].Start, int32_t(i));
    EXPECT_EQ(h.ops[i].End, int32_t(i + 1));
  }
}

TEST(UIPathPaint, MaskBoxAndScale) {
  fakePathHost h;
  h.scale_ = 2;
  pathRecord r;
  fillPath(r, h, rect(1.2f, 2.7f, 11.2f, 4.7f), red);
  ASSERT_EQ(h.s.Glyphs.size(), 1u);
  const scene::Glyph& g = h.s.Glyphs[0];
  EXPECT_EQ(g.X, 2);
  EXPECT_EQ(g.Y, 5);
  EXPECT_EQ(g.W, 22) << "⌈22.4 − 2⌉ + 1";
  EXPECT_EQ(g.H, 6);
  const testing::drawnMask& m = h.masks.begin()->second;
  EXPECT_EQ(m.pix[size_t(2 * m.w + 10)], 255) << "inside";
  EXPECT_EQ(m.pix[size_t(2 * m.w + 0)], 128) << "the left edge at 2.4 snaps to 2.5";
  // A stroke's box grows by its reach: square caps and a width of 3 at scale 2.
  Path p;
  p.MoveTo(10, 10).LineTo(20, 10).Cap(CapSquare);
  strokePath(r, h, p, 3, red);
  const scene::Glyph& s = h.s.Glyphs[1];
  float reachPx = 1.4142135f * 3;
  EXPECT_EQ(s.X, std::floor(20 - reachPx));
  EXPECT_EQ(s.W, std::ceil(40 + reachPx - s.X) + 1);
}

TEST(UIPathPaint, TrimmedStrokesFade) {
  struct tc {
    LineCap cap;
    float to, opacity;
    uint8_t alpha;
  } cases[] = {
      {CapRound, 0.04f, 1, 102},   // 4 of 10 pixels visible
      {CapSquare, 0.04f, 1, 102},
      {CapButt, 0.04f, 1, 255},
      {CapRound, 0.2f, 1, 255},    // longer than the width
      {CapRound, 0.04f, 0.5f, 51},
  };
  for (const tc& c : cases) {
    fakePathHost h;
    h.opacity_ = c.opacity;
    pathRecord r;
    Path p;
    p.MoveTo(0, 0).LineTo(100, 0).Cap(c.cap).Trim(0, c.to);
    strokePath(r, h, p, 10, red);
    ASSERT_EQ(h.s.Glyphs.size(), 1u);
    EXPECT_EQ(h.s.Glyphs[0].Color.A, c.alpha) << int(c.cap) << " " << c.to << " " << c.opacity;
  }
}

// A path drawn again as before lands as the same glyph, a trimmed stroke with its fade; its
// mask, lost by the atlas meanwhile, is drawn again to the same bytes although other paths
// were drawn since.
TEST(UIPathPaint, APathDrawnAgainComesToTheSameMask) {
  Path ring, disc;
  ring.Circle(20.3f, 40.6f, 6).Trim(0, 0.02f);
  disc.Circle(60, 10, 5);
  struct draw {
    const Path* p;
    float width;  // 0 fills
  };
  const draw draws[] = {{&ring, 1.7f}, {&ring, 3}, {&disc, 0}};
  fakePathHost h;
  pathRecord r;
  auto run = [&](const draw& d) {
    if (d.width > 0) {
      strokePath(r, h, *d.p, d.width, red);
    } else {
      fillPath(r, h, *d.p, red);
    }
    return h.s.Glyphs.back();
  };
  std::vector<scene::Glyph> glyphs;
  std::vector<uint64_t> keys;
  std::vector<std::vector<uint8_t>> pix;
  for (const draw& d : draws) {
    glyphs.push_back(run(d));
    keys.push_back(h.asked.back());
    pix.push_back(h.masks[keys.back()].pix);
  }
  EXPECT_LT(glyphs[0].Color.A, 255) << "the short arc fades";
  for (int lost = 0; lost < 2; lost++) {
    if (lost == 1) h.masks.clear();
    for (size_t i = 0; i < std::size(draws); i++) {
      SCOPED_TRACE(::testing::Message() << "draw " << i << (lost ? ", masks lost" : ""));
      const scene::Glyph g = run(draws[i]);
      ASSERT_EQ(h.asked.back(), keys[i]);
      EXPECT_EQ(g.X, glyphs[i].X);
      EXPECT_EQ(g.Y, glyphs[i].Y);
      EXPECT_EQ(g.W, glyphs[i].W);
      EXPECT_EQ(g.H, glyphs[i].H);
      EXPECT_EQ(g.Color, glyphs[i].Color);
      EXPECT_EQ(h.masks[keys[i]].pix, pix[i]);
    }
  }
  EXPECT_EQ(h.drawn, 6) << "each mask drawn once, and once more after the loss";
}

// However their hashes fall, a window of paths fewer than the memo's ways stays kept. Many
// sets of them, so that one place a hash would make two paths share shows in nearly every run.
TEST(UIPathPaint, PathsDrawnInTurnAreFlattenedOnceEach) {
  for (int set = 0; set < 50; set++) {
    SCOPED_TRACE(::testing::Message() << "set " << set);
    std::vector<Path> paths(pathMemoWays);
    for (size_t i = 0; i < paths.size(); i++) paths[i].Circle(10 + float(i) * 9, 12 + float(set), 3 + float(i));
    fakePathHost h;
    pathRecord r;
    for (int round = 0; round < 3; round++) {
      for (size_t i = 0; i < paths.size(); i++) {
        if (i % 2 == 0) {
          fillPath(r, h, paths[i], red);
        } else {
          strokePath(r, h, paths[i], 1.5f, red);
        }
      }
    }
    EXPECT_EQ(r.flattened, paths.size());
  }
}

TEST(UIPathPaint, GradientPaints) {
  fakePathHost h;
  h.opacity_ = 0.5f;
  pathRecord r;
  LinearGradient g;
  g.From = {10, 20, 30, 200};
  g.To = {0, 0, 0, 100};
  fillPathGradient(r, h, rect(10, 10, 20, 30), g);
  ASSERT_EQ(h.ops.size(), 1u);
  EXPECT_EQ(h.gradients, 1);
  EXPECT_EQ(h.ops[0].Kind, scene::OpGlyphs);
  EXPECT_EQ(h.ops[0].Rect, (scene::Rect{10, 10, 10, 20}));
  EXPECT_EQ(h.ops[0].Opacity, 0.5f);
  EXPECT_EQ(h.s.Glyphs[0].Color, (scene::Color{10, 20, 30, 100})) << "the tint is From, alpha × opacity";

  ConicGradient cg;
  Path p;
  p.MoveTo(0, 0).LineTo(100, 0).Trim(0, 0.04f);
  strokePathConicGradient(r, h, p, 10, cg);
  EXPECT_EQ(h.opacity_, 0.5f) << "the painter's opacity comes back";
  ASSERT_EQ(h.ops.size(), 2u);
  EXPECT_EQ(h.conics, 1);
  EXPECT_FLOAT_EQ(h.ops[1].Opacity, 0.2f) << "opacity × fade while drawing";
  EXPECT_EQ(h.ops[1].Rect, (scene::Rect{-5, -5, 14, 10}));
  EXPECT_EQ(h.s.Glyphs[1].Color, (scene::Color{255, 255, 255, 51}));
}

TEST(UIPathPaint, NothingForDegenerateInput) {
  fakePathHost h;
  pathRecord r;
  fillPath(r, h, Path(), red);
  Path lone;
  lone.MoveTo(5, 5);
  fillPath(r, h, lone, red);
  strokePath(r, h, shape(0, 0), 0, red);
  strokePath(r, h, shape(0, 0), -1, red);
  strokePath(r, h, shape(0, 0), std::numeric_limits<float>::quiet_NaN(), red);
  Path far;
  far.MoveTo(0, 0).LineTo(std::numeric_limits<float>::infinity(), 0).LineTo(0, 5);
  fillPath(r, h, far, red);
  fillPath(r, h, rect(0, 0, 4194305, 10), red);
  EXPECT_TRUE(h.asked.empty());
  EXPECT_TRUE(h.ops.empty());
  h.visible_ = {0, 0, 1000, 10};
  fillPath(r, h, rect(0, 0, 4194302, 10), red);
  EXPECT_FALSE(h.asked.empty()) << "a box of 2^22 is tiled";
}

TEST(UIPathPaint, LargePathsAreTiled) {
  fakePathHost h;
  h.draws = false;
  pathRecord r;
  fillPath(r, h, rect(0, 0, 5000, 100), red);
  ASSERT_EQ(h.s.Glyphs.size(), 10u) << "5001 × 101: ten tiles of one row";
  for (size_t i = 0; i < 10; i++) {
    EXPECT_EQ(h.s.Glyphs[i].X, float(i * 511));
    EXPECT_EQ(h.s.Glyphs[i].W, i < 9 ? 511 : 5001 - 9 * 511);
    EXPECT_EQ(h.s.Glyphs[i].H, 101);
  }
  EXPECT_EQ(h.drawn, 10);

  h.newFrame();
  fillPath(r, h, rect(0, 0, 4094, 4094), red);
  ASSERT_EQ(h.s.Glyphs.size(), 1u) << "4095 × 4095 is one mask";
  EXPECT_EQ(h.s.Glyphs[0].W, 4095);
  h.newFrame();
  fillPath(r, h, rect(0, 0, 4095, 4095), red);
  EXPECT_EQ(h.s.Glyphs.size(), 81u) << "4096 × 4096 is tiled, inside tiles too";
  int full = int(std::count(h.asked.begin(), h.asked.end(), tileKey(0, -1, -1, 511, 511)));
  EXPECT_EQ(full, 49) << "the 7 × 7 tiles away from the edges share one mask";
}

TEST(UIPathPaint, PartlyVisibleDiscRasterisesOnlyItsEdge) {
  fakePathHost h;
  pathRecord r;
  h.visible_ = {4000, 0, 2000, 1500};
  Path disc;
  disc.Circle(5000, 5000, 5000);
  fillPath(r, h, disc, red);
  // Columns 7 to 11 of rows 0 to 2 are visible; the outline crosses row 0 only.
  ASSERT_EQ(h.s.Glyphs.size(), 15u);
  uint64_t full = tileKey(0, -1, -1, 511, 511);
  EXPECT_EQ(std::count(h.asked.begin(), h.asked.end(), full), 10);
  EXPECT_EQ(h.drawn, 6) << "five edge tiles and one shared full tile";
  for (const scene::Glyph& g : h.s.Glyphs) {
    EXPECT_GE(g.X, 7 * 511);
    EXPECT_LT(g.X, 12 * 511);
    EXPECT_LT(g.Y, 3 * 511);
  }
  const testing::drawnMask& full0 = h.masks[full];
  EXPECT_TRUE(std::all_of(full0.pix.begin(), full0.pix.end(), [](uint8_t v) { return v == 255; }));
  h.newFrame();
  fillPath(r, h, disc, blue);
  EXPECT_EQ(h.drawn, 6) << "the next frame draws from the cache";
  EXPECT_EQ(h.s.Glyphs.size(), 15u);

  // A stroke of the same disc has no inside tiles.
  h.newFrame();
  strokePath(r, h, disc, 4, red);
  EXPECT_EQ(h.s.Glyphs.size(), 5u);
}

TEST(UIPathPaint, TileBudgets) {
  fakePathHost h;
  h.draws = false;
  pathRecord r;
  h.visible_ = {1000, 1000, 31000, 31000};
  fillPath(r, h, rect(-100, -100, 40000, 40000), red);
  EXPECT_EQ(h.s.Glyphs.size(), 61u * 61u) << "3721 visible tiles, all inside";
  EXPECT_EQ(h.drawn, 1);
  h.newFrame();
  h.visible_ = {1000, 1000, 33000, 33000};
  fillPath(r, h, rect(-100, -100, 40000, 40000), red);
  EXPECT_TRUE(h.asked.empty()) << "4225 visible tiles are too many";

  // A snake of rows 511 apart flags every tile of the rows it runs through: two rows of
  // outline tiles fit in 8388608 pixels, three do not.
  auto snake = [](int rows) {
    Path p;
    for (int i = 0; i < rows; i++) {
      float y = 10 + 511.0f * float(i);
      if (i % 2 == 0) {
        if (i == 0) p.MoveTo(10, y);
        else p.LineTo(10, y);
        p.LineTo(8000, y);
      } else {
        p.LineTo(8000, y).LineTo(10, y);
      }
    }
    return p;
  };
  h.newFrame();
  h.visible_ = {-1e9f, -1e9f, 2e9f, 2e9f};
  strokePath(r, h, snake(3), 2, red);
  EXPECT_EQ(h.s.Glyphs.size(), 48u);
  h.newFrame();
  strokePath(r, h, snake(4), 2, red);
  EXPECT_TRUE(h.s.Glyphs.empty());
  EXPECT_TRUE(h.ops.empty());
}

TEST(UIPathPaint, TilesMatchTheWholeMask) {
  // An ellipse just too wide for one mask: its tiles, put together, are the mask that the
  // rasteriser draws in one piece.
  fakePathHost h;
  pathRecord r;
  const float cx = 2100, cy = 800, rx = 2090, ry = 790, k = 0.5522848f;
  Path p;
  p.MoveTo(cx + rx, cy)
      .CubeTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry)
      .CubeTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy)
      .CubeTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry)
      .CubeTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy)
      .Close();
  fillPath(r, h, p, red);
  ASSERT_GT(h.s.Glyphs.size(), 1u);
  ASSERT_EQ(h.asked.size(), h.s.Glyphs.size());
  float x0 = 1e9f, y0 = 1e9f;
  for (const scene::Glyph& g : h.s.Glyphs) x0 = std::min(x0, g.X), y0 = std::min(y0, g.Y);
  pathRecord whole;
  whole.flat = r.flat;  // snapped by the draw
  whole.job.f = &whole.flat;
  whole.job.w = 4181, whole.job.h = 1581, whole.job.x0 = x0, whole.job.y0 = y0;
  pathPixels want = whole.rasterizePath();
  std::vector<uint8_t> got(want.pix.size(), 0);
  for (size_t i = 0; i < h.s.Glyphs.size(); i++) {
    const scene::Glyph& g = h.s.Glyphs[i];
    const testing::drawnMask& m = h.masks[h.asked[i]];
    ASSERT_EQ(m.w, int(g.W));
    for (int y = 0; y < m.h; y++) {
      for (int x = 0; x < m.w; x++) {
        got[size_t(int(g.Y - y0) + y) * 4181 + size_t(int(g.X - x0) + x)] = m.pix[size_t(y * m.w + x)];
      }
    }
  }
  int worst = 0, differ = 0;
  for (size_t i = 0; i < got.size(); i++) {
    int d = std::abs(int(got[i]) - int(want.pix[i]));
    worst = std::max(worst, d);
    differ += d != 0;
  }
  EXPECT_LE(worst, 1);
  EXPECT_LT(differ, 1000) << "sums rounded apart, no seams";
  EXPECT_GT(std::count(h.asked.begin(), h.asked.end(), tileKey(0, -1, -1, 511, 511)), 0);
}

// Square-capped dashes with bevel joins outlined corner by corner: every side ends at its
// offset end point, and each cap goes out from there through its two corners and back to the
// other side (the stroker runs its sides straight on into the caps' corners instead). Only
// what the generated open paths need.
float lengthOf(float dx, float dy) { return float(std::sqrt(double(dx) * dx + double(dy) * dy)); }
Point normalOf(Point d) { return {-d.Y, d.X}; }
Point along(Point p, float s, Point d) { return {p.X + s * d.X, p.Y + s * d.Y}; }

void cornerOutline(vec::Rasterizer& z, const std::vector<Point>& line, float hw, Point dir) {
  if (line.size() == 1) {
    Point p = line[0], nd = normalOf(dir);
    Point a = along(along(p, -hw, dir), -hw, nd), b = along(along(p, hw, dir), -hw, nd);
    Point c = along(along(p, hw, dir), hw, nd), d = along(along(p, -hw, dir), hw, nd);
    // Wound as the outlines below are.
    z.MoveTo(a.X, a.Y);
    z.LineTo(d.X, d.Y);
    z.LineTo(c.X, c.Y);
    z.LineTo(b.X, b.Y);
    z.ClosePath();
    return;
  }
  // There and back.
  std::vector<Point> pts(line);
  for (size_t i = line.size() - 1; i-- > 1;) pts.push_back(line[i]);
  const size_t m = pts.size(), end = line.size() - 1;
  auto side = [&](size_t i) {
    Point a = pts[i], b = pts[(i + 1) % m];
    float dx = b.X - a.X, dy = b.Y - a.Y, l = lengthOf(dx, dy);
    return std::pair{l > 0 ? Point{dx / l, dy / l} : Point{1, 0}, l};
  };
  auto to = [&](Point p) { z.LineTo(p.X, p.Y); };
  auto [d0, l0] = side(0);
  Point start = along(pts[0], hw, normalOf(d0));
  z.MoveTo(start.X, start.Y);
  auto vertex = [&](size_t c, Point u, Point v, float lu, float lv) {
    Point p = pts[c], nu = normalOf(u), nv = normalOf(v);
    float cross = u.X * v.Y - u.Y * v.X, dot = u.X * v.X + u.Y * v.Y;
    bool cap = c == end || c == 0;
    if (!cap && cross > 0 && 1 + dot > 0) {
      float reach = hw * cross / (1 + dot);
      if (reach < 0.5f * lu && reach < 0.5f * lv) {
        float s = hw / (1 + dot);
        to({p.X + s * (nu.X + nv.X), p.Y + s * (nu.Y + nv.Y)});
        return;
      }
    }
    to(along(p, hw, nu));
    if (cap) {
      to(along(along(p, hw, nu), hw, u));
      to(along(along(p, hw, nv), hw, u));
    } else if (cross > 0) {
      to(p);
    } else if (cross == 0 && dot >= 0) {
      return;
    }
    to(along(p, hw, nv));
  };
  Point prev = d0;
  float prevLength = l0;
  for (size_t c = 1; c < m; c++) {
    auto [v, lv] = side(c);
    vertex(c, prev, v, prevLength, lv);
    prev = v, prevLength = lv;
  }
  vertex(0, prev, d0, prevLength, l0);
  z.ClosePath();
}

// The open subpaths of f cut into dashes by its pattern, each outlined corner by corner.
void cornerDashes(vec::Rasterizer& z, const flatPath& f, float hw, float x0, float y0) {
  for (int i = 0; i < f.count(); i++) {
    std::vector<Point> pts, dash;
    for (Point p : f.sub(i)) {
      Point q{p.X - x0, p.Y - y0};
      if (pts.empty() || !(pts.back() == q)) pts.push_back(q);
    }
    dashPos at = dashAt(f, f.phase[size_t(i)]);
    size_t k = size_t(at.k);
    float left = at.left;
    bool on = k % 2 == 0;
    Point dir{1, 0};
    if (on) dash.push_back(pts[0]);
    for (size_t j = 0; j + 1 < pts.size(); j++) {
      Point a = pts[j], e = pts[j + 1];
      float l = lengthOf(e.X - a.X, e.Y - a.Y);
      if (!(l > 0)) continue;
      dir = {(e.X - a.X) / l, (e.Y - a.Y) / l};
      float pos = 0;
      while (left < l - pos) {
        pos += left;
        float t = pos / l;
        Point pt{a.X + t * (e.X - a.X), a.Y + t * (e.Y - a.Y)};
        if (on) {
          appendApart(dash, pt);
          cornerOutline(z, dash, hw, dir);
        }
        dash.assign(1, pt);
        k = (k + 1) % f.dash.size();
        on = !on;
        left = f.dash[k];
      }
      if (on) appendApart(dash, e);
      left -= l - pos;
    }
    if (on && !dash.empty()) cornerOutline(z, dash, hw, dir);
  }
}

// The mask of rec's dashes outlined corner by corner, in rec's box.
std::vector<uint8_t> cornerMask(const pathRecord& rec) {
  vec::Rasterizer z;
  z.Reset(rec.job.w, rec.job.h);
  cornerDashes(z, rec.flat, rec.job.hw, rec.job.x0, rec.job.y0);
  std::vector<uint8_t> pix(size_t(rec.job.w) * size_t(rec.job.h));
  z.Mask(pix, rec.job.w);
  return pix;
}

// Round-joined, round-capped open lines drawn as the union of their pieces: a rectangle along
// every side, and at every vertex a pie on the side it turns away from, its arc in equal chords
// from the angles themselves (as many as keep each within 0.02 pixel of the circle), a half disc
// at each end. All wound alike, so the non-zero rule adds them up.
void pieOutlines(vec::Rasterizer& z, const flatPath& f, float hw, float x0, float y0) {
  const double chord = 2 * std::acos(1 - 0.02 / double(hw));
  auto pie = [&](Point p, Point from, double turn) {
    const double a0 = std::atan2(double(from.Y), double(from.X));
    const int steps = int(std::ceil(std::fabs(turn) / chord));
    z.MoveTo(p.X, p.Y);
    z.LineTo(p.X + hw * from.X, p.Y + hw * from.Y);
    for (int s = 1; s <= steps; s++) {
      const double a = a0 + turn * s / steps;
      z.LineTo(float(p.X + hw * std::cos(a)), float(p.Y + hw * std::sin(a)));
    }
    z.ClosePath();
  };
  for (int i = 0; i < f.count(); i++) {
    std::vector<Point> pts;
    for (Point p : f.sub(i)) {
      Point q{p.X - x0, p.Y - y0};
      if (pts.empty() || !(pts.back() == q)) pts.push_back(q);
    }
    ASSERT_GE(pts.size(), 2u);
    auto dirOf = [&](size_t j) {
      Point a = pts[j], b = pts[j + 1];
      float l = lengthOf(b.X - a.X, b.Y - a.Y);
      return Point{(b.X - a.X) / l, (b.Y - a.Y) / l};
    };
    for (size_t j = 0; j + 1 < pts.size(); j++) {
      Point a = pts[j], b = pts[j + 1], n = normalOf(dirOf(j));
      z.MoveTo(a.X + hw * n.X, a.Y + hw * n.Y);
      z.LineTo(b.X + hw * n.X, b.Y + hw * n.Y);
      z.LineTo(b.X - hw * n.X, b.Y - hw * n.Y);
      z.LineTo(a.X - hw * n.X, a.Y - hw * n.Y);
      z.ClosePath();
    }
    for (size_t j = 1; j + 1 < pts.size(); j++) {
      Point u = dirOf(j - 1), v = dirOf(j);
      const double cross = double(u.X) * v.Y - double(u.Y) * v.X, dot = double(u.X) * v.X + double(u.Y) * v.Y;
      if (cross < 0) {
        pie(pts[j], normalOf(u), std::atan2(cross, dot));
      } else if (cross == 0 && dot < 0) {
        pie(pts[j], normalOf(u), -std::numbers::pi);
      } else if (cross > 0) {
        pie(pts[j], normalOf({-v.X, -v.Y}), std::atan2(-cross, dot));
      }
    }
    Point d0 = dirOf(0), d1 = dirOf(pts.size() - 2);
    pie(pts[0], normalOf({-d0.X, -d0.Y}), -std::numbers::pi);
    pie(pts.back(), normalOf(d1), -std::numbers::pi);
  }
}

// The mask of rec's round stroke drawn as the union of its pieces, in rec's box.
std::vector<uint8_t> pieMask(const pathRecord& rec) {
  vec::Rasterizer z;
  z.Reset(rec.job.w, rec.job.h);
  pieOutlines(z, rec.flat, rec.job.hw, rec.job.x0, rec.job.y0);
  std::vector<uint8_t> pix(size_t(rec.job.w) * size_t(rec.job.h));
  z.Mask(pix, rec.job.w);
  return pix;
}

// The bytes of generated masks of each kind (curved fills; mitred, round, dashed and scaled
// strokes over random curves and corners), hashed: any change to flattening, the stroker or
// the rasteriser that moves a single coverage byte shows here (hashes taken before the
// rasteriser and the stroker were made faster, which must keep every byte). Dashes, whose
// square caps the stroker outlines with fewer corners, are compared with their outlines drawn
// through every corner instead, and round strokes, whose joins end their arcs on the next side
// exactly, with the union of their pieces: the same regions, so every byte within 1 and few
// apart.
TEST(UIPathPaint, MaskBytesOfEveryKindStayTheSame) {
  struct rng {
    uint64_t s;
    float in(float a, float b) {
      uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      z ^= z >> 31;
      return a + (b - a) * float(z >> 11) / float(1ULL << 53);
    }
  };
  enum kind { fills, mitred, rounded, dashed, scaled };
  struct kindCase {
    const char* name;
    kind k;
    uint64_t hash;  // 0: compared with the reference instead
    std::vector<uint8_t> (*reference)(const pathRecord&);
  };
  const kindCase cases[] = {
      {"fill_curves", fills, 0x1d72c8b718f9c95aULL, nullptr},
      {"stroke_miter_butt", mitred, 0x4bec5de273fdf888ULL, nullptr},
      {"stroke_round", rounded, 0, pieMask},
      {"stroke_dashed", dashed, 0, cornerMask},
      {"stroke_scale2", scaled, 0x10143c9519dc4118ULL, nullptr},
  };
  for (const kindCase& c : cases) {
    rng r{uint64_t(c.k) + 101};
    uint64_t hash = 0xcbf29ce484222325ULL;
    int64_t bytes = 0, apart = 0;
    for (int i = 0; i < 12; i++) {
      Path p;
      float ox = r.in(0, 40), oy = r.in(0, 40);
      p.MoveTo(ox + r.in(0, 120), oy + r.in(0, 120));
      for (int j = 0; j < 6; j++) {
        if (c.k == mitred) {
          p.LineTo(ox + r.in(0, 120), oy + r.in(0, 120));
        } else {
          p.CubeTo(ox + r.in(0, 120), oy + r.in(0, 120), ox + r.in(0, 120), oy + r.in(0, 120), ox + r.in(0, 120),
                   oy + r.in(0, 120));
        }
      }
      fakePathHost h;
      pathRecord rec;
      float width = 0;
      switch (c.k) {
        case fills: p.Close(); break;
        case mitred: width = r.in(1, 10), p.Cap(CapButt).Join(JoinMiter).MiterLimit(r.in(1, 8)); break;
        case rounded: width = r.in(1, 14); break;
        case dashed: width = r.in(1, 5), p.Cap(CapSquare).Join(JoinBevel).Dash(r.in(0, 10), 9, 4, 2, 4); break;
        case scaled: width = r.in(0.5f, 4), h.scale_ = 2, p.Join(JoinMiter); break;
      }
      if (width == 0) {
        fillPath(rec, h, p, red);
      } else {
        strokePath(rec, h, p, width, red);
      }
      ASSERT_EQ(h.masks.size(), 1u) << c.name << " " << i;
      const testing::drawnMask& m = h.masks.begin()->second;
      for (uint8_t b : m.pix) hash = (hash ^ b) * 0x100000001b3ULL;
      hash = (hash ^ uint64_t(m.w) << 32 ^ uint64_t(m.h)) * 0x100000001b3ULL;
      if (c.hash != 0) continue;
      ASSERT_EQ(m.w, rec.job.w);
      ASSERT_EQ(m.h, rec.job.h);
      std::vector<uint8_t> want = c.reference(rec);
      for (size_t j = 0; j < want.size(); j++) {
        int d = std::abs(int(m.pix[j]) - int(want[j]));
        ASSERT_LE(d, 1) << c.name << " " << i << " at " << j % size_t(m.w) << ", " << j / size_t(m.w);
        apart += d != 0;
      }
      bytes += int64_t(want.size());
    }
    if (c.hash == 0) {
      EXPECT_GT(bytes, 0);
      EXPECT_LT(apart * 2000, bytes) << c.name << ": " << apart << " of " << bytes << " bytes apart";
      continue;
    }
    EXPECT_EQ(hash, c.hash) << c.name << std::hex << " 0x" << hash;
  }
}

TEST(UIPathPaint, DashGapsClosedByCapsMatchTheirOutlines) {
  // Square caps of half the width 2 close gaps of up to 4 between dashes: along a straight
  // side such a gap is covered as if the dash ran on; just past 4 a sliver shows. Caps at the
  // first corner (50 along) face along their own sides: a gap that ends on it, a dash that ends
  // within 1/64 past it. A dash shorter than 1/64 is a square about its start, whose far side
  // stays where it is when the gap before it closes (the one after it, 5, stays open).
  struct tc {
    std::vector<float> pattern;
    bool closed;
  } cases[] = {
      {{9, 3.75f}, true}, {{9, 4}, true}, {{9, 4.25f}, false},
      {{9, 3.5f}, true}, {{9.8775f, 3.5f}, true}, {{9, 3.5f, 0.015f, 5}, true},
  };
  for (const tc& c : cases) {
    Path p;
    p.MoveTo(10, 20).LineTo(60, 20).LineTo(60, 60).LineTo(100, 80).Cap(CapSquare).Join(JoinBevel).Dash(0, c.pattern);
    fakePathHost h;
    pathRecord rec;
    strokePath(rec, h, p, 4, red);
    ASSERT_EQ(h.masks.size(), 1u);
    const testing::drawnMask& m = h.masks.begin()->second;
    std::vector<uint8_t> want = cornerMask(rec);
    ASSERT_EQ(want.size(), m.pix.size());
    int apart = 0;
    for (size_t j = 0; j < want.size(); j++) {
      int d = std::abs(int(m.pix[j]) - int(want[j]));
      ASSERT_LE(d, 1) << &c - cases << " at " << j % size_t(m.w) << ", " << j / size_t(m.w);
      apart += d != 0;
    }
    EXPECT_LT(apart * 100, int(want.size())) << &c - cases;
    // The first gap starts at 10 + dash; the caps close (21, 20) but by a quarter for 4.25.
    const scene::Glyph& g = h.s.Glyphs[0];
    uint8_t at = m.pix[size_t(20 - int(g.Y)) * size_t(m.w) + size_t(21 - int(g.X))];
    if (c.closed) {
      EXPECT_EQ(at, 255) << &c - cases;
    } else {
      EXPECT_NEAR(at, 191, 1) << &c - cases << ": a quarter of the pixel open";
    }
  }
}

TEST(UIPathPaint, StrokePolyline) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Point> pts{{0, 0}, {nan, 0}, {10, 0}, {20, 0}, {20, 10}};
  fakePathHost h;
  h.scale_ = 2;
  h.accelerated_ = true;
  pathRecord r;
  strokePolyline(r, h, pts, 1.5f, red);
  ASSERT_EQ(h.ops.size(), 2u) << "the first point alone is dropped";
  const scene::Op& a = h.ops[0];
  EXPECT_EQ(a.Kind, scene::OpFill);
  EXPECT_EQ(a.Rect, (scene::Rect{-1.5f, -1.5f, 23, 3}));
  EXPECT_EQ(a.Radii, (scene::Radii{1.5f, 1.5f, 1.5f, 1.5f}));
  EXPECT_EQ(a.Transform, (scene::Affine{1, 0, 0, 1, 20, 0, 0, 0, true}));
  EXPECT_EQ(h.ops[1].Transform, (scene::Affine{0, 1, -1, 0, 40, 0, 0, 0, true})) << "turned down";
  EXPECT_TRUE(h.s.Glyphs.empty());

  // Translucent, or not on the GPU: one stroke mask of the same runs.
  h.ops.clear();
  strokePolyline(r, h, pts, 1.5f, Color{255, 0, 0, 128});
  ASSERT_EQ(h.ops.size(), 1u);
  EXPECT_EQ(h.ops[0].Kind, scene::OpGlyphs);
  ASSERT_EQ(r.flat.count(), 1);
  EXPECT_EQ(r.flat.sub(0).size(), 3u);
  EXPECT_EQ(r.flat.cap, CapRound);

  h.ops.clear();
  std::vector<Point> dot{{5, 5}, {5, 5}};
  strokePolyline(r, h, dot, 2, red);
  ASSERT_EQ(h.ops.size(), 1u);
  EXPECT_EQ(h.ops[0].Transform, (scene::Affine{1, 0, 0, 1, 10, 10, 0, 0, true})) << "a dot";
  h.ops.clear();
  strokePolyline(r, h, pts, 0, red);
  strokePolyline(r, h, pts, 2, Color{255, 0, 0, 0});
  EXPECT_TRUE(h.ops.empty());
}

}  // namespace
}  // namespace vexa::ui
