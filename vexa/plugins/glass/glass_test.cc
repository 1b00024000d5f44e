/*
 * Checks the glass and blur effects and the scroll edge at three levels. Formulas are compared
 * with values worked out independently, evaluators are fed hand-made backdrops through Begin and
 * Color, and whole windows are run to inspect the recorded scene or the rendered pixels.
 * Parameters reach an evaluator through Begin, so tests that change an op call it again before
 * asking for colours.
 */
#include "vexa/plugins/glass/glass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "vexa/internal/raster/raster.h"
#include "vexa/internal/scene/scene.h"
#include "vexa/ui/paint_test.h"
#include "vexa/ui/theme.h"

namespace vexa::glass {
namespace {

// A backdrop of one colour (premultiplied), w × h texels over the frame's (0, 0).
scene::BackdropImage uniform(scene::Vec4 c, int w = 4, int h = 4) {
  // Transform and Down keep their defaults, so a test can give sample points in the frame's own
  // coordinates.
  scene::BackdropImage b;
  b.Area = scene::IntRect::XYWH(0, 0, w, h);
  b.W = w, b.H = h;
  for (int i = 0; i < w * h; i++) b.Pix.insert(b.Pix.end(), c.begin(), c.end());
  return b;
}

// Covers the early return (at the bezel's end, beyond it, and with no bezel, which would otherwise
// divide by 0), the clamp of negative depths, and the curve between.
TEST(Glass, Lens) {
  EXPECT_EQ(lens(5, 5), 0);
  EXPECT_EQ(lens(7, 5), 0);
  EXPECT_EQ(lens(1, 0), 0);
  EXPECT_NEAR(lens(0, 5), 1, 1e-5) << "largest at the outer edge";
  EXPECT_NEAR(lens(-3, 5), 1, 1e-5);
  // The deviation of a ray refracted into glass of index 1.5 at a surface turned by θ, over its
  // value at grazing incidence.
  const double grazing = std::tan(std::numbers::pi / 2 - std::asin(1 / 1.5));
  float last = 1;
  // Recomputed with real angles in double precision, where lens works with sines and cosines
  // alone; agreement to 1e-5 checks the trigonometric shortcut as well as its constant.
  for (float t : {0.5f, 1.0f, 2.0f, 3.0f, 4.5f}) {
    double u = 1 - t / 5.0, a = std::pow(1 - std::pow(u, 4), 0.75), b = u * u * u;
    double theta = std::atan2(b, a);
    double want = std::tan(theta - std::asin(std::sin(theta) / 1.5)) / grazing;
    EXPECT_NEAR(lens(t, 5), want, 1e-5) << t;
    EXPECT_LT(lens(t, 5), last) << "falls towards the inside";
    last = lens(t, 5);
  }
}

// Sets rect and radii directly, without Begin, because normal reads nothing else. Radius 8 acts as
// 12 here: at (11, 21) the point is 49 and 29 from the centre, so it lies 11 past both corner
// limits, 38 and 18, and the normal is the exact diagonal.
TEST(Glass, Normal) {
  pixels p;
  p.rect = {10, 20, 100, 60};
  p.radii = {8, 8, 8, 8};
  struct tc {
    float x, y, nx, ny;
  } cases[] = {
      {60, 21, 0, -1},    // middle of the top side
      {60, 79, 0, 1},     // of the bottom
      {11, 50, -1, 0},    // of the left
      {109, 50, 1, 0},
      {11, 21, -float(std::numbers::sqrt2) / 2, -float(std::numbers::sqrt2) / 2},  // the corner's diagonal
  };
  for (const tc& c : cases) {
    auto n = p.normal(c.x, c.y);
    EXPECT_NEAR(n[0], c.nx, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(n[1], c.ny, 1e-5) << c.x << "," << c.y;
  }
  // With radius 0 an inside point never enters the corner branch. (30, 30) is 10 from the right
  // and from the bottom, and the tie goes to the vertical direction.
  pixels sq;
  sq.rect = {0, 0, 40, 40};
  auto n = sq.normal(30, 30);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[1], 1) << "square corners: the diagonal takes (0, sign of y)";
  n = sq.normal(10, 10);
  EXPECT_EQ(n[1], -1);
}

// Takes the steps of Color apart: the centre lies beyond the rim's reach of 3 × 2 pixels and shows
// tone and tint alone, while points half a pixel inside an edge add the rim.
TEST(Glass, ToneTintAndRim) {
  pixels p;
  scene::EffectOp op;
  op.Blur = 12;
  op.Params[0] = {0, 0, 0.5f, 2};        // no bezel, rim 0.5 of width 2
  op.Params[1] = {1, 0, 0, 0};           // no tint
  op.Params[2] = {0.2f, 0.8f, 1, 1};     // lightness into [0.2, 0.8], linear
  op.Params[3] = {0, 1, 0, 0};           // light from below
  p.Begin(op, {0, 0, 40, 40}, {});
  EXPECT_EQ(p.m.blur, 12);
  EXPECT_TRUE(p.toneLinear);
  scene::BackdropImage grey = uniform({0.5f, 0.5f, 0.5f, 1});
  // Lightness 0.5 maps to 0.2 + 0.6 × 0.5 = 0.5, so this grey comes through unchanged and later
  // differences are due to the rim.
  scene::Vec4 c = p.Color(20, 20, &grey);
  EXPECT_NEAR(c[0], 0.5f, 1e-5);
  EXPECT_EQ(c[3], 1) << "the glass is opaque";
  // Pure red has lightness 0.2126 and maps to 0.3276. Adding 0.6 × 0.7874 gives 0.8 for red, and
  // subtracting 0.6 × 0.2126 gives 0.2 for green: the extremes of a channel land on the ends of
  // the range.
  auto red = p.tone({1, 0, 0});
  float l = 0.2126f, t = 0.2f + 0.6f * l;
  EXPECT_NEAR(red[0], t + 0.6f * (1 - l), 1e-5);
  EXPECT_NEAR(red[1], std::max(t - 0.6f * l, 0.0f), 1e-5);

  // At the bottom edge the rim lights with the normal facing the light.
  c = p.Color(20, 39.5f, &grey);
  // Depth 0.5 over width 2 is 0.25, so the rim's strength is 0.5 × exp(-0.0625) = 0.47. Facing the
  // light, 0.5 rises to about 0.735; across it the target is 0 and 0.5 falls to about 0.265.
  float rim = 0.5f * std::exp(-0.25f * 0.25f);
  EXPECT_NEAR(c[0], 0.5f + (1 - 0.5f) * rim, 1e-4);
  c = p.Color(39.5f, 20, &grey);
  EXPECT_NEAR(c[0], 0.5f * (1 - rim), 1e-4) << "a side across the light darkens";

  op.Params[1] = {1, 0, 0, 0.5f};
  op.Params[2] = {0, 1, 2, 1};
  // Begin again: the evaluator holds copies of the parameters and would go on using the old ones,
  // and the table for curve 2 is filled here.
  p.Begin(op, {0, 0, 40, 40}, {});
  EXPECT_FALSE(p.toneLinear);
  // Includes 0 and 1, the ends of the table, and values that fall between entries. Steps of 1/1024
  // keep the interpolation error for this curve far below the tolerance.
  for (float v : {0.0f, 0.1f, 0.37f, 0.5f, 0.93f, 1.0f}) {
    EXPECT_NEAR(p.tone({v, v, v})[0], 1 - (1 - v) * (1 - v), 1e-5) << "the curve, through the table: " << v;
  }
  // Grey 0.5 becomes 1 - 0.5² = 0.75 before the tint, then goes half way to 1 in red (0.875) and
  // half way to 0 in green (0.375).
  c = p.Color(20, 20, &grey);
  EXPECT_NEAR(c[0], 0.75f + 0.25f * 0.5f, 1e-4) << "tinted half way to red";
  EXPECT_NEAR(c[1], 0.75f * 0.5f, 1e-4);
}

TEST(Glass, RefractionShiftsTheSample) {
  // A backdrop dark on the left and light on the right; near the left edge the bezel bends
  // the view inwards, to the lighter side.
  scene::BackdropImage b;
  b.Area = scene::IntRect::XYWH(0, 0, 40, 1);
  b.W = 40, b.H = 1;
  for (int x = 0; x < 40; x++) {
    float v = float(x) / 40;
    b.Pix.insert(b.Pix.end(), {v, v, v, 1});
  }
  pixels p;
  scene::EffectOp op;
  op.Params[0] = {6, 3, 0, 0};
  // Range 0 to 1, curve 1 and saturation 1 leave the grey as it is, so Color can be compared
  // directly with a plain sample.
  op.Params[2] = {0, 1, 1, 1};
  // The pane spans x from 10 to 30 and is tall, with y = 0.5 at its middle; near the left edge the
  // normal is therefore purely horizontal.
  p.Begin(op, {10, -50, 20, 101}, {});
  float plain = b.Sample(10.5f, 0.5f)[0];
  EXPECT_GT(p.Color(10.5f, 0.5f, &b)[0], plain);
  // The point is 0.5 deep. The outward normal is (-1, 0) and is subtracted, which moves the sample
  // to the right by the refraction times the lens value.
  float shift = 3 * lens(0.5f, 6);
  EXPECT_NEAR(p.Color(10.5f, 0.5f, &b)[0], b.Sample(10.5f + shift, 0.5f)[0], 1e-5);
  EXPECT_NEAR(p.Color(20.5f, 0.5f, &b)[0], b.Sample(20.5f, 0.5f)[0], 1e-6) << "inside the bezel nothing bends";
}

TEST(Glass, BlurWeightsAndSamples) {
  blurPixels p;
  scene::EffectOp op;
  op.Params[0] = {0, 0, 0, 0};
  op.Params[1] = {5, 5, -1, 0};
  p.Begin(op, {}, {});
  // The blur is 5 whatever the position, and (5 + 1) / (0 + 1) = 6 is clamped to 1. The line has
  // no length, which also tests that case.
  for (float x : {-100.0f, 0.0f, 37.0f}) EXPECT_EQ(p.weight(x, x), 1) << "band (-1, 0): weight 1 everywhere";
  op.Params[0] = {0, 0, 100, 0};
  op.Params[1] = {0, 10, 0, 10};
  p.Begin(op, {}, {});
  // Half way along the line the blur is 5 of 10, so the weight is 0.5; y = 7 is at right angles to
  // the line and has no effect. Beyond the ends the position is clamped.
  EXPECT_NEAR(p.weight(50, 7), 0.5f, 1e-6);
  EXPECT_EQ(p.weight(-20, 0), 0);
  EXPECT_EQ(p.weight(200, 0), 1);
  EXPECT_EQ(p.Color(-20, 0, nullptr), (scene::Vec4{0, 0, 0, 0})) << "no weight, nothing";

  // A 2 × 2 backdrop: outside it the nearest edge texels, between texels a blend.
  scene::BackdropImage b;
  b.Area = scene::IntRect::XYWH(10, 10, 2, 2);
  b.W = 2, b.H = 2;
  // Red and green above, blue and fully transparent below, so each corner can be told from the
  // others and alpha varies too.
  b.Pix = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(sampleRGBA(b, -50, -50), (scene::Vec4{1, 0, 0, 1}));
  EXPECT_EQ(sampleRGBA(b, 90, -50), (scene::Vec4{0, 1, 0, 1}));
  EXPECT_EQ(sampleRGBA(b, -50, 90), (scene::Vec4{0, 0, 1, 1}));
  EXPECT_EQ(sampleRGBA(b, 90, 90), (scene::Vec4{0, 0, 0, 0}));
  // (11, 11) is where the four texels meet and each counts a quarter: every colour appears once,
  // giving 0.25, and alpha is set in three of four, giving 0.75.
  scene::Vec4 mid = sampleRGBA(b, 11, 11);
  for (float v : mid) EXPECT_FLOAT_EQ(v, v == mid[3] ? 0.75f : 0.25f);
  auto rgb = b.Sample(10.7f, 11.2f);
  scene::Vec4 rgba = sampleRGBA(b, 10.7f, 11.2f);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(rgba[size_t(i)], rgb[size_t(i)]) << "the renderer's sample, with alpha";
}

// Blurring an even colour leaves it as it was, so the expected value needs the tone alone. Red
// goes from 0.784 to 0.925 by the tone, and covered 82.45 % by the bar's 0.201 it ends near 0.328,
// about 84 of 255.
TEST(Glass, BlurToneThroughTheRenderer) {
  // A hard scroll edge's level over an opaque backdrop, drawn by the CPU renderer: the toned
  // backdrop covered 82.45 % by the bar colour.
  const ui::Color bg{40, 120, 200, 255};
  edgeLevel level = hardEdgeLevel(bg, 1);
  scene::Scene s;
  s.Reset(40, 20, {});
  s.Effects.push_back({.Effect = &blurEffect(), .Blur = level.blur, .Params = level.params});
  s.Ops = {{.Kind = scene::OpFill, .Rect = {0, 0, 40, 20}, .Color = {200, 60, 20, 255}},
           {.Kind = scene::OpEffect, .Rect = {0, 0, 40, 10}, .Start = 0}};
  raster::Renderer r;
  r.Render(s);
  std::vector<uint8_t> rgba = r.Image.RGBA();
  // Column 20, row 5: the middle of the effect's 40 × 10 area, away from its edges.
  const uint8_t* px = &rgba[size_t(5 * 40 + 20) * 4];
  float c[3] = {200 / 255.0f, 60 / 255.0f, 20 / 255.0f};
  float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  for (int i = 0; i < 3; i++) {
    // The factor 1.25 is one plus the boost of 0.25 in the level's third vector.
    float toned = std::clamp(l + (c[i] - l) * 1.25f + 0.03f, 0.0f, 1.0f);
    float want = toned + (level.params[3][size_t(i)] - toned) * 0.8245f;
    // Three steps of 255 leave room for rounding to bytes on the way.
    EXPECT_NEAR(px[i] / 255.0f, want, 3 / 255.0f) << "channel " << i;
  }
  EXPECT_EQ(px[3], 255);
}

TEST(Glass, Effects) {
  const scene::Effect& g = glassEffect();
  const scene::Effect& b = blurEffect();
  EXPECT_EQ(g.Name, "glass");
  EXPECT_EQ(b.Name, "blur");
  EXPECT_EQ(&g, &glassEffect()) << "made once";
  for (const scene::Effect* e : {&g, &b}) {
    EXPECT_TRUE(e->Backdrop);
    // Finding the entry function also proves that the shader was read, because a name that cannot
    // be read yields empty source.
    EXPECT_NE(e->Metal.Source.find("effect("), std::string::npos) << e->Name;
    EXPECT_NE(e->HLSL.Source.find("effect("), std::string::npos) << e->Name;
    EXPECT_NE(e->GLSL.find("effect("), std::string::npos) << e->Name;
    EXPECT_TRUE(e->HLSL.Compiled.empty());
    ASSERT_TRUE(e->Pixels);
    EXPECT_NE(e->Pixels(), nullptr);
  }
  // Both effects share one builder, so the evaluator's type shows that each got its own factory.
  EXPECT_NE(dynamic_cast<pixels*>(g.Pixels().get()), nullptr);
  EXPECT_NE(dynamic_cast<blurPixels*>(b.Pixels().get()), nullptr);
}

TEST(Glass, ScrollEdgeValues) {
  EXPECT_EQ((ScrollEdge{true, true, {}}.String()), "scroll-edge hard bottom");
  EXPECT_EQ((ScrollEdge{false, false, {}}.String()), "scroll-edge soft");
  EXPECT_EQ((ScrollEdge{true, false, {}}.String()), "scroll-edge hard");
  // The developer tools ask the material, not the scroll edge, for its name.
  std::shared_ptr<const ui::Material> m = std::make_shared<ScrollEdge>(false, true);
  EXPECT_EQ(m->String(), "scroll-edge soft bottom");
  // 255 × 0.85 = 216.75 rounds up to 217, while 100 × 0.85 is 85.
  EXPECT_EQ(softEdgeAlpha({10, 20, 30, 255}), 217);
  EXPECT_EQ(softEdgeAlpha({10, 20, 30, 100}), 85);

  edgeLevel e = hardEdgeLevel({51, 102, 153, 255}, 2);
  EXPECT_FLOAT_EQ(e.blur, 12.8f);
  EXPECT_EQ(e.params[0], (scene::Vec4{0, 0, 0, 0}));
  EXPECT_EQ(e.params[1], (scene::Vec4{12.8f, 12.8f, -1, 0}));
  EXPECT_EQ(e.params[2], (scene::Vec4{0.25f, 0.03f, 0.8245f, 0}));
  // The lightness of (0.2, 0.4, 0.6) is 0.3719, so red becomes 0.3719 - 0.1719 × 0.947 + 0.03 =
  // 0.2391.
  EXPECT_NEAR(e.params[3][0], 0.23911f, 1e-4) << "a little less saturated, a little lighter";
  EXPECT_EQ(e.params[3][3], 1);
  EXPECT_EQ(e.params[4], (scene::Vec4{0, 0, 0, 0}));
  EXPECT_EQ(hardEdgeLevel({255, 255, 255, 255}, 1).params[3][1], 1) << "clamped";

  struct tc {
    bool bottom;
    float scale;
    bool dark;
    ui::Rect want;
    ui::Color c;
  } cases[] = {
      {false, 1, false, {10, 60, 100, 1}, {0, 0, 0, 13}},  // 26 halved at scale 1
      {false, 2, false, {10, 60, 100, 0.5f}, {0, 0, 0, 26}},
      {false, 2, true, {10, 60, 100, 0.5f}, {255, 255, 255, 18}},
      {true, 1, true, {10, 19, 100, 1}, {255, 255, 255, 9}},
      {true, 3, false, {10, 19.5f, 100, 0.5f}, {0, 0, 0, 26}},  // at least half a unit
  };
  // The line lies outside the box: from y = 60 downwards for a top bar, or ending at y = 20 for a
  // bottom one.
  for (const tc& c : cases) {
    hairline h = edgeHairline({10, 20, 100, 40}, c.bottom, c.scale, c.dark);
    EXPECT_EQ(h.r, c.want) << c.scale << " " << c.bottom;
    EXPECT_EQ(h.c, c.c) << c.scale << " " << c.dark;
  }
}

// Four different radii, one of them 0, would expose corners taken in the wrong order. The square
// corner still has its curve, so the count stays at ten: a move, four lines, four curves and a
// close.
TEST(Glass, RoundedPath) {
  ui::Path p = roundedPath({10, 20, 100, 50}, {0, 10, 20, 5});
  EXPECT_EQ(p.Bounds(), (ui::Rect{10, 20, 100, 50}));
  const auto& c = p.cmds();
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0].pts[0], (ui::Point{10, 20})) << "a square top-left corner";
  EXPECT_EQ(c[1].pts[0], (ui::Point{100, 20}));
  EXPECT_EQ(c[2].op, ui::pathCubic);
  EXPECT_EQ(c[2].pts[2], (ui::Point{110, 30}));
  EXPECT_FLOAT_EQ(c[2].pts[0].X, 100 + 5.523f);
  EXPECT_EQ(c[4].pts[2], (ui::Point{90, 70}));
  EXPECT_EQ(c[6].pts[2], (ui::Point{10, 65}));
  EXPECT_EQ(c[9].op, ui::pathClose);
  // Filled, it covers the box less its rounded corners.
  ui::flatPath f;
  ui::flatten(p, f, 1);
  double area = 0;
  auto s = f.sub(0);
  // The shoelace sum gives twice the signed area, hence the absolute value and the halving below.
  // The corners take away 0.2146 × 525, about 113, of the box's 5000.
  for (size_t i = 0; i < s.size(); i++) {
    const ui::Point &a = s[i], &b = s[(i + 1) % s.size()];
    area += double(a.X) * b.Y - double(b.X) * a.Y;
  }
  double corners = (1 - std::numbers::pi / 4) * (10 * 10 + 20 * 20 + 5 * 5);
  EXPECT_NEAR(std::fabs(area) / 2, 100 * 50 - corners, 2.5) << "less what the chords cut off";
}

