#include "vexa/internal/vec/vec.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vexa::vec {
namespace {

using Poly = std::vector<std::pair<float, float>>;

std::vector<uint8_t> fill(Rasterizer& z, int w, int h, const std::vector<Poly>& polys, bool evenOdd) {
  z.Reset(w, h);
  for (const Poly& p : polys) {
    z.MoveTo(p[0].first, p[0].second);
    for (size_t i = 1; i < p.size(); ++i) z.LineTo(p[i].first, p[i].second);
    z.ClosePath();
  }
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0xAA);
  if (evenOdd) {
    z.MaskEvenOdd(out, w);
  } else {
    z.Mask(out, w);
  }
  return out;
}

std::vector<uint8_t> rect(int w, int h, float x0, float y0, float x1, float y1, bool evenOdd = false) {
  Rasterizer z;
  return fill(z, w, h, {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, evenOdd);
}

TEST(Rasterizer, Squares) {
  for (bool eo : {false, true}) {
    auto m = rect(4, 4, 1, 1, 3, 3, eo);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        bool in = x >= 1 && x <= 2 && y >= 1 && y <= 2;
        EXPECT_EQ(m[y * 4 + x], in ? 255 : 0) << x << "," << y << " evenodd " << eo;
      }
    }
  }
  auto half = rect(3, 1, 0.5f, 0, 1.5f, 1);
  EXPECT_EQ(half[0], 128);
  EXPECT_EQ(half[1], 128);
  EXPECT_EQ(half[2], 0);
}

TEST(Rasterizer, OutsideAndPartlyLeft) {
  auto left = rect(4, 4, -10, 0, -2, 4);
  for (uint8_t v : left) EXPECT_EQ(v, 0);
  // From far left into the mask: the part inside is fully covered, the rest untouched.
  auto part = rect(4, 2, -1000, 0, 2.5f, 2);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(part[y * 4 + 0], 255);
    EXPECT_EQ(part[y * 4 + 1], 255);
    EXPECT_EQ(part[y * 4 + 2], 128);
    EXPECT_EQ(part[y * 4 + 3], 0);
  }
  // Above, below and right of the mask.
  for (auto m : {rect(4, 4, 0, -5, 4, -1), rect(4, 4, 0, 5, 4, 9), rect(4, 4, 5, 0, 9, 4)}) {
    for (uint8_t v : m) EXPECT_EQ(v, 0);
  }
}

// A column that is not a number (a degenerate transform upstream) spoils its own shape's
// coverage, but never the rasteriser: an edge from it to a column well inside the mask, either
// way round, is drawn through the checked pieces and every byte stays written.
TEST(Rasterizer, ColumnThatIsNotANumber) {
  const float nan = std::nanf("");
  Rasterizer z;
  for (const Poly& p : {Poly{{nan, 2}, {20, 20}, {20, 2}}, Poly{{20, 2}, {nan, 20}, {20, 20}},
                        Poly{{10, 4}, {12, 30}, {nan, 30}, {nan, 4}}}) {
    for (bool evenOdd : {false, true}) {
      auto out = fill(z, 32, 32, {p}, evenOdd);
      EXPECT_EQ(std::count(out.begin(), out.end(), 0xAA), 0);
    }
  }
}

// Rows and columns past the floats (a collapsed transform upstream) are no number either
// once multiplied out: an upright edge from infinitely far above keeps its column, and no
// edge reaches the quick pieces with a running column that is not a number.
TEST(Rasterizer, CoordinatesPastTheFloats) {
  const float inf = INFINITY;
  Rasterizer z;
  for (const Poly& p : {Poly{{20, -inf}, {20, 2}, {inf, 2}}, Poly{{4, -inf}, {4, 20}, {20, 20}},
                        Poly{{10, 4}, {12, 30}, {inf, inf}}, Poly{{-inf, 2}, {20, -inf}, {20, 2}},
                        Poly{{3e38f, 3}, {-3e38f, 30}, {20, 2}}}) {
    for (bool evenOdd : {false, true}) {
      auto out = fill(z, 32, 32, {p}, evenOdd);
      EXPECT_EQ(std::count(out.begin(), out.end(), 0xAA), 0);
    }
  }
  // An edge of a height below the floats' normal range has a slope past them: its columns,
  // both well inside the mask, would step out to infinity within the row.
  for (const Poly& p : {Poly{{4, 1e-39f}, {20, 2e-39f}, {20, 10}, {4, 10}}, Poly{{20, 1e-39f}, {4, 3e-39f}, {4, 10}}}) {
    auto out = fill(z, 32, 32, {p}, false);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xAA), 0);
  }
  // The upright edge from far above covers its columns like one from the top row.
  auto far = fill(z, 8, 4, {{{2, -inf}, {6, -inf}, {6, 4}, {2, 4}}}, false);
  EXPECT_EQ(far, rect(8, 4, 2, 0, 6, 4));
}

