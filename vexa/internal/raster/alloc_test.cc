// Steady frames allocate nothing: counted by replacing the global allocation functions of
// this test binary (counting only while a frame is drawn).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/testutil/testutil.h"
#include "vexa/internal/raster/pool.h"
#include "vexa/internal/raster/testutil.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// Both are atomic so that allocations made on other threads during a frame are counted too.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

// The standard array and nothrow forms forward to this one by default, so they are counted as
// well.
void* operator new(size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
  // for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new comes from malloc and must go back through free, in the
// sized form too.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace vexa::raster {
namespace {

using scene::Op;

class Flat : public scene::EffectPixels {
 public:
  void Begin(const scene::EffectOp&, const scene::Rect&, const scene::Radii&) override {}
  // Without a backdrop the colour is black. The channels are halved along with the alpha of 0.5,
  // so a white backdrop gives {0.5, 0.5, 0.5, 0.5}.
  scene::Vec4 Color(float, float, const scene::BackdropImage* b) const override {
    auto c = b ? b->Sample(0, 0) : std::array<float, 3>{0, 0, 0};
    return {c[0] * 0.5f, c[1] * 0.5f, c[2] * 0.5f, 0.5f};
  }
};

int countFrame(Renderer& r, scene::Scene& s) {
  // The count is cleared before counting starts, so each call reports its own frame alone.
  allocations = 0;
  counting = true;
  r.Render(s);
  counting = false;
  return allocations.load();
}

TEST(Allocations, SteadyFramesAllocateNothing) {
  scene::Atlas mask(1, 32, 32);
  std::vector<uint8_t> cell(5 * 7, 200);
  mask.Put(0, 0, 5, 7, cell, 5);
  scene::Image pic(6, 6), canvas(16, 16);
  scene::Scene inner;
  inner.Reset(16, 16, {0, 0, 255, 255});
  // The image points at the inner scene, which must therefore live as long as the frames are
  // drawn.
  canvas.Scene = &inner;
  scene::Effect blur{.Name = "frost", .Backdrop = true, .Pixels = [] { return std::make_unique<Flat>(); }};
  scene::Scene s;
  s.Reset(1024, 1024, {255, 255, 255, 255});
  s.MaskAtlas = &mask;
  s.Effects = {{.Effect = &blur, .Blur = 8}};
  s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 0, 255, 255}, 1}};
  for (int i = 0; i < 40; i++) {
    // Lays the cards out in eight columns and five rows; card 9 is at x = 130, y = 210.
    float x = float(i % 8) * 120 + 10, y = float(i / 8) * 200 + 10;
    s.Ops.push_back({.Kind = scene::OpShadow, .Rect = {x, y + 4, 100, 150}, .Radii = {8, 8, 8, 8}, .Color = {0, 0, 0, 60},
                     .Blur = 10, .Cast = {x, y, 100, 150}, .CastRadii = {8, 8, 8, 8}});
    s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = {x, y, 100, 150}, .Radii = {8, 8, 8, 8}, .Continuous = i % 2 == 0});
    Op f = testing::fillOp({x, y, 100, 150}, {250, 250, 250, 255}, {8, 8, 8, 8});
    f.Paint = i % 3 == 0 ? scene::PaintLinearStops : scene::PaintSolid;
    f.Stops = {0, 2};
    f.Gradient = {x, y, x + 100, y};
    f.Border = {1, 1, 1, 1};
    f.BorderColor = {200, 200, 200, 255};
    s.Ops.push_back(f);
    // Each run names its glyphs by a half-open index range: card 3 has 30 to 40.
    int first = int(s.Glyphs.size());
    for (int k = 0; k < 10; k++) s.Glyphs.push_back({.X = x + 4 + float(k) * 6, .Y = y + 20, .UW = 5, .VH = 7, .Color = {0, 0, 0, 255}});
    s.Ops.push_back({.Kind = scene::OpGlyphs, .Start = first, .End = int(s.Glyphs.size())});
    s.Ops.push_back({.Kind = scene::OpImage, .Rect = {x + 4, y + 40, 24, 24}, .Transform = i % 4 == 1 ? scene::Rotation(5) : scene::Affine{},
                     .Image = &pic, .Src = {0, 0, 6, 6}});
    s.Ops.push_back({.Kind = scene::OpImage, .Rect = {x + 40, y + 40, 16, 16}, .Image = &canvas, .Src = {0, 0, 16, 16}});
    s.Ops.push_back({.Kind = scene::OpPopClip});
  }
  s.Ops.push_back({.Kind = scene::OpEffect, .Rect = {300, 300, 200, 100}, .Radii = {12, 12, 12, 12}, .Start = 0});
  s.Ops.push_back({.Kind = scene::OpHole, .Rect = {900, 900, 60, 60}});
  // The counter does count.
  counting = true;
  // Without this check, a counter that never ran would let the zero counts below pass.
  base::testutil::OpaqueAllocation();
  counting = false;
  ASSERT_GT(allocations.load(), 0);
  SetProcessorsForTest(8);
  Renderer r;
  // Warm-up frames let the renderer acquire whatever it keeps between frames before anything is
  // counted.
  for (int i = 0; i < 3; i++) {
    r.Invalidate();
    r.Render(s);
  }
  // Called outside the count, so only drawing is measured.
  r.Invalidate();
  EXPECT_EQ(countFrame(r, s), 0) << "a full frame";
  // A damage frame: one glyph run changes colour back and forth.
  for (int i = 0; i < 3; i++) {
    // Flipping the lowest bit alternates the red value between 0 and 1, so every frame differs
    // from the one before.
    s.Glyphs[5].Color.R ^= 1;
    r.Render(s);
  }
  s.Glyphs[5].Color.R ^= 1;
  EXPECT_EQ(countFrame(r, s), 0) << "a damage frame";
  // Nothing changed since the previous call, so this measures a frame without damage.
  EXPECT_EQ(countFrame(r, s), 0) << "an unchanged frame";
  // Keeps the setting of 8 from reaching later tests in this binary.
  SetProcessorsForTest(0);
}

}  // namespace
}  // namespace vexa::raster
