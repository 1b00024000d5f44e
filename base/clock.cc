/*
 * Provides the process's real clock and one that tests move by hand. In the latter a single mutex
 * guards both readings and the listener list. A change is made under the lock, which is released
 * before the listeners are called; the mutex is not recursive, so a listener that reads the clock
 * would otherwise deadlock.
 */
#include "base/clock.h"

#include <algorithm>
#include <utility>

namespace base {
namespace {

class RealClock final : public Clock {
 public:
  MonoTime Now() const override { return std::chrono::steady_clock::now(); }
  WallTime WallNow() const override { return std::chrono::system_clock::now(); }
};

// 2024-01-01 00:00:00 UTC.
constexpr std::chrono::seconds kFakeWallStart{1704067200};

}  // namespace

Clock& SystemClock() {
  // Never destroyed, so it stays usable from other objects' destructors at exit.
  static RealClock* clock = new RealClock;
  return *clock;
}

MonoTime TimeAfter(MonoTime t, Duration d) {
  // A 64-bit nanosecond count spans about 292 years either way, so a century leaves ample room for
  // t itself.
  constexpr Duration kCentury = std::chrono::hours(24 * 365 * 100);
  return t + std::clamp(d, -kCentury, kCentury);
}

FakeClock::FakeClock() : FakeClock(MonoTime(std::chrono::hours(1)), WallTime(kFakeWallStart)) {}

FakeClock::FakeClock(MonoTime now, WallTime wall_now) : now_(now), wall_(wall_now) {}

MonoTime FakeClock::Now() const {
  std::lock_guard lock(mu_);
  return now_;
}

WallTime FakeClock::WallNow() const {
  std::lock_guard lock(mu_);
  return wall_;
}

void FakeClock::Advance(Duration d) {
  if (d < Duration::zero()) d = Duration::zero();
  {
    std::lock_guard lock(mu_);
    now_ += d;
    // The system clock's tick may be coarser than a nanosecond, and such a conversion has to be
    // explicit.
    wall_ += std::chrono::duration_cast<WallTime::duration>(d);
  }
  notify();
}

void FakeClock::SetWall(WallTime t) {
  {
    std::lock_guard lock(mu_);
    wall_ = t;
  }
  notify();
}

uint64_t FakeClock::AddListener(std::function<void()> f) {
  std::lock_guard lock(mu_);
  // Ids only count up, so a stale id cannot remove a later listener.
  uint64_t id = next_listener_++;
  listeners_.emplace_back(id, std::make_shared<const std::function<void()>>(std::move(f)));
  return id;
}

void FakeClock::RemoveListener(uint64_t id) {
  std::lock_guard lock(mu_);
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void FakeClock::notify() {
  // Sharing ownership keeps each function alive through its call even if it is removed meanwhile.
  // Listeners added during the calls wait for the next change.
  std::vector<std::shared_ptr<const std::function<void()>>> fns;
  {
    std::lock_guard lock(mu_);
    for (const auto& l : listeners_) fns.push_back(l.second);
  }
  for (const auto& f : fns) (*f)();
}

}  // namespace base
