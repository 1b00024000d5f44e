#pragma once

// Benchmarks that need the framework's application: they run on its main thread once it is
// ready, on the backend the factory makes, and the application quits after them.

#include <benchmark/benchmark.h>

#include "vexa/app.h"
#include "vexa/backend.h"

namespace bench {

inline int runInApp(int argc, char** argv, vexa::BackendFactory factory) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vexa::SetBackendFactory(std::move(factory));
  vexa::App().WhenReady([] {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vexa::App().Quit();
  });
  auto st = vexa::App().Run();
  return st ? 0 : 1;
}

}  // namespace bench
