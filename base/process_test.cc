/*
 * Runs real programs, mostly small shell scripts, and checks what RunProcess and the path lookup
 * report about them. The process tests build a ProcessSpec, often through sh(), and compare
 * output, exit status and flags. Timing tests use sleeps far longer than their bounds, so a
 * missing kill or an unbounded wait shows as a failed time limit. The lookup tests share a fixture
 * with two folders of usable and unusable candidates. Some tests change state of the whole
 * process, such as its environment, signal handling or current folder, and put it back.
 */
#include "base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace base {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

ProcessSpec sh(const std::string& script) {
  ProcessSpec spec;
  spec.argv = {"sh", "-c", script};
  return spec;
}

Duration since(MonoTime start) { return std::chrono::steady_clock::now() - start; }

TEST(RunProcessTest, ExitCodesAndSignals) {
  struct Case {
    std::string script;
    int exit_code;
    int signal;
    std::string status;  // empty for success
  };
  const Case cases[] = {
      {"true", 0, 0, ""},
      {"exit 3", 3, 0, "exit status 3"},
      {"kill -TERM $$", -1, SIGTERM, "signal: terminated"},
      {"kill -KILL $$", -1, SIGKILL, "signal: killed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto r = RunProcess(sh(c.script));
    ASSERT_TRUE(r) << r.error().Message();
    // A child ended by a signal has no exit code, so those rows expect -1 here.
    EXPECT_EQ(r->exit_code, c.exit_code);
    EXPECT_EQ(r->signal, c.signal);
    EXPECT_FALSE(r->timed_out || r->canceled || r->wait_delay_expired);
    Status st = r->ExitStatus();
    if (c.status.empty()) {
      EXPECT_TRUE(st);
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), c.status);
    }
  }
}

TEST(RunProcessTest, CapturesStdoutAndStderrSeparatelyOrTogether) {
  auto r = RunProcess(sh("echo out; echo err >&2; echo more"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_data, "out\nmore\n");
  EXPECT_EQ(r->stderr_data, "err\n");

  ProcessSpec merged = sh("echo out; echo err >&2; echo more");
  merged.stderr_mode = ProcessOutput::kToStdout;
  r = RunProcess(merged);
  ASSERT_TRUE(r);
  // Both streams share one pipe here, so the order of the writes is kept, which two separate pipes
  // could not show.
  EXPECT_EQ(r->stdout_data, "out\nerr\nmore\n");
  EXPECT_EQ(r->stderr_data, "");

  ProcessSpec dropped = sh("echo out; echo err >&2");
  dropped.stdout_mode = ProcessOutput::kDiscard;
  r = RunProcess(dropped);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_data, "");
  EXPECT_EQ(r->stderr_data, "err\n");
}

TEST(RunProcessTest, OutputToGivenDescriptor) {
  testutil::TempDir dir("process_test_fd");
  ASSERT_FALSE(dir.path().empty());
  std::string file = dir / "out";
  // Close-on-exec on the original does not matter to the child, which gets a duplicate without
  // that flag.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ProcessSpec spec = sh("echo logged");
  spec.stdout_mode = ProcessOutput::kFd;
  spec.stdout_fd = fd;
  auto r = RunProcess(spec);
  ::close(fd);
  ASSERT_TRUE(r);
  EXPECT_EQ(ReadFile(file).value(), "logged\n");
}

TEST(RunProcessTest, ExtraDescriptorsInOrder) {
  int first[2], second[2];
  ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
  // Three bytes fit in the pipe's buffer, so writing before there is a reader does not block.
  // Closing the write ends afterwards lets each cat reach its end of file.
  ASSERT_EQ(::write(first[1], "one", 3), 3);
  ASSERT_EQ(::write(second[1], "two", 3), 3);
  ::close(first[1]);
  ::close(second[1]);
  ProcessSpec spec = sh("cat /dev/fd/3; echo; cat /dev/fd/4");
  // Handed over in reverse order of creation, so the expected "two" before "one" proves that the
  // list decides the numbers.
  spec.extra_fds = {second[0], first[0]};
  auto r = RunProcess(spec);
  ::close(first[0]);
  ::close(second[0]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_data, "two\none");
}

