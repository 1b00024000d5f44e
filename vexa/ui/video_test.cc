/*
 * Tests the player against a scripted decoder and a window whose clock is moved by hand. Each
 * decoded frame carries its number in its pixels, so reading one byte of the bitmap tells which
 * frame is on show. The decode task runs on a real thread, so a test first waits for the queue to
 * fill, then advances the clock and runs a frame. Skipping that wait could leave a due frame
 * undecoded and the old one still showing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/testutil/testutil.h"
#include "vexa/ui/paint_test.h"
#include "vexa/ui/video.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::paintWindow;

// Frames of 2 × 2 pixels whose first byte is the frame number, with scripted durations; it
// counts what the player's task asked of it, so tests wait for the task instead of the time.
struct script {
  // Guards the counters, which the decode task and the test both use. The durations are set before
  // the player exists and only read afterwards.
  std::mutex mu;
  std::condition_variable changed;
  int nexts = 0, rewinds = 0, closes = 0;
  std::vector<base::Duration> durations;

  void bump(int& what) {
    std::lock_guard lock(mu);
    what++;
    changed.notify_all();
  }
  int count(int& what) {
    std::lock_guard lock(mu);
    return what;
  }
  // True once the counter reached n (false after 10 s: the task never got there).
  bool waitFor(int& what, int n) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 10s, [&] { return what >= n; });
  }
};

class scripted final : public VideoDecoder {
 public:
  explicit scripted(std::shared_ptr<script> s) : s_(std::move(s)), pix_(16, 0) {}
  base::Result<VideoFrame> Next() override {
    if (at_ >= s_->durations.size()) {
      // The call that finds the end is counted too, so nexts can exceed the number of frames.
      s_->bump(s_->nexts);
      return base::Err(EndOfStream());
    }
    // Frame numbers start at 1. The same 16 bytes serve every frame, so the player has to copy
    // them before the next call.
    std::fill(pix_.begin(), pix_.end(), static_cast<uint8_t>(at_ + 1));
    VideoFrame f{scene::PixelView{pix_.data(), 2, 2, 8, scene::PixelFormat::RGBA}, s_->durations[at_++]};
    s_->bump(s_->nexts);
    return f;
  }
  base::Status Rewind() override {
    at_ = 0;
    s_->bump(s_->rewinds);
    return base::Ok();
  }
  void Close() override { s_->bump(s_->closes); }

 private:
  std::shared_ptr<script> s_;
  std::vector<uint8_t> pix_;
  size_t at_ = 0;
};

struct playing {
  explicit playing(std::vector<base::Duration> durations) : s(std::make_shared<script>()) {
    s->durations = std::move(durations);
    auto p = NewVideoPlayer(std::make_unique<scripted>(s));
    EXPECT_TRUE(p);
    player = std::move(*p);
  }
  ~playing() {
    // Close returns before the decoder is closed, so the wait lets the decode task finish before
    // the test moves on. A test that already closed the player passes straight through.
    player->Close();
    s->waitFor(s->closes, 1);
  }
  std::shared_ptr<script> s;
  std::unique_ptr<VideoPlayer> player;
  // The frame number the element's bitmap shows.
  int shown() const { return player->bitmap.image()->Pix[0]; }
  // Waits for the decode task to have queued n frames (or the end).
  bool queued(size_t n) {
    return base::testutil::Eventually([&] { return player->queued() >= n; });
  }
};

TEST(UIVideo, PlaysToTheEndWithoutLoop) {
  playing v({100ms, 50ms, 200ms});
  paintWindow win([&](Context& ctx) { Video(ctx, v.player.get()).Size(20, 20); });
  win.frame();
  EXPECT_EQ(v.shown(), 1);
  // Frames 2 and 3 fill the queue; the end can only follow once a frame is taken.
  ASSERT_TRUE(v.queued(2)) << "the task decodes two frames ahead";
  EXPECT_EQ(win.rt.wakeAt, win.clock.Now() + 100ms) << "the window wakes when the next frame is due";
  win.clock.Advance(100ms);
  win.frame();
  // The position reaches 100 ms, exactly the end of frame 1, and that is enough to move on. Frame
  // 2 then lasts until 150 and frame 3 until 350.
  EXPECT_EQ(v.shown(), 2);
  win.clock.Advance(50ms);
  win.frame();
  EXPECT_EQ(v.shown(), 3);
  EXPECT_TRUE(v.player->Playing());
  ASSERT_TRUE(v.queued(1)) << "the end";
  win.clock.Advance(200ms);
  win.frame();
  EXPECT_FALSE(v.player->Playing()) << "the end, without loop";
  EXPECT_FALSE(v.player->Err());
  EXPECT_EQ(v.shown(), 3) << "the last frame stays";

  v.player->Play();
  // No time has passed since the restart, so the position is 0 and the first frame is due for its
  // full 100 ms.
  win.frame();
  EXPECT_EQ(v.shown(), 1) << "Play restarts at the kept first frame, not decoded again";
  ASSERT_TRUE(v.queued(2));
  EXPECT_EQ(v.s->count(v.s->rewinds), 1);
  win.clock.Advance(100ms);
  win.frame();
  EXPECT_EQ(v.shown(), 2) << "then plays on, decoded afresh after a rewind";
}

TEST(UIVideo, LoopsBackToTheFirstFrame) {
  playing v({100ms, 100ms});
  v.player->SetLoop(true);
  EXPECT_TRUE(v.player->Loop());
  paintWindow win([&](Context& ctx) { Video(ctx, v.player.get()).Size(20, 20); });
  win.frame();
  ASSERT_TRUE(v.queued(2)) << "the second frame and the first again";
  // The count is stable here: with two frames queued the task blocks while sending a third, and it
  // cannot reach the end again until one is taken.
  EXPECT_EQ(v.s->count(v.s->rewinds), 1);
  win.clock.Advance(100ms);
  win.frame();
  EXPECT_EQ(v.shown(), 2);
  win.clock.Advance(100ms);
  win.frame();
  EXPECT_EQ(v.shown(), 1) << "the first frame follows the last, decoded again";
  EXPECT_TRUE(v.player->Playing());
}

TEST(UIVideo, OcclusionAndPausesStopTheClock) {
  playing v({100ms, 100ms, 100ms});
  paintWindow win([&](Context& ctx) { Video(ctx, v.player.get()).Size(20, 20); });
  bool& occluded = win.fake.occ;  // the window's host answers
  win.frame();
  ASSERT_TRUE(v.queued(2));
  occluded = true;
  win.clock.Advance(60ms);
  // This pass finds the window occluded, but the previous one left the player moving, so the
  // position becomes 60 ms before the clock stops.
  win.frame();  // the 60 ms played before the window was hidden count
  win.clock.Advance(1s);
  win.frame();
  EXPECT_EQ(v.shown(), 1) << "hidden: the position does not move";
  occluded = false;
  // Sets the player moving again without adding time: the last pass was still occluded, so the
  // hidden second is lost.
  win.frame();
  win.clock.Advance(30ms);
  win.frame();
  EXPECT_EQ(v.shown(), 1) << "60 + 30 ms: not yet 100";
  win.clock.Advance(20ms);
  // The position is now 60 + 30 + 20 = 110 ms, past the 100 ms of frame 1.
  win.frame();
  EXPECT_EQ(v.shown(), 2) << "it continues where it stopped";
  v.player->Pause();
  EXPECT_FALSE(v.player->Playing());
  win.clock.Advance(1s);
  win.frame();
  win.clock.Advance(1s);
  win.frame();
  EXPECT_EQ(v.shown(), 2);
}

TEST(UIVideo, ReducedMotionShowsTheFirstFrame) {
  playing v({100ms, 100ms});
  paintWindow win([&](Context& ctx) { Video(ctx, v.player.get()).Size(20, 20); });
  win.fake.prefs.ReduceMotion = true;
  for (int i = 0; i < 5; i++) {
    win.frame();
    win.clock.Advance(100ms);
  }
  EXPECT_EQ(v.shown(), 1);
  // The one call came from NewVideoPlayer. Under reduced motion advance returns before it would
  // start a task.
  EXPECT_EQ(v.s->count(v.s->nexts), 1) << "nothing is decoded besides the first frame";
}

TEST(UIVideo, CloseTwiceAndNoFramesAtAll) {
  playing v({100ms, 100ms});
  paintWindow win([&](Context& ctx) { Video(ctx, v.player.get()).Size(20, 20); });
  win.frame();
  v.player->Close();
  v.player->Close();
  ASSERT_TRUE(v.s->waitFor(v.s->closes, 1)) << "the decoder is closed after its task ends";
  // Play clears the pause, but a closed player stays ended.
  v.player->Play();
  EXPECT_FALSE(v.player->Playing()) << "closed is final";
  win.clock.Advance(1s);
  win.frame();
  EXPECT_EQ(v.s->count(v.s->closes), 1);

  auto none = std::make_shared<script>();
  // With no durations the very first Next reports the end, which NewVideoPlayer turns into an
  // error of its own.
  auto p = NewVideoPlayer(std::make_unique<scripted>(none));
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Message(), "ui: a video of no frames");
}

}  // namespace
}  // namespace vexa::ui
