#include "quilan/internal/diagrams/gantt/dates.h"

#include <gtest/gtest.h>

#include "quilan/internal/diagrams/gantt/gantttest.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "base/process.h"
#include "base/testutil/need.h"
#include "quilan/internal/js/number.h"

namespace quilan::diagrams::gantt {
namespace {

Date local(const js::Zone* z, double y, double m, double d, double h = 0, double mi = 0) {
  return js::LocalDate(z, y, m - 1, d, h, mi, 0, 0);
}

// Each zone reads the same local texts to its own midnights.
TEST(GanttDatesTest, StrictParsing) {
  for (const char* name : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(name);
    const js::Zone* z = zoneOf(name);
    Date now = local(z, 2025, 3, 17, 15, 20);
    struct Case {
      const char* text;
      const char* tmpl;
      bool ok;
      double y = 0, m = 0, d = 0, h = 0, mi = 0;
    };
    const Case cases[] = {
        {"2024-01-05", "YYYY-MM-DD", true, 2024, 1, 5, 0, 0},
        {"2024-1-5", "YYYY-MM-DD", false},
        {"2024-01-05T10:30", "YYYY-MM-DDTHH:mm", true, 2024, 1, 5, 10, 30},
        {"Mon 2024-01-01", "ddd YYYY-MM-DD", true, 2024, 1, 1, 0, 0},
        {"Tue 2024-01-01", "ddd YYYY-MM-DD", false},
        {"05/01/24", "DD/MM/YY", true, 2024, 1, 5, 0, 0},
        {"05/01/70", "DD/MM/YY", true, 1970, 1, 5, 0, 0},
        {"1st Jan 2024", "Do MMM YYYY", true, 2024, 1, 1, 0, 0},
        {"1st jan 2024", "Do MMM YYYY", false},
        {"10:00 PM", "hh:mm A", true, 2025, 3, 17, 22, 0},
        {"12:00 AM", "hh:mm A", true, 2025, 3, 17, 0, 0},
        {"2024-01-05", "LL", false},
        {"Log 2024", "[Log] YYYY", true, 2024, 1, 1, 0, 0},
        {"2024 05", "YYYY ww", false},
        {"2024-01-05 z", "YYYY-MM-DD z", false},
    };
    formatCache cache;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + " / " + c.tmpl);
      auto d = parseStrict(c.text, c.tmpl, now, cache);
      ASSERT_EQ(d.has_value(), c.ok);
      if (c.ok) {
        EXPECT_EQ(d->T, local(z, c.y, c.m, c.d, c.h, c.mi).T);
      }
    }
    // An offset in the text parses strictly only where the chart's zone agrees with it.
    auto off = parseStrict("2024-01-05T10:00+05:30", "YYYY-MM-DDTHH:mmZ", now, cache);
    EXPECT_EQ(off.has_value(), std::string(name) == "Asia/Kolkata");
    Date lo = *loose("2024-01-05T10:00+05:30", "YYYY-MM-DDTHH:mmZ", now, cache);
    EXPECT_EQ(lo.T, js::DateUTC(2024, 0, 5, 4, 30, 0, 0));
  }
}