TEST(RunProcessTest, StdinBytesOrDevNull) {
  // One mebibyte is more than a pipe holds by default, so this passes only if input is fed and
  // output drained in turn. The zero byte shows that lengths are used, not C strings.
  std::string big(1 << 20, 'x');
  big[12345] = '\0';
  ProcessSpec cat;
  cat.argv = {"cat"};
  cat.stdin_data = big;
  auto r = RunProcess(cat);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_data.size(), big.size());
  EXPECT_TRUE(r->stdout_data == big);

  // Without input the child reads end of file at once.
  cat.stdin_data.reset();
  r = RunProcess(cat);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_data, "");

  // A child that never reads its input: the unwritten rest is dropped without a SIGPIPE.
  ProcessSpec ignore = sh("exit 0");
  ignore.stdin_data = big;
  r = RunProcess(ignore);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_code, 0);
}

TEST(RunProcessTest, Environment) {
  ASSERT_EQ(::setenv("PROCESS_TEST_INHERITED", "from-parent", 1), 0);
  auto r = RunProcess(sh("echo \"$PROCESS_TEST_INHERITED\""));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_data, "from-parent\n");

  ProcessSpec replaced;
  replaced.argv = {"env"};
  replaced.env = std::vector<std::string>{"A=1", "B=2"};
  r = RunProcess(replaced);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_data, "A=1\nB=2\n");

  replaced.env_add = {"A=3", "C=4", "C=5"};
  r = RunProcess(replaced);
  ASSERT_TRUE(r);
  // A=3 replaces A=1 and moves to the end, and of the two C entries only the later one is left.
  EXPECT_EQ(r->stdout_data, "B=2\nA=3\nC=5\n");

  ProcessSpec added = sh("echo \"$PROCESS_TEST_INHERITED $PROCESS_TEST_ADDED\"");
  added.env_add = {"PROCESS_TEST_ADDED=yes"};
  r = RunProcess(added);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_data, "from-parent yes\n");
  ::unsetenv("PROCESS_TEST_INHERITED");
}

TEST(RunProcessTest, WorkingFolderAndStartErrors) {
  ProcessSpec pwd;
  pwd.argv = {"pwd"};
  pwd.dir = "/proc";
  auto r = RunProcess(pwd);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stdout_data, "/proc\n");

  pwd.dir = "/nonexistent-folder";
  r = RunProcess(pwd);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "chdir /nonexistent-folder: no such file or directory");

  ProcessSpec missing;
  missing.argv = {"no-such-program-for-process-test"};
  r = RunProcess(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "exec: \"no-such-program-for-process-test\": executable file not found in $PATH");

  ProcessSpec not_exec;
  not_exec.argv = {"/etc/passwd"};
  r = RunProcess(not_exec);
  ASSERT_FALSE(r);
  // The lookup itself refuses a regular file without an execute bit, so the message starts with
  // "exec:" and not "fork/exec".
  EXPECT_EQ(r.error().Message(), "exec: \"/etc/passwd\": permission denied");
}

TEST(RunProcessTest, ByteCapKeepsReadingSoTheChildFinishes) {
  ProcessSpec spec;
  spec.argv = {"head", "-c", "1000000", "/dev/zero"};
  // The child writes far more than a pipe holds, so it could not exit with 0 if reading stopped at
  // the cap.
  spec.stdout_limit = 10;
  auto r = RunProcess(spec);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->stdout_data, std::string(10, '\0'));
  EXPECT_TRUE(r->stdout_truncated);
  EXPECT_FALSE(r->stderr_truncated);
}