TEST(Rasterizer, WindingRules) {
  Poly a{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  Poly rev(a.rbegin(), a.rend());
  Rasterizer z;
  auto same = fill(z, 4, 4, {a, a}, false);
  auto sameEO = fill(z, 4, 4, {a, a}, true);
  auto opp = fill(z, 4, 4, {a, rev}, false);
  auto oppEO = fill(z, 4, 4, {a, rev}, true);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(same[i], 255);
    EXPECT_EQ(sameEO[i], 0);
    EXPECT_EQ(opp[i], 0);
    EXPECT_EQ(oppEO[i], 0);
  }
  // Coverage 1.5 under even-odd: a full square and a half-pixel one on top.
  auto m = fill(z, 1, 1, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}}, true);
  EXPECT_EQ(m[0], 128);
}

TEST(Rasterizer, HorizontalAndOpenPaths) {
  Rasterizer z;
  z.Reset(4, 4);
  z.MoveTo(0, 2);
  z.LineTo(4, 2);
  z.ClosePath();
  std::vector<uint8_t> m(16, 7);
  z.Mask(m, 4);
  for (uint8_t v : m) EXPECT_EQ(v, 0);

  // An open subpath is closed by the reader, and reading twice gives the same bytes.
  z.Reset(4, 4);
  z.MoveTo(1, 1);
  z.LineTo(3, 1);
  z.LineTo(3, 3);
  z.LineTo(1, 3);
  EXPECT_TRUE(z.Open());
  std::vector<uint8_t> a(16), b(16);
  z.Mask(a, 4);
  EXPECT_FALSE(z.Open());
  z.Mask(b, 4);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, rect(4, 4, 1, 1, 3, 3));

  // MoveTo closes the previous subpath.
  z.Reset(4, 4);
  z.MoveTo(1, 1);
  z.LineTo(3, 1);
  z.LineTo(3, 3);
  z.LineTo(1, 3);
  z.MoveTo(10, 10);
  z.Mask(b, 4);
  EXPECT_EQ(a, b);
}

TEST(Rasterizer, StrideAndReuse) {
  Rasterizer z;
  z.Reset(64, 64);
  size_t cap = z.Capacity();
  z.MoveTo(0, 0);
  z.LineTo(64, 0);
  z.LineTo(64, 64);
  z.LineTo(0, 64);
  z.ClosePath();
  // A smaller mask after a larger one reuses the storage and sees none of the old cells.
  z.Reset(3, 2);
  EXPECT_EQ(z.Capacity(), cap);
  z.MoveTo(1, 0);
  z.LineTo(2, 0);
  z.LineTo(2, 2);
  z.LineTo(1, 2);
  std::vector<uint8_t> m(2 * 8, 9);
  z.Mask(m, 8);
  std::vector<uint8_t> want{0, 255, 0, 9, 9, 9, 9, 9, 0, 255, 0, 9, 9, 9, 9, 9};
  EXPECT_EQ(m, want);
}

