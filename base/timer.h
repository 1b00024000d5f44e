#pragma once

// Timers: run a function once after a delay, on a task of its own.
//
// Code that schedules work takes a `Scheduler&` (and a `Clock&`) rather than calling
// AfterFunc itself, so tests can use a ManualScheduler over a FakeClock and never sleep.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/clock.h"
#include "base/duration.h"

namespace base {

// A handle on one scheduled call. Copies share the timer; dropping every handle does not
// cancel it. A default-made Timer is inert.
class Timer {
 public:
  // What a scheduler puts behind the handle.
  class Control {
   public:
    virtual ~Control() = default;
    virtual bool Stop() = 0;
    virtual bool Reset(Duration d) = 0;
  };

  Timer() = default;
  explicit Timer(std::shared_ptr<Control> control) : control_(std::move(control)) {}

  // Keeps the call from happening. True when this stopped a pending timer; false when it had
  // already fired (or begun to), had been stopped, or the handle is inert. A callback that is
  // already running is not waited for.
  bool Stop() { return control_ ? control_->Stop() : false; }
  // Arms the timer again to fire d from now, whether it was pending, stopped or had fired.
  // True when it was still pending.
  bool Reset(Duration d) { return control_ ? control_->Reset(d) : false; }

  explicit operator bool() const { return control_ != nullptr; }

 private:
  std::shared_ptr<Control> control_;
};

// Runs f once, d from now (at once when d <= 0), on a task of its own. Callbacks may Stop or
// Reset their own timer. At process exit pending timers are dropped without running and
// callbacks already running are waited for.
Timer AfterFunc(Duration d, std::function<void()> f);

// The number of timer tasks that are waiting or running a callback. For tests.
size_t TimerTaskCount();

// "Run f after d".
class Scheduler {
 public:
  virtual ~Scheduler() = default;
  virtual Timer After(Duration d, std::function<void()> f) = 0;
  Timer operator()(Duration d, std::function<void()> f) { return After(d, std::move(f)); }
};

// The real scheduler, over AfterFunc.
Scheduler& SystemScheduler();

// A scheduler for tests: callbacks run on the thread that moves the FakeClock, when the clock
// reaches their time, in time order (ties in the order they were scheduled). The clock must
// outlive the scheduler. Timers outlive it harmlessly: they just never fire.
class ManualScheduler final : public Scheduler {
 public:
  explicit ManualScheduler(FakeClock& clock);
  ~ManualScheduler() override;
  ManualScheduler(const ManualScheduler&) = delete;
  ManualScheduler& operator=(const ManualScheduler&) = delete;

  Timer After(Duration d, std::function<void()> f) override;

  // Moves the clock forward by d, stopping at each pending time on the way so that every
  // callback sees the clock at its own time and callbacks scheduled by callbacks within the
  // span run too. (Moving the clock directly runs what is due at the new time.)
  void Advance(Duration d);
  // Runs the callbacks due at the clock's current time; returns how many ran.
  size_t RunDue();
  // The number of pending callbacks.
  size_t Pending() const;
  // The time of the earliest pending callback.
  std::optional<MonoTime> NextDue() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  FakeClock& clock_;
  uint64_t listener_;
};

}  // namespace base
