// The window host over a fake surface: the GPU fallback and its retry delays, presenting,
// the first frame, deferred paced frames, idle release, captures, links and the services of
// other threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/timer.h"
#include "vexa/internal/gpu/metal/fake_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/input.h"
#include "vexa/internal/platform/lending.h"
#include "vexa/ui/loop_test.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/window_host.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::fakeClipboard;
using testing::fakeWindow;
using testing::gpuSwap;
using testing::logLines;
using testing::richSurface;

// A window host on a fake window, with a clock and timers that move when a test advances them. The
// surface type decides which optional abilities the host finds. Work posted to the main thread
// waits until the test calls `win.run()`.
template <class S = richSurface>
struct rig {
  base::FakeClock clock;
  base::ManualScheduler sched{clock};
  S surface;
  fakeClipboard clip;
  fakeWindow win{&surface, &clip};
  // Called through on each build, so a test may set or replace it after the host is attached;
  // unset, the window is empty.
  std::function<void(Context&)> view;
  std::shared_ptr<windowHost> host;

  rig() {
    host = windowHost::attach([this](Context& c) {
      if (view) view(c);
    }, win.conn, {&clock, &sched});
  }
  // Detaches while the clock, scheduler and surface still exist, since the host works with all of
  // them.
  ~rig() {
    if (win.conn->Detach) win.conn->Detach();
  }
  // Delivers a frame callback, kind 0; `paced` marks one that comes from the display link. The
  // result tells whether the link should keep ticking.
  bool callback(bool paced = false) {
    platform::SurfaceEvent ev;
    ev.Kind = 0;
    ev.Paced = paced;
    return win.conn->Event(ev);
  }
  // A frame callback after something asked for a full frame.
  void frame() {
    host->runtime().requestFrame();
    callback();
  }
  // Time left until the next GPU attempt. It means something only while a retry is set, because
  // `retryAt` is zero otherwise.
  base::Duration retryIn() const { return host->retryAt - clock.Now(); }
};

TEST(UIHost, AFailingGPUIsTriedTwiceThenFramesAreDrawnInMemoryWithGrowingRetries) {
  gpuSwap g;
  logLines log;
  rig r;
  r.callback();
  // One attempt makes a renderer, sees it fail, makes a second and sees that fail too, before the
  // frame is drawn in memory.
  EXPECT_EQ(g.ctl->made, 2);
  EXPECT_EQ(g.ctl->renders, 2);
  EXPECT_EQ(g.ctl->releases, 2);
  EXPECT_EQ(r.host->framePath(), "drawn in memory");
  EXPECT_EQ(r.surface.damages.size(), 1u);
  EXPECT_EQ(log.count("vexa: drawing without the GPU: device lost"), 2);
  // The delay doubles after each failed attempt and stays at 30 seconds once doubling 16 would
  // pass it.
  for (auto delay : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
    ASSERT_EQ(r.retryIn(), delay);
    int made = g.ctl->made;
    // Stops one millisecond short, so this frame must use the memory renderer without trying the
    // GPU.
    r.clock.Advance(delay - 1ms);
    r.frame();
    EXPECT_EQ(g.ctl->made, made) << "not due yet";
    r.clock.Advance(1ms);
    r.frame();
    EXPECT_EQ(g.ctl->made, made + 2) << "the retry and the one made after its failure";
    EXPECT_EQ(r.host->framePath(), "drawn in memory");
  }
  // One first frame plus two frames for each of the seven delays: 1 + 7 * 2 = 15, so no frame was
  // lost to a failed attempt.
  EXPECT_EQ(r.surface.damages.size(), 15u);
}

// Three failed retries bring the delay to 8 seconds, then the GPU works for a while and fails
// again. After 61 seconds of work the delay starts over at 1 second; after 30 seconds it carries
// on doubling to 16.
TEST(UIHost, ARendererThatWorkedForAMinuteStartsTheDelaysAgain) {
  struct {
    base::Duration worked, next;
  } cases[] = {{61s, 1s}, {30s, 16s}};
  for (const auto& c : cases) {
    gpuSwap g;
    rig r;
    r.callback();
    for (auto delay : {1s, 2s, 4s}) {
      r.clock.Advance(delay);
      r.frame();
    }
    ASSERT_EQ(r.retryIn(), 8s);
    // From here renderers succeed, so the retry that falls due 8 seconds later gives the GPU back.
    g.ctl->fail = false;
    r.clock.Advance(8s);
    r.frame();
    EXPECT_EQ(r.host->framePath(), "drawn on the GPU");
    EXPECT_TRUE(r.host->accelerated());
    r.clock.Advance(c.worked);
    g.ctl->fail = true;
    r.frame();
    EXPECT_EQ(r.host->framePath(), "drawn in memory");
    EXPECT_EQ(r.retryIn(), c.next) << "after working for " << c.worked.count();
  }
}

