// Frame decisions: holding, pacing, repaint frames against full frames, build passes, zoom
// during a frame, closing from the view, wake-up times, what follows a frame.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/headless_host.h"
#include "vexa/ui/loop_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::Box;
using testing::loop;

// The default time, which the engine uses for "nothing due" and passes to the host's timers.
constexpr base::MonoTime zero{};

platform::SurfaceEvent eventOf(int kind) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  return ev;
}

// Paint keeps asking for repaint frames at a rate (0: the display's).
void repaintAt(loop& l, float fps) {
  // The flags are set in the paint hook rather than once beforehand, because what follows a frame
  // is decided after painting: next() reads them and turns them into a redraw and a pace. The hook
  // keeps a reference to the loop, so the loop must outlive it.
  l.rt->hooks.paint = [&l, fps](scene::Scene& s, node*, float, float, float) {
    s.Reset(10, 10, {});
    l.rt->repainting = true;
    l.rt->repaintRate = fps;
  };
}

TEST(UIFrame, AnOccludedWindowHoldsFramesUntilInputArrives) {
  loop l;
  l.view = [](Context& ctx) { Box(ctx); };
  l.callback();
  ASSERT_EQ(l.rt->frame, 1u);
  // With the window hidden and no input waiting, holdFrame drops the redraw, marks the frame as
  // held and clears the repaint timer.
  l.h.occ = true;
  l.callback();
  EXPECT_EQ(l.rt->frame, 1u) << "held";
  EXPECT_TRUE(l.rt->held);
  EXPECT_EQ(l.h.repaintTimers.back(), zero);
  l.rt->event(testing::window::pointer(surface::PointerMove, 5, 5, 0, 0, 0));
  l.callback();
  EXPECT_EQ(l.rt->frame, 2u) << "input while hidden still makes a frame";

  // An animation stops asking for frames while hidden, and goes on when shown.
  l.view = [](Context& ctx) { ctx.runtime()->animating = true; };
  // While the window is hidden, input is what gets the new view built, as frame 3. The requests
  // are counted after the event so that one made by the event itself is not blamed on the
  // animation.
  l.rt->event(testing::window::pointer(surface::PointerMove, 6, 6, 0, 0, 0));
  int asked = l.h.frameRequests;
  l.callback();
  EXPECT_EQ(l.h.frameRequests, asked);
  // next() saw an animation in a hidden window, so it recorded the frame as held and did not ask
  // the host for another.
  EXPECT_TRUE(l.rt->held);
  l.h.occ = false;
  l.rt->event(eventOf(surface::Shown));
  EXPECT_FALSE(l.rt->held);
  EXPECT_EQ(l.h.frameRequests, asked + 1);
  l.callback();
  // Frame 1 was shown, 2 and 3 ran hidden because of input, and 4 is the first after the window
  // came back.
  EXPECT_EQ(l.rt->frame, 4u);
  EXPECT_EQ(l.h.frameRequests, asked + 2) << "the animation asks for the next frame";
}

