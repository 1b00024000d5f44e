#include "vexa/internal/raster/pool.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vexa::raster {
namespace {

std::atomic<int> forcedProcessors{0};

// The queue of shares waiting for a helper; a send blocks while 8 wait.
class shareQueue {
 public:
  // Queues the shares, as many at a time as there is room for, and wakes the helpers once
  // per batch after letting go of the lock: a woken helper often runs on the sender's
  // processor, and waking them one by one would hold the sender up behind each of them.
  void send(share* const* s, int n) {
    while (n > 0) {
      int k;
      {
        std::unique_lock lock(mu_);
        notFull_.wait(lock, [&] { return n_ < cap; });
        k = std::min(n, cap - n_);
        for (int i = 0; i < k; i++) items_[(head_ + n_ + i) % cap] = s[i];
        n_ += k;
      }
      if (k == 1) {
        notEmpty_.notify_one();
      } else {
        notEmpty_.notify_all();
      }
      s += k, n -= k;
    }
  }
  // Takes back the shares of t no helper has received yet, and says how many.
  int withdraw(const team* t) {
    int taken = 0;
    {
      std::lock_guard lock(mu_);
      int kept = 0;
      for (int i = 0; i < n_; i++) {
        share* s = items_[(head_ + i) % cap];
        if (s->t == t) {
          taken++;
        } else {
          items_[(head_ + kept++) % cap] = s;
        }
      }
      n_ = kept;
    }
    if (taken > 0) notFull_.notify_all();
    return taken;
  }
  share* receive() {
    std::unique_lock lock(mu_);
    notEmpty_.wait(lock, [&] { return n_ > 0; });
    share* s = items_[head_];
    head_ = (head_ + 1) % cap;
    n_--;
    lock.unlock();
    notFull_.notify_one();
    return s;
  }

 private:
  static constexpr int cap = maxWorkers;
  std::mutex mu_;
  std::condition_variable notFull_, notEmpty_;
  share* items_[cap] = {};
  int head_ = 0, n_ = 0;
};

shareQueue& queue() {
  static shareQueue* q = new shareQueue;  // lives as long as the helpers: never destroyed
  return *q;
}

std::atomic<int32_t> helpers{0};
std::mutex hiring;

void hire(int n) {
  if (helpers.load() >= n) return;
  std::lock_guard lock(hiring);
  while (helpers.load() < n) {
    helpers.fetch_add(1);
    std::thread(helpLoop).detach();
  }
}

}  // namespace

void helpLoop() {
  for (;;) {
    share* s = queue().receive();
    team* t = s->t;
    t->work(s->member);
    t->done();
  }
}

int processors() {
  int forced = forcedProcessors.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  static const int n = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return std::max(int(std::thread::hardware_concurrency()), 1);
  }();
  return n;
}

void SetProcessorsForTest(int n) { forcedProcessors.store(n); }

int helpersStarted() { return helpers.load(); }

void team::work(int member) {
  for (;;) {
    int p = next_.fetch_add(1);
    if (p >= parts_) return;
    if (member != 0) helpedParts_.fetch_add(1, std::memory_order_relaxed);
    fn_(ctx_, member, p);
  }
}

void team::done() {
  std::lock_guard lock(mu_);
  if (--pending_ == 0) cv_.notify_all();
}

void team::run(int members, int parts, partFunc fn, void* ctx) {
  fn_ = fn, ctx_ = ctx, parts_ = parts;
  next_.store(0);
  helpedParts_.store(0);
  int k = std::clamp(std::min(parts, members), 1, maxWorkers);
  hire(k - 1);
  {
    std::lock_guard lock(mu_);
    pending_ = k - 1;
  }
  share* batch[maxWorkers];
  for (int m = 1; m < k; m++) {
    shares_[m] = {this, m};
    batch[m - 1] = &shares_[m];
  }
  queue().send(batch, k - 1);
  work(0);
  // Every part is done: a helper not yet woken would only be waited for to find nothing left.
  int unread = k > 1 ? queue().withdraw(this) : 0;
  std::unique_lock lock(mu_);
  pending_ -= unread;
  cv_.wait(lock, [&] { return pending_ == 0; });
}

}  // namespace vexa::raster