// A software renderer is accepted for drawing but does not count as accelerated, so the host stays
// degraded and keeps its growing retry delay.
TEST(UIHost, ASoftwareRendererStandsInUntilARetryGivesTheGPUBack) {
  gpuSwap g;
  logLines log;
  rig r;
  r.callback();
  ASSERT_EQ(r.retryIn(), 1s);
  g.ctl->fail = false;
  g.ctl->software = true;
  r.clock.Advance(1s);
  r.frame();
  EXPECT_EQ(r.host->framePath(), "drawn by the GPU renderer in software");
  EXPECT_TRUE(r.host->degraded);
  EXPECT_FALSE(r.host->accelerated());
  EXPECT_EQ(r.retryIn(), 2s) << "still looking for the GPU";
  r.frame();
  // Two from the failed first frame and one from the retry; a frame before the next retry makes
  // none.
  EXPECT_EQ(g.ctl->made, 3) << "kept until the retry is due";
  g.ctl->software = false;
  r.clock.Advance(2s);
  r.frame();
  EXPECT_EQ(g.ctl->made, 4);
  EXPECT_EQ(r.host->framePath(), "drawn on the GPU");
  EXPECT_FALSE(r.host->degraded);
  EXPECT_EQ(log.count("vexa: drawing in software until the GPU is back"), 1);
  EXPECT_EQ(log.count("vexa: drawing with the GPU again"), 2) << "after the first failure, and now";
}

// A missing layer is not a passing failure, so no retry is timed and the second frame does not try
// again. A reset of the renderer is what allows another attempt.
TEST(UIHost, ASurfaceWithoutALayerDrawsInMemoryUntilItsRendererIsReset) {
  logLines log;
  rig r;
  r.callback();
  r.frame();
  EXPECT_EQ(log.count("vexa: drawing without the GPU: the surface has no layer"), 1);
  EXPECT_EQ(r.host->retryAt, base::MonoTime{}) << "no retry";
  EXPECT_EQ(r.host->framePath(), "drawn in memory");
  EXPECT_FALSE(r.host->accelerated());
  int asked = r.surface.frameRequests;
  // The host handles this event itself: it asks for a frame and leaves the engine's frame count at
  // the two frames already run.
  platform::SurfaceEvent reset;
  reset.Kind = surface::DeviceLost;
  EXPECT_FALSE(r.win.conn->Event(reset));
  EXPECT_EQ(r.surface.frameRequests, asked + 1);
  EXPECT_EQ(r.host->runtime().frame, 2u) << "the engine does not see the reset";
  r.callback();
  r.frame();
  EXPECT_EQ(log.count("the surface has no layer"), 2) << "one new attempt";
}

TEST(UIHost, ASurfaceWithALayerDrawsWithTheMetalRenderer) {
  gpu::metal::testing::FakeDevice dev;
  gpu::metal::testing::FakeLayer layer;
  uintptr_t asked = 0;
  // The bindings are global and this function refers to locals of the test, so it is removed again
  // at the end.
  metalBindings() = [&](uintptr_t l) -> base::Result<std::pair<gpu::metal::Device*, gpu::metal::Layer*>> {
    asked = l;
    return std::pair<gpu::metal::Device*, gpu::metal::Layer*>{&dev, &layer};
  };
  {
    // Lives in an inner block, so the host and its renderer are gone before the bindings are
    // cleared and before the fake device and layer.
    rig r;
    bool drawnOnGPU = false;
    r.view = [&](Context& ctx) {
      testing::Box(ctx).Size(10, 10).Draw([&](Painter& p, Rect) { drawnOnGPU = p.Accelerated(); });
    };
    // Set after attaching but before the first callback: the host looks for the layer when it
    // first draws. The fake bindings just record the value.
    r.surface.native.Layer = 0x5a;
    r.callback();
    r.frame();
    EXPECT_TRUE(drawnOnGPU) << "draw callbacks learn it too";
    EXPECT_EQ(asked, 0x5au);
    // Compares the start of the text, since the path may say more after it.
    EXPECT_EQ(r.host->framePath().rfind("drawn on the GPU", 0), 0u) << r.host->framePath();
    EXPECT_TRUE(r.host->accelerated());
    EXPECT_TRUE(r.surface.damages.empty()) << "the CPU renderer did not draw";
    EXPECT_GE(layer.presented, 1);
  }
  metalBindings() = nullptr;
  // With a layer but no bindings the error names the bindings; with no layer, as in the next
  // check, the surface is named instead.
  EXPECT_EQ(defaultGPU({0, false, 0, 0x5a, 0, 0, 0}).error().Message(), "metal: this build has no Metal bindings");
  EXPECT_EQ(defaultGPU({}).error().Message(), "the surface has no layer");
}

