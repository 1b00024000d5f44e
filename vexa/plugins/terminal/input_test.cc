#include "vexa/plugins/terminal/input.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexa::terminal {
namespace {

// A source that records each write and the thread it came on; a write may be held until
// the test lets it go.
struct source {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, std::thread::id>> writes;
  bool hold = false, fail = false;

  base::Status write(std::string_view p) {
    std::unique_lock lock(mu);
    writes.emplace_back(p, std::this_thread::get_id());
    cv.notify_all();
    cv.wait(lock, [&] { return !hold; });
    if (fail) return base::Err(base::Error("gone"));
    return base::Ok();
  }
  void waitFor(size_t n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return writes.size() >= n; });
  }
  void release() {
    std::lock_guard lock(mu);
    hold = false;
    cv.notify_all();
  }
  std::vector<std::string> texts() {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& w : writes) out.push_back(w.first);
    return out;
  }
};

TEST(InputQueue, KeysGoThroughTheTaskInOrderAndNeverHoldTheCaller) {
  source src;
  inputQueue q;
  auto write = [&](std::string_view p) { return src.write(p); };
  std::thread task([&] { q.run(write); });
  q.push("a");
  src.waitFor(1);
  ASSERT_EQ(src.texts(), std::vector<std::string>{"a"});
  EXPECT_NE(src.writes[0].second, std::this_thread::get_id());
  // A source that takes nothing holds only the task: keys typed meanwhile queue behind the
  // entry being written, keep their order, and the caller goes on.
  {
    std::lock_guard lock(src.mu);
    src.hold = true;
  }
  q.push("paste");
  src.waitFor(2);
  q.push("b");
  q.push("c");
  EXPECT_EQ(src.texts(), (std::vector<std::string>{"a", "paste"}));
  src.release();
  src.waitFor(4);
  EXPECT_EQ(src.texts(), (std::vector<std::string>{"a", "paste", "b", "c"}));
  for (const auto& w : src.writes) EXPECT_NE(w.second, std::this_thread::get_id());
  // A failed write closes the queue: nothing after it is written.
  {
    std::lock_guard lock(src.mu);
    src.fail = true;
  }
  q.push("d");
  q.push("e");
  task.join();
  q.push("f");
  EXPECT_EQ(src.texts(), (std::vector<std::string>{"a", "paste", "b", "c", "d"}));
}

TEST(InputQueue, TheWriterStartsWithTheFirstEntryThatWaitsForIt) {
  source src;
  auto write = [&](std::string_view p) { return src.write(p); };
  int starts = 0;
  std::thread task;
  inputQueue q;
  q.startLater([&] {
    starts++;
    task = std::thread([&] { q.run(write); });
  });
  EXPECT_EQ(starts, 0);
  q.push("a");
  q.push("b");
  q.push("c");
  src.waitFor(3);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(src.texts(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_NE(src.writes[1].second, std::this_thread::get_id());
  q.close();
  task.join();

  // Input queued before the writer was offered starts it at once; a closed queue never does.
  inputQueue early;
  early.push("x");
  early.startLater([&] { starts++; });
  EXPECT_EQ(starts, 2);
  inputQueue closed;
  closed.close();
  closed.startLater([&] { starts++; });
  closed.push("y");
  EXPECT_EQ(starts, 2);
}

}  // namespace
}  // namespace vexa::terminal
