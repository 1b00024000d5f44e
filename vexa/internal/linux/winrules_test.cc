/*
 * Checks the window rules with plain values, so no display or window is needed. State changes and
 * rounded shapes run from tables of cases, while geometry, limits and title-bar settings are
 * compared directly. The geometry and limit tests share the same uneven extents, with a top of 24
 * against 1 elsewhere, so that mixing up the top with another side shows in the result.
 */
#include "vexa/internal/linux/winrules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vexa::gtkb {
namespace {

using E = winEvent;
using Events = std::vector<winEvent>;

TEST(WindowRules, MaximisedIsZoomedAndNotFullScreen) {
  EXPECT_FALSE(isMaximized({}));
  EXPECT_TRUE(isMaximized({false, true, false}));
  EXPECT_FALSE(isMaximized({false, true, true}));
  EXPECT_FALSE(isMaximized({false, false, true}));
  EXPECT_TRUE(isMaximized({true, true, false}));  // a minimised zoomed window stays zoomed
}

TEST(WindowRules, StateTransitions) {
  struct Case {
    const char* name;
    std::vector<wmState> steps;
    Events want;
  } cases[] = {
      {"maximise", {{false, true, false}}, {E::maximized}},
      {"maximise and back", {{false, true, false}, {}}, {E::maximized, E::unmaximized}},
      {"same state twice", {{false, true, false}, {false, true, false}}, {E::maximized}},
      {"full screen", {{false, false, true}, {}}, {E::attachChildren, E::enteredFullScreen, E::leftFullScreen}},
      {"zoomed into full screen and back",
       {{false, true, false}, {false, true, true}, {false, true, false}},
       {E::maximized, E::attachChildren, E::unmaximized, E::enteredFullScreen, E::maximized, E::leftFullScreen}},
      {"minimise and restore", {{true, false, false}, {}}, {E::hideChildren, E::minimized, E::restored}},
      {"minimise a zoomed window", {{false, true, false}, {true, true, false}, {false, true, false}},
       {E::maximized, E::hideChildren, E::minimized, E::restored}},
  };
  for (const auto& c : cases) {
    // A fresh tracker for each case, because it remembers the last state and the last maximised
    // report.
    stateTracker t;
    Events got;
    for (auto s : c.steps) {
      auto e = t.update(s);
      // The events of the steps are joined into one list, so a case checks their order across
      // steps but not which step raised which event.
      got.insert(got.end(), e.begin(), e.end());
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(WindowRules, GeometryAroundThePrimaryDisplayAndTheFrame) {
  platform::Point primary{1920, 0};  // the primary display right of another
  EXPECT_EQ(toFramework({2000, 100, 300, 200}, primary), (platform::Rect{80, 100, 300, 200}));
  EXPECT_EQ(toRoot({-1900, 5, 10, 10}, primary), (platform::Rect{20, 5, 10, 10}));
  frameExtents e{1, 1, 24, 1};
  platform::Rect content{100, 124, 300, 200};
  // Left 1 and top 24 move the origin from (100, 124) to (99, 100); the width grows by 1 + 1 and
  // the height by 24 + 1.
  EXPECT_EQ(frameAround(content, e), (platform::Rect{99, 100, 302, 225}));
  EXPECT_EQ(contentWithin(frameAround(content, e), e), content);
  // The width comes to 2 - 1 - 1 = 0 and the height to 10 - 24 - 1 = -15; both are raised to 1.
  EXPECT_EQ(contentWithin({0, 0, 2, 10}, e), (platform::Rect{1, 24, 1, 1}));  // never below 1
}

TEST(WindowRules, SizeLimits) {
  frameExtents e{1, 1, 24, 1};
  EXPECT_EQ(contentLimits({}, {}, e), (sizeLimits{0, 0, kUnlimited, kUnlimited}));
  // The borders take 2 from widths and 25 from heights: 402 gives 400, 325 gives 300 and 802 gives
  // 800.
  EXPECT_EQ(contentLimits({402, 325}, {802, 0}, e), (sizeLimits{400, 300, 800, kUnlimited}));  // 0: no limit
  // Negative limits count as unset. The minimum height 10 - 25 stops at 0, but the maximum height
  // 20 - 25 stops at 1.
  EXPECT_EQ(contentLimits({-5, 10}, {-1, 20}, e), (sizeLimits{0, 0, kUnlimited, 1}));
  EXPECT_EQ(contentLimits({}, {100000, 100000}, {}), (sizeLimits{0, 0, kUnlimited, kUnlimited}));
}

TEST(WindowRules, TitleBarDoubleClick) {
  EXPECT_EQ(titleBarAction("none"), titleAction::none);
  EXPECT_EQ(titleBarAction("minimize"), titleAction::minimize);
  EXPECT_EQ(titleBarAction("lower"), titleAction::lower);
  EXPECT_EQ(titleBarAction("toggle-maximize"), titleAction::zoom);
  EXPECT_EQ(titleBarAction(""), titleAction::zoom);
  EXPECT_EQ(titleBarAction("menu"), titleAction::zoom);
}

TEST(WindowRules, RoundedShapeLeavesTheCornersOut) {
  // The right and bottom edges are exclusive, so a rectangle 100 wide from 0 holds x = 99 but not
  // x = 100.
  auto inside = [](const std::vector<platform::Rect>& rows, int x, int y) {
    return std::any_of(rows.begin(), rows.end(), [&](const platform::Rect& r) {
      return x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height;
    });
  };
  struct Case {
    platform::Size size;
    int radius;
    std::vector<std::pair<int, int>> in, out;
  };
  const Case cases[] = {
      {{100, 80}, 0, {{0, 0}, {99, 79}}, {{100, 0}, {0, 80}}},
      // Row 0 of a radius of 10 starts at 7: its pixel centres from there lie in the circle.
      {{100, 80}, 10, {{7, 0}, {92, 0}, {0, 10}, {99, 69}, {7, 79}, {50, 40}, {3, 3}}, {{6, 0}, {93, 0}, {0, 0}, {99, 79}, {6, 79}, {2, 2}}},
      // A radius larger than half the height is cut to it: a pill.
      {{40, 10}, 50, {{20, 0}, {0, 5}, {39, 5}}, {{0, 0}, {39, 9}, {0, 1}}},
  };
  // In the pill the radius becomes 5. Row 1 has an inset of 1, which leaves (0, 1) out, while row
  // 5 mirrors row 4 with an inset of 0, which keeps (0, 5) in.
  for (const auto& c : cases) {
    auto rows = roundedShape(c.size, c.radius);
    for (auto [x, y] : c.in) EXPECT_TRUE(inside(rows, x, y)) << c.radius << ": " << x << "," << y;
    for (auto [x, y] : c.out) EXPECT_FALSE(inside(rows, x, y)) << c.radius << ": " << x << "," << y;
  }
}

}  // namespace
}  // namespace vexa::gtkb
