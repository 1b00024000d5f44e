// Programs on a real pseudo-terminal: sizes, exit codes, the end of output, the process group
// and a start that fails without leaving anything open.

#include "vexa/plugins/terminal/internal/pty/pty.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "base/testutil/testutil.h"

namespace vexa::terminal::pty {
namespace {

// Path and Args are set here whatever the caller put in them; the rest of o is kept. A failed
// start is recorded with EXPECT and returned as null, so each test stops at its own
// ASSERT_TRUE(p).
std::shared_ptr<PTY> sh(const std::string& script, Options o = {}) {
  o.Path = "/bin/sh";
  o.Args = {"sh", "-c", script};
  auto p = Start(o);
  EXPECT_TRUE(p) << p.error().Message();
  return p ? *p : nullptr;
}

// Everything the program writes until the end of its output, without carriage returns.
std::string drain(PTY& p) {
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = p.Read(buf, sizeof buf);
    if (!n) {
      EXPECT_TRUE(n.error().SameAs(ErrEOF())) << n.error().Message();
      break;
    }
    out.append(buf, *n);
  }
  // The terminal sends each line end of the program as "\r\n"; dropping the '\r' lets the tests
  // compare plain text.
  std::erase(out, '\r');
  return out;
}

// Reads until the output holds want.
std::string readUntil(PTY& p, const std::string& want) {
  std::string out;
  char buf[4096];
  // The search runs over the raw bytes, before the carriage returns go, so want must not span a
  // line end. A read error ends the loop with whatever came so far.
  while (out.find(want) == std::string::npos) {
    auto n = p.Read(buf, sizeof buf);
    if (!n) break;
    out.append(buf, *n);
  }
  std::erase(out, '\r');
  return out;
}

int openFds() {
  // The count includes ".", ".." and the descriptor of the listing itself. They add the same
  // amount to every call, so two counts can still be compared.
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

TEST(PTY, StartsWithTheGridItWasGiven) {
  struct Case {
    int cols, rows;
    std::string want;
  };
  // stty prints rows before columns. One side of 0 or less replaces the pair: 0 x 40 gives 24 x
  // 80, not 40 x 80.
  const Case cases[] = {{120, 40, "40 120\n"}, {0, 40, "24 80\n"}, {100, -1, "24 80\n"}};
  for (const Case& c : cases) {
    Options o;
    o.Cols = c.cols;
    o.Rows = c.rows;
    auto p = sh("stty size", o);
    ASSERT_TRUE(p);
    EXPECT_EQ(drain(*p), c.want) << c.cols << "x" << c.rows;
    EXPECT_EQ(p->Wait().first, 0);
  }
}

TEST(PTY, ExitCodes) {
  struct Case {
    const char* script;
    int code;
  };
  // $$ is the shell itself, so the started program dies of the signal: 128 + 15 = 143 for TERM,
  // 128 + 9 = 137 for KILL.
  const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 143}, {"kill -KILL $$", 137}};
  for (const Case& c : cases) {
    auto p = sh(c.script);
    ASSERT_TRUE(p);
    drain(*p);  // the end of output, not an error
    auto [code, err] = p->Wait();
    EXPECT_EQ(code, c.code) << c.script;
    EXPECT_FALSE(err);
    EXPECT_TRUE(p->Exited().IsSet());
  }
}

TEST(PTY, TheProgramHasTheTerminalAsItsOwnAndSeesItsFolderAndEnvironment) {
  Options o;
  o.Dir = "/usr";
  // A non-empty Env replaces the whole environment, so PATH must be listed for ps and tr to be
  // found.
  o.Env = {"FOO=bar", "PATH=/usr/bin:/bin"};
  // Writing /dev/tty works only with a controlling terminal; a session leader's id is its pid.
  auto p = sh("pwd; echo $FOO; echo tty > /dev/tty; [ \"$(ps -o sid= -p $$ | tr -d ' ')\" = $$ ] && echo leader", o);
  ASSERT_TRUE(p);
  EXPECT_EQ(drain(*p), "/usr\nbar\ntty\nleader\n");
}

TEST(PTY, ResizeIsSeenByTheProgramWithinTheRange) {
  // The read holds the script until the newline below arrives, so stty runs after the resize.
  auto p = sh("read x; stty size");
  ASSERT_TRUE(p);
  ASSERT_TRUE(p->Resize(100000, 10, 800, 160));
  ASSERT_TRUE(p->Write("\n"));
  // The leading "\n" is the terminal's echo of the typed newline. The 100000 columns were cut to
  // 65535.
  EXPECT_EQ(drain(*p), "\n10 65535\n");
  WindowSize w = windowSize(-4, 70000, 0, 12);
  EXPECT_EQ(w.cols, 0);
  EXPECT_EQ(w.rows, 65535);
  EXPECT_EQ(w.height, 12);
}

TEST(PTY, KillEndsTheWholeGroup) {
  auto p = sh("sleep 1000 & echo child $!; wait");
  ASSERT_TRUE(p);
  std::string out = readUntil(*p, "\n");
  int child = 0;
  ASSERT_EQ(sscanf(out.c_str(), "child %d", &child), 1) << out;
  ASSERT_TRUE(p->Kill());
  EXPECT_EQ(p->Wait().first, 137);
  // Signal 0 only tests whether the process exists. A killed child still counts until it is
  // reaped, hence the polling.
  EXPECT_TRUE(base::testutil::Eventually([&] { return ::kill(child, 0) != 0 && errno == ESRCH; }))
      << "the program's own child outlived the kill";
}

TEST(PTY, CloseEndsReadsAndRefusesWrites) {
  auto p = sh("sleep 1000");
  ASSERT_TRUE(p);
  std::string got;
  // Close may run before or during the thread's Read; in both cases drain must see ErrEOF, or the
  // join would not return.
  std::thread reader([&] { got = drain(*p); });
  ASSERT_TRUE(p->Close());
  reader.join();
  EXPECT_EQ(got, "");
  EXPECT_EQ(p->Write("x").error().Message(), "pty: closed");
  EXPECT_FALSE(p->Close());
  EXPECT_FALSE(p->Resize(80, 24, 0, 0));
  char b[4];
  EXPECT_TRUE(p->Read(b, 4).error().SameAs(ErrEOF()));
  EXPECT_TRUE(p->ClearScreen());
  // SIGHUP is signal 1, so the code is 128 + 1.
  EXPECT_EQ(p->Wait().first, 129) << "the hang-up of the closed terminal ends the program";
}

TEST(PTY, AFailedStartLeavesNothingOpen) {
  int before = openFds();
  Options o;
  o.Path = "/nonexistent/program";
  auto p = Start(o);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Message(), "fork/exec /nonexistent/program: no such file or directory");
  o.Path = "/bin/sh";
  o.Dir = "/nonexistent";
  EXPECT_FALSE(Start(o));
  EXPECT_EQ(openFds(), before);
}

}  // namespace
}  // namespace vexa::terminal::pty
