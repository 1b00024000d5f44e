// The toolkit's text adapter next to the text system it copies from, in the same run: 60 lines
// of UI text (one layout each, wrapped at 400 points). "cached" asks for layouts already made;
// "fresh" lays out texts never seen (each round appends its own number). The reported time is
// the adapter's; "system_us" is the System alone on the same kind of requests, and "ratio" is
// adapter / System: what copying lines and glyphs into the toolkit's records costs (goal for
// cached: at most 1.3). Each round is one frame of the frame loop.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "vexa/internal/text/layout.h"
#include "vexa/ui/textlink.h"
#include "bench/report.h"

namespace {

using Clock = std::chrono::steady_clock;
using vexa::ui::textRequest;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::vector<textRequest> requests(int round) {
  static const char* const words[] = {"Settings", "open", "the", "window", "layout", "terminal", "pane",
                                      "session", "12:04", "connected", "to", "remote"};
  std::vector<textRequest> out;
  for (int i = 0; i < 60; i++) {
    textRequest r;
    for (int k = i; r.Text.size() < 60; k++) {
      r.Text += words[k % 12];
      r.Text += ' ';
    }
    if (round >= 0) r.Text += std::to_string(round);
    r.Style.Family = "DejaVu Sans";
    r.Style.Size = 13;
    r.Width = 400;
    out.push_back(std::move(r));
  }
  return out;
}

vexa::text::Params paramsOf(const textRequest& r) {
  vexa::text::Params p;
  p.Text = r.Text;
  p.Style.Family = r.Style.Family;
  p.Style.Size = r.Style.Size;
  p.Width = r.Width;
  return p;
}

void run(benchmark::State& state, bool cached) {
  vexa::text::System sys;
  vexa::ui::systemText link(sys);
  std::vector<textRequest> same = requests(-1);
  std::vector<vexa::text::Params> sameParams;
  for (const textRequest& r : same) {
    link.layout(r);  // fonts resolved, layouts and copies made
    sameParams.push_back(paramsOf(r));
  }
  double ours = 0, theirs = 0;
  int round = 0;
  std::vector<vexa::ui::laidTextRef> kept;
  for (auto _ : state) {
    std::vector<textRequest> mine = cached ? same : requests(2 * round);
    std::vector<vexa::text::Params> peer = cached ? sameParams : std::vector<vexa::text::Params>{};
    if (!cached) {
      for (const textRequest& r : requests(2 * round + 1)) peer.push_back(paramsOf(r));
    }
    round++;
    // One frame of the frame loop per round: the adapter keeps copies by frames.
    link.BeginFrame();
    auto t0 = Clock::now();
    for (const textRequest& r : mine) kept.push_back(link.layout(r));
    double t = seconds(Clock::now() - t0);
    auto t1 = Clock::now();
    for (const vexa::text::Params& p : peer) benchmark::DoNotOptimize(sys.Layout(p));
    theirs += seconds(Clock::now() - t1);
    ours += t;
    kept.clear();
    link.EndFrame();
    state.SetIterationTime(t);
  }
  double n = static_cast<double>(state.iterations());
  state.counters["system_us"] = theirs / n * 1e6;
  bench::ReportRatio(state, ours, theirs, cached ? 1.3 : bench::kNoGoal);
}

void BM_UITextCached(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_UITextCached)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UITextFresh(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_UITextFresh)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
