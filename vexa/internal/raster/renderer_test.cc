// The renderer's frame: damage-limited redraws equal full ones byte for byte, one band member
// equals eight and column strips, folded translations equal moved ops, canvases, the band
// split, and a pool run that ends without its helpers.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>

#include "vexa/internal/raster/drawer.h"
#include "vexa/internal/raster/pool.h"
#include "vexa/internal/raster/testutil.h"
#include "vexa/internal/scene/fold.h"

namespace vexa::raster {
namespace {

using scene::Color;
using scene::IntRect;
using scene::Op;
using testing::fillOp;

// A scene that touches most routines: panels, rounded cards with borders and shadows, a clip,
// a gradient, text, an image and a hole.
struct Busy {
  scene::Scene s;
  scene::Atlas mask{1, 64, 64};
  std::unique_ptr<scene::Image> img = std::make_unique<scene::Image>(8, 8);

  Busy(int w, int h) {
    for (size_t i = 0; i < img->Pix.size(); i++) img->Pix[i] = uint8_t(i * 31 % 256 | 3);
    for (size_t i = 3; i < img->Pix.size(); i += 4) img->Pix[i] = 255;
    std::vector<uint8_t> cell(6 * 9);
    for (size_t i = 0; i < cell.size(); i++) cell[i] = uint8_t(i * 53 % 256);
    mask.Put(0, 0, 6, 9, cell, 6);
    s.Reset(w, h, {250, 250, 252, 255});
    s.MaskAtlas = &mask;
    s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 0, 255, 128}, 1}};
    s.Ops.push_back(fillOp({0, 0, float(w), 40}, {40, 44, 52, 255}));
    for (int i = 0; i < 6; i++) {
      float x = 10 + float(i % 3) * float(w - 20) / 3, y = 60 + float(i / 3) * float(h - 80) / 2;
      scene::Rect card{x, y, float(w - 60) / 3, float(h - 120) / 2};
      s.Ops.push_back({.Kind = scene::OpShadow, .Rect = {card.X, card.Y + 4, card.W, card.H}, .Radii = {8, 8, 8, 8},
                       .Color = {0, 0, 0, 90}, .Blur = 12, .Cast = card, .CastRadii = {8, 8, 8, 8}});
      Op c = fillOp(card, {255, 255, 255, 255}, {8, 8, 8, 8});
      c.Border = {1, 1, 1, 1};
      c.BorderColor = {200, 200, 210, 255};
      c.Continuous = i % 2 == 1;
      s.Ops.push_back(c);
      s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = card, .Radii = {8, 8, 8, 8}});
      Op g = fillOp({card.X + 4, card.Y + 4, card.W - 8, 12}, {});
      g.Paint = scene::PaintLinearStops;
      g.Stops = {0, 2};
      g.Gradient = {card.X, 0, card.X + card.W, 0};
      s.Ops.push_back(g);
      int first = int(s.Glyphs.size());
      for (int k = 0; k < 12; k++) {
        s.Glyphs.push_back({.X = card.X + 6 + float(k) * 6.5f, .Y = card.Y + 22, .W = 6, .H = 9, .UW = 6, .VH = 9,
                            .Color = {20, 20, 30, 255}});
      }
      s.Ops.push_back({.Kind = scene::OpGlyphs, .Start = first, .End = int(s.Glyphs.size())});
      s.Ops.push_back({.Kind = scene::OpImage, .Rect = {card.X + 4, card.Y + 36, 20, 20}, .Radii = {4, 4, 4, 4},
                       .Image = img.get(), .Src = {0, 0, 8, 8}});
      s.Ops.push_back({.Kind = scene::OpPopClip});
    }
    s.Ops.push_back({.Kind = scene::OpHole, .Rect = {float(w) - 30, 5, 20, 20}, .Radii = {5, 5, 5, 5}});
    Op rot = fillOp({-10, -6, 20, 12}, {0, 160, 90, 200});
    rot.Transform = scene::Matrix(1, 0, 0, 1, float(w) / 2, 20).Mul(scene::Rotation(20));
    s.Ops.push_back(rot);
  }
};

