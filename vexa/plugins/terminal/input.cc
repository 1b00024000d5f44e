/*
 * Producers append entries under mu_, and the loop in run takes them off the front, calling write
 * and done with the lock released, so either may push again.
 */
#include "vexa/plugins/terminal/input.h"

#include <utility>

namespace vexa::terminal {

void inputQueue::pushDone(std::string p, std::function<void()> done) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  queue_.push_back({std::move(p), std::move(done)});
  queuedOne();
}

void inputQueue::queuedOne() {
  if (start_) std::exchange(start_, nullptr)();
  cond_.notify_one();
}

void inputQueue::startLater(std::function<void()> start) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  if (!queue_.empty()) {
    start();
    return;
  }
  start_ = std::move(start);
}

void inputQueue::close() {
  // Declared before the lock, so whatever the dropped start function captured is destroyed after
  // mu_ is released.
  std::function<void()> unstarted;
  std::lock_guard lock(mu_);
  closed_ = true;
  queue_.clear();
  unstarted = std::move(start_);
  start_ = nullptr;
  cond_.notify_all();
}

void inputQueue::run(const std::function<base::Status(std::string_view)>& write) {
  for (;;) {
    queued q;
    {
      std::unique_lock lock(mu_);
      cond_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      if (closed_) return;
      q = std::move(queue_.front());
      queue_.pop_front();
    }
    // An empty entry skips write but still runs done, in its place in the order.
    const bool ok = q.p.empty() || write(q.p);
    if (!ok) {
      close();
      return;
    }
    if (q.done) q.done();
  }
}

}  // namespace vexa::terminal
