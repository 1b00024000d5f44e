#include "vexa/plugins/terminal/boxdraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

struct pixRect {
  int x0, y0, x1, y1;
};

// Characters drawn by the CPU renderer in white on transparent; the alpha of each pixel.
struct boxImage {
  int w = 0, h = 0;
  std::vector<int> alpha;
  int at(int x, int y) const { return alpha[static_cast<size_t>(y * w + x)]; }
};

boxImage drawCells(const std::vector<std::pair<char32_t, ui::Rect>>& cells, float scale, int w, int h) {
  scene::Scene s;
  s.Reset(w, h, {});
  s.Scale = scale;
  text::System& sys = fixtureText();
  sys.BeginFrame();
  useAtlases(s, sys);
  sceneCanvas p(s, sys, scale, {});
  for (const auto& [r, cell] : cells) drawBox(p, r, cell, rgb(255, 255, 255));
  sys.EndFrame();
  auto img = raster::NewImage(w, h);
  raster::Render(*img, s);
  boxImage out{w, h, std::vector<int>(static_cast<size_t>(w * h))};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out.alpha[static_cast<size_t>(y * w + x)] = img->Row(y)[4 * x + 3];
  }
  return out;
}

// Every pixel opaque inside one of the rectangles and clear outside them all.
void expectExactly(const boxImage& img, const std::vector<pixRect>& rects, const std::string& what) {
  int wrong = 0;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      bool in = false;
      for (const pixRect& r : rects) in = in || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
      if (img.at(x, y) != (in ? 255 : 0) && wrong++ < 5) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << img.at(x, y) << ", want " << (in ? 255 : 0);
      }
    }
  }
}

// A cell of 8 x 16 points at each scale: its pixel size, the light width L and the light
// line's left and top edges.
struct geometry {
  float scale;
  int w, h, L, lx, ly;
};
constexpr geometry kScales[] = {
    {1, 8, 16, 1, 3, 7},
    {1.25f, 10, 20, 1, 4, 9},
    {1.5f, 12, 24, 2, 5, 11},
    {2, 16, 32, 2, 7, 15},
};

TEST(BoxDrawing, LinesAndDoubleLinesSnapToDevicePixels) {
  for (const geometry& g : kScales) {
    const int w = g.w, h = g.h, L = g.L, lx = g.lx, ly = g.ly;
    std::string at = " at scale " + std::to_string(g.scale);
    ui::Rect cell{0, 0, 8, 16};
    // Two horizontal lines side by side join into one.
    expectExactly(drawCells({{U'\u2500', cell}, {U'\u2500', {8, 0, 8, 16}}}, g.scale, 2 * w, h),
                  {{0, ly, 2 * w, ly + L}}, "\u2500" + at);
    expectExactly(drawCells({{U'\u2502', cell}, {U'\u2502', {0, 16, 8, 16}}}, g.scale, w, 2 * h),
                  {{lx, 0, lx + L, 2 * h}}, "\u2502" + at);
    // ╬: four inner corners.
    expectExactly(drawCells({{U'\u256c', cell}}, g.scale, w, h),
                  {{lx - L, 0, lx, ly},
                   {lx + L, 0, lx + 2 * L, ly},
                   {lx - L, ly + L, lx, h},
                   {lx + L, ly + L, lx + 2 * L, h},
                   {0, ly - L, lx, ly},
                   {0, ly + L, lx, ly + 2 * L},
                   {lx + L, ly - L, w, ly},
                   {lx + L, ly + L, w, ly + 2 * L}},
                  "\u256c" + at);
    // ╔: the outer corner reaches the far edges of both double lines, the inner one meets them.
    expectExactly(drawCells({{U'\u2554', cell}}, g.scale, w, h),
                  {{lx - L, ly - L, lx, h},
                   {lx + L, ly + L, lx + 2 * L, h},
                   {lx - L, ly - L, w, ly},
                   {lx + L, ly + L, w, ly + 2 * L}},
                  "\u2554" + at);
    // ╒: two horizontal lines from the light line's left edge, the light line from the lower one.
    expectExactly(drawCells({{U'\u2552', cell}}, g.scale, w, h),
                  {{lx, ly + L, lx + L, h}, {lx, ly - L, w, ly}, {lx, ly + L, w, ly + 2 * L}}, "\u2552" + at);
    // ┏: heavy lines are 2L thick, centred on the light line's centre (whole pixels when L is even).
    if (L % 2 == 0) {
      expectExactly(drawCells({{U'\u250f', cell}}, g.scale, w, h),
                    {{lx - L / 2, ly - L / 2, lx + 3 * L / 2, h}, {lx - L / 2, ly - L / 2, w, ly + 3 * L / 2}},
                    "\u250f" + at);
    }
  }
}