bool sameBytes(const Image& a, const Image& b) {
  if (a.W != b.W || a.H != b.H) return false;
  for (int y = 0; y < a.H; y++) {
    if (std::memcmp(a.Row(y), b.Row(y), size_t(a.W) * 4) != 0) return false;
  }
  return true;
}

TEST(Frame, FirstFullThenNothingThenDamageOnly) {
  Busy b(200, 150);
  Renderer r;
  auto d = r.Render(b.s);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (IntRect{{0, 0}, {200, 150}}));
  std::vector<uint8_t> first(r.Image.Pix.begin(), r.Image.Pix.end());
  EXPECT_TRUE(r.Render(b.s).empty());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), r.Image.Pix.begin()));
  // Change one glyph's colour and one card's fill: only their areas are redrawn, and the
  // result equals a full redraw byte for byte.
  b.s.Glyphs[3].Color = {200, 0, 0, 255};
  b.s.Ops[2].Color = {240, 250, 255, 255};
  d = r.Render(b.s);
  ASSERT_FALSE(d.empty());
  int64_t area = 0;
  for (auto& x : d) area += x.Area();
  EXPECT_LT(2 * area, 200 * 150);
  auto full = testing::draw(b.s);
  EXPECT_TRUE(sameBytes(r.Image, *full));
  // After Invalidate everything is redrawn again.
  r.Invalidate();
  d = r.Render(b.s);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (IntRect{{0, 0}, {200, 150}}));
}

// Drawn into someone else's pixels (the window's image), the frame is those pixels; it redraws
// only the damage while told the pixels are kept, everything when they are not (or
// are other pixels), and the result always equals a full redraw.
TEST(Frame, LentPixelsRedrawDamageOnlyWhileKept) {
  Busy b(200, 150);
  const IntRect all{{0, 0}, {200, 150}};
  Renderer r;
  r.Render(b.s);
  std::vector<uint8_t> a(size_t(200) * 150 * 4, 0x5a), other(a.size(), 0xa5);
  auto lend = [&](std::vector<uint8_t>& px) { return Image::Wrap(px, 200, 150, 200 * 4); };
  const struct {
    const char* what;
    std::vector<uint8_t>* px;
    bool kept;
    bool damageOnly;
  } steps[] = {
      {"first frame into the pixels", &a, true, false},
      {"the same pixels, kept", &a, true, true},
      {"the same pixels, not kept", &a, false, false},
      {"other pixels said to be kept", &other, true, false},
      {"kept again", &other, true, true},
  };
  uint8_t shade = 0;
  for (const auto& st : steps) {
    b.s.Ops[2].Color = {uint8_t(100 + shade), 250, 255, 255};
    shade += 20;
    if (!st.damageOnly) std::fill(st.px->begin(), st.px->end(), uint8_t(0x33));
    auto d = r.Render(b.s, lend(*st.px), st.kept);
    EXPECT_EQ(r.Image.Pix.data(), st.px->data()) << st.what;
    ASSERT_FALSE(d.empty()) << st.what;
    EXPECT_EQ(d.size() == 1 && d[0] == all, !st.damageOnly) << st.what;
    auto full = testing::draw(b.s);
    EXPECT_TRUE(sameBytes(r.Image, *full)) << st.what;
  }
  // Back to its own memory: a whole frame into new pixels; a lend of the wrong size too.
  auto d = r.Render(b.s);
  EXPECT_NE(r.Image.Pix.data(), other.data());
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], all);
  std::vector<uint8_t> small(size_t(100) * 150 * 4);
  r.Render(b.s, Image::Wrap(small, 100, 150, 400), true);
  EXPECT_NE(r.Image.Pix.data(), small.data());
  EXPECT_TRUE(sameBytes(r.Image, *testing::draw(b.s)));
}

