// Installing and removing Claude Code's hooks in a 5 MiB settings.json full of the user's own
// members, next to Python's json load and dump of the same text in the same run (timed inside
// Python, so its start-up does not count).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "internal/integration/targets.h"

namespace {

namespace ki = kelvo::integration;

// Members of every kind, numbers in forms a re-encoder would change.
std::string userSettings(size_t bytes) {
  std::string out = "{\n";
  for (int i = 0; out.size() < bytes; ++i) {
    out += "  \"member" + std::to_string(i) + "\": {\"n\": 1.50e3, \"s\": \"caf\\u00e9 <&> " +
           std::to_string(i) + "\", \"list\": [1, 2.0, true, null, {\"deep\": [\"x\"]}]},\n";
  }
  out += "  \"last\": 0\n}\n";
  return out;
}

// Python's best time over `runs` loads and dumps of the file, in milliseconds; 0 without it.
double pythonMs(const std::string& path, int runs) {
  base::ProcessSpec spec;
  spec.argv = {"python3", "-c",
               "import json,sys,time\n"
               "t=open(sys.argv[1]).read()\n"
               "best=1e9\n"
               "for _ in range(int(sys.argv[2])):\n"
               "  a=time.perf_counter(); json.dumps(json.loads(t), indent=2); "
               "best=min(best,time.perf_counter()-a)\n"
               "print(best*1000)\n",
               path, std::to_string(runs)};
  auto r = base::RunProcess(spec);
  if (!r || r->exit_code != 0) return 0;
  return std::atof(r->stdout_data.c_str());
}

void BM_InstallRemoveVersusPython(benchmark::State& state) {
  std::string doc = userSettings(5u << 20);
  base::testutil::TempDir tmp("kelvo-bench");
  std::string path = tmp.path() + "/settings.json";
  (void)base::WriteFile(path, doc);
  const ki::Target& claude = *ki::LookupTarget("claude-code");
  double best = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto in = claude.format->apply(claude, doc, "/usr/bin/kelvo", true);
    auto out = claude.format->apply(claude, in->out, "", false);
    benchmark::DoNotOptimize(out);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (best == 0 || ms < best) best = ms;
  }
  double py = pythonMs(path, 5);
  state.counters["ours_ms"] = best;
  if (py == 0) {
    state.SetLabel("python3 is not installed: our own time only");
    return;
  }
  state.counters["python_ms"] = py;
  bench::ReportRatio(state, best, py, 1.0);
}
BENCHMARK(BM_InstallRemoveVersusPython)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
