/*
 * Runs toasts and tooltips in a test window with a clock moved by hand. Each fixture's view
 * records what was built, and the tests move the clock, the pointer or the focus, build a frame
 * and compare. Since the engine reacts while building, a change of hover or focus needs its own
 * frame before the clock moves on, or the elapsed time would count under the old state. Wake-up
 * requests are read from the engine to show that idle windows ask for no needless frames.
 */
#include "vexa/ui/toasts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "vexa/ui/canvas_test.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::Box;
using testing::window;

// A window with its own toast viewport whose toasts are 100 by 20 boxes from the bottom up.
struct toastWindow {
  std::vector<std::string> shown;  // titles handed to the viewport in the last frame
  // Element ids in the same order as shown, to tell whether a toast kept its element.
  std::vector<uint64_t> roots;
  std::vector<Toast> adds;  // added in the next frame's view
  std::vector<base::Duration> lefts;  // time left per shown toast, read while building
  // When false, the view builds no viewport and the built-in look takes over.
  bool custom = true;
  // Null until the first frame has run, so a test that adds a toast between frames builds one
  // first.
  Context* ctx = nullptr;
  window win{[this](Context& c) {
    ctx = &c;
    for (auto& t : adds) AddToast(c, std::move(t));
    adds.clear();
    if (!custom) return;
    ToastViewportBase(c, [&](Element, const std::vector<Toast>& list) {
      for (const Toast& t : list) {
        shown.push_back(t.Title);
        ToastParts p = ToastBase(c, t);
        p.Root.Size(100, 20);
        roots.push_back(p.Root.ID());
        lefts.push_back(p.Left());
      }
    });
  }};

  // Clears the records before building, as the view only appends to them; calling win.frame()
  // directly would keep the old entries.
  void frame() {
    shown.clear();
    roots.clear();
    lefts.clear();
    win.frame();
  }
  // Only takes effect in the next frame, whose view adds it. The default timeout of 0 means the
  // usual 4 seconds.
  void add(std::string title, base::Duration timeout = base::Duration{0}) {
    Toast t;
    t.Title = std::move(title);
    t.Timeout = timeout;
    adds.push_back(std::move(t));
  }
  // Reads the requested wake-up and resets it, so the next call reports only what was asked for
  // since.
  base::MonoTime wake() { return std::exchange(win.rt.wakeAt, base::MonoTime{}); }
};