// A straight quadratic is one segment; curves are cut by their second differences.
TEST(Rasterizer, Curves) {
  Rasterizer z;
  auto withQuad = [&](float bx, float by) {
    z.Reset(8, 8);
    z.MoveTo(0, 0);
    z.QuadTo(bx, by, 8, 8);
    z.LineTo(0, 8);
    std::vector<uint8_t> m(64);
    z.Mask(m, 8);
    return m;
  };
  Rasterizer ref;
  auto tri = fill(ref, 8, 8, {{{0, 0}, {8, 8}, {0, 8}}}, false);
  EXPECT_EQ(withQuad(4, 4), tri);

  // A wildly curved cubic is cut into 100 segments, no more: the same 100 chords drawn as
  // lines give the same mask, and the pen lands on the end point.
  const float wild[4][2] = {{100, 0}, {1e4f, 0}, {-1e4f, 200}, {100, 200}};
  auto chordsOf = [&](int n) {
    z.Reset(200, 200);
    z.MoveTo(wild[0][0], wild[0][1]);
    for (int i = 1; i <= n; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
      float b[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
      z.LineTo(b[0] * wild[0][0] + b[1] * wild[1][0] + b[2] * wild[2][0] + b[3] * wild[3][0],
               b[0] * wild[0][1] + b[1] * wild[1][1] + b[2] * wild[2][1] + b[3] * wild[3][1]);
    }
    std::vector<uint8_t> m(200 * 200);
    z.Mask(m, 200);
    return m;
  };
  z.Reset(200, 200);
  z.MoveTo(wild[0][0], wild[0][1]);
  z.CubeTo(wild[1][0], wild[1][1], wild[2][0], wild[2][1], wild[3][0], wild[3][1]);
  EXPECT_EQ(z.PenX(), 100);
  EXPECT_EQ(z.PenY(), 200);
  std::vector<uint8_t> wildMask(200 * 200);
  z.Mask(wildMask, 200);
  auto hundred = chordsOf(100);
  for (int i = 0; i < 200 * 200; ++i) ASSERT_NEAR(wildMask[i], hundred[i], 1) << i;
  EXPECT_NE(chordsOf(150), hundred);

  // A quarter circle of radius 20: its second differences give sqrt(3 * sqrt(84.5)) = 5.25,
  // so six segments; the same six chords drawn as lines give the same mask.
  const float k = 0.5522847498f, r = 20, c = 25;
  const float q[4][2] = {{c + r, c}, {c + r, c + k * r}, {c + k * r, c + r}, {c, c + r}};
  z.Reset(50, 50);
  z.MoveTo(c, c);
  z.LineTo(q[0][0], q[0][1]);
  z.CubeTo(q[1][0], q[1][1], q[2][0], q[2][1], q[3][0], q[3][1]);
  std::vector<uint8_t> curve(2500), chords(2500);
  z.Mask(curve, 50);
  z.Reset(50, 50);
  z.MoveTo(c, c);
  z.LineTo(q[0][0], q[0][1]);
  for (int i = 1; i <= 6; ++i) {
    float t = i / 6.0f, u = 1 - t;
    float bx[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
    z.LineTo(bx[0] * q[0][0] + bx[1] * q[1][0] + bx[2] * q[2][0] + bx[3] * q[3][0],
             bx[0] * q[0][1] + bx[1] * q[1][1] + bx[2] * q[2][1] + bx[3] * q[3][1]);
  }
  z.Mask(chords, 50);
  for (int i = 0; i < 2500; ++i) ASSERT_NEAR(curve[i], chords[i], 1) << i;
}

// FreeType's gray rasteriser as the reference, on polygons whose vertices lie on its 1/64
// grid so both see the same geometry.
struct FreeType {
  FT_Library lib = nullptr;
  FreeType() { EXPECT_EQ(FT_Init_FreeType(&lib), 0); }
  ~FreeType() { FT_Done_FreeType(lib); }

  std::vector<uint8_t> fill(int w, int h, const std::vector<Poly>& polys, bool evenOdd) {
    std::vector<FT_Vector> pts;
    std::vector<char> tags;
    std::vector<short> ends;
    for (const Poly& p : polys) {
      for (auto [x, y] : p) {
        pts.push_back({static_cast<FT_Pos>(std::lround(x * 64)), static_cast<FT_Pos>(std::lround((h - y) * 64))});
        tags.push_back(FT_CURVE_TAG_ON);
      }
      ends.push_back(static_cast<short>(pts.size() - 1));
    }
    FT_Outline o{};
    o.n_contours = static_cast<short>(ends.size());
    o.n_points = static_cast<short>(pts.size());
    o.points = pts.data();
    o.tags = tags.data();
    o.contours = ends.data();
    o.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : 0;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
    FT_Bitmap bm{};
    bm.rows = h;
    bm.width = w;
    bm.pitch = w;
    bm.buffer = out.data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    EXPECT_EQ(FT_Outline_Get_Bitmap(lib, &o, &bm), 0);
    return out;
  }
};

// The union of polygons by the non-zero or even-odd rule, measured along n lines per pixel
// row: on each, the parts inside are found from the sorted crossings and their lengths added
// to the pixels they pass. Off the exact coverage by at most 1/(2n) per level edge.
std::vector<uint8_t> unionAlongLines(int w, int h, const std::vector<Poly>& polys, bool evenOdd, int n) {
  std::vector<double> cov(static_cast<size_t>(w) * h, 0);
  std::vector<std::pair<double, int>> xs;
  for (int y = 0; y < h; ++y) {
    for (int k = 0; k < n; ++k) {
      double ys = y + (k + 0.5) / n;
      xs.clear();
      for (const Poly& p : polys) {
        for (size_t i = 0; i < p.size(); ++i) {
          auto [ax, ay] = p[i];
          auto [bx, by] = p[(i + 1) % p.size()];
          if (ay == by || ys < std::min(ay, by) || ys >= std::max(ay, by)) continue;
          xs.push_back({ax + (ys - ay) * (bx - ax) / (by - ay), by > ay ? 1 : -1});
        }
      }
      std::sort(xs.begin(), xs.end());
      int wind = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        wind += xs[i].second;
        if (evenOdd ? (wind & 1) == 0 : wind == 0) continue;
        double a = std::max(xs[i].first, 0.0), b = std::min(xs[i + 1].first, static_cast<double>(w));
        for (int x = static_cast<int>(std::floor(a)); x < b; ++x) {
          cov[static_cast<size_t>(y * w + x)] += (std::min(b, x + 1.0) - std::max(a, static_cast<double>(x))) / n;
        }
      }
    }
  }
  std::vector<uint8_t> out(cov.size());
  for (size_t i = 0; i < cov.size(); ++i) out[i] = static_cast<uint8_t>(std::lround(255 * std::min(1.0, cov[i])));
  return out;
}

// Random polygons that cross themselves and each other: their union, and FreeType's gray
// rasteriser (whose summed areas are exact where no parts share a pixel) in the rows where no
// parts share a cell. The polygons' vertices lie on FreeType's 1/64 grid so both see the same
// geometry.
TEST(Rasterizer, MatchesTheUnionAndFreeTypeOnRandomPolygons) {
  FreeType ft;
  std::mt19937 rng(12345);
  const int w = 48, h = 40;
  std::uniform_int_distribution<int> coord(-6 * 64, 54 * 64);  // partly outside the mask
  std::uniform_int_distribution<int> count(3, 12), contours(1, 3);
  Rasterizer z;
  // FreeType keeps its cell areas in 1/256 pixel units, so where many edges cross one pixel
  // its own rounding adds up: a level or two everywhere, three at a rare crowded pixel.
  size_t pixels = 0, offByThree = 0, sharedRows = 0;
  for (int iter = 0; iter < 300; ++iter) {
    std::vector<Poly> polys;
    for (int c = contours(rng); c > 0; --c) {
      Poly p;
      for (int n = count(rng); n > 0; --n) p.push_back({coord(rng) / 64.0f, coord(rng) / 64.0f});
      polys.push_back(p);
    }
    for (bool eo : {false, true}) {
      auto ours = fill(z, w, h, polys, eo);
      auto ref = ft.fill(w, h, polys, eo);
      int worst = 0;
      for (int y = 0; y < h; ++y) {
        if (z.Shared(y)) {
          ++sharedRows;
          continue;
        }
        for (int x = 0; x < w; ++x) {
          int d = std::abs(ours[static_cast<size_t>(y * w + x)] - ref[static_cast<size_t>(y * w + x)]);
          worst = std::max(worst, d);
          if (d > 2) ++offByThree;
          ++pixels;
        }
      }
      ASSERT_LE(worst, 3) << "polygon set " << iter << " evenodd " << eo;
      if (iter % 5 == 0) {
        auto want = unionAlongLines(w, h, polys, eo, 128);
        for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], want[i], 2) << "set " << iter << " evenodd " << eo << " pixel " << i;
      }
    }
  }
  EXPECT_LT(offByThree * 10000, pixels);
  EXPECT_GT(sharedRows, 0u);
}

