/*
 * Tests the program lookup and the child runs with small shell scripts written to a temporary
 * folder. The lookup tests give toolCache their own places, so the machine's search path plays no
 * part in which program is found. The Run tests share a fixture whose cache sees a single folder,
 * and cover capped output, arguments, a missing program, a deadline and a caller's cancel.
 */
#include "internal/dravo/preview/tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>

#include "base/testutil/testutil.h"

namespace dravo::preview {
namespace {

namespace childproc = kelvo::childproc;

void script(const std::string& path, const std::string& body, mode_t mode = 0755) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // script is run; Linux refuses to execute a file still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), mode);
}

TEST(Tool, SearchOrderAndCachedMisses) {
  base::testutil::TempDir tmp;
  const std::string d = tmp.path();
  script(d + "/path/both", "");
  script(d + "/fixed/both", "");
  script(d + "/fixed/fixedonly", "");
  script(d + "/home/.nix-profile/bin/nixonly", "");
  script(d + "/login/loginonly", "");
  script(d + "/path/notexec", "", 0644);
  // The file of this name in /path lacks the execute bit, so finding this one shows that the
  // search goes on past a file it cannot run.
  script(d + "/login/notexec", "");
  std::filesystem::create_directories(d + "/path/adir");
  // The shell reports its search path; counted so that it is asked once.
  script(d + "/shell", "echo x >> " + d + "/asked\nprintf %s ' .:" + d + "/login: '\n");
  // A relative folder in the search path must never be searched.
  std::filesystem::create_directories(d + "/cwd");
  script(d + "/cwd/planted", "");
  std::string oldCwd = std::filesystem::current_path();
  // "." and empty entries resolve against the working folder, so planted would be found here if
  // they were searched. The setting is process-wide and is put back at the end.
  std::filesystem::current_path(d + "/cwd");

  toolCache cache([&] {
    toolPlaces p;
    p.path = ".::" + d + "/path:relative";
    p.home = d + "/home";
    p.shell = d + "/shell";
    p.fixed = {d + "/fixed", ""};
    return p;
  });
  EXPECT_EQ(cache.Tool("both"), d + "/path/both");
  EXPECT_EQ(cache.Tool("fixedonly"), d + "/fixed/fixedonly");
  EXPECT_EQ(cache.Tool("nixonly"), d + "/home/.nix-profile/bin/nixonly");
  EXPECT_EQ(cache.Tool("loginonly"), d + "/login/loginonly");
  EXPECT_EQ(cache.Tool("notexec"), d + "/login/notexec");
  EXPECT_EQ(cache.Tool("adir"), "");
  EXPECT_EQ(cache.Tool("planted"), "");
  // Joined to the /path folder this would reach the real, executable planted script, so the empty
  // answer comes from the slash check alone.
  EXPECT_EQ(cache.Tool("../cwd/planted"), "");
  int searched = cache.searches();
  // A program that appears after a miss stays missing; hits do not search again.
  script(d + "/path/later", "");
  EXPECT_EQ(cache.Tool("planted"), "");
  EXPECT_EQ(cache.Tool("both"), d + "/path/both");
  EXPECT_EQ(cache.searches(), searched);
  // This name was not asked for before, so no stored miss stands in the way.
  EXPECT_EQ(cache.Tool("later"), d + "/path/later");
  std::ifstream asked(d + "/asked");
  std::string all((std::istreambuf_iterator<char>(asked)), {});
  // Several lookups got as far as the login folders, among them loginonly, notexec and adir, yet
  // the shell left one line.
  EXPECT_EQ(all, "x\n");
  std::filesystem::current_path(oldCwd);
}

TEST(Tool, NoShellNoLoginFolders) {
  toolCache cache([] {
    toolPlaces p;
    p.fixed = {};
    return p;
  });
  EXPECT_EQ(cache.Tool("sh"), "");
}

// A process that no longer runs: absent, or a zombie waiting for its reaper.
bool gone(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), {});
  if (stat.empty()) return true;
  // The name in parentheses may itself hold spaces or a ")", so the state letter is counted from
  // the last one: in "12 (a) b) Z 1" it is the Z two places on.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class Run : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path();
    cache_ = std::make_unique<toolCache>([d = dir_] {
      toolPlaces p;
      p.path = d;
      p.fixed = {};
      return p;
    });
  }
  base::testutil::TempDir tmp_;
  std::string dir_;
  std::unique_ptr<toolCache> cache_;
};

