// Terminals that run a local program: which program, its environment, the delayed start
// that takes the view's first size, the exit message and closing before the start.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <pwd.h>

#include "base/timer.h"
#include "vexa/plugins/terminal/session_test.h"

namespace vexa::terminal {
namespace {

// Runs terminals on a manual clock, so a delayed start happens only when a test advances the
// scheduler or resizes the terminal.
class Local : public Session {
 protected:
  // Gives null after recording a failure, so each test asserts the result before using it.
  std::shared_ptr<Terminal> local(Options o) {
    auto t = Terminal::create(std::move(o), sched, clock);
    EXPECT_TRUE(t) << t.error().Message();
    return t ? *t : nullptr;
  }

  // Declared before sched, which is built from it; members are initialized in declaration order.
  base::FakeClock clock;
  base::ManualScheduler sched{clock};
};

TEST(Environment, SetsTheTerminalAndTheLocale) {
  struct Case {
    // The order of want counts too. In the first case TERM keeps its place at index 1 with a new
    // value, while COLORTERM and LANG are added at the end.
    std::vector<std::string> base, extra, want;
  };
  const Case cases[] = {
      {{"HOME=/h", "TERM=vt100"}, {}, {"HOME=/h", "TERM=xterm-256color", "COLORTERM=truecolor", "LANG=en_US.UTF-8"}},
      // An entry of the owner replaces the one set before it; a new key goes at the end.
      {{"LANG=C"}, {"TERM=dumb", "NEW=1", "LANG=fr_FR.UTF-8"},
       {"LANG=fr_FR.UTF-8", "TERM=dumb", "COLORTERM=truecolor", "NEW=1"}},
      // Any locale variable keeps LANG away; empty ones count as unset.
      {{"LC_CTYPE=UTF-8"}, {}, {"LC_CTYPE=UTF-8", "TERM=xterm-256color", "COLORTERM=truecolor"}},
      {{"LANG=", "LC_ALL="}, {}, {"LANG=en_US.UTF-8", "LC_ALL=", "TERM=xterm-256color", "COLORTERM=truecolor"}},
      // Only the whole key matches.
      {{"TERMINAL=x"}, {"TERM_PROGRAM=y"},
       {"TERMINAL=x", "TERM=xterm-256color", "COLORTERM=truecolor", "LANG=en_US.UTF-8", "TERM_PROGRAM=y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(environment(c.base, c.extra), c.want) << testing::PrintToString(c.base);
}

TEST(Command, FindsTheProgramOrTheLoginShell) {
  base::testutil::ScopedEnv env;
  env.Set("SHELL", "/usr/local/bin/fish");
  auto r = command({});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, "/usr/local/bin/fish");
  // A leading dash in the first argument is the convention that tells a shell to act as a login
  // shell.
  EXPECT_EQ(r->second, std::vector<std::string>{"-fish"});

  // Without SHELL: the user's shell from the password database.
  env.Unset("SHELL");
  r = command({});
  ASSERT_TRUE(r);
  const passwd* pw = getpwuid(getuid());
  // A missing database entry, or one with an empty shell, falls back to /bin/sh.
  std::string want = pw != nullptr && pw->pw_shell != nullptr && *pw->pw_shell ? pw->pw_shell : "/bin/sh";
  EXPECT_EQ(r->first, want);
  EXPECT_EQ(r->second, std::vector<std::string>{"-" + want.substr(want.rfind('/') + 1)});

  r = command({"sh", "-c", "true"});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->first.ends_with("/sh")) << r->first;
  // Only the path is resolved; the arguments keep the name as it was given.
  EXPECT_EQ(r->second, (std::vector<std::string>{"sh", "-c", "true"}));
  EXPECT_FALSE(command({"no-such-program-here"}));
}

TEST_F(Local, AnUnknownProgramFailsTheCreation) {
  Options o;
  o.Command = {"no-such-program-here"};
  // Calls create() directly because local() would count the expected failure as a test failure.
  // The program is looked up at creation, so the error comes back here and not as text in a
  // terminal.
  auto t = Terminal::create(o, sched, clock);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().Message(), "exec: \"no-such-program-here\": executable file not found in $PATH");
}

TEST_F(Local, AResizeBeforeTheDelayStartsTheProgramAtThatSize) {
  Options o;
  o.Command = {"sh", "-c", "stty size; echo $TERM $COLORTERM"};
  auto t = local(o);
  ASSERT_TRUE(t);
  // The one pending entry is the timer for the delayed start.
  EXPECT_EQ(sched.Pending(), 1u);
  // Resize takes columns first, while stty size prints rows first, so 120 by 40 reads as "40 120".
  t->Resize(120, 40);
  EXPECT_TRUE(shows(*t, "40 120\nxterm-256color truecolor"));
  // The timer was stopped: nothing runs when its time comes.
  EXPECT_EQ(sched.Pending(), 0u);
  sched.Advance(std::chrono::seconds(1));
  t->Done().Wait();
  EXPECT_EQ(t->ExitCode(), 0);
  EXPECT_TRUE(shows(*t, "[Process exited]"));
}

TEST_F(Local, WithoutAResizeTheProgramStartsAfterTheDelay) {
  Options o;
  o.Command = {"sh", "-c", "stty size"};
  o.Dir = "/";
  auto t = local(o);
  ASSERT_TRUE(t);
  // Stops one millisecond short to pin the delay at exactly 500 ms. The program then gets the
  // default grid of 80 columns and 24 rows.
  sched.Advance(std::chrono::milliseconds(499));
  EXPECT_EQ(sched.Pending(), 1u);
  sched.Advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(shows(*t, "24 80"));
}

TEST_F(Local, TheExitCodeIsShownOnALineOfItsOwn) {
  Options o;
  // The output has no newline, so the cursor is left at column 10 and the exit message has to
  // break the line itself.
  o.Command = {"sh", "-c", "printf 0123456789; exit 3"};
  seen->onExit(o);
  auto t = local(o);
  ASSERT_TRUE(t);
  sched.Advance(std::chrono::milliseconds(500));
  t->Done().Wait();
  // Polled, so the test does not depend on the callback having run by the time Done is set.
  ASSERT_TRUE(base::testutil::Eventually([&] { return seen->exits == 1; }));
  EXPECT_EQ(seen->code, 3);
  EXPECT_EQ(t->ExitCode(), 3);
  EXPECT_TRUE(t->Text().starts_with("0123456789\n[Process exited with code 3]")) << t->Text();
  // The message is dim.
  {
    // The emulator is read directly below, so the terminal's lock is held until the block ends.
    auto lock = access::lock(*t);
    auto rs = vt::NewRenderState();
    ASSERT_TRUE(rs);
    ASSERT_TRUE((*rs)->Update(*access::emulator(*t)));
    (*rs)->Rows();
    // The first step reaches the program's output, the second the row with the exit message.
    ASSERT_TRUE((*rs)->NextRow());
    ASSERT_TRUE((*rs)->NextRow());
    (*rs)->RowCells();
    EXPECT_TRUE((*rs)->CellStyle(0).Faint);
  }
  ASSERT_TRUE(t->Close());
  EXPECT_EQ(seen->exits, 1);
}

TEST_F(Local, ClosingBeforeTheStartEndsWithMinusOne) {
  Options o;
  o.Command = {"sh", "-c", "echo started > /dev/null"};
  seen->onExit(o);
  auto t = local(o);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->Close());
  // Checked without waiting: with no program to wait for, Close() itself completes the exit.
  EXPECT_TRUE(t->Done().IsSet());
  EXPECT_EQ(seen->exits, 1);
  EXPECT_EQ(seen->code, -1);
  EXPECT_EQ(t->ExitCode(), -1);
  ASSERT_TRUE(t->Close());
  // Goes past the start delay to show that neither the timer nor the second Close() reports
  // another exit.
  sched.Advance(std::chrono::seconds(1));
  EXPECT_EQ(seen->exits, 1);
}

TEST_F(Local, AProgramThatCannotStartIsReportedInTheTerminal) {
  Options o;
  o.Command = {"sh"};
  // A bad folder does not fail the creation; it surfaces when the start is attempted, as text in
  // the terminal and exit code -1.
  o.Dir = "/nonexistent-folder";
  auto t = local(o);
  ASSERT_TRUE(t);
  sched.Advance(std::chrono::milliseconds(500));
  t->Done().Wait();
  EXPECT_EQ(t->ExitCode(), -1);
  EXPECT_TRUE(shows(*t, "no such file or directory"));
}

TEST_F(Local, ClosingARunningProgramHangsItUp) {
  // Whatever this process ignores or blocks (as under nohup), the program starts with every
  // signal at its default and none blocked, so the hang-up ends it.
  struct sigaction ignore {}, was {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &was), 0);
  sigset_t hup, mask;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &hup, &mask), 0);
  Options o;
  o.Command = {"sh", "-c", "echo ready; exec sleep 100"};
  auto t = local(o);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGHUP, &was, nullptr);
  ASSERT_TRUE(t);
  t->Resize(40, 10);
  // Seeing this text proves the program is running, so Close() has a process to hang up and does
  // not end with the -1 of an unstarted terminal.
  ASSERT_TRUE(shows(*t, "ready"));
  ASSERT_TRUE(t->Close());
  t->Done().Wait();
  // Death by a signal is reported as 128 plus its number, and SIGHUP is 1.
  EXPECT_EQ(t->ExitCode(), 129);
}

TEST_F(Local, InputAndResizesReachTheRunningProgram) {
  Options o;
  o.Command = {"sh", "-c", "stty size; read a; echo got:$a; stty size"};
  auto t = local(o);
  ASSERT_TRUE(t);
  t->Resize(40, 10);
  ASSERT_TRUE(shows(*t, "10 40"));
  // The cell sizes 0 and -1 are not taken over: the grid changes to 50 by 12 while the cell stays
  // 8 by 16.
  t->ResizePixels(50, 12, 0, -1);
  EXPECT_EQ(access::size(*t), (gridSize{50, 12, 8, 16}));
  // A carriage return is what the Enter key sends; the pty's line discipline turns it into the
  // newline that ends read.
  t->Send("hello\r");
  EXPECT_TRUE(shows(*t, "got:hello\n12 50"));
  t->Done().Wait();
}

}  // namespace
}  // namespace vexa::terminal
