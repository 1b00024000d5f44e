// Damage between frames: known and unknown answers, merging, and what makes an op differ.

#include "vexa/internal/scene/differ.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "vexa/internal/scene/testing.h"

#include "vexa/internal/scene/fold.h"

namespace vexa::scene {
namespace {

Op fill(float x, float y, float w, float h, Color c = {255, 0, 0, 255}) {
  return {.Kind = OpFill, .Rect = {x, y, w, h}, .Color = c};
}

std::vector<IntRect> damage(Differ& d, const Scene& s) {
  auto r = d.Diff(s);
  EXPECT_TRUE(r.Known);
  std::vector<IntRect> out(r.Damage.begin(), r.Damage.end());
  d.Remember(s);
  return out;
}

class DifferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.Reach = 1;
    s.Width = 200, s.Height = 100;
    s.Ops = {fill(0, 0, 200, 100, {255, 255, 255, 255}), fill(10, 10, 20, 20), fill(100, 10, 20, 20)};
    ASSERT_FALSE(d.Diff(s).Known) << "nothing remembered yet";
    d.Remember(s);
  }
  void TearDown() override { UninstallFoldForTest(); }
  Differ d;
  Scene s;
};

TEST_F(DifferTest, UnchangedAndUncomparedFieldsAreKnownAndEmpty) {
  EXPECT_TRUE(damage(d, s).empty());
  s.Background = {1, 2, 3, 255};
  s.Scale = 2;
  EXPECT_TRUE(damage(d, s).empty());
  s.Clear = {0, 0, 0, 1};
  EXPECT_FALSE(d.Diff(s).Known);
  d.Remember(s);
  s.Width = 201;
  EXPECT_FALSE(d.Diff(s).Known);
  d.Remember(s);
  s.Text.Contrast = 0.5f;
  EXPECT_FALSE(d.Diff(s).Known);
  d.Remember(s);
  d.Invalidate();
  EXPECT_FALSE(d.Diff(s).Known);
  d.Remember(s);
  d.Release();
  EXPECT_EQ(d.Reach, 1);
  EXPECT_FALSE(d.Diff(s).Known);
}

TEST_F(DifferTest, ChangedOpsGiveOldAndNewBounds) {
  s.Ops.push_back(fill(150, 50, 10, 10));
  auto dm = damage(d, s);
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{149, 49}, {161, 61}})) << "the appended op, grown by the reach of 1";
  // Moving one op damages where it was and where it is; the two are 9 px apart and stay two.
  s.Ops[1].Rect.X = 40;
  dm = damage(d, s);
  ASSERT_EQ(dm.size(), 2u);
  EXPECT_EQ(dm[0], (IntRect{{9, 9}, {31, 31}}));
  EXPECT_EQ(dm[1], (IntRect{{39, 9}, {61, 31}}));
  // 5 px apart (and up to 7): merged into one.
  s.Ops[1].Rect.X = 66;
  dm = damage(d, s);
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{39, 9}, {87, 31}}));
}

TEST(AddDamageTest, MergeSlackAndCollapse) {
  struct Case {
    int gap;
    size_t want;
  };
  for (Case c : {Case{7, 1}, Case{8, 2}, Case{0, 1}}) {
    std::vector<IntRect> dm;
    AddDamage(dm, IntRect::XYWH(0, 0, 10, 10));
    AddDamage(dm, IntRect::XYWH(10 + c.gap, 0, 10, 10));
    EXPECT_EQ(dm.size(), c.want) << "gap " << c.gap;
  }
  std::vector<IntRect> dm;
  AddDamage(dm, IntRect{});
  EXPECT_TRUE(dm.empty());
  for (int i = 0; i < 9; i++) AddDamage(dm, IntRect::XYWH(i * 100, i * 50, 5, 5));
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{0, 0}, {805, 405}}));
}

