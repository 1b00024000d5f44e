// Path masks against cairo: the same fills and strokes (joins, caps, miter limits, dashes, the
// non-zero rule) drawn by cairo into an A8 surface of the same box. Pixels well inside or well
// outside cairo's shape must match closely; pixels at its edges within a tolerance, since our
// points are snapped to quarter pixels and both flatten curves their own way.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "vexa/ui/pathhost_test.h"

namespace vexa::ui {
namespace {

// One command in a form both renderers can replay. The coordinates are x, y pairs, controls before
// the end point, and unused ones are zero.
struct cmd {
  uint8_t op;
  float v[6];
};

// The test table fills these fields by position, so their order matters; fields left off the end
// keep their defaults.
struct pathCase {
  std::string name{};
  std::vector<cmd> cmds{};
  float width = 0;  // 0: a fill
  LineCap cap = CapRound;
  LineJoin join = JoinRound;
  float miter = 0;  // 0: the default
  std::vector<float> dash{};
  float dashOffset = 0;
  float scale = 1;
};

cmd M(float x, float y) { return {pathMove, {x, y}}; }
cmd L(float x, float y) { return {pathLine, {x, y}}; }
cmd Q(float cx, float cy, float x, float y) { return {pathQuad, {cx, cy, x, y}}; }
cmd C(float a, float b, float c, float d, float x, float y) { return {pathCubic, {a, b, c, d, x, y}}; }
cmd Z() { return {pathClose, {}}; }

// Replays the commands through the public Path calls. Coordinates stay unscaled, since the scale
// goes to the host in compare.
Path ours(const pathCase& c) {
  Path p;
  for (const cmd& m : c.cmds) {
    switch (m.op) {
      case pathMove: p.MoveTo(m.v[0], m.v[1]); break;
      case pathLine: p.LineTo(m.v[0], m.v[1]); break;
      case pathQuad: p.QuadTo(m.v[0], m.v[1], m.v[2], m.v[3]); break;
      case pathCubic: p.CubeTo(m.v[0], m.v[1], m.v[2], m.v[3], m.v[4], m.v[5]); break;
      default: p.Close();
    }
  }
  p.Cap(c.cap).Join(c.join);
  // Left unset at 0, so the default used by flatten is tested as well.
  if (c.miter) p.MiterLimit(c.miter);
  if (!c.dash.empty()) p.Dash(c.dashOffset, c.dash);
  return p;
}

// Draws the same case with cairo. The current point (px, py) and the subpath's start (sx, sy) are
// tracked by hand because converting a quadratic needs the point it starts from.
void theirs(cairo_t* cr, const pathCase& c) {
  double px = 0, py = 0, sx = 0, sy = 0;
  for (const cmd& m : c.cmds) {
    switch (m.op) {
      case pathMove:
        cairo_move_to(cr, m.v[0], m.v[1]);
        px = sx = m.v[0], py = sy = m.v[1];
        break;
      case pathLine:
        cairo_line_to(cr, m.v[0], m.v[1]);
        px = m.v[0], py = m.v[1];
        break;
      case pathQuad:
        // Cairo has only cubics, so the quadratic is raised to one: each control lies two thirds
        // of the way from an end to the quadratic's control. From (5, 30) with control (30, -10)
        // and end (55, 30), the controls are about (21.67, 3.33) and (38.33, 3.33).
        cairo_curve_to(cr, px + 2.0 / 3 * (m.v[0] - px), py + 2.0 / 3 * (m.v[1] - py),
                       m.v[2] + 2.0 / 3 * (m.v[0] - m.v[2]), m.v[3] + 2.0 / 3 * (m.v[1] - m.v[3]), m.v[2], m.v[3]);
        px = m.v[2], py = m.v[3];
        break;
      case pathCubic:
        cairo_curve_to(cr, m.v[0], m.v[1], m.v[2], m.v[3], m.v[4], m.v[5]);
        px = m.v[4], py = m.v[5];
        break;
      default:
        cairo_close_path(cr);
        // After a close the current point is the subpath's start again, so a following quadratic
        // must be converted from there.
        px = sx, py = sy;
    }
  }
  if (c.width == 0) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    return;
  }
  cairo_set_line_width(cr, c.width);
  cairo_set_line_cap(cr, c.cap == CapButt ? CAIRO_LINE_CAP_BUTT : c.cap == CapSquare ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, c.join == JoinMiter ? CAIRO_LINE_JOIN_MITER : c.join == JoinRound ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_BEVEL);
  // The fallback of 4 matches flatten's default and must be set explicitly, as cairo's own default
  // is 10. The lower bound of 1 mirrors MiterLimit.
  cairo_set_miter_limit(cr, c.miter ? std::max(c.miter, 1.0f) : 4);
  std::vector<double> d(c.dash.begin(), c.dash.end());
  if (!d.empty()) cairo_set_dash(cr, d.data(), int(d.size()), c.dashOffset);
  cairo_stroke(cr);
}

// Compares our mask for c with cairo's; returns a description of what is off, empty if none.
std::string compare(const pathCase& c) {
  testing::fakePathHost h;
  h.scale_ = c.scale;
  pathRecord r;
  Path p = ours(c);
  if (c.width == 0) {
    fillPath(r, h, p, Color{0, 0, 0, 255});
  } else {
    strokePath(r, h, p, c.width, Color{0, 0, 0, 255});
  }
  if (h.s.Glyphs.size() != 1) return "expected one mask, got " + std::to_string(h.s.Glyphs.size());
  const scene::Glyph& g = h.s.Glyphs[0];
  // The host is new in each call, so the first mask is the one drawn for this case.
  const testing::drawnMask& m = h.masks.begin()->second;

  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, m.w, m.h);
  cairo_t* cr = cairo_create(surf);
  // Moves the mask's top left corner to cairo's pixel (0, 0). It is called before the scaling so
  // that the shift counts in device pixels; the other way round it would be multiplied by the
  // scale.
  cairo_translate(cr, -g.X, -g.Y);
  cairo_scale(cr, c.scale, c.scale);
  // Finer than cairo's default of 0.1, so that its own curve flattening adds little to the
  // difference.
  cairo_set_tolerance(cr, 0.02);
  theirs(cr, c);
  // Cairo must finish pending drawing before the bytes are read directly.
  cairo_surface_flush(surf);
  const uint8_t* data = cairo_image_surface_get_data(surf);
  // Rows may be padded, so cairo's pixels are addressed by stride, while our mask is packed at m.w
  // bytes a row.
  int stride = cairo_image_surface_get_stride(surf);
  auto at = [&](int x, int y) {
    // Neighbours beyond the border repeat the nearest border pixel, so the 3 by 3 check below
    // works at the edges of the mask.
    x = std::clamp(x, 0, m.w - 1), y = std::clamp(y, 0, m.h - 1);
    return int(data[size_t(y) * size_t(stride) + size_t(x)]);
  };

