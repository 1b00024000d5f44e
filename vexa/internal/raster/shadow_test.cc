// Shadows against closed-form references: square corners against the separable product of
// exact error functions, rounded corners against a brute-force convolution.

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/testutil.h"

namespace vexa::raster {
namespace {

using scene::Op;
using scene::Rect;

// Coverage (alpha / 255) of an opaque black shadow drawn alone on a transparent target.
std::unique_ptr<Image> shadowOnly(int w, int h, Op op) {
  scene::Scene s;
  s.Reset(w, h, {});
  op.Kind = scene::OpShadow;
  op.Color = {0, 0, 0, 255};
  s.Ops = {op};
  return testing::draw(s);
}

float alpha(const Image& img, int x, int y) { return float(img.Row(y)[4 * x + 3]) / 255; }

TEST(Shadows, SquareCornersAgainstTheErfProduct) {
  for (float blur : {4.0f, 10.0f, 25.0f}) {
    Rect r{30, 25, 40, 30};
    auto img = shadowOnly(100, 80, {.Rect = r, .Blur = blur});
    double sigma = blur / 2, k = 1 / (sigma * std::sqrt(2.0));
    double worst = 0;
    for (int y = 0; y < 80; y++) {
      for (int x = 0; x < 100; x++) {
        double dx = x + 0.5 - (r.X + r.W / 2), dy = y + 0.5 - (r.Y + r.H / 2);
        double fx = 0.5 * (std::erf(k * (dx + r.W / 2)) - std::erf(k * (dx - r.W / 2)));
        double fy = 0.5 * (std::erf(k * (dy + r.H / 2)) - std::erf(k * (dy - r.H / 2)));
        worst = std::max(worst, std::fabs(alpha(*img, x, y) - fx * fy));
      }
    }
    // The error budget: the four-point midpoint rule down y (measured at most 0.012, where the
    // integration interval is cut by the box's edge), the four-term erf (about 0.001 in x), the
    // 0.002 cut-off and the byte rounding (0.002): 0.015, about 4 levels.
    EXPECT_LT(worst, 0.015) << "blur " << blur;
  }
}

// The shadow of a rounded rectangle by brute force: its coverage sampled on a grid of 1/4
// pixel, blurred along rows and then columns with the exact Gaussian.
std::vector<double> bruteForce(int w, int h, Rect r, float radius, double sigma) {
  const int q = 4;
  int W = w * q, H = h * q;
  std::vector<double> cov(size_t(W) * H), tmp(size_t(W) * H);
  scene::Radii radii{radius, radius, radius, radius};
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      float px = (float(x) + 0.5f) / q, py = (float(y) + 0.5f) / q;
      cov[size_t(y) * W + x] = r.Contains(px, py) && scene::SDRoundRect(r, radii, px, py) <= 0 ? 1 : 0;
    }
  }
  int reach = int(std::ceil(4 * sigma * q));
  std::vector<double> g(size_t(2 * reach + 1));
  double sum = 0;
  for (int i = -reach; i <= reach; i++) sum += g[size_t(i + reach)] = std::exp(-(i / double(q)) * (i / double(q)) / (2 * sigma * sigma));
  for (double& v : g) v /= sum;
  for (int y = 0; y < H / 2 + reach && y < H; y++) {
    for (int x = 0; x < W / 2; x++) {
      double s = 0;
      for (int i = -reach; i <= reach; i++) {
        int xx = x + i;
        if (xx >= 0 && xx < W) s += g[size_t(i + reach)] * cov[size_t(y) * W + xx];
      }
      tmp[size_t(y) * W + x] = s;
    }
  }
  // Only the top-left quadrant: the shadow is symmetric.
  std::vector<double> out(size_t(w) * h);
  for (int y = 0; y < h / 2; y++) {
    for (int x = 0; x < w / 2; x++) {
      // The value at the pixel centre: between the two middle samples of the pixel.
      double acc = 0;
      for (int sy : {q / 2 - 1, q / 2}) {
        for (int sx : {q / 2 - 1, q / 2}) {
          int X = x * q + sx, Y = y * q + sy;
          double s = 0;
          for (int i = -reach; i <= reach; i++) {
            int yy = Y + i;
            if (yy >= 0 && yy < H) s += g[size_t(i + reach)] * tmp[size_t(yy) * W + X];
          }
          acc += s;
        }
      }
      out[size_t(y) * w + x] = acc / 4;
    }
  }
  return out;
}

