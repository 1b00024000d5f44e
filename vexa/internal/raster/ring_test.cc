// Borders, fills and sharp inset and drop rings, whose straight runs are mixed without corner
// lookups, against the pixel-by-pixel mix of the shapes' coverage, byte for byte; and blurred
// drop shadows, whose sides reuse the row above's mixes, against the same shadow drawn one row
// at a time, and against their rows kept from the time before.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/shape.h"

namespace vexa::raster {
namespace {

using scene::Op;
using scene::Rect;

constexpr int W = 96, H = 340;

struct Member {
  std::unique_ptr<Image> img = NewImage(W, H);
  scene::Scene s;
  scene::View v{s};
  bandRenderer r;
  // The band: the rows y0..y1. A flat member's pixels all hold one colour, which it knows.
  explicit Member(const Rect* clipRect, float clipRadius = 0, int y0 = 0, int y1 = H, bool flat = false) {
    s.Reset(W, H, {});
    r.render(img.get(), &v, {{0, y0}, {W, y1}}, {}, 0, 0, nullptr, nullptr);
    // Runs of equal pixels broken by steps, so that a mix is both reused and worked out anew.
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) {
        uint8_t* p = img->Row(y) + 4 * x;
        int k = flat ? 7 : x / 5 + y / 3;
        p[0] = uint8_t(40 + 13 * k), p[1] = uint8_t(200 - 7 * k), p[2] = uint8_t(k * k), p[3] = uint8_t(255 - k % 4 * 40);
      }
    }
    r.nflats = 0;  // the clear's flat colour is gone
    if (flat) {
      uint32_t px;
      std::memcpy(&px, img->Row(0), 4);
      r.flats[0] = {{{0, y0}, {W, y1}}, px, int64_t(W) * (y1 - y0)};
      r.nflats = 1;
    }
    if (clipRect) r.push({.Kind = scene::OpPushClip, .Rect = *clipRect, .Radii = {clipRadius, clipRadius, clipRadius, clipRadius}});
  }
  std::vector<uint8_t> bytes() const { return {img->Pix.begin(), img->Pix.end()}; }
};

// Draws op by how with one member for each part of parts but empty ones, each under the clip.
void drawInParts(Member& m, void (bandRenderer::*how)(const Op&), const Op& op, std::span<const scene::IntRect> parts,
                 const Rect& clip, float radius) {
  for (const scene::IntRect& a : parts) {
    if (a.Max.X <= a.Min.X) continue;
    bandRenderer one;
    one.render(m.img.get(), &m.v, a, {}, 1, 1, nullptr, nullptr);
    one.push({.Kind = scene::OpPushClip, .Rect = clip, .Radii = {radius, radius, radius, radius}});
    (one.*how)(op);
  }
}

// The fill of op drawn pixel by pixel: the interior in a span, every other pixel mixed with
// its coverage of the outer shape, the border with that less the inner shape's.
void referenceFill(bandRenderer& r, Image& img, const Op& op) {
  scene::Radii radii = scene::Corners(op.Rect, op.Radii, op.Continuous);
  shape outer = newShape(op.Rect, radii), inner = outer;
  auto [ir, iradii] = scene::InnerRadii(op.Rect, radii, op.Border);
  inner = newShape(ir, iradii);
  bool innerSized = ir.W > 0 && ir.H > 0;
  Vec4 fill = op.Color.Premul(1), border = op.BorderColor.Premul(1);
  int c0 = std::max(r.x0, int(std::floor(op.Rect.X))), c1 = std::min(r.x1, int(std::ceil(op.Rect.X + op.Rect.W)));
  int r0 = std::max(r.y0, int(std::floor(op.Rect.Y))), r1 = std::min(r.y1, int(std::ceil(op.Rect.Y + op.Rect.H)));
  for (int y = r0; y < r1; y++) {
    uint8_t* row = img.Row(y);
    span cs = r.clipSolid(y), ss = pixelSpan(outer, y), is = innerSized ? pixelSpan(inner, y) : span{};
    int lo = std::max({cs.lo, is.lo, c0}), hi = std::min({cs.hi, is.hi, c1});
    if (fill[3] > 0) blendSpan(row, lo, hi, fill, 1);
    for (int x = c0; x < c1; x++) {
      if (lo <= x && x < hi) continue;
      float cl = x < cs.lo || x >= cs.hi ? r.clipCoverage(x, y) : 1.0f;
      float cov = x < ss.lo || x >= ss.hi ? pixelCoverage(outer, x, y) : 1.0f;
      if (cl == 0 || cov == 0) continue;
      uint8_t* p = row + 4 * x;
      if (fill[3] > 0) blend(p, fill, cov * cl);
      float b = cov - (innerSized ? pixelCoverage(inner, x, y) : 0.0f);
      if (b > 0) blend(p, border, cl * b);
    }
  }
}