TEST_F(DifferTest, NineFarApartChangesCollapse) {
  s.Width = 2000;
  s.Ops.clear();
  for (int i = 0; i < 9; i++) s.Ops.push_back(fill(float(i * 200), 0, 10, 10));
  d.Diff(s);
  d.Remember(s);
  for (auto& op : s.Ops) op.Color.G = 9;
  auto dm = damage(d, s);
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{0, 0}, {1611, 11}}));
}

TEST_F(DifferTest, GlyphRunsImagesAndAtlasCells) {
  Atlas mask(1, 64, 64);
  s.MaskAtlas = &mask;
  s.Glyphs = {{.X = 50, .Y = 50, .W = 8, .H = 10, .U = 0, .V = 0, .UW = 8, .VH = 10, .Color = {0, 0, 0, 255}},
              {.X = 60, .Y = 50, .W = 8, .H = 10, .U = 10, .V = 0, .UW = 8, .VH = 10, .Color = {0, 0, 0, 255}}};
  s.Ops.push_back({.Kind = OpGlyphs, .Start = 0, .End = 2});
  Image img(4, 4);
  s.Ops.push_back({.Kind = OpImage, .Rect = {150, 60, 20, 20}, .Image = &img, .Src = {0, 0, 4, 4}});
  d.Diff(s);
  d.Remember(s);
  EXPECT_TRUE(damage(d, s).empty());
  // One glyph's cell rewritten in the atlas: the run is damaged though the scene is the same.
  uint8_t px[80] = {};
  mask.Put(10, 0, 8, 10, px, 8);
  auto dm = damage(d, s);
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{49, 49}, {69, 61}}));
  // A write elsewhere in the atlas leaves the run alone.
  mask.Put(40, 40, 2, 2, px, 2);
  EXPECT_TRUE(damage(d, s).empty());
  // Changing the text: only where the old and the new run lie.
  s.Glyphs[1].U = 20;
  dm = damage(d, s);
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{49, 49}, {69, 61}}));
  // An image whose version was bumped is damaged though the op is bitwise equal.
  img.Changed();
  dm = damage(d, s);
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{149, 59}, {171, 81}}));
  // A relaid atlas makes the answer unknown.
  mask.Reset();
  EXPECT_FALSE(d.Diff(s).Known);
}

// Glyph runs are compared as bytes: every field of a glyph counts, the padding between and
// after them does not.
TEST_F(DifferTest, EveryGlyphFieldCountsAndPaddingDoesNot) {
  auto glyph = [](uint8_t fillByte) {
    Glyph g;
    std::memset(static_cast<void*>(&g), fillByte, sizeof g);
    g.Transform = Affine{};
    g.X = 50, g.Y = 50, g.W = 8, g.H = 10, g.U = 0, g.V = 0, g.UW = 8, g.VH = 10;
    g.Color = {0, 0, 0, 255}, g.Wide = 0, g.Colored = false, g.Subpixel = false, g.Thin = false;
    return g;
  };
  s.Glyphs = {glyph(0)};
  s.Ops.push_back({.Kind = OpGlyphs, .Start = 0, .End = 1});
  damage(d, s);
  s.Glyphs = {glyph(0xa5)};
  EXPECT_TRUE(damage(d, s).empty()) << "only the padding differs";
  const struct {
    const char* name;
    void (*change)(Glyph&);
  } cases[] = {
      {"X", [](Glyph& g) { g.X = 51; }},
      {"Y", [](Glyph& g) { g.Y = 51; }},
      {"W", [](Glyph& g) { g.W = 9; }},
      {"H", [](Glyph& g) { g.H = 11; }},
      {"U", [](Glyph& g) { g.U = 1; }},
      {"V", [](Glyph& g) { g.V = 1; }},
      {"UW", [](Glyph& g) { g.UW = 7; }},
      {"VH", [](Glyph& g) { g.VH = 9; }},
      {"Color", [](Glyph& g) { g.Color.A = 254; }},
      {"Colored", [](Glyph& g) { g.Colored = true; }},
      {"Subpixel", [](Glyph& g) { g.Subpixel = true; }},
      {"Thin", [](Glyph& g) { g.Thin = true; }},
      {"transform set", [](Glyph& g) { g.Transform.Set = true, g.Transform.A = g.Transform.D = 1; }},
      {"transform", [](Glyph& g) { g.Transform.Y = 1; }},
  };
  for (const auto& c : cases) {
    Glyph g = glyph(0);
    c.change(g);
    s.Glyphs = {g};
    EXPECT_FALSE(damage(d, s).empty()) << c.name;
    s.Glyphs = {glyph(0)};
    EXPECT_FALSE(damage(d, s).empty()) << c.name << " back";
  }
}