TEST(Frame, DamageOfHalfTheFrameRedrawsWhole) {
  scene::Scene s;
  s.Reset(100, 100, {255, 255, 255, 255});
  // Reach 1: an op over x 1..49 damages columns 0..50, half of the frame exactly.
  s.Ops = {fillOp({1, 1, 48, 98}, {0, 0, 0, 255})};
  s.Ops[0].Rect = {1, 0, 48, 100};
  Renderer r;
  r.Render(s);
  s.Ops[0].Color.R = 9;
  auto d = r.Render(s);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (IntRect{{0, 0}, {100, 100}}));
  s.Ops[0].Rect = {1, 0, 47, 100};
  r.Render(s);
  s.Ops[0].Color.R = 10;
  d = r.Render(s);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0], (IntRect{{0, 0}, {49, 100}})) << "just under half: only the damage";
}

TEST(Frame, OneTerminalRowWithOtherRunsRedrawsItsBand) {
  scene::Atlas mask{1, 64, 64};
  std::vector<uint8_t> cell(4 * 8);
  for (size_t i = 0; i < cell.size(); i++) cell[i] = uint8_t(i * 37 % 256);
  mask.Put(0, 0, 4, 8, cell, 4);
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "rows as groups" : "no groups");
    scene::Scene s;
    auto frame = [&](int runs, uint8_t ink) {
      scene::TerminalFrame(s, 30, runs, ink, grouped);
      s.MaskAtlas = &mask;
    };
    frame(4, 0);
    Renderer r;
    r.Render(s);
    for (auto [runs, ink] : {std::pair{7, 0}, {7, 3}, {2, 0}, {4, 0}}) {
      frame(runs, uint8_t(ink));
      auto d = r.Render(s);
      ASSERT_FALSE(d.empty());
      for (const IntRect& x : d) EXPECT_TRUE(x.In(IntRect{{0, 239}, {800, 249}})) << runs;
      auto full = testing::draw(s);
      EXPECT_TRUE(sameBytes(r.Image, *full)) << runs;
    }
  }
}

