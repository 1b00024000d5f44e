// Glyphs, images and the gradients cairo has no counterpart for (conic, Oklab), against
// closed-form references computed here in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vexa/internal/gamut/gamut.h"
#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/testutil.h"

namespace vexa::raster {
namespace {

using scene::Color;
using scene::Op;
using testing::at;
using testing::Pixel;

struct GlyphScene {
  scene::Scene s;
  scene::Atlas mask{1, 16, 16};
  scene::Atlas color{4, 16, 16};
  GlyphScene(int w, int h, Color bg) {
    s.Reset(w, h, bg);
    s.MaskAtlas = &mask;
    s.ColorAtlas = &color;
  }
};

TEST(Glyphs, PositionsAndTheIntegerMix) {
  GlyphScene g(24, 4, {255, 255, 255, 255});
  uint8_t cell[2] = {128, 255};
  g.mask.Put(0, 0, 2, 1, cell, 2);
  g.s.Glyphs = {{.X = 10.5f, .Y = 1, .UW = 2, .VH = 1, .Color = {0, 0, 0, 255}},
                {.X = -0.5f, .Y = 2, .UW = 2, .VH = 1, .Color = {0, 0, 0, 255}}};
  g.s.Ops = {{.Kind = scene::OpGlyphs, .Start = 0, .End = 2}};
  auto img = testing::draw(g.s);
  // X = 10.5 rounds away from zero to column 11.
  EXPECT_EQ(at(*img, 10, 1), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(at(*img, 11, 1), (Pixel{127, 127, 127, 255})) << "mask 128: the integer mix";
  EXPECT_EQ(at(*img, 12, 1), (Pixel{0, 0, 0, 255})) << "mask 255: the exact colour";
  // X = −0.5 rounds to −1: only the second texel lands, in column 0.
  EXPECT_EQ(at(*img, 0, 2), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(at(*img, 1, 2), (Pixel{255, 255, 255, 255}));
}

// Glyph cells land on std::round of their origin, halves away from zero, at every size.
TEST(Glyphs, RoundPixelIsTheLibrarysRound) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (float v : {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 0.49999997f, -0.49999997f, 10.5f, 8388607.5f,
                  -8388607.5f, 8388608.0f, 8388609.0f, -8388609.0f, 3e9f, -3e9f, inf, -inf, nan}) {
    EXPECT_EQ(roundPixel(v), scene::SatInt(std::round(v))) << v;
  }
  // Every float in [−4, 4) a step of 2^−20, and fractions of larger origins.
  for (int k = -(4 << 20); k < (4 << 20); k++) {
    float v = float(k) / float(1 << 20);
    ASSERT_EQ(roundPixel(v), scene::SatInt(std::round(v))) << v;
  }
  for (int k = 0; k < 100000; k++) {
    float v = float(k) * 83.37f - 4.0e6f;
    ASSERT_EQ(roundPixel(v), scene::SatInt(std::round(v))) << v;
  }
}

// Every texel of an opaque row mixes its pixel's bytes d with the colour c = (B, G, R, 255) as
// d·(255 − m) + c·m over 255, rounded: every mask value over varied pixels, in rows that the
// four-texel steps and the tail split differently, with steps of empty texels among them.
TEST(Glyphs, OpaqueMaskRowsMixEveryTexel) {
  const uint8_t c[4] = {30, 140, 250, 255};
  const uint64_t colour = uint64_t(c[0]) | uint64_t(c[1]) << 16 | uint64_t(c[2]) << 32 | uint64_t(c[3]) << 48;
  for (int n : {1, 3, 4, 5, 8, 11, 16, 19}) {
    for (int m0 = 0; m0 < 256; m0++) {
      std::vector<uint8_t> mask(size_t(n) + 4), px(4 * (size_t(n) + 2)), want;
      for (int i = 0; i < n; i++) mask[size_t(i)] = i / 4 % 3 == 1 ? 0 : uint8_t(m0 + 37 * i);
      mask[size_t(n)] = 255;  // past the row: never read
      for (size_t k = 0; k < px.size(); k++) px[k] = uint8_t(k * 29 + size_t(m0) * 7);
      want = px;
      for (int i = 0; i < n; i++) {
        uint32_t m = mask[size_t(i)];
        for (int ch = 0; ch < 4; ch++) {
          uint8_t& w = want[4 * size_t(i + 1) + size_t(ch)];
          w = uint8_t((w * (255 - m) + c[ch] * m + 127) / 255);
        }
      }
      bandRenderer::maskRow(px.data() + 4, mask.data(), n, colour);
      ASSERT_EQ(px, want) << n << " texels from mask " << m0;
    }
  }
}

// A full opaque mask cell mixes like an opaque fill of its box: the colour inside the clip's
// solid span, blend by the clip's coverage outside it. Cells tile rounded and fractional
// clips, so that some lie clear of every corner and some cross corner rows and edges.
TEST(Glyphs, OpaqueCellsUnderClipsMatchFills) {
  struct clipCase {
    const char* name;
    std::vector<Op> clips;
  };
  const Op card{.Kind = scene::OpPushClip, .Rect = {5.5f, 3, 60, 70}, .Radii = {12, 12, 12, 12}, .Continuous = true};
  const std::vector<clipCase> cases = {
      {"continuous card", {card}},
      {"circular corners", {{.Kind = scene::OpPushClip, .Rect = {4, 6.5f, 66, 61}, .Radii = {9, 3, 9, 3}}}},
      {"fractional square", {{.Kind = scene::OpPushClip, .Rect = {7.25f, 9.5f, 50.5f, 40.75f}}}},
      {"card and a square inside", {card, {.Kind = scene::OpPushClip, .Rect = {2, 20, 70, 33.5f}}}},
  };
  const Color ink{30, 60, 200, 255};
  for (const clipCase& c : cases) {
    GlyphScene g(80, 80, {250, 250, 240, 255});
    scene::Scene f;
    f.Reset(80, 80, {250, 250, 240, 255});
    uint8_t cell[8 * 16];
    std::fill(std::begin(cell), std::end(cell), 255);
    g.mask.Put(0, 0, 8, 16, cell, 8);
    g.s.Ops = c.clips, f.Ops = c.clips;
    for (int y = 0; y < 80; y += 16) {
      for (int x = 0; x < 80; x += 8) {
        g.s.Glyphs.push_back({.X = float(x), .Y = float(y), .UW = 8, .VH = 16, .Color = ink});
        f.Ops.push_back({.Kind = scene::OpFill, .Rect = {float(x), float(y), 8, 16}, .Color = ink});
      }
    }
    g.s.Ops.push_back({.Kind = scene::OpGlyphs, .Start = 0, .End = int(g.s.Glyphs.size())});
    for (size_t k = 0; k < c.clips.size(); k++) g.s.Ops.push_back({.Kind = scene::OpPopClip}), f.Ops.push_back({.Kind = scene::OpPopClip});
    auto glyphs = testing::draw(g.s), fills = testing::draw(f);
    ASSERT_EQ(glyphs->RGBA(), fills->RGBA()) << c.name;
  }
}

// A cell mixes as its texels would one by one, each a cell of its own: cells cut by rounded
// and fractional clips, by the edges of the target and the 64-row bands, in opaque and
// see-through ink, over a flat background and over stripes of fills.
TEST(Glyphs, CellsMixAsTheirTexelsApart) {
  struct textCase {
    const char* name;
    std::vector<Op> under, clips;
    Color ink;
  };
  const Op card{.Kind = scene::OpPushClip, .Rect = {5.5f, 3, 60, 90}, .Radii = {12, 12, 12, 12}, .Continuous = true};
  const Op square{.Kind = scene::OpPushClip, .Rect = {7.25f, 9.5f, 50.5f, 70.75f}};
  std::vector<Op> stripes;
  for (int k = 0; k < 8; k++) stripes.push_back(testing::fillOp({float(k) * 10, 0, 7, 100}, {uint8_t(40 * k), 90, uint8_t(250 - 30 * k), 255}));
  stripes.push_back(testing::fillOp({0, 30, 80, 20}, {200, 20, 90, 120}));
  const Color ink{30, 60, 200, 255}, veil{220, 40, 10, 140};
  const std::vector<textCase> cases = {
      {"flat, no clip", {}, {}, ink},
      {"stripes, no clip", stripes, {}, ink},
      {"rounded card", stripes, {card}, ink},
      {"card and a square inside", {}, {card, square}, ink},
      {"fractional square", stripes, {square}, ink},
      {"see-through ink in a card", stripes, {card}, veil},
  };
  // A cell with empty rows and columns about its ink, as a font's cells have.
  constexpr int cw = 11, ch = 13;
  uint8_t cell[cw * ch];
  for (int y = 0; y < ch; y++) {
    for (int x = 0; x < cw; x++) {
      bool ink = y > 0 && y < ch - 2 && x > 1 && x < cw - 1 && (x + 2 * y) % 7 != 0;
      cell[y * cw + x] = ink ? uint8_t(x * 37 + y * 53 + 1) : 0;
    }
  }
  for (const textCase& c : cases) {
    GlyphScene whole(80, 100, {250, 250, 240, 255}), apart(80, 100, {250, 250, 240, 255});
    for (GlyphScene* g : {&whole, &apart}) {
      g->mask.Put(0, 0, cw, ch, cell, cw);
      g->s.Ops = c.under;
      g->s.Ops.insert(g->s.Ops.end(), c.clips.begin(), c.clips.end());
    }
    // Rows of cells from above the top to below the bottom, one across the band edge at 64.
    for (int y : {-5, 2, 20, 57, 90}) {
      for (int x = -6; x < 84; x += 9) {
        whole.s.Glyphs.push_back({.X = float(x), .Y = float(y), .UW = cw, .VH = ch, .Color = c.ink});
        for (int v = 0; v < ch; v++) {
          for (int u = 0; u < cw; u++) {
            apart.s.Glyphs.push_back({.X = float(x + u), .Y = float(y + v), .U = uint16_t(u), .V = uint16_t(v), .UW = 1,
                                      .VH = 1, .Color = c.ink});
          }
        }
      }
    }
    for (GlyphScene* g : {&whole, &apart}) {
      g->s.Ops.push_back({.Kind = scene::OpGlyphs, .Start = 0, .End = int(g->s.Glyphs.size())});
      for (size_t k = 0; k < c.clips.size(); k++) g->s.Ops.push_back({.Kind = scene::OpPopClip});
    }
    auto a = testing::draw(whole.s), b = testing::draw(apart.s);
    ASSERT_EQ(a->RGBA(), b->RGBA()) << c.name;
  }
}

TEST(Glyphs, ColourGlyphsAndPaintedText) {
  GlyphScene g(8, 2, {});
  uint8_t px[8] = {200, 100, 50, 255, 0, 0, 0, 0};
  g.color.Put(0, 0, 2, 1, px, 8);
  uint8_t m[4] = {255, 255, 255, 255};
  g.mask.Put(0, 0, 4, 1, m, 4);
  g.s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 0, 255, 255}, 1}};
  g.s.Glyphs = {{.X = 0, .Y = 0, .UW = 2, .VH = 1, .Color = {0, 255, 0, 128}, .Colored = true},
                {.X = 4, .Y = 0, .UW = 4, .VH = 1, .Color = {0, 255, 0, 255}},
                {.X = 2, .Y = 1, .UW = 2, .VH = 1, .Color = {0, 0, 0, 0}, .Colored = true}};
  Op run{.Kind = scene::OpGlyphs, .Paint = scene::PaintLinearStops, .Gradient = {4, 0, 8, 0}, .Start = 0, .End = 3,
         .Stops = {0, 2}};
  g.s.Ops = {run};
  auto img = testing::draw(g.s);
  // The colour glyph keeps its pixels, scaled by the glyph colour's alpha only.
  Pixel c = at(*img, 0, 0);
  EXPECT_EQ(c[2], 100);
  EXPECT_EQ(c[1], 50);
  EXPECT_EQ(c[0], 25);
  EXPECT_EQ(c[3], 128);
  // The mask glyph takes the gradient: red at its left, blue at its right.
  Pixel l = at(*img, 4, 0), r = at(*img, 7, 0);
  EXPECT_GT(l[2], 180);
  EXPECT_LT(l[0], 70);
  EXPECT_GT(r[0], 180);
  EXPECT_EQ(l[1], 0) << "the glyph's own green is replaced";
  EXPECT_EQ(at(*img, 2, 1), (Pixel{0, 0, 0, 0})) << "alpha 0: nothing visible";
}

