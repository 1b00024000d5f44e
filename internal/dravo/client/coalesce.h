#pragma once

// The wait-then-act loop shared by the state emitter and the host watch: a wake-up opens a
// window on the scheduler's clock, wake-ups that come while it is open join it, and when it
// closes the work runs once. A wake-up during the work opens the next window.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/duration.h"
#include "base/timer.h"

namespace dravo::client {

class coalescer {
 public:
  explicit coalescer(base::Duration window);
  ~coalescer();
  coalescer(const coalescer&) = delete;
  coalescer& operator=(const coalescer&) = delete;

  // Never blocks; a wake-up already waiting absorbs this one.
  void Wake();
  // Ends Run, now or as soon as its work returns; later wake-ups are ignored.
  void Close();
  bool Closed() const;
  // Clears a waiting wake-up and tells whether there was one; for callers that check that
  // something asked for the work.
  bool TakeWake();

  // Runs act once per window until Close. The window's timer is taken from sched, so tests
  // move time with a manual scheduler instead of sleeping.
  void Run(base::Scheduler& sched, const std::function<void()>& act);

 private:
  struct shared {
    std::mutex mu;
    std::condition_variable cv;
    bool woken = false;
    bool due = false;
    bool closed = false;
  };
  base::Duration window_;
  std::shared_ptr<shared> s_ = std::make_shared<shared>();
};

}  // namespace dravo::client
