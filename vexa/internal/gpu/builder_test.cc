// The batch builder's worked numbers: the instance layout, classes, joins, band plans, corner
// pieces, culling, opaque cores, clip modes, mask slots, effects and holes.

#include "vexa/internal/gpu/builder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>

#include "vexa/internal/scene/testing.h"

namespace vexa::gpu {

// GoogleTest finds this printer by argument-dependent lookup, so it must sit in the namespace of
// Scissor and outside the anonymous one. The closing round bracket shows that Right and Bottom are
// exclusive.
void PrintTo(const Scissor& s, std::ostream* os) { *os << "[" << s.Left << "," << s.Top << " " << s.Right << "," << s.Bottom << ")"; }

namespace {

using scene::Color;
using scene::Op;

// Opacity stays at its default of 0, which the builder reads as 1, so a bare fill counts as fully
// opaque. The culling and opaque-core tests depend on that.
Op fill(scene::Rect r, Color c = {255, 255, 255, 255}, scene::Radii radii = {}) {
  return {.Kind = scene::OpFill, .Rect = r, .Radii = radii, .Color = c};
}

// A builder with the renderer's usual settings, and an image callback that hands out ids.
struct Fixture {
  Builder b;
  scene::Scene s;
  std::map<uint64_t, scene::Image*> made;
  // The callback captures this, so a Fixture must stay where it was built: a copy would still
  // write into the first one's map. The image's own id serves as the texture id, which lets a test
  // get from a batch's ClipMask back to the image through made.
  Builder::ImageFunc images = [this](scene::Image* img) -> Texture {
    made[img->ID()] = img;
    return img->ID();
  };
  // Only Classes is switched on here. Corner splitting and opaque cores start off, and the tests
  // that need them turn them on themselves.
  Fixture(int w = 1000, int h = 800) {
    s.Reset(w, h, {});
    b.Classes = true;
  }
  void build() { b.Build(s, images); }
};

// Instance is fourteen 16-byte vectors, 14 × 16 = 224, so each offset is a multiple of 16: UV is
// the eighth vector at 7 × 16 = 112 and Transform2 the last at 13 × 16 = 208. Inserting or
// reordering a field shifts these numbers.
TEST(Layout, InstanceFieldsAndPasses) {
  EXPECT_EQ(sizeof(Instance), 224u);
  EXPECT_EQ(offsetof(Instance, Radii), 16u);
  EXPECT_EQ(offsetof(Instance, UV), 112u);
  EXPECT_EQ(offsetof(Instance, Params), 160u);
  EXPECT_EQ(offsetof(Instance, Transform2), 208u);
  EXPECT_EQ(sizeof(Pass), 48u);
  EXPECT_EQ(offsetof(Pass, Down), 32u);
  EXPECT_EQ(offsetof(Pass, Mode), 44u);
  scene::Backdrop bk{{{10, 20}, {30, 40}}, 2, 1.5f, 3};
  Pass d = ImageDownPass(bk);
  EXPECT_EQ(d.Origin, (std::array<int32_t, 2>{10, 20}));
  // Limit is the last pixel inside the area, not one past it: the area ends at 30, 40, so the
  // limit is 29, 39.
  EXPECT_EQ(d.Limit, (std::array<int32_t, 2>{29, 39}));
  EXPECT_EQ(d.Mode, PassClear);
  Pass bl = BlurPass(bk, {0, 1});
  // The blur works on the reduced picture: 20 pixels at a reduction of 2 give 10, and the last
  // index is 9.
  EXPECT_EQ(bl.Limit, (std::array<int32_t, 2>{9, 9}));
  EXPECT_EQ(bl.Radius, 3);
  EXPECT_EQ(bl.Mode, 0);
}

TEST(Build, OpStartEmptyOpsAndEncodings) {
  Fixture f;
  f.build();
  EXPECT_TRUE(f.b.Instances.empty());
  EXPECT_TRUE(f.b.Batches.empty());
  // OpStart has one entry more than there are ops, so even an empty scene yields a single 0.
  EXPECT_EQ(f.b.OpStart, (std::vector<int32_t>{0}));
  scene::Atlas mask(1, 64, 64);
  f.s.MaskAtlas = &mask;
  f.s.Glyphs = {{.X = 1.5f, .Y = 2, .UW = 4, .VH = 6}, {.X = 10, .Y = 2, .UW = 4, .VH = 6}};
  f.s.Ops = {fill({0, 0, 0, 10}),
             {.Kind = scene::OpPushClip, .Rect = {0, 0, 500, 500}},
             {.Kind = scene::OpGlyphs, .Start = 0, .End = 2},
             {.Kind = scene::OpPopClip},
             fill({5, 5, 10, 10}, {255, 0, 0, 255}),
             {.Kind = scene::OpShadow, .Rect = {10, 10, 10, 10}, .Color = {0, 0, 0, 255}, .Blur = 0.8f},
             {.Kind = scene::OpShadow, .Rect = {10, 10, 10, 10}, .Color = {0, 0, 0, 255}, .Blur = 1}};
  f.build();
  // The instances of op i run from OpStart[i] up to OpStart[i + 1]. The zero-width fill, the push
  // and the pop have equal neighbours, which means they drew nothing; the glyph run goes from 0 to
  // 2 for its two glyphs.
  EXPECT_EQ(f.b.OpStart, (std::vector<int32_t>{0, 0, 0, 2, 2, 3, 4, 5}));
  // Glyph quads are their cells at the rounded position; UV in normalised atlas coordinates.
  EXPECT_EQ(f.b.Instances[0].Rect, (Vec4{2, 2, 4, 6}));
  EXPECT_EQ(f.b.Instances[0].UV, (Vec4{0, 0, 4.0f / 64, 6.0f / 64}));
  EXPECT_EQ(f.b.Instances[2].Params, (Vec4{0, 0, 0, 1})) << "opacity 0 is read as 1";
  EXPECT_EQ(f.b.Instances[2].Color, (Vec4{1, 0, 0, 1}));
  EXPECT_EQ(f.b.Instances[3].Params[2], 0) << "blur 0.8: sigma 0.4 is below 0.5";
  // Sigma is half the blur, and the threshold itself is kept: 1 / 2 = 0.5 still blurs, while the
  // 0.4 above becomes 0.
  EXPECT_EQ(f.b.Instances[4].Params[2], 0.5f);
}

TEST(Build, ClassesAndJoins) {
  Fixture f;
  Op plain = fill({10, 10, 20, 20});
  Op faded = plain;
  faded.Opacity = 0.5f;
  Op bordered = plain;
  bordered.Border = {1, 1, 1, 1}, bordered.BorderColor = {0, 0, 0, 255};
  Op painted = plain;
  painted.Paint = scene::PaintLinear;
  Op turned = plain;
  turned.Transform = scene::Rotation(10);
  Op cont = plain;
  cont.Radii = {4, 4, 4, 4}, cont.Continuous = true;
  struct Case {
    Op op;
    Class want;
    bool continuous;
  };
  // Each case changes one property of the plain fill. Opacity, a border or a gradient raises it to
  // ClassFill and a rotation to ClassGeneral, while continuous corners keep the class and set a
  // separate flag on the batch.
  for (const Case& c : {Case{plain, ClassPlain, false}, Case{faded, ClassFill, false}, Case{bordered, ClassFill, false},
                        Case{painted, ClassFill, false}, Case{turned, ClassGeneral, false}, Case{cont, ClassPlain, true}}) {
    f.s.Ops = {c.op};
    f.build();
    ASSERT_EQ(f.b.Batches.size(), 1u);
    EXPECT_EQ(f.b.Batches[0].Class, c.want);
    EXPECT_EQ(f.b.Batches[0].Continuous, c.continuous);
  }
  // This reads the instance left by the last loop round, so the continuous case has to stay last
  // in the list.
  EXPECT_LT(f.b.Instances[0].Radii[0], 0) << "continuous corners travel as negated radii";
  f.b.Classes = false;
  f.s.Ops = {plain};
  f.build();
  EXPECT_EQ(f.b.Batches[0].Class, ClassGeneral);
  f.b.Classes = true;
  // Two fills with the same clip and class share a batch.
  f.s.Ops = {plain, fill({40, 10, 20, 20})};
  f.build();
  ASSERT_EQ(f.b.Batches.size(), 1u);
  EXPECT_EQ(f.b.Batches[0].Count, 2);
  // A small plain fill then a small glyph run: joined into one general batch for both classes.
  scene::Atlas mask(1, 16, 16);
  f.s.MaskAtlas = &mask;
  f.s.Glyphs = {{.X = 1, .Y = 1, .UW = 4, .VH = 4}};
  f.s.Ops = {plain, {.Kind = scene::OpGlyphs, .Start = 0, .End = 1}};
  f.build();
  ASSERT_EQ(f.b.Batches.size(), 1u);
  EXPECT_EQ(f.b.Batches[0].Class, ClassGeneral);
  // Joined is a bit set indexed by class: plain is bit 1 and glyph bit 4, so 0x02 + 0x10 = 0x12.
  EXPECT_EQ(f.b.Batches[0].Joined, 0x12u);
  EXPECT_EQ(f.b.Batches[0].Classes(), 0x12u);
  f.b.NoJoin = true;
  f.build();
  EXPECT_EQ(f.b.Batches.size(), 2u);
  // Release resets the builder's settings but does not touch the scene, so the next build sees the
  // same two ops. Classes is off again too, which puts both in ClassGeneral, and they share a
  // batch without any joining.
  f.b.Release();
  EXPECT_FALSE(f.b.NoJoin);
  f.build();
  EXPECT_EQ(f.b.Batches.size(), 1u) << "after Release: every setting off, one general batch";
  EXPECT_EQ(f.b.Batches[0].Class, ClassGeneral);
}

TEST(Build, GlyphPaintsImagesAndStops) {
  Fixture f;
  scene::Atlas mask(1, 16, 16), colour(4, 16, 16);
  f.s.MaskAtlas = &mask, f.s.ColorAtlas = &colour;
  f.s.Glyphs = {{.X = 1, .Y = 1, .UW = 4, .VH = 4, .Color = {9, 9, 9, 255}},
                {.X = 6, .Y = 1, .UW = 4, .VH = 4, .Color = {9, 9, 9, 200}, .Colored = true}};
  // The run has its own colour, gradient and opacity, all different from the glyphs' colours, so
  // the checks can tell which source each glyph took. The mask glyph takes the run's red, gradient
  // and 0.5; the coloured one takes none of them.
  Op run{.Kind = scene::OpGlyphs, .Color = {255, 0, 0, 255}, .Paint = scene::PaintLinear, .Color2 = {0, 0, 255, 255},
         .Gradient = {0, 0, 10, 0}, .Start = 0, .End = 2, .Opacity = 0.5f};
  f.s.Ops = {run};
  f.build();
  ASSERT_EQ(f.b.Instances.size(), 2u);
  EXPECT_EQ(f.b.Instances[0].Color, (Vec4{1, 0, 0, 1}));
  EXPECT_EQ(f.b.Instances[0].Params, (Vec4{KindMaskGlyph, 0, 1, 0.5f}));
  EXPECT_EQ(f.b.Instances[1].Params, (Vec4{KindColorGlyph, 0, 0, 1})) << "colour glyphs keep their own colour";
  EXPECT_FLOAT_EQ(f.b.Instances[1].Color[3], 200.0f / 255);
  scene::Image img(4, 2);
  // Src is divided by the image's 4 × 2 size: u runs from 4 / 4 = 1 to (4 - 4) / 4 = 0 and v from
  // 0 to 2 / 2 = 1. The op without a colour is drawn with white, which leaves the image as it is.
  f.s.Ops = {{.Kind = scene::OpImage, .Rect = {0, 0, 8, 4}, .Image = &img, .Src = {4, 0, -4, 2}},
             {.Kind = scene::OpImage, .Rect = {0, 0, 8, 4}, .Color = {255, 0, 0, 255}, .Image = &img, .Src = {0, 0, 2, 2}}};
  f.build();
  EXPECT_EQ(f.b.Instances[0].Color, (Vec4{1, 1, 1, 1})) << "untinted";
  EXPECT_EQ(f.b.Instances[0].UV, (Vec4{1, 0, 0, 1})) << "a negative width flips the coordinates";
  EXPECT_EQ(f.b.Instances[1].Color, (Vec4{1, 0, 0, 1}));
  EXPECT_EQ(f.b.Batches[0].Image, img.ID());
  std::vector<scene::Stop> stops(40);
  // Forty stops go past the limit of 32 for one gradient. The extra ones are dropped: Color2 holds
  // the start 0 and the count 32, and Stops gets eight floats for each stop kept.
  for (int i = 0; i < 40; i++) stops[size_t(i)] = {{uint8_t(i), 0, 0, 255}, float(i)};
  f.s.Stops = stops;
  Op g = fill({0, 0, 10, 10});
  g.Paint = scene::PaintLinearStops, g.Stops = {0, 40};
  f.s.Ops = {g};
  f.build();
  EXPECT_EQ(f.b.Instances[0].Color2, (Vec4{0, 32, 0, 0}));
  EXPECT_EQ(f.b.Stops.size(), 32u * 8);
  EXPECT_EQ(f.b.StopsSize(), (std::pair<int, int>{1024, 1}));
  f.b.Stops.assign(8, 0);
  EXPECT_EQ(f.b.StopsSize(), (std::pair<int, int>{1024, 1}));
  // Four floats make a texel and a row has 1024 of them: 8200 / 4 = 2050 texels need three rows.
  // The width stays 1024 even for two texels, and the three floats below do not fill one texel, so
  // the size is zero.
  f.b.Stops.assign(8200, 0);
  EXPECT_EQ(f.b.StopsSize(), (std::pair<int, int>{1024, 3}));
  f.b.Stops.assign(3, 0);
  EXPECT_EQ(f.b.StopsSize(), (std::pair<int, int>{0, 0}));
}

// Gives one scissor per instance by repeating each batch's scissor Count times. Index i here then
// matches Instances[i], however the pieces were grouped into batches.
std::vector<Scissor> scissors(const Builder& b) {
  std::vector<Scissor> out;
  for (const Batch& bt : b.Batches) {
    for (int i = 0; i < bt.Count; i++) out.push_back(bt.Scissor);
  }
  return out;
}

TEST(Split, CornerPieces) {
  Fixture f;
  f.b.SplitCorners();
  f.s.Ops = {fill({100, 100, 400, 300}, {255, 255, 255, 255}, {10, 10, 10, 10})};
  f.s.Ops[0].Continuous = true;
  f.build();
  ASSERT_EQ(f.b.Instances.size(), 3u);
  auto sc = scissors(f.b);
  // The quad is the fill grown by one pixel, 99–501 by 99–401. The bands 99–117, 117–383 and
  // 383–401 meet without overlapping, so no pixel is blended twice. Both corner bands come before
  // the middle.
  EXPECT_EQ(sc[0], (Scissor{99, 99, 501, 117}));
  EXPECT_EQ(sc[1], (Scissor{99, 383, 501, 401}));
  EXPECT_EQ(sc[2], (Scissor{99, 117, 501, 383}));
  // Only the corner bands keep the negated radii. The middle has none, so its batch can do without
  // the continuous-corner flag.
  EXPECT_LT(f.b.Instances[0].Radii[0], 0);
  EXPECT_EQ(f.b.Instances[2].Radii, (Vec4{})) << "the middle is the square-cornered copy";
  EXPECT_FALSE(f.b.Batches.back().Continuous);
  f.s.Ops = {fill({100, 100, 1000, 300}, {255, 255, 255, 255}, {40, 40, 40, 40})};
  f.s.Ops[0].Continuous = true;
  // The fill now ends at x = 1100, so the scene is widened to keep its right-hand corners inside
  // the scissor.
  f.s.Width = 1200;
  f.build();
  // Seven pieces are four corners, the runs between them at the top and bottom, and the middle
  // rows. With a width of 1000 the runs are long enough to be split off, unlike in the 400-wide
  // fill above.
  ASSERT_EQ(f.b.Instances.size(), 7u);
  int twins = 0;
  for (const Instance& in : f.b.Instances) twins += in.Radii == Vec4{};
  EXPECT_EQ(twins, 3) << "the middle rows and the two runs between the corners";
  f.s.Ops = {fill({100, 100, 40, 40}, {255, 255, 255, 255}, {10, 10, 10, 10})};
  f.s.Ops[0].Continuous = true;
  f.build();
  EXPECT_EQ(f.b.Instances.size(), 1u) << "a small fill is drawn whole";
  f.s.Ops = {fill({100, 100, 400, 300}, {255, 255, 255, 255}, {10, 10, 10, 10})};
  f.s.Ops[0].Continuous = true;
  f.b.NoCornerSplit = true;
  f.build();
  EXPECT_EQ(f.b.Instances.size(), 1u);
  f.b.NoCornerSplit = false;
  // Pieces are cut by scissors, which are parallel to the axes, so even a turn of one degree
  // leaves the fill whole.
  f.s.Ops[0].Transform = scene::Rotation(1);
  f.build();
  EXPECT_EQ(f.b.Instances.size(), 1u);
}

TEST(Split, RingsShadowsAndOpaqueCores) {
  Fixture f;
  // The transparent fill colour is what makes this a ring: with nothing to draw inside the border,
  // the middle can be left out.
  Op ring = fill({100, 100, 500, 400}, {});
  ring.Border = {1, 1, 1, 1}, ring.BorderColor = {0, 0, 0, 255};
  f.s.Ops = {ring};
  f.build();
  // Square corners: a band above the hole, a band with the hole left out (two strips), a band
  // below.
  ASSERT_EQ(f.b.Instances.size(), 4u);
  auto sc = scissors(f.b);
  // The hole starts 3 pixels inside the box, the border's 1 plus a margin of 2: 100 + 3 = 103 at
  // the left and top, 600 - 3 = 597 at the right and 500 - 3 = 497 at the bottom.
  EXPECT_EQ(sc[0], (Scissor{99, 99, 601, 103}));
  EXPECT_EQ(sc[1], (Scissor{99, 103, 103, 497}));
  EXPECT_EQ(sc[2], (Scissor{597, 103, 601, 497}));
  EXPECT_EQ(sc[3], (Scissor{99, 497, 601, 501}));
  f.b.NoRingSplit = true;
  f.build();
  EXPECT_EQ(f.b.Instances.size(), 1u);
  f.s.Ops = {{.Kind = scene::OpFill, .Rect = {100, 100, 60, 60}, .Border = {1, 1, 1, 1}, .BorderColor = {0, 0, 0, 255}}};
  f.b.NoRingSplit = false;
  f.build();
  EXPECT_EQ(f.b.Instances.size(), 1u) << "62 × 62 quad: no plan pays";
  Op sh{.Kind = scene::OpShadow, .Rect = {100, 100, 300, 200}, .Color = {0, 0, 0, 80}, .Blur = 20, .Cast = {100, 100, 300, 200}};
  f.s.Ops = {sh};
  f.build();
  EXPECT_GT(f.b.Instances.size(), 1u) << "cut out under the casting box";
  // No single piece may contain the area 10 pixels inside the casting box. The exact strips are
  // left open, so the plan may change without breaking this check.
  for (const Scissor& s : scissors(f.b)) EXPECT_FALSE(s.Contains({110, 110, 390, 290}));
  f.b.NoShadowSplit = true;
  f.build();
  EXPECT_EQ(f.b.Instances.size(), 1u);
  f.b.NoShadowSplit = false;
  // Without a casting box nothing covers the middle of the shadow, so it has to be drawn whole.
  f.s.Ops[0].Cast = {};
  f.build();
  EXPECT_EQ(f.b.Instances.size(), 1u);
  // Opaque cores.
  f.b.Opaque = true;
  f.s.Ops = {fill({100, 100, 400, 300})};
  f.build();
  ASSERT_EQ(f.b.Batches.size(), 5u);
  EXPECT_TRUE(f.b.Batches[0].Opaque);
  // The core is the fill less 2 pixels on each side, which keeps the soft edge out of it: 100 + 2
  // = 102, 500 - 2 = 498 and 400 - 2 = 398. The other four batches draw the same fill around it,
  // with scissors that run from the scene's edge to the core.
  EXPECT_EQ(f.b.Batches[0].Scissor, (Scissor{102, 102, 498, 398}));
  EXPECT_EQ(f.b.OpaqueCores, 1);
  EXPECT_EQ(f.b.Batches[1].Scissor, (Scissor{0, 0, 1000, 102}));
  EXPECT_EQ(f.b.Batches[4].Scissor, (Scissor{498, 102, 1000, 398}));
  // One step of alpha below 255 rules a core out, and so does a box as small as 60 × 60.
  for (Op o : {fill({100, 100, 400, 300}, {255, 255, 255, 254}), fill({100, 100, 60, 60})}) {
    f.s.Ops = {o};
    f.build();
    EXPECT_EQ(f.b.Instances.size(), 1u);
    EXPECT_EQ(f.b.OpaqueCores, 0);
  }
  // The rounded clip counts even though the fill lies well away from its corners.
  f.s.Ops = {{.Kind = scene::OpPushClip, .Rect = {0, 0, 900, 700}, .Radii = {8, 8, 8, 8}}, fill({100, 100, 400, 300}),
             {.Kind = scene::OpPopClip}};
  f.build();
  EXPECT_EQ(f.b.OpaqueCores, 0) << "not under a rounded clip";
}

TEST(Cull, HiddenOpsAreDropped) {
  Fixture f(300, 300);
  scene::Atlas mask(1, 16, 16);
  f.s.MaskAtlas = &mask;
  f.s.Glyphs = {{.X = 50, .Y = 50, .UW = 8, .VH = 10}};
  Op text{.Kind = scene::OpGlyphs, .Start = 0, .End = 1};
  Op panel = fill({0, 0, 200, 200});
  f.s.Ops = {text, panel};
  f.build();
  EXPECT_EQ(f.b.Culled, 1);
  // A culled op keeps its entry in OpStart with an empty range, so the indices of later ops do not
  // shift.
  EXPECT_EQ(f.b.OpStart, (std::vector<int32_t>{0, 0, 1}));
  // Each variant breaks one condition for an occluder: full opacity, full alpha, a solid colour,
  // or no transform, not even a shift of half a pixel.
  for (Op p : {[&] { Op o = panel; o.Opacity = 0.99f; return o; }(), fill({0, 0, 200, 200}, {255, 255, 255, 254}),
               [&] { Op o = panel; o.Paint = scene::PaintLinear; return o; }(),
               [&] { Op o = panel; o.Transform = scene::Matrix(1, 0, 0, 1, 0.5f, 0); return o; }()}) {
    f.s.Ops = {text, p};
    f.build();
    EXPECT_EQ(f.b.Culled, 0);
  }
  scene::Effect frost{.Name = "frost", .Backdrop = true};
  f.s.Effects = {{.Effect = &frost}};
  Op effect{.Kind = scene::OpEffect, .Rect = {0, 0, 50, 50}, .Start = 0};
  f.s.Ops = {text, panel, effect};
  f.build();
  EXPECT_EQ(f.b.Culled, 1) << "a backdrop after the panel does not matter";
  // A backdrop effect reads what has been drawn before it. Here it comes between the text and the
  // panel, so dropping the text would change what it reads.
  f.s.Ops = {text, effect, panel};
  f.build();
  EXPECT_EQ(f.b.Culled, 0) << "the backdrop must see the text";
  f.s.Ops = {fill({190, 10, 11, 10}), panel};
  f.build();
  EXPECT_EQ(f.b.Culled, 0) << "sticks out by one pixel";
  // The op spans x 150–198 and grows to 149–199, but the panel occludes only up to 200 - 2 = 198.
  // The text in the first case grows to 49–59 and is well inside.
  f.s.Ops = {fill({150, 10, 48, 10}), panel};
  f.build();
  EXPECT_EQ(f.b.Culled, 0) << "its pixels grown by 1 reach into the panel's outer 2 pixels";
  f.b.NoCull = true;
  f.s.Ops = {text, panel};
  f.build();
  EXPECT_EQ(f.b.Culled, 0);
  f.b.NoCull = false;
  // The panel lies within its own area, but an op is hidden only by what is drawn after it.
  f.s.Ops = {panel};
  f.build();
  EXPECT_EQ(f.b.Culled, 0);
  // Nine opaque fills keep the eight largest: a small op under only the smallest survives.
  f.s.Width = f.s.Height = 3000;
  // This op grows to 4–10, which fits the 20 × 20 fill's occluding area of 2–18. It survives
  // because that fill is the smallest of the nine and is not kept as an occluder.
  f.s.Ops = {fill({5, 5, 4, 4}, {1, 2, 3, 255})};
  f.s.Ops.push_back(fill({0, 0, 20, 20}));
  for (int i = 0; i < 8; i++) f.s.Ops.push_back(fill({float(100 + i * 300), 100, 250, 250}));
  f.build();
  EXPECT_EQ(f.b.Culled, 0);
  // At 260 × 260 this fill is now larger than the eight of 250 × 250, so it is kept and hides the
  // small op.
  f.s.Ops[1] = fill({0, 0, 260, 260});
  f.build();
  EXPECT_EQ(f.b.Culled, 1);
}

TEST(Cull, SquarePanelFillingItsClip) {
  Fixture f(300, 300);
  Op clipOp{.Kind = scene::OpPushClip, .Rect = {20, 20, 100, 100}};
  Op pop{.Kind = scene::OpPopClip};
  // The strip lies entirely in the panel's outer 2 pixels, so the usual inset would miss it. Where
  // the panel's edge is also the clip's edge, the inset is not needed.
  f.s.Ops = {clipOp, fill({20, 20, 100, 2}, {0, 0, 0, 255}), fill({20, 20, 100, 100}), pop};
  f.build();
  EXPECT_EQ(f.b.Culled, 1) << "a square panel that fills its clip occludes the whole clip";
  Op bordered = fill({20, 20, 100, 100});
  bordered.Border = {0, 0, 0, 3}, bordered.BorderColor = {0, 0, 0, 255};
  // The strip at x 20–22 lies under the 3-pixel left border and stays. The box at 30–40 lies
  // inside the border and is culled.
  f.s.Ops = {clipOp, fill({20, 20, 2, 100}, {0, 0, 0, 255}), fill({30, 30, 10, 10}, {0, 0, 0, 255}), bordered, pop};
  f.build();
  EXPECT_EQ(f.b.Culled, 1) << "with a left border the occluder starts inside it";
  EXPECT_EQ(f.b.OpStart[2], f.b.OpStart[3]) << "the op away from the border is the culled one";
}

TEST(Clips, ModesAndMasks) {
  Fixture f;
  Op rounded{.Kind = scene::OpPushClip, .Rect = {10, 10, 200, 200}, .Radii = {12, 12, 12, 12}};
  Op pop{.Kind = scene::OpPopClip};
  f.s.Ops = {rounded, fill({20, 20, 50, 50}), pop};
  f.build();
  ASSERT_EQ(f.b.Instances.size(), 1u);
  // The last component of Transform1 is the clip mode: 0 for a rectangle with radii, 1 for a mask,
  // 2 for a parent's mask together with a rectangle in local space.
  EXPECT_EQ(f.b.Instances[0].Transform1[3], 0);
  EXPECT_EQ(f.b.Instances[0].ClipRadii, (Vec4{12, 12, 12, 12}));
  EXPECT_EQ(f.b.Batches[0].ClipMask, 0u);
  Op rotated = fill({20, 20, 50, 50});
  rotated.Transform = scene::Rotation(10);
  f.s.Ops = {rounded, rotated, pop};
  f.build();
  EXPECT_EQ(f.b.Instances[0].Transform1[3], 1);
  // In mode 1 Clip is the area the mask covers, taken from the scissor. It equals the clip's
  // rectangle here because that has whole coordinates.
  EXPECT_EQ(f.b.Instances[0].Clip, (Vec4{10, 10, 200, 200}));
  Texture mask = f.b.Batches[0].ClipMask;
  EXPECT_NE(mask, 0u);
  scene::Image* maskImage = f.made[mask];
  uint64_t version = maskImage->Version();
  f.build();
  EXPECT_EQ(f.b.Batches[0].ClipMask, mask);
  EXPECT_EQ(maskImage->Version(), version) << "found again by content: not redrawn";
  // A wider clip matches no stored mask by content, so the slot with the same number from the
  // previous build is redrawn. The image stays the same, which keeps the texture id and raises the
  // version.
  f.s.Ops[0].Rect.W = 210;
  f.build();
  EXPECT_EQ(f.b.Batches[0].ClipMask, mask) << "the same slot, redrawn";
  EXPECT_GT(maskImage->Version(), version);
  // A translated clip around plain content: moved into place, not masked.
  Op moved{.Kind = scene::OpPushClip, .Rect = {0, 0, 100, 100}, .Transform = scene::Matrix(1, 0, 0, 1, 30, 40)};
  f.s.Ops = {moved, fill({35, 45, 10, 10}), pop};
  f.build();
  EXPECT_EQ(f.b.Instances[0].Transform1[3], 0);
  EXPECT_EQ(f.b.Instances[0].Clip, (Vec4{30, 40, 100, 100}));
  // An unrounded clip under the content's own transform, inside a masked clip: the parent's
  // mask and the clip's own rectangle in local space.
  scene::Affine t = scene::Rotation(15);
  Op inner{.Kind = scene::OpPushClip, .Rect = {30, 30, 60, 60}, .Transform = t};
  Op content = fill({30, 30, 80, 80});
  content.Transform = t;
  f.s.Ops = {rounded, inner, content, pop, pop};
  f.build();
  ASSERT_EQ(f.b.Instances.size(), 1u);
  EXPECT_EQ(f.b.Instances[0].Transform1[3], 2);
  EXPECT_EQ(f.b.Instances[0].Clip, (Vec4{30, 30, 60, 60}));
  // Two clips with the same shapes and scissor share one mask.
  f.s.Ops = {rounded, rotated, pop, rounded, rotated, pop};
  f.build();
  ASSERT_EQ(f.b.Batches.size(), 1u) << "same mask, same scissor: one batch";
}

TEST(Effects, BackdropsMaskedEffectsAndHoles) {
  Fixture f;
  scene::ShaderLayout layout{{0}, 4};
  scene::Effect frost{.Name = "frost", .Backdrop = true, .Shader = &layout};
  scene::Effect ink{.Name = "ink", .Shader = &layout};
  f.s.Words = {7, 8};
  f.s.Effects = {{.Effect = &frost, .Blur = 6, .Uniforms = {0, 1}}};
  Op e{.Kind = scene::OpEffect, .Rect = {100, 100, 50, 40}, .Start = 0};
  f.s.Ops = {e, e};
  f.build();
  // Identical effects are not merged, and each gets its own backdrop. The index counts from 1,
  // which leaves 0 to mean no backdrop.
  ASSERT_EQ(f.b.Batches.size(), 2u);
  EXPECT_EQ(f.b.Batches[0].Count, 1);
  EXPECT_EQ(f.b.Batches[0].Backdrop, 1);
  EXPECT_EQ(f.b.Batches[1].Backdrop, 2);
  EXPECT_EQ(f.b.Batches[0].Uniforms.size(), 1u);
  EXPECT_EQ(f.b.Batches[0].Uniforms[0], 7u);
  EXPECT_EQ(f.b.Instances[0].Params[2], float(f.b.Backdrops[0].Down));
  f.s.Drawn = {1, 1};
  // The backdrop area comes out empty here, and addEffect returns before it adds to Backdrops,
  // Batches or Instances.
  f.s.Ops = {{.Kind = scene::OpEffect, .Rect = {500, 500, 50, 40}, .Start = 0}};
  f.build();
  EXPECT_TRUE(f.b.Batches.empty()) << "an empty backdrop area adds nothing";
  EXPECT_TRUE(f.b.Instances.empty());
  f.s.Drawn = {};
  scene::Atlas mask(1, 16, 16), colour(4, 16, 16);
  f.s.MaskAtlas = &mask, f.s.ColorAtlas = &colour;
  f.s.Glyphs = {{.X = 1, .Y = 1, .UW = 4, .VH = 4, .Colored = true}};
  f.s.Effects = {{.Effect = &ink, .Glyphs = {0, 1}}};
  f.s.Ops = {{.Kind = scene::OpEffect, .Rect = {0, 0, 50, 50}, .Start = 0}};
  f.build();
  EXPECT_TRUE(f.b.Batches.empty()) << "a masked effect over colour glyphs only";
  f.s.Glyphs[0].Colored = false;
  f.build();
  ASSERT_EQ(f.b.Batches.size(), 1u);
  EXPECT_EQ(f.b.Instances[0].Params, (Vec4{KindEffect, 1, 0, 1}));
  // Neighbouring holes with the same scissor and mask share a batch.
  f.s.Ops = {{.Kind = scene::OpHole, .Rect = {0, 0, 10, 10}}, {.Kind = scene::OpHole, .Rect = {20, 0, 10, 10}}};
  f.build();
  ASSERT_EQ(f.b.Batches.size(), 1u);
  EXPECT_TRUE(f.b.Batches[0].Hole);
  EXPECT_EQ(f.b.Batches[0].Count, 2);
}

TEST(Helpers, ShadowCoreAndSummary) {
  // One rounded corner insets all four sides, by its radius plus 2: 10 + 2 = 12 and 100 - 12 = 88.
  // A continuous corner reaches further in, 17 for a radius of 10, as in the corner bands above,
  // so 17 + 2 = 19.
  EXPECT_EQ(shadowCore({0, 0, 100, 100}, {10, 0, 0, 0}, false), (Scissor{12, 12, 88, 88}));
  EXPECT_EQ(shadowCore({0, 0, 100, 100}, {-10, 0, 0, 0}, true), (Scissor{19, 19, 81, 81}));
  Fixture f;
  f.s.Ops = {fill({0, 0, 10, 10})};
  f.build();
  EXPECT_EQ(f.b.Summary(),
            "1 instances in 1 batches (0 opaque; by class general 0, plain 1, fill 0, shadow 0, glyph 0, subpixel 0, "
            "image 0), 0 ops culled, 0 opaque cores");
}

}  // namespace
}  // namespace vexa::gpu