TEST(Glyphs, SubpixelAndCorrection) {
  GlyphScene g(4, 1, {255, 255, 255, 255});
  uint8_t px[4] = {255, 0, 0, 255};
  g.color.Put(0, 0, 1, 1, px, 4);
  uint8_t m = 128;
  g.mask.Put(0, 0, 1, 1, {&m, 1}, 1);
  g.s.Glyphs = {{.X = 0, .Y = 0, .UW = 1, .VH = 1, .Color = {0, 0, 0, 255}, .Subpixel = true},
                {.X = 2, .Y = 0, .UW = 1, .VH = 1, .Color = {0, 0, 0, 255}}};
  g.s.Text.Contrast = 1;
  g.s.Ops = {{.Kind = scene::OpGlyphs, .Start = 0, .End = 2}};
  auto img = testing::draw(g.s);
  // Only the red coverage is set: red goes dark, green and blue stay.
  EXPECT_EQ(at(*img, 0, 0), (Pixel{255, 255, 0, 255}));
  // Black text at contrast 1 thickens 0.5 to 2·0.502/1.502.
  float a = scene::TextCoverage(128.0f / 255, {0, 0, 0}, 1, 0, {});
  EXPECT_EQ(at(*img, 2, 0)[0], to8(1 - a));
}

// A glyph whose cell does not lie inside its atlas, or a colour glyph over a one-byte atlas,
// draws nothing rather than read past the atlas's pixels.
TEST(Glyphs, CellsOutsideTheirAtlasDrawNothing) {
  GlyphScene g(8, 8, {255, 255, 255, 255});
  std::fill(g.mask.Pix.begin(), g.mask.Pix.end(), 255);
  const Color ink{0, 0, 0, 255};
  g.s.Glyphs = {{.X = 0, .Y = 0, .U = 12, .V = 0, .UW = 6, .VH = 2, .Color = ink},
                {.X = 0, .Y = 3, .U = 0, .V = 15, .UW = 2, .VH = 4, .Color = ink}};
  g.s.Ops = {{.Kind = scene::OpGlyphs, .Start = 0, .End = 2}};
  g.s.ColorAtlas = &g.mask;
  g.s.Glyphs.push_back({.X = 4, .Y = 4, .UW = 2, .VH = 2, .Color = ink, .Colored = true});
  g.s.Ops[0].End = 3;
  auto img = testing::draw(g.s);
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) EXPECT_EQ(at(*img, x, y), (Pixel{255, 255, 255, 255})) << x << "," << y;
  }
}