// Random sets where a run of edges and the next one, joined at a vertex, also meet again in
// that vertex's pixel (further edges of the next run crossing back): the pixel is shared.
TEST(Rasterizer, MatchesTheUnionWhereJoinedRunsMeetAgain) {
  std::mt19937 rng(777);
  const int w = 40, h = 32;
  std::uniform_real_distribution<float> coord(-4, 44);
  std::uniform_int_distribution<int> count(3, 14), contours(1, 4);
  Rasterizer z;
  for (int iter = 0; iter <= 627; ++iter) {
    std::vector<Poly> polys;
    for (int c = contours(rng); c > 0; --c) {
      Poly p;
      for (int n = count(rng); n > 0; --n) p.push_back({coord(rng), coord(rng)});
      polys.push_back(p);
    }
    if (iter != 59 && iter != 584 && iter != 609 && iter != 627) continue;
    for (bool eo : {false, true}) {
      auto ours = fill(z, w, h, polys, eo);
      auto want = unionAlongLines(w, h, polys, eo, 256);
      for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], want[i], 2) << "set " << iter << " evenodd " << eo << " pixel " << i;
    }
  }
}

// Polygons on the half-pixel grid: their vertices lie on pixel edges, where rows computed
// again may be cut between clusters of edges; a vertex there joins edges on both sides.
TEST(Rasterizer, MatchesTheUnionWithVerticesOnPixelEdges) {
  std::mt19937 rng(4);
  const int w = 40, h = 32;
  std::uniform_real_distribution<float> coord(-4, 44);
  std::uniform_int_distribution<int> count(3, 6), contours(1, 4);
  auto grid = [&] { return std::round(coord(rng) * 2) / 2; };
  Rasterizer z;
  for (int iter = 0; iter < 40; ++iter) {
    std::vector<Poly> polys;
    for (int c = contours(rng); c > 0; --c) {
      Poly p;
      for (int n = count(rng); n > 0; --n) p.push_back({grid(), grid()});
      polys.push_back(p);
    }
    for (bool eo : {false, true}) {
      auto ours = fill(z, w, h, polys, eo);
      auto want = unionAlongLines(w, h, polys, eo, 256);
      for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], want[i], 2) << "set " << iter << " evenodd " << eo << " pixel " << i;
    }
  }
}

