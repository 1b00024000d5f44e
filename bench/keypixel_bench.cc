// A key's echo on the screen as a person sees it, measured from outside: the app started as a
// new user starts it on a private Xvfb (1280x800) with the stand-in daemon and bash, Super+T
// for a session, then keys pressed into its window through XTest and the X server's pixels of
// the box around the cursor's cell read with XGetImage until they show the echo. Nothing
// inside the program is timed, so frame pacing, the daemon hop and the present all count.
//
// Against xterm running tmux on the same display in the same run, the window the same size
// (1180x760) and the same keys. The box is found by two warm-up keys ("a", then BackSpace):
// what changes between the three still pictures of the window. Then 40 keys, "a" and
// BackSpace in turn, each timed until the box equals its picture after that key. Goal: the
// median at most 1.5 times the peer's.
//
// And the app's resident memory with two panes side by side (Super+D), each after 10,000
// lines of output it keeps as history. Goal: at most 80 MB.
//
// And a 50 MB file of words (fixed seed) written by cat into one of two panes side by side
// (the app's Super+D, tmux's split-window -h), from the Return key until the line the command
// prints after it (a magenta bar) shows in the X server's pixels. Goal: at most 0.7 times the
// peer's time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/process.h"
#include "base/testutil/child.h"
#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "vexa/internal/linux/xserver_test.h"
// Xlib last: its macros must not meet the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using base::testutil::Child;

constexpr int kWinW = 1180, kWinH = 760;
constexpr int kKeys = 40;

struct box {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// The X server's pixels of a part of the screen, four bytes each.
std::vector<uint8_t> grab(Display* d, const box& b) {
  XImage* im = XGetImage(d, DefaultRootWindow(d), b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h),
                         AllPlanes, ZPixmap);
  if (im == nullptr) return {};
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(b.w) * static_cast<size_t>(b.h) * 4);
  for (int y = 0; y < b.h; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(im->data) + static_cast<size_t>(y) * static_cast<size_t>(im->bytes_per_line);
    out.insert(out.end(), row, row + static_cast<size_t>(b.w) * 4);
  }
  XDestroyImage(im);
  return out;
}