// The sharp inset shadow of op: the box's coverage less the hole's outside the hole's span.
void referenceRing(bandRenderer& r, Image& img, const Op& op) {
  shape box = opShape(op.Cast, op.CastRadii, op.Continuous), hole = opShape(op.Rect, op.Radii, op.Continuous);
  Vec4 c = op.Color.Premul(1);
  int first = std::max(r.x0, int(std::floor(op.Cast.X))), end = std::min(r.x1, int(std::ceil(op.Cast.X + op.Cast.W)));
  int r0 = std::max(r.y0, int(std::floor(op.Cast.Y))), r1 = std::min(r.y1, int(std::ceil(op.Cast.Y + op.Cast.H)));
  for (int y = r0; y < r1; y++) {
    span hs = pixelSpan(hole, y);
    for (int x = first; x < end; x++) {
      if (hs.lo <= x && x < hs.hi) continue;
      float cov = pixelCoverage(box, x, y) * (1 - pixelCoverage(hole, x, y));
      if (cov > 0) blend(img.Row(y) + 4 * x, c, cov * r.clipCoverage(x, y));
    }
  }
}

TEST(Rings, RunsMixTheBytesOfThePixelByPixelPath) {
  struct Case {
    const char* name;
    Rect r;
    float radius, width;
  };
  const Case cases[] = {
      {"tabled, pixel aligned", {6, 5, 80, 90}, 12, 1},
      {"tabled, fractional edges", {6.3f, 5.6f, 80.2f, 90.45f}, 12, 1},
      {"hairline", {6.5f, 5.25f, 79, 88}, 8, 0.4f},
      {"half-pixel ring on the grid, as a card's", {6, 5, 80, 90}, 12, 0.5f},
      {"no border, a half-pixel left edge, as a terminal's cell", {6.5f, 5, 10.5f, 16}, 0, 0},
      {"no border, rounded and off the grid", {6.5f, 5.25f, 80, 90.5f}, 12, 0},
      {"half-pixel border off the grid", {7.75f, 6.1f, 70, 70}, 9.5f, 1.5f},
      {"wide border", {5, 5, 84, 100}, 10, 4.5f},
      {"square corners", {6.4f, 5.7f, 60, 40}, 0, 1.25f},
      {"square corners across a clip's lower edge", {6.4f, 45, 60, 40}, 0, 1.25f},
      {"radius past half the size", {10.5f, 12.5f, 40, 30}, 25, 2},
      {"small", {8.2f, 9.9f, 44, 18}, 6, 1},
      {"tall and narrow, too narrow for tables", {20.5f, 3, 36, 330}, 12, 1},
      {"thinner than a pixel", {30.2f, 10, 0.6f, 50}, 0.2f, 0.3f},
      {"wide, a half-pixel hole in a whole-pixel box, as the page card's", {3, 4, 90, 300}, 11, 0.5f},
      {"both top edges inside one pixel row", {6.7f, 5.3f, 82.1f, 88.6f}, 10, 0.3f},
      {"edges a pixel and a half apart", {5.4f, 6.8f, 85, 92}, 9, 1.6f},
      {"short, too short for tables, as a sidebar row's", {5, 7, 80, 26}, 8, 1},
      {"short and off the grid", {5.5f, 7.25f, 80, 25}, 7, 0.5f},
  };
  // The last, rounded as a card's, changes its solid span row by row at its corners.
  // The fifth cuts the top and bottom edges' straight runs at both ends, the sixth the side
  // columns of the straight rows of most rings.
  const std::pair<Rect, float> clips[] = {{{0, 0, W, H}, 0},
                                          {{12.5f, 20.25f, 50.5f, 200}, 0},
                                          {{0, 40, W, 30}, 0},
                                          {{7, 3, 80, 90}, 11.5f},
                                          {{30.5f, 0, 30, H}, 0},
                                          {{6.25f, 30, 79.5f, 200}, 0}};
  const scene::Color fills[] = {{}, {30, 60, 90, 140}, {200, 10, 10, 255}};
  // The whole image, and bands that start and end inside the top corners and the straight rows.
  const std::pair<int, int> bands[] = {{0, H}, {8, 13}, {11, 60}};
  int mixedOnce = 0;  // interior spans over the one colour stored from its mix
  for (const Case& c : cases) {
    for (bool continuous : {false, true}) {
      for (const auto& [clipRect, clipRadius] : clips) {
        SCOPED_TRACE(::testing::Message() << c.name << (continuous ? ", continuous" : ", round") << ", clip "
                                          << clipRect.X << "," << clipRect.Y);
        const scene::Radii radii{c.radius, c.radius, c.radius, c.radius};
        for (const scene::Color& fc : fills) {
          Op op{.Kind = scene::OpFill, .Rect = c.r, .Radii = radii, .Continuous = continuous, .Color = fc,
                .Border = {c.width, c.width, c.width, c.width}, .BorderColor = {240, 230, 20, 90}};
          for (const auto& [y0, y1] : bands) {
            for (bool flat : {false, true}) {
              Member got(&clipRect, clipRadius, y0, y1, flat), want(&clipRect, clipRadius, y0, y1, flat);
              got.r.fill(op);
              referenceFill(want.r, *want.img, op);
              ASSERT_EQ(got.bytes(), want.bytes())
                  << "fill alpha " << int(fc.A) << ", band " << y0 << ".." << y1 << (flat ? ", over one colour" : "");
              if (flat) mixedOnce += got.r.flatSpans;
            }
          }
        }
        Rect hole{c.r.X + c.width, c.r.Y + c.width, c.r.W - 2 * c.width, c.r.H - 2 * c.width};
        float holeRadius = std::max(c.radius - c.width, 0.0f);
        Op ring{.Kind = scene::OpShadow, .Rect = hole, .Radii = {holeRadius, holeRadius, holeRadius, holeRadius},
                .Continuous = continuous, .Color = {20, 40, 250, 120}, .Inset = true, .Cast = c.r, .CastRadii = radii};
        Member got(&clipRect, clipRadius), want(&clipRect, clipRadius);
        got.r.insetShadow(ring);
        referenceRing(want.r, *want.img, ring);
        ASSERT_EQ(got.bytes(), want.bytes()) << "inset ring";
        if (hole.W <= 0 || hole.H <= 0) continue;
        // The same ring as a sharp drop shadow cut by its caster.
        Op drop{.Kind = scene::OpShadow, .Rect = c.r, .Radii = radii, .Continuous = continuous, .Color = ring.Color,
                .Cast = hole, .CastRadii = ring.Radii};
        Member gotDrop(&clipRect, clipRadius);
        gotDrop.r.shadow(drop);
        ASSERT_EQ(gotDrop.bytes(), want.bytes()) << "drop ring";
      }
    }
  }
  EXPECT_GT(mixedOnce, 0);
}