TEST(UIHost, WithTheGPUSwitchedOffEveryFrameIsDrawnInMemory) {
  gpuSwap g;
  // Set before the host is made, and unset before the checks because the environment is shared by
  // the whole test process.
  setenv("VEXA_GPU", "0", 1);
  rig r;
  r.callback();
  r.frame();
  unsetenv("VEXA_GPU");
  // The fake GPU was in place, so zero shows that it was not even tried.
  EXPECT_EQ(g.ctl->made, 0);
  EXPECT_EQ(r.host->framePath(), "drawn in memory");
  EXPECT_FALSE(r.host->accelerated());
}

TEST(UIHost, PresentingOutsideAFrameCallbackAsksForAFrame) {
  rig r;
  int asked = r.surface.frameRequests;
  // Clears the mark of a frame already asked for, so the request counted below has to come from
  // presenting.
  r.host->frameAsked = false;
  // Runs the engine directly instead of through a surface callback, so the scene is kept and the
  // surface is asked for a callback to show it in.
  r.host->runtime().runFrame();
  EXPECT_EQ(r.surface.frameRequests, asked + 1);
  EXPECT_TRUE(r.host->FramePending());
  EXPECT_TRUE(r.surface.damages.empty()) << "nothing drawn";
  EXPECT_EQ(r.host->framePath(), "");
  r.callback();
  EXPECT_EQ(r.surface.damages.size(), 1u);
  EXPECT_FALSE(r.host->FramePending());
}

// A window without width has nothing to show, so neither the surface nor the window may be told
// that the first frame is there. Both are told once, after the first real frame.
TEST(UIHost, AnEmptySceneIsNotTheFirstFrame) {
  rig r;
  r.surface.sz = {0, 100, 1};
  r.surface.occ = true;
  r.callback();
  EXPECT_FALSE(r.host->occluded()) << "not occluded before the first frame is shown";
  // Runs posted work, so a readiness notice sent too early would show up in the counts.
  r.win.run();
  EXPECT_EQ(r.surface.firstFrames, 0);
  EXPECT_EQ(r.win.readies, 0);
  EXPECT_TRUE(r.surface.damages.empty());
  // 200 by 100 points at scale 2 give the 400 by 200 device pixels checked below.
  r.surface.sz = {200, 100, 2};
  r.surface.occ = false;
  r.frame();
  r.frame();
  r.win.run();
  EXPECT_EQ(r.surface.firstFrames, 1);
  EXPECT_EQ(r.win.readies, 1);
  // An unchanged frame is still presented, with an empty damage list.
  ASSERT_EQ(r.surface.damages.size(), 2u);
  ASSERT_EQ(r.surface.damages[0].size(), 1u);
  EXPECT_EQ(r.surface.damages[0][0], (platform::Rect{0, 0, 400, 200})) << "device pixels";
  EXPECT_TRUE(r.surface.damages[1].empty()) << "an unchanged frame damages nothing";
  EXPECT_EQ(r.surface.backgrounds.size(), 1u) << "the background is sent when it changes";
}

// A surface that lends the pixels it shows.
class lendingSurface final : public testing::plainSurface,
                             public platform::DamageSurface,
                             public platform::IdleSurface,
                             public platform::LendingSurface {
 public:
  // The surface owns this memory; the host draws into it through the pointer it is lent.
  std::vector<uint8_t> px;
  // Whether the pixels still hold what was last drawn. A test clears it to act as a surface that
  // lost them.
  bool kept = false;
  int idles = 0;
  std::vector<const uint8_t*> presented;
  std::vector<std::vector<platform::Rect>> damages;

  platform::LentPixels LendPixels(int w, int h) override {
    // A new size gives new memory filled with a marker value, so any pixel the renderer leaves out
    // can be seen.
    if (px.size() != size_t(w) * size_t(h) * 4) px.assign(size_t(w) * size_t(h) * 4, 0x33), kept = false;
    // Reports the old value and sets the flag, so the first loan after a resize or a loss says
    // "not kept" and the following ones say "kept".
    return {px.data(), 4 * w, std::exchange(kept, true)};
  }
  void PresentDamage(const uint8_t* p, int, int, int, const std::vector<platform::Rect>& d) override {
    presented.push_back(p);
    damages.push_back(d);
  }
  void Idle() override { idles++; }
};

