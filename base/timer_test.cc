/*
 * Runs the real timers against real time and the manual ones against a FakeClock. Real callbacks
 * run on other threads, so those tests count runs in atomics, poll with Eventually for what must
 * happen, and then often sleep a little so that a surplus run would show. Exit behaviour is tested
 * in child processes that report through their exit code. The manual tests stay on one thread,
 * where callbacks run as the clock moves, so plain variables and exact times will do.
 */
#include "base/timer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"

namespace base {
namespace {

using namespace std::chrono_literals;

// Polls until pred holds; generous, since only the order of events is under test.
bool Eventually(const std::function<bool()>& pred, Duration limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The predicate is tried before the deadline is looked at, so one that already holds passes even
  // with a zero limit.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(AfterFuncTest, FiresOnceOnAnotherTask) {
  std::atomic<int> runs{0};
  std::thread::id where;
  std::mutex mu;
  Timer t = AfterFunc(5ms, [&] {
    // Guards where, a plain value written on the timer's thread; the test takes the same lock
    // before it reads it.
    std::lock_guard lock(mu);
    where = std::this_thread::get_id();
    ++runs;
  });
  ASSERT_TRUE(Eventually([&] { return runs.load() == 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(runs.load(), 1);
  std::lock_guard lock(mu);
  EXPECT_NE(where, std::this_thread::get_id());
  EXPECT_FALSE(t.Stop()) << "already fired";
}

TEST(AfterFuncTest, StopBeforeFiringKeepsTheCallbackFromRunning) {
  std::atomic<int> runs{0};
  Timer t = AfterFunc(1h, [&] { ++runs; });
  EXPECT_TRUE(t.Stop());
  EXPECT_FALSE(t.Stop()) << "second stop finds nothing pending";

  // A short delay: whichever way the race goes, a stopped timer never runs and a timer that
  // was not stopped runs once.
  t.Reset(20ms);
  const bool stopped = t.Stop();
  if (stopped) {
    // Well past the 20ms delay, so a callback that slipped through the stop would have been
    // counted by now.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(runs.load(), 0);
  } else {
    EXPECT_TRUE(Eventually([&] { return runs.load() == 1; }));
  }
}

TEST(AfterFuncTest, ResetRearmsPendingAndFiredTimers) {
  std::atomic<int> runs{0};
  Timer t = AfterFunc(1h, [&] { ++runs; });
  // The task is already waiting for the 1h mark; Reset wakes it to wait for the new time instead.
  EXPECT_TRUE(t.Reset(1ms)) << "was pending";
  ASSERT_TRUE(Eventually([&] { return runs.load() == 1; }));
  EXPECT_FALSE(t.Reset(1ms)) << "had fired";
  ASSERT_TRUE(Eventually([&] { return runs.load() == 2; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(runs.load(), 2);
}

TEST(AfterFuncTest, ResetAfterStopFiresAgain) {
  std::atomic<int> runs{0};
  Timer t = AfterFunc(1h, [&] { ++runs; });
  ASSERT_TRUE(t.Stop());
  EXPECT_FALSE(t.Reset(1ms));
  EXPECT_TRUE(Eventually([&] { return runs.load() == 1; }));
}

TEST(AfterFuncTest, CallbackMayStopAndResetItsOwnTimer) {
  struct Holder {
    Timer timer;
    std::atomic<int> runs{0};
    std::atomic<bool> stop_result{true};
  } h;
  std::mutex mu;  // the handle is assigned after AfterFunc returns
  // Held across the assignment: a callback that fires early blocks here until h.timer holds its
  // handle.
  std::unique_lock lock(mu);
  h.timer = AfterFunc(1ms, [&] {
    std::lock_guard l(mu);
    h.stop_result = h.timer.Stop();
    // Runs 1 and 2 arm the timer again and run 3 does not, so the count settles at 3.
    if (++h.runs < 3) h.timer.Reset(1ms);
  });
  lock.unlock();
  ASSERT_TRUE(Eventually([&] { return h.runs.load() == 3; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(h.runs.load(), 3);
  EXPECT_FALSE(h.stop_result.load()) << "a running callback's timer is no longer pending";
  std::lock_guard l(mu);
  EXPECT_FALSE(h.timer.Stop());
}

TEST(AfterFuncTest, DroppingTheHandleDoesNotCancel) {
  // Shared with the callback rather than captured by reference, so the counter stays valid even if
  // the test gives up and returns first.
  auto runs = std::make_shared<std::atomic<int>>(0);
  AfterFunc(1ms, [runs] { ++*runs; });
  EXPECT_TRUE(Eventually([&] { return runs->load() == 1; }));
}

TEST(AfterFuncTest, CallbackHoldingItsOwnTimerIsFreed) {
  // The callback owns the only handle; the timer lives until it has fired.
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto holder = std::make_shared<Timer>();
  *holder = AfterFunc(1ms, [holder, done]() mutable {
    holder.reset();  // drops the last handle from inside the callback
    *done = true;
  });
  holder.reset();
  EXPECT_TRUE(Eventually([&] { return done->load(); }));
}

TEST(AfterFuncTest, InertTimer) {
  Timer t;
  EXPECT_FALSE(t);
  EXPECT_FALSE(t.Stop());
  EXPECT_FALSE(t.Reset(1s));
}

TEST(AfterFuncTest, ManyTimersEachFireOnceAndTheirTasksEnd) {
  // Tasks of earlier tests may still be winding down, so this count, not zero, is the level to
  // come back to.
  const size_t before = TimerTaskCount();
  constexpr int kCount = 200;
  std::vector<std::atomic<int>> runs(kCount);
  std::vector<Timer> timers;
  for (int i = 0; i < kCount; ++i) {
    timers.push_back(AfterFunc(std::chrono::milliseconds(i % 20), [&runs, i] { ++runs[i]; }));
  }
  // Half of a second batch is stopped at once; 1h means none of them can have fired.
  std::vector<Timer> stopped;
  // Adding 100 makes a stopped timer that ran anyway stand out: its slot would read 101 instead of
  // 1.
  for (int i = 0; i < 50; ++i) stopped.push_back(AfterFunc(1h, [&runs, i] { runs[i] += 100; }));
  for (Timer& t : stopped) EXPECT_TRUE(t.Stop());

  ASSERT_TRUE(Eventually([&] {
    for (auto& r : runs) {
      if (r.load() == 0) return false;
    }
    return true;
  }));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  EXPECT_TRUE(Eventually([&] { return TimerTaskCount() <= before; }));
}

TEST(AfterFuncTest, ConcurrentStopAndResetAreSafe) {
  std::atomic<int> runs{0};
  Timer t = AfterFunc(1ms, [&] { ++runs; });
  {
    // The inner scope joins all four threads as the vector is destroyed, so no Stop or Reset can
    // follow the final Stop below.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([t, i]() mutable {
        for (int j = 0; j < 200; ++j) {
          // Odd and even threads do opposite things at the same j: at j = 0, threads 0 and 2 reset
          // while 1 and 3 stop.
          if ((i + j) % 2) {
            t.Stop();
          } else {
            t.Reset(std::chrono::microseconds(j % 5));
          }
        }
      });
    }
  }
  t.Stop();
  // A callback that had begun before the Stop may not have counted itself yet. A timer has one
  // task at a time, so there is at most one such run.
  const int settled = runs.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_LE(runs.load(), settled + 1) << "at most a callback already under way";
}

// Exit: what the timers held is released, and a callback under way is waited for. Checked
// by an exit handler that runs after the timers' own (it is registered before any timer).
std::atomic<int> g_released{0};
std::atomic<bool> g_started{false};
std::atomic<bool> g_finished{false};
// Ten 1h timers, the pending cycle and the fired cycle hold one Tracker each: 10 + 1 + 1. The
// callback still running at exit holds none.
constexpr int kHeld = 12;

// Held through a shared_ptr because a timer copies its callback before calling it; the count goes
// up once, when the last copy is gone.
struct Tracker {
  ~Tracker() { ++g_released; }
};

void StartTimersThatOutliveMain() {
  for (int i = 0; i < 10; ++i) AfterFunc(1h, [t = std::make_shared<Tracker>()] {});
  // A pending timer whose callback holds its only handle.
  auto self = std::make_shared<Timer>();
  *self = AfterFunc(1h, [self, t = std::make_shared<Tracker>()] {});
  // The same, fired: no task holds it any more, only the cycle.
  auto fired = std::make_shared<Timer>();
  // Lets the function wait for this callback, so that exit meets a timer that has fired rather
  // than a pending one.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  *fired = AfterFunc(0ms, [fired, ran, t = std::make_shared<Tracker>()] { *ran = true; });
  while (!*ran) std::this_thread::sleep_for(1ms);
  // One still running when exit begins.
  AfterFunc(0ms, [] {
    g_started = true;
    std::this_thread::sleep_for(30ms);
    // Set last, so an exit handler that finds it false knows the callback was not waited for.
    g_finished = true;
  });
  while (!g_started) std::this_thread::sleep_for(1ms);
}

TEST(AfterFuncDeathTest, ExitsCleanlyWithTimersPending) {
  // This style runs the test binary afresh for the child. A plain fork could inherit a timer exit
  // handler registered by earlier tests, and the order in which the handlers run would then be
  // wrong.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          // Exit handlers run in reverse order of registration, so the timers are already shut
          // down here. _exit ends the process at once with its code, where a second exit() inside
          // a handler is undefined.
          if (!g_finished) _exit(4);
          if (g_released != kHeld) _exit(5);
        });
        StartTimersThatOutliveMain();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(AfterFuncDeathTest, ExitFromACallback) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The handlers run on the thread that called exit(), here a timer task, which cannot join itself
  // and is detached instead. The endless loop keeps the main thread from ending the process, so
  // code 3 must come from the callback.
  EXPECT_EXIT(
      {
        AfterFunc(1h, [] {});
        AfterFunc(0ms, [] { std::exit(3); });
        for (;;) std::this_thread::sleep_for(1s);
      },
      testing::ExitedWithCode(3), "");
}

// --- ManualScheduler ---

TEST(ManualSchedulerTest, RunsCallbacksInTimeOrderAtTheirOwnTime) {
  // Declared before the scheduler so that it is destroyed after it: the scheduler's destructor
  // still removes its listener from the clock.
  FakeClock clock;
  ManualScheduler sched(clock);
  const MonoTime t0 = clock.Now();
  std::vector<std::string> log;
  auto note = [&](std::string name) {
    return [&, name] { log.push_back(name + "@" + std::to_string((clock.Now() - t0) / 1ms)); };
  };
  sched.After(3s, note("c"));
  sched.After(1s, note("a"));
  sched.After(1s, note("b"));  // same time: scheduling order
  sched.After(10s, note("late"));
  EXPECT_EQ(sched.Pending(), 4u);
  EXPECT_EQ(sched.NextDue(), t0 + 1s);

  sched.Advance(999ms);
  EXPECT_TRUE(log.empty());
  // Goes from 999ms to 5999ms, halting at 1000 for a and b and at 3000 for c; the one at 10s stays
  // pending.
  sched.Advance(5s);
  EXPECT_EQ(log, (std::vector<std::string>{"a@1000", "b@1000", "c@3000"}));
  EXPECT_EQ(clock.Now() - t0, 5999ms);
  EXPECT_EQ(sched.Pending(), 1u);
}

TEST(ManualSchedulerTest, CallbacksScheduledWithinTheSpanRun) {
  FakeClock clock;
  ManualScheduler sched(clock);
  const MonoTime t0 = clock.Now();
  std::vector<Duration> at;
  // A named std::function, since the callback has to schedule itself again; it captures by
  // reference, so each scheduled copy appends to the same list.
  std::function<void()> tick = [&] {
    at.push_back(clock.Now() - t0);
    if (at.size() < 5) sched.After(2s, tick);
  };
  sched.After(2s, tick);
  sched.Advance(7s);
  EXPECT_EQ(at, (std::vector<Duration>{2s, 4s, 6s}));
  // The run at 6s left one due at 8s. That one schedules the fifth for 10s, which finds five
  // entries and schedules no more.
  sched.Advance(100s);
  EXPECT_EQ(at.size(), 5u);
  EXPECT_EQ(sched.Pending(), 0u);
}

TEST(ManualSchedulerTest, MovingTheClockRunsWhatIsDue) {
  FakeClock clock;
  ManualScheduler sched(clock);
  int runs = 0;
  sched.After(2s, [&] { ++runs; });
  sched.After(0s, [&] { ++runs; });
  EXPECT_EQ(runs, 0) << "nothing runs until the clock moves or RunDue";
  EXPECT_EQ(sched.RunDue(), 1u);
  clock.Advance(1s);
  EXPECT_EQ(runs, 1);
  clock.Advance(1s);
  EXPECT_EQ(runs, 2);
}

TEST(ManualSchedulerTest, StopAndReset) {
  FakeClock clock;
  ManualScheduler sched(clock);
  const MonoTime t0 = clock.Now();
  std::vector<Duration> at;
  Timer t = sched.After(2s, [&] { at.push_back(clock.Now() - t0); });
  Timer other = sched.After(1s, [] {});

  EXPECT_TRUE(t.Reset(5s)) << "was pending";
  sched.Advance(3s);
  EXPECT_TRUE(at.empty()) << "the old time no longer counts";
  sched.Advance(2s);
  EXPECT_EQ(at, (std::vector<Duration>{5s}));
  EXPECT_FALSE(other.Stop()) << "had fired";
  EXPECT_FALSE(t.Stop()) << "had fired";

  // False because nothing was pending, yet the timer is armed again, which is why the Stop after
  // it returns true.
  EXPECT_FALSE(t.Reset(1s));
  EXPECT_TRUE(t.Stop());
  sched.Advance(10s);
  EXPECT_EQ(at.size(), 1u);
  EXPECT_EQ(sched.Pending(), 0u);
}

TEST(ManualSchedulerTest, CallbackMayStopAndResetItsOwnTimer) {
  FakeClock clock;
  ManualScheduler sched(clock);
  Timer t;
  int runs = 0;
  bool stop_result = true;
  // No lock is needed as with the real timer: the callback cannot run before the clock moves, and
  // by then t is assigned.
  t = sched.After(1s, [&] {
    stop_result = t.Stop();
    if (++runs < 3) t.Reset(1s);
  });
  sched.Advance(10s);
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(stop_result);
}

TEST(ManualSchedulerTest, TimersOutliveTheScheduler) {
  FakeClock clock;
  Timer pending;
  Timer cyclic;
  {
    ManualScheduler sched(clock);
    pending = sched.After(1s, [] { FAIL() << "never runs"; });
    // A callback holding its own handle is released with the scheduler.
    auto self = std::make_shared<Timer>();
    *self = sched.After(1s, [self] {});
    // A second handle keeps this timer alive past its scheduler, so that Stop can be tried on it
    // afterwards.
    cyclic = *self;
  }
  clock.Advance(5s);
  // A timer refers only weakly to its scheduler's state; once that is gone, Stop and Reset return
  // false and arm nothing.
  EXPECT_FALSE(pending.Stop());
  EXPECT_FALSE(pending.Reset(1s));
  EXPECT_FALSE(cyclic.Stop());
}

TEST(ManualSchedulerTest, UsedThroughTheSchedulerInterface) {
  // The coalescing pattern: each request schedules a check that only the latest may pass.
  FakeClock clock;
  ManualScheduler manual(clock);
  Scheduler& sched = manual;
  int gen = 0;
  std::vector<int> passed;
  for (int i = 0; i < 10; ++i) {
    int mine = ++gen;
    // mine is copied and gen is shared, so a check compares its own number with the latest one at
    // the time it runs.
    sched(2s, [&, mine] {
      if (mine == gen) passed.push_back(mine);
    });
    manual.Advance(100ms);
  }
  // The clock stands at 1000ms and the checks fall due from 2000 to 2900ms, so all ten run by
  // 3000ms and only number 10 matches gen.
  manual.Advance(2s);
  EXPECT_EQ(passed, (std::vector<int>{10}));
}

TEST(SystemSchedulerTest, RunsOnRealTimers) {
  std::atomic<bool> ran{false};
  Timer t = SystemScheduler().After(1ms, [&] { ran = true; });
  EXPECT_TRUE(Eventually([&] { return ran.load(); }));
}

}  // namespace
}  // namespace base
