// Radii, rectangles, transforms, colour helpers and translation folding.

#include <gtest/gtest.h>

#include "vexa/internal/scene/testing.h"

#include <cmath>

#include "vexa/internal/scene/affine.h"
#include "vexa/internal/scene/fold.h"
#include "vexa/internal/scene/scene.h"

namespace vexa::scene {
namespace {

TEST(Radii, FitRadii) {
  struct Case {
    Rect r;
    Radii in, want;
  };
  // In the first case two radii of 8 share a side of 10, so all shrink by 10/16 to 5. In the last
  // the tightest pair is 30 + 40 = 70 against 100, so nothing changes.
  const Case cases[] = {
      {{0, 0, 10, 10}, {8, 8, 8, 8}, {5, 5, 5, 5}},
      {{0, 0, 0, 10}, {4, 4, 4, 4}, {0, 0, 0, 0}},
      // Negative inputs come out as 0, the others are kept.
      {{0, 0, 100, 100}, {-3, 2, 2, 2}, {0, 2, 2, 2}},
      // The tightest side wins: left 3 + 0 = 30 against H 15.
      {{0, 0, 100, 15}, {20, 0, 0, 10}, {10, 0, 0, 5}},
      {{0, 0, 100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},
  };
  for (const auto& c : cases) {
    Radii got = FitRadii(c.r, c.in);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(got[i], c.want[i]) << "corner " << i << " of " << c.r.W << "x" << c.r.H;
  }
  // The radii are fitted to 5 first and then negated to mark continuous corners.
  Radii cont = Corners({0, 0, 10, 10}, {8, 8, 8, 8}, true);
  EXPECT_EQ(cont, (Radii{-5, -5, -5, -5}));
}

TEST(Radii, InnerRadii) {
  // Widths run top, right, bottom, left, so the inner box starts at (4, 2) and measures 100 - 8 by
  // 50 - 4. Each corner touches one width of 2 and one of 4, and 10 - 4 leaves 6.
  auto [in, radii] = InnerRadii({0, 0, 100, 50}, {10, 10, 10, 10}, {2, 4, 2, 4});
  EXPECT_EQ(in, (Rect{4, 2, 92, 46}));
  EXPECT_EQ(radii, (Radii{6, 6, 6, 6}));
  // A continuous corner shrinks in magnitude and keeps its sign: -10 becomes -6, not -14.
  auto [in2, cont] = InnerRadii({0, 0, 100, 50}, {-10, -10, -10, -10}, {2, 4, 2, 4});
  EXPECT_EQ(in2, in);
  EXPECT_EQ(cont, (Radii{-6, -6, -6, -6}));
  // Each corner loses the larger of its two widths; the result is fitted to the inner box.
  auto [in3, r3] = InnerRadii({0, 0, 20, 20}, {12, 0, 0, 0}, {1, 0, 0, 3});
  // The top-left corner meets widths 1 and 3, so 12 - 3 leaves 9, which fits the 17 by 19 box.
  EXPECT_EQ(in3, (Rect{3, 1, 17, 19}));
  EXPECT_EQ(r3, (Radii{9, 0, 0, 0}));
}

TEST(Rects, IntersectAndContains) {
  Rect a{0, 0, 10, 10}, b{20, 5, 5, 5};
  // The rectangles are disjoint, so the result keeps the larger left and top edges, 20 and 5, with
  // no size.
  EXPECT_EQ(a.Intersect(b), (Rect{20, 5, 0, 0}));
  EXPECT_EQ(a.Intersect({5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
  EXPECT_TRUE(a.Contains(0, 0));
  EXPECT_FALSE(a.Contains(10, 5));
  EXPECT_FALSE(a.Contains(5, 10));
  EXPECT_TRUE(Rect({0, 0, 0, 5}).Empty());
}

// The greyscale expectations follow a(1 + k)/(ak + 1): k 0 returns a itself, k 0.5 turns 0.5 into
// 0.6, and k 1 turns it into 2/3.
TEST(ColorMaths, PremulAndTextCoverage) {
  Vec4 p = Color{255, 128, 0, 128}.Premul(0.5f);
  EXPECT_NEAR(p[3], 128.0 / 255 * 0.5, 1e-6);
  EXPECT_NEAR(p[1], 128.0 / 255 * p[3], 1e-6);
  for (float a : {0.0f, 0.25f, 0.5f, 1.0f}) EXPECT_EQ(TextCoverage(a, {1, 0, 0}, 0, 0, {}), a);
  // Black text at full contrast thickens: k = 1, a' = 2a/(a + 1).
  EXPECT_NEAR(TextCoverage(0.5f, {0, 0, 0}, 1, 0, {}), 2 * 0.5 / 1.5, 1e-6);
  // White text has lum 1, so only the boost counts.
  EXPECT_NEAR(TextCoverage(0.5f, {1, 1, 1}, 1, 0.5f, {}), 1.5 * 0.5 / 1.25, 1e-6);
  // Only g3 is set, so the text colour drops out and red and green agree although their colour
  // components are 1 and 0.
  auto sp = SubpixelCoverage({0.5f, 0.5f, 0.5f}, {1, 0, 0}, 0, 0, {0, 0, 0, 1});
  // Gamma term per channel: a + a(1 − a)(g2 f + g3) with f = c_i, here 0.5 + 0.25.
  EXPECT_NEAR(sp[0], 0.75, 1e-6);
  EXPECT_NEAR(sp[1], 0.75, 1e-6);
}

TEST(ColorMaths, Oklab) {
  // The alpha of 0 shows that the conversion ignores alpha: white still has lightness 1 and no
  // chroma.
  auto w = Oklab({255, 255, 255, 0});
  EXPECT_NEAR(w[0], 1, 1e-4);
  EXPECT_NEAR(w[1], 0, 1e-4);
  EXPECT_NEAR(w[2], 0, 1e-4);
  auto r = Oklab({255, 0, 0, 255});
  // The published values for sRGB red.
  EXPECT_NEAR(r[0], 0.62796, 1e-4);
  EXPECT_NEAR(r[1], 0.22486, 1e-4);
  EXPECT_NEAR(r[2], 0.12585, 1e-4);
  EXPECT_NEAR(ToLinear(0.5f), 0.21404, 1e-5);
}

TEST(AffineTest, RotationQuarterTurnsAreExact) {
  // These comparisons are exact. A cosine computed from a rounded π/2 is not quite 0, so quarter
  // turns need exact entries, also after 450 is reduced to 90.
  EXPECT_EQ(Rotation(450), Rotation(90));
  EXPECT_EQ(Rotation(90), Matrix(0, 1, -1, 0, 0, 0));
  EXPECT_EQ(Rotation(-90), Matrix(0, -1, 1, 0, 0, 0));
  EXPECT_EQ(Rotation(180), Matrix(-1, 0, 0, -1, 0, 0));
  EXPECT_EQ(Rotation(-180), Rotation(180));
  // The identity is represented by an unset transform, so whole turns must come back unset and not
  // as an explicit identity matrix.
  EXPECT_FALSE(Rotation(360).Set);
  EXPECT_FALSE(Rotation(0).Set);
  Affine r = Rotation(30);
  EXPECT_TRUE(r.Set);
  EXPECT_FLOAT_EQ(r.A, float(std::cos(M_PI / 6)));
  EXPECT_FLOAT_EQ(r.B, 0.5f);
  // Positive angles turn clockwise with y down: (1, 0) goes to (0, 1) at 90°.
  auto [x, y] = Rotation(90).Point(1, 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1);
}

TEST(AffineTest, MulPointBounds) {
  // Two translations that cancel must also collapse to the unset identity.
  EXPECT_FALSE(Matrix(1, 0, 0, 1, 5, 0).Mul(Matrix(1, 0, 0, 1, -5, 0)).Set);
  // m.Mul(n) applies n first: translate then scale.
  Affine s = Matrix(2, 0, 0, 2, 0, 0), t = Matrix(1, 0, 0, 1, 3, 0);
  // (1, 1) is moved to (4, 1) and then doubled to (8, 2); the opposite order would give (5, 2).
  auto [x, y] = s.Mul(t).Point(1, 1);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 2);
  // Perspective products go through float64 and come back normalised.
  Affine p = Projective(1, 0, 0, 1, 0, 0, 0.01f, 0);
  // The translation takes (1, 1) to (4, 1), where w is 1 + 0.01 · 4 = 1.04.
  auto [px, py] = p.Mul(t).Point(1, 1);
  EXPECT_NEAR(px, 4 / 1.04, 1e-5);
  EXPECT_NEAR(py, 1 / 1.04, 1e-5);
  // w below 0.000001 is raised instead of flipping the sign.
  Affine behind = Projective(1, 0, 0, 1, 0, 0, -1, 0);
  auto [bx, by] = behind.Point(2, 1);
  EXPECT_FLOAT_EQ(bx, 2 / 0.000001f);
  EXPECT_FLOAT_EQ(by, 1 / 0.000001f);
  // Here w is 1 - 0.1x, which reaches 0 at the right edge x = 10, so no finite box can be given.
  Affine horizon = Projective(1, 0, 0, 1, 0, 0, -0.1f, 0);
  EXPECT_EQ(horizon.Bounds({0, 0, 10, 10}), EverywhereRect);
  // Scale-translate: negative scales still give a positive size.
  EXPECT_EQ(Matrix(-2, 0, 0, 1, 0, 0).Bounds({1, 1, 2, 2}), (Rect{-6, 1, 4, 2}));
  // A quarter turn sends (x, y) to (-y, x), so the 10 by 4 box covers x from -4 to 0 and y from 0
  // to 10.
  Rect rb = Rotation(90).Bounds({0, 0, 10, 4});
  EXPECT_EQ(rb, (Rect{-4, 0, 4, 10}));
  auto [vx, vy] = Rotation(90).VectorAt(100, 100, 1, 0);
  EXPECT_EQ(vx, 0);
  EXPECT_EQ(vy, 1);
  EXPECT_EQ(Affine{}.Pixels(2), Affine{});
  // Scaling the pixel grid by 2 doubles the offsets, halves the perspective terms and leaves the
  // linear part alone.
  Affine px2 = Projective(1, 0, 0, 1, 3, 4, 0.5f, 0).Pixels(2);
  EXPECT_EQ(px2, Projective(1, 0, 0, 1, 6, 8, 0.25f, 0));
}

TEST(AffineTest, Inverse) {
  EXPECT_FALSE(Matrix(0, 0, 0, 1, 0, 0).Inverse().second);
  // A projective map with determinant 1 whose adjugate's bottom-right entry (A·D − C·B) is 0.
  EXPECT_FALSE(Projective(1, 1, 1, 1, 1, 0, 0, 1).Inverse().second);
  // Here the determinant itself is 0, since x and y map to the same sum.
  EXPECT_FALSE(Projective(1, 1, 1, 1, 0, 0, 0.5f, 0.5f).Inverse().second);
  auto [id, ok] = Affine{}.Inverse();
  EXPECT_TRUE(ok);
  EXPECT_FALSE(id.Set);
  // Each inverse is checked by sending a point there and back, with a tolerance for float
  // rounding.
  for (Affine m : {Rotation(30), Matrix(2, 0.5f, -1, 3, 7, -2), Projective(1, 0.2f, 0.1f, 1, 5, 6, 0.002f, 0.001f)}) {
    auto [inv, good] = m.Inverse();
    ASSERT_TRUE(good);
    auto [x, y] = m.Point(13, -4);
    auto [bx, by] = inv.Point(x, y);
    EXPECT_NEAR(bx, 13, 1e-3);
    EXPECT_NEAR(by, -4, 1e-3);
  }
  // The identity does not report itself as a translation, so callers must not read Ok as false
  // only for rotations and scales.
  EXPECT_FALSE(Affine{}.Translation().Ok);
  auto off = Matrix(1, 0, 0, 1, 2, 3).Translation();
  EXPECT_TRUE(off.Ok);
  EXPECT_EQ(off.X, 2);
  EXPECT_FALSE(Rotation(10).Translation().Ok);
  // A product that cannot be normalised is the singular transform.
  Affine zero = Projective(1, 0, 0, 1, 0, 0, 1, 0).Mul(Projective(1, 0, 0, 1, -1, 0, 0, 0));
  EXPECT_TRUE(zero.Set);
  EXPECT_EQ(zero, Singular);
}

class FoldTest : public ::testing::Test {
 protected:
  // The hook is process-wide, so it is removed after each test; otherwise the outcome would depend
  // on test order.
  void TearDown() override { UninstallFoldForTest(); }
};

TEST_F(FoldTest, OffReturnsTheSceneItself) {
  UninstallFoldForTest();
  Scene s;
  s.Ops.push_back({.Kind = OpFill, .Rect = {0, 0, 5, 5}, .Transform = Matrix(1, 0, 0, 1, 3, 4)});
  TranslationFolder f;
  View v = f.Fold(s);
  EXPECT_EQ(v.Scene, &s);
  // Equal data pointers prove that no copy was made.
  EXPECT_EQ(v.Ops.data(), s.Ops.data());
}

TEST_F(FoldTest, RewritesWholePixelTranslations) {
  FoldTranslations();
  // The repeated call checks that installing twice does no harm.
  FoldTranslations();
  EXPECT_TRUE(Folding());
  Scene s;
  s.Glyphs = {{.X = 1.5f, .Y = 2.4f, .UW = 3, .VH = 3}, {.X = -1.5f, .Y = 0, .UW = 1, .VH = 1}};
  Affine t = Matrix(1, 0, 0, 1, 3, 4);
  s.Ops = {
      {.Kind = OpFill, .Rect = {0, 0, 5, 5}, .Transform = t, .Paint = PaintLinear, .Gradient = {1, 1, 2, 2}},
      {.Kind = OpGlyphs, .Transform = t, .Start = 0, .End = 2},
      {.Kind = OpImage, .Rect = {0, 0, 5, 5}, .Transform = Matrix(1, 0, 0, 1, 0.5f, 0)},
      {.Kind = OpShadow, .Rect = {0, 0, 5, 5}, .Transform = t, .Cast = {1, 1, 2, 2}},
      {.Kind = OpFill, .Rect = {0, 0, 5, 5}, .Transform = Matrix(1, 0, 0, 1, 0.5f, 0.25f), .Paint = PaintRadial,
       .Gradient = {1, 1, 4, 0}},
      {.Kind = OpEffect, .Transform = t},
  };
  // The view refers to this folder's storage, so the folder has to outlive v.
  TranslationFolder f;
  View v = f.Fold(s);
  ASSERT_NE(v.Ops.data(), s.Ops.data());
  EXPECT_EQ(v.Scene, &s);
  EXPECT_FALSE(v.Ops[0].Transform.Set);
  EXPECT_EQ(v.Ops[0].Rect, (Rect{3, 4, 5, 5}));
  // Both end points of the linear gradient move by (3, 4).
  EXPECT_EQ(v.Ops[0].Gradient, (Vec4{4, 5, 5, 6}));
  // Glyphs move to the rounded position (halves away from zero) plus the translation.
  EXPECT_EQ(v.Glyphs[0].X, 5);
  EXPECT_EQ(v.Glyphs[0].Y, 6);
  // -1.5 rounds to -2, and adding 3 gives 1.
  EXPECT_EQ(v.Glyphs[1].X, 1);
  EXPECT_EQ(s.Glyphs[0].X, 1.5f) << "the input scene is never modified";
  EXPECT_TRUE(v.Ops[2].Transform.Set) << "a half-pixel image translation is not folded";
  EXPECT_EQ(v.Ops[3].Cast, (Rect{4, 5, 2, 2}));
  // Fills fold at any translation, moving only the centre of centred paints.
  EXPECT_EQ(v.Ops[4].Rect, (Rect{0.5f, 0.25f, 5, 5}));
  // The third value, 4, is not a position and stays.
  EXPECT_EQ(v.Ops[4].Gradient, (Vec4{1.5f, 1.25f, 4, 0}));
  EXPECT_TRUE(v.Ops[5].Transform.Set) << "effects never fold";
}

TEST_F(FoldTest, GlyphRunsWithOwnTransformsStayAndNothingFoldingSharesStorage) {
  FoldTranslations();
  Scene s;
  s.Glyphs = {{.Transform = Rotation(10), .X = 1}};
  // The first run holds a glyph with its own rotation; the second ends at 5 in a list of one
  // glyph. Both are refused, so the view keeps the scene's own lists.
  s.Ops = {{.Kind = OpGlyphs, .Transform = Matrix(1, 0, 0, 1, 3, 4), .Start = 0, .End = 1},
           {.Kind = OpGlyphs, .Transform = Matrix(1, 0, 0, 1, 3, 4), .Start = 0, .End = 5}};
  TranslationFolder f;
  View v = f.Fold(s);
  EXPECT_EQ(v.Ops.data(), s.Ops.data());
  EXPECT_EQ(v.Glyphs.data(), s.Glyphs.data());
}

TEST(Canvases, EachCanvasInnerFirstAndOnceThroughCycles) {
  Scene outer, inner, root;
  Image a(4, 4), b(4, 4);
  a.Scene = &outer;
  b.Scene = &inner;
  // a shows b, b shows a (a cycle), and the frame shows a twice.
  outer.Ops.push_back({.Kind = OpImage, .Image = &b});
  inner.Ops.push_back({.Kind = OpImage, .Image = &a});
  root.Ops.push_back({.Kind = OpImage, .Image = &a});
  // The effect is a further route to a, which must still be reported only once.
  root.Effects.push_back({.Images = {&a, nullptr, nullptr, nullptr}});
  std::vector<Image*> seen;
  root.EachCanvas([&](Image* c) { seen.push_back(c); });
  ASSERT_EQ(seen.size(), 2u);
  // b comes first because a draws it. When the walk through b meets a again, a is already being
  // visited, which ends the cycle.
  EXPECT_EQ(seen[0], &b);
  EXPECT_EQ(seen[1], &a);
  Image self(2, 2);
  Scene selfScene;
  self.Scene = &selfScene;
  selfScene.Ops.push_back({.Kind = OpImage, .Image = &self});
  Scene s2;
  // The canvas is reachable both from this list and from its own scene, yet is reported once.
  s2.Canvases.push_back(&self);
  int calls = 0;
  s2.EachCanvas([&](Image*) { calls++; });
  EXPECT_EQ(calls, 1);
}

TEST(Images, IdsVersionsResize) {
  Image a(2, 2), b;
  EXPECT_GT(b.ID(), a.ID());
  EXPECT_EQ(a.Version(), 1u);
  // Two by two pixels at 4 bytes each make 16; after the resize, 3 by 1 make 12.
  EXPECT_EQ(a.Pix.size(), 16u);
  a.Resize(3, 1);
  EXPECT_EQ(a.Pix.size(), 12u);
  EXPECT_EQ(a.Version(), 2u);
  Scene cs;
  Image canvas;
  canvas.Scene = &cs;
  // An image with a scene gets no pixel storage on resizing, but its version still goes up.
  canvas.Resize(10, 10);
  EXPECT_TRUE(canvas.Pix.empty());
  EXPECT_EQ(canvas.Version(), 2u);
  int restored = 0;
  // Empty pixels make Pixels call Restore. The count of 1 after two calls shows that the restored
  // bytes are kept.
  a.Pix.clear();
  a.Restore = [&] {
    restored++;
    return std::vector<uint8_t>(12, 7);
  };
  EXPECT_EQ(a.Pixels().size(), 12u);
  EXPECT_EQ(a.Pixels()[0], 7);
  EXPECT_EQ(restored, 1);
  uint8_t straight[8] = {255, 0, 0, 128, 10, 20, 30, 255};
  auto img = NewImage(PixelView{straight, 2, 1, 8, PixelFormat::NRGBA});
  // Straight input is premultiplied: 255 at alpha 128 becomes 128, while the opaque pixel is
  // unchanged.
  EXPECT_EQ(img->Pix, (std::vector<uint8_t>{128, 0, 0, 128, 10, 20, 30, 255}));
  std::vector<uint8_t> rgba(16, 1);
  // The pointer is taken before the move, as rgba's contents cannot be relied on afterwards.
  const uint8_t* data = rgba.data();
  auto shared = NewImage(std::move(rgba), 2, 2);
  EXPECT_EQ(shared->Pix.data(), data) << "tightly packed RGBA is taken without copying";
}

}  // namespace
}  // namespace vexa::scene
