// lumorance plays a text effect on a file or standard input in the terminal and leaves the
// last frame on screen.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "lumorance/host.h"
#include "lumorance/registry.h"

namespace {

// Resets colours and text attributes, then shows the cursor.
constexpr char kRestore[] = "\x1b[0m\x1b[?25h";
// No effect may keep the command busy longer than this many frames.
constexpr long kMaxFrames = 36000;

// Shared with the signal handler, hence the type. It tells whether there is anything to restore.
volatile sig_atomic_t gScreenTaken = 0;

// A write may take only part of the text, so the rest is sent again. Errors other than an
// interruption end it silently.
void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s.remove_prefix(size_t(n));
  }
}

void restoreTerminal() {
  if (gScreenTaken) writeAll(STDOUT_FILENO, kRestore);
  gScreenTaken = 0;
}

// Gives the terminal back, then dies of the same signal.
void onSignal(int sig) {
  // Only write, signal and raise are called here, since POSIX permits them in a handler while
  // stdio is not.
  if (gScreenTaken) {
    (void)!::write(STDOUT_FILENO, kRestore, sizeof kRestore - 1);
  }
  signal(sig, SIG_DFL);
  // The signal stays blocked until the handler returns and then takes its default action, so the
  // parent sees a death by signal rather than an ordinary exit.
  raise(sig);
}

// Returns the exit status for wrong usage, so main can return the call itself; a null message
// prints the help alone.
int usage(const char* msg) {
  if (msg) std::fprintf(stderr, "lumorance: %s\n", msg);
  std::fprintf(stderr,
               "usage: lumorance [--effect NAME] [--seed N] [--fps N] "
               "[--colors ignore|dynamic|always] [FILE]\n       lumorance --list\n");
  return 2;
}

// Succeeds only if the whole text is a number that fits T: "60" passes, while "60x" and an empty
// string fail.
template <class T>
bool parseNumber(std::string_view s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Reads at most the input cap; a FILE must be a regular file.
bool readInput(const char* path, std::string& out) {
  int fd = STDIN_FILENO;
  if (path) {
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang before its type could
    // be checked.
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      std::fprintf(stderr, "lumorance: %s: %s\n", path, std::strerror(errno));
      return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "lumorance: %s: not a regular file\n", path);
      ::close(fd);
      return false;
    }
    // The flag was needed only for the open; reads go back to normal blocking.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  char buf[65536];
  while (out.size() < lumorance::kMaxInputBytes) {
    // Never asks for more than the room left, so longer input is cut at the cap without an error.
    size_t want = std::min(sizeof buf, lumorance::kMaxInputBytes - out.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "lumorance: reading input: %s\n", std::strerror(errno));
      if (path) ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  if (path) ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string effect;
  uint64_t seed = 0;
  bool haveSeed = false;
  int fps = 60;
  auto colors = lumorance::IgnoreExistingColors;
  const char* file = nullptr;
  bool list = false;
  for (int i = 1; i < argc; i++) {
    std::string_view a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option; null means there was none.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--list") {
      list = true;
    } else if (a == "--effect") {
      const char* v = value();
      if (!v) return usage("--effect needs a name");
      effect = v;
    } else if (a == "--seed") {
      const char* v = value();
      if (!v || !parseNumber(v, seed)) return usage("--seed needs a number");
      haveSeed = true;
    } else if (a == "--fps") {
      const char* v = value();
      if (!v || !parseNumber(v, fps) || fps < 1 || fps > 1000) return usage("--fps needs a number from 1 to 1000");
    } else if (a == "--colors") {
      const char* v = value();
      // A missing value becomes an empty string, which matches no choice and ends in the usage
      // error.
      std::string_view c = v ? v : "";
      if (c == "ignore") colors = lumorance::IgnoreExistingColors;
      else if (c == "dynamic") colors = lumorance::DynamicExistingColors;
      else if (c == "always") colors = lumorance::AlwaysExistingColors;
      else return usage("--colors takes ignore, dynamic or always");
    } else if (a == "-h" || a == "--help") {
      usage(nullptr);
      return 0;
    } else if (a.starts_with("-") && a != "-") {
      return usage("unknown option");
    } else if (!file) {
      // A lone dash leaves file null, which readInput takes as standard input.
      if (a != "-") file = argv[i];
    } else {
      return usage("only one FILE");
    }
  }

  if (list) {
    for (const auto& name : lumorance::Names()) {
      auto d = lumorance::Lookup(name);
      std::printf("%-16s %s\n", name.c_str(), d->Description.c_str());
    }
    return 0;
  }
  if (!haveSeed) seed = std::random_device{}() ^ (uint64_t(::time(nullptr)) << 20);
  if (effect.empty()) {
    auto names = lumorance::Names();
    // The pick uses the same seed as the engine, so --seed without --effect repeats the choice of
    // effect too.
    lumorance::Rng pick(seed);
    effect = names[size_t(pick.IndexBelow(int64_t(names.size())))];
  }
  auto d = lumorance::Lookup(effect);
  // Checked before the input is read, so a mistyped name fails without waiting on standard input.
  if (!d) {
    std::fprintf(stderr, "lumorance: no effect named %s (see --list)\n", effect.c_str());
    return 2;
  }

  std::string input;
  if (!readInput(file, input)) return 1;

  lumorance::TerminalConfig cfg;
  struct winsize ws{};
  // When output is not a terminal, or its size is unknown, the configuration keeps its default
  // size.
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    // A window the size of a wall still gets a canvas of bounded memory.
    cfg.Width = std::min<int>(ws.ws_col, 1000);
    cfg.Height = std::min<int>(ws.ws_row, 500);
  }
  cfg.existingColorHandling = colors;
  cfg.MakeFillCharacters = d->NeedsFillCharacters;
  auto engine = lumorance::NewHostEngine(input, cfg, seed, 1.0 / fps);
  auto fx = d->New();
  // Building comes before the screen is cleared, so an error is printed on an untouched terminal.
  if (auto st = fx->Build(*engine); !st) {
    std::fprintf(stderr, "lumorance: %s: %s\n", effect.c_str(), st.error().Message().c_str());
    return 1;
  }

  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);

  // Set before the cursor is hidden: a signal between the two lines then costs a needless restore,
  // whereas the other order could leave the cursor hidden.
  gScreenTaken = 1;
  writeAll(STDOUT_FILENO, "\x1b[?25l\x1b[2J\x1b[H");
  std::string out;
  const long frameNs = 1000000000L / fps;
  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  // At the default 60 frames a second, the frame limit comes to ten minutes.
  for (long frame = 0; frame < kMaxFrames && fx->Advance(*engine); frame++) {
    // Rows end in CR LF, so a terminal without output processing still starts each row at
    // the left edge.
    out = "\x1b[H";
    for (char ch : engine->FrameView()) {
      if (ch == '\n') out += '\r';
      out += ch;
    }
    writeAll(STDOUT_FILENO, out);
    // Each deadline follows from the last one, not from the present time, so time spent drawing
    // does not add up. At 60 frames a second the step is 16,666,666 ns.
    next.tv_nsec += frameNs;
    // The nanoseconds must stay below one second: 990,000,000 plus that step carries one second
    // and leaves 6,666,666.
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      next.tv_sec++;
    }
    // The deadline is absolute, so an interrupted sleep resumes with the same value.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
  }
  // Leave the cursor on the line below the text so a prompt does not cover it.
  int below = std::min(engine->terminal.canvas.TextHeight + 1, cfg.Height);
  writeAll(STDOUT_FILENO, "\x1b[" + std::to_string(below) + ";1H");
  restoreTerminal();
  return 0;
}
