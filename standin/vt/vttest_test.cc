// vttest run in a pseudo-terminal, its menus chosen in turn: every screen it shows before it
// waits for a key goes to our emulator (whose replies answer vttest's questions) and to
// libvterm, and the two screens are compared, libvterm's known differences named.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <set>

#include "base/process.h"
#include "standin/vt/oracle_test.h"

namespace standin::vt::testing {
namespace {

// A program on the far side of a pseudo-terminal of a given size.
class Pty {
 public:
  Pty(const std::string& program, int cols, int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char name[128];
    if (ptsname_r(master_, name, sizeof(name)) != 0) return;
    winsize ws{uint16_t(rows), uint16_t(cols), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int slave = open(name, O_RDWR);
      if (slave < 0) _exit(127);
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0), dup2(slave, 1), dup2(slave, 2);
      if (slave > 2) close(slave);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Pty() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool running() const { return pid_ > 0; }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(master_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(size_t(n));
    }
  }
  // What the program wrote, waiting at most until the deadline for the first byte; empty
  // when it wrote nothing in that time (or ended).
  std::string read(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, int(std::max<int64_t>(left.count(), 0))) <= 0) return {};
    char buf[65536];
    ssize_t n = ::read(master_, buf, sizeof(buf));
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
};

// The two emulators vttest's output goes to; ours answers vttest.
struct Pair {
  Term ours{80, 24};
  Vterm theirs{80, 24};
  Pty& pty;
  explicit Pair(Pty& p) : pty(p) {
    ghostty_terminal_set(ours.h, GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES, reinterpret_cast<const void*>(&vt220Attributes));
  }
  void feed(const std::string& bytes) {
    ours << bytes;
    theirs.write(bytes);
    std::string replies = ours.take();
    if (!replies.empty()) pty.send(replies);
  }
};

// vttest waits for a key after one of these.
const std::regex kPause(R"(Push <RETURN>|Enter choice number \(0 - (\d+)\): ?$)");

// Screens libvterm is known to show differently: what tells them (the bytes vttest wrote
// for the screen, and our terminal after them) and why. Every entry has to be met once.
struct Known {
  std::function<bool(const std::string& bytes, Terminal& t)> applies;
  const char* reason;
};

bool has(const std::string& bytes, std::string_view what) { return bytes.find(what) != std::string::npos; }

const std::vector<Known>& known() {
  static const std::vector<Known> k = {
      {[](const std::string& b, Terminal& t) { return t.mode(3) || has(b, "\x1b[?3h") || has(b, "\x1b[?3l"); },
       "DECCOLM: we clear the screen (staying at 80 columns), libvterm ignores it and keeps the old text"},
      {[](const std::string& b, Terminal&) { return has(b, "\x1b" "7") && has(b, "\x1b" "8") && has(b, "\x1b(0"); },
       "DECRC: libvterm does not restore the character sets that DECSC saved"},
      {[](const std::string& b, Terminal&) { return has(b, "DEC Special graphics"); },
       "DEC special graphics: 0x5F is a blank, and <= >= are U+2264 U+2265 (libvterm keeps '_' and uses U+2A7D U+2A7E)"},
      {[](const std::string& b, Terminal&) { return has(b, "Locking shifts"); },
       "locking shifts into GR send 8-bit characters, which are no UTF-8: replacement characters laid out differently"},
      {[](const std::string& b, Terminal&) { return std::regex_search(b, std::regex("\x1b\\[\\d*[LM]\\*")); },
       "IL/DL: we move the cursor to the left margin as xterm does, libvterm keeps its column"},
  };
  return k;
}

TEST(Vttest, MenusShowTheSameScreensAsLibvterm) {
  auto vttest = base::LookPath("vttest");
  if (!vttest) {
    if (inCi()) FAIL() << "vttest is needed for this test and was not found";
    GTEST_SKIP() << "vttest not found: its screens are not compared";
  }
  Pty pty(*vttest, 80, 24);
  ASSERT_TRUE(pty.running());
  Pair pair(pty);
  // The choices made at each menu, in order: 1, 2, 3 (its four tests of character sets), 8,
  // and from 11 the VT220 screen-display tests (cursor, ECH, DECSCA) and soft reset, the
  // ISO 6429 cursor motions, colours (with BCE) and REP and scrolling.
  const std::vector<std::string> choices = {
      "1", "2", "3", "8", "9", "10", "11", "0", "8",                     // menus 1, 2, 3, 8
      "11", "1", "2", "2", "3", "4", "0", "6", "0",                        // 11.1: 11.1.2, DECSTR
      "5", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",               // 11.5
      "6", "2", "3", "4", "5", "6", "2", "3", "0", "7", "2", "3", "4", "5", "6", "0", "8", "9", "0",  // 11.6
      "7", "2", "3", "4", "5", "6", "0",                                  // 11.7
      "0", "0"};
  size_t next = 0;
  int screens = 0, known_screens = 0;
  std::set<std::string> met;
  std::string since;  // output since the last key
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (next < choices.size()) {
    std::string got = pty.read(deadline);
    ASSERT_FALSE(got.empty() && std::chrono::steady_clock::now() >= deadline)
        << "vttest stopped answering after " << screens << " screens; it last wrote " << ::testing::PrintToString(since);
    if (got.empty()) continue;
    pair.feed(got);
    since += got;
    std::smatch m;
    if (!std::regex_search(since, m, kPause)) continue;
    ++screens;
    OScreen ours = snapshot(pair.ours.t()), theirs = pair.theirs.snapshot();
    Compare how;
    how.invisible = false;
    how.cursor_visible = false;
    auto diff = differences(ours, theirs, how);
    if (!diff.empty()) {
      auto k = std::find_if(known().begin(), known().end(), [&](const Known& e) { return e.applies(since, pair.ours.t()); });
      if (k != known().end()) {
        ++known_screens;
        met.insert(k->reason);
      } else {
        ADD_FAILURE() << "screen " << screens << " (after choice " << (next ? choices[next - 1] : "-") << ") differs\n"
                      << fmt::format("{}", fmt::join(diff.begin(), diff.begin() + long(std::min<size_t>(diff.size(), 6)), "\n"));
      }
    }
    since.clear();
    pty.send(m[1].matched ? choices[next++] + "\r" : "\r");
  }
  EXPECT_GT(screens, 150);
  for (const Known& k : known()) EXPECT_TRUE(met.count(k.reason)) << "no screen shows this known difference any more: " << k.reason;
  std::cout << screens << " screens compared, " << known_screens << " with known differences\n";
}

}  // namespace
}  // namespace standin::vt::testing