// Frames are drawn into the lent pixels and presented from them: the renderer keeps no window
// of its own, redraws only the damage while the pixels are kept and everything when not, and
// its idle release leaves the surface's pixels alone.
TEST(UIHost, FramesAreDrawnIntoTheSurfacesLentPixels) {
  rig<lendingSurface> r;
  auto& s = r.surface;
  // Draws the last scene into a fresh image and compares all bytes, which finds pixels that a
  // partial redraw wrongly left alone.
  auto equalsFull = [&] {
    auto full = raster::NewImage(200, 100);
    raster::Render(*full, *r.host->last);
    return std::equal(s.px.begin(), s.px.end(), full->Pix.begin(), full->Pix.end());
  };
  const platform::Rect all{0, 0, 200, 100};
  r.callback();
  ASSERT_EQ(s.presented.size(), 1u);
  EXPECT_EQ(s.presented[0], s.px.data());
  EXPECT_EQ(r.host->soft.Image.Pix.data(), s.px.data()) << "no window-sized copy in the renderer";
  EXPECT_EQ(s.damages.back(), std::vector<platform::Rect>{all});
  EXPECT_TRUE(equalsFull());
  r.frame();
  EXPECT_TRUE(s.damages.back().empty()) << "kept: an unchanged frame damages nothing";
  // Spoils the pixels and reports them as not kept; drawing only the damage of an unchanged scene
  // would leave the marker value everywhere.
  std::fill(s.px.begin(), s.px.end(), uint8_t(0x33));
  s.kept = false;
  r.frame();
  EXPECT_EQ(s.damages.back(), std::vector<platform::Rect>{all}) << "not kept: drawn whole";
  EXPECT_TRUE(equalsFull());
  // Past the two idle seconds after which the host releases drawing memory; the timer posts the
  // release and `run` carries it out.
  r.sched.Advance(3s);
  r.win.run();
  EXPECT_EQ(s.idles, 1);
  EXPECT_EQ(r.host->soft.Image.W, 0);
  EXPECT_TRUE(equalsFull()) << "the idle release leaves the shown pixels";
  // The surface still reports its pixels as kept, yet the frame is drawn whole, because the
  // renderer gave up its own record with the release.
  r.frame();
  EXPECT_EQ(s.damages.back(), std::vector<platform::Rect>{all});
  EXPECT_EQ(s.presented.back(), s.px.data());
}

// This surface cannot take damage, so the unchanged second frame is sent in full as well.
TEST(UIHost, APlainSurfaceGetsWholeFrames) {
  rig<testing::plainSurface> r;
  r.callback();
  r.frame();
  EXPECT_EQ(r.surface.pixelPresents, 2);
}

// A paced frame that finds the display busy is put off, and the time at which it was first put off
// becomes the time of the frame that finally runs. Here that is the time before the 5 ms step,
// although the frame runs after it.
TEST(UIHost, APacedFrameWaitsForTheDisplayAndRunsWithTheDeferredTime) {
  gpuSwap g;
  g.ctl->fail = false;
  rig r;
  std::vector<base::MonoTime> times;
  r.view = [&](Context& ctx) { times.push_back(ctx.Now()); };
  r.callback();
  ASSERT_EQ(times.size(), 1u);
  g.ctl->busy = true;
  r.host->runtime().requestFrame();
  // Taken before the first deferral; the second one, 5 ms later, must not replace it.
  base::MonoTime deferred = r.clock.Now();
  EXPECT_TRUE(r.callback(true));
  EXPECT_EQ(times.size(), 1u) << "nothing drawn while the display is busy";
  r.clock.Advance(5ms);
  EXPECT_TRUE(r.callback(true));
  EXPECT_EQ(times.size(), 1u);
  ASSERT_TRUE(g.ctl->wake);
  g.ctl->busy = false;
  // The wake comes from another thread, so it may not touch the surface itself; the posted work
  // asks for the frame once the main thread runs it.
  std::thread([w = g.ctl->wake] { w(); }).join();
  EXPECT_EQ(r.surface.framesNow, 0) << "the wake only posts";
  r.win.run();
  EXPECT_EQ(r.surface.framesNow, 1);
  r.callback();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[1], deferred);
  // The deferred time is spent, so this frame reads the clock again.
  r.frame();
  EXPECT_EQ(times.back(), r.clock.Now()) << "used once";
}

