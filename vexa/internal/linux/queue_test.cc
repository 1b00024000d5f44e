#include "vexa/internal/linux/queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vexa::gtkb {
namespace {

TEST(MainQueue, EveryPostSignalsAndOneDrainRunsAllInOrder) {
  int signals = 0;
  mainQueue q([&] { signals++; });
  std::vector<int> ran;
  std::thread t([&] {
    for (int i = 0; i < 3; i++) q.post([&ran, i] { ran.push_back(i); });
  });
  t.join();
  EXPECT_EQ(signals, 3);
  signals = 0;
  q.drain();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  // Re-signalled while closures remained: before the first and the second.
  EXPECT_EQ(signals, 2);
  EXPECT_EQ(q.size(), 0u);
}

TEST(MainQueue, PostedDuringDrainRunsInTheSameDrainAfterTheQueuedOnes) {
  mainQueue q([] {});
  std::vector<std::string> ran;
  q.post([&] {
    ran.push_back("a");
    q.post([&] { ran.push_back("c"); });
  });
  q.post([&] { ran.push_back("b"); });
  q.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

// A closure that runs a nested loop: the signal it sees while it runs lets the nested loop
// drain the rest before the closure returns.
TEST(MainQueue, NestedLoopKeepsDraining) {
  bool signalled = false;
  mainQueue q([&] { signalled = true; });
  std::vector<std::string> ran;
  q.post([&] {
    ran.push_back("modal");
    // The nested loop: runs the source whenever it is signalled.
    while (signalled) {
      signalled = false;
      q.drain();
    }
    ran.push_back("modal done");
  });
  q.post([&] { ran.push_back("next"); });
  signalled = false;
  q.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"modal", "next", "modal done"}));
}

TEST(QuitGate, QuitWaitsForTheModalSession) {
  std::vector<std::string> log;
  quitGate g([&] { log.push_back("stop"); }, [&] { log.push_back("abort"); });
  g.quit();
  EXPECT_EQ(log, (std::vector<std::string>{"stop"}));
  log.clear();

  g.beginModal();
  g.beginModal();
  g.quit();
  EXPECT_TRUE(g.pending());
  EXPECT_EQ(log, (std::vector<std::string>{"abort"}));
  g.endModal();  // the inner session ends: the outer is still modal
  EXPECT_EQ(log, (std::vector<std::string>{"abort", "abort"}));
  g.endModal();
  EXPECT_EQ(log, (std::vector<std::string>{"abort", "abort", "stop"}));
  EXPECT_FALSE(g.pending());
  g.endModal();  // unbalanced: nothing more happens
  EXPECT_EQ(log.size(), 3u);
}

}  // namespace
}  // namespace vexa::gtkb
