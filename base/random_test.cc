#include "base/random.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(RandomBytes, GivesTheLengthAskedAndFreshBytes) {
  EXPECT_EQ(RandomBytes(0), "");
  EXPECT_EQ(RandomBytes(1000).size(), 1000u);
  // Two 16-byte draws agree with odds of 2^-128.
  EXPECT_NE(RandomBytes(16), RandomBytes(16));
}

}  // namespace
}  // namespace base
