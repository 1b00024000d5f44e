/*
 * Checks the queue in two settings. The first tests give each case its own headless backend, queue
 * and handler, so signals and dispatches can be counted exactly. The VexaGlobalLoop tests use the
 * process-wide queue and step its backend by hand, because onMain and await go through that queue
 * and not a local one.
 */
#include "vexa/mainloop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "vexa/internal/headless/headless.h"
#include "vexa/test_backend_test.h"

namespace vexa {
namespace {

// A handler that only drains the given queue.
class drainHandler final : public platform::AppHandler {
 public:
  explicit drainHandler(mainLoop& l) : l_(l) {}
  void Activated(bool) override {}
  void DidBecomeActive() override {}
  void DidResignActive() override {}
  void Dispatch() override {
    dispatches++;
    l_.drain();
  }
  void DisplaysChanged() override {}
  void HotkeyPressed(const std::string&) override {}
  void LocaleChanged() override {}
  void MediaCommand(platform::MediaCommand, std::chrono::nanoseconds) override {}
  void MenuItemClicked(int64_t) override {}
  void NetworkChanged(platform::NetworkStatus) override {}
  void NotificationClicked(const std::string&) override {}
  void OpenFiles(const std::vector<std::string>&) override {}
  void OpenURLs(const std::vector<std::string>&) override {}
  void PowerEvent(const std::string&) override {}
  bool QuitRequested() override { return true; }
  void Ready() override {}
  void Terminating() override {}
  void ThemeChanged() override {}
  int dispatches = 0;

 private:
  mainLoop& l_;
};

// Members are built in the order b, l, h and the constructor body runs last, so Init gets a
// finished handler. The lambda holds this, so the struct must stay at the address where it was
// built.
struct localLoop {
  headless::Backend b;
  mainLoop l{[this]() -> platform::Backend& { return b; }};
  drainHandler h{l};
  localLoop() { EXPECT_TRUE(b.Init(&h, {"t", "regular"})); }
};

TEST(VexaMainLoop, BurstSignalsOnceAndDrainsInOrder) {
  localLoop t;
  std::vector<int> ran;
  std::thread worker([&] {
    for (int i = 1; i <= 3; i++) EXPECT_TRUE(t.l.post([&ran, i] { ran.push_back(i); }));
  });
  worker.join();
  // Only the first post found the queue empty; the second and third saw sizes 2 and 3 and did not
  // signal.
  EXPECT_EQ(t.b.SignalCount(), 1u);
  t.b.Step();  // the one Dispatch runs all three
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(t.h.dispatches, 1);
  // Signalled again before the first and the second closure, because more remained.
  EXPECT_EQ(t.b.SignalCount(), 3u);
  t.b.Step();  // the coalesced re-signal finds the queue empty
  EXPECT_EQ(t.h.dispatches, 2);
  EXPECT_EQ(ran.size(), 3u);
}

TEST(VexaMainLoop, PostSignalsOnlyFromEmpty) {
  localLoop t;
  t.l.post([] {});
  t.l.post([] {});
  EXPECT_EQ(t.b.SignalCount(), 1u);
  t.l.drain();  // signals once more before the first closure, as one remained
  EXPECT_EQ(t.b.SignalCount(), 2u);
  t.l.post([] {});
  // The drain left the queue empty, so this post brings it to one entry again and signals.
  EXPECT_EQ(t.b.SignalCount(), 3u);
}

TEST(VexaMainLoop, ClosurePostedWhileRunningRunsInSamePass) {
  localLoop t;
  std::vector<std::string> ran;
  t.l.post([&] {
    ran.push_back("first");
    // The running closure has already left the queue, so this one is the only entry. The drain
    // loop picks it up after the outer closure returns, hence "first done" comes before "second".
    t.l.post([&] { ran.push_back("second"); });
    ran.push_back("first done");
  });
  t.l.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "first done", "second"}));
}

TEST(VexaMainLoop, ShutdownRunsLatePostsThenRefuses) {
  localLoop t;
  std::vector<int> ran;
  t.l.post([&] {
    ran.push_back(1);
    // closed_ is still false while shutdown drains, so this post is accepted and run before the
    // queue closes.
    t.l.post([&] { ran.push_back(2); });
  });
  t.l.shutdown();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(t.l.closed());
  EXPECT_FALSE(t.l.post([&] { ran.push_back(3); }));
  t.l.drain();
  EXPECT_EQ(ran.size(), 2u);
}

TEST(VexaMainLoop, SignalBeforeInitDoesNothing) {
  headless::Backend b;
  mainLoop l([&]() -> platform::Backend& { return b; });
  // Accepted means only that the closure is queued; post does not report whether the signal
  // reached the backend.
  EXPECT_TRUE(l.post([] {}));
  EXPECT_EQ(b.SignalCount(), 0u);
}

// The process-wide queue over the headless backend, driven by hand on the main thread.
class VexaGlobalLoop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto& b = testing::testBackend();
    if (!b.Initialized()) {
      // Static, because the backend keeps using the handler after this function returns.
      static drainHandler h(loop());
      ASSERT_TRUE(b.Init(&h, {"t", "regular"}));
    }
  }
};

TEST_F(VexaGlobalLoop, AwaitRunsQueuedClosuresNested) {
  auto slot = std::make_shared<resultSlot<int>>();
  std::vector<std::string> ran;
  postMain([&] {
    ran.push_back("waiter");
    // await steps the backend inside the first closure. The signal sent before that closure ran
    // leads to a nested Dispatch, whose drain runs "a" and "b"; only then does the answer arrive
    // and the waiter resume.
    int v = await(slot);
    ran.push_back("resumed " + std::to_string(v));
  });
  postMain([&] { ran.push_back("a"); });
  postMain([&, slot] {
    ran.push_back("b");
    // The answer comes from another thread, as platform callbacks may.
    std::thread([slot] { deliver(slot, 42); }).detach();
  });
  // Step until the waiter resumed; each Step waits at most half a second.
  for (int i = 0; i < 100 && (ran.empty() || ran.back().rfind("resumed", 0) != 0); i++) backend().Step();
  EXPECT_EQ(ran, (std::vector<std::string>{"waiter", "a", "b", "resumed 42"}));
}

TEST_F(VexaGlobalLoop, OnMainInlineOnMainThreadAndWaitsElsewhere) {
  bool inline_ran = false;
  onMain([&] { inline_ran = true; });
  EXPECT_TRUE(inline_ran);

  // The flags are atomic because the main thread polls returned while the worker sets it. value
  // needs no such care, as it is read only after the join.
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  int value = 0;
  std::thread worker([&] {
    value = onMainValue<int>([&] {
      ran = true;
      return 7;
    });
    returned = true;
  });
  // The worker's closure runs only when this thread drains the queue, so joining without stepping
  // first would wait forever.
  for (int i = 0; i < 100 && !returned; i++) backend().Step();
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(value, 7);
}

TEST_F(VexaGlobalLoop, AwaitOffMainThreadBlocks) {
  auto slot = std::make_shared<resultSlot<std::string>>();
  std::string got;
  std::thread waiter([&] { got = await(slot); });
  // Either order works: if the value is put before the waiter reaches take, the wait condition
  // already holds.
  deliver(slot, std::string("x"));
  waiter.join();
  EXPECT_EQ(got, "x");
}

}  // namespace
}  // namespace vexa