// Opaque rectangles on whole pixels are stored without the shapes' set-up: each case is drawn
// as is and with a transparent painted border, which takes the shaped fill and covers the same
// pixels, whole and through a renderer's damage cutting across it.
TEST(Frame, RectanglesOnWholePixelsEqualTheShapedFill) {
  struct clipped {
    scene::Rect r;
    scene::Radii radii;
  };
  const struct {
    const char* name;
    scene::Rect r;
    Color c;
    float opacity;
    std::vector<clipped> clips;
    bool covered;  // a later opaque panel over part of it
  } cases[] = {
      {"cell", {16, 24, 8, 16}, {200, 40, 40, 255}, 0, {}, false},
      {"wide run", {8, 24, 120, 16}, {20, 140, 60, 255}, 0, {}, false},
      {"past the frame's edges", {-10, -10, 200, 40}, {20, 20, 160, 255}, 0, {}, false},
      {"half a pixel off", {16.5f, 24, 8, 16}, {200, 40, 40, 255}, 0, {}, false},
      {"off the pixels past the frame's edges", {-10.5f, -10.25f, 200.75f, 40.25f}, {20, 20, 160, 255}, 0, {}, false},
      {"off the pixels above and below the damage", {16, 24.25f, 40, 15.5f}, {200, 40, 40, 255}, 0, {}, false},
      {"translucent", {16, 24, 40, 16}, {200, 40, 40, 128}, 0, {}, false},
      {"opacity", {16, 24, 40, 16}, {200, 40, 40, 255}, 0.5f, {}, false},
      {"inside a square clip", {16, 24, 40, 16}, {90, 40, 200, 255}, 0, {{{0, 0, 100, 60}, {}}}, false},
      {"cut by a square clip", {16, 24, 40, 16}, {90, 40, 200, 255}, 0, {{{30, 0, 100, 30}, {}}}, false},
      {"cut by a clip off the pixels", {16, 24, 40, 16}, {90, 40, 200, 255}, 0, {{{30.5f, 0, 100, 30.25f}, {}}}, false},
      {"half a pixel past a square clip's edge", {29.5f, 24, 20.5f, 16}, {90, 40, 200, 255}, 0, {{{30, 0, 100, 60}, {}}},
       false},
      {"half a pixel past a clip off the pixels", {29.5f, 24, 20.5f, 16}, {90, 40, 200, 255}, 0,
       {{{30.5f, 0, 100, 60}, {}}}, false},
      {"half a pixel past a rounded clip's side", {1.5f, 30, 38.5f, 10}, {90, 40, 200, 255}, 0,
       {{{2, 2, 80, 80}, {12, 12, 12, 12}}}, false},
      {"half a pixel inside a clip's edge", {30.5f, 24, 20, 16}, {90, 40, 200, 255}, 0, {{{30, 0, 100, 60}, {}}}, false},
      {"under a rounded clip's corner", {0, 0, 40, 40}, {90, 40, 200, 255}, 0, {{{2, 2, 80, 80}, {12, 12, 12, 12}}}, false},
      {"clear of a rounded clip's corners", {20, 30, 40, 10}, {90, 40, 200, 255}, 0, {{{2, 2, 80, 80}, {12, 12, 12, 12}}},
       false},
      {"in two clips", {20, 30, 40, 10}, {90, 40, 200, 255}, 0, {{{2, 2, 80, 80}, {}}, {{10, 28, 40, 40}, {4, 4, 4, 4}}},
       false},
      {"partly under a later panel", {8, 8, 120, 48}, {200, 200, 40, 255}, 0, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto build = [&](scene::Scene& s, bool shaped, uint8_t mark) {
      s.Reset(160, 80, {250, 250, 252, 255});
      s.Ops.push_back(fillOp({0, 20, 160, 30}, {30, 30, 40, 255}));
      for (const clipped& k : c.clips) s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = k.r, .Radii = k.radii});
      Op f = fillOp(c.r, c.c);
      f.Opacity = c.opacity;
      if (shaped) f.BorderPaint = true, f.Border = {2, 2, 2, 2};
      s.Ops.push_back(f);
      for (size_t k = 0; k < c.clips.size(); k++) s.Ops.push_back({.Kind = scene::OpPopClip});
      if (c.covered) s.Ops.push_back(fillOp({40, 0, 80, 80}, {10, 120, 200, 255}));
      // A mark whose change damages a strip across the case's rectangle.
      s.Ops.push_back(fillOp({0, 31, 160, 2}, {mark, 0, 0, 255}));
    };
    scene::Scene plain, shaped;
    build(plain, false, 0);
    build(shaped, true, 0);
    auto want = testing::draw(shaped);
    EXPECT_TRUE(sameBytes(*testing::draw(plain), *want));
    Renderer r;
    r.Render(plain);
    plain.Ops.clear(), shaped.Ops.clear();
    build(plain, false, 90);
    build(shaped, true, 90);
    auto d = r.Render(plain);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_LT(d[0].Dy(), 10);
    EXPECT_TRUE(sameBytes(r.Image, *testing::draw(shaped)));
  }
}

TEST(Frame, BufferGrowsButNeverShrinks) {
  scene::Scene s;
  s.Reset(64, 32, {1, 2, 3, 255});
  Renderer r;
  r.Render(s);
  uint8_t* before = r.Image.Pix.data();
  s.Reset(32, 16, {1, 2, 3, 255});
  r.Render(s);
  EXPECT_EQ(r.Image.Pix.data(), before);
  EXPECT_EQ(r.Image.Pix.size(), 32u * 16 * 4);
  EXPECT_EQ(r.Image.Stride, 128);
  s.Reset(128, 64, {1, 2, 3, 255});
  r.Render(s);
  EXPECT_EQ(r.Image.Pix.size(), 128u * 64 * 4);
  EXPECT_EQ(testing::at(r.Image, 127, 63), (testing::Pixel{3, 2, 1, 255}));
  r.Release();
  EXPECT_TRUE(r.Image.Pix.empty());
  EXPECT_EQ(r.Render(s).size(), 1u);
  scene::Scene empty;
  empty.Reset(0, 0, {});
  r.Render(empty);
  EXPECT_EQ(r.Image.W, 0);
}

