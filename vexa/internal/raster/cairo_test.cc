// Pixels against cairo drawing the same thing. Interiors and straight edges agree within one
// level. Curved edges: this renderer's coverage is analytic (0.5 − distance), cairo's is a
// sampled area, so a curved edge pixel differs by up to about 0.1 of coverage (26 levels);
// transformed edges here are 4 × 4 supersampled (coverage in sixteenths), so they differ by up
// to 1/16 (16 levels) plus cairo's own sampling error (24 in all). Bilinear images differ by
// cairo's 7-bit interpolation weights (3 levels).

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/internal/raster/testutil.h"

namespace vexa::raster {
namespace {

using namespace testing;
using scene::Color;
using scene::Op;
using scene::Rect;

constexpr Color white{255, 255, 255, 255};
constexpr Tolerance straight{1, 1};
constexpr Tolerance curved{1, 26};

scene::Scene sceneOf(int w, int h, std::vector<Op> ops) {
  scene::Scene s;
  s.Reset(w, h, {});
  s.Ops = std::move(ops);
  return s;
}

void background(Cairo& c, int w, int h) {
  c.rgba(white);
  cairo_rectangle(c.cr, 0, 0, w, h);
  cairo_fill(c.cr);
}

TEST(AgainstCairo, Rectangles) {
  auto s = sceneOf(64, 48, {fillOp({0, 0, 64, 48}, white), fillOp({3, 4, 20, 10}, {200, 30, 60, 255}),
                            fillOp({10.3f, 20.6f, 30.5f, 12.25f}, {20, 90, 250, 160}),
                            fillOp({40.5f, 2.5f, 0.5f, 40}, {0, 0, 0, 255})});
  auto ours = draw(s);
  Cairo c(64, 48);
  background(c, 64, 48);
  c.rgba({200, 30, 60, 255});
  cairo_rectangle(c.cr, 3, 4, 20, 10);
  cairo_fill(c.cr);
  c.rgba({20, 90, 250, 160});
  cairo_rectangle(c.cr, 10.3, 20.6, 30.5, 12.25);
  cairo_fill(c.cr);
  c.rgba({0, 0, 0, 255});
  cairo_rectangle(c.cr, 40.5, 2.5, 0.5, 40);
  cairo_fill(c.cr);
  // A translucent colour over a fractional edge: cairo rounds the coverage to a byte and the
  // masked source to bytes before the blend, which moves it by up to 2 levels.
  expectMatches("rectangles", *ours, c, {1, 2});
}

TEST(AgainstCairo, RoundedRectangles) {
  auto s = sceneOf(96, 64, {fillOp({0, 0, 96, 64}, white), fillOp({4, 4, 50, 30}, {30, 120, 200, 255}, {10, 4, 0, 14}),
                            fillOp({40.5f, 20.25f, 50, 40}, {240, 100, 0, 200}, {20, 20, 20, 20})});
  auto ours = draw(s);
  Cairo c(96, 64);
  background(c, 96, 64);
  c.rgba({30, 120, 200, 255});
  c.rounded({4, 4, 50, 30}, {10, 4, 0, 14});
  cairo_fill(c.cr);
  c.rgba({240, 100, 0, 200});
  c.rounded({40.5f, 20.25f, 50, 40}, {20, 20, 20, 20});
  cairo_fill(c.cr);
  expectMatches("rounded", *ours, c, curved);
}

TEST(AgainstCairo, BordersAsAnEvenOddRing) {
  Op ring = fillOp({8, 6, 70, 40}, {}, {12, 12, 6, 0});
  ring.Border = {3, 5, 2, 4};
  ring.BorderColor = {10, 60, 20, 255};
  auto s = sceneOf(90, 56, {fillOp({0, 0, 90, 56}, white), ring});
  auto ours = draw(s);
  Cairo c(90, 56);
  background(c, 90, 56);
  auto [inner, iradii] = scene::InnerRadii(ring.Rect, scene::FitRadii(ring.Rect, ring.Radii), ring.Border);
  cairo_set_fill_rule(c.cr, CAIRO_FILL_RULE_EVEN_ODD);
  c.rgba(ring.BorderColor);
  c.rounded(ring.Rect, ring.Radii);
  c.rounded(inner, iradii);
  cairo_fill(c.cr);
  expectMatches("border-ring", *ours, c, curved);
}

TEST(AgainstCairo, NestedRoundedClips) {
  auto s = sceneOf(80, 80,
                   {fillOp({0, 0, 80, 80}, white), {.Kind = scene::OpPushClip, .Rect = {5, 5, 60, 60}, .Radii = {16, 16, 16, 16}},
                    {.Kind = scene::OpPushClip, .Rect = {25.5f, 20, 50, 50}, .Radii = {0, 20, 8, 0}},
                    fillOp({0, 0, 80, 80}, {150, 0, 90, 255}), {.Kind = scene::OpPopClip}, {.Kind = scene::OpPopClip}});
  auto ours = draw(s);
  Cairo c(80, 80);
  background(c, 80, 80);
  c.rounded({5, 5, 60, 60}, {16, 16, 16, 16});
  cairo_clip(c.cr);
  c.rounded({25.5f, 20, 50, 50}, {0, 20, 8, 0});
  cairo_clip(c.cr);
  c.rgba({150, 0, 90, 255});
  cairo_paint(c.cr);
  expectMatches("nested-clips", *ours, c, curved);
}

TEST(AgainstCairo, Holes) {
  auto s = sceneOf(64, 48, {fillOp({0, 0, 64, 48}, {40, 80, 120, 255}),
                            {.Kind = scene::OpHole, .Rect = {5, 5, 30, 20}, .Radii = {6, 6, 6, 6}},
                            {.Kind = scene::OpHole, .Rect = {36.5f, 10, 20, 30}, .Opacity = 0.5f}});
  auto ours = draw(s);
  Cairo c(64, 48);
  c.rgba({40, 80, 120, 255});
  cairo_paint(c.cr);
  cairo_set_operator(c.cr, CAIRO_OPERATOR_DEST_OUT);
  cairo_set_source_rgba(c.cr, 0, 0, 0, 1);
  c.rounded({5, 5, 30, 20}, {6, 6, 6, 6});
  cairo_fill(c.cr);
  cairo_set_source_rgba(c.cr, 0, 0, 0, 0.5);
  cairo_rectangle(c.cr, 36.5, 10, 20, 30);
  cairo_fill(c.cr);
  expectMatches("holes", *ours, c, curved);
}

// A small premultiplied RGBA picture and the same one as a cairo surface.
struct Picture {
  std::unique_ptr<scene::Image> img;
  cairo_surface_t* surface;
  explicit Picture(int w, int h) : img(std::make_unique<scene::Image>(w, h)) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(surface);
    uint8_t* d = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        uint8_t a = uint8_t(x * 37 + y * 11 > 100 ? 255 : 128);
        uint8_t r = uint8_t((x * 53 + y * 17) % 256 * a / 255), g = uint8_t((x * 7 + y * 71) % 256 * a / 255),
                b = uint8_t((x * y * 13) % 256 * a / 255);
        uint8_t* p = &img->Pix[size_t(4) * (y * w + x)];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        uint8_t* q = d + y * stride + 4 * x;
        q[0] = b, q[1] = g, q[2] = r, q[3] = a;
      }
    }
    cairo_surface_mark_dirty(surface);
  }
  ~Picture() { cairo_surface_destroy(surface); }
};

