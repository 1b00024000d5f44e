/*
 * Exercises the channel first from one thread, for order, capacity and draining, and then across
 * threads, for blocking, waking and exact delivery. The sleeps give another thread time to reach
 * its wait, but the assertions hold even if it has not got there yet. Threads are std::jthread, so
 * leaving a scope joins them, and several tests rely on that order.
 */
#include "base/chan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(ChanTest, DeliversInOrderThenDrainsAfterClose) {
  // Zero selects the default constructor here, the unbounded channel, not Chan(0), which would
  // hold one value. Three sends exactly fill the bounded one, so none of them blocks.
  for (size_t cap : {size_t{0}, size_t{3}}) {
    auto ch = cap ? std::make_unique<Chan<int>>(cap) : std::make_unique<Chan<int>>();
    EXPECT_FALSE(ch->TryRecv().has_value());
    EXPECT_TRUE(ch->Send(1));
    EXPECT_TRUE(ch->Send(2));
    EXPECT_TRUE(ch->TrySend(3));
    ch->Close();
    ch->Close();
    EXPECT_FALSE(ch->Send(4)) << "closed";
    EXPECT_FALSE(ch->TrySend(4)) << "closed";
    EXPECT_TRUE(ch->Closed());
    EXPECT_FALSE(ch->Done()) << "values left";
    EXPECT_EQ(ch->Recv(), 1);
    EXPECT_EQ(ch->TryRecv(), 2);
    EXPECT_EQ(ch->Recv(1s), 3);
    EXPECT_EQ(ch->Recv(), std::nullopt);
    EXPECT_EQ(ch->Recv(1h), std::nullopt) << "closed and drained: no wait";
    EXPECT_TRUE(ch->Done());
  }
}

TEST(ChanTest, BoundedRefusesTrySendWhenFull) {
  Chan<int> ch(2);
  EXPECT_TRUE(ch.TrySend(1));
  EXPECT_TRUE(ch.TrySend(2));
  EXPECT_FALSE(ch.TrySend(3));
  EXPECT_EQ(ch.Size(), 2u);
  EXPECT_EQ(ch.Recv(), 1);
  EXPECT_TRUE(ch.TrySend(3));

  Chan<int> zero(0);  // taken as one
  EXPECT_TRUE(zero.TrySend(1));
  EXPECT_FALSE(zero.TrySend(2));
}

TEST(ChanTest, SendBlocksWhileFull) {
  Chan<int> ch(1);
  ASSERT_TRUE(ch.Send(1));
  std::atomic<bool> sent{false};
  std::jthread sender([&] {
    EXPECT_TRUE(ch.Send(2));
    sent = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sent.load()) << "no room yet";
  // Taking the 1 makes the room the sender waits for. The second Recv then waits in turn if the 2
  // is not queued yet.
  EXPECT_EQ(ch.Recv(), 1);
  EXPECT_EQ(ch.Recv(), 2);
  // The flag is set after Send returns, so having received the 2 does not prove it is set; the
  // join does.
  sender.join();
  EXPECT_TRUE(sent.load());
}

TEST(ChanTest, CloseWakesBlockedSendersAndReceivers) {
  Chan<int> full(1);
  ASSERT_TRUE(full.Send(1));
  Chan<int> empty;
  std::atomic<int> woken{0};
  std::jthread sender([&] {
    // Close ends the wait while the queue is still full, and the 2 is dropped, not queued.
    EXPECT_FALSE(full.Send(2));
    ++woken;
  });
  std::jthread receiver([&] {
    EXPECT_EQ(empty.Recv(), std::nullopt);
    ++woken;
  });
  std::this_thread::sleep_for(10ms);
  full.Close();
  empty.Close();
  sender.join();
  receiver.join();
  EXPECT_EQ(woken.load(), 2);
  EXPECT_EQ(full.Recv(), 1) << "what was queued before the close is still delivered";
}

TEST(ChanTest, StopAndTimeoutEndWaitsWithoutClosing) {
  Chan<int> ch(1);
  EXPECT_EQ(ch.Recv(5ms), std::nullopt);
  EXPECT_FALSE(ch.Closed());

  std::stop_source src;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(10ms);
    src.request_stop();
  });
  EXPECT_EQ(ch.Recv(src.get_token()), std::nullopt);
  // The token has already stopped, so the call returns at once and does not wait out the hour.
  EXPECT_EQ(ch.Recv(src.get_token(), 1h), std::nullopt);
  ASSERT_TRUE(ch.Send(7));
  EXPECT_FALSE(ch.Send(8, src.get_token())) << "full and stopped";
  EXPECT_EQ(ch.Recv(src.get_token()), 7) << "a queued value beats the stop";
  EXPECT_FALSE(ch.Closed());
}

TEST(ChanTest, ManyProducersAndConsumersSeeEachValueOnce) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 2000;
  constexpr int kTotal = kProducers * kPerProducer;
  // Far smaller than the 8000 values sent, so producers run into a full queue and have to wait for
  // consumers.
  Chan<int> ch(8);
  std::vector<std::atomic<int>> seen(kTotal);
  {
    std::vector<std::jthread> consumers;
    for (int c = 0; c < 3; ++c) {
      consumers.emplace_back([&] {
        while (auto v = ch.Recv()) ++seen[*v];
      });
    }
    {
      // The inner scope joins every producer before Close runs, so no send is refused. The outer
      // scope then joins the consumers, which end once the queue is drained, before the counts are
      // read.
      std::vector<std::jthread> producers;
      for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
          // Each producer has its own range, 2000 to 3999 for p = 1, so a lost value leaves a
          // count of 0 and a repeated one a count above 1.
          for (int i = 0; i < kPerProducer; ++i) EXPECT_TRUE(ch.Send(p * kPerProducer + i));
        });
      }
    }
    ch.Close();
  }
  for (int i = 0; i < kTotal; ++i) ASSERT_EQ(seen[i].load(), 1) << i;
}

// Compiles only while the channel moves values all the way in and out, since a unique_ptr cannot
// be copied.
TEST(ChanTest, MoveOnlyValues) {
  Chan<std::unique_ptr<int>> ch;
  ASSERT_TRUE(ch.Send(std::make_unique<int>(5)));
  std::optional<std::unique_ptr<int>> v = ch.Recv();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(**v, 5);
}

}  // namespace
}  // namespace base
