#include "internal/debugswitch/debugswitch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"

namespace kelvo::debugswitch {
namespace {

// Run only by the test below, in a fresh copy of this binary with the variable set.
TEST(DebugSwitchChild, DISABLED_ReportsSwitch) {
  const char* want = std::getenv("DEBUGSWITCH_TEST_WANT");
  if (want == nullptr) GTEST_SKIP() << "only run from DebugSwitchTest";
  EXPECT_EQ(On(), std::string(want) == "on");
}

TEST(DebugSwitchTest, OnExactlyWhenOneAtStart) {
  struct Case {
    const char* assignment;  // in the child's environment; "" sets nothing
    const char* want;
  };
  const Case cases[] = {
      {"KELVO_DEBUG_INTERNAL=1", "on"},    {"KELVO_DEBUG_INTERNAL=true", "off"},
      {"KELVO_DEBUG_INTERNAL=0", "off"},   {"KELVO_DEBUG_INTERNAL=", "off"},
      {"KELVO_DEBUG_INTERNAL= 1", "off"}, {"", "off"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = {std::string("DEBUGSWITCH_TEST_WANT=") + c.want};
    if (*c.assignment != '\0') env.emplace_back(c.assignment);
    EXPECT_EQ(base::testutil::RunSelf("DebugSwitchChild.*", env, {"KELVO_DEBUG_INTERNAL"}), 0)
        << c.assignment;
  }
}

}  // namespace
}  // namespace kelvo::debugswitch
