/*
 * Drives a test window frame by frame and checks when action callbacks run, how often, and which
 * elements may receive them. Each view writes to locals of its test, so what a callback changed
 * shows up in the next pass. Input is either injected through the window or written straight into
 * element state, then delivered by running a frame or settling. The pass count tells whether a
 * delivery made the view run again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::window;

TEST(UIActions, CallbacksRunAfterTheViewAndOnceEach) {
  std::vector<std::string> log;
  int count = 0;
  window win([&](Context& ctx) {
    log.push_back("view " + std::to_string(count));
    // The callback captures locals by reference and runs after the view has returned, so it may
    // only refer to variables that outlive the view call, as log and count do.
    Box(ctx).Size(50, 50).OnClick([&] {
      log.push_back("click");
      count++;
    });
  });
  win.frame();
  // Drops the "view 0" entry of the first frame, so that the log compared below covers only the
  // frame that delivers the click.
  log.clear();
  win.click(10, 10);
  win.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"view 0", "click", "view 1"}))
      << "the callback runs after the view returns; the next pass shows its change";
  EXPECT_EQ(win.passes, 2);
  log.clear();
  win.frame();
  EXPECT_EQ(log, (std::vector<std::string>{"view 1"})) << "delivered once";
}

TEST(UIActions, DisabledElementsRunNothingAndLoseTheClick) {
  int runs = 0;
  bool disabled = true;
  uint64_t id = 0;
  window win([&](Context& ctx) {
    Box(ctx).Size(100, 100).Disabled(disabled).Children([&] {
      id = Box(ctx).Size(50, 50).OnClick([&] { runs++; }).ID();
    });
  });
  win.frame();
  // The state is written directly because the test is about a click already recorded on an element
  // whose parent is disabled, not about hit testing.
  win.st(id)->clicks = 1;  // a keyboard click that reached it anyway
  win.rt.touch(win.st(id));
  win.frame();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(win.st(id)->clicks, 0) << "cleared at the pass end all the same";
  // Enabling the parent afterwards shows that the click was discarded and not merely held back:
  // runs stays at 0.
  disabled = false;
  win.frame();
  EXPECT_EQ(runs, 0);
}

TEST(UIActions, AChangeIsDeliveredOnceAndSubmittedDoesNotForceAPass) {
  int changes = 0, submits = 0;
  bool submitted = false, useOnSubmit = false;
  uint64_t id = 0;
  int marks = 0;  // value edits the fake value input applies
  window win([&](Context& ctx) {
    Element e = Box(ctx).Size(50, 50).OnChange([&] { changes++; });
    id = e.ID();
    if (useOnSubmit) e.OnSubmit([&] { submits++; });
    else submitted = e.Submitted();
  });
  // The value-input side: two edits arrive before one frame and mark one change.
  win.rt.seams.finalizeInputs = [&](bool) {
    state* st = win.st(id);
    if (!st || marks == 0) return;
    // Both edits fall into the same flag and the notice is queued once after the loop, so marks =
    // 2 still gives one OnChange call.
    while (marks > 0) {
      st->changed = true;
      st->changeDelivered = false;
      marks--;
    }
    win.rt.queueNotice(st);
  };
  win.frame();
  marks = 2;
  win.frame();
  EXPECT_EQ(changes, 1) << "a value changed twice before a frame runs OnChange once";
  EXPECT_EQ(win.passes, 2);

  // A submit noted in the pass: the query does not ask for another pass, the callback does.
  win.rt.seams.finalizeInputs = [&](bool) {
    state* st = win.st(id);
    if (st && marks > 0) {
      st->submitted = true;
      marks = 0;
      win.rt.queueNotice(st);
    }
  };
  // With useOnSubmit off, the view reads the submit in the only pass, hence one pass. Once
  // OnSubmit is declared, its callback runs after the view, and a second pass follows to show what
  // it changed.
  marks = 1;
  win.frame();
  EXPECT_TRUE(submitted);
  EXPECT_EQ(win.passes, 1);
  useOnSubmit = true;
  marks = 1;
  win.frame();
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(win.passes, 2);
}

TEST(UIActions, ContextShortcutsBelongToTheirContainer) {
  int inner = 0, top = 0;
  bool modal = false;
  uint64_t inside = 0, outside = 0;
  window win([&](Context& ctx) {
    Box(ctx).Size(100, 100).Children([&] {
      inside = Box(ctx).Size(10, 10).Focusable().ID();
      ctx.OnShortcut(ModCmd, KeyLetter('i'), [&] { inner++; });
    });
    outside = Box(ctx).Top(200).Size(10, 10).Focusable().ID();
    ctx.OnShortcut(ModCmd, KeyLetter('t'), [&] { top++; });
    if (modal) Box(ctx).Left(200).Size(50, 50).Modal();
  });
  win.frame();
  // Focus is set by id before the key is sent, because it decides which container's shortcuts
  // apply; settling then delivers the key before the caller checks the counters.
  auto press = [&](uint64_t focus, char k) {
    win.rt.focused = focus;
    win.key(KeyLetter(k), ModCmd);
    win.settle();
  };
  press(outside, 'i');
  EXPECT_EQ(inner, 0) << "a container's shortcut fires only while focus lies inside it";
  press(inside, 'i');
  EXPECT_EQ(inner, 1);
  press(outside, 't');
  press(inside, 't');
  EXPECT_EQ(top, 2) << "a top-level shortcut fires from anywhere";
  modal = true;
  // The view reads modal only when it runs, so this frame has to build the modal before the key is
  // pressed.
  win.frame();
  press(outside, 't');
  EXPECT_EQ(top, 2) << "but not while a modal is open";
}

TEST(UIActions, ElementShortcutCallbacks) {
  int fired = 0;
  uint64_t id = 0;
  window win([&](Context& ctx) {
    id = Box(ctx).Size(10, 10).Focusable().OnShortcut(0, KeyF(6), [&] { fired++; }).ID();
  });
  win.frame();
  win.rt.focused = id;
  win.key(KeyF(6));
  win.settle();
  EXPECT_EQ(fired, 1);
  // Both presses are queued before anything is delivered. They must not merge into one, so fired
  // goes from 1 to 3.
  win.key(KeyF(6));
  win.key(KeyF(6));
  win.settle();
  EXPECT_EQ(fired, 3) << "two presses fire in two frames";
}

TEST(UIActions, NothingRunsOnceTheWindowCloses) {
  int runs = 0;
  window win([&](Context& ctx) {
    Box(ctx).Size(50, 50).OnClick([&] {
      runs++;
      win.rt.closing = true;
    });
    Box(ctx).Size(50, 50).OnClick([&] { runs++; });
  });
  win.frame();
  // Both boxes hold a click before the frame starts. The first callback sets closing, so the
  // second must be skipped and runs ends at 1, not 2.
  for (int i : {1, 2}) {
    win.rt.hits[static_cast<size_t>(i)].st->clicks = 1;
    win.rt.touch(win.rt.hits[static_cast<size_t>(i)].st);
  }
  win.frame();
  EXPECT_EQ(runs, 1);
}

TEST(UIActions, HandleShortcuts) {
  Handle h;
  int fired = 0;
  window win([&](Context& ctx) {
    Box(ctx).Size(10, 10).Focusable().Bind(&h);
    h.OnShortcut(ctx, 0, KeyF(7), [&] { fired++; });
  });
  win.frame();
  // The view keeps no id for the box, so focus is taken from the focus order, where the box is the
  // only focusable element the view declares.
  win.rt.focused = win.rt.focusOrder.front();
  win.key(KeyF(7));
  win.settle();
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace vexa::ui
