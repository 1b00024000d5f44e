/*
 * Checks that lazily made values and run-once blocks do their work at most once, whether one
 * thread asks or many do. Counters inside the makers show how often they ran, and comparing
 * addresses shows that callers share one object.
 */
#include "base/once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace base {
namespace {

std::atomic<int> g_made{0};
int MakeAnswer() {
  ++g_made;
  return 42;
}

// Constant-initialised, so usable from any file's start-up code.
constinit Lazy<int> g_answer(&MakeAnswer);
constinit LazyBool g_flag([] { return true; });

TEST(LazyTest, GlobalIsMadeOnce) {
  EXPECT_EQ(*g_answer, 42);
  EXPECT_EQ(g_answer.Get(), 42);
  // The counter spans the whole process, so another test that used MakeAnswer would upset this
  // exact count.
  EXPECT_EQ(g_made.load(), 1);
  EXPECT_TRUE(g_flag);
}

TEST(LazyTest, ConcurrentFirstUsesMakeOnceAndShareTheResult) {
  std::atomic<int> made{0};
  Lazy<std::string, std::function<std::string()>> value([&made] {
    ++made;
    return std::string("made");
  });
  constexpr int kThreads = 16;
  // Holds each thread until all 16 have arrived, so that their first uses overlap.
  std::latch start(kThreads);
  std::vector<const std::string*> seen(kThreads);
  {
    // The jthreads join at the end of this scope, which makes the plain reads of `seen` below
    // race-free.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        seen[i] = &value.Get();
      });
    }
  }
  EXPECT_EQ(made.load(), 1);
  for (const std::string* s : seen) EXPECT_EQ(s, &value.Get());
  EXPECT_EQ(value->size(), 4u);
}

TEST(LazyTest, HoldsTypesThatCannotMove) {
  struct Pinned {
    explicit Pinned(int v) : v(v) {}
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;
    int v;
  };
  // The lambda's result is built in place, so no copy or move constructor is needed.
  Lazy value([] { return Pinned(7); });
  EXPECT_EQ(value->v, 7);
}

TEST(LazyTest, NeverUsedMakesNothing) {
  int made = 0;
  {
    Lazy<int, std::function<int()>> value([&] { return ++made; });
  }
  EXPECT_EQ(made, 0);
}

TEST(LazyBoolTest, ComputesOnce) {
  int calls = 0;
  LazyBool<std::function<bool()>> flag([&] {
    ++calls;
    return false;
  });
  EXPECT_FALSE(flag);
  EXPECT_FALSE(flag.Get());
  EXPECT_EQ(calls, 1);
}

TEST(OnceTest, RunsOnlyTheFirstCall) {
  Once once;
  std::atomic<int> runs{0};
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { once.Do([&] { ++runs; }); });
  }
  // Adding 100 makes a wrongly repeated run stand out from the threads' own increments.
  once.Do([&] { runs += 100; });
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace base
