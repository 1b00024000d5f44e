// The state folder stays readable while the process ends.

#include "base/xdg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace base::xdg {
namespace {

// Longer than a short-string buffer, so a destroyed value would be freed memory.
std::string longState() { return "/tmp/" + std::string(200, 's'); }

TEST(StateHomeDeathTest, ReadableAfterExitBegins) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered before the value exists, so it runs after the process's statics are
        // destroyed: where a task that outlives main would read it.
        std::atexit([] {
          if (StateHome() != longState()) _exit(4);
        });
        SetStateHome(longState());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(StateHome, OverrideAndRestore) {
  ::setenv("XDG_STATE_HOME", "/from/env", 1);
  SetStateHome("/given");
  EXPECT_EQ(StateHome(), "/given");
  SetStateHome("");
  EXPECT_EQ(StateHome(), "/from/env");
  ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace base::xdg