TEST(Images, SamplingStaysInsideTheSourceRectangle) {
  // A 4 × 4 image whose inner 2 × 2 is green and border red; showing only the inner part,
  // magnified, must never pick up red.
  scene::Image img(4, 4);
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      bool inner = x >= 1 && x < 3 && y >= 1 && y < 3;
      uint8_t* p = &img.Pix[size_t(4) * (y * 4 + x)];
      p[0] = inner ? 0 : 255, p[1] = inner ? 255 : 0, p[2] = 0, p[3] = 255;
    }
  }
  scene::Scene s;
  s.Reset(20, 20, {});
  s.Ops = {{.Kind = scene::OpImage, .Rect = {0, 0, 20, 20}, .Image = &img, .Src = {1, 1, 2, 2}}};
  auto out = testing::draw(s);
  for (int y = 0; y < 20; y++) {
    for (int x = 0; x < 20; x++) EXPECT_EQ(at(*out, x, y), (Pixel{0, 255, 0, 255})) << x << "," << y;
  }
  // A source rectangle reaching outside the image still reads only the image (ASan watches).
  s.Ops[0].Src = {-3, -2, 9, 10};
  s.Ops[0].Transform = scene::Rotation(10);
  auto out2 = testing::draw(s);
  EXPECT_EQ(out2->W, 20);
  s.Ops[0].Src = {6, 6, 3, 3};
  s.Ops[0].Transform = {};
  auto out3 = testing::draw(s);
  EXPECT_EQ(at(*out3, 10, 10)[3], 255);
}