TEST(Frame, OneBandMemberEqualsEight) {
  // 1024 × 1024 is eight members' worth of work (8 · 131072 pixels) in 16 bands of 64 rows;
  // 1280 × 800 is seven members' in 13 such bands, cut into 14 for two rounds of seven.
  struct sized {
    int w, h, members, parts;
  };
  for (auto [w, h, members, parts] : {sized{1024, 1024, 8, 16}, sized{1280, 800, 7, 14}}) {
    SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
    Busy b(w, h);
    SetProcessorsForTest(1);
    auto one = testing::draw(b.s);
    SetProcessorsForTest(8);
    drawer d;
    auto eight = NewImage(w, h);
    scene::Differ diff;
    diff.Reach = 1;
    diff.Diff(b.s);
    d.draw(*eight, b.s, IntRect{{0, 0}, {w, h}}, diff.Bounds());
    EXPECT_EQ(d.last.members, members);
    EXPECT_EQ(d.last.parts, parts);
    SetProcessorsForTest(0);
    EXPECT_TRUE(sameBytes(*one, *eight));
    EXPECT_LE(helpersStarted(), 7);
  }
}

TEST(Frame, BandsHoldingShadowsAreCutShorter) {
  // 1024 × 512 is four members' pixels in eight bands of 64 rows; a full-width blurred shadow
  // over some of them makes those bands dearer, so they get fewer rows, and the bytes stay.
  struct placed {
    float y, h;
  };
  for (auto [y, h] : {placed{400, 60}, placed{20, 150}, placed{230, 30}}) {
    SCOPED_TRACE(std::to_string(int(y)));
    const int w = 1024, rows = 512;
    scene::Scene s;
    s.Reset(w, rows, {250, 250, 252, 255});
    s.Ops.push_back(fillOp({0, 0, float(w), 40}, {40, 44, 52, 255}));
    scene::Rect card{30, y, float(w) - 60, h};
    s.Ops.push_back({.Kind = scene::OpShadow, .Rect = card, .Radii = {8, 8, 8, 8}, .Color = {0, 0, 0, 90}, .Blur = 12,
                     .Cast = card, .CastRadii = {8, 8, 8, 8}});
    s.Ops.push_back(fillOp(card, {255, 255, 255, 255}, {8, 8, 8, 8}));
    SetProcessorsForTest(1);
    auto one = testing::draw(s);
    SetProcessorsForTest(8);
    scene::Differ diff;
    diff.Reach = 1;
    diff.Diff(s);
    drawer d;
    auto four = NewImage(w, rows);
    d.draw(*four, s, IntRect{{0, 0}, {w, rows}}, diff.Bounds());
    SetProcessorsForTest(0);
    EXPECT_EQ(d.last.members, 4);
    ASSERT_EQ(d.last.edges.size(), size_t(d.last.parts) + 1);
    EXPECT_EQ(d.last.edges.front(), 0);
    EXPECT_EQ(d.last.edges.back(), rows);
    const IntRect& shadow = diff.Bounds()[1];
    int shortest = rows, clear = 0;
    for (size_t i = 0; i + 1 < d.last.edges.size(); i++) {
      int top = d.last.edges[i], end = d.last.edges[i + 1];
      ASSERT_LT(top, end);
      if (top < shadow.Min.Y - 1 && end > shadow.Max.Y + 1) ADD_FAILURE() << "one band holds the whole shadow";
      if (top >= shadow.Min.Y && end <= shadow.Max.Y) shortest = std::min(shortest, end - top);
      if (end <= shadow.Min.Y || top >= shadow.Max.Y) clear = std::max(clear, end - top);
    }
    EXPECT_LT(shortest, bandRows);
    EXPECT_GT(clear, shortest);
    EXPECT_TRUE(sameBytes(*one, *four));
  }
}

