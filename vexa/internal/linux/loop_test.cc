#include "vexa/internal/linux/loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vexa/internal/linux/queue.h"

namespace vexa::gtkb {
namespace {

using namespace std::chrono_literals;

// Each test runs the default context; sources left behind by one would fire in the next,
// so every test tears its loop down before it ends.

TEST(RunLoop, SignalFromAnotherThreadDispatchesOnTheMainThread) {
  runLoop l;
  int dispatched = 0;
  bool main = false;
  l.install([&] {
    dispatched++;
    main = onMainThread();
    l.quit();
  });
  EXPECT_TRUE(onMainThread());
  std::thread t([&] { l.signal(); });
  l.run();
  t.join();
  EXPECT_EQ(dispatched, 1);
  EXPECT_TRUE(main);
}

TEST(RunLoop, SignalBeforeInstallDoesNothing) {
  runLoop l;
  l.signal();
  EXPECT_FALSE(l.installed());
}

TEST(RunLoop, QuitBeforeRunReturnsAtOnce) {
  runLoop l;
  l.quit();
  l.run();
  SUCCEED();
}

// The drain of the backend queue from the source, with a closure that runs a nested loop
// (as a modal wait does): the nested loop keeps draining the queue.
TEST(RunLoop, NestedLoopDrainsTheRestOfTheQueue) {
  runLoop l;
  mainQueue q([&] { l.signal(); });
  l.install([&] { q.drain(); });
  std::vector<std::string> ran;
  q.post([&] {
    ran.push_back("modal");
    GMainLoop* nested = g_main_loop_new(nullptr, FALSE);
    q.post([&, nested] {
      ran.push_back("inside");
      g_main_loop_quit(nested);
    });
    g_main_loop_run(nested);
    g_main_loop_unref(nested);
    ran.push_back("modal done");
    l.quit();
  });
  q.post([&] { ran.push_back("queued"); });
  l.run();
  EXPECT_EQ(ran, (std::vector<std::string>{"modal", "queued", "inside", "modal done"}));
}

TEST(RunLoop, StepReturnsAfterItsCapWithoutAnyEvent) {
  runLoop l;
  l.step(1ms);
  SUCCEED();
}

// A step that would wait a minute returns as soon as another thread wakes it.
TEST(RunLoop, WakeEndsAWaitingStep) {
  runLoop l;
  int dispatched = 0;
  l.install([&] { dispatched++; });
  std::atomic<bool> stepping{false};
  std::thread t([&] {
    while (!stepping) std::this_thread::yield();
    // The waker keeps waking until the step has returned (the first may come before poll).
    while (stepping) {
      runLoop::wake();
      std::this_thread::sleep_for(1ms);
    }
  });
  auto start = std::chrono::steady_clock::now();
  stepping = true;
  l.step(60s);
  stepping = false;
  t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_EQ(dispatched, 0);  // the wake-up itself dispatches nothing
}

TEST(RunLoop, StepDispatchesASignalledSource) {
  runLoop l;
  int dispatched = 0;
  l.install([&] { dispatched++; });
  l.signal();
  l.step(60s);
  EXPECT_EQ(dispatched, 1);
}

}  // namespace
}  // namespace vexa::gtkb