// The host either starts a frame at once on request, so a skipped one waits on a timer, or answers
// with a later refresh callback, so a skipped one asks for another callback.
TEST(UIFrame, PacedRepaintsSkipCallbacksUntilTheirRefreshIsDue) {
  for (bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "frames at once" : "no frames at once");
    loop l;
    l.h.hz = 120;
    l.h.atOnce = atOnce;
    repaintAt(l, 30);
    l.callback();
    EXPECT_EQ(l.rt->paceEvery, 4) << "30 fps on 120 Hz: every 4th refresh";
    ASSERT_EQ(l.h.frameRates, std::vector<float>{30});
    base::MonoTime t0 = l.clock.Now();
    uint64_t paints = l.rt->paints;
    int asked = l.h.frameRequests;

    // A paced callback may run from 3.5 refreshes on, which is about 29.2 ms at 120 Hz. 10 ms is
    // well short of that.
    l.advance(10ms);
    l.callback();
    EXPECT_EQ(l.rt->paints, paints) << "too early: skipped";
    // Four refreshes after the last frame, about 33.3 ms.
    base::MonoTime due = t0 + std::chrono::nanoseconds(static_cast<int64_t>(4 * 1e9 / 120.0));
    if (atOnce) {
      EXPECT_EQ(l.h.frameRequests, asked);
      EXPECT_EQ(l.rt->repaintDue, due);
      EXPECT_EQ(l.h.repaintTimers.back(), due);
      // Puts the clock 1.5 ms before the due time. The step of 1 ms that follows leaves 0.5 ms,
      // which is within the 1 ms of earliness that repaintNow accepts.
      l.clock.Advance(due - 1ms - 500us - l.clock.Now());
      l.rt->repaintNow();
      EXPECT_EQ(l.h.frameRequests, asked) << "more than 1 ms early";
      l.clock.Advance(1ms);
      l.rt->repaintNow();
      EXPECT_EQ(l.h.frameRequests, asked + 1);
      l.clock.Advance(due + 200us - l.clock.Now());
      l.callback();
      EXPECT_EQ(l.rt->paints, paints + 1);
      // The callback is 0.2 ms late, less than one refresh of 8.3 ms, so the due time is recorded
      // instead of the actual one and small delays do not add up.
      EXPECT_EQ(l.rt->pacedAt, due) << "a callback close to the due time keeps to the grid";
    } else {
      EXPECT_EQ(l.h.frameRequests, asked + 1) << "asks for another callback";
      // 10 + 20 = 30 ms, just past the 29.2 ms limit. No due time was set on this path, so the
      // pace restarts from the callback's own time.
      l.advance(20ms);
      l.callback();
      EXPECT_EQ(l.rt->paints, paints + 1);
      EXPECT_EQ(l.rt->pacedAt, l.clock.Now());
    }
    EXPECT_EQ(l.rt->frame, 1u) << "repaint frames only";
  }
}

TEST(UIFrame, PacingRates) {
  struct {
    // The count is hz / fps + 0.05 cut down to a whole number, so a pace is never slower than
    // asked except for that small allowance: 144 / 50 gives 2.93, so 2 refreshes and 72 fps. 120 /
    // 100 gives 1.25, below 2, which means no pacing and a rate of 0.
    float hz, fps;
    int every;
    float rate;
  } cases[] = {
      {120, 30, 4, 30}, {120, 100, 1, 0}, {60, 30, 2, 30}, {120, 0, 1, 0}, {0, 30, 1, 0}, {144, 50, 2, 72},
      // A vanishing rate: the largest count of refreshes, not an overflow.
      {60, 1e-30f, std::numeric_limits<int>::max(), 60 / static_cast<float>(std::numeric_limits<int>::max())},
  };
  for (const auto& c : cases) {
    loop l;
    l.h.hz = c.hz;
    l.rt->pace(c.fps);
    EXPECT_EQ(l.rt->paceEvery, c.every) << c.hz << " Hz, " << c.fps << " fps";
    EXPECT_EQ(l.rt->paceRate, c.rate) << c.hz << " Hz, " << c.fps << " fps";
    // The engine starts at rate 0, so a result of 0 is no change and the host hears nothing.
    EXPECT_EQ(l.h.frameRates.size(), c.rate != 0 ? 1u : 0u) << "the rate is sent when it changes";
  }
}