// The differ keeps glyph runs that did not change where they lie in its copy of the list;
// runs that moved in the list, changed, or belong to wide-colour glyphs are copied again, so
// the frame after is compared against what it really showed.
TEST_F(DifferTest, GlyphRunsThatMoveInTheListAreComparedAfterwards) {
  auto run = [](float y, uint16_t u, int n) {
    std::vector<Glyph> out;
    for (int k = 0; k < n; k++) {
      out.push_back({.X = 10 + 8 * float(k), .Y = y, .W = 8, .H = 10, .U = uint16_t(u + k), .UW = 8, .VH = 10,
                     .Color = {0, 0, 0, 255}});
    }
    return out;
  };
  auto frame = [&](std::vector<std::vector<Glyph>> runs) {
    s.Ops.resize(3);
    s.Glyphs.clear();
    for (const auto& r : runs) {
      int at = int(s.Glyphs.size());
      s.Glyphs.insert(s.Glyphs.end(), r.begin(), r.end());
      s.Ops.push_back({.Kind = OpGlyphs, .Start = at, .End = int(s.Glyphs.size())});
    }
  };
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "wide" : "plain");
    d.Wide = wide;
    d.Invalidate();
    frame({run(10, 0, 3), run(30, 10, 3), run(50, 20, 3)});
    d.Diff(s);
    d.Remember(s);
    // A longer first run shifts the two after it in the list.
    frame({run(10, 0, 5), run(30, 10, 3), run(50, 20, 3)});
    auto dm = damage(d, s);
    ASSERT_EQ(dm.size(), 1u);
    EXPECT_EQ(dm[0].Min.Y, 9);
    EXPECT_EQ(dm[0].Max.Y, 21);
    EXPECT_TRUE(damage(d, s).empty()) << "the shifted runs were kept as they are now";
    // The last run changed: only its band, though every run before it was kept in place.
    frame({run(10, 0, 5), run(30, 10, 3), run(50, 40, 3)});
    dm = damage(d, s);
    ASSERT_EQ(dm.size(), 1u);
    EXPECT_EQ(dm[0].Min.Y, 49);
    EXPECT_EQ(dm[0].Max.Y, 61);
    frame({run(10, 0, 5), run(30, 10, 3), run(50, 20, 3)});
    dm = damage(d, s);
    ASSERT_EQ(dm.size(), 1u) << "back to the old letters";
    EXPECT_EQ(dm[0].Min.Y, 49);
    // A shorter first run: the runs move back down the list.
    frame({run(10, 0, 2), run(30, 10, 3), run(50, 20, 3)});
    dm = damage(d, s);
    ASSERT_EQ(dm.size(), 1u);
    EXPECT_EQ(dm[0].Max.Y, 21);
    EXPECT_TRUE(damage(d, s).empty());
  }
  d.Wide = false;
}

TEST_F(DifferTest, ShiftedIndicesWithEqualContentAreTheSame) {
  s.Stops = {{{1, 2, 3, 4}, 0}, {{5, 6, 7, 8}, 1}};
  s.Ops[2].Paint = PaintLinearStops;
  s.Ops[2].Stops = {0, 2};
  d.Diff(s);
  d.Remember(s);
  s.Stops.insert(s.Stops.begin(), Stop{});
  s.Ops[2].Stops = {1, 3};
  EXPECT_TRUE(damage(d, s).empty());
  s.Stops[2].At = 0.5f;
  EXPECT_EQ(damage(d, s).size(), 1u);
}

