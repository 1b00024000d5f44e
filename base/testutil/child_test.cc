#include "base/testutil/child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace base::testutil {
namespace {

using namespace std::chrono_literals;

// The state letter of a process ('Z' for a zombie), or 0 when there is none.
char processState(pid_t pid) {
  auto stat = base::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return 0;
  size_t close = stat->rfind(')');
  return close == std::string::npos || close + 2 >= stat->size() ? 0 : (*stat)[close + 2];
}

// A thread may be walking the environment while a test changes it: the list it walks stays
// whole, and the change is seen by getenv and by programs started afterwards.
TEST(ScopedEnv, ChangesKeepTheListAThreadWalks) {
  char** before = environ;
  size_t n = 0;
  while (before[n] != nullptr) ++n;
  {
    base::testutil::ScopedEnv env;
    for (int i = 0; i < 64; ++i) env.Set("NUVI_SWAP_" + std::to_string(i), std::to_string(i));
    env.Unset("HOME");
    for (size_t i = 0; i < n; ++i) ASSERT_NE(std::strchr(before[i], '='), nullptr);
    EXPECT_STREQ(std::getenv("NUVI_SWAP_63"), "63");
    EXPECT_EQ(std::getenv("HOME"), nullptr);
  }
  EXPECT_EQ(std::getenv("NUVI_SWAP_0"), nullptr);
  EXPECT_NE(std::getenv("HOME"), nullptr);
}

TEST(EnvWith, LaterEntriesWinAndReplaceTheEnvironments) {
  ScopedEnv env;
  env.Set("NUVI_CHILD_A", "old");
  env.Unset("NUVI_CHILD_B");
  auto got = EnvWith({"NUVI_CHILD_A=one", "NUVI_CHILD_B=two", "NUVI_CHILD_A=three"});
  std::vector<std::string> ours;
  for (const auto& e : got) {
    if (e.starts_with("NUVI_CHILD_")) ours.push_back(e);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"NUVI_CHILD_B=two", "NUVI_CHILD_A=three"}));
  EXPECT_EQ(got.size(), EnvWith({}).size() + 1);
}

TEST(Child, ExitCodesEnvironmentAndDescriptorThree) {
  TempDir dir("child");
  std::string out = dir.path() + "/out";
  int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ChildOptions o;
  o.env = std::vector<std::string>{"GREETING=hello", "PATH=/usr/bin:/bin"};
  o.fd3 = fd;
  Child c;
  ASSERT_TRUE(c.Start({"sh", "-c", "printf '%s' \"$GREETING\" >&3; exit 7"}, o));
  ::close(fd);
  EXPECT_EQ(c.WaitExit(30s), 7);
  EXPECT_EQ(base::ReadFile(out).value_or(""), "hello");
  EXPECT_FALSE(c.Running());

  // Stopped: SIGTERM ends it, which is no exit code.
  ASSERT_TRUE(c.Start({"sleep", "300"}));
  EXPECT_TRUE(c.Running());
  EXPECT_EQ(c.Stop(), -1);
  EXPECT_FALSE(c.Running());
  // A child that ignores SIGTERM is killed.
  o = ChildOptions();
  o.ignored = {SIGTERM};
  ASSERT_TRUE(c.Start({"sleep", "300"}, o));
  EXPECT_EQ(c.Stop(), -1);
  EXPECT_EQ(c.pid(), 0);
  EXPECT_FALSE(c.Start({"no-such-program-anywhere"}));
}

// The test that starts a program is killed: the program dies too.
TEST(Child, DiesWithTheTestThatStartedIt) {
  TempDir dir("child-orphan");
  std::string pidFile = dir.path() + "/pid";
  EXPECT_EQ(RunSelf("ChildScenario.DISABLED_StartAndDie", {"NUVI_CHILD_PID_FILE=" + pidFile}), -1);
  auto text = base::ReadFile(pidFile);
  ASSERT_TRUE(text.has_value());
  pid_t pid = std::atoi(text->c_str());
  ASSERT_GT(pid, 0);
  // Gone, or a zombie nobody has reaped yet.
  EXPECT_TRUE(Eventually([&] {
    char s = processState(pid);
    return s == 0 || s == 'Z';
  }, 30s)) << "still running: " << pid;
}

// A scenario that never ends is stopped at the limit it was given, not at the default one.
TEST(Child, ARunOfItselfEndsAtItsLimit) {
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(RunSelf("ChildScenario.DISABLED_NeverEnds", {}, {}, std::chrono::seconds(1)), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::minutes(1));
}

TEST(ChildScenario, DISABLED_NeverEnds) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  char b;
  // Nothing writes to the pipe: the read waits until the parent kills this process.
  EXPECT_EQ(::read(p[0], &b, 1), 0);
}

TEST(ChildScenario, DISABLED_StartAndDie) {
  Child c;
  ASSERT_TRUE(c.Start({"sleep", "300"}));
  ASSERT_TRUE(base::WriteFile(std::getenv("NUVI_CHILD_PID_FILE"), std::to_string(c.pid())));
  ::raise(SIGKILL);
}

}  // namespace
}  // namespace base::testutil
