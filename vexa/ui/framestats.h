#pragma once

// Frame statistics: with VEXA_FRAME_STATS set, every window times the phases of each frame
// and logs one line for each frame that took at least the threshold, with what the process
// allocated meanwhile. The frame loop calls begin, lap and end; without statistics the
// window holds no record.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/clock.h"
#include "base/duration.h"

namespace vexa::ui {

// What VEXA_FRAME_STATS asks for: whether statistics are on, and the threshold. A value that
// cannot be read logs a warning and turns them on at 8 ms.
std::pair<base::Duration, bool> frameStatsSetting(std::string_view v);
// The setting of the process, read once.
std::pair<base::Duration, bool> frameStatsOn();

// Cumulative counters of the memory manager: objects allocated, small objects allocated, bytes
// allocated, collections completed, seconds of collector assists. This program's manager has
// no collector, so the last two stay 0.
using memoryCounters = std::array<double, 5>;
// The reader the statistics use; a program that counts its allocations can install its own.
std::function<memoryCounters()>& memoryCounterReader();

// Phases of a frame: build, layout, paint, present.
inline constexpr int lapBuild = 0, lapLayout = 1, lapPaint = 2, lapPresent = 3;

class frameStats {
 public:
  explicit frameStats(base::Duration threshold) : threshold_(threshold) {}

  // The start of a frame; layouts is the text engine's count of layouts made so far.
  void begin(base::MonoTime now, uint64_t layouts);
  void lap(int phase, base::MonoTime now);
  // Build passes of this frame; 0 for a frame that only repainted.
  void setPasses(int n) { passes_ = n; }
  // The end of the frame: the log line when it took at least the threshold (and it is logged).
  // path tells how the frame was shown; empty when the host cannot tell.
  std::optional<std::string> end(base::MonoTime now, uint64_t frame, uint64_t layouts, std::string_view path);

 private:
  base::Duration threshold_;
  base::MonoTime start_{}, last_{};
  std::array<base::Duration, 4> laps_{};
  int passes_ = 0;
  memoryCounters before_{};
  uint64_t layouts_ = 0;
};

// A window's statistics when the process's setting has them on, else none.
std::unique_ptr<frameStats> newFrameStats();

}  // namespace vexa::ui