TEST_F(DifferTest, BackdropsSpreadDamageTransitively) {
  Effect blur{.Name = "blur", .Backdrop = true};
  s.Width = 400;
  s.Effects = {{.Effect = &blur, .Blur = 4}, {.Effect = &blur, .Blur = 4}};
  // Effect A over x [100, 140) reads 14 px around it (blur 4: down 2, radius 6, reach 14).
  // Effect B over [150, 190) reads from 136, which A's sample area reaches.
  s.Ops = {fill(0, 0, 400, 100, {255, 255, 255, 255}), fill(90, 40, 4, 4),
           {.Kind = OpEffect, .Rect = {100, 10, 40, 40}, .Start = 0},
           {.Kind = OpEffect, .Rect = {150, 10, 40, 40}, .Start = 1}};
  d.Diff(s);
  d.Remember(s);
  s.Ops[1].Color.B = 200;
  auto r = d.Diff(s);
  ASSERT_TRUE(r.Known);
  std::vector<IntRect> dm(r.Damage.begin(), r.Damage.end());
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{89, 39}, {95, 45}}));
  d.AddBackdrops(s, dm);
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{86, 0}, {204, 64}}));
  // A change far from every blur adds nothing.
  std::vector<IntRect> far = {IntRect::XYWH(300, 80, 5, 5)};
  d.AddBackdrops(s, far);
  EXPECT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0], IntRect::XYWH(300, 80, 5, 5));
}

TEST_F(DifferTest, ClipsEnclosingMovedOpsAndFolding) {
  // An outer clip around an inner clip translated by whole pixels, around a fill.
  auto nested = [&](Affine innerT, Affine fillT) {
    s.Ops = {{.Kind = OpPushClip, .Rect = {0, 0, 100, 100}},
             {.Kind = OpPushClip, .Rect = {0, 0, 50, 50}, .Transform = innerT},
             {.Kind = OpFill, .Rect = {10, 10, 10, 10}, .Transform = fillT, .Color = {1, 1, 1, 255}},
             {.Kind = OpPopClip},
             {.Kind = OpPopClip}};
  };
  Affine t = Matrix(1, 0, 0, 1, 5, 5);
  UninstallFoldForTest();
  nested(t, {});
  d.Diff(s);
  d.Remember(s);
  EXPECT_TRUE(damage(d, s).empty());
  // With folding on the inner clip no longer counts as moved, so the outer clip's mark changes.
  FoldTranslations();
  auto dm = damage(d, s);
  ASSERT_EQ(dm.size(), 1u);
  EXPECT_EQ(dm[0], (IntRect{{0, 0}, {101, 100}}));
  EXPECT_TRUE(damage(d, s).empty());
  // A rotated fill is moved whatever the folding: both clips enclose it.
  nested({}, Rotation(10));
  d.Diff(s);
  d.Remember(s);
  nested({}, Rotation(11));
  dm = damage(d, s);
  ASSERT_FALSE(dm.empty());
  EXPECT_TRUE(damage(d, s).empty());
}

TEST_F(DifferTest, MatchAcrossInsertions) {
  s.Ops.insert(s.Ops.begin() + 1, fill(50, 50, 5, 5));
  auto r = d.Diff(s);
  ASSERT_TRUE(r.Known);
  EXPECT_EQ(d.Match(0).I, 0);
  EXPECT_FALSE(d.Match(1).Ok) << "the inserted op has no counterpart";
  auto m = d.Match(3);
  EXPECT_TRUE(m.Ok);
  EXPECT_EQ(m.I, 2);
  ASSERT_EQ(d.Bounds().size(), 4u);
  EXPECT_EQ(d.Bounds()[1], (IntRect{{49, 49}, {56, 56}}));
}