TEST(Pool, ARunEndsWhileEveryHelperIsHeldElsewhere) {
  // A team whose parts wait for a release holds every helper: another team's run does all
  // its parts itself and returns without waiting for a helper to come for its shares.
  struct gate {
    std::atomic<int> holding{0};
    std::atomic<bool> open{false};
  } g;
  team busy;
  std::thread owner([&] {
    busy.run(maxWorkers, maxWorkers, [](void* ctx, int, int) {
      auto* g = static_cast<gate*>(ctx);
      g->holding.fetch_add(1);
      while (!g->open.load()) std::this_thread::yield();
    }, &g);
  });
  while (g.holding.load() < maxWorkers) std::this_thread::yield();
  std::atomic<int> done{0};
  auto other = std::async(std::launch::async, [&] {
    team t;
    t.run(maxWorkers, 32, [](void* ctx, int, int) { static_cast<std::atomic<int>*>(ctx)->fetch_add(1); }, &done);
  });
  bool ended = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  g.open.store(true);
  owner.join();
  other.wait();
  EXPECT_TRUE(ended);
  EXPECT_EQ(done.load(), 32);
}

TEST(Frame, BandSplit) {
  scene::Scene s;
  s.Reset(512, 512, {});
  SetProcessorsForTest(4);
  scene::Differ diff;
  drawer d;
  auto img = NewImage(512, 512);
  diff.Diff(s);
  d.draw(*img, s, IntRect{{0, 0}, {512, 511}}, diff.Bounds());
  EXPECT_LE(d.last.members, 1) << "261632 pixels: under two members' work";
  d.draw(*img, s, IntRect{{0, 0}, {512, 512}}, diff.Bounds());
  EXPECT_EQ(d.last.members, 2);
  EXPECT_EQ(d.last.parts, 8);
  SetProcessorsForTest(0);
}

TEST(Frame, ColumnStripsEqualOneMember) {
  // A wide, short area (a terminal row) is one band: its members get strips 256 pixels wide
  // here, and every op below crosses at least one strip boundary.
  const int w = 2048, h = 48;
  scene::Scene s;
  scene::Atlas mask{1, 64, 64};
  std::vector<uint8_t> cell(7 * 11);
  for (size_t i = 0; i < cell.size(); i++) cell[i] = uint8_t(i * 41 % 256 | 1);
  mask.Put(0, 0, 7, 11, cell, 7);
  s.Reset(w, h, {250, 250, 252, 255});
  s.MaskAtlas = &mask;
  s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 0, 255, 128}, 1}};
  s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = {0, 2, float(w), 40}});
  for (int k = 0; k < 7; k++) {
    float x = float(256 * (k + 1)) - 40;
    s.Ops.push_back({.Kind = scene::OpShadow, .Rect = {x, 10, 80, 24}, .Radii = {6, 6, 6, 6}, .Color = {0, 0, 0, 110},
                     .Blur = 9, .Cast = {x, 8, 80, 24}, .CastRadii = {6, 6, 6, 6}});
    Op card = fillOp({x + 0.3f, 8.5f, 80, 24}, {255, 255, 255, 255}, {9, 9, 9, 9});
    card.Border = {1, 1, 1, 1};
    card.BorderColor = {90, 100, 120, 255};
    card.Continuous = k % 2 == 1;
    s.Ops.push_back(card);
    s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = {x + 20.5f, 4, 40, 40}, .Radii = {12, 12, 12, 12}});
    if (k % 3 == 0) s.Ops.push_back({.Kind = scene::OpPushClip, .Rect = {x + 30, 0, 60, 30}});
    Op g = fillOp({x, 0, 80, 48}, {});
    g.Paint = scene::PaintLinearStops;
    g.Stops = {0, 2};
    g.Gradient = {x, 0, x + 80, 48};
    s.Ops.push_back(g);
    if (k % 3 == 0) s.Ops.push_back({.Kind = scene::OpPopClip});
    s.Ops.push_back({.Kind = scene::OpPopClip});
  }
  s.Ops.push_back({.Kind = scene::OpPopClip});
  // One run of text over the whole width, glyphs straddling every boundary.
  int first = int(s.Glyphs.size());
  for (int k = 0; k < 300; k++) {
    s.Glyphs.push_back({.X = 3 + float(k) * 6.8f, .Y = 18, .W = 7, .H = 11, .UW = 7, .VH = 11,
                        .Color = {20, 20, 30, uint8_t(k % 3 == 0 ? 180 : 255)}});
  }
  s.Ops.push_back({.Kind = scene::OpGlyphs, .Start = first, .End = int(s.Glyphs.size())});
  Op rot = fillOp({-30, -6, 60, 12}, {0, 160, 90, 200});
  rot.Transform = scene::Matrix(1, 0, 0, 1, 1024, 24).Mul(scene::Rotation(15));
  s.Ops.push_back(rot);

  SetProcessorsForTest(1);
  auto one = testing::draw(s);
  SetProcessorsForTest(8);
  scene::Differ diff;
  diff.Reach = 1;
  diff.Diff(s);
  drawer d;
  auto strips = NewImage(w, h);
  d.draw(*strips, s, IntRect{{0, 0}, {w, h}}, diff.Bounds());
  EXPECT_EQ(d.last.members, 8);
  EXPECT_EQ(d.last.parts, 8);
  EXPECT_TRUE(sameBytes(*one, *strips));
  // Damage inside the frame: strips that start off the 16-pixel grid, then small damage
  // (one member) that misses most clips, nested ones inside the outer clip among them.
  auto part = NewImage(w, h);
  std::memcpy(part->Pix.data(), one->Pix.data(), one->Pix.size());
  for (auto [area, split] : {std::pair{IntRect{{37, 3}, {1900, 45}}, true}, {IntRect{{500, 0}, {760, 48}}, false}}) {
    for (int y = area.Min.Y; y < area.Max.Y; y++) std::memset(part->Row(y) + 4 * area.Min.X, 0, size_t(area.Dx()) * 4);
    d.draw(*part, s, area, diff.Bounds());
    EXPECT_EQ(d.last.parts > 1, split);
    EXPECT_TRUE(sameBytes(*one, *part)) << area.Min.X;
  }
  SetProcessorsForTest(0);
}

