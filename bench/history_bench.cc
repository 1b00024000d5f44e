// Copy mode's styled history next to libvterm on the same bytes, in the same run: 100,000
// coloured lines as the terminal's History gives them (SGR at style changes, a reset and CR
// LF after each line) turned into characters with one style each, against libvterm parsing
// them into its screen and scrollback. Then copy mode's search over the same lines.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/report.h"
#include "bench/vterm_peer.h"
#include "cmd/dravo/tools/copymode.h"
#include "vexa/plugins/terminal/theme.h"

namespace {

constexpr int kCols = 80, kRows = 24, kLines = 100000;

// Lines of words in changing colours and attributes, each at most kCols characters; the
// word "needle" once, in the first line, so that a search up from the end passes them all.
std::string history() {
  std::string s;
  std::mt19937 rng(7);
  for (int i = 0; i < kLines; ++i) {
    int w = 0;
    if (i == 0) {
      s += "needle ";
      w = 7;
    }
    while (w < kCols - 12) {
      switch (rng() % 5) {
        case 0: s += fmt::format("\x1b[38;5;{}m", rng() % 256); break;
        case 1: s += fmt::format("\x1b[38;2;{};{};{}m", rng() % 256, rng() % 256, rng() % 256); break;
        case 2: s += fmt::format("\x1b[1;4;48;5;{}m", rng() % 256); break;
        case 3: s += "\x1b[0m"; break;
        default: s += fmt::format("\x1b[{}m", 31 + rng() % 7); break;
      }
      const int n = 3 + static_cast<int>(rng() % 7);
      for (int k = 0; k < n; ++k) s += char('a' + rng() % 26);
      s += ' ';
      w += n + 1;
    }
    s += "\x1b[0m\r\n";
  }
  return s;
}

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// libvterm with every line kept: rows pushed off the top are copied into a buffer sized for
// all of them up front.
struct Vterm {
  VTerm* vt;
  std::vector<VTermScreenCell> kept;
  size_t rows = 0;
  VTermScreenCallbacks cbs{};
  static int push(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<Vterm*>(user);
    if (self->rows * kCols + kCols > self->kept.size()) return 1;
    memcpy(&self->kept[self->rows * kCols], cells, size_t(std::min(cols, kCols)) * sizeof(VTermScreenCell));
    self->rows++;
    return 1;
  }
  Vterm() {
    kept.resize(size_t(kLines + kRows) * kCols);
    vt = bench::newVterm(kRows, kCols, cbs, &Vterm::push, this);
  }
  ~Vterm() { vterm_free(vt); }
};

void StyledHistory(benchmark::State& state) {
  const std::string s = history();
  const vexa::terminal::Theme th;
  double ours = 0, theirs = 0;
  size_t lines = 0;
  for (auto _ : state) {
    double a = cpuSeconds();
    auto got = dravo::app::styledLines(s, th);
    ours += cpuSeconds() - a;
    lines = got.first.size();
    benchmark::DoNotOptimize(got);
    Vterm v;
    a = cpuSeconds();
    // In blocks, as a terminal reads them; one call of the whole overflows libvterm's stack.
    for (size_t off = 0; off < s.size(); off += 65536) {
      vterm_input_write(v.vt, s.data() + off, std::min<size_t>(65536, s.size() - off));
    }
    theirs += cpuSeconds() - a;
    benchmark::DoNotOptimize(v.rows);
  }
  const double n = double(state.iterations());
  state.counters["lines"] = double(lines);
  state.counters["ours_lines_per_s"] = double(kLines) * n / ours;
  state.counters["libvterm_lines_per_s"] = double(kLines) * n / theirs;
  bench::ReportRatio(state, ours, theirs, 1.0);
}
BENCHMARK(StyledHistory)->Unit(benchmark::kMillisecond)->Iterations(5);

// A search upward from the last row for the word in the first: it looks at every row.
void CopyModeSearch(benchmark::State& state) {
  const std::string s = history();
  const vexa::terminal::Theme th;
  auto [lines, styles] = dravo::app::styledLines(s, th);
  dravo::app::wrapped w = dravo::app::wrapStyled(lines, styles, kCols);
  dravo::app::copyMode m;
  m.rows = std::move(w.rows);
  m.wraps = std::move(w.wraps);
  m.query = "needle";
  for (auto _ : state) {
    m.cy = m.last();
    m.cx = 0;
    benchmark::DoNotOptimize(m.search(true));
  }
  state.counters["rows"] = double(m.rows.size());
  state.counters["found_row"] = double(m.cy);
  state.counters["rows_per_s"] = benchmark::Counter(double(m.rows.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(CopyModeSearch)->Unit(benchmark::kMillisecond);

}  // namespace
