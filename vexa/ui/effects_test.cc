// Effect ops, backdrops, uniform words, shader fills over glyph runs, materials, and the
// effect, blur and cached layers that render a subtree offscreen.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "vexa/ui/canvas.h"
#include "vexa/ui/paint_test.h"
#include "vexa/ui/state.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::paintWindow;
using testing::Text;

scene::Effect named(const char* name, bool backdrop) {
  scene::Effect fx;
  fx.Name = name;
  fx.Backdrop = backdrop;
  return fx;
}
// Namespace-scope objects, since the scene's records keep pointers to them that the tests read
// after the frame.
const scene::Effect fxA = named("a", false), fxB = named("b", true);

ShaderInput blurred(float blur) {
  ShaderInput in;
  in.Blur = blur;
  return in;
}
const Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};

// A window with one draw callback that runs fn.
struct drawWindow {
  std::function<void(Painter&)> fn;
  float scale;
  // Constructed last because its callback reaches fn through this; a drawWindow must therefore
  // stay where it was built.
  paintWindow win;
  explicit drawWindow(float sc = 1)
      : scale(sc), win([this](Context& ctx) {
          Box(ctx).Absolute().Left(0).Top(0).Size(100, 100).Draw([this](Painter& p, Rect) {
            if (fn) fn(p);
          });
        }, 200, 200, sc) {}
  // Stores the callback and paints one frame with it. The reference is to the window's own scene,
  // so it shows the latest frame painted, not a copy of this one.
  scene::Scene& draw(std::function<void(Painter&)> f) {
    fn = std::move(f);
    win.frame();
    return win.scene;
  }
};

TEST(UIEffects, EffectOpsAndTheirRecords) {
  drawWindow w(2);
  std::array<scene::Vec4, 5> params{};
  params[1] = {1, 2, 3, 4};
  scene::Scene& s = w.draw([&](Painter& p) {
    p.Effect(&fxA, Rect{1, 2, 0, 10}, {1, 1, 1, 1}, 3, params);  // empty: nothing
    p.Effect(nullptr, Rect{1, 2, 10, 10}, {}, 0, params);       // no effect: nothing
    // The painter's opacity is read when an op is made, so 0.5 applies to the first op alone
    // because it is set back before the second.
    p.opacity = 0.5f;
    // At scale 2 the corner (1.2, 2) becomes (2.4, 4) and snaps to (2, 4); radii 1 to 4 become 2
    // to 8. Blur is passed on unscaled.
    p.Effect(&fxA, Rect{1.2f, 2, 10, 10}, {1, 2, 3, 4}, 3, params);
    p.opacity = 1;
    p.ShaderEffect(&fxB, Rect{0, 0, 5, 5}, 2, blurred(7));
  });
  ASSERT_EQ(s.Effects.size(), 2u);
  std::vector<const scene::Op*> ops;
  for (const auto& o : s.Ops) {
    if (o.Kind == scene::OpEffect) ops.push_back(&o);
  }
  ASSERT_EQ(ops.size(), 2u);
  // Start indexes the effect list, so the two rejected calls above must leave neither an op nor a
  // record behind.
  EXPECT_EQ(ops[0]->Start, 0);
  EXPECT_EQ(ops[1]->Start, 1);
  EXPECT_EQ(ops[0]->Rect, (scene::Rect{2, 4, 20, 20})) << "snapped device pixels";
  EXPECT_EQ(ops[0]->Radii, (scene::Radii{2, 4, 6, 8}));
  EXPECT_EQ(ops[0]->Opacity, 0.5f);
  EXPECT_EQ(ops[1]->Radii, (scene::Radii{4, 4, 4, 4}));
  EXPECT_EQ(s.Effects[0].Effect, &fxA);
  EXPECT_EQ(s.Effects[0].Blur, 3);
  EXPECT_EQ(s.Effects[0].Params[1], (scene::Vec4{1, 2, 3, 4}));
  EXPECT_EQ(s.Effects[1].Effect, &fxB);
  EXPECT_EQ(s.Effects[1].Blur, 7);
  EXPECT_EQ(s.Effects[1].Params[1], (scene::Vec4{})) << "a shader effect has no parameters";
}