TEST(Rings, BlurredShadowsDrawnWholeAsRowByRow) {
  struct Case {
    const char* name;
    Rect r;
    float radius, blur;
    Rect cast;
  };
  const Case cases[] = {
      {"a card over its caster", {20, 40, 56, 200}, 14, 6, {20, 39, 56, 200}},
      {"off the grid", {18.3f, 30.7f, 55.4f, 180.2f}, 9, 11, {18.3f, 29.7f, 55.4f, 180.2f}},
      {"caster off the grid by a half", {22, 50, 50, 160}, 8, 4, {22.5f, 49.5f, 49, 160}},
      {"no caster", {25, 60, 40, 150}, 6, 4, {}},
      {"square corners", {24.6f, 45, 44, 120}, 0, 8, {24.6f, 44, 44, 120}},
      {"blur past the box", {36, 100, 24, 20}, 4, 30, {}},
  };
  const std::pair<Rect, float> clips[] = {
      {{0, 0, W, H}, 0}, {{12.5f, 20.25f, 50.5f, 200}, 0}, {{0, 40, W, 30}, 0}, {{7, 30, 80, 240}, 11.5f}};
  for (const Case& c : cases) {
    for (bool continuous : {false, true}) {
      for (const auto& [clipRect, clipRadius] : clips) {
        SCOPED_TRACE(::testing::Message() << c.name << (continuous ? ", continuous" : ", round") << ", clip "
                                          << clipRect.X << "," << clipRect.Y);
        const scene::Radii radii{c.radius, c.radius, c.radius, c.radius};
        Op op{.Kind = scene::OpShadow, .Rect = c.r, .Radii = radii, .Continuous = continuous,
              .Color = {10, 20, 60, 90}, .Blur = c.blur, .Cast = c.cast, .CastRadii = radii};
        Member whole(&clipRect, clipRadius), rows(&clipRect, clipRadius);
        whole.r.shadow(op);
        for (int y = 0; y < H; y++) {
          bandRenderer one;
          one.render(rows.img.get(), &rows.v, {{0, y}, {W, y + 1}}, {}, 1, 1, nullptr, nullptr);
          one.push({.Kind = scene::OpPushClip, .Rect = clipRect, .Radii = {clipRadius, clipRadius, clipRadius, clipRadius}});
          one.shadow(op);
        }
        ASSERT_EQ(whole.bytes(), rows.bytes());
      }
    }
  }
}