// Slanted bands whose row pieces span one to three cells, starting at every fraction of a
// column around the ends of the 64-cell words of written-cell bits: the cells past a word's end
// are summed too.
TEST(Rasterizer, SlantedPiecesAcrossTheEndsOfWords) {
  const int w = 200, h = 16;
  Rasterizer z;
  for (float slope : {0.3f, 0.9f, 1.5f, 1.97f, -0.7f, -1.5f}) {
    for (float at : {60.1f, 61.55f, 62.4f, 62.95f, 63.7f, 126.3f, 127.8f}) {
      const float run = slope * static_cast<float>(h);
      const std::vector<Poly> polys = {{{at, 0}, {at + 9, 0}, {at + 9 + run, h}, {at + run, h}}};
      auto ours = fill(z, w, h, polys, false);
      auto want = unionAlongLines(w, h, polys, false, 256);
      for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_NEAR(ours[i], want[i], 2) << "slope " << slope << " at " << at << " pixel " << i % w << ", " << i / w;
      }
    }
  }
}

// Row by row, with the bytes outside the runs taken as 0, gives the mask's bytes, also for
// shapes whose rows hold far-apart pieces and for rows wider than 64 blocks of 64 cells.
TEST(Rasterizer, RowsMatchMask) {
  std::mt19937 rng(99);
  for (int w : {7, 300, 5000}) {
    std::uniform_real_distribution<float> x(-20, w + 20.0f), y(-5, 45);
    Rasterizer z;
    for (int iter = 0; iter < 30; ++iter) {
      std::vector<Poly> polys;
      for (int c = 0; c < 3; ++c) {
        Poly p;
        for (int n = 0; n < 4; ++n) p.push_back({x(rng), y(rng)});
        polys.push_back(p);
      }
      for (bool eo : {false, true}) {
        auto want = fill(z, w, 40, polys, eo);
        std::vector<uint8_t> row(w);
        std::pair<int, int> runs[Rasterizer::kMaxRuns];
        for (int r = 0; r < 40; ++r) {
          std::fill(row.begin(), row.end(), 0);
          int n = z.Row(r, eo, row.data(), runs);
          for (int i = 1; i < n; ++i) ASSERT_LT(runs[i - 1].second, runs[i].first);
          ASSERT_TRUE(std::equal(row.begin(), row.end(), want.begin() + r * w)) << "width " << w << " row " << r;
        }
      }
    }
  }
}