// A window with one box whose background is the scroll edge.
struct edgeWindow {
  // The callback reads edge and radii through this whenever it runs, so a test can change them and
  // call frame again. The object must stay where it was built, since the callback keeps its
  // address.
  ScrollEdge edge;
  std::array<float, 4> radii{};
  ui::testing::paintWindow win;
  explicit edgeWindow(float scale)
      : win([this](ui::Context& ctx) {
          ui::testing::Box(ctx).Absolute().Left(10).Top(20).Size(100, 30)
              .Radius(radii[0], radii[1], radii[2], radii[3]).Material(std::make_shared<ScrollEdge>(edge));
        }, 200, 100, scale) {}
};

TEST(Glass, SoftEdgeFadesTheThemeBackground) {
  edgeWindow w(1);
  w.win.frame();
  ASSERT_EQ(w.win.scene.Ops.size(), 1u);
  const scene::Op& op = w.win.scene.Ops[0];
  EXPECT_EQ(op.Paint, scene::PaintLinear);
  EXPECT_EQ(op.Color, (scene::Color{255, 255, 255, 217})) << "the light theme's white at 85 %";
  EXPECT_EQ(op.Color2, (scene::Color{255, 255, 255, 0}));
  EXPECT_LT(op.Gradient[1], op.Gradient[3]) << "from the top down";
  w.edge.Bottom = true;
  w.edge.Background = ui::Color{0, 0, 255, 100};
  w.win.frame();
  // Looked up anew, because the reference taken before may no longer hold once another frame has
  // been recorded.
  const scene::Op& up = w.win.scene.Ops[0];
  EXPECT_EQ(up.Color, (scene::Color{0, 0, 255, 85}));
  EXPECT_GT(up.Gradient[1], up.Gradient[3]) << "from the bottom up";
  // Uneven corners: the rounded outline as a path, its mask painted by the gradient.
  w.radii = {8, 0, 0, 0};
  w.win.frame();
  ASSERT_EQ(w.win.scene.Ops.size(), 1u);
  EXPECT_EQ(w.win.scene.Ops[0].Kind, scene::OpGlyphs);
  EXPECT_EQ(w.win.scene.Ops[0].Paint, scene::PaintLinear);
}

