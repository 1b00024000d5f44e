/*
 * Times base's error formatting and quoting on small fixed inputs, from a constant message to one
 * that wraps a cause.
 */
#include <benchmark/benchmark.h>

#include "base/format.h"

namespace {

void BM_ErrorfConstant(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(base::Errorf("server name is empty"));
}
BENCHMARK(BM_ErrorfConstant);

void BM_ErrorfFormatted(benchmark::State& state) {
  // Made outside the loop, so that building the cause is not timed.
  base::Error cause("connection refused");
  for (auto _ : state)
    benchmark::DoNotOptimize(base::Errorf("dial %s: %w (%d tries)", "/tmp/kelvo-0/kelvo.sock", cause, 3));
}
BENCHMARK(BM_ErrorfFormatted);

void BM_Quote(benchmark::State& state) {
  std::string text = "a line with \"quotes\", tabs\tand caf\xc3\xa9";
  for (auto _ : state) benchmark::DoNotOptimize(base::Quote(text));
}
BENCHMARK(BM_Quote);

}  // namespace
