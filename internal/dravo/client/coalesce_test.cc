/*
 * Drives the wait-then-act loop on a worker thread while the test thread moves a manual clock, so
 * a 30 ms window is checked without sleeping through it. A test wakes the loop, waits until a
 * timer is pending, and then advances the clock. Advancing before the timer exists would leave the
 * window open longer than the test expects.
 */
#include "internal/dravo/client/coalesce.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/clock.h"
#include "base/testutil/testutil.h"
#include "base/timer.h"

namespace dravo::client {
namespace {

using namespace std::chrono_literals;
using base::testutil::Eventually;

class CoalescerTest : public ::testing::Test {
 protected:
  void Start(std::function<void()> extra = nullptr) {
    worker_ = std::thread([this, extra] {
      c_.Run(sched_, [&] {
        ++runs_;
        if (extra) extra();
      });
    });
  }
  // The loop returns only once closed, so closing comes before the join. A test that joined the
  // worker itself leaves nothing to join here.
  void TearDown() override {
    c_.Close();
    if (worker_.joinable()) worker_.join();
  }
  // A window is open once its timer waits on the manual clock.
  bool windowOpen() {
    return Eventually([&] { return sched_.Pending() == 1; }, 10s);
  }
  bool runsReach(int n) {
    return Eventually([&] { return runs_.load() == n; }, 10s);
  }

  base::FakeClock clock_;
  base::ManualScheduler sched_{clock_};
  coalescer c_{30ms};
  std::atomic<int> runs_{0};
  std::thread worker_;
};

TEST_F(CoalescerTest, WakeUpsOfOneWindowGiveOneRun) {
  Start();
  c_.Wake();
  ASSERT_TRUE(windowOpen());
  // Five more wake-ups 5 ms apart, all inside the first window.
  for (int i = 0; i < 5; ++i) {
    sched_.Advance(5ms);
    c_.Wake();
  }
  EXPECT_EQ(runs_.load(), 0);
  // Five steps of 5 ms plus this one make the 30 ms: wake-ups that joined the window did not
  // extend it.
  sched_.Advance(5ms);
  ASSERT_TRUE(runsReach(1));
  EXPECT_EQ(sched_.Pending(), 0u);
  // The next wake-up opens a window of its own, which runs only when it has passed.
  c_.Wake();
  ASSERT_TRUE(windowOpen());
  sched_.Advance(29ms);
  EXPECT_EQ(runs_.load(), 1);
  sched_.Advance(1ms);
  ASSERT_TRUE(runsReach(2));
}

TEST_F(CoalescerTest, WakeUpDuringTheWorkOpensTheNextWindow) {
  std::atomic<bool> inWork{false}, release{false};
  Start([&] {
    // The count is raised before this runs, so the first run sees 1 and blocks, and the second
    // returns at once.
    if (runs_.load() > 1) return;
    inWork = true;
    while (!release.load()) std::this_thread::yield();
  });
  c_.Wake();
  ASSERT_TRUE(windowOpen());
  sched_.Advance(30ms);
  ASSERT_TRUE(Eventually([&] { return inWork.load(); }, 10s));
  // The loop cleared its wake-up flag before starting the work, so this one survives until the
  // work returns.
  c_.Wake();
  release = true;
  ASSERT_TRUE(windowOpen());
  sched_.Advance(30ms);
  ASSERT_TRUE(runsReach(2));
}

TEST_F(CoalescerTest, CloseEndsTheLoopAndDropsTheWindow) {
  Start();
  c_.Wake();
  ASSERT_TRUE(windowOpen());
  c_.Close();
  worker_.join();
  EXPECT_EQ(sched_.Pending(), 0u);
  sched_.Advance(1s);
  EXPECT_EQ(runs_.load(), 0);
  c_.Wake();  // ignored once closed
  EXPECT_FALSE(c_.TakeWake());
  EXPECT_TRUE(c_.Closed());
}

TEST(Coalescer, TakeWakeReportsAndClears) {
  coalescer c(30ms);
  EXPECT_FALSE(c.TakeWake());
  c.Wake();
  c.Wake();
  EXPECT_TRUE(c.TakeWake());
  EXPECT_FALSE(c.TakeWake());
}

}  // namespace
}  // namespace dravo::client
