// The command in a tmux pane: it leaves the text at the top left and always gives the cursor
// back, also when Ctrl-C stops it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/process.h"
#include "base/testutil/testutil.h"

namespace {

// Gives each test its own tmux server, reached through a socket in a temporary directory, with one
// pane of 40 by 10 cells. A test starts the command with run, waits for ended and then asks tmux
// about the pane.
class CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!base::LookPath("tmux")) {
      // A missing tmux fails the test in CI, where it is expected to be installed, and merely
      // skips it elsewhere.
      if (base::testutil::InCI()) FAIL() << "tmux is needed";
      GTEST_SKIP() << "no tmux";
    }
    socket_ = (dir_ / "tmux.sock").string();
    file_ = (dir_ / "text.txt").string();
    // The title sequence must not reach the terminal, while the coloured words around it must
    // survive as text.
    std::ofstream(file_) << "Hello there\n\x1b]0;evil title\x07second \x1b[1;38;2;255;0;0mline\x1b[0m\n";
    // The empty configuration keeps the user's own tmux settings out, and cat holds the pane open
    // until run replaces it.
    ASSERT_EQ(tmux({"-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", "40", "-y", "10", "cat"}), "");
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when the socket has no name and there is no server
    // to stop.
    if (!socket_.empty()) tmux({"kill-server"});
  }

  std::string tmux(std::vector<std::string> args) {
    base::ProcessSpec spec;
    spec.argv = {"tmux", "-S", socket_};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env_add = {"HOME=" + dir_.path(), "TERM=xterm-256color"};
    spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto r = base::RunProcess(spec);
    EXPECT_TRUE(r.has_value());
    return r ? r->stdout_data : "";
  }
  std::string show(const char* format) {
    std::string s = tmux({"display-message", "-p", "-t", "t", format});
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Runs the command in the pane; afterwards the pane idles without touching the screen, and
  // the exit status lands in a file. Every word is our own (no outside text reaches the shell).
  void run(std::vector<std::string> args) {
    // The status of an earlier run would make ended return true at once.
    std::filesystem::remove(status_);
    // The shell catches Ctrl-C (a handler, not an ignore, so the command gets it) and lives on.
    std::string line = std::string("trap true INT; '") + LUMORANCE_BIN + "'";
    for (const auto& a : args) line += " '" + a + "'";
    // The final sleep keeps the pane alive, so its screen and cursor can still be read after the
    // command has gone.
    line += "; echo $? > '" + status_ + "'; exec sleep 600";
    // With -k the pane's current process is killed, which lets one test run many effects in turn.
    tmux({"respawn-pane", "-k", "-t", "t", "sh", "-c", line});
  }
  // The shell creates the file before echo writes to it, so existence alone does not mean the
  // status is there.
  bool ended() { return std::filesystem::exists(status_) && std::filesystem::file_size(status_) > 0; }

  base::testutil::TempDir dir_{"lumorance-cmd"};
  std::string socket_, file_;
  // This initializer uses dir_, which must therefore stay declared above it.
  std::string status_ = (dir_ / "status").string();
};

TEST_F(CommandTest, LeavesTheTextAtTheTopLeftAndTheCursorShown) {
  for (const char* effect : {"binarypath", "blackhole", "bouncyballs", "bubbles", "burn", "crumble",
                             "decrypt", "errorcorrect", "expand", "fireworks", "highlight", "laseretch",
                             "matrix", "middleout", "orbittingvolley", "overflow", "pour", "print", "rain",
                             "randomsequence", "rings", "scattered", "slice", "slide", "smoke", "spotlights",
                             "spray", "swarm", "sweep", "synthgrid", "thunderstorm", "tuffbaby", "unstable", "vhstape",
                             "waves", "wipe"}) {
    SCOPED_TRACE(effect);
    // Matrix rains for 15 s of effect clock: at 1000 frames a second that is 15,000 frames.
    run({"--effect", effect, "--seed", "4", "--fps", std::string(effect) == "matrix" ? "1000" : "500", file_});
    // At 500 frames a second, 60 seconds cover 30,000 frames. An effect that ran to the command's
    // limit of 36,000 would need 72 seconds and fail here.
    ASSERT_TRUE(base::testutil::Eventually([&] { return ended(); },
                                           std::chrono::seconds(60)));
    EXPECT_EQ(show("#{cursor_flag}"), "1");
    EXPECT_EQ(show("#{pane_title}").find("evil"), std::string::npos);
    std::string screen = tmux({"capture-pane", "-p", "-t", "t"});
    EXPECT_TRUE(screen.starts_with("Hello there\nsecond line\n")) << screen;
    // tmux counts rows from 0, so the two lines of text fill rows 0 and 1.
    EXPECT_EQ(show("#{cursor_y}"), "2");  // just below the text
  }
}

TEST_F(CommandTest, CtrlCGivesTheTerminalBack) {
  // Two frames a second stretch the effect out, so it is still playing when the key arrives.
  run({"--effect", "orbittingvolley", "--fps", "2", file_});
  // The command installs its signal handlers before it hides the cursor, so a hidden cursor shows
  // that it is ready for Ctrl-C.
  ASSERT_TRUE(base::testutil::Eventually([&] { return show("#{cursor_flag}") == "0"; },
                                         std::chrono::seconds(60)));
  tmux({"send-keys", "-t", "t", "C-c"});
  ASSERT_TRUE(base::testutil::Eventually([&] { return ended(); },
                                         std::chrono::seconds(60)));
  std::ifstream in(status_);
  int status = 0;
  in >> status;
  EXPECT_EQ(status, 128 + 2);  // it died of the signal after restoring
  EXPECT_EQ(show("#{cursor_flag}"), "1");
}

TEST_F(CommandTest, ListNamesEveryEffect) {
  base::ProcessSpec spec;
  spec.argv = {LUMORANCE_BIN, "--list"};
  auto r = base::RunProcess(spec);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->exit_code, 0);
  std::vector<std::string> names;
  std::istringstream lines(r->stdout_data);
  // The name is padded with spaces before its description, so the text up to the first space is
  // the name.
  for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(names, (std::vector<std::string>{"binarypath", "blackhole", "bouncyballs", "bubbles", "burn",
                                             "crumble", "decrypt", "errorcorrect", "expand", "fireworks",
                                             "highlight", "laseretch", "matrix", "middleout",
                                             "orbittingvolley", "overflow", "pour", "print", "rain",
                                             "randomsequence", "rings", "scattered", "slice", "slide",
                                             "smoke", "spotlights", "spray", "swarm", "sweep", "synthgrid",
                                             "thunderstorm", "tuffbaby", "unstable", "vhstape", "waves", "wipe"}));
}

TEST_F(CommandTest, RefusesWhatIsNotARegularFile) {
  base::ProcessSpec spec;
  // A directory can be opened for reading, so it is the check of the file type that must refuse
  // it.
  spec.argv = {LUMORANCE_BIN, "--effect", "middleout", dir_.path()};
  auto r = base::RunProcess(spec);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->exit_code, 1);
  EXPECT_NE(r->stderr_data.find("not a regular file"), std::string::npos);
  // An unknown effect counts as a usage error with status 2, unlike the status 1 for unusable
  // input.
  spec.argv = {LUMORANCE_BIN, "--effect", "nosuch", file_};
  r = base::RunProcess(spec);
  EXPECT_EQ(r->exit_code, 2);
}

}  // namespace
