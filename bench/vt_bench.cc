// Our emulator next to libvterm on the same byte streams, in the same run: bytes per second
// parsed into a screen with scrollback, the ratio, plain text against memcpy, and the render
// state's begin_update at 200x60.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

extern "C" {
#include <vterm.h>
}

#include <time.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "standin/vt/ghostty_vt.h"
#include "bench/report.h"
#include "bench/vterm_peer.h"

namespace {

// Builds each stream once, then in every iteration writes it into a fresh Ours and a fresh Vterm
// and adds up what each side spends on it. The two types share nothing but the shape of write(),
// which is all the seconds template asks of a side, and both feed 64 KiB pieces. The random
// generators use fixed seeds, so a given build parses the same bytes on every run. Block64k and
// BeginUpdate instead keep one Ours alive across their iterations.
constexpr uint16_t kCols = 200, kRows = 60;

// Lines of 0 to 149 printable characters, '!' (33) to 'z' (33 + 89 = 122), never a space. At most
// 149 of the 200 columns are used, so no line wraps.
std::string plain() {
  std::string s;
  std::mt19937 rng(1);
  while (s.size() < (4u << 20)) {
    int n = int(rng() % 150);
    for (int i = 0; i < n; ++i) s += char('!' + rng() % 90);
    s += "\r\n";
  }
  return s;
}

// A foreground and a background change before every single letter, so the parser spends its time
// on escape sequences. A line break follows about one letter in a hundred.
std::string sgr256() {
  std::string s;
  std::mt19937 rng(2);
  while (s.size() < (4u << 20)) {
    s += fmt::format("\x1b[38;5;{};48;5;{}m{}", rng() % 256, rng() % 256, char('a' + rng() % 26));
    if (rng() % 100 == 0) s += "\r\n";
  }
  return s;
}

std::string sgr24() {
  std::string s;
  std::mt19937 rng(3);
  while (s.size() < (4u << 20)) {
    s += fmt::format("\x1b[38;2;{};{};{}m{}", rng() % 256, rng() % 256, rng() % 256, char('a' + rng() % 26));
    if (rng() % 100 == 0) s += "\r\n";
  }
  return s;
}

// Addresses each row, erases it and writes 100 letters, without line breaks, so nothing scrolls.
// The size is checked only between whole screens: one is 9 rows of 109 bytes and 51 of 110, 6,591
// in all, and the stream overshoots 4 MiB by less than that.
std::string redraws() {
  std::string s;
  std::mt19937 rng(4);
  while (s.size() < (4u << 20)) {
    for (int y = 1; y <= kRows; ++y) {
      s += fmt::format("\x1b[{};1H\x1b[K", y);
      for (int x = 0; x < kCols / 2; ++x) s += char('a' + rng() % 26);
    }
  }
  return s;
}

// The break after every 60 units comes on top of any the unit holds itself: for scrolling() it
// adds one empty line per 60 lines of text.
std::string repeat(const char* unit) {
  std::string s;
  int n = 0;
  while (s.size() < (4u << 20)) {
    s += unit;
    if (++n % 60 == 0) s += "\r\n";
  }
  return s;
}

// One side of the comparison.
struct Ours {
  GhosttyTerminal t = nullptr;
  Ours() {
    ghostty_terminal_new(nullptr, &t, kCols, kRows);
    size_t limit = 10u << 20;
    ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_LIMIT, &limit);
    GhosttyTerminalModeConfig m{2027, true};
    ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_MODE_DEFAULT, &m);
  }
  ~Ours() { ghostty_terminal_free(t); }
  void write(const std::string& s) {
    // A piece can end inside an escape sequence or a UTF-8 character, so the terminal has to carry
    // its parser state from one call to the next. The last piece is whatever remains.
    for (size_t off = 0; off < s.size(); off += 65536) {
      ghostty_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(s.data()) + off, std::min<size_t>(65536, s.size() - off));
    }
  }
};