// A repaint frame reuses the built and laid out tree, so it is right only while that tree still
// fits the window and the text system. Counting views and layouts tells the two kinds apart, as
// both paint and present once.
TEST(UIFrame, ARepaintFrameOnlyWhenSizeScaleAndTextGenerationAreUnchanged) {
  struct {
    const char* what;
    std::function<void(loop&)> change;
    bool full;
  } cases[] = {
      {"nothing", [](loop&) {}, false},
      {"width", [](loop& l) { l.h.sz.w = 500; }, true},
      {"height", [](loop& l) { l.h.sz.h = 10; }, true},
      {"scale", [](loop& l) { l.h.sz.scale = 2; }, true},
      {"text generation", [](loop& l) { l.text.gen++; }, true},
      {"input", [](loop& l) { l.rt->event(testing::window::pointer(surface::PointerMove, 1, 1, 0, 0, 0)); }, true},
      {"a frame request", [](loop& l) { l.rt->requestFrame(); }, true},
  };
  for (const auto& c : cases) {
    loop l;
    int views = 0, laid = 0;
    l.view = [&](Context& ctx) {
      views++;
      Box(ctx);
    };
    l.rt->hooks.layout = [&](node*, float, float) { laid++; };
    // Rate 0 leaves the repaints unpaced, so the second callback is not skipped although the clock
    // has not moved.
    repaintAt(l, 0);
    l.callback();
    c.change(l);
    l.callback();
    // For input and for a frame request the size still matches, so it is the pending redraw that
    // must have been dropped for a full frame to run.
    EXPECT_EQ(l.rt->frame, c.full ? 2u : 1u) << c.what;
    EXPECT_EQ(views, c.full ? 2 : 1) << c.what;
    EXPECT_EQ(laid, c.full ? 2 : 1) << c.what;
    EXPECT_EQ(l.rt->paints, 2u) << c.what;
    EXPECT_EQ(l.h.presents, 2) << c.what;
  }
}

// A pass that consumes something asks for another one, up to three in all. In the last case only
// pass 1 would consume, but pass 0 asks for nothing, so pass 1 is never reached.
TEST(UIFrame, PassesRunWhileAPassConsumesAtMostThree) {
  struct {
    std::vector<int> consuming;
    int passes;
  } cases[] = {{{}, 1}, {{0}, 2}, {{0, 1}, 3}, {{0, 1, 2}, 3}, {{1}, 1}};
  for (const auto& c : cases) {
    loop l;
    std::vector<int> seen;
    l.view = [&](Context& ctx) {
      engine* rt = ctx.runtime();
      seen.push_back(rt->pass);
      Box(ctx);
      for (int p : c.consuming) {
        if (p == rt->pass) rt->consumed = true;
      }
    };
    l.callback();
    EXPECT_EQ(l.rt->passesRun, c.passes);
    EXPECT_EQ(seen.size(), static_cast<size_t>(c.passes));
    EXPECT_EQ(l.rt->states.size(), 2u) << "root and box of the last pass";
  }
}

TEST(UIFrame, AZoomChangeInTheLastPassAsksForAnotherFrame) {
  loop l;
  std::vector<float> laidW, rootW;
  bool zoomed = false;
  l.view = [&](Context& ctx) {
    engine* rt = ctx.runtime();
    rootW.push_back(rt->c.root->ls.width.v);
    // Passes 0 and 1 consume to force a third one, where the zoom then changes with no pass left
    // to measure it.
    if (rt->pass < 2 && !zoomed) rt->consumed = true;
    if (rt->pass == 2 && !zoomed) {
      zoomed = true;
      ctx.SetZoom(2);
    }
  };
  l.rt->hooks.layout = [&](node*, float w, float) { laidW.push_back(w); };
  l.callback();
  EXPECT_EQ(l.rt->passesRun, 3) << "no fourth pass";
  EXPECT_EQ(rootW, (std::vector<float>{400, 400, 400})) << "built at the old zoom";
  EXPECT_EQ(l.h.frameRequests, 2) << "the zoom and the end of the frame ask for frames";
  // Width and height are stored in zoomed points and the scale in pixels per point: the 400 × 300
  // window at zoom 2 is 200 × 150 at scale 2.
  EXPECT_EQ(l.rt->painted, (std::array<float, 3>{200, 150, 2}));
  rootW.clear();
  l.callback();
  EXPECT_EQ(rootW, std::vector<float>{200});
  EXPECT_EQ(laidW.back(), 200);

  // A change in an earlier pass is measured at the next pass.
  rootW.clear();
  l.view = [&](Context& ctx) {
    rootW.push_back(ctx.runtime()->c.root->ls.width.v);
    // Pass 0 is still built 400 / 2 = 200 wide. The change alone, without anything consumed, leads
    // to pass 1 at 400 / 4 = 100.
    if (ctx.runtime()->pass == 0) ctx.SetZoom(4);
  };
  l.callback();
  EXPECT_EQ(rootW, (std::vector<float>{200, 100}));
}