TEST(Frame, WholePixelTranslationEqualsMovedOps) {
  Busy moved(160, 120), translated(160, 120);
  // Translate every op of the second scene by (7, −3) and move the first scene's ops by the
  // same amount: with folding on, both draw the same bytes.
  scene::Affine t = scene::Matrix(1, 0, 0, 1, 7, -3);
  for (auto& op : translated.s.Ops) {
    if (op.Kind == scene::OpPopClip || op.Kind == scene::OpHole || op.Transform.Set) continue;
    op.Transform = t;
  }
  for (auto& op : moved.s.Ops) {
    if (op.Kind == scene::OpPopClip || op.Kind == scene::OpHole || op.Transform.Set) continue;
    op.Rect.X += 7, op.Rect.Y -= 3;
    op.Cast.X += 7, op.Cast.Y -= 3;
    if (op.Paint == scene::PaintLinearStops) op.Gradient[0] += 7, op.Gradient[2] += 7, op.Gradient[1] -= 3, op.Gradient[3] -= 3;
  }
  for (auto& g : moved.s.Glyphs) g.X = std::round(g.X) + 7, g.Y = std::round(g.Y) - 3;
  scene::FoldTranslations();
  auto a = testing::draw(moved.s), b = testing::draw(translated.s);
  scene::UninstallFoldForTest();
  EXPECT_TRUE(sameBytes(*a, *b));
}

