// The terminal's scrollback work. Search of a 10 MiB scrollback driven frame by frame as
// the view does (at most 4 ms of work per frame): frames needed, the longest frame's search
// work, and the whole search against a plain memmem scan of the same text, in the same run.
// History paging: 1,000 older rows put above 10k and 100k held rows (the emulator rebuilt
// with the whole history replayed) against writing the same bytes into a fresh emulator.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"
#include "bench/readconn.h"
#include "bench/report.h"

namespace {

using namespace vexa;
using namespace vexa::terminal;
using clk = std::chrono::steady_clock;

struct term {
  std::shared_ptr<Terminal> t;
  int peer = -1;
  explicit term(int64_t scrollback) {
    setenv("VEXA_GHOSTTY_VT", GHOSTTY_VT_LIB, 1);
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    peer = fds[1];
    Options o;
    o.Conn = std::make_shared<bench::readConn>(fds[0]);
    o.Scrollback = scrollback;
    auto made = Terminal::New(std::move(o));
    if (!made) std::abort();
    t = *made;
    t->Resize(120, 40);
  }
  ~term() {
    (void)t->Close();
    ::close(peer);
  }
};

// Rows of varied text: "row N" and words; one row in 997 holds the needle.
std::string rowsText(int n, int from = 0) {
  static const char* const words[] = {"alpha", "beta", "gamma", "delta", "src/main.cc", "ERROR", "12:04:33", "ok"};
  std::string out;
  for (int i = from; i < from + n; ++i) {
    out += "row " + std::to_string(i);
    for (int w = 0; w < 10; ++w) out += std::string(" ") + words[(i * 7 + w) % 8];
    if (i % 997 == 0) out += " needle";
    out += "\r\n";
  }
  return out;
}

void BM_Search10MiB(benchmark::State& state) {
  term tm(int64_t{1} << 31);
  std::string text;
  int rows = 0;
  while (text.size() < (size_t{10} << 20)) {
    text += rowsText(1000, rows);
    rows += 1000;
  }
  tm.t->Feed(text);
  view v(*tm.t, base::MonoTime{});
  view::frameInput in;
  double longest = 0, first = 0, scanNs = 0;
  std::vector<double> each, searches, frames;
  int total = 0;
  for (auto _ : state) {
    tm.t->EndSearch();
    auto a = clk::now();
    tm.t->Search("needle");
    int n = 0;
    do {
      auto f0 = clk::now();
      v.sync(in);
      double ms = std::chrono::duration<double, std::milli>(clk::now() - f0).count();
      longest = std::max(longest, ms);
      if (n == 0) first = ms;
      each.push_back(ms);
      ++n;
    } while (tm.t->SearchStatus().Searching && n < 100000);
    searches.push_back(std::chrono::duration<double, std::nano>(clk::now() - a).count());
    frames.push_back(n);
    total = tm.t->SearchStatus().Total;
    // The peer: memmem over the same bytes.
    auto b = clk::now();
    int found = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (const void* hit = ::memmem(p, static_cast<size_t>(end - p), "needle", 6)) {
      ++found;
      p = static_cast<const char*>(hit) + 6;
    }
    benchmark::DoNotOptimize(found);
    scanNs += std::chrono::duration<double, std::nano>(clk::now() - b).count();
  }
  std::sort(each.begin(), each.end());
  const double iters = static_cast<double>(state.iterations());
  const double scan = scanNs / iters;
  // The first search reads every row's text from its cells; later ones find it kept.
  double again = 0;
  for (size_t k = 1; k < searches.size(); ++k) again += searches[k];
  if (searches.size() > 1) again /= static_cast<double>(searches.size() - 1);
  state.counters["frames_first"] = frames.empty() ? 0 : frames.front();
  state.counters["frames_again"] = frames.empty() ? 0 : frames.back();
  state.counters["first_frame_ms"] = first;
  state.counters["median_frame_ms"] = each.empty() ? 0 : each[each.size() / 2];
  state.counters["longest_frame_ms"] = longest;
  state.counters["matches"] = total;
  state.counters["memmem_ms"] = scan / 1e6;
  state.counters["search_first_ms"] = searches.empty() ? 0 : searches.front() / 1e6;
  state.counters["search_again_ms"] = again / 1e6;
  bench::SetRatio(state, "ratio_first", searches.empty() ? 0 : searches.front(), scan);
  bench::ReportRatio(state, again, scan);
}
BENCHMARK(BM_Search10MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PrependHistory(benchmark::State& state) {
  const int held = static_cast<int>(state.range(0));
  const std::string heldText = rowsText(held, 1000);
  const std::string older = rowsText(1000, 0);
  double prependNs = 0, replayNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tm = std::make_unique<term>(int64_t{1} << 31);
    tm->t->Feed(heldText);
    state.ResumeTiming();
    auto a = clk::now();
    auto added = tm->t->PrependHistory(older);
    prependNs += std::chrono::duration<double, std::nano>(clk::now() - a).count();
    if (!added || *added != 1000) state.SkipWithError("prepend did not add 1000 rows");
    state.PauseTiming();
    tm.reset();
    auto fresh = std::make_unique<term>(int64_t{1} << 31);
    state.ResumeTiming();
    // The peer: the same bytes written into a fresh emulator.
    auto b = clk::now();
    fresh->t->Feed(older + heldText);
    replayNs += std::chrono::duration<double, std::nano>(clk::now() - b).count();
    state.PauseTiming();
    fresh.reset();
    state.ResumeTiming();
  }
  state.counters["prepend_ms"] = prependNs / 1e6 / static_cast<double>(state.iterations());
  state.counters["replay_ms"] = replayNs / 1e6 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, prependNs, replayNs);
}
BENCHMARK(BM_PrependHistory)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
