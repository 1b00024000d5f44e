// The Metal renderer's frame logic against a fake device and layer: whole, partial and skipped
// frames, two frames in flight, the sticky error, buffers, the sync and async present paths,
// pipelines and their worker, texture sweeps, backdrop headroom and the idle trim.

#include "vexa/internal/gpu/metal/renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "base/testutil/testutil.h"
#include "vexa/internal/gpu/metal/fake_test.h"

namespace vexa::gpu::metal {
namespace {

using scene::Op;
using testing::FakeDevice;
using testing::FakeLayer;

Op fill(scene::Rect r, scene::Color c = {200, 200, 200, 255}) { return {.Kind = scene::OpFill, .Rect = r, .Color = c}; }

// The fakes are declared before r, so they outlive the renderer, which borrows the device and the
// layer and does not own them.
struct Rig {
  FakeDevice dev;
  FakeLayer layer;
  base::FakeClock clock;
  std::vector<std::chrono::nanoseconds> trims;
  std::unique_ptr<Renderer> r;
  scene::Scene s;
  // With syncPipes false, specialized pipelines are built on the worker, and a frame may be drawn
  // before its own are ready.
  explicit Rig(bool syncPipes = true) {
    r = *Renderer::New(&dev, &layer, {.Clock = &clock, .ScheduleTrim = [this](auto d) { trims.push_back(d); }});
    r->Pipes().sync = syncPipes;
    s.Reset(400, 300, {255, 255, 255, 255});
    s.Ops = {fill({0, 0, 400, 300}), fill({10, 10, 20, 20}, {255, 0, 0, 255})};
  }
  void render() { ASSERT_TRUE(r->Render(s).has_value()); }
  // A change far from everything else.
  void nudge(int i = 1) { s.Ops[size_t(i)].Color.G++; }
  bool logHas(const std::vector<std::string>& log, const std::string& what) {
    return std::find(log.begin(), log.end(), what) != log.end();
  }
};

TEST(Frames, WholeUnchangedAndHoles) {
  Rig g;
  EXPECT_FALSE(Renderer::New(&g.dev, nullptr).has_value());
  g.render();
  EXPECT_EQ(g.layer.fits, 1);
  EXPECT_EQ(g.layer.presented, 1) << "a frame that fits the layer presents with the transaction";
  EXPECT_TRUE(g.layer.withTransaction);
  auto log = g.dev.takeLog();
  EXPECT_TRUE(g.logHas(log, "begin 9101 load 2")) << "a whole frame clears";
  EXPECT_EQ(g.r->Redrew(), redrewWhole);
  EXPECT_EQ(g.r->FrameInfo(), g.r->Window().b.Summary());
  int commits = g.dev.commits;
  g.render();
  EXPECT_EQ(g.r->Redrew(), redrewNothing);
  EXPECT_EQ(g.r->FrameInfo(), "unchanged");
  // An unchanged scene must not reach the GPU at all: the commit count stays where the first frame
  // left it.
  EXPECT_EQ(g.dev.commits, commits);
  g.s.Ops.push_back({.Kind = scene::OpHole, .Rect = {50, 50, 10, 10}});
  g.render();
  g.render();
  // The first of the two commits comes from the added hole, the second from an identical scene,
  // which would have been skipped without it.
  EXPECT_EQ(g.dev.commits, commits + 2) << "holes draw even when nothing changed";
  scene::Scene empty;
  empty.Reset(0, 0, {});
  EXPECT_TRUE(g.r->Render(empty).has_value());
}

TEST(Frames, PartialRedrawsFollowTheDrawablesAges) {
  Rig g;
  g.render();  // drawable 9001, whole
  for (int i = 0; i < 3; i++) {
    g.nudge();
    g.render();
  }
  // Frames 2 and 3 met new drawables; frame 4 is back on 9001, whose damage is known.
  EXPECT_EQ(g.r->Redrew(), redrewPart);
  // The changed square covers 10 to 30 on both axes. The redrawn area reaches two pixels further
  // on each side, 8 to 32, hence 24×24 here and the edges 8,8,32,32 in the scissor below.
  EXPECT_EQ(g.r->FrameInfo().rfind("redrew 24×24 at 8,8, ", 0), 0u) << g.r->FrameInfo();
  auto log = g.dev.takeLog();
  EXPECT_TRUE(g.logHas(log, "begin 9101 load 1")) << "a partial frame loads the drawable";
  EXPECT_TRUE(g.logHas(log, "scissor 8,8,32,32"));
  // Two changes far apart: a batch meeting both areas is drawn once per area.
  g.s.Ops.push_back(fill({300, 200, 10, 10}, {0, 0, 255, 255}));
  // Each round renders first and changes both squares afterwards, so the next frame has damage in
  // two distant places. The changes of the last round are not rendered.
  for (int i = 0; i < 3; i++) g.render(), g.nudge(), g.s.Ops[2].Color.R++;
  log = g.dev.takeLog();
  int draws = 0;
  for (const auto& l : log) draws += l.rfind("draw ", 0) == 0;
  EXPECT_GE(draws, 4);
  // The variable is set only while the second rig is constructed, so the switch has to be read
  // there. The frames drawn after unsetenv must still be whole.
  setenv("VEXA_PARTIAL", "0", 1);
  Rig off;
  unsetenv("VEXA_PARTIAL");
  off.render();
  for (int i = 0; i < 3; i++) off.nudge(), off.render();
  EXPECT_EQ(off.r->Redrew(), redrewWhole);
}

TEST(Frames, InstanceBuffersAndSlots) {
  Rig g;
  g.s.Ops.clear();
  for (int i = 0; i < 100; i++) g.s.Ops.push_back(fill({float(i % 20) * 20, float(i / 20) * 20, 10, 10}, {0, 0, 0, 100}));
  g.render();
  // Growth by half would give 150 for 100 instances; the expected 1024 shows that small buffers
  // start larger than that.
  EXPECT_EQ(g.r->InstanceCapacity(0), 1024);
  g.s.Ops.clear();
  // 40 columns at 10 px and 50 rows at 6 px end at 395 and 299, so the 2000 fills lie inside the
  // 400×300 scene without overlapping.
  for (int i = 0; i < 2000; i++) g.s.Ops.push_back(fill({float(i % 40) * 10, float(i / 40) * 6, 5, 5}, {0, 0, 0, 100}));
  g.render();
  EXPECT_EQ(g.r->InstanceCapacity(1), 3000) << "3n/2 for 2000 instances";
  // The third frame reuses slot 0: it waits for the first frame's command buffer.
  Handle first = g.dev.commandBuffers[0], second = g.dev.commandBuffers[1];
  g.s.Ops[0].Color.B++;
  g.render();
  ASSERT_FALSE(g.dev.waited.empty());
  EXPECT_EQ(g.dev.waited.back(), first);
  // The second frame failed on the GPU: the frame that waits for it reports it, for good.
  g.dev.failing.insert(second);
  // The colour changes before each of these renders because an unchanged scene commits no frame.
  // This fourth frame takes slot 1 again and so meets the failed second buffer.
  g.s.Ops[0].Color.B++;
  auto r = g.r->Render(g.s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "metal: a frame failed: boom");
  g.s.Ops[0].Color.B++;
  auto again = g.r->Render(g.s);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Message(), "metal: a frame failed: boom");
}

TEST(Frames, AsyncFramesWaitForTheirDrawable) {
  Rig g;
  std::deque<std::function<void()>> posted;
  std::mutex mu;
  // The post function is called from the presenter's thread once a fetch ends, so the queue needs
  // its own mutex.
  g.r->SetPost([&](std::function<void()> f) {
    std::lock_guard l(mu);
    posted.push_back(std::move(f));
  });
  g.render();  // sync: the layer was fitted
  // From here the layer hands out one drawable per permit.
  g.layer.block = true;
  g.layer.release();
  g.nudge();
  g.render();  // async: takes the permit on the main thread, then prefetches the next
  g.nudge();
  g.render();  // the prefetch is still waiting: the frame is prepared and stashed
  int wakes = 0;
  EXPECT_FALSE(g.r->Ready([&] { wakes++; }));
  g.layer.release();
  ASSERT_TRUE(base::testutil::Eventually([&] {
    std::lock_guard l(mu);
    return !posted.empty();
  }));
  std::function<void()> finish;
  {
    std::lock_guard l(mu);
    finish = std::move(posted.front());
    posted.pop_front();
  }
  int presents = g.dev.presents;
  // Run on the test's thread, which plays the main thread, and outside mu, since a post made from
  // within would lock mu again.
  finish();
  EXPECT_EQ(wakes, 1) << "woken exactly once when the pending frame is presented";
  EXPECT_EQ(g.dev.presents, presents + 1);
  EXPECT_TRUE(g.r->Ready([] {}));
  // Tearing down the presenter waits out a running fetch, so the layer has to stop blocking first
  // or the test would hang. Release is called explicitly while posted and mu still exist: the post
  // function captures them by reference, and they are destroyed before g.
  g.layer.block = false;
  g.layer.release();
  g.r->Release();
}

TEST(Pipelines, WarmSetAndKeys) {
  EXPECT_EQ(warmSet(formatBGRA8).size(), 20u);
  EXPECT_EQ(warmSet(formatRGBA16F).size(), 12u);
  // 0x12 | 1 is 0x13: the lowest bit marks the general class, which has no specialized pipeline,
  // whatever other bits are set.
  EXPECT_FALSE(specializable({formatBGRA8, 0x12 | 1, false, blendOver}));
  EXPECT_FALSE(specializable({formatRGBA16F, 8, false, blendOver})) << "no shadow pipelines on wide targets";
  EXPECT_FALSE(specializable({formatBGRA8, 128, false, blendOver}));
  EXPECT_TRUE(specializable({formatBGRA8, 2, true, blendNone}));
  EXPECT_TRUE(classConstant(ClassGeneral, 0));
  EXPECT_TRUE(classConstant(ClassPlain, 2));
  EXPECT_FALSE(classConstant(ClassPlain, 3));
  FakeDevice dev;
  pipeState ps(dev, dev.ID);
  ps.sync = true;
  formatPipes f;
  f.format = formatRGBA16F;
  ASSERT_EQ(ps.makePipelines(f), "");
  EXPECT_EQ(f.opaque, f.pipeline) << "wide targets always blend";
  EXPECT_EQ(ps.pipeFor(f, 4, false, blendNone), ps.pipeFor(f, 4, false, blendOver));
  EXPECT_EQ(ps.pipeFor(f, 8, false, blendOver), f.pipeline);
  EXPECT_EQ(ps.pipeFor(f, 0x13, false, blendOver), f.pipeline) << "the general bit";
  // The failure must stay confined to this class: it is counted once, and class 2 below still gets
  // a pipeline of its own.
  dev.failingClasses.insert(64);
  EXPECT_EQ(ps.pipeFor(f, 64, false, blendOver), f.pipeline) << "a failed build draws with the general pipeline";
  EXPECT_EQ(ps.failed(), 1);
  EXPECT_NE(ps.pipeFor(f, 2, false, blendOver), f.pipeline);
  ps.releasePipelines(f);
}

TEST(Pipelines, BatchesDrawWithTheGeneralPipelineUntilTheirsIsBuilt) {
  Rig g(false);
  std::mutex gate;
  // Locked before the first frame, so the worker stops in beforeBuild and the frame has to be
  // drawn without its specialized pipeline.
  gate.lock();
  g.r->Pipes().beforeBuild = [&](const PipeKey&) {
    std::lock_guard l(gate);
  };
  g.s.Ops = {fill({10, 10, 20, 20}), fill({40, 10, 20, 20})};  // one batch of plain fills
  g.render();
  EXPECT_NE(g.r->FrameInfo().find(", 1 batches awaiting specialized pipelines"), std::string::npos) << g.r->FrameInfo();
  gate.unlock();
  // 20 is the size of the BGRA8 warm set checked in the test above, so the wait lasts until that
  // many builds are done.
  ASSERT_TRUE(base::testutil::Eventually([&] { return g.r->Pipes().built() >= 20; }));
  // Without a change the frame could be reported as "unchanged", which lacks the word "awaiting"
  // too, and the check would pass without drawing.
  g.nudge(0);
  g.render();
  EXPECT_EQ(g.r->FrameInfo().find("awaiting"), std::string::npos) << g.r->FrameInfo();
  g.r->Release();
}

TEST(Presenter, NextDrawableOnItsOwnThread) {
  FakeLayer layer;
  layer.block = true;
  presenter p;
  p.start(&layer);
  std::atomic<int> wakes{0};
  EXPECT_FALSE(p.ready([&] { wakes++; })) << "fetching";
  layer.release();
  Handle d = p.take();
  EXPECT_NE(d, 0u);
  EXPECT_TRUE(p.ready([] {}));
  // run notifies the waiters before it calls the wake function, so take can return first. The
  // count is therefore atomic and polled.
  EXPECT_TRUE(base::testutil::Eventually([&] { return wakes.load() == 1; }));
  p.start(&layer);
  layer.release();
  p.drain();
  // drain emptied the slot and no fetch is running, so take returns 0 at once instead of blocking.
  EXPECT_EQ(p.take(), 0u);
  p.stop();
}

TEST(Textures, SweepsBackdropHeadroomStopsAndTrim) {
  Rig g;
  scene::Image pic(4, 4);
  g.s.Ops.push_back({.Kind = scene::OpImage, .Rect = {50, 50, 8, 8}, .Image = &pic, .Src = {0, 0, 4, 4}});
  g.render();
  EXPECT_EQ(g.r->ImageTextures(), 1u);
  g.s.Ops.pop_back();
  // Unused for more than 240 frames, the image loses its texture at the next sweep (every
  // 120th frame).
  while (g.r->Frame() < 360) g.nudge(), g.render();
  EXPECT_EQ(g.r->ImageTextures(), 0u);
  // Backdrop textures: 25 % headroom, never smaller.
  scene::Effect frost{.Name = "frost", .Backdrop = true};
  g.s.Effects = {{.Effect = &frost}};
  struct Case {
    float w;
    std::pair<int, int> want;
  };
  // The backdrops needed are 100, 110 and 130 wide and 40 high. 100 + 25 gives 125 and 40 + 10
  // gives 50; 110 still fits in 125; 130 + 32 gives 162, while the height stays at 50.
  for (Case c : {Case{98, {125, 50}}, Case{108, {125, 50}}, Case{128, {162, 50}}}) {
    g.s.Ops = {fill({0, 0, 400, 300}), {.Kind = scene::OpEffect, .Rect = {100, 100, c.w, 38}, .Start = 0}};
    g.render();
    EXPECT_EQ(g.r->BackdropTextureSize(), c.want) << c.w;
  }
  // Idle: armed after a presented frame, trimmed 2 s after the last one.
  ASSERT_FALSE(g.trims.empty());
  EXPECT_EQ(g.trims.front(), std::chrono::seconds(2));
  g.clock.Advance(std::chrono::seconds(1));
  g.r->TrimIfIdle();
  EXPECT_FALSE(g.r->Trimmed());
  // One of the two seconds has passed since the last frame, so the timer is armed again for the
  // remaining second.
  EXPECT_EQ(g.trims.back(), std::chrono::seconds(1));
  g.clock.Advance(std::chrono::seconds(1));
  // Exactly two seconds have now passed. Nothing remains, and a remainder of zero already trims.
  g.r->TrimIfIdle();
  EXPECT_TRUE(g.r->Trimmed());
  EXPECT_EQ(g.layer.w, 1) << "the drawable shrinks to 1 × 1";
  int fits = g.layer.fits;
  g.render();
  EXPECT_EQ(g.layer.fits, fits + 1);
  // Trimming resets the ages and the differ, so there is nothing left to base a partial redraw on.
  EXPECT_EQ(g.r->Redrew(), redrewWhole);
  EXPECT_FALSE(g.r->Trimmed());
}

TEST(Frames, WideAndEffectUniforms) {
  Rig g;
  g.layer.extended = false;
  EXPECT_FALSE(g.r->SetWide(true));
  // Asking a second time must give the same refusal from a layer without extended range.
  EXPECT_FALSE(g.r->SetWide(true));
  // The two uniform sizes sit on either side of maxBytes, the largest block that is still passed
  // inline.
  scene::ShaderLayout big{{0}, 4096}, bigger{{0}, 4097};
  scene::Effect a{.Name = "a", .Shader = &big}, b{.Name = "b", .Shader = &bigger};
  g.s.Words = {1};
  g.s.Effects = {{.Effect = &a, .Uniforms = {0, 1}}, {.Effect = &b, .Uniforms = {0, 1}}};
  g.s.Ops.push_back({.Kind = scene::OpEffect, .Rect = {100, 100, 50, 50}, .Start = 0});
  g.s.Ops.push_back({.Kind = scene::OpEffect, .Rect = {200, 100, 50, 50}, .Start = 1});
  g.render();
  auto log = g.dev.takeLog();
  EXPECT_TRUE(g.logHas(log, "bytes 4096")) << "up to 4096 bytes inline";
  EXPECT_TRUE(g.logHas(log, "buffer")) << "4097 through a buffer";
}

}  // namespace
}  // namespace vexa::gpu::metal
