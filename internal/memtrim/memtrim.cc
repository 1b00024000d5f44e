/*
 * Counts heap growth from glibc's mallinfo2 and trims the heap once a burst of requests has died
 * down. Request records the allocation total and a new generation number, then schedules
 * State::check, which trims only if every one of its tests passes. The scheduled callback holds
 * the state weakly, so a pending check does not keep it alive.
 */
#include "internal/memtrim/memtrim.h"

#include <malloc.h>

#include <mutex>
#include <optional>

namespace kelvo::memtrim {

Stats read() {
  struct mallinfo2 mi = mallinfo2();
  const uint64_t held = mi.arena + mi.hblkhd;
  const uint64_t live = mi.uordblks + mi.hblkhd;

  static std::mutex mu;
  static uint64_t total = 0;
  static uint64_t last_live = 0;
  std::lock_guard lock(mu);
  // Only rises count: live readings of 10, 4 and 9 give totals of 10, 10 and 15.
  if (live > last_live) total += live - last_live;
  last_live = live;
  return Stats{.total_alloc = total, .held = held, .goal = live};
}

void trimNow() { malloc_trim(0); }

struct Trimmer::State {
  State(base::Clock& c, base::Scheduler& sch, std::function<Stats()> r, std::function<void()> t)
      : clock(c), scheduler(sch), read(std::move(r)), trim(std::move(t)) {}

  base::Clock& clock;
  base::Scheduler& scheduler;
  std::function<Stats()> read;
  std::function<void()> trim;

  std::mutex mu;
  uint64_t minExcess = kDefaultMinExcess;
  uint64_t armAlloc = 0;
  uint64_t gen = 0;
  std::optional<base::MonoTime> lastTrim;

  void check(uint64_t g) {
    uint64_t min_excess, arm_alloc;
    bool recent;
    {
      std::lock_guard lock(mu);
      if (g != gen) return;  // a later request has its own check
      min_excess = minExcess;
      arm_alloc = armAlloc;
      recent = lastTrim && clock.Now() - *lastTrim < kTrimSpacing;
    }
    if (recent) return;

    Stats s = read();
    // The counters are unsigned, so a smaller left side must give 0, here and for the excess
    // below, rather than wrap to a huge value.
    const uint64_t since = s.total_alloc > arm_alloc ? s.total_alloc - arm_alloc : 0;
    if (since > kQuietAlloc) return;  // still busy: the next request will look again
    const uint64_t excess = s.held > s.goal ? s.held - s.goal : 0;
    if (excess < min_excess) return;

    // Runs with mu released, so requests arriving during a slow trim do not wait for it.
    trim();
    std::lock_guard lock(mu);
    lastTrim = clock.Now();
  }
};

Trimmer::Trimmer(base::Clock& clock, base::Scheduler& scheduler, std::function<Stats()> read,
                 std::function<void()> trim)
    : state_(std::make_shared<State>(clock, scheduler, std::move(read), std::move(trim))) {}

Trimmer::~Trimmer() = default;

void Trimmer::SetMinExcess(uint64_t bytes) {
  std::lock_guard lock(state_->mu);
  state_->minExcess = bytes;
}

void Trimmer::Request() {
  Stats s = state_->read();
  uint64_t g;
  {
    // armAlloc and gen change under one lock, so a check whose number still matches compares
    // against its own request's total.
    std::lock_guard lock(state_->mu);
    state_->armAlloc = s.total_alloc;
    g = ++state_->gen;
  }
  std::weak_ptr<State> weak = state_;
  state_->scheduler.After(kCheckDelay, [weak, g] {
    if (auto state = weak.lock()) state->check(g);
  });
}

namespace {

Trimmer& processTrimmer() {
  static Trimmer trimmer(base::SystemClock(), base::SystemScheduler(), read, trimNow);
  return trimmer;
}

}  // namespace

void SetMinExcess(uint64_t bytes) { processTrimmer().SetMinExcess(bytes); }
void Request() { processTrimmer().Request(); }

}  // namespace kelvo::memtrim
