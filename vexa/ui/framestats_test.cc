/*
 * Checks how the setting's text becomes a threshold and how a timed frame becomes a log line.
 * Nothing here waits or reads a clock: the tests pass made-up times to begin, lap and end. Two
 * helpers replace process-wide state for the length of a scope, one the log sink and the other the
 * memory counter reader, and both undo it in their destructors. Expected lines are compared as
 * whole strings, so a change in the wording of the log line has to be repeated here.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/log.h"
#include "vexa/ui/framestats.h"

namespace vexa::ui {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Collects the logged lines, without their date and time.
struct logged {
  std::vector<std::string> lines;
  logged() {
    // The sink captures this, so the object has to stay where it was built for as long as the sink
    // is installed.
    base::SetLogSink([this](std::string_view line) {
      // The prefix is cut by length, not by content: a prefix made now need only be as long as the
      // one on the line.
      std::string s(line.substr(base::LogPrefixNow().size()));
      if (!s.empty() && s.back() == '\n') s.pop_back();
      lines.push_back(s);
    });
  }
  // Removes the sink before lines is destroyed, as a later log call would otherwise write into a
  // dead object.
  ~logged() { base::SetLogSink(nullptr); }
};

TEST(UIFrameStats, SettingTable) {
  const std::string warning8 = " is not a number of milliseconds: logging frames over 8 ms";
  struct Case {
    const char* value;
    bool on;
    base::Duration threshold;
    std::string warning;
  };
  // The rows cover the off words, the on words with mixed case and spaces, numbers with a fraction
  // or a sign, and values that fall back to 8 ms with a warning. The warning quotes the value as
  // given, untrimmed and escaped, as the "fast\n" row shows.
  const Case cases[] = {
      {"", false, {}, ""},
      {"0", false, {}, ""},
      {" Off ", false, {}, ""},
      {"false", false, {}, ""},
      {"  YeS \t", true, milliseconds(8), ""},
      {"1", true, milliseconds(8), ""},
      {"on", true, milliseconds(8), ""},
      {"ALL", true, {}, ""},
      {"2.5", true, microseconds(2500), ""},
      {" 16 ", true, milliseconds(16), ""},
      {"+2", true, milliseconds(2), ""},
      {"+-2", true, milliseconds(8), "vexa: VEXA_FRAME_STATS=\"+-2\"" + warning8},
      // Beyond what a duration holds: no frame is that slow, so none is logged.
      {"1e300", true, base::Duration::max(), ""},
      {"-1", true, milliseconds(8), "vexa: VEXA_FRAME_STATS=\"-1\"" + warning8},
      {"fast\n", true, milliseconds(8), "vexa: VEXA_FRAME_STATS=\"fast\\n\"" + warning8},
  };
  for (const Case& c : cases) {
    // A new collector for each row, so a warning cannot be counted against the next one.
    logged log;
    auto [threshold, on] = frameStatsSetting(c.value);
    EXPECT_EQ(on, c.on) << '"' << c.value << '"';
    // The threshold means nothing when statistics are off, so those rows do not compare it.
    if (on) {
      EXPECT_EQ(threshold, c.threshold) << c.value;
    }
    EXPECT_EQ(log.lines, c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning})
        << '"' << c.value << '"';
  }
}

// Counters that grow by fixed amounts between readings.
struct fakeCounters {
  // The next reading. It starts at zero and moves on by step after each call.
  memoryCounters now{};
  memoryCounters step{};
  fakeCounters(memoryCounters s) : step(s) {
    memoryCounterReader() = [this] {
      // Returns the value from before the increase. begin reads 0 and end reads one step, so the
      // difference that end reports is exactly step.
      memoryCounters r = now;
      for (size_t i = 0; i < now.size(); i++) now[i] += step[i];
      return r;
    };
  }
  // Leaves an empty reader, for which begin and end use zero counters; the lambda's pointer to
  // this must not outlive the object.
  ~fakeCounters() { memoryCounterReader() = nullptr; }
};

TEST(UIFrameStats, TheLineOfASlowFrame) {
  logged log;
  fakeCounters counters({100, 50, 2048, 0, 0});
  frameStats s(milliseconds(8));
  base::MonoTime t0{std::chrono::seconds(100)};
  s.begin(t0, 10);
  s.setPasses(3);
  // Laps are given as points in time, not lengths: 2, 3.5, 6 and 8 ms after the start make phases
  // of 2.0, 1.5, 2.5 and 2.0 ms. The end at 9 ms leaves 1.0 for other.
  s.lap(lapBuild, t0 + milliseconds(2));
  s.lap(lapLayout, t0 + microseconds(3500));
  s.lap(lapPaint, t0 + milliseconds(6));
  s.lap(lapPresent, t0 + milliseconds(8));
  auto line = s.end(t0 + milliseconds(9), 7, 14, "drawn on the CPU");
  // The 150 allocations are the 100 and 50 of the first two counters, 2048 bytes are 2.0 KB, and
  // the layouts went from 10 to 14.
  const std::string want =
      "vexa: frame 7 took 9.0 ms: build 2.0 (3 passes), layout 1.5, paint 2.5, present 2.0 (drawn on the CPU), other "
      "1.0; meanwhile the process made about 150 allocations, 2.0 KB, 4 text layouts; no GC";
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(*line, want);
  EXPECT_EQ(log.lines, std::vector<std::string>{want});
}

TEST(UIFrameStats, ThresholdPassesAndCollectorTable) {
  struct Case {
    const char* what;
    int passes;
    base::Duration took;
    memoryCounters step;
    std::string path;
    std::string want;  // empty: not reported
  };
  const memoryCounters none{};
  // The first two rows sit on either side of the threshold, 8 ms and 1 µs less. The last one has
  // collector counters: 0.0015 seconds of assists print as 1.5 ms.
  const Case cases[] = {
      {"exactly the threshold is reported", 1, milliseconds(8), none, "",
       "vexa: frame 3 took 8.0 ms: build 0.0, layout 0.0, paint 0.0, present 0.0 (not shown), other 8.0; meanwhile "
       "the process made about 0 allocations, 0.0 KB, 0 text layouts; no GC"},
      {"just under is not", 1, milliseconds(8) - microseconds(1), none, "", ""},
      {"a repaint-only frame", 0, milliseconds(10), none, "drawn on the GPU: 2 batches",
       "vexa: frame 3 took 10.0 ms: build 0.0 (painted again), layout 0.0, paint 0.0, present 0.0 (drawn on the GPU: "
       "2 batches), other 10.0; meanwhile the process made about 0 allocations, 0.0 KB, 0 text layouts; no GC"},
      {"a manager with a collector", 2, milliseconds(9), {0, 0, 0, 2, 0.0015}, "",
       "vexa: frame 3 took 9.0 ms: build 0.0 (2 passes), layout 0.0, paint 0.0, present 0.0 (not shown), other 9.0; "
       "meanwhile the process made about 0 allocations, 0.0 KB, 0 text layouts; GC: 2 cycles ended, 1.5 ms of "
       "assists"},
  };
  for (const Case& c : cases) {
    logged log;
    fakeCounters counters(c.step);
    frameStats s(milliseconds(8));
    base::MonoTime t0{std::chrono::seconds(5)};
    s.begin(t0, 0);
    s.setPasses(c.passes);
    // No lap was called, so all phases stay 0.0 and the whole time appears as other.
    auto line = s.end(t0 + c.took, 3, 0, c.path);
    EXPECT_EQ(line.value_or(""), c.want) << c.what;
    EXPECT_EQ(log.lines.size(), c.want.empty() ? 0u : 1u) << c.what;
  }
}

TEST(UIFrameStats, EveryFrameAtThresholdZero) {
  logged log;
  fakeCounters counters({});
  frameStats s(base::Duration{0});
  base::MonoTime t0{std::chrono::seconds(1)};
  s.begin(t0, 0);
  // Begin and end at the same instant give a total of 0, which is not below a threshold of 0.
  EXPECT_TRUE(s.end(t0, 1, 0, "").has_value());
}

}  // namespace
}  // namespace vexa::ui
