// Box drawing, block elements, sextants and powerline separators.

#include "vexa/plugins/terminal/boxdraw.h"

#include <cmath>
#include <string_view>

namespace vexa::terminal {
namespace {

// Arms per code point from U+2500: up, right, down, left; "" for the characters drawn
// otherwise (dashes, arcs, diagonals).
constexpr std::string_view kArms[128] = {
    "0101", "0202", "1010", "2020", "",     "",     "",     "",     "",     "",     "",     "",     "0110", "0210", "0120", "0220",
    "0011", "0012", "0021", "0022", "1100", "1200", "2100", "2200", "1001", "1002", "2001", "2002", "1110", "1210", "2110", "1120",
    "2120", "2210", "1220", "2220", "1011", "1012", "2011", "1021", "2021", "2012", "1022", "2022", "0111", "0112", "0211", "0212",
    "0121", "0122", "0221", "0222", "1101", "1102", "1201", "1202", "2101", "2102", "2201", "2202", "1111", "1112", "1211", "1212",
    "2111", "1121", "2121", "2112", "2211", "1122", "1221", "2212", "1222", "2122", "2221", "2222", "",     "",     "",     "",
    "0303", "3030", "0310", "0130", "0330", "0013", "0031", "0033", "1300", "3100", "3300", "1003", "3001", "3003", "1310", "3130",
    "3330", "1013", "3031", "3033", "0313", "0131", "0333", "1303", "3101", "3303", "1313", "3131", "3333", "",     "",     "",
    "",     "",     "",     "",     "0001", "1000", "0100", "0010", "0002", "2000", "0200", "0020", "0201", "1020", "0102", "2010",
};

// Upper left, upper right, lower left, lower right of U+2596..U+259F.
constexpr std::string_view kQuadrants[10] = {"0010", "0001", "1000", "1011", "1001",
                                             "1110", "1101", "0100", "0110", "0111"};

float rnd(float v) { return std::round(v); }

}  // namespace

// Each digit is a weight: 0 no arm, 1 light, 2 heavy, 3 double. U+250C is entry 12, "0110", which
// gives light arms to the right and down. Characters outside the range or with an empty entry give
// four zeros.
std::array<int, 4> boxArms(char32_t r) {
  if (r < 0x2500 || r > 0x257F) return {};
  std::string_view a = kArms[r - 0x2500];
  if (a.empty()) return {};
  return {a[0] - '0', a[1] - '0', a[2] - '0', a[3] - '0'};
}

// Coordinates are in device pixels, with (mx, my) the centre of the crossing and L the light
// thickness. Light and heavy arms are one bar each; a double arm is two bars of L with a gap of L
// between them, 3 L in all.
void drawArms(const pixelFill& fill, const std::array<int, 4>& a, float x0, float y0, float x1, float y1, float mx,
              float my, float L) {
  const int up = a[0], right = a[1], down = a[2], left = a[3];
  auto weight = [L](int k) { return k == 2 ? 2 * L : k == 3 ? 3 * L : L; };
  // The thickness of the strokes crossing at the centre, which tells how far an arm must reach to
  // fill the joint. A missing arm counts as L.
  float hw = std::max(weight(left), weight(right));
  float vw = std::max(weight(up), weight(down));
  bool vDouble = up == 3 || down == 3;
  bool hDouble = left == 3 || right == 3;
  auto single = [](int k) { return k == 1 || k == 2; };

  if (single(up)) {
    // Normally the arm runs through the whole crossing stroke, so corners have no notch. If it
    // meets a double line and does not go on below, it stops at the inner edge of the nearer bar
    // and leaves the gap open.
    float t = weight(up), end = hDouble && down == 0 ? my - L / 2 : my + hw / 2;
    fill(mx - t / 2, y0, mx + t / 2, end);
  }
  if (single(down)) {
    float t = weight(down), start = hDouble && up == 0 ? my + L / 2 : my - hw / 2;
    fill(mx - t / 2, start, mx + t / 2, y1);
  }
  if (single(left)) {
    float t = weight(left), end = vDouble && right == 0 ? mx - L / 2 : mx + vw / 2;
    fill(x0, my - t / 2, end, my + t / 2);
  }
  if (single(right)) {
    float t = weight(right), start = vDouble && left == 0 ? mx + L / 2 : mx - vw / 2;
    fill(start, my - t / 2, x1, my + t / 2);
  }

  // Where a double line's part ends at the crossing: out for the part before it, in for the
  // part after it.
  auto ends = [L](float c, bool acrossDouble, bool otherDouble) {
    // A double arm leaves on this side, so the bar stops at its near line and starts again at its
    // far one, keeping the channel between open.
    if (acrossDouble) return std::pair{c - L / 2, c + L / 2};
    // The outer bar of a double corner: it reaches 1.5 L past the centre to meet the other outer
    // bar. For arms right and down, with L = 2 and my = 10, the left bar starts at 7 and the right
    // one, by the case above, at 11.
    if (otherDouble) return std::pair{c + 3 * L / 2, c - 3 * L / 2};
    return std::pair{c + L / 2, c - L / 2};
  };
  // Side -1 is the left or upper bar of the pair and 1 the right or lower. Their centres lie L
  // either side of the middle.
  for (int side : {-1, 1}) {
    if (vDouble) {
      float lx = mx + static_cast<float>(side) * L - L / 2;
      bool across = (side < 0 ? left : right) == 3;
      // With nothing double branching off on this side the bar is drawn in one piece; otherwise it
      // is split at the crossing.
      if (up == 3 && down == 3 && !across) {
        fill(lx, y0, lx + L, y1);
      } else {
        auto [out, in] = ends(my, across, hDouble);
        if (up == 3) fill(lx, y0, lx + L, out);
        if (down == 3) fill(lx, in, lx + L, y1);
      }
    }
    if (hDouble) {
      float ly = my + static_cast<float>(side) * L - L / 2;
      bool across = (side < 0 ? up : down) == 3;
      if (left == 3 && right == 3 && !across) {
        fill(x0, ly, x1, ly + L);
      } else {
        auto [out, in] = ends(mx, across, vDouble);
        if (left == 3) fill(x0, ly, out, ly + L);
        if (right == 3) fill(in, ly, x1, ly + L);
      }
    }
  }
}

void drawSextant(char32_t r, float x0, float y0, float w, float h, const pixelFill& fill) {
  int n = static_cast<int>(r - 0x1FB00);
  // Six bits make 64 patterns, but empty, left half (21), right half (42) and full have no place
  // in this range. n / 20 steps over the halves: n = 19 gives 20 and n = 20 gives 22, n = 39 gives
  // 41 and n = 40 gives 43. The last, n = 59, gives 62.
  int pattern = n + n / 20 + 1;
  const float xs[3] = {x0, x0 + rnd(w / 2), x0 + w};
  const float ys[4] = {y0, y0 + rnd(h * 0.33333334f), y0 + rnd(h * 0.6666667f), y0 + h};
  // Bit 0 is the upper left cell, then rows from left to right. Neighbouring cells take their
  // common edge from the same array entry, so rounding opens no gap.
  for (int i = 0; i < 6; ++i) {
    if ((pattern & (1 << i)) == 0) continue;
    fill(xs[i % 2], ys[i / 2], xs[i % 2 + 1], ys[i / 2 + 1]);
  }
}

void drawBlock(char32_t r, float x0, float y0, float w, float h, const pixelFill& fill, Canvas& p, ui::Color col,
               float s) {
  float mx = x0 + rnd(w / 2), my = y0 + rnd(h / 2);
  if (r == 0x2580) {
    fill(x0, y0, x0 + w, my);
  } else if (r >= 0x2581 && r <= 0x2588) {
    float n = static_cast<float>(r - 0x2580);
    // n eighths, measured from the bottom: U+2581 in a cell 20 high starts at round(17.5) = 18 and
    // is 2 pixels tall, and U+2588 fills the cell.
    fill(x0, y0 + rnd((1 - n * 0.125f) * h), x0 + w, y0 + h);
  } else if (r >= 0x2589 && r <= 0x258F) {
    // Counts down as the code point rises: U+2589 is seven eighths wide, U+258F one.
    float n = static_cast<float>(0x2590 - r);
    fill(x0, y0, x0 + rnd(w * n * 0.125f), y0 + h);
  } else if (r == 0x2590) {
    fill(mx, y0, x0 + w, y0 + h);
  } else if (r >= 0x2591 && r <= 0x2593) {
    // The shades are the colour at one, two or three quarters of its own alpha; an opaque colour
    // at U+2591 gets alpha 64. They go to the canvas directly because fill is bound to the full
    // colour, hence the division by s.
    float v = static_cast<float>(col.A) / 255 * static_cast<float>(r - 0x2590) / 4;
    ui::Color c = col;
    c.A = v <= 0 ? 0 : v >= 1 ? 255 : static_cast<uint8_t>(255 * v + 0.5f);
    p.Fill({x0 / s, y0 / s, w / s, h / s}, c);
  } else if (r == 0x2594) {
    fill(x0, y0, x0 + w, y0 + rnd(h * 0.125f));
  } else if (r == 0x2595) {
    fill(x0 + rnd(w * 0.875f), y0, x0 + w, y0 + h);
  } else if (r >= 0x2596 && r <= 0x259F) {
    std::string_view q = kQuadrants[r - 0x2596];
    if (q[0] == '1') fill(x0, y0, mx, my);
    if (q[1] == '1') fill(mx, y0, x0 + w, my);
    if (q[2] == '1') fill(x0, my, mx, y0 + h);
    if (q[3] == '1') fill(mx, my, x0 + w, y0 + h);
  }
}

void drawBox(Canvas& p, char32_t r, ui::Rect c, ui::Color col) {
  const float s = p.Scale();
  // The edges are rounded, not the size, so adjacent cells share a pixel edge. Cells 7.5 wide at
  // scale 1 have edges at 0, 8 and 15 and come out 8 and 7 wide, with neither gap nor overlap.
  const float x0 = rnd(c.X * s), y0 = rnd(c.Y * s), x1 = rnd((c.X + c.W) * s), y1 = rnd((c.Y + c.H) * s);
  const float w = x1 - x0, h = y1 - y0;
  const pixelFill fill{p, s, col};
  if (r >= 0x2580 && r <= 0x259F) {
    drawBlock(r, x0, y0, w, h, fill, p, col, s);
    return;
  }
  if (r >= 0x1FB00 && r <= 0x1FB3B) {
    drawSextant(r, x0, y0, w, h, fill);
    return;
  }
  // Whole device pixels, and at least one, so lines do not vanish at small scales.
  const float L = std::max(rnd(s), 1.0f);
  if (r >= 0xE0B0 && r <= 0xE0B3) {
    Path path;
    if (r <= 0xE0B1) {
      path.MoveTo(x0 / s, y0 / s);
      path.LineTo(x1 / s, (y0 + h / 2) / s);
      path.LineTo(x0 / s, y1 / s);
    } else {
      path.MoveTo(x1 / s, y0 / s);
      path.LineTo(x0 / s, (y0 + h / 2) / s);
      path.LineTo(x1 / s, y1 / s);
    }
    // The even code points are closed and filled; the odd ones stay open and are stroked, without
    // a line along the cell's edge.
    if (r == 0xE0B0 || r == 0xE0B2) {
      path.Close();
      p.FillPath(path, col);
    } else {
      p.StrokePath(path, L / s, col);
    }
    return;
  }
  if (r >= 0xE0B4 && r <= 0xE0B7) {
    constexpr float k = 0.5523f;
    float cy = y0 + h / 2, ry = h / 2;
    // The flat side is at start and the bulge touches tip, so one pair of curves serves both
    // directions. Together they form half an ellipse as high as the cell.
    float start = r <= 0xE0B5 ? x0 : x1, tip = r <= 0xE0B5 ? x1 : x0;
    float cx = start + (tip - start) * k;
    Path path;
    path.MoveTo(start / s, y0 / s);
    path.CubeTo(cx / s, y0 / s, tip / s, (cy - ry * k) / s, tip / s, cy / s);
    path.CubeTo(tip / s, (cy + ry * k) / s, cx / s, y1 / s, start / s, y1 / s);
    if (r == 0xE0B4 || r == 0xE0B6) {
      path.Close();
      p.FillPath(path, col);
    } else {
      p.StrokePath(path, L / s, col);
    }
    return;
  }
  if (r < 0x2500 || r > 0x257F) return;
  // Rounding down puts the light stroke on whole pixels: with w = 10 and L = 1 it covers pixel 4,
  // and mx is 4.5.
  const float lx = x0 + std::floor((w - L) / 2), ly = y0 + std::floor((h - L) / 2);
  const float mx = lx + L / 2, my = ly + L / 2;
  if (r >= 0x256D && r <= 0x2570) {
    float rad = std::min(w, h) / 2;
    bool down = r == 0x256D || r == 0x256E, toRight = r == 0x256D || r == 0x2570;
    float dy = down ? rad : -rad, dx = toRight ? rad : -rad;
    Path path;
    // From the cell's upper or lower edge straight to the bend, round it with the centre as
    // control point, then straight to the side. The ends lie on mx and my, where the straight
    // characters in the next cells continue.
    path.MoveTo(mx / s, (down ? y1 : y0) / s);
    path.LineTo(mx / s, (my + dy) / s);
    path.QuadTo(mx / s, my / s, (mx + dx) / s, my / s);
    path.LineTo((toRight ? x1 : x0) / s, my / s);
    p.StrokePath(path, L / s, col);
    return;
  }
  if (r >= 0x2571 && r <= 0x2573) {
    auto line = [&](float ax, float ay, float bx, float by) {
      Path path;
      path.MoveTo(ax / s, ay / s);
      path.LineTo(bx / s, by / s);
      p.StrokePath(path, L / s, col);
    };
    // U+2573 passes both tests and gets both diagonals.
    if (r == 0x2571 || r == 0x2573) line(x1, y0, x0, y1);
    if (r == 0x2572 || r == 0x2573) line(x0, y0, x1, y1);
    return;
  }
  std::array<int, 4> a = boxArms(r);
  if (a == std::array<int, 4>{}) return;
  drawArms(fill, a, x0, y0, x1, y1, mx, my, L);
}

}  // namespace vexa::terminal