// A blurred drop shadow met again at one place mixes its side runs from the coverages kept the
// time before: the same bytes as working them out, under clips that cut it (whose rows work
// them out), in bands and strips that cut its corners, over flat and mixed pixels.
TEST(Rings, KeptShadowRowsMixTheBytesOfRowsWorkedOut) {
  struct Case {
    const char* name;
    Rect r;
    float radius, blur;
    Rect cast;
    bool continuous;
  };
  const Case cases[] = {
      {"a card over its caster", {20, 40, 56, 200}, 14, 6, {20, 40, 56, 200}, true},
      {"a knob's, off the grid", {30.3f, 60.7f, 20.4f, 16.2f}, 8, 7, {30.3f, 59.7f, 20.4f, 16.2f}, true},
      {"fractional, round corners", {18.3f, 30.7f, 55.4f, 180.2f}, 9, 11, {18.3f, 29.7f, 55.4f, 180.2f}, false},
      {"caster off the grid by a half", {22, 50, 50, 160}, 8, 4, {22.5f, 49.5f, 49, 160}, true},
      {"no caster", {25, 60, 40, 150}, 6, 4, {}, true},
      {"square corners", {24.6f, 45, 44, 120}, 0, 8, {24.6f, 44, 44, 120}, false},
      {"blur past the box", {36, 100, 24, 20}, 4, 30, {}, true},
      {"a footer card's, a pixel below its caster", {10, 45, 70, 44}, 6, 2, {10, 44, 70, 44}, false},
  };
  // The second clip cuts the shadow's left side and top, the third its rows, the last is round.
  const std::pair<Rect, float> clips[] = {
      {{0, 0, W, H}, 0}, {{12.5f, 20.25f, 50.5f, 200}, 0}, {{0, 40, W, 30}, 0}, {{7, 30, 80, 240}, 11.5f}};
  // Bands of rows through the top corners, and strips of columns through the left ones.
  const scene::IntRect bands[][3] = {{{{0, 0}, {W, H}}},
                                     {{{0, 0}, {W, 41}}, {{0, 41}, {W, 47}}, {{0, 47}, {W, H}}},
                                     {{{0, 0}, {27, H}}, {{27, 0}, {W, H}}}};
  const scene::Color colours[] = {{10, 20, 60, 90}, {0, 0, 0, 255}};
  auto draw = [&](Member& m, const Op& op, std::span<const scene::IntRect> parts, const Rect& clip, float radius,
                  bool flat) {
    if (flat) {
      for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) std::memcpy(m.img->Row(y) + 4 * x, "\x30\x60\x90\xff", 4);
      }
    }
    drawInParts(m, &bandRenderer::shadow, op, parts, clip, radius);
  };
  for (const Case& c : cases) {
    const scene::Radii radii{c.radius, c.radius, c.radius, c.radius};
    for (const scene::Color& colour : colours) {
      Op op{.Kind = scene::OpShadow, .Rect = c.r, .Radii = radii, .Continuous = c.continuous, .Color = colour,
            .Blur = c.blur, .Cast = c.cast, .CastRadii = radii};
      for (const auto& [clipRect, clipRadius] : clips) {
        for (const auto& parts : bands) {
          for (bool flat : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", alpha " << int(colour.A) << ", clip " << clipRect.X << ","
                                              << clipRect.Y << ", bands from " << parts[1].Min.X << ","
                                              << parts[1].Min.Y << (flat ? ", flat" : ", mixed"));
            setShadowRowCaching(false);
            Member want(nullptr);
            draw(want, op, parts, clipRect, clipRadius, flat);
            setShadowRowCaching(true);
            // Seen, then kept, then drawn from what was kept.
            for (int time = 0; time < 3; time++) {
              const uint64_t kept = keptShadowDraws();
              Member got(nullptr);
              draw(got, op, parts, clipRect, clipRadius, flat);
              ASSERT_EQ(got.bytes(), want.bytes()) << "time " << time;
              if (time == 2) {
                EXPECT_GT(keptShadowDraws(), kept);
              }
            }
          }
        }
      }
    }
  }
}