// Draws src of the picture onto dst with cairo. The renderer repeats the source rectangle's
// edge texels, so cairo draws from a sub-surface of that rectangle with its edges padded.
void cairoImage(Cairo& c, Picture& p, Rect src, Rect dst, cairo_filter_t filter) {
  cairo_save(c.cr);
  cairo_rectangle(c.cr, dst.X, dst.Y, dst.W, dst.H);
  cairo_clip(c.cr);
  Rect box = src;
  if (box.W < 0) box.X += box.W, box.W = -box.W;
  if (box.H < 0) box.Y += box.H, box.H = -box.H;
  cairo_surface_t* sub = cairo_surface_create_for_rectangle(p.surface, box.X, box.Y, box.W, box.H);
  src.X -= box.X, src.Y -= box.Y;
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(sub);
  cairo_pattern_set_filter(pat, filter);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  cairo_matrix_t m;
  // Pattern space is the picture; user space is the target: u = src.X + (x − dst.X)·src.W/dst.W.
  cairo_matrix_init(&m, src.W / dst.W, 0, 0, src.H / dst.H, src.X - dst.X * src.W / dst.W,
                    src.Y - dst.Y * src.H / dst.H);
  cairo_pattern_set_matrix(pat, &m);
  cairo_set_source(c.cr, pat);
  cairo_paint(c.cr);
  cairo_pattern_destroy(pat);
  cairo_surface_destroy(sub);
  cairo_restore(c.cr);
}