TEST(Canvases, DrawnInnerFirstAndOnlyWhenChanged) {
  scene::Scene inner, outer, frame;
  inner.Reset(0, 0, {255, 0, 0, 255});
  scene::Image innerImg(4, 4), outerImg(8, 8);
  innerImg.Scene = &inner;
  outerImg.Scene = &outer;
  outer.Reset(0, 0, {0, 0, 255, 255});
  outer.Ops.push_back({.Kind = scene::OpImage, .Rect = {0, 0, 4, 4}, .Image = &innerImg, .Src = {0, 0, 4, 4}});
  frame.Reset(8, 8, {});
  frame.Ops.push_back({.Kind = scene::OpImage, .Rect = {0, 0, 8, 8}, .Image = &outerImg, .Src = {0, 0, 8, 8}});
  Renderer r;
  r.Render(frame);
  EXPECT_EQ(inner.Width, 4) << "the canvas scene takes the canvas's size";
  EXPECT_EQ(innerImg.PixVersion, innerImg.Version());
  // RGBA order in the canvas image: the inner canvas is red and shows in the outer one.
  EXPECT_EQ(outerImg.Pix[0], 255);
  EXPECT_EQ(outerImg.Pix[2], 0);
  EXPECT_EQ(outerImg.Pix[4 * (8 * 6 + 6) + 2], 255) << "outside the inner canvas: blue";
  EXPECT_EQ(testing::at(r.Image, 1, 1), (testing::Pixel{0, 0, 255, 255}));
  // Up to date: not drawn again (a marker survives).
  outerImg.Pix[1] = 77;
  r.Render(frame);
  EXPECT_EQ(outerImg.Pix[1], 77);
  // Changed without a change of its scene: still nothing to draw.
  outerImg.Changed();
  r.Render(frame);
  EXPECT_EQ(outerImg.Pix[1], 77);
  outer.Clear = {0, 0, 254, 255};
  outerImg.Changed();
  r.Render(frame);
  EXPECT_EQ(outerImg.Pix[1], 0);
}

TEST(Canvases, AChangedCanvasIsRedrawnOnlyInItsDamage) {
  Busy b(200, 150);
  scene::Image canvas(200, 150);
  canvas.Scene = &b.s;
  scene::Scene frame;
  frame.Reset(200, 150, {});
  frame.Ops.push_back({.Kind = scene::OpImage, .Rect = {0, 0, 200, 150}, .Image = &canvas, .Src = {0, 0, 200, 150}});
  Renderer r;
  r.Render(frame);
  // A marker far from the change survives; the rest equals a full rendering of the new scene.
  size_t marker = 4 * (200 * 145 + 195);
  canvas.Pix[marker] = 77;
  b.s.Glyphs[3].Color = {200, 0, 0, 255};
  b.s.Ops[2].Color = {240, 250, 255, 255};
  canvas.Changed();
  r.Render(frame);
  EXPECT_EQ(canvas.Pix[marker], 77);
  canvas.Pix[marker] = 0;
  std::vector<uint8_t> full = testing::draw(b.s)->RGBA();
  std::vector<uint8_t> got = canvas.Pix;
  got[marker] = full[marker];
  EXPECT_TRUE(got == full);
  // A renderer that no longer shows the canvas forgets it: shown again, it is drawn whole.
  frame.Ops.clear();
  r.Render(frame);
  frame.Ops.push_back({.Kind = scene::OpImage, .Rect = {0, 0, 200, 150}, .Image = &canvas, .Src = {0, 0, 200, 150}});
  canvas.Pix[marker] = 77;
  canvas.Changed();
  r.Render(frame);
  EXPECT_EQ(canvas.Pix[marker], full[marker]);
}

TEST(Frame, RGBAOrder) {
  auto img = NewImage(1, 1);
  img->Pix[0] = 10, img->Pix[1] = 20, img->Pix[2] = 30, img->Pix[3] = 40;
  EXPECT_EQ(img->RGBA(), (std::vector<uint8_t>{30, 20, 10, 40}));
  img->Resize(2, 1);
  EXPECT_EQ(img->Pix.size(), 8u);
}

TEST(Frame, ClearColourAndUnknownKinds) {
  scene::Scene s;
  s.Reset(4, 2, {255, 128, 0, 128});
  s.Ops.push_back({.Kind = scene::Kind(42), .Rect = {0, 0, 4, 2}, .Color = {0, 0, 0, 255}});
  auto img = testing::draw(s);
  // (blue 0, green 128/255·0.502, red 0.502, alpha 0.502) in bytes.
  EXPECT_EQ(testing::at(*img, 3, 1), (testing::Pixel{0, 64, 128, 128}));
}

}  // namespace
}  // namespace vexa::raster
