/*
 * Checks transforms on two levels. The first tests call the constructors, composition and
 * flattening directly and compare mapped points. The others build small windows, run frames and
 * read back world transforms, visible sizes, hit chains and attached positions. In those the build
 * callback stores element ids or nodes in locals, which are meaningful only after frame() has run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "vexa/internal/scene/fold.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::window;

// Goes through flat, so it takes 3-D transforms as well, for points on the plane z = 0.
Point apply(const Transform& t, float x, float y) { return flat(t).Map(x, y); }

TEST(UITransform, NeutralArgumentsGiveTheIdentity) {
  for (const Transform& t : {Translation(0, 0), Scaling(1, 1), Rotation(360), Rotation(-720), Skewing(0, 0)}) {
    EXPECT_TRUE(t.identity());
  }
  Transform x0 = RotationX(0);
  ASSERT_NE(x0.d3, nullptr) << "3-D constructors always make a matrix";
  EXPECT_FALSE(flat(x0).Set) << "that flattens to the exact identity";
  EXPECT_TRUE(Then(Transform{}, Transform{}).identity());
}

TEST(UITransform, QuarterTurnsAreExactAndThenAppliesInOrder) {
  // Compared exactly, which holds because quarter turns do not go through sine and cosine.
  Point p = apply(Rotation(90), 1, 0);
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Y, 1);
  EXPECT_EQ(apply(Rotation(-270), 1, 0), p);
  // Moved first, 0 becomes 10 and then doubles to 20; scaled first, 0 stays 0 and then moves to
  // 10.
  EXPECT_EQ(apply(Then(Translation(10, 0), Scaling(2, 2)), 0, 0), (Point{20, 0}));
  EXPECT_EQ(apply(Then(Scaling(2, 2), Translation(10, 0)), 0, 0), (Point{10, 0}));
  // A 3-D step makes the product a matrix; translating after a perspective still composes.
  Transform mixed = Then(Then(Scaling(2, 2), RotationY(0)), Translation(5, 0));
  ASSERT_NE(mixed.d3, nullptr);
  // (1, 1) doubles to (2, 2), the turn by 0 leaves it, and the move adds 5 to x.
  EXPECT_EQ(apply(mixed, 1, 1), (Point{7, 2}));
}

TEST(UITransform, PerspectiveAndFacing) {
  Affine f = flat(Then(RotationY(60), Perspective(500)));
  EXPECT_TRUE(f.Set);
  // The turn gives points z in proportion to x, which perspective turns into a term of about 0.866
  // / 500 = 0.0017.
  EXPECT_NE(f.G, 0) << "perspective keeps its row on the plane";
  EXPECT_TRUE(facesAway(RotationY(180)));
  EXPECT_FALSE(facesAway(RotationY(60)));
  EXPECT_FALSE(facesAway(Scaling(-1, 1))) << "a 2-D mirror never faces away";
  mat4 zeroW = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  // Made by hand, because the aim is to test flat's division by entry 15 alone.
  Transform collapsed{Affine{}, std::make_shared<const mat4>(zeroW)};
  EXPECT_EQ(flat(collapsed), singularAffine) << "entry 15 of 0 collapses the element to a point";
  EXPECT_FALSE(singularAffine.Inverse().second);
}

TEST(UITransformDeathTest, BadValuesStop) {
  float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_DEATH(Perspective(0), "ui: Perspective's distance must be positive");
  EXPECT_DEATH(Perspective(-5), "ui: Perspective's distance must be positive");
  EXPECT_DEATH(Translation(inf, 0), "ui: transform values must be finite");
  EXPECT_DEATH(Rotation(nan), "ui: transform values must be finite");
  // Both operands are finite; their product 3e39 is beyond the float range, whose limit is about
  // 3.4e38.
  EXPECT_DEATH(Then(Scaling(3e38f, 1), Scaling(10, 1)), "ui: transform values must be finite");
}

// Whole-pixel translations are folded into plain ops once an interface moves things about; an
// interface that only rotates or scales leaves the scene as it is.
TEST(UITransform, MovingThingsSwitchesOnTheScenesTranslationFolding) {
  using namespace std::chrono_literals;
  struct trigger {
    const char* name;
    std::function<void(Element)> use;
    bool folds;
  };
  // Declared outside the loop because the draggable case hands its address to the element.
  Point off;
  const trigger cases[] = {
      {"rotation", [](Element e) { e.Rotate(30); }, false},
      {"translation", [](Element e) { e.Translate(3, 4); }, true},
      {"transition", [](Element e) { e.Transition({.Duration = 100ms}); }, true},
      {"pose", [](Element e) { e.AnimatePose(Pose{.X = 5}); }, true},
      {"drag", [&](Element e) { e.Draggable(&off); }, true},
  };
  for (const trigger& t : cases) {
    // Folding stays on for the whole process once used, so without this an earlier case or test
    // would decide the result.
    scene::UninstallFoldForTest();
    window win([&](Context& ctx) { t.use(Box(ctx).Size(20, 20)); });
    win.frame();
    EXPECT_EQ(scene::Folding(), t.folds) << t.name;
  }
}

TEST(UITransform, ElementsTransformAboutTheirPivot) {
  // Captured by reference: flipping it between frames rebuilds the same element with another
  // pivot.
  bool origin = false;
  uint64_t id = 0;
  window win([&](Context& ctx) {
    Element e = Box(ctx).Left(10).Top(10).Size(20, 20).Scale(2, 2);
    if (origin) e.TransformOrigin(0, 0);
    id = e.ID();
  });
  win.frame();
  EXPECT_EQ(win.st(id)->world.Map(10, 10), (Point{0, 0})) << "about the centre by default";
  origin = true;
  win.frame();
  EXPECT_EQ(win.st(id)->world.Map(10, 10), (Point{10, 10})) << "about the top-left corner";
  // The opposite corner lies 20 from the pivot, so it moves to 10 + 2 * 20 = 50.
  EXPECT_EQ(win.st(id)->world.Map(30, 30), (Point{50, 50}));
  EXPECT_EQ(win.st(id)->vw, 40) << "the visible box is the transformed one";
}

TEST(UITransform, HitTestingThroughTransformsAndClips) {
  struct Case {
    const char* what;
    float x, y;
    bool hits;
  };
  uint64_t rotated = 0, clipped = 0, far = 0, flat0 = 0, away = 0, turned = 0;
  window win(
      [&](Context& ctx) {
        // 40 × 20 at (100, 100), turned a quarter about its centre: it covers 110..130 × 90..130.
        rotated = Box(ctx).Left(100).Top(100).Size(40, 20).Rotate(90).ID();
        Box(ctx).Left(200).Top(0).Size(100, 100).Clip().Radius(20).Children([&] {
          clipped = Box(ctx).ID();
        });
        // Drawn at x from -200 to -100, wholly left of the window, while its layout box stays
        // inside.
        far = Box(ctx).Left(0).Top(200).Size(100, 50).Translate(-200, 0).ID();
        // The box collapses onto the line x = 25 and its transform has no inverse to bring the
        // pointer back with.
        flat0 = Box(ctx).Left(0).Top(260).Size(50, 30).Scale(0, 1).ID();
        away = Box(ctx).Left(60).Top(260).Size(30, 30).RotateY(180).BackfaceHidden().ID();
        turned = Box(ctx).Left(100).Top(260).Size(30, 30).RotateY(60).BackfaceHidden().ID();
      },
      400, 300);
  win.frame();
  // The front of the chain is the element hit; 0 stands for an empty chain.
  auto topmost = [&](float x, float y) {
    std::vector<uint64_t> chain;
    win.rt.appendHitChain(chain, x, y);
    return chain.empty() ? 0 : chain.front();
  };
  EXPECT_EQ(topmost(120, 95), rotated) << "above the untransformed box, inside the turned one";
  EXPECT_NE(topmost(135, 110), rotated) << "inside the untransformed box, outside the turned one";
  EXPECT_EQ(topmost(250, 50), clipped);
  // The corner's centre is (220, 20), so the point lies about 26.9 away, well beyond the radius of
  // 20.
  EXPECT_NE(topmost(201, 1), clipped) << "the cut-off corner of a rounded clip";
  EXPECT_NE(topmost(300, 50), clipped) << "the clip's right edge is outside";
  EXPECT_EQ(topmost(299.9f, 50), clipped);
  EXPECT_NE(topmost(50, 210), far) << "moved out of the window";
  EXPECT_EQ(win.st(far)->vw, 0) << "and not visible";
  EXPECT_NE(topmost(10, 270), flat0) << "a singular transform hits nothing";
  EXPECT_EQ(topmost(70, 270), 1u) << "a hidden back face takes no input";
  EXPECT_EQ(win.st(away)->vw, 0);
  // The cosine of 60 degrees halves the width of 30, so the box is drawn over 107.5..122.5 and the
  // pointer is on its centre.
  EXPECT_EQ(topmost(115, 270), turned) << "turned less than a quarter it still faces the viewer";
  std::vector<uint64_t> outside;
  // This point lies inside the box moved to -200..-100, so the transform alone would give a hit.
  win.rt.appendHitChain(outside, -150, 210);
  EXPECT_TRUE(outside.empty()) << "a pointer outside the window never hits, even where a transform maps it inside";
}

TEST(UITransform, MappingBetweenWindowAndElement) {
  Point toWindow;
  std::pair<bool, Point> toLocal, singular;
  Rect bounds, layout;
  window win([&](Context& ctx) {
    Element e = Box(ctx).Left(100).Top(100).Size(40, 20).Rotate(90);
    toWindow = e.LocalToWindow(0, 0);
    toLocal = e.WindowToLocal(130, 90);
    bounds = e.Bounds();
    layout = e.LayoutBounds();
    singular = Box(ctx).Size(10, 10).Scale(0, 0).WindowToLocal(1, 1);
  });
  win.frame();
  // The callback asks for positions while it is still building, so the second frame is the one
  // that can answer from the layout of the first.
  win.frame();
  // About the centre (120, 110) the corner's offset (-20, -10) turns into (10, -20).
  EXPECT_EQ(toWindow, (Point{130, 90})) << "the top-left corner turned onto the top right";
  EXPECT_TRUE(toLocal.first);
  EXPECT_NEAR(toLocal.second.X, 0, 1e-4);
  EXPECT_NEAR(toLocal.second.Y, 0, 1e-4);
  // Bounds follows the drawn box, whose sides are swapped about the same centre, while
  // LayoutBounds ignores the turn.
  EXPECT_EQ(bounds, (Rect{110, 90, 20, 40}));
  EXPECT_EQ(layout, (Rect{100, 100, 40, 20}));
  EXPECT_FALSE(singular.first);
  const state* st = win.st(win.rt.hits.back().st->id);
  EXPECT_EQ(win.rt.local(st, 5, 5), (Point{})) << "no inverse: local coordinates are 0";
}

TEST(UITransform, OpsComposeWithThePaintersTransformInPixels) {
  Affine painter = projective(1, 0, 0, 1, 5, 0, 0.01f, 0);
  Affine op = composeOp(painter, 2, Affine{});
  // The painter's offset of 5 points is 10 pixels at scale 2, and its perspective term is halved.
  EXPECT_EQ(op.X, 10);
  EXPECT_FLOAT_EQ(op.G, 0.005f);
  Affine own = translation(1, 0);
  // The op's offset is already in pixels and is not scaled: 5 * 2 + 1 = 11.
  EXPECT_EQ(composeOp(translation(5, 0), 2, own).X, 11) << "the op's own transform first";
  EXPECT_EQ(composeOp(Affine{}, 2, own), own);
}

TEST(UITransform, InlineRunsOfAParagraph) {
  node* para = nullptr;
  window win([&](Context& ctx) {
    Element p = testing::TextElement(ctx);
    p.Children([&] {
      node* a = testing::TextElement(ctx).resolve();
      // Ranges and fragments are filled in by hand, so the test does not depend on how text is
      // shaped or broken into lines.
      a->setRare().runes[0] = 0;
      a->setRare().runes[1] = 5;
      node* b = testing::TextElement(ctx).Translate(0, -3).resolve();
      b->setRare().runes[0] = 5;
      b->setRare().runes[1] = 9;
      b->setMore().frags.push_back(Rect{-50, 0, 20, 10});
    });
    para = p.resolve();
  });
  win.frame();
  EXPECT_TRUE(inlineTransforms(para));
  EXPECT_FALSE(inlineTransform(para, 2).Set) << "an untransformed run";
  // Rune 6 lies in the second run's range 5..9.
  Affine moved = inlineTransform(para, 6);
  EXPECT_EQ(moved.Map(0, 0), (Point{0, -3}));
  EXPECT_FALSE(inlineTransform(para, 20).Set) << "a rune of no run: the paragraph itself";
  EXPECT_FALSE(inlineVisible(para, Rect{0, 0, 400, 300})) << "the fragment lies left of the clip";
  // The fragment is drawn at x -50..-30 and y -3..7, so a clip starting at x = -40 overlaps it by
  // 10 points.
  EXPECT_TRUE(inlineVisible(para, Rect{-40, -10, 400, 300}));
}

TEST(UITransform, PopoversFollowTheDrawnTarget) {
  uint64_t pop = 0;
  window win(
      [&](Context& ctx) {
        Element t = Box(ctx).Left(100).Top(100).Size(40, 20).Scale(2, 2);
        // Puts the popover's top-left corner on the target's bottom-left one.
        pop = Flex(ctx).Size(10, 10).AttachTo(t, AnchorBottomLeft, AnchorTopLeft).ID();
      },
      400, 400);
  win.frame();
  // Following the layout box instead would give (100, 120).
  EXPECT_EQ(win.st(pop)->x, 80) << "the scaled target spans 80..160 × 90..130";
  EXPECT_EQ(win.st(pop)->y, 130);
}

}  // namespace
}  // namespace vexa::ui