TEST(AgainstCairo, ImagesBilinearAndMirrored) {
  Picture p(12, 10);
  Op a{.Kind = scene::OpImage, .Rect = {2, 2, 36, 30}, .Image = p.img.get(), .Src = {0, 0, 12, 10}};
  Op b{.Kind = scene::OpImage, .Rect = {42, 4, 24, 40}, .Image = p.img.get(), .Src = {12, 0, -12, 10}};
  Op d{.Kind = scene::OpImage, .Rect = {2, 36, 30, 24}, .Image = p.img.get(), .Src = {2, 10, 8, -8}};
  auto s = sceneOf(70, 64, {fillOp({0, 0, 70, 64}, white), a, b, d});
  auto ours = draw(s);
  Cairo c(70, 64);
  background(c, 70, 64);
  cairoImage(c, p, {0, 0, 12, 10}, a.Rect, CAIRO_FILTER_BILINEAR);
  cairoImage(c, p, {12, 0, -12, 10}, b.Rect, CAIRO_FILTER_BILINEAR);
  cairoImage(c, p, {2, 10, 8, -8}, d.Rect, CAIRO_FILTER_BILINEAR);
  // cairo interpolates with 7-bit weights: up to 3 levels from the exact bilinear value.
  expectMatches("images-bilinear", *ours, c, {3, 3});
}

TEST(AgainstCairo, ImagesNearest) {
  Picture p(8, 6);
  // Pixelated magnification by 4: hard texel edges with a one-pixel blend between texels, so
  // texel interiors agree with nearest sampling and the boundary pixels lie between neighbours.
  Op a{.Kind = scene::OpImage, .Rect = {0, 0, 32, 24}, .Image = p.img.get(), .Src = {0, 0, 8, 6}, .Pixelated = true};
  auto s = sceneOf(32, 24, {a});
  auto ours = draw(s);
  Cairo c(32, 24);
  cairoImage(c, p, {0, 0, 8, 6}, a.Rect, CAIRO_FILTER_NEAREST);
  for (int y = 0; y < 24; y++) {
    for (int x = 0; x < 32; x++) {
      Pixel o = at(*ours, x, y), r = c.at(x, y);
      bool boundary = x % 4 == 0 || x % 4 == 3 || y % 4 == 0 || y % 4 == 3;
      for (int k = 0; k < 4; k++) {
        if (!boundary) {
          EXPECT_NEAR(o[k], r[k], 1) << x << "," << y;
        } else {
          // Between the two texels' values.
          Pixel r2 = c.at(std::clamp(x + (x % 4 == 0 ? -1 : 1), 0, 31), y);
          Pixel r3 = c.at(x, std::clamp(y + (y % 4 == 0 ? -1 : 1), 0, 23));
          int lo = std::min({r[k], r2[k], r3[k]}), hi = std::max({r[k], r2[k], r3[k]});
          Pixel r4 = c.at(std::clamp(x + (x % 4 == 0 ? -1 : 1), 0, 31), std::clamp(y + (y % 4 == 0 ? -1 : 1), 0, 23));
          lo = std::min(lo, r4[k]), hi = std::max(hi, r4[k]);
          EXPECT_GE(o[k], lo - 1) << x << "," << y;
          EXPECT_LE(o[k], hi + 1) << x << "," << y;
        }
      }
    }
  }
}

TEST(AgainstCairo, RotatedAndScaledFills) {
  Op r = fillOp({-15, -10, 30, 20}, {20, 20, 160, 255});
  r.Transform = scene::Matrix(1, 0, 0, 1, 40, 30).Mul(scene::Rotation(30));
  Op sc = fillOp({0, 0, 10, 10}, {200, 40, 0, 255}, {3, 3, 3, 3});
  sc.Transform = scene::Matrix(2.5f, 0, 0, 1.5f, 60, 40);
  auto s = sceneOf(96, 64, {fillOp({0, 0, 96, 64}, white), r, sc});
  auto ours = draw(s);
  Cairo c(96, 64);
  background(c, 96, 64);
  cairo_save(c.cr);
  cairo_translate(c.cr, 40, 30);
  cairo_rotate(c.cr, 30 * M_PI / 180);
  c.rgba({20, 20, 160, 255});
  cairo_rectangle(c.cr, -15, -10, 30, 20);
  cairo_fill(c.cr);
  cairo_restore(c.cr);
  cairo_save(c.cr);
  cairo_translate(c.cr, 60, 40);
  cairo_scale(c.cr, 2.5, 1.5);
  c.rgba({200, 40, 0, 255});
  c.rounded({0, 0, 10, 10}, {3, 3, 3, 3});
  cairo_fill(c.cr);
  cairo_restore(c.cr);
  expectMatches("transformed", *ours, c, {1, 24});
}