// Strict reading agrees with reading loosely and writing the date back, whichever way it
// decides: days and times out of range, local times a zone skips or repeats, years below 100,
// fields not at their width, other separators, trailing text and local mean time.
TEST(GanttDatesTest, StrictParsingIsWritingBack) {
  const char* texts[][2] = {
      {"2024-02-29", "YYYY-MM-DD"},          {"2023-02-29", "YYYY-MM-DD"},
      {"1900-02-29", "YYYY-MM-DD"},          {"2000-02-29", "YYYY-MM-DD"},
      {"2024-04-31", "YYYY-MM-DD"},          {"2024-12-31", "YYYY-MM-DD"},
      {"2024-00-10", "YYYY-MM-DD"},          {"2024-13-01", "YYYY-MM-DD"},
      {"2024-01-00", "YYYY-MM-DD"},          {"0099-01-01", "YYYY-MM-DD"},
      {"0100-01-01", "YYYY-MM-DD"},          {"0000-01-01", "YYYY-MM-DD"},
      {"9999-12-31", "YYYY-MM-DD"},          {"2024/01/05", "YYYY-MM-DD"},
      {"2024-01-05x", "YYYY-MM-DD"},         {"2024-01-5", "YYYY-MM-DD"},
      {"2024-03-10 02:30:00", "YYYY-MM-DD HH:mm:ss"}, {"2024-03-10 03:30:00", "YYYY-MM-DD HH:mm:ss"},
      {"2024-11-03 01:30:00", "YYYY-MM-DD HH:mm:ss"}, {"2024-11-03 00:59:59", "YYYY-MM-DD HH:mm:ss"},
      {"2024-01-05 24:00:00", "YYYY-MM-DD HH:mm:ss"}, {"2024-01-05 23:60:00", "YYYY-MM-DD HH:mm:ss"},
      {"2024-01-05 23:59:60", "YYYY-MM-DD HH:mm:ss"}, {"1850-06-01 00:00:00", "YYYY-MM-DD HH:mm:ss"},
      {"1850-06-01 12:03:58", "YYYY-MM-DD HH:mm:ss"}, {"2024-01-05 10:30:00.250", "YYYY-MM-DD HH:mm:ss.SSS"},
      {"05.01.2024 10:30", "DD.MM.YYYY HH:mm"},       {"2024-01-05 10", "YYYY-MM-DD HH"},
      {"2024-01-05 2024", "YYYY-MM-DD YYYY"},         {"10:30 2024-01-05", "HH:mm YYYY-MM-DD"},
      {"01-05", "MM-DD"},                              {"2024-01-05T10:00Z", "YYYY-MM-DDTHH:mmZ"},
  };
  for (const char* name : {"UTC", "America/New_York", "Australia/Lord_Howe"}) {
    SCOPED_TRACE(name);
    const js::Zone* z = zoneOf(name);
    Date now = local(z, 2025, 3, 17, 15, 20);
    formatCache cache;
    for (const auto& [text, tmpl] : texts) {
      SCOPED_TRACE(std::string(text) + " / " + tmpl);
      std::optional<Date> want = loose(text, tmpl, now, cache);
      if (want && (!want->Valid() || format(*want, tmpl) != std::optional<std::string>(text))) want.reset();
      auto got = parseStrict(text, tmpl, now, cache);
      ASSERT_EQ(got.has_value(), want.has_value());
      if (got) {
        EXPECT_EQ(got->T, want->T);
      }
    }
  }
}

// Loose reading skips as many characters as a literal has, whatever they are, and takes a
// number from the first place it appears: texts read in one walk and texts that need the
// general reading (a digit or a letter where the literal goes, a literal with a digit, a
// number that does not start at its place) give what that reading gives.
TEST(GanttDatesTest, LooseReadingSkipsAndFinds) {
  const js::Zone* z = zoneOf("UTC");
  const Date now = local(z, 2025, 3, 17, 15, 20);
  struct Case {
    const char* text;
    const char* tmpl;
    bool ok;
    double y = 0, m = 0, d = 0, h = 0, mi = 0;
  };
  const Case cases[] = {
      {"2024-05-07", "YYYY-MM-DD", true, 2024, 5, 7},
      {"2024x05", "YYYY-MM", true, 2024, 5, 1},
      {"2024005", "YYYY-MM", true, 2024, 5, 1},
      {"a2024-05", "YYYY-MM", true, 2024, 5, 1},
      {"2024-5", "YYYY-MM", false},
      {"2024", "YYYY-MM", false},
      {"Q1 2024", "[Q1] YYYY", true, 2024, 1, 1},
      {"12-2024", "MM-YYYY", true, 2024, 12, 1},
      {"07.9.2024 8:05", "DD.M.YYYY H:mm", true, 2024, 9, 7, 8, 5},
      {"2024\u00e905", "YYYY-MM", true, 2024, 5, 1},
  };
  formatCache cache;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.tmpl);
    auto d = loose(c.text, c.tmpl, now, cache);
    ASSERT_EQ(d.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(d->T, local(z, c.y, c.m, c.d, c.h, c.mi).T);
    }
  }
}

