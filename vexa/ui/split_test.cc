/*
 * Runs the split view in a simulated window and checks the size it writes back after key presses
 * and drags. The helper rebuilds the split in each frame from its own size field, so one frame's
 * input shows up in a later frame's layout. Panes, divider and handle are found by their order
 * among siblings, which ties these tests to the order in which split() creates them.
 */
#include "vexa/ui/split.h"

#include <gtest/gtest.h>

#include "vexa/ui/bind.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::window;

// A split filling a window of the given width.
struct splitWindow {
  // The split gets this field's address, so tests read results here and can also store a new size
  // between frames.
  float size;
  bool percent;
  bool changed = false;
  node* sp = nullptr;
  window win;

  splitWindow(float width, float sz, bool inPercent, bool rtl = false)
      : size(sz), percent(inPercent), win([this](Context& ctx) {
          context& c = ctx.runtime()->c;
          sp = split(c, &size, nullptr, nullptr, false, percent);
          sp->ls.grow = 1;
          // Accumulates over frames, so a test interested in one action clears it first.
          changed |= Element::of(sp).Changed();
        }, width, 100) {
    // The direction has to be set before the first frame lays anything out.
    win.fake.rtl = rtl;
    frames(2);  // the first pass has no layout to size from
  }

  void frames(int n = 1) {
    for (int i = 0; i < n; i++) win.frame();
  }
  node* in() { return sp->first; }
  node* paneA() { return in()->first; }
  node* divider() { return paneA()->next; }
  node* paneB() { return divider()->next; }
  node* handle() { return paneB()->next; }
  void key(Key k) {
    win.rt.setFocused(divider()->id, true);
    win.key(k);
    frames();
  }
  // A frame follows each event because split() reads the press and the movement while building,
  // then applies them after input.
  void drag(float dx) {
    state* h = handle()->st;
    float x = h->x + h->w / 2, y = h->y + h->h / 2;
    win.press(x, y);
    frames();
    win.move(x + dx, y);
    frames();
    win.release(x + dx, y);
    frames();
  }
};

TEST(UISplit, PointsFollowKeysAndDrags) {
  splitWindow w(500, 200, false);
  EXPECT_EQ(w.paneA()->st->w, 200);
  EXPECT_EQ(w.divider()->widget, "Divider");
  w.key(KeyRight);
  EXPECT_EQ(w.size, 210);
  EXPECT_TRUE(w.changed);
  w.key(KeyLeft);
  w.key(KeyLeft);
  EXPECT_EQ(w.size, 190);
  w.size = 200;
  w.frames();
  w.drag(35);
  EXPECT_EQ(w.size, 235);
  EXPECT_EQ(w.win.rt.focused, w.divider()->id) << "holding the handle focuses the divider";
  EXPECT_EQ(w.handle()->st->w, 6) << "the band around the 1-point line";
}

TEST(UISplit, TheFirstPaneStopsShortOfTheSecondsMinimum) {
  splitWindow w(500, 480, false);
  // 500 less the 1-point divider and the second pane's minimum of 40 leaves 459.
  EXPECT_EQ(w.divider()->rare().accRange[2], 459);
  EXPECT_EQ(w.divider()->rare().accRange[1], 459);
  w.key(KeyLeft);
  EXPECT_EQ(w.size, 449);

  splitWindow small(500, 20, false);
  EXPECT_EQ(small.paneA()->st->w, 20) << "a small stored size is shown as it is";
  small.changed = false;
  small.key(KeyRight);
  // 20 plus a step of 10 is 30, which is then raised to 40.
  EXPECT_EQ(small.size, 40) << "until the divider moves: then at least the minimum";
}

TEST(UISplit, PercentSizes) {
  splitWindow w(401, 25, true);
  EXPECT_EQ(w.paneA()->st->w, 100);
  EXPECT_EQ(w.paneB()->st->w, 300);
  w.drag(40);
  // The pane goes from 100 to 140 of 400 points, which is 35 percent.
  EXPECT_EQ(w.size, 35);

  splitWindow over(401, 150, true);
  // A share capped at 100 percent leaves the second pane nothing to grow by, so only its minimum
  // keeps it at 40.
  EXPECT_EQ(over.paneB()->ls.grow, 0);
  EXPECT_EQ(over.paneB()->st->w, 40);
  EXPECT_EQ(over.size, 150) << "never written back unless moved";
  EXPECT_FALSE(over.changed);

  bool ok = true;
  splitSet(100, 1, true, 40, &ok);
  EXPECT_FALSE(ok) << "a percent size needs a known length";
}

TEST(UISplit, RightToLeftDragsAndKeysAreMirrored) {
  splitWindow w(500, 200, false, true);
  state* a = w.paneA()->st;
  EXPECT_EQ(a->x, 300) << "the first pane is on the right";
  // Moving right by 20 shrinks a first pane that lies on the right, and the left arrow then widens
  // it by 10.
  w.drag(20);
  EXPECT_EQ(w.size, 180);
  w.key(KeyLeft);
  EXPECT_EQ(w.size, 190);
}

}  // namespace
}  // namespace vexa::ui
