#include "vexa/internal/linux/pacing.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace vexa::gtkb {
namespace {

using namespace std::chrono_literals;

TEST(RefreshInterval, RatesAndTheirIntervals) {
  struct Case {
    double rate;
    int fps;
  } cases[] = {{0, 60}, {-5, 60}, {24, 30}, {29.9, 30}, {30, 30}, {59.94, 59}, {60, 60}, {120, 120}};
  for (const auto& c : cases) {
    EXPECT_EQ(refreshInterval(c.rate), std::chrono::nanoseconds(1000000000LL / c.fps)) << c.rate;
  }
}

// A surface as the pacer sees it, recording what it is asked to do.
class fakeSurface : public pacerHost {
 public:
  bool link = true, shown = true, gone = false, putOff = false;
  double rate = 60;
  std::vector<std::string> log;
  std::deque<std::function<void()>> posted;

  bool hasLink() override { return link; }
  void startLink() override { log.push_back("start"); }
  void pauseLink() override { log.push_back("pause"); }
  bool visible() override { return shown; }
  double refreshRate() override { return rate; }
  bool closed() override { return gone; }
  void post(std::function<void()> fn) override {
    log.push_back("post");
    posted.push_back(std::move(fn));
  }
  void startTimer(base::Duration d) override {
    log.push_back("timer " + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(d).count()) + "us");
  }
  bool frame(bool paced) override {
    log.push_back(paced ? "frame paced" : "frame");
    if (during) during();
    return putOff;
  }
  // What the content does inside its frame.
  std::function<void()> during;
  void runPosted() {
    while (!posted.empty()) {
      auto fn = std::move(posted.front());
      posted.pop_front();
      fn();
    }
  }
  std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

class Pacing : public ::testing::Test {
 protected:
  base::FakeClock clock;
  fakeSurface s;
  pacer p{s, clock};