TEST(Shadows, RoundedCornersAgainstABruteForceConvolution) {
  struct Case {
    float blur, radius;
  };
  for (Case c : {Case{6, 10}, Case{12, 6}, Case{16, 16}}) {
    Rect r{24, 20, 44, 36};
    int w = 92, h = 76;
    auto img = shadowOnly(w, h, {.Rect = r, .Radii = {c.radius, c.radius, c.radius, c.radius}, .Blur = c.blur});
    auto ref = bruteForce(w, h, r, c.radius, c.blur / 2);
    double worst = 0;
    for (int y = 0; y < h / 2; y++) {
      for (int x = 0; x < w / 2; x++) worst = std::max(worst, std::fabs(alpha(*img, x, y) - ref[size_t(y) * w + x]));
    }
    // Across each row the integration is exact (a shape is a union of row segments), so the
    // error is again the four-point rule down y, larger on rows whose half-width changes
    // within the interval (measured at most 0.024), plus the quarter-pixel sampling of the
    // reference's shape: 0.03, about 8 levels.
    EXPECT_LT(worst, 0.03) << "blur " << c.blur << " radius " << c.radius;
  }
}

TEST(Shadows, SharpShadowIsAFill) {
  Rect r{3.5f, 2.25f, 20, 12};
  scene::Radii radii{4, 4, 4, 4};
  auto sh = shadowOnly(30, 20, {.Rect = r, .Radii = radii, .Blur = 0.9f});
  scene::Scene s;
  s.Reset(30, 20, {});
  s.Ops = {testing::fillOp(r, {0, 0, 0, 255}, radii)};
  auto f = testing::draw(s);
  EXPECT_EQ(std::vector<uint8_t>(sh->Pix.begin(), sh->Pix.end()), std::vector<uint8_t>(f->Pix.begin(), f->Pix.end()));
}

TEST(Shadows, NotUnderTheCaster) {
  Rect card{20, 20, 40, 30};
  auto img = shadowOnly(80, 70, {.Rect = {card.X, card.Y + 6, card.W, card.H}, .Radii = {6, 6, 6, 6}, .Blur = 10,
                                 .Cast = {card.X + 0.5f, card.Y, card.W - 1, card.H}, .CastRadii = {6, 6, 6, 6}});
  shape caster = newShape({card.X + 0.5f, card.Y, card.W - 1, card.H}, {6, 6, 6, 6});
  for (int y = 20; y < 50; y++) {
    span sp = solidSpan(caster, float(y), float(y + 1));
    for (int x = sp.lo; x < sp.hi; x++) EXPECT_EQ(alpha(*img, x, y), 0) << x << "," << y;
  }
  // At the caster's half-covered edge column the shadow shows at about half strength, also
  // where the column lies inside the shadow's interior run.
  auto open = shadowOnly(80, 70, {.Rect = {card.X, card.Y + 6, card.W, card.H}, .Radii = {6, 6, 6, 6}, .Blur = 10});
  float half = alpha(*img, 20, 40), full = alpha(*open, 20, 40);
  EXPECT_GT(full, 0.3f);
  EXPECT_NEAR(half, full * 0.5f, 0.01f);
  // Below the caster the shadow is untouched.
  EXPECT_EQ(alpha(*img, 40, 55), alpha(*open, 40, 55));
}

