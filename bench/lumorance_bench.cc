// The effects of lumorance, Advance plus Frame per frame, next to libvterm consuming the same
// frame texts, in the same run, at 240 x 67 (and 80 x 24 for two of them); and the allocations
// of a steady frame, against the returned text's one for burn and laseretch.

#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/report.h"
#include "lumorance/host.h"
#include "lumorance/registry.h"

namespace {

// A text over three quarters of the canvas, with some colour runs.
std::string sample(int w, int h) {
  std::string s;
  for (int r = 0; r < h * 3 / 4; r++) {
    for (int c = 0; c < w * 3 / 4; c++) {
      if ((r + c) % 9 == 0) {
        s += "\x1b[38;2;200;100;50m";
        s += char('a' + (r * 7 + c) % 26);
        s += "\x1b[0m";
      } else {
        s += char('a' + (r * 7 + c) % 26);
      }
    }
    s += '\n';
  }
  return s;
}

using Clock = std::chrono::steady_clock;

void BM_Effect(benchmark::State& state, const char* name, int w, int h) {
  std::string text = sample(w, h);
  auto d = lumorance::Lookup(name);
  double ours = 0, peer = 0, build = 0;
  uint64_t frames = 0;
  std::vector<uint64_t> perFrame;
  for (auto _ : state) {
    auto e = lumorance::NewHostEngine(text, {.Width = w, .Height = h, .MakeFillCharacters = d->NeedsFillCharacters},
                                      11, 1.0 / 60);
    auto fx = d->New();
    // Build is set apart: smoke grows its spanning tree and rings lay out its circles there.
    auto b0 = Clock::now();
    if (!fx->Build(*e)) state.SkipWithError("build failed");
    build += std::chrono::duration<double>(Clock::now() - b0).count();
    std::vector<std::string> texts;
    auto t0 = Clock::now();
    for (int i = 0;; i++) {
      uint64_t before = bench::allocations();
      if (!fx->Advance(*e)) break;
      const std::string& f = e->FrameView();
      uint64_t after = bench::allocations();
      if (i >= 10) perFrame.push_back(after - before);
      // Kept aside for the peer, with the CR a terminal's output processing adds before each
      // LF; the copy is counted on neither side.
      auto pause = Clock::now();
      std::string crlf = "\x1b[H";
      crlf.reserve(f.size() + size_t(h) + 3);
      for (char ch : f) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
      }
      texts.push_back(std::move(crlf));
      t0 += Clock::now() - pause;
    }
    ours += std::chrono::duration<double>(Clock::now() - t0).count();
    frames += texts.size();

    VTerm* vt = vterm_new(h, w);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    auto t1 = Clock::now();
    for (const std::string& f : texts) vterm_input_write(vt, f.data(), f.size());
    peer += std::chrono::duration<double>(Clock::now() - t1).count();
    vterm_free(vt);
  }
  state.counters["frames_per_run"] = double(frames) / double(state.iterations());
  // The median frame: phase changes (every character given its next path at once) are not
  // steady frames.
  std::sort(perFrame.begin(), perFrame.end());
  state.counters["allocs_per_steady_frame"] = perFrame.empty() ? 0 : double(perFrame[perFrame.size() / 2]);
  state.counters["allocs_max_frame"] = perFrame.empty() ? 0 : double(perFrame.back());
  state.counters["build_ms"] = build * 1e3 / double(state.iterations());
  state.counters["ours_ms_per_frame"] = frames ? ours * 1e3 / double(frames) : 0;
  state.counters["vterm_ms_per_frame"] = frames ? peer * 1e3 / double(frames) : 0;
  bench::ReportRatio(state, ours, peer, 0.5);
}

// The allocations of a steady frame, Advance plus Frame, over the one a frame cannot avoid: the
// returned text. The median frame, as above.
void BM_SteadyAllocations(benchmark::State& state, const char* name, int w, int h) {
  std::string text = sample(w, h);
  auto d = lumorance::Lookup(name);
  std::vector<uint64_t> perFrame;
  for (auto _ : state) {
    auto e = lumorance::NewHostEngine(text, {.Width = w, .Height = h, .MakeFillCharacters = d->NeedsFillCharacters},
                                      11, 1.0 / 60);
    auto fx = d->New();
    if (!fx->Build(*e)) state.SkipWithError("build failed");
    for (int i = 0;; i++) {
      uint64_t before = bench::allocations();
      if (!fx->Advance(*e)) break;
      std::string frame = e->Frame();
      uint64_t after = bench::allocations();
      benchmark::DoNotOptimize(frame);
      if (i >= 10) perFrame.push_back(after - before);
    }
  }
  std::sort(perFrame.begin(), perFrame.end());
  double median = perFrame.empty() ? 0 : double(perFrame[perFrame.size() / 2]);
  state.counters["allocs_per_steady_frame"] = median;
  bench::ReportRatio(state, median, 1, 1);
}

BENCHMARK_CAPTURE(BM_SteadyAllocations, burn_240x67, "burn", 240, 67)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_SteadyAllocations, laseretch_240x67, "laseretch", 240, 67)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_CAPTURE(BM_Effect, middleout_80x24, "middleout", 80, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Effect, orbittingvolley_80x24, "orbittingvolley", 80, 24)->Unit(benchmark::kMillisecond);

// Every registered effect at 240 x 67.
const bool registered = [] {
  static std::vector<std::string> names = lumorance::Names();
  for (const std::string& name : names) {
    benchmark::RegisterBenchmark((name + "_240x67").c_str(),
                                 [n = name.c_str()](benchmark::State& s) { BM_Effect(s, n, 240, 67); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
