#pragma once

// The process-wide pool of at most 7 helper threads shared by the band drawing, the backdrop
// blurs, the image blurs and the clip-mask builder. A team splits a job into numbered parts
// done by up to 8 members: the calling thread is member 0 and takes every part left, so a
// team completes even while the helpers are busy with other teams; helpers are started on
// demand and never stop. Nothing here allocates after the helpers are running.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vexa::raster {

inline constexpr int maxWorkers = 8;

// The processors available to the process (at least 1), or the number set for tests.
int processors();
// Overrides processors() (0 = back to the real count). Tests only.
void SetProcessorsForTest(int n);

class team;

// The body of a helper thread: takes shares from the queue forever.
void helpLoop();

struct share {
  team* t = nullptr;
  int member = 0;
};

class team {
 public:
  using partFunc = void (*)(void* ctx, int member, int part);

  team() = default;
  team(const team&) = delete;
  team& operator=(const team&) = delete;

  // Runs fn(ctx, member, part) for every part in [0, parts), handed out in increasing order
  // to at most min(members, parts, 8) members. Returns when every part is done and every
  // helper has let go of the team; shares no helper has taken by then are taken back.
  void run(int members, int parts, partFunc fn, void* ctx);
  // Parts taken by members other than the caller in the last run (for tests of the split).
  int helped() const { return helpedParts_.load(std::memory_order_relaxed); }

 private:
  friend void helpLoop();
  void work(int member);
  void done();

  partFunc fn_ = nullptr;
  void* ctx_ = nullptr;
  int parts_ = 0;
  std::atomic<int32_t> next_{0};
  std::atomic<int> helpedParts_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  int pending_ = 0;
  share shares_[maxWorkers];
};

// Helper threads started so far (for tests: never more than 7).
int helpersStarted();

}  // namespace vexa::raster