TEST(Images, MirrorTintGrayscalePixelatedRestore) {
  scene::Image img(2, 1);
  uint8_t px[8] = {255, 0, 0, 255, 0, 0, 255, 255};  // red, blue
  std::copy(px, px + 8, img.Pix.begin());
  scene::Scene s;
  s.Reset(8, 4, {});
  s.Ops = {{.Kind = scene::OpImage, .Rect = {0, 0, 2, 1}, .Image = &img, .Src = {2, 0, -2, 1}},
           {.Kind = scene::OpImage, .Rect = {2, 0, 2, 1}, .Color = {255, 0, 0, 255}, .Image = &img, .Src = {0, 0, 2, 1}},
           {.Kind = scene::OpImage, .Rect = {4, 0, 2, 1}, .Image = &img, .Src = {0, 0, 2, 1}, .Grayscale = true},
           {.Kind = scene::OpImage, .Rect = {0.5f, 1, 8, 1}, .Image = &img, .Src = {0, 0, 2, 1}, .Pixelated = true}};
  auto out = testing::draw(s);
  EXPECT_EQ(at(*out, 0, 0), (Pixel{255, 0, 0, 255})) << "mirrored: blue first";
  EXPECT_EQ(at(*out, 1, 0), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(*out, 2, 0), (Pixel{0, 0, 255, 255})) << "a red tint keeps red";
  EXPECT_EQ(at(*out, 3, 0), (Pixel{0, 0, 0, 255})) << "and drops blue";
  EXPECT_EQ(at(*out, 4, 0), (Pixel{54, 54, 54, 255})) << "luma of red: 0.2126";
  // Pixelated at ×4 with the texel edge on a pixel centre: hard texels, and the one pixel
  // across the edge halfway between them.
  EXPECT_EQ(at(*out, 2, 1), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(*out, 3, 1), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(at(*out, 4, 1), (Pixel{128, 0, 128, 255}));
  EXPECT_EQ(at(*out, 5, 1), (Pixel{255, 0, 0, 255}));
  // At a reduction (du ≥ 1) pixelated sampling is bilinear.
  EXPECT_FLOAT_EQ(sampleOp({.Image = &img, .Src = {0, 0, 2, 1}, .Pixelated = true}, 1, 0.5f, 2, 1)[0],
                  sampleOp({.Image = &img, .Src = {0, 0, 2, 1}}, 1, 0.5f, 2, 1)[0]);
  // A dropped image is restored before drawing; without Restore it draws nothing.
  int restores = 0;
  img.Pix.clear();
  img.Restore = [&] {
    restores++;
    return std::vector<uint8_t>(px, px + 8);
  };
  out = testing::draw(s);
  EXPECT_EQ(restores, 1);
  EXPECT_EQ(at(*out, 0, 0), (Pixel{255, 0, 0, 255}));
  img.Pix.clear();
  img.Restore = nullptr;
  out = testing::draw(s);
  EXPECT_EQ(at(*out, 0, 0), (Pixel{0, 0, 0, 0}));
}

// Stop colours mixed at t in sRGB or Oklab, in double precision.
std::array<double, 4> mixStops(const std::vector<scene::Stop>& stops, double t, bool oklab) {
  if (t <= stops.front().At) t = stops.front().At;
  if (t >= stops.back().At) t = stops.back().At;
  size_t i = 1;
  while (i < stops.size() - 1 && !(t < stops[i].At)) i++;
  const auto& a = stops[i - 1];
  const auto& b = stops[i];
  double k = std::clamp((t - a.At) / std::max(double(b.At - a.At), 1e-6), 0.0, 1.0);
  auto ch = [](uint8_t v) { return v / 255.0; };
  if (!oklab) {
    return {(1 - k) * ch(a.Color.R) + k * ch(b.Color.R), (1 - k) * ch(a.Color.G) + k * ch(b.Color.G),
            (1 - k) * ch(a.Color.B) + k * ch(b.Color.B), 1};
  }
  auto lab = [&](Color c) {
    return gamut::Oklab(gamut::Decode(ch(c.R)), gamut::Decode(ch(c.G)), gamut::Decode(ch(c.B)));
  };
  auto la = lab(a.Color), lb = lab(b.Color);
  auto rgb = gamut::LinearSRGB((1 - k) * la[0] + k * lb[0], (1 - k) * la[1] + k * lb[1], (1 - k) * la[2] + k * lb[2]);
  return {std::clamp(gamut::Encode(rgb[0]), 0.0, 1.0), std::clamp(gamut::Encode(rgb[1]), 0.0, 1.0),
          std::clamp(gamut::Encode(rgb[2]), 0.0, 1.0), 1};
}

TEST(Gradients, ConicAndOklabAgainstClosedForms) {
  struct Case {
    scene::Paint paint;
    bool oklab, conic;
  };
  std::vector<scene::Stop> stops = {{{255, 40, 0, 255}, 0}, {{20, 200, 90, 255}, 0.3f}, {{30, 0, 250, 255}, 0.8f},
                                    {{250, 250, 250, 255}, 1}};
  for (Case c : {Case{scene::PaintConic, false, true}, Case{scene::PaintConicOklab, true, true},
                 Case{scene::PaintLinearStopsOklab, true, false}, Case{scene::PaintRadialOklab, true, false}}) {
    scene::Scene s;
    s.Reset(40, 40, {});
    s.Stops = stops;
    Op op = testing::fillOp({0, 0, 40, 40}, {});
    op.Paint = c.paint;
    op.Stops = {0, 4};
    op.Gradient = c.conic ? scene::Vec4{20, 20, 0.5f, 0} : c.paint == scene::PaintRadialOklab ? scene::Vec4{20, 20, 18, 0} : scene::Vec4{2, 3, 37, 30};
    s.Ops = {op};
    auto img = testing::draw(s);
    int worst = 0;
    for (int y = 0; y < 40; y++) {
      for (int x = 0; x < 40; x++) {
        double px = x + 0.5, py = y + 0.5, t;
        if (c.conic) {
          double u = (std::atan2(px - 20, -(py - 20)) - 0.5) / (2 * M_PI);
          t = u - std::floor(u);
          // The seam where t wraps from 1 to 0 is one pixel wide in either answer.
          if (t < 0.01 || t > 0.99) continue;
        } else if (c.paint == scene::PaintRadialOklab) {
          t = std::hypot(px - 20, py - 20) / 18;
        } else {
          double dx = 35, dy = 27;
          t = ((px - 2) * dx + (py - 3) * dy) / (dx * dx + dy * dy);
        }
        auto want = mixStops(stops, t, c.oklab);
        Pixel got = at(*img, x, y);
        worst = std::max({worst, std::abs(got[2] - int(std::lround(want[0] * 255))),
                          std::abs(got[1] - int(std::lround(want[1] * 255))), std::abs(got[0] - int(std::lround(want[2] * 255)))});
      }
    }
    // Single against double precision: one level.
    EXPECT_LE(worst, 1) << "paint " << int(c.paint);
  }
}

}  // namespace
}  // namespace vexa::raster