TEST_F(Run, OutputCapped) {
  // 10 MB of output into a 4 MiB limit, exiting 0 and then 1.
  for (int code : {0, 1}) {
    std::string name = "flood" + std::to_string(code);
    script(dir_ + "/" + name, "head -c 10000000 /dev/zero | tr '\\0' a\nexit " + std::to_string(code) + "\n");
    ToolOutput out = runWith(*cache_, {}, 4 << 20, name, {}, std::chrono::seconds(60));
    EXPECT_EQ(out.out.size(), size_t{4} << 20) << code;
    ASSERT_TRUE(out.err) << code;
    // The exit status is looked at before truncation, so code 1 reports the failure although its
    // output was cut as well.
    EXPECT_EQ(out.err->Message(), code == 0 ? "the tool's answer is too large" : "exit status 1");
  }
}

TEST_F(Run, ArgumentsAndSuccess) {
  script(dir_ + "/echoer", "printf '%s|' \"$@\"\n");
  ToolOutput out = runWith(*cache_, {}, 100, "echoer", {"a b", "-c"}, std::chrono::seconds(60));
  EXPECT_FALSE(out.err);
  // The script ends each argument with "|", so this shows that "a b" arrived as one argument.
  EXPECT_EQ(out.out, "a b|-c|");
}

TEST_F(Run, MissingTool) {
  ToolOutput out = runWith(*cache_, {}, 100, "nosuchtool", {}, std::chrono::seconds(60));
  ASSERT_TRUE(out.err);
  const NoTool* nt = out.err->As<NoTool>();
  ASSERT_NE(nt, nullptr);
  EXPECT_EQ(nt->Name(), "nosuchtool");
  EXPECT_EQ(out.err->Message(), "This machine has no nosuchtool.");
}

TEST_F(Run, DeadlineKillsTheGroup) {
  // The sleeper's child records its pid; after the kill it must be gone too.
  script(dir_ + "/sleeper", "echo started\nsleep 300 &\necho $! > " + dir_ + "/child\nwait\n");
  auto t0 = std::chrono::steady_clock::now();
  // Long enough for a busy machine to start the child before the deadline.
  ToolOutput out = runWith(*cache_, {}, 100, "sleeper", {}, std::chrono::seconds(5));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
  ASSERT_TRUE(out.err);
  EXPECT_TRUE(out.err->HasCode("deadline_exceeded")) << out.err->Message();
  // The script did print "started", but runWith drops the output once its context has ended.
  EXPECT_EQ(out.out, "");
  std::ifstream f(dir_ + "/child");
  pid_t child = 0;
  f >> child;
  // A missing or empty pid file leaves child at 0, which stops the test before gone could pass on
  // a process that never was.
  ASSERT_GT(child, 0);
  EXPECT_TRUE(base::testutil::Eventually([&] { return gone(child); }));
}

TEST_F(Run, CancelledByCaller) {
  script(dir_ + "/waiter", "touch " + dir_ + "/started\nsleep 300\n");
  std::stop_source stop;
  // Declared after stop, so it is joined before the stop source it refers to is destroyed. Waiting
  // for the file makes the cancel hit a running script.
  std::jthread canceller([&] {
    base::testutil::Eventually([&] { return std::filesystem::exists(dir_ + "/started"); });
    stop.request_stop();
  });
  childproc::Context ctx{stop.get_token(), std::nullopt};
  ToolOutput out = runWith(*cache_, ctx, 100, "waiter", {}, std::chrono::seconds(60));
  ASSERT_TRUE(out.err);
  EXPECT_TRUE(out.err->HasCode("canceled")) << out.err->Message();
}

}  // namespace
}  // namespace dravo::preview