TEST_F(DifferTest, OneTerminalRowStaysInItsBand) {
  // The band of row 30 grown by the reach; everything else keeps its ops.
  const IntRect band{{-1, 30 * 8 - 1}, {801, 31 * 8 + 1}};
  struct Case {
    const char* name;
    int runs;
    uint8_t ink;
  } cases[] = {{"same runs, other ink", 4, 1}, {"more runs", 7, 0}, {"fewer runs", 1, 0}, {"back to four", 4, 0}};
  for (int mode = 0; mode < 3; mode++) {
    bool grouped = mode > 0, stamped = mode > 1;
    SCOPED_TRACE(stamped ? "rows as stamped groups" : grouped ? "rows as groups" : "no groups");
    d.Invalidate();
    TerminalFrame(s, 30, 4, 0, grouped, stamped);
    d.Diff(s);
    d.Remember(s);
    for (const Case& c : cases) {
      TerminalFrame(s, 30, c.runs, c.ink, grouped, stamped);
      auto dm = damage(d, s);
      ASSERT_FALSE(dm.empty()) << c.name;
      for (const IntRect& r : dm) EXPECT_TRUE(r.In(band)) << c.name << ": " << r.Min.Y << ".." << r.Max.Y;
    }
    // Every op outside the row is matched to its old op, with the bounds it would get anew.
    TerminalFrame(s, 30, 9, 0, grouped, stamped);
    ASSERT_TRUE(d.Diff(s).Known);
    Differ fresh;
    fresh.Reach = d.Reach;
    fresh.Diff(s);
    ASSERT_EQ(d.Bounds().size(), fresh.Bounds().size());
    int lost = 0;
    for (int j = 0; j < int(s.Ops.size()); j++) {
      lost += !d.Bounds()[size_t(j)].In(band) && !d.Match(j).Ok;
      EXPECT_EQ(d.Bounds()[size_t(j)], fresh.Bounds()[size_t(j)]) << j;
    }
    EXPECT_EQ(lost, 0);
    d.Remember(s);
  }
}