// Two ops are expected, the frosted band first and then the hairline. At scale 2 the line starts
// at y = 50, is 0.5 units high and so becomes one device pixel at y = 100.
TEST(Glass, HardEdgeBlursAndDrawsAHairline) {
  struct row {
    float scale;
    bool bottom, dark;
    scene::Rect line;
    scene::Color c;
  };
  // The box is (10, 20, 100, 30); the hairline is one device pixel, at least half a unit.
  const row rows[] = {
      {2, false, false, {20, 100, 200, 1}, {0, 0, 0, 26}},
      {1, false, false, {10, 50, 100, 1}, {0, 0, 0, 13}},
      {1, true, false, {10, 19, 100, 1}, {0, 0, 0, 13}},
      {2, false, true, {20, 100, 200, 1}, {255, 255, 255, 18}},
  };
  for (const row& r : rows) {
    edgeWindow w(r.scale);
    w.edge.Hard = true;
    w.edge.Bottom = r.bottom;
    if (r.dark) w.win.rt.dark = w.win.rt.darkKnown = true, w.win.rt.themeOK = false;
    w.win.frame();
    const scene::Scene& s = w.win.scene;
    ASSERT_EQ(s.Ops.size(), 2u);
    EXPECT_EQ(s.Ops[0].Kind, scene::OpEffect);
    EXPECT_EQ(s.Ops[0].Rect, (scene::Rect{10 * r.scale, 20 * r.scale, 100 * r.scale, 30 * r.scale}));
    ASSERT_EQ(s.Effects.size(), 1u);
    EXPECT_EQ(s.Effects[0].Effect, &blurEffect());
    // The edge has no colour of its own here, so the expected level starts from the background of
    // the theme in force.
    ui::Color bg = r.dark ? ui::DarkTheme().Background : ui::LightTheme().Background;
    edgeLevel level = hardEdgeLevel(bg, r.scale);
    EXPECT_EQ(s.Effects[0].Blur, 6.4f * r.scale);
    EXPECT_EQ(s.Effects[0].Params, level.params);
    EXPECT_EQ(s.Ops[1].Rect, r.line) << "scale " << r.scale << (r.bottom ? " bottom" : "");
    EXPECT_EQ(s.Ops[1].Color, r.c);
  }
}

