#include "internal/dravo/client/coalesce.h"

namespace dravo::client {

coalescer::coalescer(base::Duration window) : window_(window) {}

coalescer::~coalescer() { Close(); }

void coalescer::Wake() {
  std::lock_guard lock(s_->mu);
  if (s_->closed) return;
  s_->woken = true;
  s_->cv.notify_all();
}

void coalescer::Close() {
  std::lock_guard lock(s_->mu);
  s_->closed = true;
  s_->woken = false;
  s_->cv.notify_all();
}

bool coalescer::Closed() const {
  std::lock_guard lock(s_->mu);
  return s_->closed;
}

bool coalescer::TakeWake() {
  std::lock_guard lock(s_->mu);
  bool was = s_->woken;
  s_->woken = false;
  return was;
}

void coalescer::Run(base::Scheduler& sched, const std::function<void()>& act) {
  std::unique_lock lock(s_->mu);
  while (true) {
    s_->cv.wait(lock, [&] { return s_->closed || s_->woken; });
    if (s_->closed) return;
    s_->due = false;
    // Scheduled without the lock, which the timer's callback takes. The timer holds the
    // shared part weakly: one that fires after the end finds nothing.
    lock.unlock();
    std::weak_ptr<shared> weak = s_;
    base::Timer timer = sched.After(window_, [weak] {
      if (auto s = weak.lock()) {
        std::lock_guard l(s->mu);
        s->due = true;
        s->cv.notify_all();
      }
    });
    lock.lock();
    s_->cv.wait(lock, [&] { return s_->closed || s_->due; });
    if (s_->closed) {
      timer.Stop();
      return;
    }
    // Every wake-up of the window is answered by this run of the work.
    s_->woken = false;
    lock.unlock();
    act();
    lock.lock();
  }
}

}  // namespace dravo::client
