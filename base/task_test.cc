/*
 * Covers tasks, interruptible sleeps and the ways a Deadline can end. Most deadline tests drive a
 * FakeClock through a ManualScheduler, so time passes only when a test advances it. The sleep
 * tests and the last two deadline tests use real time, with one-hour waits that finish quickly
 * only if the stop gets through.
 */
#include "base/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/timer.h"

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(GoTest, RunsOnATaskThatStopsWhenDropped) {
  std::atomic<bool> saw_stop{false};
  std::thread::id where;
  {
    // Leaving the block requests the stop and joins, so saw_stop and where are final when they are
    // read below.
    std::jthread t = Go([&](std::stop_token st) {
      where = std::this_thread::get_id();
      while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
      saw_stop = true;
    });
  }
  EXPECT_TRUE(saw_stop.load());
  EXPECT_NE(where, std::this_thread::get_id());
}

TEST(SleepForTest, SleepsTheWholeTimeWithoutAStop) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(SleepFor(10ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 10ms);
  EXPECT_TRUE(SleepFor(0s));
  // Zero and negative durations skip the wait and still count as the whole time passed.
  EXPECT_TRUE(SleepFor(-1s));
}

TEST(SleepForTest, StopEndsItEarly) {
  std::stop_source src;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(10ms);
    src.request_stop();
  });
  EXPECT_FALSE(SleepFor(1h, src.get_token()));
  EXPECT_FALSE(SleepFor(1h, src.get_token())) << "already stopped";
}

// The clock is declared first because the scheduler is constructed from it.
struct FakeTime {
  FakeClock clock;
  ManualScheduler sched{clock};
};

TEST(DeadlineTest, ExpiresWhenTheTimeComes) {
  FakeTime ft;
  Deadline d({}, 5s, ft.clock, ft.sched);
  EXPECT_EQ(d.deadline(), ft.clock.Now() + 5s);
  EXPECT_FALSE(d.stop_requested());
  EXPECT_EQ(d.remaining(), 5s);

  ft.sched.Advance(3s);
  EXPECT_FALSE(d.get_token().stop_requested());
  EXPECT_FALSE(d.expired());
  EXPECT_EQ(d.remaining(), 2s);

  ft.sched.Advance(2s);
  EXPECT_TRUE(d.get_token().stop_requested());
  EXPECT_TRUE(d.expired());
  EXPECT_EQ(d.remaining(), 0s);
  ft.sched.Advance(1s);
  EXPECT_EQ(d.remaining(), 0s);
}

TEST(DeadlineTest, ParentStopCancelsWithoutExpiring) {
  FakeTime ft;
  std::stop_source parent;
  Deadline d(parent.get_token(), 5s, ft.clock, ft.sched);
  parent.request_stop();
  EXPECT_TRUE(d.get_token().stop_requested());
  EXPECT_FALSE(d.expired());
  // This passes the 5 s deadline; expiry arriving now finds the cause already set by the parent.
  ft.sched.Advance(10s);
  EXPECT_FALSE(d.expired()) << "the first cause wins";
  EXPECT_EQ(ft.sched.Pending(), 0u) << "no timer left behind once the parent stopped it";
}

TEST(DeadlineTest, StartsStopped) {
  struct Case {
    const char* name;
    Duration timeout;
    bool parent_stopped;
    bool expired;
  };
  // In the last row both causes hold at construction, and expiry wins because the clock is checked
  // before the parent.
  const Case cases[] = {
      {"zero timeout", 0s, false, true},
      {"negative timeout", -1s, false, true},
      {"stopped parent", 5s, true, false},
      {"stopped parent and zero timeout", 0s, true, true},
  };
  for (const Case& c : cases) {
    FakeTime ft;
    std::stop_source parent;
    if (c.parent_stopped) parent.request_stop();
    Deadline d(parent.get_token(), c.timeout, ft.clock, ft.sched);
    EXPECT_TRUE(d.stop_requested()) << c.name;
    EXPECT_EQ(d.expired(), c.expired) << c.name;
    EXPECT_EQ(ft.sched.Pending(), 0u) << c.name;
  }
}

TEST(DeadlineTest, CancelAndScopeEndStopTheToken) {
  FakeTime ft;
  std::stop_token outlived;
  {
    Deadline d({}, 5s, ft.clock, ft.sched);
    outlived = d.get_token();
    // The moved-from d is destroyed at the end of this block as well, holding no state; the token
    // is stopped by the destruction of moved.
    Deadline moved = std::move(d);
    EXPECT_FALSE(outlived.stop_requested()) << "moving keeps the scope open";
  }
  EXPECT_TRUE(outlived.stop_requested());
  EXPECT_EQ(ft.sched.Pending(), 0u);

  Deadline d({}, 5s, ft.clock, ft.sched);
  d.Cancel();
  EXPECT_TRUE(d.stop_requested());
  ft.sched.Advance(10s);
  EXPECT_FALSE(d.expired());
}

TEST(DeadlineTest, ExpiryIsSeenEvenBeforeTheTimerRuns) {
  // The clock has passed the deadline but the scheduler never ran the timer.
  FakeClock clock;
  FakeClock other;
  // This scheduler follows a clock that never advances, so the deadline's timer cannot fire.
  ManualScheduler idle(other);
  Deadline d({}, 1s, clock, idle);
  clock.Advance(2s);
  // The order matters: expired() compares the clock and requests the stop, which the token on the
  // next line then shows. Asked first, the token would still be open.
  EXPECT_TRUE(d.expired());
  EXPECT_TRUE(d.get_token().stop_requested());
}

TEST(DeadlineTest, RealTimeoutStopsWaiters) {
  Deadline d = WithTimeout({}, 20ms);
  // The sleep returns false after about 20 ms, when the deadline's timer stops the token.
  EXPECT_FALSE(SleepFor(1h, d.get_token()));
  EXPECT_TRUE(d.expired());
}

TEST(DeadlineTest, ChildTaskEndsWithTheScope) {
  std::stop_source parent;
  Deadline d(parent.get_token(), 1h);
  // The child holds its own copy of the scope's token, so the stop travels from parent to deadline
  // to child.
  std::jthread child([token = d.get_token()] { SleepFor(1h, token); });
  parent.request_stop();
  child.join();  // returns because the parent's stop reached the child
  EXPECT_FALSE(d.expired());
}

}  // namespace
}  // namespace base