TEST(GanttDatesTest, Formatting) {
  const js::Zone* kolkata = zoneOf("Asia/Kolkata");
  const js::Zone* utc = zoneOf("UTC");
  struct Case {
    const js::Zone* z;
    Date d;
    const char* tmpl;
    const char* want;  // null: no result
  };
  const Case cases[] = {
      {utc, local(utc, 2024, 1, 5), "Do [of] MMMM, YYYY", "5th of January, 2024"},
      {utc, local(utc, 2021, 1, 1), "GGGG-[W]WW", "2020-W53"},
      {utc, local(utc, 2024, 1, 5), "YYYY w", nullptr},
      {utc, local(utc, 2024, 1, 5), "z YYYY", nullptr},
      {utc, local(utc, 2024, 1, 5), "[w] YYYY", "w 2024"},
      {kolkata, local(kolkata, 2024, 1, 5, 13, 7), "YYYY-MM-DDTHH:mm:ssZ", "2024-01-05T13:07:00+05:30"},
      {kolkata, local(kolkata, 2024, 1, 5, 13, 7), "", "2024-01-05T13:07:00+05:30"},
      {kolkata, local(kolkata, 2024, 1, 5, 0, 7), "hh h A a kk k ZZ", "12 12 AM am 24 24 +0530"},
      {utc, local(utc, 2024, 7, 9, 23, 7), "Q dddd ddd dd d YY MMM M D", "3 Tuesday Tue Tu 2 24 Jul 7 9"},
      {utc, Date(1704067200123, utc), "X x SSS", "1704067200 1704067200123 123"},
      {utc, Date(NAN, utc), "YYYY", "Invalid Date"},
      // Templates of date-free tokens only, written in one walk over them.
      {utc, local(utc, 2024, 7, 9, 23, 7), "dddd ddd dd d YY MMM MMMM M MM D DD", "Tuesday Tue Tu 2 24 Jul July 7 07 9 09"},
      {kolkata, local(kolkata, 2024, 1, 5, 0, 7), "hh h A a H HH m mm s ss SSS ZZ Z",
       "12 12 AM am 0 00 7 07 0 00 000 +0530 +05:30"},
      {utc, local(utc, 2024, 1, 5, 13, 7), "[at] h:mm a, [day] D", "at 1:07 pm, day 5"},
      {utc, local(utc, -44, 3, 15), "YYYY-MM-DD", "0-44-03-15"},
      {utc, local(utc, -44, 3, 15), "YYYY/MM YY", "0-44/03 44"},
      {utc, local(utc, 12345, 1, 2), "YYYY-MM-DD", "12345-01-02"},
      // Years below 1000 are padded to four digits, and YY keeps the last two of what is left.
      {utc, local(utc, 987, 3, 4), "YYYY-MM-DD YY", "0987-03-04 87"},
      {utc, Date(js::MakeDate(js::MakeDay(5, 0, 1), 0), utc), "YYYY YY M D", "0005 5 1 1"},
      {utc, Date(js::MakeDate(js::MakeDay(0, 11, 31), 0), utc), "YYYY-MM-DD", "0000-12-31"},
      // Noon and the last instant of a day in the 12- and 24-hour tokens.
      {utc, local(utc, 2024, 1, 5, 12, 5), "hh h A a HH H kk k", "12 12 PM pm 12 12 12 12"},
      {utc, Date(local(utc, 2024, 12, 31).T + 86399999, utc), "HH:mm:ss.SSS hh A", "23:59:59.999 11 PM"},
      // A time between milliseconds writes the millisecond it falls in.
      {kolkata, Date(local(kolkata, 2024, 1, 5, 9, 3).T + 4005.75, kolkata), "YYYY-MM-DD HH:mm:ss.SSS",
       "2024-01-05 09:03:04.005"},
      {utc, local(utc, 2024, 1, 5), "[[YYYY]] [MM]DD", "[YYYY] MM05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpl);
    auto got = format(c.d, c.tmpl);
    if (!c.want) {
      EXPECT_FALSE(got);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want);
  }
}

// Until 1972 Monrovia kept -00:44:30; the written offset rounds to the quarter hour.
TEST(GanttDatesTest, HistoricOffset) {
  const js::Zone* z = zoneOf("Africa/Monrovia");
  Date d = local(z, 1960, 6, 1);
  EXPECT_EQ(d.TimezoneOffset(), 44);
  EXPECT_EQ(zone(d), "-00:45");
  EXPECT_EQ(*format(d, "ZZ"), "-0045");
  EXPECT_EQ(isoDate(d), "1960-06-01");
  formatCache cache;
  auto p = parseStrict("1960-06-01", "YYYY-MM-DD", d, cache);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Hours(), 0);
}