TEST(AgainstCairo, LinearAndRadialGradients) {
  scene::Scene s = sceneOf(100, 50, {});
  s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 200, 0, 255}, 0.4f}, {{0, 0, 255, 255}, 1}};
  Op lin = fillOp({0, 0, 50, 50}, {255, 0, 0, 255});
  lin.Paint = scene::PaintLinear;
  lin.Color2 = {0, 0, 255, 255};
  lin.Gradient = {5, 5, 45, 30};
  Op rad = fillOp({50, 0, 50, 50}, {});
  rad.Paint = scene::PaintRadial;
  rad.Stops = {0, 3};
  rad.Gradient = {75, 25, 22, 0};
  s.Ops = {lin, rad};
  auto ours = draw(s);
  Cairo c(100, 50);
  cairo_pattern_t* l = cairo_pattern_create_linear(5, 5, 45, 30);
  cairo_pattern_add_color_stop_rgba(l, 0, 1, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(l, 1, 0, 0, 1, 1);
  cairo_pattern_set_extend(l, CAIRO_EXTEND_PAD);
  cairo_set_source(c.cr, l);
  cairo_rectangle(c.cr, 0, 0, 50, 50);
  cairo_fill(c.cr);
  cairo_pattern_destroy(l);
  cairo_pattern_t* r = cairo_pattern_create_radial(75, 25, 0, 75, 25, 22);
  cairo_pattern_add_color_stop_rgba(r, 0, 1, 0, 0, 1);
  cairo_pattern_add_color_stop_rgba(r, 0.4, 0, 200 / 255.0, 0, 1);
  cairo_pattern_add_color_stop_rgba(r, 1, 0, 0, 1, 1);
  cairo_pattern_set_extend(r, CAIRO_EXTEND_PAD);
  cairo_set_source(c.cr, r);
  cairo_rectangle(c.cr, 50, 0, 50, 50);
  cairo_fill(c.cr);
  cairo_pattern_destroy(r);
  // A gradient has hardly any uniform neighbourhoods: every pixel is held to one level.
  expectMatches("gradients", *ours, c, straight);
}

TEST(AgainstCairo, A8GlyphMasks) {
  scene::Atlas mask(1, 32, 32);
  std::vector<uint8_t> cell(9 * 12);
  for (size_t i = 0; i < cell.size(); i++) cell[i] = uint8_t((i * 97 + 13) % 256);
  auto c1 = mask.Alloc(9, 12);
  mask.Put(c1.X, c1.Y, 9, 12, cell, 9);
  scene::Scene s = sceneOf(48, 32, {fillOp({0, 0, 48, 32}, white)});
  s.MaskAtlas = &mask;
  auto glyph = [&](float x, float y, Color col) {
    return scene::Glyph{.X = x, .Y = y, .W = 9, .H = 12, .U = uint16_t(c1.X), .V = uint16_t(c1.Y), .UW = 9, .VH = 12, .Color = col};
  };
  // An opaque glyph (the integer fast path) and a translucent one (the general path).
  s.Glyphs = {glyph(3.4f, 5.6f, {20, 30, 200, 255}), glyph(20, 10, {200, 30, 20, 140}), glyph(34.5f, 2, {0, 0, 0, 255})};
  s.Ops.push_back({.Kind = scene::OpGlyphs, .Start = 0, .End = 3});
  auto ours = draw(s);
  Cairo c(48, 32);
  background(c, 48, 32);
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 9, 12);
  cairo_surface_flush(a8);
  for (int y = 0; y < 12; y++) std::memcpy(cairo_image_surface_get_data(a8) + y * cairo_image_surface_get_stride(a8), &cell[size_t(y) * 9], 9);
  cairo_surface_mark_dirty(a8);
  // Untransformed glyphs land on the rounded position, halves away from zero.
  for (const auto& g : s.Glyphs) {
    c.rgba(g.Color);
    cairo_mask_surface(c.cr, a8, std::round(g.X), std::round(g.Y));
  }
  cairo_surface_destroy(a8);
  expectMatches("glyphs", *ours, c, straight);
}

}  // namespace
}  // namespace vexa::raster
