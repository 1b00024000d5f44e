// Frame statistics: the setting, the laps of a frame and the line of a slow frame.

#include "vexa/ui/framestats.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "base/log.h"

namespace vexa::ui {

namespace {

// Used both for the plain "on" words and for a value that cannot be read.
constexpr auto defaultThreshold = std::chrono::milliseconds(8);

// Converts through a double so that tenths survive: 3500 µs prints as "3.5".
std::string milliseconds(base::Duration d) {
  return base::Sprintf("%.1f", std::chrono::duration<double, std::milli>(d).count());
}

// Without an allocation counter of its own, glibc tells the bytes in use; their growth stands
// for the bytes allocated, and objects are not counted.
memoryCounters heapInUse() {
  // Large blocks that malloc maps directly are counted in hblkhd and not in uordblks, so the sum
  // is needed to see both kinds.
  struct mallinfo2 m = mallinfo2();
  return {0, 0, static_cast<double>(m.uordblks + m.hblkhd), 0, 0};
}

}  // namespace

// Returns the threshold and whether statistics are on. Words are matched after trimming and
// lowercasing, so " Off " and "ALL" work; "all" is on with a zero threshold, which no frame falls
// below.
std::pair<base::Duration, bool> frameStatsSetting(std::string_view v) {
  std::string s(v);
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
  s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (s.empty() || s == "0" || s == "no" || s == "off" || s == "false") return {base::Duration{0}, false};
  if (s == "1" || s == "on" || s == "yes" || s == "true") return {defaultThreshold, true};
  if (s == "all") return {base::Duration{0}, true};
  double ms = 0;
  // A number may carry its sign: "+2" is 2 ms.
  std::string_view num = s;
  // from_chars takes no leading plus, so one is dropped. A second sign keeps the plus in place,
  // and "+-2" then fails to parse.
  if (num.size() > 1 && num[0] == '+' && num[1] != '-' && num[1] != '+') num.remove_prefix(1);
  auto [end, err] = std::from_chars(num.data(), num.data() + num.size(), ms);
  // Comparing end refuses trailing text such as "8ms"; isfinite refuses "inf" and "nan", which
  // from_chars does read.
  if (err == std::errc() && end == num.data() + num.size() && std::isfinite(ms) && ms >= 0) {
    // A figure past what a duration holds would overflow the conversion.
    const std::chrono::duration<double, std::milli> d(ms);
    if (d >= base::Duration::max()) return {base::Duration::max(), true};
    return {std::chrono::duration_cast<base::Duration>(d), true};
  }
  base::Logf("vexa: VEXA_FRAME_STATS=%q is not a number of milliseconds: logging frames over 8 ms", v);
  return {defaultThreshold, true};
}

std::pair<base::Duration, bool> frameStatsOn() {
  // The static runs its initializer once, so a later change of the environment has no effect and a
  // bad value is logged only once. getenv gives null for an unset variable, hence the empty
  // string, which means off.
  static const std::pair<base::Duration, bool> setting = [] {
    const char* v = std::getenv("VEXA_FRAME_STATS");
    return frameStatsSetting(v ? v : "");
  }();
  return setting;
}

std::function<memoryCounters()>& memoryCounterReader() {
  // Allocated and never deleted, so the reader stays usable while other statics are being
  // destroyed.
  static std::function<memoryCounters()>* reader = new std::function<memoryCounters()>(heapInUse);
  return *reader;
}

// Takes the baselines that end subtracts and clears the laps and passes of the last frame, so
// setPasses has to come after it.
void frameStats::begin(base::MonoTime now, uint64_t layouts) {
  const auto& read = memoryCounterReader();
  before_ = read ? read() : memoryCounters{};
  layouts_ = layouts;
  laps_ = {};
  passes_ = 0;
  start_ = last_ = now;
}

// Charges the time since the previous lap, or since begin, to the phase. Times add up when a phase
// is reported twice; an unknown phase leaves last_ alone, so its time goes to the next valid lap.
void frameStats::lap(int phase, base::MonoTime now) {
  if (phase < 0 || phase >= static_cast<int>(laps_.size())) return;
  laps_[static_cast<size_t>(phase)] += now - last_;
  last_ = now;
}

std::optional<std::string> frameStats::end(base::MonoTime now, uint64_t frame, uint64_t layouts, std::string_view path) {
  base::Duration total = now - start_;
  // A fast frame leaves here without reading the counters or building a string; a frame of exactly
  // the threshold goes on.
  if (total < threshold_) return std::nullopt;
  const auto& read = memoryCounterReader();
  memoryCounters after = read ? read() : memoryCounters{};
  memoryCounters d;
  // Bytes in use can shrink during a frame, so a negative growth is shown as 0.
  for (size_t i = 0; i < d.size(); i++) d[i] = std::max(0.0, after[i] - before_[i]);
  // What no lap claimed, such as the time between the last lap and end.
  base::Duration other = total - laps_[0] - laps_[1] - laps_[2] - laps_[3];
  std::string passes = passes_ == 0 ? " (painted again)" : passes_ == 1 ? "" : base::Sprintf(" (%d passes)", passes_);
  std::string collector = d[3] == 0 && d[4] == 0
                              ? "no GC"
                              : base::Sprintf("GC: %.0f cycles ended, %s ms of assists", d[3],
                                              base::Sprintf("%.1f", d[4] * 1000));
  std::string line = base::Sprintf(
      "vexa: frame %d took %s ms: build %s%s, layout %s, paint %s, present %s (%s), other %s; meanwhile the process "
      "made about %.0f allocations, %.1f KB, %d text layouts; %s",
      frame, milliseconds(total), milliseconds(laps_[0]), passes, milliseconds(laps_[1]), milliseconds(laps_[2]),
      milliseconds(laps_[3]), path.empty() ? std::string_view("not shown") : path, milliseconds(other), d[0] + d[1],
      d[2] / 1024, layouts >= layouts_ ? layouts - layouts_ : 0, collector);
  base::Log(line);
  return line;
}

std::unique_ptr<frameStats> newFrameStats() {
  auto [threshold, on] = frameStatsOn();
  if (!on) return nullptr;
  return std::make_unique<frameStats>(threshold);
}

}  // namespace vexa::ui