TEST(GanttDatesTest, Arithmetic) {
  const js::Zone* ny = zoneOf("America/New_York");
  EXPECT_EQ(add(local(ny, 2024, 1, 31), 1, "M").T, local(ny, 2024, 2, 29).T);
  EXPECT_EQ(add(local(ny, 2024, 2, 29), 1, "y").T, local(ny, 2025, 2, 28).T);
  EXPECT_EQ(add(local(ny, 2024, 1, 1), 1.5, "d").T, local(ny, 2024, 1, 3).T);
  EXPECT_EQ(add(local(ny, 2024, 1, 1), 1.5, "w").T, local(ny, 2024, 1, 12).T);
  EXPECT_EQ(add(local(ny, 2024, 1, 1), 2, "h").T, local(ny, 2024, 1, 1, 2).T);
  // Local days across the spring change are 23 hours long.
  Date before = local(ny, 2024, 3, 10);
  EXPECT_EQ(addDays(before, 1).T - before.T, 23 * 3600000.0);
  EXPECT_EQ(daysInMonth(local(ny, 2023, 2, 10)), 28);
  EXPECT_EQ(isoWeek(local(ny, 2021, 1, 3)), 53);
  EXPECT_EQ(isoWeek(local(ny, 2024, 12, 30)), 1);
  EXPECT_EQ(ordinal(111), "111th");
  EXPECT_EQ(ordinal(22), "22nd");
  EXPECT_EQ(ordinal(13), "13th");
  EXPECT_EQ(pad(-5, 3), "0-5");
}