// A sharp shadow around its caster (a hairline ring) is, pixel for pixel, the box's coverage
// less the caster's; under the caster's solid span it leaves the target alone.
TEST(Shadows, ASharpRingIsTheBoxLessItsCaster) {
  for (bool continuous : {false, true}) {
    SCOPED_TRACE(continuous ? "continuous corners" : "round corners");
    const Rect card{10.25f, 8.5f, 60, 24}, ring{card.X - 0.5f, card.Y - 0.5f, card.W + 1, card.H + 1};
    const scene::Radii cardR{6, 6, 6, 6}, ringR{6.5f, 6.5f, 6.5f, 6.5f};
    auto img = shadowOnly(90, 45, {.Rect = ring, .Radii = ringR, .Continuous = continuous, .Cast = card,
                                   .CastRadii = cardR});
    const shape box = opShape(ring, ringR, continuous), caster = opShape(card, cardR, continuous);
    int ringPixels = 0;
    for (int y = 0; y < 45; y++) {
      for (int x = 0; x < 90; x++) {
        const float want = pixelCoverage(box, x, y) * (1 - pixelCoverage(caster, x, y));
        EXPECT_NEAR(alpha(*img, x, y), want, 1.0f / 255 + 1e-4f) << x << "," << y;
        ringPixels += want > 0 ? 1 : 0;
      }
    }
    EXPECT_GT(ringPixels, 2 * 60) << "the ring is drawn";
    EXPECT_EQ(alpha(*img, 40, 20), 0) << "inside the caster";
  }
}

TEST(Shadows, ReachAndInteriors) {
  Rect r{40, 40, 60, 50};
  auto img = shadowOnly(140, 130, {.Rect = r, .Blur = 8});
  // More than 3σ (12 px) outside: nothing.
  EXPECT_EQ(alpha(*img, 27, 60), 0);
  EXPECT_EQ(alpha(*img, 70, 27), 0);
  EXPECT_GT(alpha(*img, 30, 60), 0);
  // Deep inside (more than 2.6·√2·σ from the vertical edges and 3σ from the horizontal ones):
  // exactly the vertical coverage, full here.
  EXPECT_EQ(alpha(*img, 70, 65), 1);
  EXPECT_FLOAT_EQ(gaussian(0, 1), 1 / 2.5066283f);
  EXPECT_NEAR(gaussian(0, 1), 0.398942, 1e-6);
  EXPECT_EQ(erfApprox(0), 0);
  EXPECT_NEAR(erfApprox(1), std::erf(1.0), 2e-3);
  EXPECT_EQ(erfApprox(-2), -erfApprox(2));
}

TEST(Shadows, InsetShadows) {
  // An empty hole: the whole box in the shadow colour.
  Op in{.Rect = {}, .Inset = true, .Blur = 6, .Cast = {10, 10, 30, 20}};
  auto img = shadowOnly(50, 40, in);
  EXPECT_EQ(alpha(*img, 25, 20), 1);
  EXPECT_EQ(alpha(*img, 10, 10), 1);
  EXPECT_EQ(alpha(*img, 9, 20), 0);
  // A hole in the middle: dark at the box's edges, clear in the middle, confined to the box.
  in.Rect = {14, 14, 22, 12};
  img = shadowOnly(50, 40, in);
  EXPECT_GT(alpha(*img, 10, 20), 0.5f);
  EXPECT_LT(alpha(*img, 25, 20), 0.05f);
  EXPECT_EQ(alpha(*img, 45, 20), 0);
  // Sharp: exactly the box minus the hole.
  in.Blur = 0;
  img = shadowOnly(50, 40, in);
  EXPECT_EQ(alpha(*img, 12, 20), 1);
  EXPECT_EQ(alpha(*img, 20, 20), 0);
}