TEST(RunProcessTest, DeadlineKillsTheWholeGroup) {
  // The grandchild holds the output pipe; only killing the group closes it before the long
  // wait delay.
  ProcessSpec spec = sh("sleep 30 & echo started; sleep 30");
  // Twice the 10 s allowed below: if only the shell were killed, the surviving sleep would hold
  // the pipe and the time check would fail.
  spec.wait_delay = 20s;
  MonoTime start = std::chrono::steady_clock::now();
  // Leaves the shell time to print "started" before it is killed.
  spec.deadline = start + 300ms;
  auto r = RunProcess(spec);
  ASSERT_TRUE(r);
  EXPECT_LT(since(start), 10s);
  EXPECT_TRUE(r->timed_out);
  EXPECT_FALSE(r->canceled);
  EXPECT_FALSE(r->wait_delay_expired);
  EXPECT_EQ(r->signal, SIGKILL);
  EXPECT_EQ(r->stdout_data, "started\n");
}

TEST(RunProcessTest, WaitDelayBoundsPipesHeldByGrandchild) {
  // The shell exits at once but leaves a grandchild holding standard output.
  ProcessSpec spec = sh("sleep 30 & echo hi");
  spec.wait_delay = 200ms;
  MonoTime start = std::chrono::steady_clock::now();
  auto r = RunProcess(spec);
  ASSERT_TRUE(r);
  EXPECT_LT(since(start), 10s);
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->stdout_data, "hi\n");
  // The background sleep still belongs to the child's group although its leader is gone, so the
  // group kill below removes it.
  EXPECT_TRUE(r->wait_delay_expired);
  ::kill(-r->pid, SIGKILL);
}

TEST(RunProcessTest, CancellationKillsTheGroup) {
  // The child tells us through descriptor 3 that it runs; then the stop token fires.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  std::stop_source stop;
  // Blocks in read until the child has written its byte, so the stop arrives during the run and
  // not before the start.
  std::jthread canceller([&] {
    char c;
    if (::read(ready[0], &c, 1) == 1) stop.request_stop();
  });
  ProcessSpec spec = sh("echo x >&3; exec 3>&-; sleep 30 & sleep 30");
  spec.extra_fds = {ready[1]};
  spec.stop = stop.get_token();
  spec.wait_delay = 20s;
  MonoTime start = std::chrono::steady_clock::now();
  auto r = RunProcess(spec);
  ::close(ready[1]);
  // Joined only after this process has closed its write end: if the child never wrote, the read
  // then returns 0 instead of hanging.
  canceller.join();
  ::close(ready[0]);
  ASSERT_TRUE(r);
  EXPECT_LT(since(start), 10s);
  EXPECT_TRUE(r->canceled);
  EXPECT_FALSE(r->timed_out);
  EXPECT_EQ(r->signal, SIGKILL);
}

TEST(RunProcessTest, AlreadyEndedContextStartsNothing) {
  std::stop_source stop;
  stop.request_stop();
  ProcessSpec spec = sh("true");
  spec.stop = stop.get_token();
  auto r = RunProcess(spec);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "context canceled");
  EXPECT_TRUE(r.error().HasCode("canceled"));

  spec = sh("true");
  spec.deadline = std::chrono::steady_clock::now() - 1s;
  r = RunProcess(spec);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "context deadline exceeded");
}

TEST(RunProcessTest, ChildGetsCleanDescriptorsAndSignals) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
  // Numbers 0 to 2 exist in the child anyway, so only a higher one can show whether a descriptor
  // leaked.
  ASSERT_GE(leaked, 3);
  struct sigaction ignore = {}, old = {};
  // An ignored signal stays ignored across exec, unlike a handler, so the child would inherit this
  // unless the start resets it.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);

  std::string fd = std::to_string(leaked);
  auto r = RunProcess(sh("test -e /proc/self/fd/" + fd + " && echo open || echo closed; "
                         "grep -E '^Sig(Ign|Blk)' /proc/self/status"));
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(leaked);
  ASSERT_TRUE(r);
  EXPECT_THAT(r->stdout_data, HasSubstr("closed\n"));
  EXPECT_THAT(r->stdout_data, HasSubstr("SigBlk:\t0000000000000000\n"));
  size_t at = r->stdout_data.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos);
  // "SigIgn:\t" is 8 characters long and a hexadecimal mask follows. Signal N has bit N - 1, so
  // SIGPIPE, 13 on Linux, is bit 12, or 0x1000.
  uint64_t ignored = std::stoull(r->stdout_data.substr(at + 8), nullptr, 16);
  EXPECT_EQ(ignored & (uint64_t{1} << (SIGPIPE - 1)), 0u) << "SIGPIPE still ignored";
}

