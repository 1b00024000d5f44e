#include "vexa/internal/linux/flyrules.h"

#include <gtest/gtest.h>

#include <map>

namespace vexa::gtkb {
namespace {

std::vector<platform::Display> oneScreen() {
  platform::Display d;
  d.Bounds = {0, 0, 1280, 800};
  d.WorkArea = {0, 30, 1280, 770};
  d.Primary = true;
  return {d};
}

TEST(FlyoutPlacement, BesideTheAnchorInTheParentsContent) {
  platform::Flyout f;
  f.Anchor = {10, 20, 100, 30};
  f.Gap = 4;
  // Below the anchor, start-aligned, moved by the parent's content origin.
  EXPECT_EQ(placeFlyout(f, {200, 150}, {}, platform::Point{100, 100}, oneScreen()),
            (platform::Rect{110, 154, 200, 150}));
  // Without an open parent the anchor is in screen coordinates.
  EXPECT_EQ(placeFlyout(f, {200, 150}, {}, {}, oneScreen()), (platform::Rect{10, 54, 200, 150}));
  // No room below: above the anchor.
  f.Anchor = {10, 700, 100, 30};
  EXPECT_EQ(placeFlyout(f, {200, 150}, {}, {}, oneScreen()), (platform::Rect{10, 546, 200, 150}));
  // Room nowhere: clamped into the work area and shrunk.
  EXPECT_EQ(placeFlyout(f, {200, 2000}, {}, {}, oneScreen()), (platform::Rect{10, 30, 200, 770}));
}

TEST(FlyoutPlacement, ATrayIconOffScreenCentresInThePrimaryWorkArea) {
  platform::Flyout f;
  f.Tray = reinterpret_cast<platform::Tray*>(1);
  EXPECT_EQ(placeFlyout(f, {300, 200}, platform::Rect{1000, 0, 0, 22}, {}, oneScreen()),
            (platform::Rect{490, 315, 300, 200}));
  EXPECT_EQ(placeFlyout(f, {300, 2000}, {}, {}, oneScreen()), (platform::Rect{490, 30, 300, 770}));
  EXPECT_EQ(placeFlyout(f, {300, 200}, {}, {}, {}), (platform::Rect{0, 0, 0, 0}));
  // On screen: beside the icon.
  EXPECT_EQ(placeFlyout(f, {300, 200}, platform::Rect{1000, 30, 22, 22}, {}, oneScreen()),
            (platform::Rect{722, 52, 300, 200}));  // flipped to end at the icon
}

flyoutView fly(uintptr_t win, uintptr_t parent, platform::Rect anchor) {
  flyoutView v;
  v.win = win;
  v.parent = parent;
  v.flyout = v.focusable = v.open = v.visible = true;
  v.anchor = anchor;
  return v;
}

TEST(FlyoutDismissal, WhichFlyoutsTakePart) {
  struct Case {
    const char* name;
    std::function<void(flyoutView&)> change;
    bool dismissable;
  } cases[] = {
      {"focusable flyout", [](flyoutView&) {}, true},
      {"not focusable", [](flyoutView& v) { v.focusable = false; }, false},
      {"hidden", [](flyoutView& v) { v.visible = false; }, false},
      {"closed", [](flyoutView& v) { v.open = false; }, false},
      {"its tray icon is being pressed", [](flyoutView& v) { v.trayPressed = true; }, false},
      {"a plain window", [](flyoutView& v) { v.flyout = false; }, false},
  };
  for (const auto& c : cases) {
    flyoutView v = fly(2, 1, {});
    c.change(v);
    EXPECT_EQ(dismissable(v), c.dismissable) << c.name;
  }
}

TEST(FlyoutDismissal, AnchorPressesFindTheirFlyout) {
  std::vector<flyoutView> ws = {fly(2, 1, {10, 10, 20, 20}), fly(3, 1, {50, 10, 20, 20}), fly(4, 9, {0, 0, 100, 100})};
  EXPECT_EQ(flyoutAnchoredAt(ws, 1, 10, 10), std::optional<uintptr_t>(2));  // the top-left edge counts
  EXPECT_EQ(flyoutAnchoredAt(ws, 1, 30, 15), std::nullopt);                 // the right edge does not
  EXPECT_EQ(flyoutAnchoredAt(ws, 1, 55, 29.5), std::optional<uintptr_t>(3));
  EXPECT_EQ(flyoutAnchoredAt(ws, 9, 55, 29), std::optional<uintptr_t>(4));
  ws[0].focusable = false;
  EXPECT_EQ(flyoutAnchoredAt(ws, 1, 15, 15), std::nullopt);
}

TEST(FlyoutDismissal, FocusMovingToANestedFlyoutKeepsTheParent) {
  // 1 a window, 2 its flyout, 3 a flyout of the flyout, 4 another window.
  std::map<uintptr_t, uintptr_t> parents{{2, 1}, {3, 2}, {4, 0}, {1, 0}};
  auto parentOf = [&](uintptr_t w) { return parents[w]; };
  EXPECT_TRUE(flyoutStays(2, 2, parentOf));
  EXPECT_TRUE(flyoutStays(2, 3, parentOf));
  EXPECT_FALSE(flyoutStays(2, 1, parentOf));
  EXPECT_FALSE(flyoutStays(2, 4, parentOf));
  EXPECT_FALSE(flyoutStays(2, 0, parentOf));  // no key window at all
  parents[5] = 5;                            // a cycle ends too
  EXPECT_FALSE(flyoutStays(2, 5, parentOf));
}

TEST(FlyoutDismissal, APressThatClosedAFlyoutIsSwallowedToItsRelease) {
  anchorPresses a;
  EXPECT_FALSE(a.down(1, false));  // an ordinary press passes, and so do its drags
  EXPECT_FALSE(a.motion());
  EXPECT_FALSE(a.up(1));
  EXPECT_TRUE(a.down(1, true));  // on an anchor: swallowed with its drags and release
  EXPECT_TRUE(a.motion());
  EXPECT_FALSE(a.up(3));  // another button's release passes
  EXPECT_TRUE(a.motion());
  EXPECT_TRUE(a.up(1));
  EXPECT_FALSE(a.motion());
  EXPECT_FALSE(a.down(1, false));  // the next press on the closed flyout's anchor reaches the content
  EXPECT_FALSE(a.up(1));
}

}  // namespace
}  // namespace vexa::gtkb