// Row blends that take four, eight or sixteen pixels a step leave the bytes of blends a pixel at
// a time, across drop shadows, rings and inset shadows of many sizes, radii, blurs, sub-pixel
// offsets, casters, clips and colours, over a page whose rows now repeat and now change.
TEST(Shadows, VectorRowsGiveTheBytesOfPixelBlends) {
  struct Case {
    Rect r;
    float radius, blur;
    float dx, dy;  // the caster's offset from the shadow box, when cast
    bool cast, continuous, inset, clipped;
    scene::Color color;
  };
  const Case cases[] = {
      {{20, 16, 120, 60}, 0, 6, 0, -1, true, false, false, false, {0, 0, 0, 9}},
      {{20.25f, 16.5f, 117.5f, 61.25f}, 14, 6, 0, -1, true, false, false, false, {0, 0, 0, 18}},
      {{20, 16, 120, 60}, 14, 2, 0, -1, true, false, false, true, {0, 0, 0, 18}},
      {{33.75f, 22.5f, 20, 16}, 8, 7, 0, -2, true, false, false, false, {0, 0, 0, 26}},
      {{18, 14, 124, 70}, 12, 24, 0.5f, -8, true, true, false, false, {20, 40, 90, 120}},
      {{18, 14, 124, 70}, 6.5f, 0, 0, 0, true, false, false, true, {0, 0, 0, 15}},
      {{24.5f, 20.5f, 100, 50}, 10.5f, 0, 0, 0, false, false, true, false, {200, 30, 30, 200}},
      {{24, 20, 100, 50}, 9, 8, 0, 0, false, false, true, true, {0, 0, 0, 60}},
      {{40.5f, 30.25f, 60.5f, 30}, 30, 13.5f, 1.25f, 3, false, true, false, false, {255, 255, 255, 255}},
      {{-30, -20, 250, 160}, 20, 16, 0, -4, true, false, false, true, {10, 200, 120, 77}},
  };
  const int w = 170, h = 110;
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    scene::Scene s;
    s.Reset(w, h, {243, 244, 246, 255});
    // Bands of rows one to three tall, some translucent over a gradient.
    s.Ops.push_back({.Kind = scene::OpFill, .Rect = {0, 0, float(w), float(h)}, .Color = {250, 250, 252, 255},
                     .Paint = scene::PaintLinear, .Color2 = {40, 60, 200, 255}, .Gradient = {0, 0, float(w), float(h)}});
    for (int y = 0, k = 0; y < h; k++) {
      const int tall = 1 + k % 3;
      s.Ops.push_back(testing::fillOp({0, float(y), float(w), float(tall)},
                                      {uint8_t(230 - 7 * (k % 5)), uint8_t(232 + k % 4), 240, uint8_t(k % 4 == 0 ? 120 : 255)}));
      y += tall + k % 2;
    }
    const scene::Radii rr{c.radius, c.radius, c.radius, c.radius};
    if (c.clipped) s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = {10.5f, 8.25f, 130, 80}, .Radii = {12, 12, 12, 12}});
    Op op{.Kind = scene::OpShadow, .Rect = c.r, .Radii = rr, .Continuous = c.continuous, .Color = c.color, .Inset = c.inset,
          .Blur = c.blur};
    if (c.inset) {
      op.Cast = {c.r.X - 4.5f, c.r.Y - 3, c.r.W + 9, c.r.H + 6};
      op.CastRadii = {c.radius + 4, c.radius + 4, c.radius + 4, c.radius + 4};
    } else if (c.cast) {
      op.Cast = {c.r.X + c.dx, c.r.Y + c.dy, c.r.W - 2 * c.dx, c.r.H};
      op.CastRadii = rr;
    } else {
      op.Rect.X += c.dx, op.Rect.Y += c.dy;
    }
    s.Ops.push_back(op);
    if (c.clipped) s.Ops.push_back({.Kind = scene::OpPopClip});
    setVectorRows(false);
    auto want = testing::draw(s);
    setVectorRows(true);
    auto got = testing::draw(s);
    ASSERT_EQ(std::vector<uint8_t>(want->Pix.begin(), want->Pix.end()), std::vector<uint8_t>(got->Pix.begin(), got->Pix.end()));
  }
}

}  // namespace
}  // namespace vexa::raster
