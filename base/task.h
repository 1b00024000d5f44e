#pragma once

// Tasks and cancellation. A task is a std::jthread; cancellation is its std::stop_token.
// Deadlines are stop sources that the time (or the parent's stop) requests.

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/timer.h"

namespace base {

// "context canceled" (code "canceled"): the error of work whose stop token was stopped.
Error Canceled();

// Starts f on a task of its own. Destroying the returned thread requests stop and joins.
std::jthread Go(std::function<void(std::stop_token)> f);

// Waits for d or until st is stopped; true when the whole time passed.
bool SleepFor(Duration d, std::stop_token st = {});

// A cancellation scope with a deadline: its token is stopped when the parent stops, when the
// time comes, or by Cancel(). Leaving the scope stops it too, so work started under it ends
// with it. Move-only; a moved-from Deadline may only be destroyed or assigned.
class Deadline {
 public:
  Deadline(std::stop_token parent, MonoTime when, Clock& clock = SystemClock(),
           Scheduler& scheduler = SystemScheduler());
  Deadline(std::stop_token parent, Duration timeout, Clock& clock = SystemClock(),
           Scheduler& scheduler = SystemScheduler());
  ~Deadline();
  Deadline(Deadline&&) noexcept;
  Deadline& operator=(Deadline&&) noexcept;

  std::stop_token get_token() const;
  bool stop_requested() const;
  // True when the scope ended because the time came (not because of the parent or Cancel).
  bool expired() const;
  // The time left until the deadline; zero once it has passed.
  Duration remaining() const;
  MonoTime deadline() const;
  // Stops the token now (not counted as expiry).
  void Cancel();

  struct State;

 private:
  struct ParentStopped {
    std::shared_ptr<State> state;
    void operator()() const;
  };
  void release();

  std::shared_ptr<State> state_;
  std::unique_ptr<std::stop_callback<ParentStopped>> on_parent_;
  Timer timer_;
};

// A Deadline timeout from now on the real clock.
Deadline WithTimeout(std::stop_token parent, Duration timeout);

}  // namespace base