// libvterm with a scrollback: rows pushed off the top are copied into a ring of rows
// allocated up front under the same byte limit as ours, the least a scrollback costs there.
struct Vterm {
  VTerm* vt;
  std::vector<VTermScreenCell> ring;
  // The oldest row is at head and count rows are in use; both are in rows, not cells.
  size_t ring_rows, head = 0, count = 0;
  static int push(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<Vterm*>(user);
    // While the ring fills, head stays 0 and the slot is count. Once count equals ring_rows the
    // slot is head itself: the oldest row is overwritten and head moves on by one.
    size_t slot = (self->head + self->count) % self->ring_rows;
    // Slots are kCols cells wide, so a wider row is cut to keep it out of the next slot.
    memcpy(&self->ring[slot * kCols], cells, size_t(std::min<int>(cols, kCols)) * sizeof(VTermScreenCell));
    if (self->count < self->ring_rows) ++self->count;
    else self->head = (self->head + 1) % self->ring_rows;
    return 1;
  }
  VTermScreenCallbacks cbs{};
  Vterm() {
    ring_rows = (10u << 20) / (kCols * sizeof(VTermScreenCell));
    ring.resize(ring_rows * kCols);
    // libvterm keeps the addresses of cbs and of this object, so a Vterm must not be copied or
    // moved. The ring is sized first because push writes into it.
    vt = bench::newVterm(kRows, kCols, cbs, &Vterm::push, this);
  }
  ~Vterm() { vterm_free(vt); }
  void write(const std::string& s) {
    for (size_t off = 0; off < s.size(); off += 65536) {
      vterm_input_write(vt, s.data() + off, std::min<size_t>(65536, s.size() - off));
    }
  }
};

// The thread's processor time, so that other work on a busy machine counts for neither side.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Only write() is timed: the side is built before the first clock reading and destroyed after the
// second.
template <class T>
double seconds(const std::string& s) {
  T side;
  double a = cpuSeconds();
  side.write(s);
  return cpuSeconds() - a;
}

void Stream(benchmark::State& state, std::string (*make)()) {
  std::string s = make();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    ours += seconds<Ours>(s);
    theirs += seconds<Vterm>(s);
  }
  double n = double(state.iterations());
  // Bytes of all iterations over this side's own time. Five passes of 4,194,304 bytes in 0.1 s
  // give about 210 MB/s. The benchmark's reported time covers both sides together, so only the
  // counters tell them apart.
  state.counters["ours_MBps"] = double(s.size()) * n / ours / 1e6;
  state.counters["libvterm_MBps"] = double(s.size()) * n / theirs / 1e6;
  bench::ReportRatio(state, ours, theirs);
}

std::string cjk() { return repeat("\xe4\xb8\xad\xe6\x96\x87"); }
std::string emoji() { return repeat("\xf0\x9f\x98\x80\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9 "); }
// The literal is split because a hex escape takes every hex digit that follows, and the letter a
// would become part of it.
std::string combining() { return repeat("e\xcc\x81" "a\xcc\x88 "); }
std::string scrolling() { return repeat("scrolling at the limit 0123456789\r\n"); }

BENCHMARK_CAPTURE(Stream, plain_ascii, plain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Stream, sgr_256, sgr256)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Stream, sgr_24bit, sgr24)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Stream, cursor_redraws, redraws)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Stream, cjk, cjk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Stream, emoji, emoji)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Stream, combining, combining)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Stream, scrolling_10mib, scrolling)->Unit(benchmark::kMillisecond)->Iterations(5);

// One 64 KiB block of plain text, and the same bytes copied (the limit).
void Block64k(benchmark::State& state) {
  std::string s = plain().substr(0, 65536);
  // The terminal is not reset between iterations, so each block continues where the last one left
  // the cursor and the scrollback.
  Ours o;
  for (auto _ : state) o.write(s);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(Block64k)->Unit(benchmark::kMicrosecond);

void Memcpy64k(benchmark::State& state) {
  std::string s = plain().substr(0, 65536);
  std::string d(s.size(), 0);
  for (auto _ : state) {
    memcpy(d.data(), s.data(), s.size());
    // Nothing reads the copy, so without these two calls the compiler could drop the memcpy.
    benchmark::DoNotOptimize(d.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(Memcpy64k)->Unit(benchmark::kMicrosecond);

// begin_update with n dirty rows at 200x60.
void BeginUpdate(benchmark::State& state) {
  Ours o;
  o.write(plain().substr(0, 1 << 20));
  GhosttyRenderState rs = nullptr;
  ghostty_render_state_new(nullptr, &rs);
  // Takes in the initial screen before the loop, so that the first timed round is not charged for
  // it.
  ghostty_render_state_begin_update(rs, o.t);
  ghostty_render_state_clean(rs);
  int n = int(state.range(0));
  std::string change;
  // Touches rows 1 to n, three cells each. n must not exceed kRows, or the extra moves would all
  // land on the last row.
  for (int y = 0; y < n; ++y) change += fmt::format("\x1b[{};1Hxyz", y + 1);
  for (auto _ : state) {
    state.PauseTiming();
    o.write(change);
    state.ResumeTiming();
    ghostty_render_state_begin_update(rs, o.t);
    ghostty_render_state_end_update(rs);
    // Part of the timed span, like end_update. It clears the marks so that the next round finds
    // only the rows written since.
    ghostty_render_state_clean(rs);
  }
  ghostty_render_state_free(rs);
}
BENCHMARK(BeginUpdate)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
