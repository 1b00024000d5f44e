/*
 * Pins the exact strings of the format functions, mostly at values where rounding, a change of
 * unit or padding decides the result.
 */
#include "internal/dravo/preview/format.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/testutil/testutil.h"

namespace dravo::preview {
namespace {

TEST(Format, Sizes) {
  // 51 bytes over 10 KB is 100.498 tenths, which rounds to 100 and drops the decimal; one byte
  // more is 100.508 tenths, which rounds to 101 and reads "10.1 KB".
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},          {1023, "1023 B"},      {1024, "1 KB"},
      {1536, "1.5 KB"},    {1048575, "1 MB"},     {1048576, "1 MB"},
      {1073741823, "1 GB"}, {1073741824, "1 GB"}, {int64_t{5} << 40, "5120 GB"},
      {10 * 1024 + 51, "10 KB"}, {10 * 1024 + 52, "10.1 KB"},
  };
  for (auto [n, want] : cases) EXPECT_EQ(sizeText(n), want) << n;
}

TEST(Format, Numbers) {
  EXPECT_EQ(oneDecimal(1.25), "1.3");
  EXPECT_EQ(oneDecimal(12.0), "12");
  EXPECT_EQ(oneDecimal(99.96), "100");
  EXPECT_EQ(oneDecimal(150.4), "150");
  EXPECT_EQ(groupDigits(0), "0");
  EXPECT_EQ(groupDigits(999), "999");
  EXPECT_EQ(groupDigits(1234), "1,234");
  EXPECT_EQ(groupDigits(500001), "500,001");
  EXPECT_EQ(groupDigits(1234567), "1,234,567");
  EXPECT_EQ(groupDigits(-1234), "-1,234");
  EXPECT_EQ(filmClock(3723000), "1:02:03");
  EXPECT_EQ(filmClock(65000), "1:05");
  EXPECT_EQ(filmClock(-5), "0:00");
  EXPECT_EQ(trimFloat(48), "48");
  EXPECT_EQ(trimFloat(44.1), "44.1");
  EXPECT_EQ(trimFloat(22.05), "22.05");
  EXPECT_EQ(trimFloat(23.976), "23.98");
  // A4 in points to millimetres.
  EXPECT_EQ(trimFloat(595.28 * 25.4 / 72), "210");
  EXPECT_EQ(trimFloat(841.89 * 25.4 / 72), "297");
}

TEST(Format, ModeAndTime) {
  // The modes carry file type bits, and the last one setuid, to show that only the low nine bits
  // count.
  EXPECT_EQ(permText(0100644), "-rw-r--r--");
  EXPECT_EQ(permText(040755), "-rwxr-xr-x");
  EXPECT_EQ(permText(04777), "-rwxrwxrwx");
  // modifiedText writes local time, so the zone is fixed first; tzset makes the C library take up
  // the new TZ.
  base::testutil::ScopedEnv env;
  env.Set("TZ", "UTC");
  ::tzset();
  EXPECT_EQ(modifiedText(1741338300), "7 Mar 2025, 09:05");
  env.Unset("TZ");
}

}  // namespace
}  // namespace dravo::preview
