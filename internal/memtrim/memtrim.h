#pragma once

// Hands free heap memory back to the operating system a little after bursts of work (pane
// output, file previews), when the process has gone quiet and the allocator keeps enough
// unused memory to be worth it.

#include <cstdint>
#include <functional>
#include <memory>

#include "base/clock.h"
#include "base/duration.h"
#include "base/timer.h"

namespace kelvo::memtrim {

using namespace std::chrono_literals;

// The allocator's statistics.
struct Stats {
  // Bytes allocated by the process so far. glibc cannot report the true total, so this is
  // a process-wide count that grows by every rise of the in-use bytes seen from one read to
  // the next: quiet periods leave it still, busy ones make it grow.
  uint64_t total_alloc = 0;
  // Bytes the allocator holds from the operating system (arenas and mapped blocks).
  uint64_t held = 0;
  // Bytes the allocator considers live (in use); held - goal is what it keeps free.
  uint64_t goal = 0;
};

// The process's statistics from glibc's mallinfo2. (Sanitizer builds replace malloc, so
// there these describe glibc's own, mostly idle, heap.)
Stats read();

// Returns all free heap memory to the operating system (malloc_trim).
void trimNow();

inline constexpr uint64_t kDefaultMinExcess = uint64_t{32} << 20;
// A request's check runs this long after it.
inline constexpr base::Duration kCheckDelay = 2s;
// Trims are at least this far apart.
inline constexpr base::Duration kTrimSpacing = 30s;
// More allocation than this between a request and its check means the work goes on.
inline constexpr uint64_t kQuietAlloc = uint64_t{16} << 20;

// Throttled trim requests. Of a burst of requests only the last one's check goes on, 2
// seconds after it; it trims when the process allocated at most 16 MiB since that request
// and the allocator keeps at least the minimum excess free; trims are 30 seconds apart or
// more. Thread-safe. The clock and scheduler must outlive it; checks still pending when it
// is destroyed do nothing.
class Trimmer {
 public:
  Trimmer(base::Clock& clock, base::Scheduler& scheduler, std::function<Stats()> read,
          std::function<void()> trim);
  ~Trimmer();
  Trimmer(const Trimmer&) = delete;
  Trimmer& operator=(const Trimmer&) = delete;

  // The free bytes the allocator must keep before a trim is worth it (32 MiB at first).
  void SetMinExcess(uint64_t bytes);
  // Asks for a trim a little later.
  void Request();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The process-wide trimmer, over the real clock, timers, statistics and trim.
void SetMinExcess(uint64_t bytes);
void Request();

}  // namespace kelvo::memtrim