TEST(UIFrame, AZoomedSceneIsTheWindowsOwnPixelSize) {
  // 1000 / 1.33 × 1.33 comes to a little over 1000 in single precision.
  loop l;
  l.h.sz = hostSize{1000, 300, 1};
  l.view = [](Context& ctx) { ctx.SetZoom(1.33f); };
  l.callback();
  l.callback();
  ASSERT_EQ(l.rt->zoom(), 1.33f);
  // Rounding the product up would give a scene of 1001 pixels, one wider than the window.
  EXPECT_EQ(l.rt->scene.Width, 1000);
  EXPECT_EQ(l.rt->scene.Height, 300);
}

TEST(UIFrame, AViewThatClosesItsWindowEndsTheFrame) {
  for (int closeIn : {0, 1}) {
    loop l;
    int views = 0, laid = 0;
    l.view = [&](Context& ctx) {
      views++;
      engine* rt = ctx.runtime();
      Box(ctx);
      rt->consumed = true;
      // close() inside a frame just sets a flag, and endFrame does the closing once the frame has
      // unwound. The pass also consumes, so the count of views shows that closing beats the
      // request for another pass.
      if (rt->pass == closeIn) rt->close();
    };
    l.rt->hooks.layout = [&](node*, float, float) { laid++; };
    l.callback();
    EXPECT_EQ(views, closeIn + 1);
    EXPECT_EQ(laid, 0) << "nothing of the half-built pass is laid out";
    EXPECT_EQ(l.h.presents, 0);
    EXPECT_TRUE(l.rt->closed);
    EXPECT_FALSE(l.rt->closing);
    EXPECT_FALSE(l.rt->inFrame);
    EXPECT_EQ(l.h.afterTimers.back(), zero);
    EXPECT_EQ(l.h.repaintTimers.back(), zero);
    // Closing cuts the context off from the engine, so a copy the program kept turns invalid
    // instead of pointing to a dead engine.
    EXPECT_FALSE(l.rt->publicCtx.Valid());
    l.rt->runFrame();
    l.callback();
    EXPECT_EQ(views, closeIn + 1) << "a closed engine runs no frames";
  }
}

TEST(UIFrame, TheEarliestWakeUpOfAFrameArmsTheTimer) {
  loop l;
  bool ask = true;
  l.view = [&](Context& ctx) {
    if (!ask) return;
    // The earliest time is asked for second, so keeping the first or the last request would both
    // fail.
    ctx.runtime()->scheduleAt(ctx.Now() + 2s);
    ctx.runtime()->scheduleAt(ctx.Now() + 1s);
    ctx.runtime()->scheduleAt(ctx.Now() + 3s);
  };
  base::MonoTime t = l.clock.Now();
  l.callback();
  EXPECT_EQ(l.h.afterTimers.back(), t + 1s);
  ask = false;
  l.rt->requestFrame();
  l.callback();
  // armTimer takes the time out as it arms the timer, so a view that still wants a wake-up has to
  // ask again in its next frame.
  EXPECT_EQ(l.h.afterTimers.back(), zero) << "a time asked for by no frame is dropped";
}

// Goes through the branches of next() for a visible window: nothing to do, an animation that asks
// for a full frame at once, and a timed repaint that asks for nothing until its time.
TEST(UIFrame, WhatFollowsAFrame) {
  loop l;
  int mode = 0;
  l.view = [&](Context& ctx) {
    engine* rt = ctx.runtime();
    if (mode == 1) rt->animating = true;
    if (mode == 2) rt->repaintAt = ctx.Now() + 500ms;
  };
  l.callback();
  EXPECT_EQ(l.h.frameRequests, 0) << "an idle window asks for nothing";
  EXPECT_EQ(l.h.repaintTimers.back(), zero);
  EXPECT_FALSE(l.rt->redraw);

  mode = 1;
  l.rt->requestFrame();
  int asked = l.h.frameRequests;
  l.callback();
  EXPECT_EQ(l.h.frameRequests, asked + 1);
  EXPECT_FALSE(l.rt->redraw) << "an animation makes full frames";

  mode = 2;
  asked = l.h.frameRequests;
  base::MonoTime t = l.clock.Now();
  l.callback();
  EXPECT_EQ(l.h.frameRequests, asked);
  // The redraw is marked already, but the host gets just a timer. repaintNow asks for the callback
  // when the time has come.
  EXPECT_TRUE(l.rt->redraw);
  EXPECT_EQ(l.h.repaintTimers.back(), t + 500ms);
  l.advance(500ms);
  l.rt->repaintNow();
  EXPECT_EQ(l.h.frameRequests, asked + 1);
  uint64_t frames = l.rt->frame;
  l.callback();
  EXPECT_EQ(l.rt->frame, frames) << "a timed repaint without other changes is a repaint frame";
}