TEST(UIEffects, BackdropGeometry) {
  drawWindow w(1);
  ui::EffectBackdrop plain, moved;
  w.draw([&](Painter& p) {
    plain = p.EffectBackdrop(Rect{10, 20, 30, 40}, 0, Point{0, 0});
    // Set directly on the painter and put back afterwards, because the painter is still in use
    // once the callback returns.
    p.scale = 2;
    p.transform = translation(5, 7);
    moved = p.EffectBackdrop(Rect{10, 20, 30, 40}, 16, Point{1, 2});
    p.scale = 1;
    p.transform = Affine{};
  });
  EXPECT_EQ(plain.ToFrame, (std::array<std::array<float, 3>, 2>{{{1, 0, 10}, {0, 1, 20}}}));
  EXPECT_EQ(plain.Down, 1);
  // Even without blur the backdrop reaches one pixel further on every side.
  EXPECT_EQ(plain.Origin, (std::array<float, 2>{9, 19}));
  EXPECT_EQ(plain.W, 32);
  EXPECT_EQ(plain.H, 42);
  // At scale 2 through a translation of (5, 7) points: the origin (20 + 1, 40 + 2) device
  // pixels lands at (31, 56); a logical unit is two frame pixels.
  EXPECT_EQ(moved.ToFrame, (std::array<std::array<float, 3>, 2>{{{2, 0, 31}, {0, 2, 56}}}));
  // The box in device pixels: (10, 20) doubled plus the doubled translation (10, 14) is (30, 54),
  // and 30 by 40 becomes 60 by 80. The inset shifts the origin only, not the area.
  scene::Backdrop bk = scene::BackdropOf(scene::Rect{30, 54, 60, 80}, 16, 200, 200);
  EXPECT_EQ(moved.Down, float(bk.Down));
  EXPECT_EQ(moved.Origin, (std::array<float, 2>{float(bk.Area.Min.X), float(bk.Area.Min.Y)}));
  EXPECT_EQ(moved.W, (bk.Area.Dx() + bk.Down - 1) / bk.Down);
}

TEST(UIEffects, WordsAreDisjointRangesOfOneBuffer) {
  drawWindow w;
  scene::Scene& s = w.draw([&](Painter& p) {
    ShaderWords a = p.EffectWords(4), b = p.EffectWords(4);
    // A count of zero is allowed and reserves nothing, so the total below is 4 + 4 + 10000.
    EXPECT_TRUE(p.EffectWords(0).empty());
    for (size_t i = 0; i < 4; i++) a[i] = 7;
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(b[i], 0u) << "the second range stays zero";
    p.EffectWords(10000);  // the buffer grows: the handles still reach their words
    a[3] = 9;
    b[0] = 5;
    ShaderInput in;
    in.Uniforms = a;
    in.WideUniforms = b;
    p.ShaderEffect(&fxA, Rect{0, 0, 4, 4}, 0, in);
  });
  ASSERT_EQ(s.Effects.size(), 1u);
  EXPECT_EQ(s.Effects[0].Uniforms, (scene::Range{0, 4}));
  EXPECT_EQ(s.Effects[0].WideUniforms, (scene::Range{4, 8}));
  EXPECT_EQ(s.Words[3], 9u);
  EXPECT_EQ(s.Words[4], 5u);
  EXPECT_EQ(s.Words.size(), 10008u);
  // The death test runs its statement in a child process, so the failing frame does not touch this
  // one's scene.
  EXPECT_DEATH(w.draw([](Painter& p) { p.EffectWords(-1); }), "ui: EffectWords of a negative count");
}

TEST(UIEffects, ColoursAsShaderInputs) {
  drawWindow w;
  Color plain{255, 128, 0, 51};
  Color wide{255, 0, 0, 255};
  // In units of 1/8192: 9000 is about 1.099 and -100 about -0.012, outside the range 0 to 1, and
  // both must come through unclamped.
  wide.wide[0] = 9000, wide.wide[1] = -100, wide.wide[2] = 0;
  Color clearWide = wide;
  // Still carries the wide components, but alpha 0 makes EffectColor return the sRGB form twice.
  clearWide.A = 0;
  std::pair<scene::Vec4, scene::Vec4> a, b, c;
  scene::Scene& s = w.draw([&](Painter& p) {
    a = p.EffectColor(plain);
    b = p.EffectColor(clearWide);
    EXPECT_TRUE(p.scene().Wide.empty()) << "plain colours and transparent wide ones add nothing";
    c = p.EffectColor(wide);
    p.EffectColor(wide);
  });
  EXPECT_EQ(a.first, (scene::Vec4{1, 128 / 255.0f, 0, 0.2f}));
  EXPECT_EQ(a.first, a.second);
  EXPECT_EQ(b.first, b.second);
  EXPECT_EQ(c.second, (scene::Vec4{9000 / 8192.0f, -100 / 8192.0f, 0, 1}));
  ASSERT_EQ(s.Wide.size(), 1u) << "the same entry twice is filed once";
  EXPECT_EQ(s.Wide[0].Set, scene::WideColor);
  EXPECT_EQ(s.Wide[0].Color, c.second);
}

