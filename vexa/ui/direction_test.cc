/*
 * Checks how the environment word is parsed, which source decides the window's direction, and how
 * a direction spreads through the element tree. The tree tests make their checks inside the build
 * callback, which the closing win.frame() runs. The precedence test writes the global envDirection
 * and restores it at the end, because the other tests in the process share it.
 */
#include <gtest/gtest.h>

#include "vexa/ui/direction.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::window;

TEST(UIDirection, EnvironmentTakesOnlyExactWords) {
  EXPECT_EQ(parseEnvDirection(nullptr), 0);
  EXPECT_EQ(parseEnvDirection("ltr"), 1);
  EXPECT_EQ(parseEnvDirection("rtl"), 2);
  EXPECT_EQ(parseEnvDirection("RTL"), 0);
  EXPECT_EQ(parseEnvDirection("rtl "), 0);
  EXPECT_EQ(parseEnvDirection(""), 0);
  EXPECT_EQ(String(RightToLeft), "rtl");
  // A value outside the enum still prints as one of the two words, since only RightToLeft is
  // compared.
  EXPECT_EQ(String(static_cast<Direction>(7)), "ltr");
}

TEST(UIDirection, WindowDirectionEnvironmentThenOverrideThenHost) {
  window win([](Context&) {});
  uint8_t saved = envDirection;
  // The host and dirOverride checks that follow hold only while envDirection is 0, so the test
  // expects VEXA_DIRECTION to name neither direction.
  win.fake.rtl = true;
  EXPECT_TRUE(win.rt.rightToLeft());
  win.rt.dirOverride = 1;
  EXPECT_FALSE(win.rt.rightToLeft());
  envDirection = 2;
  EXPECT_TRUE(win.rt.rightToLeft()) << "the environment beats the inspector and the platform";
  envDirection = 1;
  win.rt.dirOverride = 2;
  EXPECT_FALSE(win.rt.rightToLeft());
  envDirection = saved;
}

TEST(UIDirection, LogicalSidesMoveWithADirectionChange) {
  window win([&](Context& ctx) {
    node& n = *Box(ctx).PaddingStart(8).Direction(RightToLeft).resolve();
    EXPECT_EQ(n.ls.pad[sideRight], 8);
    EXPECT_EQ(n.ls.pad[sideLeft], 0) << "the swap moves the right value 0 to the left";

    node& m = *Box(ctx).PaddingStart(9).Padding(1, 2, 3, 4).Direction(RightToLeft).resolve();
    EXPECT_EQ(m.ls.pad[sideRight], 2) << "physical setters drop the logical bits";
    EXPECT_EQ(m.ls.pad[sideLeft], 4);

    node& r = *Box(ctx).Direction(RightToLeft).Start(10).Right(5).resolve();
    EXPECT_EQ(r.ls.inset[sideRight], (length{5, unitPoints}));
    EXPECT_FALSE(r.ls.logical & logInsetStart);
    r.setDir(false, true);
    EXPECT_EQ(r.ls.inset[sideRight], (length{5, unitPoints})) << "no logical bit left: nothing swaps";

    // Built left to right, these land on the right, left and right sides in turn; the direction
    // change then mirrors each of them.
    node& e = *Box(ctx).MarginEnd(3).BorderStartWidth(2).EndPercent(50).Direction(RightToLeft).resolve();
    EXPECT_EQ(e.ls.margin[sideLeft], 3);
    EXPECT_EQ(e.ls.border[sideRight], 2);
    EXPECT_EQ(e.ls.inset[sideLeft], (length{50, unitPercent}));
    EXPECT_EQ(e.ls.pad[sideTop], 0) << "top and bottom never move";
  });
  win.frame();
}

TEST(UIDirection, InheritanceStopsAtExplicitChildren) {
  window win([&](Context& ctx) {
    Element parent = Box(ctx).Direction(RightToLeft);
    Element plain, own, grandchild;
    parent.Children([&] {
      plain = Box(ctx).PaddingStart(4);
      own = Box(ctx).Direction(LeftToRight);
      own.Children([&] { grandchild = Box(ctx); });
    });
    EXPECT_TRUE(plain.resolve()->rtl()) << "a child of a right-to-left parent is right to left";
    EXPECT_EQ(plain.resolve()->ls.pad[sideRight], 4);
    EXPECT_FALSE(plain.resolve()->ls.dir & dirExplicit);
    // The direction really changes here, so the walk reaches plain, which is not explicit, and
    // skips own.
    parent.resolve()->setDir(false, false);
    EXPECT_FALSE(plain.resolve()->rtl());
    EXPECT_EQ(plain.resolve()->ls.pad[sideLeft], 4) << "the logical padding followed";
    parent.resolve()->setDir(true, false);
    EXPECT_FALSE(own.resolve()->rtl()) << "an explicit child keeps its direction";
    EXPECT_FALSE(grandchild.resolve()->rtl()) << "and so does its subtree";
    // Inside Children the context's parent is the right-to-left box; outside, it is the enclosing
    // one, whose direction was not touched.
    parent.Children([&] { EXPECT_EQ(ctx.Direction(), RightToLeft); });
    EXPECT_EQ(ctx.Direction(), LeftToRight);
  });
  win.frame();
}

}  // namespace
}  // namespace vexa::ui