TEST(UIFrame, KeysWaitingForRoutingAskForAnotherFrame) {
  loop l;
  // Leaves a key to be routed again after the tree is committed. The next frame must be a full
  // one, which is why a request is expected but no redraw.
  l.rt->hooks.commit = [&](node*, float, float) { l.rt->retried.push_back(pressedKey{{0, KeyA}, 1, 0, true}); };
  l.callback();
  EXPECT_EQ(l.h.frameRequests, 1);
  EXPECT_FALSE(l.rt->redraw);
}

TEST(UIFrame, APacedFrameDeferredByTheHostUsesItsTimeOnce) {
  loop l;
  std::vector<base::MonoTime> times;
  l.view = [&](Context& ctx) { times.push_back(ctx.Now()); };
  base::MonoTime deferred = l.clock.Now();
  // Moves the clock on so that the deferred time and the current time differ and the checks can
  // tell which one a frame used.
  l.advance(7ms);
  // frameTime() hands this out once and clears it, so the second frame reads the clock again.
  l.rt->frameAt = deferred;
  l.callback();
  l.rt->requestFrame();
  l.callback();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[0], deferred);
  EXPECT_EQ(times[1], l.clock.Now());
}

TEST(UIFrame, AFullAtlasIsPaintedAgainAtMostTwice) {
  for (int full : {1, 5}) {
    loop l;
    l.text.fullFor = full;
    l.callback();
    // An atlas that is full once is painted 1 + 1 = 2 times. One that is full five times stops at
    // 1 + 2 = 3 paints and is presented as it is, so a frame always ends.
    EXPECT_EQ(l.rt->paints, static_cast<uint64_t>(1 + std::min(full, 2)));
    EXPECT_EQ(l.text.rooms, std::min(full, 2));
    EXPECT_EQ(l.h.presents, 1);
    EXPECT_EQ(l.text.begins, 1);
    EXPECT_EQ(l.text.ends, 1);
  }
}

TEST(UIFrame, TheInspectorPanelTakesPartOfTheWidth) {
  struct {
    float window, stored, app;
  } cases[] = {{1000, 0, 580}, {1000, 100, 740}, {1000, 900, 160}, {400, 300, 200}, {519, 0, 259.5f}};
  // The panel gets what the app does not. At a window width of 1000, no stored width leaves a
  // panel of 420, a stored 100 is raised to 260 and a stored 900 is cut to 840. The windows 400
  // and 519 wide are split in half.
  for (const auto& c : cases) {
    loop l;
    l.rt->insp.open = true;
    l.rt->insp.width = c.stored;
    l.h.sz.w = c.window;
    float given = -1;
    l.rt->hooks.layout = [&](node*, float w, float) { given = w; };
    l.callback();
    EXPECT_EQ(given, c.app) << c.window << " " << c.stored;
    EXPECT_EQ(l.rt->insp.appW, c.app);
    EXPECT_EQ(l.rt->insp.frames, 1u);
  }
}

