/*
 * Checks the tick functions and the label formatter against fixed expectations, then compares the
 * formatter with Python's strftime over a long run of instants. The helper at() turns a wall-clock
 * time in a zone into an instant, and texts() turns ticks back into local text, so expectations
 * read as local times. The last test sends a generated script to Python and matches its output to
 * the instants line by line, so both sides must keep the same order of instants and directives.
 */
#include "quilan/internal/diagrams/gantt/axis.h"

#include <gtest/gtest.h>

#include "quilan/internal/diagrams/gantt/gantttest.h"

#include <cmath>
#include <sstream>

#include "base/process.h"
#include "base/testutil/need.h"

#include "quilan/internal/diagrams/gantt/dates.h"

namespace quilan::diagrams::gantt {
namespace {

double at(const js::Zone* z, double y, double m, double d, double h = 0, double mi = 0, double s = 0) {
  // Callers count months from 1, while LocalDate counts them from 0.
  return js::LocalDate(z, y, m - 1, d, h, mi, s, 0).T;
}

// Each tick as local "YYYY-MM-DD HH:mm:ss" text.
std::vector<std::string> texts(const std::vector<double>& ticks, const js::Zone* z) {
  std::vector<std::string> out;
  for (double t : ticks) out.push_back(*format(js::Date(t, z), "YYYY-MM-DD HH:mm:ss"));
  return out;
}

TEST(GanttAxisTest, AutomaticTicks) {
  // New York changes its clocks on 10 March 2024, inside the tested range, and Kolkata has a
  // half-hour offset. Ticks must still fall on local midnight in both.
  for (const char* name : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(name);
    const js::Zone* z = zoneOf(name);
    double s = at(z, 2024, 3, 1), e = at(z, 2024, 3, 11);
    // A range of no length must give one tick, not none and not an endless walk.
    EXPECT_EQ(autoTicks(s, s, 10, z), std::vector<double>{s});
    auto daily = texts(autoTicks(s, e, 10, z), z);
    ASSERT_EQ(daily.size(), 11u);
    EXPECT_EQ(daily[0], "2024-03-01 00:00:00");
    EXPECT_EQ(daily[10], "2024-03-11 00:00:00");
    // Five ticks over ten days ask for about two days each. The dates are odd because the day
    // field counts the 1st as 0.
    auto second = texts(autoTicks(s, e, 5, z), z);
    EXPECT_EQ(second, (std::vector<std::string>{"2024-03-01 00:00:00", "2024-03-03 00:00:00", "2024-03-05 00:00:00",
                                                "2024-03-07 00:00:00", "2024-03-09 00:00:00",
                                                "2024-03-11 00:00:00"}));
  }
}

TEST(GanttAxisTest, FixedIntervals) {
  const js::Zone* z = zoneOf("America/New_York");
  // 1 January 2024 is a Monday, but the range begins at 05:00, so that midnight is already past
  // and the first Monday tick is the 8th.
  double s = at(z, 2024, 1, 1, 5), e = at(z, 2024, 1, 20);
  std::vector<double> out;
  ASSERT_TRUE(intervalTicks("1week", "monday", s, e, 100, z, out));
  EXPECT_EQ(texts(out, z), (std::vector<std::string>{"2024-01-08 00:00:00", "2024-01-15 00:00:00"}));
  // The capital letter matches no weekday name, so weeks fall back to starting on Sunday.
  ASSERT_TRUE(intervalTicks("1week", "Monday", s, e, 100, z, out));
  EXPECT_EQ(texts(out, z), (std::vector<std::string>{"2024-01-07 00:00:00", "2024-01-14 00:00:00"}));
  // Two-week ticks count from the week of the epoch, whatever the start.
  ASSERT_TRUE(intervalTicks("2week", "", s, e + 30 * 86400000.0, 100, z, out));
  for (double t : out) EXPECT_EQ(static_cast<long long>(span(every(Week, 2, 0, z).epoch, js::Date(t, z), 604800000)) % 2, 0);
  ASSERT_TRUE(intervalTicks("3month", "", at(z, 2024, 1, 1), at(z, 2024, 12, 31), 100, z, out));
  EXPECT_EQ(texts(out, z), (std::vector<std::string>{"2024-01-01 00:00:00", "2024-04-01 00:00:00",
                                                     "2024-07-01 00:00:00", "2024-10-01 00:00:00"}));
  // A step above 60 minutes only matches minute 0, so the result is hourly and begins at 01:00.
  ASSERT_TRUE(intervalTicks("90minute", "", at(z, 2024, 1, 1, 0, 10), at(z, 2024, 1, 1, 3), 100, z, out));
  EXPECT_EQ(texts(out, z), (std::vector<std::string>{"2024-01-01 01:00:00", "2024-01-01 02:00:00",
                                                     "2024-01-01 03:00:00"}));
  // Seconds restart each minute, so the gaps alternate between 45 and 15 seconds.
  ASSERT_TRUE(intervalTicks("45second", "", at(z, 2024, 1, 1), at(z, 2024, 1, 1, 0, 1, 50), 100, z, out));
  EXPECT_EQ(texts(out, z), (std::vector<std::string>{"2024-01-01 00:00:00", "2024-01-01 00:00:45",
                                                     "2024-01-01 00:01:00", "2024-01-01 00:01:45"}));
  // Covers a zero step, a leading zero, a space, a plural, a capital letter and the unit year,
  // which has no fixed interval.
  for (const char* bad : {"0day", "01day", "1 day", "1days", "1Day", "1year"})
    EXPECT_FALSE(intervalTicks(bad, "", s, e, 100, z, out)) << bad;
  // One day holds 86,400,000 such ticks, so the estimate alone exceeds the limit of 1000.
  EXPECT_FALSE(intervalTicks("1millisecond", "", s, s + 86400000, 1000, z, out));
}

TEST(GanttAxisTest, Formats) {
  const js::Zone* utc = zoneOf("UTC");
  const js::Zone* kolkata = zoneOf("Asia/Kolkata");
  struct Case {
    const js::Zone* z;
    double t;
    const char* spec;
    const char* want;
  };
  // The dates sit on edges: 2023 begins on a Sunday, giving week 01 for %U but 00 for %W, and 1
  // January 2021 belongs to ISO week 53 of 2020. An invalid date writes NaN for numbers and
  // nothing for names, and a lone percent sign at the end disappears.
  const Case cases[] = {
      {utc, at(utc, 2024, 3, 5), "%Y-%m-%d", "2024-03-05"},
      {utc, at(utc, 2024, 3, 5), "%-d|%e|%_m|%b %d|%a %B", "5| 5| 3|Mar 05|Tue March"},
      {utc, at(utc, 2024, 3, 5, 0, 30), "%I %p", "12 AM"},
      {utc, at(utc, 2024, 3, 5), "%% %Z %i %", "% +0000 i "},
      {kolkata, at(kolkata, 2024, 3, 5), "%Z", "+0530"},
      {utc, at(utc, 2024, 3, 5, 14, 7, 9), "%c", "3/5/2024, 2:07:09 PM"},
      {utc, at(utc, 2023, 1, 1), "%U %W", "01 00"},
      {utc, at(utc, 2022, 1, 1), "%U", "00"},
      {utc, at(utc, 2021, 1, 1), "%V %G %g", "53 2020 20"},
      {utc, at(utc, 2015, 1, 1), "%V", "01"},
      {utc, at(utc, 2024, 1, 1), "%j", "001"},
      {utc, at(utc, 2024, 12, 31), "%j %u %w %q", "366 2 2 4"},
      {utc, at(utc, 2024, 3, 5) + 7, "%L %f %s", "007 007000 1709596800"},
      {utc, NAN, "%d %a|", "NaN |"},
      {utc, at(utc, 2024, 3, 5), "\xC3\xA9%\xC3\xA9", "\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(timeFormat(c.spec, js::Date(c.t, c.z)), c.want) << c.spec;
}

// The same directives through glibc's strftime (Python's datetime and zoneinfo) on a table
// of instants; "%Z" writes the offset, which strftime spells "%z".
TEST(GanttAxisTest, FormatsAgreeWithStrftime) {
  NEED_PACKAGES(base::testutil::Missing(
      {{base::testutil::kDebianPython, "python3"}, {"/usr/share/zoneinfo/America/New_York", "tzdata"}}));
  // The order is fixed by the masking further down, which addresses fields by position.
  const char* directives = "aAbBdeHIjmMpSUwWyYVGgu";
  std::vector<double> instants;
  // The uneven step makes the samples drift through hours, weekdays and months instead of
  // repeating one time of day.
  for (double t = -2208988800000; t < 4102444800000; t += 86400000.0 * 97.37 + 3723456) instants.push_back(t);
  // Adds midnight UTC on 1 January of four years, where week numbers turn over, and the moment New
  // York moved its clocks forward in March 2024.
  for (double t : {1609459200000.0, 1672531200000.0, 1640995200000.0, 1420070400000.0, 1710054000000.0})
    instants.push_back(t);
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Africa/Monrovia"}) {
    SCOPED_TRACE(zone);
    std::ostringstream script;
    script << "import datetime, zoneinfo\nz = zoneinfo.ZoneInfo('" << zone << "')\n";
    script << "for ms in [";
    for (double t : instants) script << static_cast<long long>(t) << ",";
    script << "]:\n  d = datetime.datetime.fromtimestamp(ms / 1000, z)\n";
    script << "  print('|'.join(d.strftime('%' + c) for c in '" << directives << "') + '|' + d.strftime('%z'))\n";
    base::ProcessSpec spec;
    spec.argv = {base::testutil::kDebianPython, "-"};
    spec.stdin_data = script.str();
    spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto run = base::RunProcess(spec);
    ASSERT_TRUE(run && run->Success()) << (run ? run->stderr_data : run.error().Message());
    std::istringstream lines(run->stdout_data);
    std::string line;
    size_t i = 0;
    std::string spec2;
    // Builds the same directives and separators as the script, so whole lines can be compared as
    // text.
    for (const char* c = directives; *c; c++) spec2 += std::string("%") + *c + "|";
    spec2 += "%Z";
    for (; std::getline(lines, line); i++) {
      // Stops before extra output lines could index past the instants.
      ASSERT_LT(i, instants.size());
      // Python's "%z" keeps seconds of historic offsets; the axis writes whole minutes.
      std::string want = line.substr(0, line.rfind('|') + 6);
      js::Date d(instants[i], zoneOf(zone));
      std::string got = timeFormat(spec2, d);
      // Day and week counts correct for whole minutes of offset only: in a year that began with
      // an offset with seconds (Kolkata up to 1906, Monrovia up to 1972) they may be one short.
      js::Date jan1 = js::LocalDate(d.Loc, d.FullYear(), 0, 1, 0, 0, 0, 0);
      // The day before matters too, because weekOfYear() measures from the week that holds the
      // last millisecond of the old year.
      if (std::fmod(d.Loc->OffsetAt(jan1.T), 60000) != 0 || std::fmod(d.Loc->OffsetAt(jan1.T - 86400000), 60000) != 0) {
        // Both texts get the same mask, so the remaining fields of these lines are still compared.
        for (std::string* text : {&got, &want}) {
          std::vector<std::string> fields;
          std::istringstream in(*text);
          for (std::string f; std::getline(in, f, '|');) fields.push_back(f);
          for (size_t k : {8u, 13u, 15u, 18u}) fields[k] = "-";  // %j %U %W %V
          text->clear();
          for (size_t k = 0; k < fields.size(); k++) *text += (k ? "|" : "") + fields[k];
        }
      }
      EXPECT_EQ(got, want) << static_cast<long long>(instants[i]);
    }
    // Without this check, output that ended early would pass, since the loop only compares lines
    // it receives.
    EXPECT_EQ(i, instants.size());
  }
}

}  // namespace
}  // namespace quilan::diagrams::gantt