// "one" is queued but hidden behind the newer three. When "four" ends after 1 s, three remain and
// all of them fit.
TEST(UIToasts, TheNewestThreeShowAndTheOldestComesBack) {
  toastWindow w;
  w.add("one", 10s);
  w.add("two", 10s);
  w.add("three", 10s);
  w.add("four", 1s);
  w.frame();
  EXPECT_EQ(w.shown, (std::vector<std::string>{"two", "three", "four"}));
  EXPECT_EQ(w.wake(), w.win.clock.Now() + 1s) << "a frame when the soonest expires";
  w.win.clock.Advance(1s);
  w.frame();
  EXPECT_EQ(w.shown, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(UIToasts, TheSameMessageAgainRestartsTheTimerAndKeepsTheElement) {
  toastWindow w;
  // Builds one frame to set ctx, which ShowToast needs.
  w.win.frame();
  ShowToast(*w.ctx, "saved");
  w.frame();
  uint64_t root = w.roots.at(0);
  w.win.clock.Advance(3s);
  // At 3 s the same id replaces the entry, so it now ends at 7 s: 3999 ms later 1 ms is left, and
  // 1 ms after that it is gone.
  ShowToast(*w.ctx, "saved");
  w.frame();
  EXPECT_EQ(w.roots, (std::vector<uint64_t>{root}));
  EXPECT_EQ(toastsOf(w.win.rt).toasts.size(), 1u);
  EXPECT_EQ(w.lefts.at(0), 4s) << "the timer started over";
  w.win.clock.Advance(3999ms);
  w.frame();
  EXPECT_EQ(w.shown.size(), 1u);
  w.win.clock.Advance(1ms);
  w.frame();
  EXPECT_TRUE(w.shown.empty());
  EXPECT_EQ(w.win.rt.announcements, (std::vector<std::string>{"saved", "saved"}))
      << "announced on every add, never by the viewport";
}

TEST(UIToasts, ANegativeTimeoutNeverEndsAndAsksForNoFrame) {
  toastWindow w;
  w.add("stays", -1s);
  w.frame();
  // No wake-up was requested, so the field still has its default value.
  EXPECT_EQ(w.wake(), base::MonoTime{});
  // Left reads 0 for a toast without an end, although it stays.
  EXPECT_EQ(w.lefts.at(0), 0s);
  w.win.clock.Advance(std::chrono::hours(24));
  w.frame();
  EXPECT_EQ(w.shown, (std::vector<std::string>{"stays"}));

  // The longest lifetime asks for a frame within reach instead of overflowing the clock.
  toastWindow longest;
  longest.add("long", base::Duration::max());
  // The built-in look schedules its own wake-up for the fade out. One second on, the fade in is
  // over and that request is made.
  longest.custom = false;
  longest.frame();
  longest.win.clock.Advance(1s);
  longest.frame();
  EXPECT_GT(longest.wake(), longest.win.clock.Now());
}

TEST(UIToasts, HoverFocusAndTheWindowsFocusPauseTheTimers) {
  toastWindow w;
  w.add("note", 4s);
  w.frame();
  node* root = testing::findNode(w.win.rt.c.root, [&](node* e) { return e->id == w.roots[0]; });
  ASSERT_NE(root, nullptr);
  // A point 5 units inside the toast, so that the pointer is over it.
  float x = root->st->x + 5, y = root->st->y + 5;
  w.win.clock.Advance(1s);
  w.win.move(x, y);
  w.frame();
  w.frame();
  // The toast had run 1 s when the pointer arrived. These 10 s do not count, so 3 s of its 4
  // remain.
  w.win.clock.Advance(10s);
  w.frame();
  ASSERT_EQ(w.shown.size(), 1u) << "kept while the pointer is over it";
  EXPECT_EQ(w.lefts.at(0), 3s);
  w.win.move(1, 1);
  // Ends the pause before the clock moves; the next 2 s then count and leave 1 s.
  w.frame();
  w.win.clock.Advance(2s);
  w.frame();
  EXPECT_EQ(w.lefts.at(0), 1s) << "the rest of its time continues";

  w.win.windowKey(false);
  // The pause begins when the viewport is built, so without this frame the whole hour would count.
  w.frame();
  w.win.clock.Advance(1h);
  w.frame();
  ASSERT_EQ(w.shown.size(), 1u) << "paused while the window is not focused";
  w.win.windowKey(true);
  w.frame();
  w.win.clock.Advance(1s);
  w.frame();
  EXPECT_TRUE(w.shown.empty());
}

// Both callbacks also record whether the queue still holds the toast: the action finds it queued,
// the close callback finds it gone.
TEST(UIToasts, TheActionRunsThenTheToastClosesThenItsCloseCallbackRuns) {
  toastWindow w;
  std::vector<std::string> order;
  Toast t;
  t.Title = "deleted";
  t.Action = "Undo";
  t.OnAction = [&] {
    order.push_back("action");
    order.push_back(toastsOf(w.win.rt).toasts.empty() ? "closed" : "queued");
  };
  t.OnClose = [&] {
    order.push_back("close");
    order.push_back(toastsOf(w.win.rt).toasts.empty() ? "closed" : "queued");
  };
  w.adds.push_back(t);
  uint64_t button = 0;
  // Replaces the fixture's view, which builds no buttons; it has to add the pending toasts itself.
  w.win.view = [&](Context& c) {
    for (auto& a : w.adds) AddToast(c, std::move(a));
    w.adds.clear();
    ToastViewportBase(c, [&](Element, const std::vector<Toast>& list) {
      for (const Toast& it : list) button = ToastBase(c, it).ActionButton().Size(40, 20).ID();
    });
  };
  w.frame();
  state* b = w.win.st(button);
  ASSERT_NE(b, nullptr);
  w.win.click(b->x + 5, b->y + 5);
  w.frame();
  EXPECT_EQ(order, (std::vector<std::string>{"action", "queued", "close", "closed"}));
}

// Focus sits on the close button, a child of the toast, so the viewport is found by walking up
// from it. No time had passed before the pause, so all 2 s remain after an hour.
TEST(UIToasts, FocusInsideAToastPausesTheTimers) {
  toastWindow w;
  uint64_t button = 0;
  w.add("note", 2s);
  w.win.view = [&](Context& c) {
    for (auto& a : w.adds) AddToast(c, std::move(a));
    w.adds.clear();
    ToastViewportBase(c, [&](Element, const std::vector<Toast>& list) {
      for (const Toast& it : list) {
        ToastParts p = ToastBase(c, it);
        // Read while building, after the viewport has settled whether the timers are paused.
        w.lefts.push_back(p.Left());
        button = p.CloseButton().Size(40, 20).ID();
      }
    });
  };
  w.frame();
  w.win.rt.setFocused(button, true);
  w.frame();
  w.win.clock.Advance(1h);
  w.frame();
  ASSERT_EQ(w.lefts.size(), 1u);
  EXPECT_EQ(w.lefts[0], 2s);
  w.win.rt.setFocused(0, false);
  // Lets the timers resume before the last 2 s, which then use up the lifetime exactly.
  w.frame();
  w.win.clock.Advance(2s);
  w.frame();
  EXPECT_TRUE(w.lefts.empty());
}

TEST(UIToasts, TheBuiltInLookShowsOnlyWithToasts) {
  toastWindow w;
  w.custom = false;
  w.frame();
  EXPECT_EQ(w.win.rt.c.overlay, nullptr) << "no toasts: nothing in the overlay";
  Toast t;
  t.Title = "Copied";
  t.Description = "3 lines";
  t.Action = "Open";
  w.adds.push_back(t);
  w.frame();
  ASSERT_NE(w.win.rt.c.overlay, nullptr);
  node* root = testing::findNode(w.win.rt.c.overlay, [](node* n) { return n->role == widgetRole::status; });
  ASSERT_NE(root, nullptr);
  // At age 0 the fade in starts from opacity 0.
  EXPECT_LT(root->opacity, 0.01f) << "fading in";
  w.win.clock.Advance(100ms);
  w.frame();
  // Looked up again after each frame, because building makes the elements anew.
  root = testing::findNode(w.win.rt.c.overlay, [](node* n) { return n->role == widgetRole::status; });
  EXPECT_NEAR(root->opacity, 0.5f, 0.01f);
  EXPECT_TRUE(w.win.rt.animating);
  // 100 + 3750 ms is 3850 of 4000 ms, so 150 ms are left and the opacity is 150 / 200.
  w.win.clock.Advance(3750ms);
  w.frame();
  root = testing::findNode(w.win.rt.c.overlay, [](node* n) { return n->role == widgetRole::status; });
  EXPECT_NEAR(root->opacity, 0.75f, 0.01f) << "150 ms left: fading out";
  CloseToast(*w.ctx, "");
  w.frame();
  EXPECT_EQ(w.win.rt.c.overlay, nullptr);
  // Title and description are announced, in that order; the action's label is not.
  EXPECT_EQ(w.win.rt.announcements, (std::vector<std::string>{"Copied", "3 lines"}));
}

// An anchor with the plain text tip, and another one beside it.
struct tipWindow {
  std::string text = "Save";
  bool disabled = false;
  uint64_t a = 0, b = 0;
  // The anchors cover x 10-50 and 100-140 at y 100-120. The point 20,110 is thus on the first,
  // 110,110 on the second and 200,200 on neither.
  window win{[this](Context& ctx) {
    Element x = Box(ctx).Size(40, 20).Left(10).Top(100).Focusable().Disabled(disabled);
    Tooltip(x, text);
    a = x.ID();
    Element y = Box(ctx).Size(40, 20).Left(100).Top(100).Focusable();
    Tooltip(y, "Open");
    b = y.ID();
  }};

  // The anchor whose tip shows, 0 for none.
  uint64_t shown() {
    // Finds the tip in the overlay by its role, then reports the id of the element it is attached
    // to.
    node* o = win.rt.c.overlay;
    node* tip = o ? testing::findNode(o, [](node* n) { return n->role == widgetRole::helpTag; }) : nullptr;
    return tip && tip->rare().popover ? tip->rare().popover->id : 0;
  }
  base::MonoTime wake() { return std::exchange(win.rt.wakeAt, base::MonoTime{}); }
};

TEST(UITooltips, ATipShowsAfterTheDelayAndAtOnceWhenWarm) {
  tipWindow w;
  w.win.frame();
  w.win.move(20, 110);
  w.win.frame();
  EXPECT_EQ(w.shown(), 0u);
  // Waking exactly at the end of the delay saves building frames while the pointer rests.
  EXPECT_EQ(w.wake(), w.win.clock.Now() + 600ms) << "one wake-up for the end of the delay";
  w.win.clock.Advance(599ms);
  w.win.frame();
  EXPECT_EQ(w.shown(), 0u);
  w.win.clock.Advance(1ms);
  w.win.frame();
  EXPECT_EQ(w.shown(), w.a);
  node* anchor = testing::findNode(w.win.rt.c.root, [&](node* n) { return n->id == w.a; });
  EXPECT_EQ(anchor->description, "Save");

  w.win.clock.Advance(100ms);
  w.win.move(200, 200);
  w.win.frame();
  EXPECT_EQ(w.shown(), 0u);
  // The tip went away in the frame at 700 ms and the next anchor is reached at 1100 ms. The 400 ms
  // therefore count from the disappearance, and exactly 400 is still in time.
  w.win.clock.Advance(400ms);
  w.win.move(110, 110);
  w.win.frame();
  EXPECT_EQ(w.shown(), w.b) << "within 400 ms of the last tip: at once";

  w.win.move(200, 200);
  w.win.frame();
  // One millisecond past the limit, so the full delay applies again.
  w.win.clock.Advance(401ms);
  w.win.move(20, 110);
  w.win.frame();
  EXPECT_EQ(w.shown(), 0u) << "cold again after 400 ms";
}

TEST(UITooltips, TypingEscapeAndClicksHideTips) {
  tipWindow w;
  w.win.frame();
  w.win.move(20, 110);
  w.win.frame();
  w.win.clock.Advance(600ms);
  w.win.frame();
  ASSERT_EQ(w.shown(), w.a);
  w.win.key(KeyA);
  w.win.frame();
  EXPECT_EQ(w.shown(), 0u) << "typing hides a hover tip";
  // A move of one unit on the same anchor is enough to start the delay again after typing.
  w.win.move(21, 110);
  w.win.frame();
  w.win.clock.Advance(600ms);
  w.win.frame();
  EXPECT_EQ(w.shown(), w.a) << "until the pointer moves";

  w.win.key(KeyEscape);
  w.win.frame();
  EXPECT_EQ(w.shown(), 0u);
  // Unlike after typing, moving within the anchor does not bring the tip back, even after more
  // than the delay.
  w.win.move(22, 110);
  w.win.clock.Advance(700ms);
  w.win.frame();
  EXPECT_EQ(w.shown(), 0u) << "dismissed until the pointer leaves";
  // The frame off the anchor is what lifts the dismissal; the return then waits the full 600 ms.
  w.win.move(200, 200);
  w.win.frame();
  w.win.move(20, 110);
  w.win.frame();
  w.win.clock.Advance(600ms);
  w.win.frame();
  EXPECT_EQ(w.shown(), w.a);

  w.win.click(20, 110);
  w.win.frame();
  // Longer than the delay, so the tip is held back by the click and not merely still waiting.
  w.win.clock.Advance(700ms);
  w.win.frame();
  EXPECT_EQ(w.shown(), 0u) << "a click hides it";
}

TEST(UITooltips, KeyboardFocusShowsATipAtOnceAndTypingLeavesIt) {
  tipWindow w;
  w.win.frame();
  // Tab reaches the first anchor. The clock never moves in this test, so the tip cannot be the
  // result of a delay.
  w.win.key(KeyTab);
  w.win.frame();
  w.win.frame();
  ASSERT_EQ(w.win.rt.focused, w.a);
  EXPECT_EQ(w.shown(), w.a);
  w.win.key(KeyA);
  w.win.frame();
  EXPECT_EQ(w.shown(), w.a) << "a focus tip stays while typing";
  // Nothing here paints a focus ring (as for an anchor that draws its own): the tip's own
  // reading of the window's focus is what brings the frame that takes it away.
  int asked = w.win.fake.frameRequests;
  // The request counter is read just before, so any increase comes from this change alone.
  w.win.windowKey(false);
  EXPECT_GT(w.win.fake.frameRequests, asked) << "losing the window's focus asks for a frame";
  w.win.frame();
  EXPECT_EQ(w.shown(), 0u) << "not while the window is not focused";
}

// A disabled anchor keeps its description though no tip shows; an empty text leaves the
// description empty too. The 1 s wait is well past the delay, so the tip is absent and not just
// late.
TEST(UITooltips, DisabledAnchorsAndEmptyTextsShowNothing) {
  for (bool disabled : {true, false}) {
    tipWindow w;
    w.disabled = disabled;
    w.text = disabled ? "Save" : "";
    w.win.frame();
    w.win.move(20, 110);
    w.win.frame();
    w.win.clock.Advance(1s);
    w.win.frame();
    EXPECT_EQ(w.shown(), 0u) << (disabled ? "disabled" : "empty text");
    node* anchor = testing::findNode(w.win.rt.c.root, [&](node* n) { return n->id == w.a; });
    EXPECT_EQ(anchor->description, disabled ? "Save" : "");
  }
}

}  // namespace
}  // namespace vexa::ui