TEST(UIFrame, ZoomScalesTheMaximizeButtonAndAccessibility) {
  loop l;
  l.rt->setZoom(2);
  l.rt->access = true;
  // Given in zoomed points on each commit. At zoom 2 the host must receive doubled values, and the
  // second frame sets the same area again to show that it is not resent.
  l.rt->hooks.commit = [&](node*, float, float) { l.rt->maxButton = Rect{10, 0, 20, 10}; };
  l.rt->hooks.accessTree = [] {
    platform::AccessTree t;
    t.Nodes.push_back({});
    t.Nodes[0].Bounds = {1, 2, 3, 4};
    return t;
  };
  l.callback();
  ASSERT_EQ(l.h.maxButtons.size(), 1u);
  EXPECT_EQ(l.h.maxButtons[0], (Rect{20, 0, 40, 20}));
  ASSERT_EQ(l.h.trees.size(), 1u);
  EXPECT_EQ(l.h.trees[0].Nodes[0].Bounds.W, 6);
  l.rt->requestFrame();
  l.callback();
  EXPECT_EQ(l.h.maxButtons.size(), 1u) << "an unchanged area is not sent again";
}

TEST(UIFrame, TheAppMenuButtonsBoxGoesToThePlatformWhenItChanges) {
  loop l;
  l.rt->setZoom(2);
  bool shown = true;
  l.view = [&](Context& ctx) {
    if (shown) Box(ctx).Size(28, 26).Absolute().Left(150).Top(10).AppMenuButton();
  };
  l.callback();
  ASSERT_EQ(l.h.appMenuButtons.size(), 1u);
  // Each value is doubled by the zoom: 150 and 10 become 300 and 20, and 28 × 26 becomes 56 × 52.
  EXPECT_EQ(l.h.appMenuButtons[0], (Rect{300, 20, 56, 52})) << "in the window's units";
  l.rt->requestFrame();
  l.callback();
  EXPECT_EQ(l.h.appMenuButtons.size(), 1u) << "an unchanged box is not sent again";
  shown = false;
  l.rt->requestFrame();
  l.callback();
  ASSERT_EQ(l.h.appMenuButtons.size(), 2u);
  // Without this empty box the platform would keep treating the old place as the button.
  EXPECT_EQ(l.h.appMenuButtons[1], Rect{}) << "a frame without the button says there is none";
}

TEST(UIFrame, PruningLetsGoOfStatesTheLastPassDidNotBuild) {
  loop l;
  uint64_t early = 0, opener = 0, opened = 0;
  bool open = true;
  l.view = [&](Context& ctx) {
    engine* rt = ctx.runtime();
    if (rt->pass == 0) {
      early = Box(ctx).ID();
      // Forces pass 1, which leaves the first box out. The other two have keys, so their ids do
      // not depend on that box being there.
      rt->consumed = true;
    }
    opener = Box(ctx).Key("opener").ID();
    if (open) opened = Box(ctx).Key("menu").ID();
  };
  l.callback();
  EXPECT_EQ(l.rt->stateOf(early), nullptr) << "built in pass 0 only";
  ASSERT_NE(l.rt->stateOf(opened), nullptr);
  // Records by hand which element opened the menu, as the link that focus follows back when the
  // menu goes away.
  l.rt->openers[opened] = opener;
  l.rt->focused = opened;
  l.rt->pressed = l.rt->stateOf(opened);
  open = false;
  l.rt->requestFrame();
  l.callback();
  EXPECT_EQ(l.rt->stateOf(opened), nullptr);
  EXPECT_EQ(l.rt->focused, opener) << "focus returns to the opener";
  // This is a pointer to a state that pruning destroys, so it has to be cleared along with it.
  EXPECT_EQ(l.rt->pressed, nullptr);
  EXPECT_EQ(l.rt->openers.size(), 0u);
}

TEST(UIFrame, AWindowlessHostKeepsTheAnnouncements) {
  // Declared before the engine, which keeps a plain pointer to it, so that it is destroyed after
  // the engine.
  headlessHost h;
  auto rt = newRuntime([](Context& ctx) { ctx.runtime()->announcements.push_back("saved"); }, &h);
  rt->runFrame();
  rt->runFrame();
  // Two frames give two entries: the engine empties its list when handing it over, so the first
  // "saved" is not announced again by the second frame.
  EXPECT_EQ(h.announced, (std::vector<std::string>{"saved", "saved"}));
  EXPECT_TRUE(rt->announcements.empty());
}

}  // namespace
}  // namespace vexa::ui