// Keys only guide the match: a group whose ops changed, that lies under another clip, that
// leaves a clip open or closes one it did not open, or that moved between keys is damaged
// where its pixels change, and every op keeps the bounds a differ with no memory gives it.
TEST_F(DifferTest, GroupsNeverHideAChange) {
  Op push{.Kind = OpPushClip, .Rect = {0, 0, 60, 60}}, push2{.Kind = OpPushClip, .Rect = {0, 0, 40, 40}};
  Op pop{.Kind = OpPopClip};
  Op a = fill(10, 10, 20, 20), b = fill(100, 10, 20, 20), moved = fill(0, 0, 10, 10);
  moved.Transform = Matrix(1, 0, 0, 1, 40, 40).Mul(Rotation(30));
  Op b2 = b;
  b2.Color.G = 99;
  Op wide = fill(10, 10, 80, 20), over = fill(20, 20, 20, 20, {0, 0, 255, 255});
  struct Frame {
    std::vector<Op> ops;
    std::vector<Group> groups;
  };
  struct Case {
    const char* name;
    Frame before, after;
    IntRect want;  // must lie in the damage; empty: no damage at all
    float reach = 1;
  } cases[] = {
      {"ops changed under their key", {{a, b}, {{1, 0, 1}, {2, 1, 2}}}, {{a, b2}, {{1, 0, 1}, {2, 1, 2}}},
       IntRect{{99, 9}, {121, 31}}},
      {"keys swapped, ops the same", {{a, b}, {{1, 0, 1}, {2, 1, 2}}}, {{a, b}, {{2, 0, 1}, {1, 1, 2}}}, {}},
      {"overlapping ops swapped between keys", {{a, over}, {{1, 0, 1}, {2, 1, 2}}},
       {{over, a}, {{1, 0, 1}, {2, 1, 2}}}, IntRect{{20, 20}, {30, 30}}},
      {"the same ops under a new clip", {{wide, b}, {{1, 0, 1}}}, {{push, wide, pop, b}, {{1, 1, 2}}},
       IntRect{{9, 9}, {91, 31}}},
      {"a group leaving its clip open", {{push, a, wide, pop, b}, {{1, 0, 2}}}, {{push, a, wide, pop, b}, {{1, 0, 2}}},
       {}},
      {"a group closing a clip opened before it and opening another", {{push, a, pop, push2, wide, pop}, {{1, 1, 4}}},
       {{push, a, pop, push2, wide, pop}, {{1, 1, 4}}}, {}},
      {"a moved op inside a clip outside the group", {{push, moved, pop, b}, {{1, 1, 2}}},
       {{push, moved, pop, b}, {{1, 1, 2}}}, {}},
      {"overlapping and stray groups", {{a, b}, {{1, 0, 2}, {2, 1, 2}, {3, 1, 9}}},
       {{a, b2}, {{1, 0, 2}, {2, 1, 2}, {3, 1, 9}}}, IntRect{{99, 9}, {121, 31}}},
      {"another reach", {{a, b}, {{1, 0, 1}, {2, 1, 2}}}, {{a, b}, {{1, 0, 1}, {2, 1, 2}}}, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.Reach = 1;
    s.Ops = c.before.ops, s.Groups = c.before.groups;
    d.Invalidate();
    d.Diff(s);
    d.Remember(s);
    // The same frame again: nothing, and every group is matched.
    EXPECT_TRUE(damage(d, s).empty());
    d.Reach = c.reach;
    s.Ops = c.after.ops, s.Groups = c.after.groups;
    auto r = d.Diff(s);
    ASSERT_TRUE(r.Known);
    std::vector<IntRect> dm(r.Damage.begin(), r.Damage.end());
    if (c.want.Empty()) {
      EXPECT_TRUE(dm.empty());
    } else {
      IntRect u;
      for (const IntRect& x : dm) u = u.Union(x);
      EXPECT_TRUE(c.want.In(u));
    }
    Differ fresh;
    fresh.Reach = c.reach;
    fresh.Diff(s);
    ASSERT_EQ(d.Bounds().size(), fresh.Bounds().size());
    for (size_t j = 0; j < s.Ops.size(); j++) EXPECT_EQ(d.Bounds()[j], fresh.Bounds()[j]) << "op " << j;
    d.Remember(s);
    EXPECT_TRUE(damage(d, s).empty()) << "and the frame after";
  }
  d.Reach = 1;
}

// A group whose stamp equals its remembered group's is taken at its painter's word, its ops
// not compared; what the stamp cannot know still counts: an atlas cell written under one of
// its glyphs, an image's version. Groups with an effect, or with another stamp, are compared.
TEST_F(DifferTest, EqualStampsStandForEqualOpsButNotForTheAtlasOrImages) {
  Atlas mask(1, 64, 64);
  Image img(4, 4);
  Effect fx{.Name = "stamped"};
  s.MaskAtlas = &mask;
  s.Glyphs = {{.X = 50, .Y = 50, .W = 8, .H = 10, .U = 10, .V = 0, .UW = 8, .VH = 10, .Color = {0, 0, 0, 255}}};
  s.Effects = {{.Effect = &fx}};
  s.Ops = {{.Kind = OpGlyphs, .Start = 0, .End = 1}, fill(10, 60, 20, 20),
           {.Kind = OpImage, .Rect = {150, 60, 20, 20}, .Image = &img, .Src = {0, 0, 4, 4}},
           {.Kind = OpEffect, .Rect = {100, 60, 20, 20}, .Start = 0}};
  s.Groups = {{1, 0, 2, 7}, {2, 2, 3, 9}, {3, 3, 4, 11}};
  d.Invalidate();
  d.Diff(s);
  d.Remember(s);
  struct Case {
    const char* name;
    std::function<void()> change;
    IntRect want;  // the damage; empty: none
    int stamped, compared;
  } cases[] = {
      {"nothing", [] {}, {}, 2, 1},
      {"the same fill under another stamp", [&] { s.Groups[0].Stamp = 8; }, {}, 1, 2},
      {"a fill changed under another stamp", [&] { s.Ops[1].Color.G = 7, s.Groups[0].Stamp = 6; },
       IntRect{{9, 59}, {31, 81}}, 1, 1},
      {"the glyph's cell written",
       [&] {
         uint8_t px[80] = {};
         mask.Put(10, 0, 8, 10, px, 8);
       },
       IntRect{{49, 49}, {59, 61}}, 1, 1},
      {"the image's version bumped", [&] { img.Changed(); }, IntRect{{149, 59}, {171, 81}}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    auto r = d.Diff(s);
    ASSERT_TRUE(r.Known);
    ASSERT_EQ(r.Damage.size(), c.want.Empty() ? 0u : 1u);
    if (!c.want.Empty()) {
      EXPECT_EQ(r.Damage[0], c.want);
    }
    EXPECT_EQ(d.Groups().Stamped, c.stamped);
    EXPECT_EQ(d.Groups().Compared, c.compared);
    d.Remember(s);
  }
}

// What the differ keeps of a frame lives in storage it lays out afresh now and then: through
// many frames of one row changing its runs, every other op is still matched, with the bounds
// it would get anew, and the same frame again has no damage.
TEST_F(DifferTest, ManyFramesOfOneChangingRow) {
  const IntRect band{{-1, 30 * 8 - 1}, {801, 31 * 8 + 1}};
  d.Invalidate();
  TerminalFrame(s, 30, 4, 0, true, true);
  d.Diff(s);
  d.Remember(s);
  for (int k = 0; k < 300; k++) {
    SCOPED_TRACE(k);
    int runs = 1 + k % 7;
    TerminalFrame(s, 30, runs, uint8_t(k % 5), true, true);
    auto r = d.Diff(s);
    ASSERT_TRUE(r.Known);
    for (const IntRect& x : r.Damage) EXPECT_TRUE(x.In(band));
    Differ fresh;
    fresh.Reach = d.Reach;
    fresh.Diff(s);
    for (int j = 0; j < int(s.Ops.size()); j++) {
      ASSERT_EQ(d.Bounds()[size_t(j)], fresh.Bounds()[size_t(j)]) << j;
      ASSERT_TRUE(d.Bounds()[size_t(j)].In(band) || d.Match(j).Ok) << j;
    }
    d.Remember(s);
    EXPECT_TRUE(damage(d, s).empty());
  }
}

TEST_F(DifferTest, OpsMatchOnlyInsideClipsThatMatch) {
  // The pop moves before the second fill: that fill is clipped now, so it is damaged even
  // though it is unchanged and found again.
  Op push{.Kind = OpPushClip, .Rect = {0, 0, 50, 50}};
  s.Ops = {push, fill(10, 10, 10, 10), {.Kind = OpPopClip}, fill(40, 40, 30, 30), fill(0, 90, 5, 5)};
  d.Diff(s);
  d.Remember(s);
  s.Ops = {push, fill(10, 10, 10, 10), fill(40, 40, 30, 30), {.Kind = OpPopClip}, fill(0, 90, 5, 5)};
  auto dm = damage(d, s);
  IntRect u;
  for (const IntRect& r : dm) u = u.Union(r);
  EXPECT_TRUE((IntRect{{39, 39}, {71, 71}}).In(u)) << "the fill's whole old bounds";
  EXPECT_FALSE(d.Match(2).Ok);
  EXPECT_TRUE(d.Match(4).Ok);
}

}  // namespace
}  // namespace vexa::scene
