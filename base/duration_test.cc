/*
 * Checks formatting and parsing separately against fixed tables, then feeds the output of one into
 * the other.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(Duration, Format) {
  struct Case {
    Duration d;
    const char* want;
  };
  // The last two rows are the ends of the int64 range. The negative end is one nanosecond further
  // from zero, which shows in the final digit.
  const Case cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {1100ns, "1.1\xc2\xb5s"},
      {2200us, "2.2ms"},
      {100ms, "100ms"},
      {1500ms, "1.5s"},
      {1s, "1s"},
      {2min, "2m0s"},
      {1h, "1h0m0s"},
      {1h + 2min + 3s + 4ms, "1h2m3.004s"},
      {-1500ms, "-1.5s"},
      {Duration(INT64_MAX), "2562047h47m16.854775807s"},
      {Duration(INT64_MIN), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.d), c.want);
}

TEST(Duration, Parse) {
  struct Case {
    const char* in;
    Duration want;
  };
  // A leading sign covers the whole sum, so "-2m3s" is minus 123 seconds. The number may start or
  // end with its point, but needs a digit on one side.
  const Case cases[] = {
      {"0", 0ns},
      {"0s", 0ns},
      {"5s", 5s},
      {"1.5s", 1500ms},
      {"100ms", 100ms},
      {"10us", 10us},
      {"10\xc2\xb5s", 10us},
      {"10\xce\xbcs", 10us},
      {"3ns", 3ns},
      {"1h0m0s", 1h},
      {"1h30m", 90min},
      {"-2m3s", -(2min + 3s)},
      {"+4s", 4s},
      {".5s", 500ms},
      {"1.s", 1s},
      {"2562047h47m16.854775807s", Duration(INT64_MAX)},
  };
  for (const auto& c : cases) {
    auto got = ParseDuration(c.in);
    ASSERT_TRUE(got) << c.in << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(Duration, ParseErrors) {
  struct Case {
    const char* in;
    const char* want;
  };
  // A number without a unit and a unit without a number get different messages. "9999999999h"
  // passes as a number and fails only when scaled to nanoseconds.
  const Case cases[] = {
      {"", "time: invalid duration \"\""},
      {"3", "time: missing unit in duration \"3\""},
      {"1x", "time: unknown unit \"x\" in duration \"1x\""},
      {"s", "time: invalid duration \"s\""},
      {".s", "time: invalid duration \".s\""},
      {"-", "time: invalid duration \"-\""},
      {"9999999999h", "time: invalid duration \"9999999999h\""},
      {"1.5", "time: missing unit in duration \"1.5\""},
  };
  for (const auto& c : cases) {
    auto got = ParseDuration(c.in);
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

TEST(Duration, RoundTrip) {
  // 1h + 1ns prints as "1h0m0.000000001s", which needs all nine fraction digits, and 1us goes
  // through the two-byte micro sign.
  for (Duration d : std::initializer_list<Duration>{1h + 1ns, 59min + 59s, 999ms, 1us, 3h + 7ms}) {
    auto back = ParseDuration(FormatDuration(d));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, d) << FormatDuration(d);
  }
}

}  // namespace
}  // namespace base
