/*
 * Tests a flag that is read once per process, which means that each case needs a process of its
 * own. The parent test walks a table and starts this binary again with the case's environment. The
 * child compares the flag with TESTFLAGS_WANT, then changes the variables and checks that the
 * answer stays the same; exit status 0 tells the parent that it passed.
 */
#include "internal/spawner/testflags.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"

namespace kelvo::spawner {
namespace {

// Run only by the test below, in a fresh copy of this binary.
TEST(ProcessCwdOffChild, DISABLED_ReadsOnceOnFirstUse) {
  const char* want = std::getenv("TESTFLAGS_WANT");
  // Covers a run with disabled tests switched on by hand, where no parent has set the expected
  // answer.
  if (want == nullptr) GTEST_SKIP() << "only run from ProcessCwdOffTest";
  // Changing the environment before the first call counts...
  if (std::getenv("TESTFLAGS_SET_LATE") != nullptr) {
    setenv("KELVO_E2E", "1", 1);
    setenv("KELVO_E2E_NO_PROCESS_CWD", "1", 1);
  }
  const bool first = processCwdOffForTest();
  EXPECT_EQ(first, std::string(want) == "on");
  // ...changing it afterwards does not.
  setenv("KELVO_E2E", first ? "0" : "1", 1);
  // Both variables now call for the opposite answer, so a second read would be noticed.
  setenv("KELVO_E2E_NO_PROCESS_CWD", first ? "0" : "1", 1);
  EXPECT_EQ(processCwdOffForTest(), first);
}

TEST(ProcessCwdOffTest, BothSwitchesMustBeOne) {
  struct Case {
    std::vector<std::string> env;
    const char* want;
  };
  const Case cases[] = {
      {{"KELVO_E2E=1", "KELVO_E2E_NO_PROCESS_CWD=1"}, "on"},
      {{"KELVO_E2E=1"}, "off"},
      {{"KELVO_E2E_NO_PROCESS_CWD=1"}, "off"},
      {{"KELVO_E2E=1", "KELVO_E2E_NO_PROCESS_CWD=true"}, "off"},
      {{"KELVO_E2E=yes", "KELVO_E2E_NO_PROCESS_CWD=1"}, "off"},
      {{"TESTFLAGS_SET_LATE=1"}, "on"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back(std::string("TESTFLAGS_WANT=") + c.want);
    EXPECT_EQ(base::testutil::RunSelf("ProcessCwdOffChild.*", env,
                                      {"KELVO_E2E", "KELVO_E2E_NO_PROCESS_CWD"}),
              0)
        << ::testing::PrintToString(c.env);
  }
}

}  // namespace
}  // namespace kelvo::spawner
