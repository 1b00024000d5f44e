/*
 * Checks that the hand-driven clock moves as told and notifies its listeners, that the real clock
 * follows the standard ones, and that huge durations are clamped.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(FakeClockTest, AdvanceMovesBothReadingsAndNeverBack) {
  FakeClock clock;
  const MonoTime t0 = clock.Now();
  const WallTime w0 = clock.WallNow();
  clock.Advance(1500ms);
  EXPECT_EQ(clock.Now() - t0, 1500ms);
  EXPECT_EQ(clock.WallNow() - w0, 1500ms);
  // Taken as zero, so both differences stay at 1500ms.
  clock.Advance(-1h);
  EXPECT_EQ(clock.Now() - t0, 1500ms);
  EXPECT_EQ(clock.WallNow() - w0, 1500ms);
}

TEST(FakeClockTest, SetWallLeavesMonotonicTimeAlone) {
  FakeClock clock;
  const MonoTime t0 = clock.Now();
  const WallTime earlier = clock.WallNow() - 24h;
  clock.SetWall(earlier);
  EXPECT_EQ(clock.WallNow(), earlier);
  EXPECT_EQ(clock.Now(), t0);
}

TEST(FakeClockTest, ListenersSeeTheNewTimeAndMayMoveTheClock) {
  FakeClock clock;
  const MonoTime t0 = clock.Now();
  std::vector<Duration> seen;
  // The first call records 2s and advances the clock by 1s, which calls the listener again before
  // the first call returns; that one records 3s. The size check ends the recursion there.
  uint64_t id = clock.AddListener([&] {
    seen.push_back(clock.Now() - t0);
    // Moving the clock from a listener must not deadlock; it notifies again, nested.
    if (seen.size() == 1) clock.Advance(1s);
  });
  clock.Advance(2s);
  EXPECT_EQ(seen, (std::vector<Duration>{2s, 3s}));
  clock.RemoveListener(id);
  clock.Advance(1s);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(FakeClockTest, ConcurrentAdvancesAllCount) {
  FakeClock clock;
  const MonoTime t0 = clock.Now();
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) clock.Advance(1ms);
    });
  }
  // Destroying a jthread joins it, so every advance is in before the reading: 8 threads times 1000
  // steps of 1ms. A lost update would leave the sum short.
  threads.clear();
  EXPECT_EQ(clock.Now() - t0, 8000ms);
}

TEST(SystemClockTest, ReadsTheRealClocks) {
  Clock& clock = SystemClock();
  EXPECT_EQ(&clock, &SystemClock());
  MonoTime a = clock.Now();
  MonoTime b = clock.Now();
  EXPECT_LE(a, b);
  // The two readings are taken one after the other, so they can only be expected to be close.
  auto skew = clock.WallNow() - std::chrono::system_clock::now();
  EXPECT_LT(std::chrono::abs(skew), 1min);
}

TEST(TimeAfterTest, HoldsHugeDurationsInRange) {
  const MonoTime t = std::chrono::steady_clock::now();
  EXPECT_EQ(TimeAfter(t, 5s), t + 5s);
  // Fifty years is a loose lower bound for the century clamp; an overflowing sum would typically
  // land before t.
  EXPECT_GT(TimeAfter(t, Duration::max()), t + 24h * 365 * 50);
  EXPECT_LT(TimeAfter(t, Duration::min()), t);
}

}  // namespace
}  // namespace base