// Rings drawn one after another take their shapes from the few this thread made last: the
// same bytes as each drawn by a thread that never drew one, the last ring's box being the
// oldest shape kept when its hole is made.
TEST(Rings, RecentShapesGiveTheBytesOfShapesMadeAnew) {
  struct ring {
    Rect box, hole;
  };
  const Rect card{10.5f, 20, 60, 90};
  const ring rings[] = {{card, {12, 22, 56, 86}},
                        {{8, 120, 70, 60}, {10, 122, 66, 56}},
                        {{20, 200, 40, 40}, {21, 201, 38, 38}},
                        {{5, 260, 80, 70}, {7.5f, 262, 75, 65}},
                        {card, {14.5f, 23, 52, 80}}};
  auto draw = [](const ring& g) {
    Member m(nullptr);
    m.r.insetShadow({.Kind = scene::OpShadow, .Rect = g.hole, .Radii = {6, 6, 6, 6}, .Continuous = true,
                     .Color = {10, 20, 60, 200}, .Inset = true, .Cast = g.box, .CastRadii = {8, 8, 8, 8}});
    return m.bytes();
  };
  std::vector<std::vector<uint8_t>> want, got;
  for (const ring& g : rings) std::thread([&] { want.push_back(draw(g)); }).join();
  std::thread([&] {
    for (const ring& g : rings) got.push_back(draw(g));
  }).join();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << "ring " << i;
}