// A frame keeps the display link running only while it asks for the next one: an idle
// window lets the link pause (what arrives then is drawn at once), an animation keeps it.
TEST(UIHost, AFrameKeepsTheDisplayLinkOnlyWhileItAsksForTheNext) {
  rig r;
  float target = 0;
  r.view = [&](Context& c) { testing::Box(c).AnimateTo("v", target); };
  EXPECT_FALSE(r.callback(true)) << "nothing moves: the link may pause";
  target = 100;
  r.host->runtime().requestFrame();
  int frames = 0;
  // Ends when a frame no longer asks for the next one. The limit of 500 ticks, 8 seconds of fake
  // time, keeps an animation that does not rest from hanging the test.
  while (frames < 500 && r.callback(true)) {
    EXPECT_TRUE(r.host->FramePending());
    // The animation follows this clock; without the step it would stay where it is.
    r.clock.Advance(16ms);
    frames++;
  }
  EXPECT_GT(frames, 5) << "the animation runs on the link";
  EXPECT_LT(frames, 500) << "and lets it pause once it rests";
  EXPECT_FALSE(r.host->FramePending());
  EXPECT_FALSE(r.callback(false)) << "an unpaced frame with nothing to do asks for no tick either";
}

// While the pointer is held on something draggable the link keeps running even when a frame
// asks for nothing: the toolkit hands over the pointer's moves on the link's ticks, and a drag
// follows them. Let go, the link may pause.
TEST(UIHost, AHeldPointerKeepsTheDisplayLink) {
  rig r;
  float moved = 0;
  // Adds up the horizontal movement each build is given, so a move from 10 to 30 makes 20.
  r.view = [&](Context& c) { moved += testing::Box(c).Dragged().first.X; };
  EXPECT_FALSE(r.callback(true));
  auto pointer = [&](int kind, double x) {
    platform::SurfaceEvent ev;
    ev.Kind = kind;
    ev.X = x;
    ev.Y = 10;
    ev.Button = 0;
    ev.Clicks = 1;
    r.win.conn->Event(ev);
  };
  pointer(surface::PointerDown, 10);
  EXPECT_TRUE(r.callback(true));
  EXPECT_TRUE(r.callback(true)) << "held and still: nothing asked, the link runs on";
  pointer(surface::PointerMove, 30);
  EXPECT_TRUE(r.callback(true));
  EXPECT_EQ(moved, 20);
  pointer(surface::PointerUp, 30);
  // This frame still deals with the release, so its answer is left unchecked; the one after it
  // must let the link go.
  r.callback(true);
  EXPECT_FALSE(r.callback(true)) << "let go";
}

// A view that invalidates its window while it is built (it waits for its layout) asks for
// the next frame from inside the frame: on the display link, not drawn at once. The same call
// from another thread is output arriving, which does not keep the link.
TEST(UIHost, AnInvalidationFromInsideAFrameAsksForTheNextTick) {
  rig r;
  bool again = false;
  r.view = [&](Context& c) {
    if (again) c.Invalidate();
  };
  EXPECT_FALSE(r.callback(true));
  again = true;
  int asked = r.surface.frameRequests;
  r.host->runtime().requestFrame();
  EXPECT_TRUE(r.callback(true));
  // The request made above accounts for one at most, so a higher count means that the build asked
  // as well.
  EXPECT_GT(r.surface.frameRequests, asked + 1) << "asked of the surface within the frame";
  again = false;
  // Draws the frame that the last invalidating build asked for; after it nothing is pending.
  r.callback(true);
  EXPECT_FALSE(r.callback(true));
  Services s = r.host->runtime().publicCtx.Services();
  // Joined at once, so the invalidation has been made before the next callback is checked.
  std::thread([s] { s.Invalidate(); }).join();
  EXPECT_FALSE(r.callback(true)) << "output from another thread asks for no tick";
}