  std::string out;
  double sumOurs = 0, sumTheirs = 0;
  int bad = 0;
  for (int y = 0; y < m.h; y++) {
    for (int x = 0; x < m.w; x++) {
      int want = at(x, y), got = m.pix[size_t(y * m.w + x)];
      sumOurs += got, sumTheirs += want;
      // A pixel counts as inside or outside only if cairo's whole 3 by 3 neighbourhood is 255 or
      // 0; the rest are edge pixels with the wide tolerance. An inside pixel of 251 is off, being
      // 4 short, while an edge pixel of 200 against 80 passes and one of 0 against 80 does not.
      bool inside = true, outside = true;
      for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
          int v = at(x + dx, y + dy);
          inside = inside && v == 255;
          outside = outside && v == 0;
        }
      }
      // Coverage sums signed areas before it is clamped: an edge pixel where two parts of one
      // stroke overlap comes out darker than the exact union that cairo computes.
      bool off = inside || outside ? std::abs(got - want) > 3 : got - want < -72 || got - want > 128;
      // The count rises for each pixel that is off, but only the first five are described, to keep
      // the message short.
      if (off && bad++ < 5) {
        out += " (" + std::to_string(x) + "," + std::to_string(y) + ") ours " + std::to_string(got) + " cairo " +
               std::to_string(want) + (inside ? " inside" : outside ? " outside" : " edge") + ";";
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  if (bad) out += " " + std::to_string(bad) + " pixels off";
  // Many small differences of the same sign can pass pixel by pixel, so the totals are compared
  // too. The allowance is 1% plus two full pixels: for a shape covering 1000 pixels, 12.
  if (std::fabs(sumOurs - sumTheirs) > 0.01 * sumTheirs + 255 * 2) {
    out += " coverage " + std::to_string(sumOurs / 255) + " against " + std::to_string(sumTheirs / 255);
  }
  return out;
}

std::vector<cmd> zigzag() { return {M(10, 50), L(30, 10), L(50, 50), L(70, 12), L(90, 48), L(110, 40)}; }
// Hairpin turns, where the miter limit decides between a point and a bevel.
std::vector<cmd> sharp() { return {M(10, 60), L(100, 50), L(12, 40), L(100, 10), L(60, 70)}; }
// The inner square runs the opposite way to the outer outline, so the windings cancel and the
// non-zero rule leaves a hole.
std::vector<cmd> blob() {
  return {M(20, 20), C(60, -10, 110, 30, 90, 60), Q(70, 100, 30, 80), L(15, 50), Z(),
          M(45, 40), L(45, 60), L(65, 60), L(65, 40), Z()};
}
// The same points as Path::Circle, spelled out as commands so that cairo can replay them too.
std::vector<cmd> circle(float cx, float cy, float r) {
  const float k = 0.5522848f * r;
  return {M(cx + r, cy),
          C(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
          C(cx - k, cy + r, cx - r, cy + k, cx - r, cy),
          C(cx - r, cy - k, cx - k, cy - r, cx, cy - r),
          C(cx + k, cy - r, cx + r, cy - k, cx + r, cy),
          Z()};
}

// Cases without a width are fills, the others strokes. Scales other than 1 check that widths and
// dashes grow along with the coordinates.
TEST(UIPathCairo, FillsAndStrokesMatchCairo) {
  std::vector<pathCase> cases = {
      {"pentagram, non-zero", {M(50, 5), L(78, 90), L(5, 37), L(95, 37), L(22, 90), Z()}},
      {"circle off the grid", circle(30.3f, 30.7f, 20.5f)},
      {"curves and a hole", blob()},
      {"open subpaths close for filling", {M(10, 10), L(60, 15), L(30, 50), M(70, 10), Q(100, 30, 70, 60)}},
      {"zigzag, miter", zigzag(), 6, CapButt, JoinMiter},
      {"zigzag, bevel, square caps", zigzag(), 6, CapSquare, JoinBevel},
      {"zigzag, round", zigzag(), 7, CapRound, JoinRound},
      {"sharp turns, miter limit 2", sharp(), 5, CapButt, JoinMiter, 2},
      {"sharp turns, miter limit 10", sharp(), 5, CapSquare, JoinMiter, 10},
      {"closed triangle, miter", {M(20, 20), L(100, 30), L(40, 80), Z()}, 8, CapButt, JoinMiter},
      {"cubic, wide, round caps", {M(10, 80), C(20, -20, 90, 140, 110, 20)}, 12, CapRound, JoinRound},
      {"self-crossing stroke merges", {M(10, 10), L(90, 70), L(90, 10), L(10, 70)}, 9, CapButt, JoinBevel},
      {"segment after close", {M(20, 20), L(60, 20), L(60, 60), Z(), L(20, 70), L(90, 90)}, 4, CapButt, JoinMiter},
      {"dashed line", {M(5, 20), L(115, 30)}, 4, CapButt, JoinMiter, 0, {9, 4}, 2},
      {"dashed zigzag, round caps", zigzag(), 3, CapRound, JoinRound, 0, {10, 6, 2, 6}, 5},
      {"dashed closed square", {M(10, 10), L(70, 10), L(70, 70), L(10, 70), Z()}, 4, CapButt, JoinMiter, 0, {25, 10}, 3},
      {"dashed circle, square caps", circle(50, 50, 35), 3, CapSquare, JoinMiter, 0, {8, 5}, 1},
      {"scale 2, quadratic", {M(5, 30), Q(30, -10, 55, 30)}, 1.5f, CapRound, JoinRound, 0, {}, 0, 2},
      {"scale 1.5, dashed blob", blob(), 2, CapButt, JoinBevel, 0, {6, 3}, 0, 1.5f},
  };
  // Comparing with an empty string makes a failure print the description of the pixels that
  // differ.
  for (const pathCase& c : cases) EXPECT_EQ(compare(c), "") << c.name;
}

}  // namespace
}  // namespace vexa::ui