TEST(BoxDrawing, SextantsRoundEachEdge) {
  struct sextantCase {
    float scale;
    char32_t r;
    std::vector<pixRect> want;
  };
  // 8 x 16 points: at scale 1 the rows are 0, 5, 11, 16 and the columns 0, 4, 8; at 1.25,
  // 0, 7, 13, 20 and 0, 5, 10.
  sextantCase cases[] = {
      {1, U'\U0001FB00', {{0, 0, 4, 5}}},
      {1, U'\U0001FB3B', {{4, 0, 8, 5}, {0, 5, 8, 16}}},
      {1, U'\U0001FB14', {{4, 0, 8, 5}, {0, 5, 4, 11}, {0, 11, 4, 16}}},
      {1.25f, U'\U0001FB00', {{0, 0, 5, 7}}},
      {1.25f, U'\U0001FB28', {{0, 0, 10, 7}, {5, 7, 10, 13}, {5, 13, 10, 20}}},
  };
  for (const sextantCase& c : cases) {
    int w = static_cast<int>(std::round(8 * c.scale)), h = static_cast<int>(std::round(16 * c.scale));
    expectExactly(drawCells({{c.r, {0, 0, 8, 16}}}, c.scale, w, h), c.want, "sextant");
  }
}

TEST(BoxDrawing, BlocksAndShades) {
  // 8 x 16 pixels at scale 1.
  struct blockCase {
    char32_t r;
    std::vector<pixRect> want;
  };
  blockCase cases[] = {
      {U'\u2580', {{0, 0, 8, 8}}},    {U'\u2582', {{0, 12, 8, 16}}},  {U'\u2588', {{0, 0, 8, 16}}},
      {U'\u258c', {{0, 0, 4, 16}}},   {U'\u258f', {{0, 0, 1, 16}}},   {U'\u2590', {{4, 0, 8, 16}}},
      {U'\u2594', {{0, 0, 8, 2}}},    {U'\u2595', {{7, 0, 8, 16}}},   {U'\u2599', {{0, 0, 4, 8}, {0, 8, 8, 16}}},
      {U'\u259e', {{4, 0, 8, 8}, {0, 8, 4, 16}}},
  };
  for (const blockCase& c : cases) {
    expectExactly(drawCells({{c.r, {0, 0, 8, 16}}}, 1, 8, 16), c.want, "block");
  }
  // Shades: the whole cell with the colour's alpha times 1/4, 2/4, 3/4.
  const int want[] = {64, 128, 192};
  for (int k = 0; k < 3; ++k) {
    boxImage img = drawCells({{static_cast<char32_t>(0x2591 + k), {0, 0, 8, 16}}}, 2, 16, 32);
    for (int y = 0; y < 32; y += 7) {
      for (int x = 0; x < 16; x += 5) EXPECT_NEAR(img.at(x, y), want[k], 1) << k;
    }
  }
}

TEST(BoxDrawing, PathsForArcsDiagonalsAndPowerline) {
  // A filled right triangle: the left edge is covered, the right corners are not.
  boxImage tri = drawCells({{U'\ue0b0', {0, 0, 8, 16}}}, 2, 16, 32);
  EXPECT_EQ(tri.at(0, 1), 255);
  EXPECT_EQ(tri.at(0, 30), 255);
  EXPECT_EQ(tri.at(15, 0), 0);
  EXPECT_EQ(tri.at(15, 31), 0);
  EXPECT_GT(tri.at(14, 16), 100);
  // Its outline leaves the inside empty.
  boxImage line = drawCells({{U'\ue0b1', {0, 0, 8, 16}}}, 2, 16, 32);
  EXPECT_EQ(line.at(3, 16), 0);
  EXPECT_GT(line.at(14, 16), 0);
  // A diagonal crosses the centre; the cross draws both.
  boxImage cross = drawCells({{U'\u2573', {0, 0, 8, 16}}}, 2, 16, 32);
  EXPECT_GT(cross.at(8, 16), 100);
  EXPECT_GT(cross.at(1, 2), 0);
  EXPECT_GT(cross.at(14, 2), 0);
  // ╭ (radius half the cell width) starts at the bottom on the vertical centre line and ends on the right at the horizontal one.
  boxImage arc = drawCells({{U'\u256d', {0, 0, 8, 16}}}, 2, 16, 32);
  EXPECT_EQ(arc.at(7, 31), 255);
  EXPECT_EQ(arc.at(15, 16), 255);
  EXPECT_EQ(arc.at(10, 10), 0);
  EXPECT_EQ(arc.at(0, 0), 0);
  // The dashed line is the font's, so nothing here.
  boxImage dash = drawCells({{U'\u2504', {0, 0, 8, 16}}}, 2, 16, 32);
  for (int v : dash.alpha) EXPECT_EQ(v, 0);
}

TEST(BoxDrawing, ArmsTable) {
  EXPECT_EQ(boxArms(U'\u2500'), (std::array<int, 4>{0, 1, 0, 1}));
  EXPECT_EQ(boxArms(U'\u254b'), (std::array<int, 4>{2, 2, 2, 2}));
  EXPECT_EQ(boxArms(U'\u256c'), (std::array<int, 4>{3, 3, 3, 3}));
  EXPECT_EQ(boxArms(U'\u257f'), (std::array<int, 4>{2, 0, 1, 0}));
  EXPECT_EQ(boxArms(U'\u2504'), (std::array<int, 4>{}));
  EXPECT_EQ(boxArms(U'\u2571'), (std::array<int, 4>{}));
  EXPECT_EQ(boxArms(U'a'), (std::array<int, 4>{}));
}

}  // namespace
}  // namespace vexa::terminal
