/*
 * Carries closures from other threads to the main thread: post queues one and signals the backend,
 * and drain runs them. On top of this, onMain makes the caller wait until its closure has
 * finished.
 */
#include "vexa/mainloop.h"

namespace vexa {

const base::Error& errLoopStopped() {
  static const base::Error& e = *new base::Error("vexa: the event loop has stopped");
  return e;
}

bool mainLoop::post(std::function<void()> fn) {
  size_t n;
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    queue_.push_back(std::move(fn));
    n = queue_.size();
  }
  if (n == 1) backend_().Signal();
  return true;
}

void mainLoop::drain() {
  for (;;) {
    std::function<void()> fn;
    size_t remaining;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
      remaining = queue_.size();
    }
    // A closure that waits (await, a modal loop) leaves the rest to a nested Dispatch.
    if (remaining > 0) backend_().Signal();
    // Runs with mu_ released, so the closure may post or drain again.
    fn();
  }
}

void mainLoop::shutdown() {
  for (;;) {
    drain();
    std::lock_guard lock(mu_);
    // The emptiness check and the closing share one lock, so a late post is either run by another
    // drain or refused.
    if (!queue_.empty()) continue;
    closed_ = true;
    return;
  }
}

bool mainLoop::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

mainLoop& loop() {
  static mainLoop* const l = new mainLoop([]() -> platform::Backend& { return backend(); });
  return *l;
}

bool isMainThread() { return backend().IsMainThread(); }

void onMain(const std::function<void()>& fn) {
  if (isMainThread()) {
    fn();
    return;
  }
  struct done {
    std::mutex mu;
    std::condition_variable cv;
    bool raised = false;
    void raise() {
      {
        std::lock_guard lock(mu);
        raised = true;
      }
      cv.notify_all();
    }
  };
  // Shared with the closure, because the waiting caller may return while raise is still notifying.
  auto d = std::make_shared<done>();
  bool ok = postMain([d, &fn] {
    struct raiser {
      done& d;
      // Raising in the destructor also covers an fn that is left by an unwinding exception.
      ~raiser() { d.raise(); }
    } r{*d};
    fn();
  });
  if (!ok) return;
  std::unique_lock lock(d->mu);
  d->cv.wait(lock, [&] { return d->raised; });
}

}  // namespace vexa