// An element asked to repaint from another thread (a terminal's output) is repainted without a
// build, also when the request came while a whole frame was waiting and that frame ran first;
// an invalidation builds.
TEST(UIHost, PartsAskedFromOutsideRepaintWithoutABuild) {
  // Counts builds while requests come from another thread. A repaint must reuse the elements of
  // the last build, and an invalidation must build once.
  rig r;
  int views = 0;
  uint64_t id = 0;
  r.view = [&](Context& c) {
    views++;
    id = testing::Box(c).Size(10, 10).Draw([](Painter& p, Rect box) { p.Fill(box, Color{1, 2, 3, 255}); }).ID();
  };
  r.callback();
  ASSERT_EQ(views, 1);
  Services s = r.host->runtime().publicCtx.Services();
  struct step {
    const char* name;
    bool wholeFirst;  // a whole frame was asked for and ran before the request was taken up
    bool invalidate;
    int builds;
  };
  const std::vector<step> table{
      {"a repaint", false, false, 0},
      {"a repaint asked while a whole frame waited", true, false, 0},
      {"an invalidation", false, true, 1},
  };
  for (const step& st : table) {
    // Asked for before the thread starts, so the repaint request finds a whole frame already
    // waiting.
    if (st.wholeFirst) r.host->runtime().requestFrame();
    std::thread([&] {
      if (st.invalidate) s.Invalidate();
      else s.Repaint(id);
    }).join();
    int before = views;
    if (st.wholeFirst) {
      r.callback();
      // The whole frame builds the view, so counting starts after it and covers just what the
      // request causes.
      before = views;
    }
    int asked = r.surface.frameRequests;
    // Takes up the request on the main thread; until then the surface has not been asked for its
    // frame.
    r.win.run();
    EXPECT_GT(r.surface.frameRequests, asked) << st.name << ": the request asks the surface for a frame";
    r.callback();
    EXPECT_EQ(views - before, st.builds) << st.name;
  }
}

// Frames drawn in memory wait for the display's refresh before the next paced frame.
class refreshingSurface final : public testing::plainSurface,
                                public platform::RefreshSurface,
                                public platform::PacedSurface {
 public:
  // Counted on the thread that waits for the refresh and read by the test, hence atomic.
  // `framesNow` is plain because it changes during `win.run()` on the test's own thread.
  std::atomic<int> refreshes = 0;
  int framesNow = 0;
  void AwaitRefresh() override { refreshes++; }
  void FrameNow() override { framesNow++; }
};