// The hard edge drawn by the CPU renderer over red stripes: the band shows the blurred backdrop
// mostly covered by the toned white bar, the hairline below it is darker than the page.
TEST(Glass, HardEdgePixels) {
  ui::testing::paintWindow win(
      [](ui::Context& ctx) {
        ctx.Root().Background(ui::Color{255, 255, 255, 255});
        for (int i = 0; i < 10; i++) {
          ui::testing::Box(ctx).Absolute().Left(float(i) * 10).Top(0).Size(5, 60).Background(ui::Color{255, 0, 0, 255});
        }
        ui::testing::Box(ctx).Absolute().Left(0).Top(0).Size(100, 20).Material(std::make_shared<ScrollEdge>(true));
      },
      100, 60);
  win.frame();
  auto pix = win.render();
  auto at = [&](int x, int y) {
    const uint8_t* p = &pix[(size_t(y) * 100 + size_t(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Under the band: white bar over a blur of half red, half white.
  for (int x : {42, 47}) {
    auto c = at(x, 10);
    EXPECT_GE(c[0], 240) << x;
    EXPECT_GT(c[1], 190) << x;
    EXPECT_LT(c[1], 245) << x << ": some red shows through";
    EXPECT_EQ(c[1], c[2]);
  }
  EXPECT_NEAR(at(42, 10)[1], at(47, 10)[1], 3) << "blurred: stripes and gaps alike";
  EXPECT_EQ(at(47, 30), (std::array<int, 3>{255, 255, 255})) << "the page below";
  // Row 20 is the first below the band. Black at alpha 13 over the white page gives about 242, and
  // column 47 avoids the red stripes.
  EXPECT_LT(at(47, 20)[0], 255) << "the hairline";
  EXPECT_GT(at(47, 20)[0], 240) << "at half of alpha 26";
}

}  // namespace
}  // namespace vexa::glass