// A sharp ring met again at one place draws its corner and edge rows from the runs kept the
// time before: the same bytes as working them out, in whole and in bands that cut its corners.
TEST(Rings, KeptRowsMixTheBytesOfRowsWorkedOut) {
  struct Case {
    const char* name;
    Rect box, hole;
    float radius, holeRadius;
    bool continuous;
  };
  const Case cases[] = {
      {"a card's half-pixel ring", {6, 5, 80, 90}, {6.5f, 5.5f, 79, 89}, 11, 10.5f, true},
      {"a selected row's, right and bottom only", {5, 7, 81, 65}, {5, 7, 80, 64}, 6.5f, 6, true},
      {"fractional edges", {6.3f, 5.6f, 80.2f, 90.45f}, {7.3f, 6.6f, 78.2f, 88.45f}, 12, 11, true},
      {"round corners, wide", {5.5f, 6.25f, 84, 100}, {10, 10.75f, 75, 91}, 10, 5.5f, false},
      {"hairline", {6.5f, 5.25f, 79, 88}, {6.9f, 5.65f, 78.2f, 87.2f}, 8, 7.6f, true},
      {"too short for tables", {5.5f, 7.25f, 80, 25}, {6, 7.75f, 79, 24}, 7, 6.5f, true},
      {"square corners", {6.4f, 5.7f, 60, 40}, {7.65f, 6.95f, 57.5f, 37.5f}, 0, 0, false},
      {"radius past half the size", {10.5f, 12.5f, 40, 30}, {12.5f, 14.5f, 36, 26}, 25, 23, true},
  };
  // The second clip cuts the top left corner, the third both sides' columns, the last is round
  // and cuts every corner.
  const std::pair<Rect, float> clips[] = {
      {{0, 0, W, H}, 0}, {{9.5f, 8.25f, 200, 300}, 0}, {{6.25f, 30, 79.5f, H}, 0}, {{7, 6, 78, 88}, 9.5f}};
  // Bands of rows through the corners, and of columns through the left ones.
  const scene::IntRect bands[][3] = {{{{0, 0}, {W, H}}},
                                     {{{0, 0}, {W, 9}}, {{0, 9}, {W, 14}}, {{0, 14}, {W, H}}},
                                     {{{0, 0}, {11, H}}, {{11, 0}, {W, H}}}};
  auto draw = [&](Member& m, const scene::Op& op, std::span<const scene::IntRect> parts, const Rect& clip, float radius) {
    drawInParts(m, &bandRenderer::insetShadow, op, parts, clip, radius);
  };
  for (const Case& c : cases) {
    const float hr = c.holeRadius;
    Op ring{.Kind = scene::OpShadow, .Rect = c.hole, .Radii = {hr, hr, hr, hr}, .Continuous = c.continuous,
            .Color = {20, 40, 250, 120}, .Inset = true, .Cast = c.box, .CastRadii = {c.radius, c.radius, c.radius, c.radius}};
    for (const auto& [clipRect, clipRadius] : clips) {
      for (const auto& parts : bands) {
        SCOPED_TRACE(::testing::Message() << c.name << ", clip " << clipRect.X << "," << clipRect.Y << ", bands from "
                                          << parts[1].Min.X << "," << parts[1].Min.Y);
        setRingCaching(false);
        Member want(nullptr);
        draw(want, ring, parts, clipRect, clipRadius);
        setRingCaching(true);
        // Seen, then kept, then drawn from what was kept.
        for (int time = 0; time < 3; time++) {
          const uint64_t kept = keptRingDraws();
          Member got(nullptr);
          draw(got, ring, parts, clipRect, clipRadius);
          ASSERT_EQ(got.bytes(), want.bytes()) << "time " << time;
          if (time == 2) {
            EXPECT_GT(keptRingDraws(), kept);
          }
        }
      }
    }
  }
}

// Inside boxSpan a shape's pixels take the rectangle's coverage exactly; the straight runs of
// a card are all of its rows but the corners'.
TEST(Rings, BoxSpanHoldsTheRectanglesCoverage) {
  const struct {
    Rect r;
    float radius;
  } cases[] = {
      {{3.3f, 2.7f, 120, 90}, -12}, {{3, 2, 36, 300}, -12}, {{4.5f, 4.5f, 40, 20}, -6}, {{4.5f, 4.5f, 40, 20}, 6},
      {{2.2f, 3.1f, 30, 30}, -20}, {{2.2f, 3.1f, 0.5f, 12}, 0}, {{2, 3, 50, 60}, -0.25f},
      {{3.5f, 2, 36, 2100}, -12},  // neither tabled nor small
  };
  for (const auto& c : cases) {
    shape s = newShape(c.r, {c.radius, c.radius, c.radius, c.radius});
    int straight = 0;
    for (int y = int(c.r.Y) - 3; y < int(c.r.Y + c.r.H) + 4; y++) {
      span b = boxSpan(s, y);
      for (int x = int(c.r.X) - 3; x < int(c.r.X + c.r.W) + 4; x++) {
        if (x < b.lo || x >= b.hi) continue;
        straight++;
        ASSERT_EQ(pixelCoverage(s, x, y), boxCoverage(s.r, float(x) + 0.5f, float(y) + 0.5f))
            << c.r.X << "," << c.r.Y << " " << c.r.W << "x" << c.r.H << " radius " << c.radius << " at " << x << ","
            << y;
      }
    }
    if (c.radius < 0 && c.r.W > 30) {
      // Every pixel but those of the four corner squares.
      float e = contExtent * -c.radius + 6;
      EXPECT_GE(float(straight), (c.r.W + 6) * (c.r.H + 6) - 4 * e * e) << c.r.W << "x" << c.r.H;
    }
  }
}