TEST(RunProcessTest, NewProcessGroup) {
  auto r = RunProcess(sh("cut -d' ' -f5 /proc/$$/stat"));
  ASSERT_TRUE(r);
  // Field 5 of the stat file is the process group. For a group leader it equals its own pid.
  EXPECT_EQ(std::stoi(r->stdout_data), r->pid);

  ProcessSpec same = sh("cut -d' ' -f5 /proc/$$/stat");
  same.new_group = false;
  r = RunProcess(same);
  ASSERT_TRUE(r);
  // Without a new group the child stays in the group of the test itself.
  EXPECT_EQ(std::stoi(r->stdout_data), ::getpgrp());
}

class LookPathTest : public ::testing::Test {
 protected:
  // Folder "a" holds a bad candidate for each name and "b" a good one, so a search that stops at
  // the first match by name alone fails.
  void SetUp() override {
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(::mkdir((dir_ + "/a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ + "/b").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ + "/a/tool").c_str(), 0755), 0);        // a folder is no program
    ASSERT_TRUE(WriteFile(dir_ + "/a/plain", "", 0644));               // no execute bit
    ASSERT_TRUE(WriteFile(dir_ + "/b/tool", "#!/bin/sh\n", 0755));
    ASSERT_TRUE(WriteFile(dir_ + "/b/plain", "#!/bin/sh\n", 0710));  // any execute bit will do
  }
  // Must be declared before dir_, which is initialised from its path.
  testutil::TempDir tmp_{"lookpath_test"};
  const std::string dir_ = tmp_.path();
};

TEST_F(LookPathTest, SearchesFoldersInOrder) {
  std::string list = dir_ + "/a:" + dir_ + "/b";
  EXPECT_EQ(LookPathIn("tool", list).value(), dir_ + "/b/tool");
  EXPECT_EQ(LookPathIn("plain", list).value(), dir_ + "/b/plain");
  auto none = LookPathIn("other", list);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "exec: \"other\": executable file not found in $PATH");
  EXPECT_FALSE(LookPathIn("", list));

  // A name with a slash is used as it is.
  EXPECT_EQ(LookPathIn(dir_ + "/b/tool", "").value(), dir_ + "/b/tool");
  auto missing = LookPathIn(dir_ + "/nope", list);
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Message(), HasSubstr("no such file or directory"));
}

TEST_F(LookPathTest, RelativeEntryIsRefused) {
  std::string old = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  // The relative folder does hold an executable "tool", so the refusal is tested and not a plain
  // miss.
  auto r = LookPathIn("tool", "b");
  // Restored before the assertions, because a failing ASSERT returns from the test and would leave
  // later tests in the wrong folder.
  std::filesystem::current_path(old);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().Message(), HasSubstr("relative to current directory"));
}

TEST_F(LookPathTest, UsesPathOfTheProcess) {
  auto sh = LookPath("sh");
  ASSERT_TRUE(sh);
  EXPECT_TRUE(IsExecutable(*sh));
  EXPECT_EQ((*sh)[0], '/');
  EXPECT_FALSE(IsExecutable(dir_ + "/a/plain"));
  EXPECT_FALSE(IsExecutable(dir_ + "/a/tool"));
}

}  // namespace
}  // namespace base
