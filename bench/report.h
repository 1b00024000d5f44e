#pragma once

// The one way a benchmark reports how it compares with its peer: the other program or
// library doing the same work in the same run, or the baseline the work is measured against.
// The counter "ratio" is always ours over the peer (a time or a cost, so below 1 is better,
// and never negative), and "goal", when the benchmark has one, the most the ratio may be.
// ./dev bench reads these counters from every benchmark's JSON output and ends with one table.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace bench {

// A ratio reported for reading only.
inline constexpr double kNoGoal = 0;

// Our cost over the peer's as the counter `name`: nothing when either is not a positive
// amount (a side that measured nothing has no ratio).
inline void SetRatio(benchmark::State& state, const std::string& name, double ours, double peer) {
  if (ours > 0 && peer > 0) state.counters[name] = ours / peer;
}

// The benchmark's ratio, and its goal when it has one.
inline void ReportRatio(benchmark::State& state, double ours, double peer, double goal = kNoGoal) {
  SetRatio(state, "ratio", ours, peer);
  if (goal > 0) state.counters["goal"] = goal;
}

// How a step grows from an input to one twice its size: run takes each input once per
// iteration, and the ratio of the larger's time to the smaller's is reported as "growth_2n"
// with its goal. Returns the seconds spent on the smaller input.
template <class F>
double ReportGrowth(benchmark::State& state, const std::string& small, const std::string& large, F&& run,
                    double goal = 2.2) {
  double a = 0, b = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run(small));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run(large));
    auto t2 = std::chrono::steady_clock::now();
    a += std::chrono::duration<double>(t1 - t0).count();
    b += std::chrono::duration<double>(t2 - t1).count();
  }
  SetRatio(state, "growth_2n", b, a);
  state.counters["goal"] = goal;
  return a;
}

}  // namespace bench