TEST(GanttDatesTest, Durations) {
  struct Case {
    const char* text;
    bool ok;
    double amount = 0;
    const char* unit = "";
  };
  const Case cases[] = {
      {"3d", true, 3, "d"},      {"0.5h", true, 0.5, "h"}, {"10ms", true, 10, "ms"}, {"2M", true, 2, "M"},
      {" 1.5w ", true, 1.5, "w"}, {"3 d", false},          {"-1d", false},           {"3D", false},
      {"3days", false},          {"3", false},             {".5d", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto [amount, unit] = parseDuration(c.text);
    EXPECT_EQ(!std::isnan(amount), c.ok);
    if (c.ok) {
      EXPECT_EQ(amount, c.amount);
      EXPECT_EQ(unit, c.unit);
    } else {
      EXPECT_EQ(unit, "ms");
    }
  }
}

// Moment-style templates against the same layouts in glibc's strftime and strptime + mktime,
// on instants spread over a century, each in the zone that TZ names for the C library.
TEST(GanttDatesTest, AgreesWithStrftimeAndStrptime) {
  NEED_PACKAGES(base::testutil::MissingZone("America/New_York"));
  struct Layout {
    const char* tmpl;
    const char* c;
    const char* in = nullptr;  // strptime's form when it differs
  };
  const Layout layouts[] = {
      {"YYYY-MM-DD", "%Y-%m-%d"},
      {"YYYY-MM-DD HH:mm:ss", "%Y-%m-%d %H:%M:%S"},
      {"DD/MM/YYYY hh:mm A", "%d/%m/%Y %I:%M %p"},
      {"MMM DD YYYY HH:mm:ss", "%b %d %Y %H:%M:%S"},
      {"YY-M-D h:m a", "%y-%-m-%-d %-I:%-M %P", "%y-%m-%d %I:%M %p"},
      {"MMMM D, YYYY H:mm", "%B %-d, %Y %-H:%M"},
  };
  const char* oldTz = getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  for (const char* name : {"UTC", "America/New_York", "Europe/Berlin", "Asia/Kolkata"}) {
    SCOPED_TRACE(name);
    const js::Zone* z = zoneOf(name);
    setenv("TZ", name, 1);
    tzset();
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 300; i++) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // Whole minutes between 1971 and 2070.
      double t = 31536000.0 + std::fmod(static_cast<double>(seed >> 24), 3155760000.0);
      t = std::floor(t / 60) * 60 * 1000;
      // Local times that a zone change makes ambiguous or missing have no one answer.
      if (z && (z->OffsetAt(t - 3 * 3600e3) != z->OffsetAt(t + 3 * 3600e3))) continue;
      time_t secs = static_cast<time_t>(t / 1000);
      struct tm tm {};
      localtime_r(&secs, &tm);
      for (const Layout& l : layouts) {
        SCOPED_TRACE(l.tmpl);
        char buf[128];
        ASSERT_GT(strftime(buf, sizeof buf, l.c, &tm), 0u);
        auto ours = format(Date(t, z), l.tmpl);
        ASSERT_TRUE(ours);
        EXPECT_EQ(*ours, buf);

        struct tm back {};
        ASSERT_NE(strptime(buf, l.in ? l.in : l.c, &back), nullptr) << buf;
        back.tm_isdst = -1;
        double want = static_cast<double>(mktime(&back)) * 1000;
        formatCache cache;
        auto read = parseStrict(buf, l.tmpl, Date(0, z), cache);
        ASSERT_TRUE(read) << buf;
        EXPECT_EQ(read->T, want) << buf;
      }
    }
  }
  if (oldTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(GanttDatesTest, SliceFromCountsUtf16) {
  EXPECT_EQ(sliceFrom("a\xF0\x9F\x98\x80" "b", 3), "b");
  EXPECT_EQ(sliceFrom("\xC3\xA9xy", 2), "y");
  EXPECT_EQ(sliceFrom("ab", 5), "");
}

// Calendar facts from Python's datetime and zoneinfo for a table of instants: weekday, ISO week
// and week-year, and the local midnight that strict reading of the day gives.
TEST(GanttDatesTest, CalendarFactsAgreeWithPython) {
  std::vector<double> instants;
  for (double t = 0; t < 2524608000000; t += 86400000.0 * 13.71 + 5432109) instants.push_back(t);
  for (double t : {1710054000000.0, 1730613600000.0, 1609459200000.0}) instants.push_back(t);  // DST days, 2021
  NEED_PACKAGES(base::testutil::Missing(
      {{base::testutil::kDebianPython, "python3"}, {"/usr/share/zoneinfo/America/New_York", "tzdata"}}));
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Africa/Monrovia"}) {
    SCOPED_TRACE(zone);
    const js::Zone* z = zoneOf(zone);
    std::ostringstream script;
    script << "import datetime, zoneinfo\nz = zoneinfo.ZoneInfo('" << zone << "')\nfor ms in [";
    for (double t : instants) script << static_cast<long long>(t) << ",";
    script << "]:\n  d = datetime.datetime.fromtimestamp(ms / 1000, z)\n"
              "  m = datetime.datetime(d.year, d.month, d.day, tzinfo=z)\n"
              "  y, w, wd = d.isocalendar()\n"
              "  print(d.strftime('%Y-%m-%d'), wd % 7, w, y, int(m.timestamp() * 1000))\n";
    base::ProcessSpec spec;
    spec.argv = {base::testutil::kDebianPython, "-"};
    spec.stdin_data = script.str();
    spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto run = base::RunProcess(spec);
    ASSERT_TRUE(run && run->Success()) << (run ? run->stderr_data : run.error().Message());
    std::istringstream lines(run->stdout_data);
    formatCache cache;
    size_t i = 0;
    for (std::string day; lines >> day; i++) {
      double weekday, week, year, midnight;
      lines >> weekday >> week >> year >> midnight;
      ASSERT_LT(i, instants.size());
      Date d(instants[i], z);
      SCOPED_TRACE(day);
      EXPECT_EQ(isoDate(d), day);
      EXPECT_EQ(d.Day(), weekday);
      EXPECT_EQ(isoWeek(d), week);
      EXPECT_EQ(*format(d, "GGGG"), js::Num(year));
      auto read = parseStrict(day, "YYYY-MM-DD", d, cache);
      ASSERT_TRUE(read);
      EXPECT_EQ(read->T, midnight);
    }
    EXPECT_EQ(i, instants.size());
  }
}

}  // namespace
}  // namespace quilan::diagrams::gantt
