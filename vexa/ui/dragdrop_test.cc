/*
 * Drives value drags and draggable elements through a test window, feeding it pointer and key
 * events and then reading the engine's state or what the build callbacks stored. Elements exist
 * only once a frame has been built, so a frame comes before the first press, and another follows a
 * release to let the callback see its outcome. The draggable tests that animate advance the
 * window's clock by hand, so no real time passes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {
namespace {

using std::chrono::milliseconds;
using testing::Box;
using testing::Flex;
using testing::window;

// Each case presses a label inside a draggable card. The label must be the pressed element first,
// or the hand-over to the card would not be tested.
TEST(UIValueDrag, ThresholdAndHandOverTable) {
  struct Case {
    const char* what;
    float distance;
    std::function<void(Element)> label;
    bool drags;
  };
  auto plain = [](Element l) { l.Clicked(); };
  const Case cases[] = {
      {"4 points from the press drags the card", 4, plain, true},
      {"3.9 points does not", 3.9f, plain, false},
      {"a text field is never handed over", 10, [](Element l) { l.TextCaret(Rect{}).Clicked(); }, false},
      {"nor is selectable text", 10, [](Element l) { l.resolve()->flags |= flagSelectable; }, false},
  };
  for (const Case& c : cases) {
    uint64_t card = 0, label = 0;
    window win([&](Context& ctx) {
      Element k = Box(ctx).Size(200, 100).Drag(7);
      card = k.ID();
      k.Children([&] {
        Element l = Box(ctx).Size(50, 20);
        c.label(l);
        label = l.ID();
      });
    });
    win.frame();
    win.press(10, 10);
    EXPECT_EQ(win.rt.pressed, win.st(label)) << c.what;
    // The move is horizontal, so its length is the distance itself: 4 squared is 16 and passes,
    // 3.9 squared is 15.21 and does not.
    win.move(10 + c.distance, 10);
    EXPECT_EQ(win.rt.drag != nullptr, c.drags) << c.what;
    if (c.drags) {
      EXPECT_EQ(win.rt.drag->src, card) << c.what;
      EXPECT_EQ(win.rt.pressed, win.st(card)) << c.what << ": the press moved to the card";
      EXPECT_FALSE(win.st(label)->pressed) << c.what;
      EXPECT_EQ(std::any_cast<int>(win.rt.drag->value), 7);
    } else {
      EXPECT_EQ(win.rt.pressed, win.st(label)) << c.what;
    }
  }
}

// A source of the value 7 at the left and an int drop target at the right.
struct dropWindow {
  int dropped = -1, clicks = 0;
  bool over = false;
  uint64_t src = 0, target = 0;
  // The window comes last, so the fields its callback writes are initialised before it. The
  // callback holds this, so the struct must stay where it was made.
  window win{[this](Context& ctx) {
    Element s = Box(ctx).Size(50, 50).Drag(7);
    if (s.Clicked()) clicks++;
    src = s.ID();
    Element t = Box(ctx).Size(50, 50).Left(100);
    target = t.ID();
    auto [v, ok] = Drop<int>(t);
    if (ok) dropped = v;
    over = DragOver<int>(t).second;
  }};
};

TEST(UIValueDrag, ReleaseDropsOnTheAcceptingTarget) {
  dropWindow t;
  t.win.frame();
  t.win.press(10, 10);
  // The target spans x 100 to 150, so 120 lies inside it.
  t.win.move(120, 10);
  ASSERT_NE(t.win.rt.drag, nullptr);
  EXPECT_EQ(t.win.rt.drag->over, t.target);
  t.win.frame();
  EXPECT_TRUE(t.over) << "the target sees the value over it";
  t.win.release(120, 10);
  EXPECT_EQ(t.win.rt.drag, nullptr);
  // The release only stores the value in the target's state; Drop hands it out when the callback
  // runs again.
  t.win.frame();
  EXPECT_EQ(t.dropped, 7);
  EXPECT_EQ(t.clicks, 0) << "a drag is not a click";
  EXPECT_EQ(t.win.st(t.target)->dropsOf().dropX, 120);
}

TEST(UIValueDrag, EscapeCancelsAndTheReleaseDoesNothing) {
  dropWindow t;
  t.win.frame();
  t.win.press(10, 10);
  t.win.move(120, 10);
  EXPECT_TRUE(t.win.key(KeyEscape)) << "Escape during a drag is consumed";
  ASSERT_NE(t.win.rt.drag, nullptr) << "a cancelled drag stays until the release";
  EXPECT_TRUE(t.win.rt.drag->canceled);
  EXPECT_EQ(t.win.rt.drag->over, 0u);
  // Leaves open whether a second Escape is consumed; it rules out only a drag that is live again
  // afterwards.
  EXPECT_FALSE(t.win.key(KeyEscape) && t.win.rt.drag && !t.win.rt.drag->canceled);
  t.win.move(125, 10);
  EXPECT_EQ(t.win.rt.drag->over, 0u) << "moves after a cancel find no target";
  t.win.release(125, 10);
  t.win.frame();
  EXPECT_EQ(t.dropped, -1);
  EXPECT_EQ(t.clicks, 0);
  EXPECT_EQ(t.win.rt.drag, nullptr);
}

TEST(UIValueDrag, AValueNoTargetTakesHasNoTarget) {
  uint64_t target = 0;
  window win([&](Context& ctx) {
    // The payload is a std::string while the target asks for int, so accepts refuses it and
    // valueTarget returns 0.
    Box(ctx).Size(50, 50).Drag(std::string("text"));
    Element t = Box(ctx).Size(50, 50).Left(100);
    target = t.ID();
    Drop<int>(t);
  });
  win.frame();
  win.press(10, 10);
  win.move(120, 10);
  ASSERT_NE(win.rt.drag, nullptr);
  EXPECT_EQ(win.rt.drag->over, 0u);
  // Shows that the callback did build the target, so the 0 above is not due to a missing element.
  EXPECT_NE(target, 0u);
}

TEST(UIValueDrag, AutoScrollNearTheEdgesTable) {
  struct Case {
    float y, by;
  };
  // With a height of 200 and zones of 32, y 10 gives -(32 - 10) * 0.5 = -11 and y 199 gives (32 -
  // 1) * 0.5 = 15.5. At 100 and 40 the pointer is outside both zones.
  const Case cases[] = {{10, -11}, {0, -16}, {199, 15.5f}, {100, 0}, {40, 0}};
  for (const Case& c : cases) {
    uint64_t scroller = 0;
    window win([&](Context& ctx) {
      Element s = Box(ctx).Size(200, 200);
      s.resolve()->flags |= flagScrollY;
      scroller = s.ID();
      s.Children([&] {
        Flex(ctx).Size(200, 50).Drag(1);
        Flex(ctx).Size(200, 1000);
      });
    });
    win.frame();
    win.press(10, 25);
    win.move(10, 60);
    ASSERT_NE(win.rt.drag, nullptr);
    // Set after the drag has begun, because the press has to land on the source at the top.
    // Starting from 300 leaves room to scroll up, so a negative step shows in full.
    win.st(scroller)->scrollY = 300;
    win.move(10, c.y);
    // Cleared so that the check below sees only what dragScroll sets.
    win.rt.animating = false;
    win.rt.dragScroll();
    EXPECT_FLOAT_EQ(win.st(scroller)->scrollY, 300 + c.by) << "pointer at " << c.y;
    EXPECT_EQ(win.rt.animating, c.by != 0) << "pointer at " << c.y;
  }
}

// A payload that reports its own item count, from which the preview takes its badge.
struct items {
  int n;
  int dragCount() const { return n; }
};

class fakePainter final : public previewPainter {
 public:
  float paintedX = -1, opacity = 0;
  std::vector<Rect> fills;
  std::vector<std::string> texts;
  Point textAt;
  void element(node* e, float o, Rect, const Theme&) override {
    // The position is copied during painting, since paintDrag moves the node back before it
    // returns.
    paintedX = e->x;
    opacity = o;
  }
  std::pair<float, float> measureText(std::string_view s, float, int) override {
    // A fixed 6 points per character and a height of 10 make the badge's rectangle exact.
    return {6.0f * static_cast<float>(s.size()), 10};
  }
  void fill(Rect r, float, Color) override { fills.push_back(r); }
  void text(std::string_view s, float x, float y, float, int, Color) override {
    texts.emplace_back(s);
    textAt = Point{x, y};
  }
};

TEST(UIValueDrag, PreviewFollowsThePointerWithACountBadge) {
  for (int count : {1, 2}) {
    node* src = nullptr;
    // Each pass stores its node in src again, so src is read only after the latest frame.
    window win([&](Context& ctx) { src = Box(ctx).Size(50, 40).Left(20).Top(30).Drag(items{count}).resolve(); });
    win.frame();
    win.press(25, 35);
    win.move(125, 85);
    win.frame();
    fakePainter p;
    win.rt.paintDrag(p, 400, 300);
    // The box starts at x 20 and the pointer went from 25 to 125, so it is painted at 20 + 100.
    EXPECT_EQ(p.paintedX, 120) << "moved by the pointer's distance from the press point";
    EXPECT_EQ(p.opacity, 0.75f);
    EXPECT_EQ(src->x, 20) << "moved back after painting";
    if (count == 1) {
      EXPECT_TRUE(p.fills.empty()) << "one item has no badge";
    } else {
      ASSERT_EQ(p.fills.size(), 1u);
      // The pointer is at (125, 85) and the label is 6 by 10: x is 125 + 10, y is 85 - 24, the
      // width 6 + 10 and the height 10 + 4. The text is centred at 135 + (16 - 6) / 2 = 140.
      EXPECT_EQ(p.fills[0], (Rect{135, 61, 16, 14}));
      EXPECT_EQ(p.texts, std::vector<std::string>{"2"});
      EXPECT_EQ(p.textAt, (Point{140, 63}));
    }
  }
}

// A draggable box whose offset lives in `off`.
struct dragWindow {
  Point off;
  Point shown;
  DraggableOptions opts;
  window win{[this](Context& ctx) {
    Element d = Box(ctx).Size(50, 50).Draggable(&off, opts);
    shown = d.DragOffset();
  }};
  // The clock moves before each frame, because the channels advance to the frame's time and would
  // stand still otherwise.
  void frames(int n, milliseconds step = milliseconds(16)) {
    for (int i = 0; i < n; i++) {
      win.clock.Advance(step);
      win.frame();
    }
  }
};

TEST(UIDraggable, RubberBandPastTheBoundsSettlesBack) {
  for (bool rigid : {false, true}) {
    dragWindow t;
    t.opts.Axis = Horizontal;
    t.opts.Bounds = Rect{0, 0, 100, 0};
    t.opts.Rigid = rigid;
    t.win.frame();
    t.win.press(10, 10);
    t.win.frame();
    t.win.move(160, 30);
    t.win.frame();
    // The pointer went 150 to the right, 50 past the bound. In a parent 400 wide, 0.55 * 50 / 400
    // is 0.06875, which lets the box go about 25.7 points beyond 100.
    float band = 100 + (1 - 1 / (0.55f * 50 / 400 + 1)) * 400;
    EXPECT_NEAR(t.off.X, rigid ? 100 : band, 0.01) << "rigid " << rigid;
    EXPECT_EQ(t.off.Y, 0) << "the vertical axis does not move";
    EXPECT_LE(t.shown.X, rigid ? 100 : band + 0.01f);
    t.win.release(160, 30);
    t.win.frame();
    // The variable takes the settled value at once while the shown offset is still travelling, so
    // shown is checked only after more frames.
    EXPECT_EQ(t.off.X, 100) << "the release settles inside the bounds";
    t.frames(120);
    EXPECT_FLOAT_EQ(t.shown.X, 100);
    EXPECT_FALSE(t.win.rt.animating);
  }
}

TEST(UIDraggable, FlingIsCappedAndSnapped) {
  EXPECT_EQ(flingVelocity(Point{12000, 0}), (Point{8000, 0}));
  // The length is 15000, so both parts are scaled by 8000 / 15000 to 4800 and 6400, which keeps
  // the direction.
  Point cap = flingVelocity(Point{9000, 12000});
  EXPECT_NEAR(std::hypot(cap.X, cap.Y), 8000, 0.5);
  EXPECT_NEAR(cap.X / cap.Y, 0.75, 1e-5);
  // A velocity that is not finite counts as no fling at all.
  EXPECT_EQ(flingVelocity(Point{NAN, 1}), Point{});

  dragWindow t;
  Point asked{-1, -1};
  // Records the point Snap is offered, which is the projected landing point, then rounds it to
  // whole thousands: 4352 becomes 4000.
  t.opts.Snap = [&](Point p) {
    asked = p;
    return Point{std::round(p.X / 1000) * 1000, 0};
  };
  t.win.frame();
  t.win.press(10, 10);
  for (int i = 1; i <= 3; i++) {
    t.win.clock.Advance(milliseconds(10));
    t.win.move(10 + 120.0f * static_cast<float>(i), 10);
  }
  t.win.release(370, 10);
  t.win.frame();
  // 360 points in 30 ms is 12000 points per second, flung as 8000: 8000 x 0.499 further.
  EXPECT_NEAR(asked.X, 360 + 3992, 1);
  EXPECT_EQ(t.off.X, 4000) << "the variable takes the snapped point";
  t.frames(200);
  EXPECT_NEAR(t.shown.X, 4000, 0.01);
}

TEST(UIDraggable, AChangedVariableAnimatesOrJumps) {
  for (bool reduce : {false, true}) {
    dragWindow t;
    t.win.fake.prefs.ReduceMotion = reduce;
    t.win.frame();
    t.off = Point{50, 20};
    // The first frame notices the new value and starts the animation; the second has time to move
    // it, so the box has left 0 but not arrived.
    t.frames(2);
    if (reduce) {
      EXPECT_EQ(t.shown, (Point{50, 20})) << "reduce motion jumps";
    } else {
      EXPECT_GT(t.shown.X, 0);
      EXPECT_LT(t.shown.X, 50) << "on its way";
      EXPECT_TRUE(t.win.rt.animating);
      t.frames(120);
      EXPECT_NEAR(t.shown.X, 50, 0.01);
      EXPECT_NEAR(t.shown.Y, 20, 0.01);
    }
  }
}

TEST(UIDraggable, APressCatchesAMovingElementWhereItIsShown) {
  dragWindow t;
  t.win.frame();
  t.off = Point{200, 0};
  // Three frames are enough to be under way and too few to reach 200, so the press finds the box
  // moving.
  t.frames(3);
  // The box is shown at its offset, so the press lands on it there.
  float at = t.shown.X + 10;
  t.win.press(at, 10);
  t.frames(1);
  float caught = t.shown.X;
  ASSERT_GT(caught, 0);
  ASSERT_LT(caught, 200);
  EXPECT_FLOAT_EQ(t.off.X, caught) << "the variable takes the shown position without a move";
  t.frames(20);
  EXPECT_FLOAT_EQ(t.shown.X, caught) << "held where it was caught";
  t.win.release(at, 10);
  t.frames(20);
  // The release settles on the caught position, and the old goal of 200 is given up.
  EXPECT_FLOAT_EQ(t.shown.X, caught);
}

TEST(UIDraggableDeathTest, BadOptionsStop) {
  struct Case {
    DraggableOptions o;
    const char* message;
  };
  DraggableOptions axis, bounds, size, duration;
  // Axis accepts 0 to 3, so 4 is the smallest value refused.
  axis.Axis = 4;
  bounds.Bounds = Rect{0, NAN, 1, 1};
  size.Bounds = Rect{0, 0, -1, 1};
  duration.Animation.Duration = milliseconds(-1);
  const Case cases[] = {
      {axis, "ui: Draggable's Axis must be Horizontal, Vertical or both"},
      {bounds, "ui: drag bounds values must be finite"},
      {size, "ui: Draggable's Bounds must not have a negative size"},
      {duration, "ui: animation durations must not be negative"},
  };
  for (const Case& c : cases) {
    // The options are checked while the element is built, so only the frame is expected to stop.
    // The null offset plays no part, as checkOptions runs before it is looked at.
    window win([&](Context& ctx) { Box(ctx).Draggable(nullptr, c.o); });
    EXPECT_DEATH(win.frame(), c.message);
  }
  Point bad{INFINITY, 0};
  window win([&](Context& ctx) { Box(ctx).Draggable(&bad); });
  EXPECT_DEATH(win.frame(), "ui: drag offset values must be finite");
}

}  // namespace
}  // namespace vexa::ui
