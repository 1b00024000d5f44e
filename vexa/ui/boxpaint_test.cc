/*
 * Checks the operations the painter writes into a scene for gradients, shadows, borders, stripes
 * and dividers. Some tests call the painter directly, on an operation built by hand or straight
 * into the scene, between frames of an empty window. Others declare elements, run a frame and
 * compare the operations that the window's scene then holds. Expected coordinates are device
 * pixels, so in a window of scale 2 a length given in points shows up doubled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vexa/ui/list.h"
#include "vexa/ui/paint_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::opRow;
using testing::opsAre;
using testing::paintWindow;

const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
// The same two colours in the scene's own type, for comparison with finished operations.
const scene::Color sred{255, 0, 0, 255}, sblue{0, 0, 255, 255};

// A painter between frames of an empty window, at a scale.
struct bench {
  // The first frame runs here, before a test can ask for the painter.
  explicit bench(float scale = 1) : win([](Context&) {}, 400, 300, scale) { win.frame(); }
  paintWindow win;
  Painter& p() { return win.painter(); }
  // Sets the rectangle alone, so whatever else a test reads from the operation was written by the
  // gradient call.
  scene::Op op(scene::Rect r) {
    scene::Op o;
    o.Rect = r;
    return o;
  }
};

// For a linear gradient, Gradient holds the start x and y, then the end x and y of its line.
float length(const scene::Op& o) { return std::hypot(o.Gradient[2] - o.Gradient[0], o.Gradient[3] - o.Gradient[1]); }

TEST(UIBoxPaint, LinearGradientGeometry) {
  bench b;
  struct row {
    const char* name;
    scene::Rect r;
    float angle, start, end;
    // The gradient line's start and end point. Start and end both 0 give the full line, here 0 to
    // 100. With both at 0.25 the line starts at x = 25 and would have no length, so its end is put
    // half a pixel further, at 25.5.
    scene::Vec4 want;
  } rows[] = {
      {"90 degrees", {0, 0, 100, 20}, 90, 0, 0, {0, 10, 100, 10}},
      {"0 degrees runs upwards", {0, 0, 10, 40}, 0, 0, 0, {5, 40, 5, 0}},
      {"hard edge at a quarter", {0, 0, 100, 20}, 90, 0.25f, 0.25f, {25, 10, 25.5f, 10}},
      {"end before start: hard edge at the start", {0, 0, 100, 20}, 90, 0.5f, 0.2f, {50, 10, 50.5f, 10}},
  };
  for (const row& r : rows) {
    scene::Op o = b.op(r.r);
    b.p().gradient(o, LinearGradient{red, blue, r.angle, r.start, r.end, false, {}});
    EXPECT_EQ(o.Paint, scene::PaintLinear) << r.name;
    for (int i = 0; i < 4; i++) EXPECT_NEAR(o.Gradient[static_cast<size_t>(i)], r.want[static_cast<size_t>(i)], 1e-4) << r.name << " " << i;
    EXPECT_EQ(o.Color, sred) << r.name;
    EXPECT_EQ(o.Color2, sblue) << r.name;
  }
  scene::Op diag = b.op({0, 0, 10, 10});
  b.p().gradient(diag, LinearGradient{red, blue, 45, 0, 0, true, {}});
  // At 45 degrees the line is w·sin + h·cos long: 10·(0.7071 + 0.7071) = 14.14, the diagonal of
  // the square box.
  EXPECT_NEAR(length(diag), 10 * (std::sin(M_PI / 4) + std::cos(M_PI / 4)), 1e-4);
  EXPECT_EQ(diag.Paint, scene::PaintOklab);
}

TEST(UIBoxPaint, StopsAreCappedAndNeverGoBack) {
  bench b;
  std::vector<GradientStop> many;
  // 40 stops spread evenly from 0 to 1, more than an operation keeps.
  for (int i = 0; i < 40; i++) many.push_back({red, static_cast<float>(i) / 39});
  scene::Op o = b.op({0, 0, 100, 100});
  b.p().gradient(o, LinearGradient{{}, {}, 90, 0, 0, false, many});
  EXPECT_EQ(o.Paint, scene::PaintLinearStops);
  // Stops holds a begin and an end index into the scene's stop list, so the difference is the
  // number of stops kept.
  EXPECT_EQ(o.Stops[1] - o.Stops[0], 32);
  scene::Op p = b.op({0, 0, 100, 100});
  // The second stop lies before the first. It is raised from 0.2 to 0.5, which keeps the positions
  // from falling; the third stays at 0.8.
  b.p().gradient(p, LinearGradient{{}, {}, 90, 0, 0, true, {{red, 0.5f}, {blue, 0.2f}, {red, 0.8f}}});
  EXPECT_EQ(p.Paint, scene::PaintLinearStopsOklab);
  const auto& st = b.win.scene.Stops;
  ASSERT_EQ(p.Stops[1] - p.Stops[0], 3);
  EXPECT_EQ(st[static_cast<size_t>(p.Stops[0])].At, 0.5f);
  EXPECT_EQ(st[static_cast<size_t>(p.Stops[0]) + 1].At, 0.5f);
  EXPECT_EQ(st[static_cast<size_t>(p.Stops[0]) + 2].At, 0.8f);
  scene::Op thin = b.op({0, 0, 0.4f, 0.2f});
  b.p().gradient(thin, LinearGradient{{}, {}, 90, 0, 0, false, {{red, 0}, {blue, 1}}});
  EXPECT_NEAR(length(thin), 0.5f, 1e-5) << "a line shorter than half a pixel gets half a pixel";
}

TEST(UIBoxPaint, ConicAndRadialGradients) {
  bench b(2);
  scene::Op r = b.op({0, 0, 100, 50});
  // With no centre given, the middle of the box (50, 25) is used. Radius 0 asks for the distance
  // to the farthest corner, about 55.9.
  b.p().radial(r, RadialGradient{{{red, 0}, {blue, 1}}, {}, 0, false});
  EXPECT_EQ(r.Paint, scene::PaintRadial);
  EXPECT_NEAR(r.Gradient[2], std::sqrt(50.0 * 50 + 25 * 25), 1e-3) << "the farthest corner";
  scene::Op off = b.op({0, 0, 100, 50});
  // The centre is a fraction of the box: 0.1 of 100 gives x = 10, so the farthest corner is 90
  // across and 25 down from it.
  b.p().radial(off, RadialGradient{{{red, 0}}, {0.1f, 0.5f}, 0, true});
  EXPECT_EQ(off.Paint, scene::PaintRadialOklab);
  EXPECT_NEAR(off.Gradient[0], 10, 1e-4);
  EXPECT_NEAR(off.Gradient[2], std::sqrt(90.0 * 90 + 25 * 25), 1e-3);
  scene::Op sized = b.op({0, 0, 100, 50});
  b.p().radial(sized, RadialGradient{{{red, 0}}, {}, 10, false});
  EXPECT_EQ(sized.Gradient[2], 20) << "a radius in points, scaled";
  scene::Op c = b.op({10, 20, 100, 50});
  b.p().conic(c, ConicGradient{{{red, 0}, {blue, 1}}, {}, 90, false});
  EXPECT_EQ(c.Paint, scene::PaintConic);
  // The centre includes the box's origin: 10 + 50 = 60 and 20 + 25 = 45. The angle is stored in
  // radians.
  EXPECT_EQ(c.Gradient, (scene::Vec4{60, 45, 90 * 3.1415927f / 180, 0}));
}

TEST(UIBoxPaint, Shadows) {
  bench b;
  // The third corner is square, to show that spread leaves it square while the others change.
  const float round6[4] = {6, 6, 0, 6};
  // Shadows are appended to the scene, so n, n + 1 and n + 2 are the indices of the three drawn
  // below.
  size_t n = b.win.scene.Ops.size();
  b.p().shadow(Rect{10, 10, 50, 50}, round6, shadow{0, 0, 4, -10, red, false});
  const scene::Op& o = b.win.scene.Ops[n];
  EXPECT_EQ(o.Radii, (scene::Radii{0, 0, 0, 0})) << "spread -10 squares a radius of 6; a square corner stays square";
  // A spread of -10 moves every side in by 10: the origin goes from 10 to 20 and the size from 50
  // to 30.
  EXPECT_EQ(o.Rect, (scene::Rect{20, 20, 30, 30}));
  b.p().shadow(Rect{10, 10, 50, 50}, round6, shadow{0, 0, 4, 3, red, false});
  EXPECT_EQ(b.win.scene.Ops[n + 1].Radii, (scene::Radii{9, 9, 0, 9}));
  const float none[4] = {0, 0, 0, 0};
  b.p().insetShadow(Rect{0, 0, 20, 40}, none, none, shadow{0, 0, 2, 12, red, true});
  const scene::Op& in = b.win.scene.Ops[n + 2];
  EXPECT_TRUE(in.Inset);
  // The spread of 12 is taken off both sides: the height is 40 - 24 = 16, while the width would be
  // 20 - 24 = -4 and is held at 0.
  EXPECT_EQ(in.Rect, (scene::Rect{12, 12, 0, 16})) << "the doubled spread swallows the width: 0, never negative";
  const float border[4] = {0, 0, 0, 0};
  b.p().insetShadow(Rect{0, 0, 0, 40}, none, border, shadow{0, 0, 2, 1, red, true});
  EXPECT_EQ(b.win.scene.Ops.size(), n + 3) << "an empty padding box emits nothing";
}

TEST(UIBoxPaint, BordersInDevicePixels) {
  // Captured by reference: the callback runs again on each frame, so flipping the flag between
  // frames changes the first box without a new window.
  bool transparent = true;
  paintWindow win(
      [&](Context& ctx) {
        // Border widths become whole device pixels. At scale 2, 0.3 is 0.6 and is drawn as 1, 0
        // stays 0, 1.2 is 2.4 and is drawn as 2, and 2 is drawn as 4.
        Element e = Box(ctx).Size(50, 50).BorderWidth(0.3f, 0, 1.2f, 2).BorderColor(blue);
        if (!transparent) e.Background(red);
        Box(ctx).Left(60).Size(20, 20);  // transparent, no border: nothing
        Box(ctx).Left(90).Size(20, 20).Border(1, blue).BorderStyle(BorderDashed);
        LinearGradient g{red, blue, 90, 0, 0, false, {}};
        // This box takes two operations, the red fill and then the gradient border over it, so
        // three visible boxes give four operations.
        Box(ctx).Left(120).Size(20, 20).Background(red).BorderWidth(1.0f).BorderLinearGradient(g);
      },
      200, 100, 2);
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {{scene::OpFill, {0, 0, 100, 100}, {}, {}, scene::PaintSolid, {1, 0, 2, 4}},
                      {scene::OpFill, {180, 0, 40, 40}, {}, {}, scene::PaintSolid, {2, 2, 2, 2}},
                      {scene::OpFill, {240, 0, 40, 40}, {}, sred},
                      {scene::OpFill, {240, 0, 40, 40}, {}, {}, scene::PaintLinearStops, {2, 2, 2, 2}}}));
  EXPECT_TRUE(win.scene.Ops[1].Dashed);
  const scene::Op& g = win.scene.Ops[3];
  EXPECT_TRUE(g.BorderPaint);
  EXPECT_EQ(g.BorderColor, (scene::Color{255, 255, 255, 255}));
  EXPECT_EQ(g.Stops[1] - g.Stops[0], 2) << "two colours become two stops";
  transparent = false;
  win.frame();
  EXPECT_EQ(win.scene.Ops[0].Color, sred);
}

TEST(UIBoxPaint, Stripes) {
  paintWindow win([&](Context& ctx) { Box(ctx).Size(40, 40).Background(blue).Stripes(red, 0.2f, 3, 90); }, 100, 100, 2);
  win.frame();
  ASSERT_EQ(win.scene.Ops.size(), 1u);
  const scene::Op& o = win.scene.Ops[0];
  EXPECT_EQ(o.Paint, scene::PaintStripes);
  EXPECT_EQ(o.Color, sred);
  EXPECT_EQ(o.Color2, sblue);
  EXPECT_NEAR(o.Gradient[0], 0, 1e-6);
  EXPECT_EQ(o.Gradient[1], 1);
  // 0.2 points at scale 2 are 0.4 pixels, raised to 0.5. The 6.5 below is that width plus the gap
  // of 3 points, 6 pixels.
  EXPECT_EQ(o.Gradient[2], 0.5f) << "at least half a pixel wide";
  EXPECT_EQ(o.Gradient[3], 6.5f);
}

TEST(UIBoxPaint, DividersStayOnTheirLine) {
  bool reverse = false;
  paintWindow win([&](Context& ctx) {
    // Children are 40 wide and don't shrink, so a third would need 120 of the 100 available and
    // wraps to the next line.
    Element row = Flex(ctx).Size(100, 60).Row().Wrap().Dividers(1, blue);
    if (reverse) row.Reverse();
    row.Children([&] {
      for (int i = 0; i < 4; i++) Flex(ctx).Size(40, 20).Shrink(0);  // two per line
    });
    // The column starts at y = 60, below the row. Its first visible child ends at 70, and the
    // divider of 2 is centred there, from 69 to 71.
    Flex(ctx).Size(100, 100).Column().Dividers(2, red).Children([&] {
      Flex(ctx).Size(100, 10);
      Flex(ctx).Size(100, 10).Hidden(true);
      Flex(ctx).Size(100, 10);
    });
  });
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {{scene::OpFill, {40, 0, 1, 60}, {}, sblue},
                      {scene::OpFill, {40, 0, 1, 60}, {}, sblue},
                      {scene::OpFill, {0, 69, 100, 2}, {}, sred}}))
      << "one per line of the wrapped row (across the row's height), none between the lines; hidden children are "
         "skipped";
  EXPECT_FALSE(win.scene.Ops[0].Continuous);
  // Reversed, the first child takes the right end, so the two children of a line meet at 100 - 40
  // = 60 instead of 40.
  reverse = true;
  win.frame();
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {{scene::OpFill, {60, 0, 1, 60}, {}, sblue},
                      {scene::OpFill, {60, 0, 1, 60}, {}, sblue},
                      {scene::OpFill, {0, 69, 100, 2}, {}, sred}}))
      << "reversed children meet from the other side";
}

TEST(UIBoxPaint, ListDividersRunBetweenRowsButNotAfterTheLast) {
  // Declared before the window because the callback uses its address on every frame.
  ListState ls;
  paintWindow win([&](Context& ctx) {
    List(ctx, &ls, 3, [&](int) { Flex(ctx).Height(20); }).Width(100).Height(200).Gap(4).Dividers(2, blue);
  });
  win.frame();
  // Rows are 20 high with a gap of 4. The first gap runs from 20 to 24, so a divider of 2 centred
  // in it starts at 21; the next row adds 24, giving 45.
  ASSERT_TRUE(opsAre(win.scene, 0,
                     {{scene::OpPushClip, {0, 0, 100, 200}},
                      {scene::OpFill, {0, 21, 100, 2}, {}, sblue},
                      {scene::OpFill, {0, 45, 100, 2}, {}, sblue},
                      {scene::OpPopClip}}))
      << "half the gap below rows 0 and 1; the last row has none";
}

}  // namespace
}  // namespace vexa::ui