TEST(UIEffects, ShaderFillMasksLettersAndLeavesEmojiAndBoxes) {
  bool withText = true;
  float angle = 0;
  paintWindow win(
      [&](Context& ctx) {
        // angle and withText are captured by reference, so each later frame paints with the values
        // set just before it.
        Box(ctx).Absolute().Left(10).Top(10).Size(100, 40).Rotate(angle).Draw([&](Painter& p, Rect box) {
          p.ShaderFill(&fxA, box, blurred(2), [&] {
            p.Fill(Rect{0, 0, 5, 5}, red);
            // Letters and emoji share one string: the letters have to become the effect while the
            // emoji keeps a glyph op.
            if (withText) p.Text(box.X, box.Y, std::string("ab") + "\xF0\x9F\x98\x80", 14, blue);
          });
        });
      },
      200, 100);
  win.frame();
  const scene::Scene& s = win.scene;
  ASSERT_EQ(s.Effects.size(), 1u);
  const scene::EffectOp& eo = s.Effects[0];
  EXPECT_EQ(eo.Effect, &fxA);
  EXPECT_EQ(eo.Blur, 2);
  EXPECT_EQ(eo.Glyphs[1] - eo.Glyphs[0], 2) << "the two letters";
  EXPECT_EQ(eo.Origin, (std::array<float, 2>{10, 10}));
  for (int32_t i = eo.Glyphs[0]; i < eo.Glyphs[1]; i++) EXPECT_FALSE(s.Glyphs[size_t(i)].Colored);
  // The fill, the effect op, then a run of the emoji alone.
  size_t fill = s.Ops.size();
  for (size_t i = 0; i < s.Ops.size(); i++) {
    if (s.Ops[i].Kind == scene::OpFill && s.Ops[i].Color == scene::Color{255, 0, 0, 255}) fill = i;
  }
  ASSERT_LE(fill + 2, s.Ops.size() - 1);
  EXPECT_EQ(s.Ops[fill + 1].Kind, scene::OpEffect);
  EXPECT_EQ(s.Ops[fill + 1].Start, 0);
  const scene::Op& rest = s.Ops[fill + 2];
  ASSERT_EQ(rest.Kind, scene::OpGlyphs);
  ASSERT_EQ(rest.End - rest.Start, 1);
  EXPECT_TRUE(s.Glyphs[size_t(rest.Start)].Colored);
  // The effect covers the letters' cells, one pixel grown right and down.
  const scene::Glyph& g0 = s.Glyphs[size_t(eo.Glyphs[0])];
  // g0 is the leftmost letter, so the rectangle starts at its whole pixel and is at least its
  // width plus one.
  EXPECT_EQ(s.Ops[fill + 1].Rect.X, std::floor(g0.X));
  EXPECT_GE(s.Ops[fill + 1].Rect.W, g0.W + 1);

  withText = false;
  win.frame();
  EXPECT_TRUE(win.scene.Effects.empty()) << "a fill without text adds no effect";

  // Under a rotation the origin is the box's corner in the run's own coordinates: the run's
  // transform is the painter's, so it is the box's corner again.
  withText = true;
  angle = 30;
  win.frame();
  ASSERT_EQ(win.scene.Effects.size(), 1u);
  EXPECT_NEAR(win.scene.Effects[0].Origin[0], 10, 1e-3);
  EXPECT_NEAR(win.scene.Effects[0].Origin[1], 10, 1e-3);
}

// A material that records its calls and fills the box.
struct recordingMaterial : Material {
  // Mutable because PaintMaterial is const, yet the test needs a record of each call.
  mutable std::vector<std::pair<Rect, std::array<float, 4>>> calls;
  void PaintMaterial(Painter& p, Rect box, std::array<float, 4> radii) const override {
    calls.emplace_back(box, radii);
    p.Fill(box, Color{0, 255, 0, 255}, radii[0]);
  }
};

// A recipe that builds a material for the node it is set on.
struct recipe : nodeMaterialBuilder {
  // Kept by the recipe so the test can inspect the material that was handed out; each build
  // returns this same object.
  std::shared_ptr<recordingMaterial> built = std::make_shared<recordingMaterial>();
  mutable int builds = 0;
  std::shared_ptr<const Material> BuildMaterial(node*) const override {
    builds++;
    return built;
  }
  // Reached only if the recipe were stored on the element unbuilt, which would fail the test.
  void PaintMaterial(Painter&, Rect, std::array<float, 4>) const override { ADD_FAILURE() << "the recipe itself paints"; }
};

TEST(UIEffects, MaterialsPaintTheBackgroundBeforeTheBorder) {
  auto m = std::make_shared<recordingMaterial>();
  auto r = std::make_shared<recipe>();
  paintWindow win([&](Context& ctx) {
    // The first box gets a finished material, the second a recipe that must be built for its node
    // before painting.
    Box(ctx).Absolute().Left(10).Top(10).Size(50, 20).Radius(4).Border(1, blue).Material(m);
    Box(ctx).Absolute().Left(10).Top(40).Size(50, 20).Material(r);
  });
  win.frame();
  ASSERT_EQ(m->calls.size(), 1u);
  EXPECT_EQ(m->calls[0].first, (Rect{10, 10, 50, 20}));
  EXPECT_EQ(m->calls[0].second, (std::array<float, 4>{4, 4, 4, 4}));
  EXPECT_EQ(r->builds, 1);
  EXPECT_EQ(r->built->calls.size(), 1u);
  // In paint order: the first box's green fill, then its border one unit wide on each side, then
  // the second box, whose fill has no radii.
  ASSERT_TRUE(testing::opsAre(win.scene, 0,
                              {{scene::OpFill, {10, 10, 50, 20}, {4, 4, 4, 4}, {0, 255, 0, 255}},
                               {scene::OpFill, {10, 10, 50, 20}, {4, 4, 4, 4}, {}, scene::PaintSolid, {1, 1, 1, 1}},
                               {scene::OpFill, {10, 40, 50, 20}, {}, {0, 255, 0, 255}}}));
}

}  // namespace
}  // namespace vexa::ui
