#include "base/format.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Sprintf, Smoke) {
  EXPECT_EQ(Sprintf("a %d b %s %q", 3, "x", "y\n"), "a 3 b x \"y\\n\"");
}

}  // namespace
}  // namespace base