// The smallest box holding every pixel where a and b (pictures of `whole`) differ.
box changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const box& whole) {
  int x0 = whole.w, y0 = whole.h, x1 = -1, y1 = -1;
  if (a.size() != b.size()) return {};
  for (int y = 0; y < whole.h; ++y) {
    for (int x = 0; x < whole.w; ++x) {
      size_t i = (static_cast<size_t>(y) * static_cast<size_t>(whole.w) + static_cast<size_t>(x)) * 4;
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  }
  if (x1 < 0) return {};
  return {whole.x + x0, whole.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

box unite(const box& a, const box& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The top-level windows shown now.
std::set<Window> shownWindows(Display* d) {
  std::set<Window> out;
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n) == 0) return out;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes at;
    if (XGetWindowAttributes(d, kids[i], &at) != 0 && at.map_state == IsViewable && at.width >= 200 && at.height >= 200) {
      out.insert(kids[i]);
    }
  }
  if (kids != nullptr) XFree(kids);
  return out;
}

void key(Display* d, KeySym sym, bool down) {
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
}

void tap(Display* d, KeySym sym) {
  key(d, sym, true);
  key(d, sym, false);
  XFlush(d);
}

// One side: a program whose window shows a shell at a prompt.
struct side {
  Display* d = nullptr;
  Window win = 0;
  box whole{0, 0, kWinW, kWinH};
  std::string why;

  // Waits for a new window (none of `before`), puts it at the screen's corner at the size,
  // gives it the focus.
  bool place(const std::set<Window>& before, Child& c) {
    for (auto end = Clock::now() + 60s; Clock::now() < end && win == 0;) {
      if (!c.Running()) {
        why = "the program ended before it showed a window";
        return false;
      }
      for (Window w : shownWindows(d)) {
        if (!before.contains(w)) win = w;
      }
      if (win == 0) std::this_thread::sleep_for(50ms);
    }
    if (win == 0) {
      why = "no window within a minute";
      return false;
    }
    XMoveResizeWindow(d, win, 0, 0, kWinW, kWinH);
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, kWinW / 2, kWinH / 2);
    XSync(d, False);
    std::this_thread::sleep_for(200ms);
    XSetInputFocus(d, win, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    return true;
  }

  // The window's picture once it has stayed the same for `still`; nullopt after the wait.
  std::optional<std::vector<uint8_t>> settled(std::chrono::milliseconds still, std::chrono::seconds wait = 30s) {
    std::vector<uint8_t> last = grab(d, whole);
    auto since = Clock::now();
    for (auto end = Clock::now() + wait; Clock::now() < end;) {
      std::this_thread::sleep_for(20ms);
      std::vector<uint8_t> now = grab(d, whole);
      if (now != last) {
        last = std::move(now);
        since = Clock::now();
      } else if (Clock::now() - since >= still) {
        return last;
      }
    }
    return std::nullopt;
  }

  // The window's picture once it differs from `from` and then stays the same.
  std::optional<std::vector<uint8_t>> after(const std::vector<uint8_t>& from) {
    for (auto end = Clock::now() + 20s; Clock::now() < end;) {
      if (grab(d, whole) != from) return settled(300ms);
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  // The milliseconds of each of kKeys keys until its echo is on the screen.
  std::vector<double> measure() {
    auto s0 = settled(1500ms, 60s);
    if (!s0) return fail("the window never came to rest");
    tap(d, XK_a);
    auto s1 = after(*s0);
    if (!s1) return fail("the first key never showed");
    tap(d, XK_BackSpace);
    auto s2 = after(*s1);
    if (!s2) return fail("BackSpace never showed");
    box b = unite(changed(*s0, *s1, whole), changed(*s1, *s2, whole));
    if (b.empty() || b.w > 200 || b.h > 120) return fail("the key's echo is not one small box");
    // The box's pictures after the letter and after BackSpace.
    std::vector<uint8_t> typed = crop(*s1, b), erased = crop(*s2, b);
    std::vector<double> ms;
    for (int i = 0; i < kKeys; ++i) {
      const bool letter = i % 2 == 0;
      const std::vector<uint8_t>& want = letter ? typed : erased;
      std::this_thread::sleep_for(150ms);
      auto t0 = Clock::now();
      tap(d, letter ? XK_a : XK_BackSpace);
      bool shown = false;
      for (auto end = t0 + 5s; Clock::now() < end;) {
        if (grab(d, b) == want) {
          shown = true;
          break;
        }
      }
      if (!shown) return fail(letter ? "a key's echo never showed" : "a BackSpace never showed");
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return ms;
  }

  std::vector<uint8_t> crop(const std::vector<uint8_t>& pic, const box& b) const {
    std::vector<uint8_t> out;
    for (int y = 0; y < b.h; ++y) {
      size_t at = (static_cast<size_t>(b.y - whole.y + y) * static_cast<size_t>(whole.w) + static_cast<size_t>(b.x - whole.x)) * 4;
      out.insert(out.end(), pic.begin() + static_cast<long>(at), pic.begin() + static_cast<long>(at + static_cast<size_t>(b.w) * 4));
    }
    return out;
  }

  std::vector<double> fail(const std::string& w) {
    why = w;
    return {};
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The value of NAME in an environment list.
std::string envOf(const std::vector<std::string>& env, const std::string& name) {
  std::string value;
  for (const auto& e : env) {
    if (e.starts_with(name + "=")) value = e.substr(name.size() + 1);
  }
  return value;
}

struct world {
  vexa::gtkb::testing::xServer x;
  std::vector<std::string> env;
  Display* d = nullptr;
  std::string why;

  world() {
    if (!x.start(false)) {
      why = x.why;
      return;
    }
    env = x.env();
    // A frame log for tracing a key, when asked for.
    if (const char* v = std::getenv("VEXA_FRAME_STATS")) env.push_back(std::string("VEXA_FRAME_STATS=") + v);
    std::string home = envOf(env, "HOME");
    env.push_back("SHELL=/bin/bash");
    env.push_back(std::string("DRAVO_KELVO=") + KELVO_BIN);
    env.push_back("TMUX_TMPDIR=" + envOf(env, "XDG_RUNTIME_DIR"));
    env.push_back("PS1=$ ");
    env.push_back("TERM=xterm-256color");
    // The cursor stays lit on both sides, as xterm's does by default.
    for (const char* name : {"dravo", "dravo-dev"}) {
      std::string dir = envOf(env, "XDG_CONFIG_HOME") + "/" + name;
      std::filesystem::create_directories(dir);
      std::ofstream(dir + "/config") << "cursor-style-blink = false\n";
    }
    // bash reads no start files of the person's: the same prompt on both sides.
    std::ofstream(home + "/.bashrc") << "PS1='$ '\n";
    d = XOpenDisplay(x.display().c_str());
    if (d == nullptr) why = "the display could not be opened";
    int ev = 0, er = 0, maj = 0, min = 0;
    if (d != nullptr && !XTestQueryExtension(d, &ev, &er, &maj, &min)) why = "the X server has no XTest";
  }
  ~world() {
    if (d != nullptr) XCloseDisplay(d);
  }

  base::testutil::ChildOptions options() const {
    base::testutil::ChildOptions o;
    o.env = base::testutil::EnvWith(env);
    return o;
  }
  void run(const std::vector<std::string>& argv) const {
    base::ProcessSpec spec;
    spec.argv = argv;
    spec.env = base::testutil::EnvWith(env);
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(30));
    (void)base::RunProcess(spec);
  }
};

world& theWorld() {
  static world w;
  return w;
}

// The resident memory of a process and its children that are part of the app, in MB.
double residentMB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Taps a key with Super held, as the app's shortcuts are given.
void superTap(Display* d, KeySym sym) {
  key(d, XK_Super_L, true);
  tap(d, sym);
  key(d, XK_Super_L, false);
  XFlush(d);
}

// Starts the app as a new user does, with its own daemon, and runs work(side, app) on its
// window once it has come to rest; false, with why, when it could not or work failed.
template <class F>
bool withApp(world& w, std::string& why, F&& work) {
  side s;
  s.d = w.d;
  w.run({KELVO_BIN, "start-server"});
  auto before = shownWindows(w.d);
  Child app;
  // The app's own reports (a frame log when VEXA_FRAME_STATS is set) go to the benchmark's log.
  base::testutil::ChildOptions o = w.options();
  o.keep_stderr = true;
  if (!app.Start({DRAVO_BIN}, o)) {
    why = "the app did not start";
    return false;
  }
  bool ok = false;
  if (s.place(before, app)) {
    std::this_thread::sleep_for(1s);
    (void)s.settled(1000ms, 60s);
    ok = work(s, app);
  }
  if (why.empty()) why = s.why;
  app.Stop();
  w.run({KELVO_BIN, "kill-server"});
  return ok;
}

// xterm running a new tmux session, the window placed as the app's is.
template <class F>
bool withPeer(world& w, std::string& why, F&& work) {
  side s;
  s.d = w.d;
  auto before = shownWindows(w.d);
  Child xterm;
  if (!xterm.Start({"xterm", "-geometry", "160x50+0+0", "-e", "tmux", "-L", "keypixel", "-f", "/dev/null", "new-session"},
                   w.options())) {
    why = "xterm did not start";
    return false;
  }
  bool ok = false;
  if (s.place(before, xterm)) ok = work(s, xterm);
  if (why.empty()) why = s.why;
  xterm.Stop();
  w.run({"tmux", "-L", "keypixel", "kill-server"});
  return ok;
}

std::vector<double> ours(world& w, std::string& why, double& rss) {
  std::vector<double> ms;
  withApp(w, why, [&](side& s, Child& app) {
    // A new user's first session.
    superTap(w.d, XK_t);
    ms = s.measure();
    rss = residentMB(app.pid());
    return !ms.empty();
  });
  return ms;
}

std::vector<double> peer(world& w, std::string& why, double& rss) {
  std::vector<double> ms;
  withPeer(w, why, [&](side& s, Child& xterm) {
    ms = s.measure();
    rss = residentMB(xterm.pid());
    return !ms.empty();
  });
  return ms;
}

void BM_KeyToPixel(benchmark::State& state) {
  world& w = theWorld();
  if (!w.why.empty()) return state.SkipWithError(("no display: " + w.why).c_str());
  if (!base::LookPath("xterm") || !base::LookPath("tmux")) return state.SkipWithError("xterm or tmux is not installed");
  double ourMs = 0, peerMs = 0, ourRss = 0, peerRss = 0;
  for (auto _ : state) {
    std::string why;
    std::vector<double> a = ours(w, why, ourRss);
    if (a.empty()) return state.SkipWithError(("the app: " + why).c_str());
    std::vector<double> b = peer(w, why, peerRss);
    if (b.empty()) return state.SkipWithError(("xterm + tmux: " + why).c_str());
    ourMs = median(a);
    peerMs = median(b);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    state.counters["app_ms"] = ourMs;
    state.counters["peer_ms"] = peerMs;
    state.counters["app_p90_ms"] = a[a.size() * 9 / 10];
    state.counters["peer_p90_ms"] = b[b.size() * 9 / 10];
    state.counters["app_rss_mb"] = ourRss;
    state.counters["xterm_rss_mb"] = peerRss;
  }
  bench::ReportRatio(state, ourMs, peerMs, 1.5);
}
BENCHMARK(BM_KeyToPixel)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Types printable ASCII and new lines, holding Shift for what the key gives shifted.
void typeText(Display* d, std::string_view text) {
  for (char c : text) {
    // Printable ASCII characters are their own key symbols.
    const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(d, sym);
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted) key(d, XK_Shift_L, true);
    tap(d, sym);
    if (shifted) key(d, XK_Shift_L, false);
  }
  XFlush(d);
}

constexpr double kResidentGoalMB = 80;

void BM_ResidentTwoPanes(benchmark::State& state) {
  world& w = theWorld();
  if (!w.why.empty()) return state.SkipWithError(("no display: " + w.why).c_str());
  // The lines, each a little longer than half a pane is wide, so that they wrap as real
  // output does; then the pane's id goes into a file, which says its output ended.
  const std::string home = envOf(w.env, "HOME");
  std::ofstream(home + "/lines") << "seq -f 'history line %05g: the quick brown fox jumps over the lazy dog, "
                                    "then naps in the sun for a while' 1 10000\n"
                                    "echo \"p$KELVO_PANE_ID\" >> \"$HOME/ran\"\n";
  // The panes whose lines have all been written.
  auto ran = [&] {
    std::ifstream f(home + "/ran");
    std::set<std::string> panes;
    for (std::string line; std::getline(f, line);) {
      if (line.size() > 1) panes.insert(line);
    }
    return static_cast<int>(panes.size());
  };
  auto printed = [&](side& s, int n) {
    for (auto end = Clock::now() + 120s; Clock::now() < end;) {
      if (ran() >= n) return s.settled(1000ms, 60s).has_value();
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  double mb = 0;
  for (auto _ : state) {
    std::filesystem::remove(home + "/ran");
    std::string why;
    withApp(w, why, [&](side& s, Child& app) {
      // A new session's pane (Super+T), then a split beside it (Super+D), each filled.
      const struct {
        KeySym key;
        const char* pane;
      } steps[] = {{XK_t, "first"}, {XK_d, "second"}};
      for (int i = 0; i < 2; i++) {
        superTap(w.d, steps[i].key);
        if (!s.settled(1000ms, 60s)) {
          why = std::string("the ") + steps[i].pane + " pane never came to rest";
          return false;
        }
        typeText(w.d, "sh " + home + "/lines\n");
        if (!printed(s, i + 1)) {
          why = std::string("the ") + steps[i].pane + " pane's output never ended";
          return false;
        }
      }
      // The app gives memory back once its output has stopped: the figure is read when it
      // has held for two seconds (at most 20), as a person reading the output leaves it.
      mb = residentMB(app.pid());
      auto heldSince = Clock::now();
      for (auto end = heldSince + 20s; Clock::now() < end && Clock::now() - heldSince < 2s;) {
        std::this_thread::sleep_for(250ms);
        const double now = residentMB(app.pid());
        if (std::abs(now - mb) > 0.5) heldSince = Clock::now();
        mb = now;
      }
      if (const char* hold = std::getenv("NUVI_RESIDENT_HOLD")) {
        // For looking at the app's mappings from outside: its pid, then a wait.
        std::fprintf(stderr, "resident-bench: app pid %d\n", static_cast<int>(app.pid()));
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(hold)));
      }
      return true;
    });
    if (!why.empty()) return state.SkipWithError(("the app: " + why).c_str());
  }
  state.counters["resident_mb"] = mb;
  std::printf("resident memory, two panes after 10,000 lines each: %.1f MB (goal at most %.0f MB): %s\n", mb,
              kResidentGoalMB, mb <= kResidentGoalMB ? "met" : "not met");
  std::fflush(stdout);
  bench::ReportRatio(state, mb, kResidentGoalMB, 1.0);
}
BENCHMARK(BM_ResidentTwoPanes)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr double kCatGoal = 0.7;
constexpr size_t kCatBytes = 50'000'000;

// The file of words cat writes, made once: lines of 3 to 16 words, some of them longer than a
// half-width pane, so that they wrap as real output does.
std::string wordsFile(const world& w) {
  static const std::string path = [&] {
    static constexpr std::string_view kWords[] = {
        "the",    "quick",  "brown",   "fox",     "jumps",  "over",    "lazy",   "dog",     "pane",
        "window", "shell",  "output",  "history", "screen", "cursor",  "line",   "column",  "buffer",
        "stream", "daemon", "session", "key",     "frame",  "pixel",   "colour", "glyph",   "font",
        "scroll", "split",  "render",  "byte",    "word",   "a",       "of",     "and",     "to",
        "in",     "is",     "it",      "that",    "for",    "on",      "with",   "as",      "terminal"};
    std::string out = envOf(w.env, "HOME") + "/words.txt";
    std::mt19937 rng(50);
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> count(3, 16);
    std::string text;
    text.reserve(kCatBytes + 200);
    while (text.size() < kCatBytes) {
      for (int n = count(rng), i = 0; i < n; i++) {
        if (i > 0) text += ' ';
        text += kWords[pick(rng)];
      }
      text += '\n';
    }
    std::ofstream(out, std::ios::binary) << text;
    return out;
  }();
  return path;
}

// Whether a picture holds a run of the marker's magenta (256-colour 201, ff00ff).
bool hasMarker(const std::vector<uint8_t>& pic) {
  int seen = 0;
  for (size_t i = 0; i + 3 < pic.size(); i += 4) {
    // ZPixmap at depth 24: blue, green, red.
    if (pic[i] >= 0xf0 && pic[i + 1] <= 0x10 && pic[i + 2] >= 0xf0) seen++;
  }
  return seen >= 16;
}

// With two panes shown side by side and the shell at a prompt in the focused one: types the
// cat and its marker, then times Return until the marker shows in the window. Seconds, or 0
// with why.
double timeCat(world& w, side& s) {
  auto fail = [&](const char* why) {
    s.why = why;
    return 0.0;
  };
  // Narrow strips down the window a quarter into each pane: the bar is 40 cells from the
  // pane's left edge, so it crosses the strip of whichever pane has the focus.
  const box strips[] = {{kWinW / 8, 0, 4, kWinH}, {kWinW * 5 / 8, 0, 4, kWinH}};
  auto marked = [&] {
    for (const box& b : strips) {
      if (hasMarker(grab(w.d, b))) return true;
    }
    return false;
  };
  if (!s.settled(1000ms, 60s)) return fail("the panes never came to rest");
  typeText(w.d, "cat " + wordsFile(w) + "; printf '\\033[48;5;201m%40s\\033[0m\\n' ''");
  if (!s.settled(500ms)) return fail("the typed command never came to rest");
  if (marked()) return fail("the marker's colour shows before the command ran");
  const auto t0 = Clock::now();
  tap(w.d, XK_Return);
  for (auto end = t0 + 180s; Clock::now() < end;) {
    if (marked()) return std::chrono::duration<double>(Clock::now() - t0).count();
    std::this_thread::sleep_for(2ms);
  }
  return fail("the output's end never showed");
}

void BM_Cat50MB(benchmark::State& state) {
  world& w = theWorld();
  if (!w.why.empty()) return state.SkipWithError(("no display: " + w.why).c_str());
  if (!base::LookPath("xterm") || !base::LookPath("tmux")) return state.SkipWithError("xterm or tmux is not installed");
  (void)wordsFile(w);
  double ourS = 0, peerS = 0;
  for (auto _ : state) {
    std::string why;
    withApp(w, why, [&](side& s, Child&) {
      superTap(w.d, XK_t);
      if (!s.settled(1000ms, 60s)) {
        s.why = "the first pane never came to rest";
        return false;
      }
      superTap(w.d, XK_d);
      ourS = timeCat(w, s);
      return ourS > 0;
    });
    if (ourS <= 0) return state.SkipWithError(("the app: " + why).c_str());
    withPeer(w, why, [&](side& s, Child&) {
      if (!s.settled(1000ms, 60s)) {
        s.why = "the window never came to rest";
        return false;
      }
      w.run({"tmux", "-L", "keypixel", "split-window", "-h"});
      peerS = timeCat(w, s);
      return peerS > 0;
    });
    if (peerS <= 0) return state.SkipWithError(("xterm + tmux: " + why).c_str());
    state.counters["app_s"] = ourS;
    state.counters["peer_s"] = peerS;
  }
  std::printf("cat of 50 MB into one of two panes: app %.2f s, xterm + tmux %.2f s, ratio %.2f (goal at most %.1f): %s\n",
              ourS, peerS, ourS / peerS, kCatGoal, ourS <= kCatGoal * peerS ? "met" : "not met");
  std::fflush(stdout);
  bench::ReportRatio(state, ourS, peerS, kCatGoal);
}
BENCHMARK(BM_Cat50MB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