// A row's table reads give tabledAt's pixel, and nothing where it has none, on every row and
// column around shapes of every placement and size, tabled or not.
TEST(Rings, TableRowsReadTabledAtsPixels) {
  const struct {
    Rect r;
    float radius;
  } cases[] = {
      {{3.3f, 2.7f, 120, 90}, -12}, {{3, 2, 36, 300}, -12},  {{-20.5f, -7.25f, 60, 40}, -8},
      {{4.5f, 4.5f, 31, 31}, -9},   {{2.2f, 3.1f, 30, 30}, -20}, {{6.5f, 5.25f, 80, 90.5f}, -12},
      {{5, 7, 80, 26}, -8},         {{6, 5, 80, 90}, 12},        {{2, 3, 50, 60}, -0.25f},
  };
  for (const auto& c : cases) {
    scene::Radii radii{c.radius, c.radius, c.radius, c.radius};
    radii[2] *= 0.5f;  // corners of other sizes on one shape
    shape s = newShape(c.r, radii);
    for (int y = int(std::floor(c.r.Y)) - 4; y < int(std::ceil(c.r.Y + c.r.H)) + 4; y++) {
      const shape::tableRow t = s.tabledRow(y);
      for (int x = int(std::floor(c.r.X)) - 4; x < int(std::ceil(c.r.X + c.r.W)) + 4; x++) {
        const float* want = s.tabled ? s.tabledAt(x, y) : nullptr;
        const float* got = t.at(x);
        ASSERT_EQ(got, want) << c.r.X << "," << c.r.Y << " " << c.r.W << "x" << c.r.H << " radius " << c.radius
                             << " at " << x << "," << y;
      }
    }
  }
}

// A small shape's row reads give smallAt's pixel, and nothing where it has none, on every row
// and column around knobs, pills and toggles of every placement, and nothing for other shapes.
TEST(Rings, SmallRowsReadSmallAtsPixels) {
  const struct {
    Rect r;
    float radius;
    bool small;
  } cases[] = {
      {{30.3f, 59.7f, 20.4f, 16.2f}, -8, true}, {{202, 65, 50, 18}, -4, true},   {{14, 231, 33, 22}, -6, true},
      {{-7.5f, 3.25f, 36, 20}, -10, true},      {{5.5f, 6.5f, 16, 16}, -8, true}, {{3.3f, 2.7f, 120, 90}, -12, false},
      {{6, 5, 20, 20}, 6, false},               {{2, 3, 50, 60}, 0, false},
  };
  for (const auto& c : cases) {
    scene::Radii radii{c.radius, c.radius, c.radius, c.radius};
    radii[1] *= 0.5f;  // corners of other sizes on one shape
    shape s = newShape(c.r, radii);
    EXPECT_EQ(s.small, c.small) << c.r.X << "," << c.r.Y << " " << c.r.W << "x" << c.r.H;
    for (int y = int(std::floor(c.r.Y)) - 4; y < int(std::ceil(c.r.Y + c.r.H)) + 4; y++) {
      const shape::smallRowRef t = s.smallRow(y);
      for (int x = int(std::floor(c.r.X)) - 4; x < int(std::ceil(c.r.X + c.r.W)) + 4; x++) {
        const float* want = s.small ? s.smallAt(x, y) : nullptr;
        ASSERT_EQ(t.at(x), want) << c.r.X << "," << c.r.Y << " " << c.r.W << "x" << c.r.H << " radius " << c.radius
                                 << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace vexa::raster
