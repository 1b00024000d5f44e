#include "quilan/internal/js/date.h"

#include <gtest/gtest.h>
#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

#include "base/textutil.h"
#include "quilan/internal/js/number.h"

namespace quilan::js {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const Zone* newYork() {
  auto z = Zone::Find("America/New_York");
  EXPECT_TRUE(z) << "no New York zone";
  return z ? *z : nullptr;
}

std::string textOf(std::string_view h) {
  std::string out;
  auto nib = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(nib(h[i]) * 16 + nib(h[i + 1]));
  return out;
}

TEST(DateTest, Clip) {
  EXPECT_EQ(TimeClip(8.64e15), 8.64e15);
  EXPECT_TRUE(std::isnan(TimeClip(8.64e15 + 1)));
  EXPECT_FALSE(std::signbit(TimeClip(-0.5)));
  EXPECT_TRUE(std::isnan(TimeClip(kNaN)));
  EXPECT_TRUE(std::isnan(MakeDay(1000001, 0, 1)));
}

// Days from years, months and dates that carry in either direction, as the sums in doubles
// give them: the years' starts from their floors, the months from the table of month starts.
TEST(DateTest, MakeDayCarries) {
  auto reference = [](double y, double m, double d) {
    const double mn = m - 12 * std::floor(m / 12), ym = y + std::floor(m / 12);
    const double first = 365 * (ym - 1970) + std::floor((ym - 1969) / 4) - std::floor((ym - 1901) / 100) +
                         std::floor((ym - 1601) / 400);
    const bool leap = std::fmod(ym, 4) == 0 && (std::fmod(ym, 100) != 0 || std::fmod(ym, 400) == 0);
    static constexpr int starts[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return first + starts[static_cast<int>(mn)] + (mn >= 2 && leap ? 1 : 0) + std::trunc(d) - 1;
  };
  EXPECT_EQ(MakeDay(1970, 0, 1), 0);
  EXPECT_EQ(MakeDay(2000, 0, 1), 10957);
  EXPECT_EQ(MakeDay(1969, 11, 31), -1);
  EXPECT_EQ(MakeDay(2024, 1, 29.9), MakeDay(2024, 2, 0));
  EXPECT_FALSE(std::signbit(MakeDay(1970, 0, 1)));
  for (double y = -2001; y <= 3001; y += 7) {
    for (double m = -25; m <= 25; m++) {
      for (double d : {-40.0, -0.0, 1.0, 1.9, 31.0, 400.0, 2e15}) {
        ASSERT_EQ(MakeDay(y, m, d), reference(y, m, d)) << y << " " << m << " " << d;
      }
    }
  }
}

TEST(DateTest, YearsAndCarries) {
  EXPECT_EQ(DateUTC(99, 0, 1, 0, 0, 0, 0), DateUTC(1999, 0, 1, 0, 0, 0, 0));
  Date y100(DateUTC(100, 0, 1, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(y100.FullYear(), 100);
  Date eve(DateUTC(2020, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(eve.FullYear(), 2019);
  EXPECT_EQ(eve.Month(), 11);
  EXPECT_EQ(eve.GetDate(), 31);
  EXPECT_EQ(eve.Day(), 2);  // a Tuesday
  Date before(-1, nullptr);
  EXPECT_EQ(before.FullYear(), 1969);
  EXPECT_EQ(before.Milliseconds(), 999);
  EXPECT_EQ(before.Hours(), 23);
}

TEST(DateTest, NewYorkChanges) {
  const Zone* ny = newYork();
  ASSERT_TRUE(ny);
  // Clocks go forward at 02:00 on 10 March 2024: 02:30 does not exist and lands at 03:30.
  Date spring = LocalDate(ny, 2024, 2, 10, 2, 30, 0, 0);
  EXPECT_EQ(spring.T, DateUTC(2024, 2, 10, 7, 30, 0, 0));
  EXPECT_EQ(spring.Hours(), 3);
  EXPECT_EQ(spring.TimezoneOffset(), 240);
  // Clocks go back at 02:00 on 3 November 2024: 01:30 happens twice; the earlier one wins.
  Date fall = LocalDate(ny, 2024, 10, 3, 1, 30, 0, 0);
  EXPECT_EQ(fall.T, DateUTC(2024, 10, 3, 5, 30, 0, 0));
  EXPECT_EQ(fall.TimezoneOffset(), 240);
  EXPECT_EQ(Date(DateUTC(2024, 10, 3, 6, 30, 0, 0), ny).TimezoneOffset(), 300);
  EXPECT_FALSE(Zone::Find("No/Such_Zone"));
  EXPECT_FALSE(Zone::Find("../../etc/passwd"));
}

TEST(DateTest, Setters) {
  const Zone* ny = newYork();
  Date d = LocalDate(ny, 2021, 0, 31, 10, 0, 0, 0);
  d.SetMonth(1, kNaN);  // 31 February carries into March
  EXPECT_EQ(d.Month(), 2);
  EXPECT_EQ(d.GetDate(), 3);
  EXPECT_EQ(d.Hours(), 10);

  Date bad(kNaN, ny);
  bad.SetDate(5);
  bad.SetHours(1, 2, 3, 4);
  EXPECT_FALSE(bad.Valid());
  bad.SetFullYear(2021);
  EXPECT_EQ(bad.T, LocalDate(ny, 2021, 0, 1, 0, 0, 0, 0).T);

  Date e = LocalDate(ny, 2020, 5, 15, 12, 0, 0, 0);
  e.SetDate(0);
  EXPECT_EQ(e.GetDate(), 31);
  EXPECT_EQ(e.Month(), 4);
  e.SetHours(25, 0, 0, 0);
  EXPECT_EQ(e.GetDate(), 1);
  EXPECT_EQ(e.Hours(), 1);
  e.SetTime(8.64e15 + 1);
  EXPECT_FALSE(e.Valid());
  EXPECT_TRUE(std::isnan(e.UTCSeconds()));
}

// The zone's own table of offsets gives what ICU gives: at, just before and just after every
// transition, and at instants spread over the whole range, outside the table too.
TEST(DateTest, OffsetsAgreeWithIcu) {
  for (const char* name : {"America/New_York", "Europe/London", "Australia/Lord_Howe", "Asia/Kolkata",
                           "Pacific/Apia", "America/Sao_Paulo", "UTC", "Etc/GMT+5"}) {
    auto z = Zone::Find(name);
    ASSERT_TRUE(z) << name;
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    auto icuOffset = [&](double t) {
      int32_t raw = 0, dst = 0;
      UErrorCode status = U_ZERO_ERROR;
      tz->getOffset(t, false, raw, dst, status);
      return static_cast<double>(raw) + dst;
    };
    std::vector<double> at;
    if (auto* basic = dynamic_cast<icu::BasicTimeZone*>(tz.get())) {
      icu::TimeZoneTransition tr;
      for (double t = -8.64e15; basic->getNextTransition(t, false, tr) && tr.getTime() < 8e12;) {
        t = tr.getTime();
        at.insert(at.end(), {t - 1, t, t + 1, t - 86400000, t + 0.5});
      }
    }
    for (double t = -8.64e15; t <= 8.64e15; t += 8.64e15 / 5000) at.push_back(std::trunc(t));
    for (double t = -3e12; t < 9e12; t += 7777777777) at.push_back(t);
    for (double t : at) EXPECT_EQ((*z)->OffsetAt(t), icuOffset(t)) << name << " at " << Num(t);
  }
}

// The calendar fields of days across the whole time range in steps, and of each day
// around the Gregorian corners, give back that day; Local gives what the accessors give.
TEST(DateTest, CivilDatesRoundTrip) {
  constexpr double kDay = 8.64e7;
  std::vector<double> days;
  for (double d = -1e8; d <= 1e8; d += 9973) days.push_back(d);
  // Past the time range, where a date made directly may still lie.
  for (double d : {-1.04e8, 1.04e8}) days.push_back(d);
  for (double y : {-1.0, 0.0, 1.0, 100.0, 1600.0, 1700.0, 1900.0, 1969.0, 1970.0, 2000.0, 2100.0, 2400.0})
    for (double d = MakeDay(y, 0, 1) - 400; d < MakeDay(y, 0, 1) + 400; d++) days.push_back(d);
  const Zone* ny = newYork();
  for (double d : days) {
    for (double ms : {0.0, 1.0, 43199999.0, 86399999.0}) {
      Date u(d * kDay + ms, nullptr);
      ASSERT_EQ(MakeDay(u.FullYear(), u.Month(), u.GetDate()), d) << Num(d);
      ASSERT_EQ(u.Day(), std::fmod(std::fmod(d + 4, 7) + 7, 7)) << Num(d);
      for (const Date& x : {u, Date(u.T, ny)}) {
        if (!x.Valid()) continue;
        LocalFields f = x.Local();
        ASSERT_EQ(f.year, x.FullYear());
        ASSERT_EQ(f.month, x.Month());
        ASSERT_EQ(f.date, x.GetDate());
        ASSERT_EQ(f.day, x.Day());
        ASSERT_EQ(f.hours, x.Hours());
        ASSERT_EQ(f.minutes, x.Minutes());
        ASSERT_EQ(f.seconds, x.Seconds());
        ASSERT_EQ(f.milliseconds, x.Milliseconds());
      }
    }
  }
  EXPECT_TRUE(std::isnan(Date(kNaN, ny).Local().year));
}

// Every text Node 20 read with Date.parse under TZ=UTC and TZ=America/New_York (dates.js).
TEST(DateTest, ParsesAsNode) {
  std::ifstream in(QUILAN_JS_TESTDATA "/dates.txt");
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    auto f = base::text::Split(line, '\t');
    ASSERT_EQ(f.size(), 3u) << line;
    const Zone* loc = f[0] == "UTC" ? nullptr : newYork();
    std::string s = textOf(f[1]);
    double want = Number(f[2]);
    double got = ParseDate(s, loc).T;
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << f[0] << " \"" << s << "\" gave " << Num(got);
    } else {
      EXPECT_EQ(got, want) << f[0] << " \"" << s << "\" gave " << Num(got) << " not " << f[2];
    }
    ++rows;
  }
  EXPECT_GT(rows, 150);
}

}  // namespace
}  // namespace quilan::js