  // A frame drawn "now" from a posted draw that put pixels on the screen, so that later
  // requests count from it.
  void drawOnce() {
    p.request();
    s.during = [this] { p.presented(); };
    s.runPosted();
    s.during = nullptr;
    s.take();
  }
};

TEST_F(Pacing, AfterAPauseAVisibleSurfaceDrawsAtTheNextTurn) {
  p.request();
  EXPECT_EQ(s.take(), (Log{"post"}));
  p.request();  // one posted draw at a time
  EXPECT_EQ(s.take(), Log{});
  s.runPosted();
  EXPECT_EQ(s.take(), (Log{"frame"}));
  EXPECT_FALSE(p.soon());
}

TEST_F(Pacing, ARequestSoonAfterAFrameStartsTheLinkAndTheTickDraws) {
  drawOnce();
  clock.Advance(10ms);
  p.request();
  EXPECT_EQ(s.take(), (Log{"start"}));
  EXPECT_TRUE(p.linkRunning());
  EXPECT_TRUE(p.due());
  p.request();  // while the link runs: only due
  p.request();
  EXPECT_EQ(s.take(), Log{});
  p.tick();
  EXPECT_EQ(s.take(), (Log{"frame paced"}));
  p.tick();  // nothing due: the link pauses
  EXPECT_EQ(s.take(), (Log{"pause"}));
  EXPECT_FALSE(p.linkRunning());
}

TEST_F(Pacing, WithinARefreshOfAPresentTheLinkStartsAfterItARequestDrawsSoon) {
  drawOnce();
  clock.Advance(refreshInterval(60) - 1us);
  p.request();
  EXPECT_EQ(s.take(), (Log{"start"}));
  p.tick();
  p.tick();
  EXPECT_EQ(s.take(), (Log{"frame paced", "pause"}));
  clock.Advance(1us);  // a whole refresh after the present
  p.request();
  EXPECT_EQ(s.take(), (Log{"post"}));
}

// A key handled in a frame that changes nothing on the screen, then the program's echo: the
// echo is drawn at the next turn too, not at the next refresh.
TEST_F(Pacing, AFrameThatPresentedNothingLeavesTheNextRequestDrawnSoon) {
  drawOnce();
  clock.Advance(1s);
  p.request();
  s.runPosted();  // presents nothing
  clock.Advance(1ms);
  p.request();
  EXPECT_EQ(s.take(), (Log{"post", "frame", "post"}));
  s.during = [this] { p.presented(); };
  s.runPosted();
  clock.Advance(1ms);
  p.request();  // more output straight after: to the refresh
  EXPECT_EQ(s.take(), (Log{"frame", "start"}));
}

// What a frame asks for keeps to the refresh even after a long pause: an animation's steps
// come from the link, never from posted draws.
TEST_F(Pacing, ARequestInsideAFrameStartsTheLink) {
  drawOnce();
  clock.Advance(1s);
  int asked = 0;
  s.during = [&] {
    if (asked++ < 2) p.request();
  };
  p.frameNow(false);
  EXPECT_EQ(s.take(), (Log{"frame", "start"}));
  EXPECT_TRUE(p.due());
  p.tick();
  p.tick();
  p.tick();
  EXPECT_EQ(s.take(), (Log{"frame paced", "frame paced", "pause"}));
  EXPECT_TRUE(s.posted.empty());
}

TEST_F(Pacing, AnOccludedSurfaceDrawsSoonOnlyBeforeItsFirstFrame) {
  s.shown = false;
  p.request();
  EXPECT_EQ(s.take(), (Log{"post"}));
  s.runPosted();
  s.take();
  p.firstFrame();
  clock.Advance(1s);
  p.request();
  EXPECT_EQ(s.take(), (Log{"start"}));
}

TEST_F(Pacing, AStaleQueuedFrameIsDropped) {
  p.request();
  EXPECT_EQ(s.take(), (Log{"post"}));
  p.frameNow(false);  // FrameNow of the content before the queued draw runs
  s.take();
  s.runPosted();
  EXPECT_EQ(s.take(), Log{});
  EXPECT_FALSE(p.soon());
}

TEST_F(Pacing, APutOffPacedFrameIsRetriedOnEveryTick) {
  drawOnce();
  clock.Advance(5ms);
  p.request();
  s.take();
  s.putOff = true;
  p.tick();
  EXPECT_TRUE(p.deferred());
  p.tick();  // not due, but deferred: tried again
  EXPECT_EQ(s.take(), (Log{"frame paced", "frame paced"}));
  s.putOff = false;
  p.tick();
  EXPECT_FALSE(p.deferred());
  p.tick();
  EXPECT_EQ(s.take(), (Log{"frame paced", "pause"}));
}

TEST_F(Pacing, UnpacedFramesAreNeverDeferred) {
  s.putOff = true;
  p.frameNow(false);
  EXPECT_FALSE(p.deferred());
}

TEST_F(Pacing, WithoutALinkOneTimerPacesTheFrames) {
  s.link = false;
  drawOnce();
  clock.Advance(5ms);
  p.request();
  EXPECT_EQ(s.take(), (Log{"timer 11666us"}));
  p.request();  // a timer is pending
  EXPECT_EQ(s.take(), Log{});
  p.timer();
  EXPECT_EQ(s.take(), (Log{"frame"}));
  EXPECT_FALSE(p.timing());
  clock.Advance(refreshInterval(60));
  p.request();
  EXPECT_EQ(s.take(), (Log{"post"}));
}

TEST_F(Pacing, ANewSizeIsDrawnByThePaintNotByTheTick) {
  drawOnce();
  clock.Advance(5ms);
  p.request();
  s.take();
  p.resized();
  p.tick();  // due, but a paint for the new size is coming
  EXPECT_EQ(s.take(), Log{});
  p.paint();
  EXPECT_EQ(s.take(), (Log{"frame"}));
  p.paint();  // the size is drawn: painting shows what is there
  EXPECT_EQ(s.take(), Log{});
}

TEST_F(Pacing, AClosedSurfaceDrawsNothing) {
  p.request();
  s.gone = true;
  s.runPosted();  // a draw posted before the window closed
  p.request();
  p.frameNow(false);
  EXPECT_EQ(s.take(), (Log{"post"}));
}

TEST(PacingLifetime, ADrawPostedBeforeTheSurfaceWentDoesNothing) {
  base::FakeClock clock;
  fakeSurface s;
  {
    pacer p(s, clock);
    p.request();
  }
  s.runPosted();
  EXPECT_EQ(s.take(), (Log{"post"}));
}

}  // namespace
}  // namespace vexa::gtkb
