#pragma once

// Clocks. Code that reads the time or waits takes a `Clock&` so tests can drive the time
// with a FakeClock instead of sleeping.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/duration.h"

namespace base {

using MonoTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time, for intervals and deadlines.
  virtual MonoTime Now() const = 0;
  // Calendar time, for display and stored stamps.
  virtual WallTime WallNow() const = 0;
};

// The process's real clock.
Clock& SystemClock();

// t + d, held within a century of t so that "wait for ever" durations cannot overflow.
MonoTime TimeAfter(MonoTime t, Duration d);

// A clock that moves only when told to. Thread-safe.
class FakeClock : public Clock {
 public:
  // Starts at an arbitrary monotonic point and at 2024-01-01 00:00:00 UTC on the wall.
  FakeClock();
  FakeClock(MonoTime now, WallTime wall_now);

  MonoTime Now() const override;
  WallTime WallNow() const override;

  // Moves both readings forward by d; a negative d is taken as zero (monotonic time never
  // goes back). Listeners run afterwards.
  void Advance(Duration d);
  // Sets the wall reading alone (wall clocks may jump either way). Listeners run afterwards.
  void SetWall(WallTime t);

  // Calls f after every change of the time, on the thread that made the change, with no lock
  // held (so f may read or even move the clock). Returns an id for RemoveListener.
  uint64_t AddListener(std::function<void()> f);
  // Later changes do not call it; a notification already under way on another thread may
  // still do so once, so listeners must guard what they touch.
  void RemoveListener(uint64_t id);

 private:
  void notify();

  mutable std::mutex mu_;
  MonoTime now_;
  WallTime wall_;
  uint64_t next_listener_ = 1;
  std::vector<std::pair<uint64_t, std::shared_ptr<const std::function<void()>>>> listeners_;
};

}  // namespace base