// Rows summed over only the cells the edges wrote give the bytes of rows summed cell by cell,
// for both rules, on curves, paths that cross themselves, slivers thinner than a pixel, huge
// and far-off coordinates, rows of wide blocks, and one rasteriser reused across sizes.
TEST(Rasterizer, WrittenCellsGiveTheBytesOfEveryCell) {
  struct shape {
    const char* name;
    int w, h;
    void (*draw)(Rasterizer&);
  };
  const shape shapes[] = {
      {"curves", 90, 70,
       [](Rasterizer& z) {
         z.MoveTo(5, 60);
         z.CubeTo(10, -30, 80, 100, 85, 10);
         z.QuadTo(40, 90, 5, 60);
         z.MoveTo(20, 20);
         z.CubeTo(70, 0, 0, 50, 60, 55);
       }},
      {"star", 128, 128,
       [](Rasterizer& z) {
         for (int i = 0; i < 5; ++i) {
           const double a = i * 4 * M_PI / 5;
           const float x = static_cast<float>(64 + 60 * std::cos(a)), y = static_cast<float>(64 + 60 * std::sin(a));
           i == 0 ? z.MoveTo(x, y) : z.LineTo(x, y);
         }
       }},
      {"opposite windings", 80, 60,
       [](Rasterizer& z) {
         z.MoveTo(5.3f, 5.1f), z.LineTo(70.7f, 5.1f), z.LineTo(70.7f, 50.2f), z.LineTo(5.3f, 50.2f);
         z.MoveTo(20.25f, 15.5f), z.LineTo(20.25f, 40.75f), z.LineTo(60.5f, 40.75f), z.LineTo(60.5f, 15.5f);
       }},
      {"slivers", 200, 40,
       [](Rasterizer& z) {
         z.MoveTo(1, 3), z.LineTo(199, 3.01f), z.LineTo(199, 3.02f), z.LineTo(1, 3.05f);
         z.MoveTo(10.5f, 0), z.LineTo(10.52f, 0), z.LineTo(180.3f, 39.9f), z.LineTo(180.28f, 39.9f);
         z.MoveTo(50, 10.2f), z.LineTo(150, 10.2f), z.LineTo(150, 10.2f), z.LineTo(50, 10.7f);
       }},
      {"huge and far", 120, 50,
       [](Rasterizer& z) {
         z.MoveTo(-3e9f, 5), z.LineTo(110.5f, 2), z.LineTo(4e9f, 48), z.LineTo(-1e30f, 45);
         z.MoveTo(-50, -1e8f), z.LineTo(60.3f, 1e8f), z.LineTo(61.9f, -1e8f);
       }},
      {"wide rows", 9000, 12,
       [](Rasterizer& z) {
         z.MoveTo(3.5f, 1.25f), z.CubeTo(3000, -8, 6000, 20, 8990.5f, 2.5f), z.LineTo(8000, 11), z.LineTo(100, 10.5f);
         z.MoveTo(4100.2f, 0), z.LineTo(4100.4f, 12), z.LineTo(4300, 6);
       }},
  };
  Rasterizer spans, every;
  every.SumEveryCell(true);
  for (int pass = 0; pass < 2; ++pass) {
    for (const shape& sh : shapes) {
      for (bool eo : {false, true}) {
        std::vector<uint8_t> got(static_cast<size_t>(sh.w) * sh.h), want(got.size());
        for (Rasterizer* z : {&spans, &every}) {
          z->Reset(sh.w, sh.h);
          sh.draw(*z);
          std::vector<uint8_t>& out = z == &spans ? got : want;
          eo ? z->MaskEvenOdd(out, sh.w) : z->Mask(out, sh.w);
        }
        ASSERT_EQ(got, want) << sh.name << (eo ? " even-odd" : " non-zero") << " pass " << pass;
        EXPECT_GT(*std::max_element(got.begin(), got.end()), 0) << sh.name;
      }
    }
  }
}

TEST(Rasterizer, SamePixelsFromTwoThreads) {
  std::vector<Poly> star;
  Poly p;
  for (int i = 0; i < 10; ++i) {
    double a = i * 4 * M_PI / 5 / 2 * 2;
    p.push_back({static_cast<float>(64 + 60 * std::cos(a)), static_cast<float>(64 + 60 * std::sin(a))});
  }
  star.push_back(p);
  Rasterizer z0;
  auto want = fill(z0, 128, 128, star, true);
  std::vector<uint8_t> got[2];
  std::thread t[2];
  for (int i = 0; i < 2; ++i) {
    t[i] = std::thread([&, i] {
      Rasterizer z;
      for (int k = 0; k < 20; ++k) got[i] = fill(z, 128, 128, star, true);
    });
  }
  for (auto& th : t) th.join();
  EXPECT_EQ(got[0], want);
  EXPECT_EQ(got[1], want);
}

}  // namespace
}  // namespace vexa::vec