TEST(UIHost, AfterAFrameInMemoryAPacedFrameWaitsForTheRefresh) {
  rig<refreshingSurface> r;
  r.surface.hz = 200;
  r.callback();
  r.host->runtime().requestFrame();
  EXPECT_TRUE(r.callback(true)) << "deferred until the refresh";
  // The wait happens on a real thread that the fake clock does not drive, so the loop needs real
  // time and a limit.
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (r.surface.framesNow == 0 && std::chrono::steady_clock::now() < deadline) {
    r.win.run();
    std::this_thread::yield();
  }
  EXPECT_EQ(r.surface.framesNow, 1);
  EXPECT_GE(r.surface.refreshes.load(), 1);
  // Still the first frame: the deferred callback presented nothing.
  EXPECT_EQ(r.surface.pixelPresents, 1);
  r.callback(true);
  EXPECT_EQ(r.surface.pixelPresents, 2) << "the display is ready: the frame is drawn";
  // The wait that frame started ends before the surface goes.
  while (r.surface.refreshes < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  while (r.win.run() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

// Frames at 0 and 1 second: the timer fires at 2 seconds, finds just one idle second behind it and
// waits for the rest, so the release comes at 3 seconds.
TEST(UIHost, DrawingMemoryIsReleasedOnceAfterTwoIdleSeconds) {
  rig r;
  r.callback();
  r.sched.Advance(1s);
  r.frame();
  r.sched.Advance(1s);
  r.win.run();
  EXPECT_EQ(r.surface.idles, 0) << "a frame in between re-arms for the rest";
  EXPECT_GT(r.host->soft.Image.W, 0);
  r.sched.Advance(1s);
  r.win.run();
  EXPECT_EQ(r.surface.idles, 1);
  EXPECT_EQ(r.host->soft.Image.W, 0);
  // Nothing was drawn since the release, so no further one is due.
  r.sched.Advance(10s);
  r.win.run();
  EXPECT_EQ(r.surface.idles, 1) << "once";
  r.frame();
  EXPECT_EQ(r.surface.damages.back().size(), 1u) << "the next frame is drawn whole again";
}

TEST(UIHost, TheWakeUpTimerInvalidatesAndTheRepaintTimerPostsToTheMainThread) {
  rig r;
  r.callback();
  int invalidations = r.win.invalidations;
  r.host->afterTimer(r.clock.Now() + 1s);
  r.sched.Advance(999ms);
  EXPECT_EQ(r.win.invalidations, invalidations);
  r.sched.Advance(1ms);
  EXPECT_EQ(r.win.invalidations, invalidations + 1);
  r.host->afterTimer(r.clock.Now() + 500ms);
  // The zero time stops the timer armed in the line before, so the second that follows brings no
  // invalidation.
  r.host->afterTimer({});
  r.sched.Advance(1s);
  EXPECT_EQ(r.win.invalidations, invalidations + 1) << "stopped";
  r.host->afterTimer(r.clock.Now() - 1s);
  r.sched.Advance(1ms);
  EXPECT_EQ(r.win.invalidations, invalidations + 2) << "a past time fires after 1 ms";

  engine& e = r.host->runtime();
  // Set by hand, as the test calls the host's timer without the engine; the repaint clears it,
  // which the last check looks at.
  e.repaintDue = r.clock.Now() + 20ms;
  r.host->repaintTimer(e.repaintDue);
  int asked = r.surface.frameRequests;
  r.sched.Advance(20ms);
  EXPECT_EQ(r.surface.frameRequests, asked) << "posted, not run on the timer";
  // Runs the posted repaint, which asks the surface for a frame. The timer may fire on another
  // thread, so it must not do this itself.
  r.win.run();
  EXPECT_EQ(r.surface.frameRequests, asked + 1);
  EXPECT_EQ(e.repaintDue, base::MonoTime{});
}

TEST(UIHost, ACaptureRendersTheLastFrame) {
  rig r;
  // Taken before any callback, so the host has to build a frame for it.
  vexa::surface::Capture none = r.win.conn->Capture();
  EXPECT_EQ(none.Width, 200) << "a frame is built first when none was shown";
  // 200 by 100 pixels of four bytes each.
  ASSERT_EQ(none.Pixels.size(), 200u * 100 * 4);
  EXPECT_EQ(none.Pixels[0], 255);
  r.win.conn->IsDark = [] { return true; };
  r.win.conn->ThemeChanged();
  // A capture shows the last frame, so the new theme has to be drawn before it can appear in one.
  r.callback();
  vexa::surface::Capture c = r.win.conn->Capture();
  ASSERT_EQ(c.Pixels.size(), 200u * 100 * 4);
  EXPECT_EQ(c.Pixels[0], 0x18) << "the dark theme's background";
  EXPECT_EQ(c.Pixels[3], 255);
}

// A view is built before its frame is presented, so it may be told that the GPU is there just
// before the GPU fails. The host compares after presenting and invalidates, so that the next build
// gets the right answer.
TEST(UIHost, TheAcceleratedAnswerIsCheckedAfterPresenting) {
  gpuSwap g;
  g.ctl->fail = false;
  rig r;
  std::vector<bool> answers;
  r.view = [&](Context& ctx) { answers.push_back(ctx.Accelerated()); };
  r.callback();
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(r.win.invalidations, 0);
  g.ctl->fail = true;
  r.frame();
  EXPECT_EQ(r.win.invalidations, 1) << "the GPU went away after the view was told it is there";
}

// Addresses are checked by their scheme before the window's hook sees them: here https and mailto
// pass, while javascript and file do not. The same check covers the call on the host and the one
// through the services.
TEST(UIHost, LinksOpenOnlyWhenSafe) {
  rig r;
  std::vector<std::string> opened;
  r.win.conn->OpenURL = [&](const std::string& url, std::function<void(std::optional<base::Error>)> done) {
    opened.push_back(url);
    if (done) done(std::nullopt);
  };
  std::vector<std::string> outcomes;
  auto done = [&](std::optional<base::Error> e) { outcomes.push_back(e ? e->Message() : "ok"); };
  r.host->openURL("javascript:alert(1)", done);
  r.host->openURL("https://example.com/a b", done);
  r.win.run();
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/a b"}) << "one argument, as given";
  ASSERT_EQ(outcomes.size(), 2u);
  // The refusal was asked for first but is reported second: its outcome is posted and waits for
  // `run`, while the fake hook answers at once.
  EXPECT_EQ(outcomes[0], "ok");
  EXPECT_NE(outcomes[1].find("refusing"), std::string::npos);
  r.host->runtime().publicCtx.Services().OpenURL("file:///etc/passwd");
  r.host->runtime().publicCtx.Services().OpenURL("mailto:a@example.com");
  // Two calls added one entry: the file address did not reach the hook.
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened.back(), "mailto:a@example.com");
}

// A call from another thread is posted to the main thread and blocks until it is answered there,
// so the clipboard is touched on one thread only.
TEST(UIHost, OtherThreadsUseTheClipboardThroughTheMainThread) {
  rig r;
  r.clip.text = "hello";
  Services svc = r.host->runtime().publicCtx.Services();
  std::atomic<bool> finished = false;
  std::string got;
  std::thread t([&] {
    svc.WriteClipboard("from a task");
    got = svc.ReadClipboard();
    finished = true;
  });
  // The thread is waiting for this loop to run its work; joining it first would block both for
  // good.
  while (!finished) {
    r.win.run();
    std::this_thread::yield();
  }
  t.join();
  EXPECT_EQ(got, "from a task");
  // The fake notes the thread of each reader: one read so far, made on the test's own thread.
  ASSERT_EQ(r.clip.readers.size(), 1u);
  EXPECT_EQ(r.clip.readers[0], std::this_thread::get_id());
  EXPECT_EQ(svc.ReadClipboard(), "from a task") << "on the main thread at once";

  // Work the window drops (it is closing) answers empty instead of waiting.
  r.win.posting = false;
  // Joined without running posted work, so the test would hang if the dropped call went on
  // waiting.
  std::thread([&] { got = svc.ReadClipboard(); }).join();
  EXPECT_EQ(got, "");
  // On the main thread nothing has to be posted, so the answer still arrives.
  EXPECT_EQ(svc.ClipboardFormats(), std::vector<transfer::Format>{"text/plain"});
}

TEST(UIHost, TheServicesOfAClosedWindowDoNothing) {
  // On the heap, so the window can be destroyed while the services taken from it are still in use.
  auto r = std::make_unique<rig<>>();
  r->clip.text = "secret";
  Services svc = r->host->runtime().publicCtx.Services();
  int invalidations = r->win.invalidations;
  r->win.conn->Detach();
  EXPECT_EQ(svc.ReadClipboard(), "");
  svc.WriteClipboard("x");
  svc.Invalidate();
  svc.OpenURL("https://example.com");
  EXPECT_TRUE(svc.ClipboardFormats().empty());
  EXPECT_EQ(r->clip.text, "secret");
  EXPECT_EQ(r->win.invalidations, invalidations);
  EXPECT_TRUE(r->host->detached);
  EXPECT_TRUE(r->host->runtime().closed);
  EXPECT_EQ(r->host->soft.Image.W, 0);
  r->sched.Advance(5s);
  // `run` returns how much posted work it ran; none after five seconds means that detaching
  // stopped the idle timer too.
  EXPECT_EQ(r->win.run(), 0) << "no timers left";
  r.reset();
  // The services outlive the host and must notice that it is gone instead of reaching into it.
  EXPECT_EQ(svc.ReadClipboard(), "") << "the window is gone";
}

TEST(UIHost, DeveloperHooksStayUnsetOutsideDevelopmentTools) {
  {
    rig r;
    EXPECT_FALSE(r.win.conn->ToggleDevTools);
    EXPECT_FALSE(vexa::surface::Automate) << "nothing installs the automation hook";
  }
  // Put together without the rig, because the developer flag must be set on the connection before
  // the host attaches.
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  richSurface s;
  fakeWindow win(&s);
  win.conn->DevTools = true;
  auto h = windowHost::attach([](Context&) {}, win.conn, {&clock, &sched});
  // Stops the test here if the hook is missing, since calling an empty function would throw.
  ASSERT_TRUE(win.conn->ToggleDevTools);
  EXPECT_TRUE(h->runtime().insp.enabled);
  win.conn->ToggleDevTools();
  EXPECT_TRUE(h->runtime().insp.open);
  // There is no rig to detach this host, so the test does it while the surface and clock are
  // alive.
  win.conn->Detach();
}

// The host remembers the placements it last sent and compares, so a frame that moves no web view
// costs the platform nothing.
TEST(UIHost, UnchangedWebViewPlacementsAreNotSentAgain) {
  struct view final : vexa::surface::WebView {
    platform::WebView* native;
    platform::WebView* SurfaceWebView(const vexa::surface::Conn&) override { return native; }
  };
  rig r;
  view a, gone;
  // Serves as a pointer that is not null; nothing in the test reads through it.
  a.native = reinterpret_cast<platform::WebView*>(0x10);
  gone.native = nullptr;
  std::vector<placedWebView> list{{&a, {0, 0, 10, 10}, {0, 0, 10, 10}, {}}, {&gone, {}, {}, {}}};
  r.host->placeWebViews(list);
  r.host->placeWebViews(list);
  ASSERT_EQ(r.surface.placements.size(), 1u);
  EXPECT_EQ(r.surface.placements[0].size(), 1u) << "a view without a platform view is dropped";
  // A change of one width is enough for the list to be sent again.
  list[0].frame.W = 20;
  r.host->placeWebViews(list);
  EXPECT_EQ(r.surface.placements.size(), 2u);
}

}  // namespace
}  // namespace vexa::ui
