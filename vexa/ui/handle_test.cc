/*
 * Drives a headless window through whole frames and checks what the engine holds afterwards. Each
 * view is a lambda that writes ids, pointers or results into captured locals; it runs once per
 * build pass, so those locals show the last pass unless the view guards them. The handle tests ask
 * for focus between frames and look for it after the next one. The rest cover values kept per
 * element, typed drops, and URL completions that the fake host holds until the test calls them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/locals.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::window;

// The first frame never binds h, so Focus finds no binding and leaves the request pending. The
// second frame's Bind moves it onto the new binding, focus changes after pass 0, and that makes
// the engine build once more: two passes.
TEST(UIHandle, PendingFocusIsTakenByTheFirstBinding) {
  Handle h;
  bool show = false;
  uint64_t id = 0;
  window win([&](Context& ctx) {
    Box(ctx).Size(10, 10).Focusable();
    if (show) id = Box(ctx).Top(20).Size(10, 10).Bind(&h).ID();
  });
  win.frame();
  h.Focus();
  show = true;
  win.frame();
  EXPECT_EQ(win.rt.focused, id) << "focused in the frame of the build that binds it";
  EXPECT_EQ(win.passes, 2) << "the focus change runs another pass";
}

TEST(UIHandle, SeveralWindows) {
  Handle h;
  auto view = [&](Context& ctx) { Box(ctx).Size(10, 10).Focusable().Bind(&h); };
  auto a = std::make_unique<window>(view);
  window b(view);
  a->frame();
  b.frame();
  // With both windows open the call below would fail; marking one closed leaves a single open
  // binding to receive the request.
  a->rt.closed = true;
  h.Focus();
  b.frame();
  EXPECT_NE(b.rt.focused, 0u) << "with one window closed the other takes the request";
  EXPECT_EQ(a->rt.focused, 0u);
}

TEST(UIHandleDeathTest, FocusWithoutAWindowWhenBoundInTwo) {
  Handle h;
  auto view = [&](Context& ctx) { Box(ctx).Size(10, 10).Focusable().Bind(&h); };
  window a(view), b(view);
  // Both frames must run before Focus, since the views bind the handle only when built. Unbound,
  // the call would just set pending and not fail.
  a.frame();
  b.frame();
  EXPECT_DEATH(h.Focus(), "ui: Handle.Focus needs a Context when bound in several windows");
}

TEST(UIHandle, ANewElementInTheNextBuild) {
  Handle h;
  bool second = false;
  uint64_t first = 0, other = 0;
  window win([&](Context& ctx) {
    Element a = Box(ctx).Size(10, 10).Focusable();
    Element b = Box(ctx).Top(20).Size(10, 10).Focusable();
    first = a.ID();
    other = b.ID();
    (second ? b : a).Bind(&h);
  });
  win.frame();
  second = true;
  win.frame();
  // The window has one binding throughout, and the second build has already moved it to the other
  // box, so the request follows the latest element.
  h.Focus(win.rt.publicCtx);
  win.frame();
  EXPECT_EQ(win.rt.focused, other);
  (void)first;
}

TEST(UILocals, TypedValuesPerElementAndKey) {
  int* counter = nullptr;
  std::string* name = nullptr;
  int made = 0;
  bool asText = false;
  window win([&](Context& ctx) {
    Element e = Box(ctx).Size(10, 10);
    // Cleared in every build so that the checks see only the pointer obtained by the latest one.
    counter = nullptr;
    name = nullptr;
    if (asText) {
      name = Local<std::string>(e, "k", [&] {
        made++;
        return std::string("fresh");
      });
    } else {
      counter = Local<int>(e, "k", [&] {
        made++;
        return 41;
      });
      (*counter)++;
    }
  });
  win.frame();
  win.frame();
  // The initializer runs once and gives 41; the two frames each add one, which makes 43.
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(*counter, 43) << "kept across frames";
  EXPECT_EQ(made, 1);
  asText = true;
  win.frame();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, "fresh") << "another type under the same key replaces the value";
  EXPECT_EQ(made, 2);
  EXPECT_EQ(Local<int>(Element(), "k", [] { return 0; }), nullptr) << "no element, no value";
}

TEST(UIDragValues, DropAndDragOverByType) {
  std::pair<std::string, bool> dropped, over;
  std::pair<int, bool> wrongType;
  uint64_t id = 0;
  window win([&](Context& ctx) {
    Element e = Box(ctx).Size(50, 50);
    id = e.ID();
    wrongType = DragOver<int>(e);  // the last type asked for is the one accepted
    // The drop is reported in pass 0 only, and consuming it causes a pass 1 that reports none.
    // Storing on a hit or in pass 0 keeps the hit through pass 1, yet lets the next frame's pass 0
    // clear it.
    if (auto d = Drop<std::string>(e); d.second || ctx.runtime()->pass == 0) dropped = d;
    over = DragOver<std::string>(e);
  });
  win.frame();
  state* st = win.st(id);
  EXPECT_TRUE(st->flags & flagValueDrop) << "asking makes the element a drop target";
  EXPECT_TRUE(st->dropsOf().accepts(std::any(std::string("x"))));
  EXPECT_FALSE(st->dropsOf().accepts(std::any(3)));
  // The drag and the drop are written straight into engine state, in place of pointer events.
  win.rt.drag = std::make_unique<valueDrag>();
  win.rt.drag->value = std::string("pane");
  win.rt.drag->over = id;
  st->takeDrops().droppedValue = std::string("dropped");
  st->takeDrops().hasDropped = true;
  win.rt.touch(st);
  win.frame();
  EXPECT_EQ(dropped, (std::pair<std::string, bool>{"dropped", true}));
  EXPECT_EQ(over, (std::pair<std::string, bool>{"pane", true}));
  EXPECT_FALSE(wrongType.second);
  EXPECT_EQ(win.passes, 2) << "a drop is consumed";
  win.frame();
  EXPECT_FALSE(dropped.second) << "only in the pass that received it";
  // The drag still points at the element, but once canceled it no longer counts as being over it.
  win.rt.drag->canceled = true;
  win.frame();
  EXPECT_FALSE(over.second);
}

TEST(UICompletions, OpeningAURLReportsAndAsksForAFrame) {
  std::vector<std::string> results;
  window win([&](Context& ctx) {
    // Builds after a result has arrived do not open the URL again.
    if (results.empty()) ctx.OpenURLThen("https://example.org", [&](std::optional<base::Error> err) {
      results.push_back(err ? err->Message() : "ok");
    });
  });
  win.frame();
  ASSERT_EQ(win.fake.opened, (std::vector<std::string>{"https://example.org"}));
  int before = win.fake.frameRequests;
  // No frame runs between this call and the checks, so the result and the single frame request
  // both come from the completion itself.
  win.fake.openDone(base::Error("no handler"));
  EXPECT_EQ(results, (std::vector<std::string>{"no handler"}));
  EXPECT_EQ(win.fake.frameRequests, before + 1);
}

// A completion runs between frames and may open the next URL with the Context it kept: that
// open is not dropped for want of a frame.
TEST(UICompletions, AKeptContextOpensBetweenFrames) {
  std::optional<Context> kept;
  // The Context is copied out of the build so it can be used after the frame has ended.
  window win([&](Context& ctx) { kept = ctx; });
  win.frame();
  ASSERT_TRUE(kept);
  std::vector<std::string> results;
  kept->OpenURLThen("https://example.org/next", [&](std::optional<base::Error> err) {
    results.push_back(err ? err->Message() : "ok");
  });
  ASSERT_EQ(win.fake.opened, (std::vector<std::string>{"https://example.org/next"}));
  // An empty optional means success, which the callback records as "ok".
  win.fake.openDone(std::nullopt);
  EXPECT_EQ(results, (std::vector<std::string>{"ok"}));
  kept->OpenURL("https://example.org/plain");
  EXPECT_EQ(win.fake.opened.size(), 1u) << "the plain open keeps to frames";
}

}  // namespace
}  // namespace vexa::ui
