// The line diff next to `git diff --no-index --histogram` on the same two files, in the same
// run: two 100,000-line files with scattered edits, two unrelated 50,000-line files, and two
// 100,000-line files with three one-line edits (near-equal). Both
// sides read the files from disk; ours also splits them into lines. The reported time is ours;
// "git_ms" is git's and "ratio" is ours / git (goal at most 1: no slower than git).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/process.h"
#include "vexa/internal/diff/diff.h"
#include "bench/report.h"

namespace {

using Clock = std::chrono::steady_clock;

// Times the in-process line diff and a git child process on the same two files, one after the
// other in each iteration. The benchmarks generate their lines from fixed seeds, writePair stores
// both texts in a temporary directory, and run measures and finally deletes that directory. Only
// our time goes to SetIterationTime, so a benchmark that calls run must be registered with
// UseManualTime.
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Code-like lines; `flavor` picks a vocabulary so two flavors have little in common.
std::vector<std::string> codeLines(int n, uint32_t seed, int flavor) {
  // The generator's sequence is fixed by the C++ standard but the distribution's is not, so a seed
  // repeats the same lines only with the same standard library.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 999);
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(n));
  int depth = 0;
  for (int i = 0; i < n; ++i) {
    int p = pick(rng);
    std::string ind(static_cast<size_t>(depth) * 4, ' ');
    // Of 1000 equally likely values, 120 give a blank line, 80 open a block and 80 close one. A
    // case whose depth test fails falls through: 150 at depth 4 closes a block, and 250 at depth 0
    // becomes an assignment.
    if (p < 120) {
      out.push_back("\n");
    } else if (p < 200 && depth < 4) {
      out.push_back(ind + (flavor ? "if (cond" : "for (int k") + std::to_string(pick(rng)) + ") {\n");
      ++depth;
    } else if (p < 280 && depth > 0) {
      // The depth drops first, so the brace lines up with the line that opened the block; ind
      // still has the deeper indent.
      --depth;
      out.push_back(std::string(static_cast<size_t>(depth) * 4, ' ') + "}\n");
    } else {
      out.push_back(ind + (flavor ? "value_" : "count") + std::to_string(pick(rng)) + " = " +
                    std::to_string(pick(rng) * 7 + i % 13) + ";\n");
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

// Each line keeps its newline, so a missing one at the end of the text remains visible to the
// diff: "a\nb" gives "a\n" and "b". Empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out.emplace_back(text, start, end - start);
    start = end;
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct pair {
  std::string dir, a, b;
};

pair writePair(const std::vector<std::string>& a, const std::vector<std::string>& b, const char* name) {
  pair p;
  // The process id keeps runs at the same time out of each other's files.
  p.dir = (std::filesystem::temp_directory_path() / (std::string("vexa-diff-bench-") + name + "-" +
                                                      std::to_string(::getpid())))
              .string();
  std::filesystem::create_directories(p.dir);
  p.a = p.dir + "/a";
  p.b = p.dir + "/b";
  // The temporary stream closes at the end of the statement, so the data is written out before
  // anyone reads it.
  std::ofstream(p.a, std::ios::binary) << joined(a);
  std::ofstream(p.b, std::ios::binary) << joined(b);
  return p;
}

void run(benchmark::State& state, const pair& p) {
  base::ProcessSpec git;
  // The flags and the empty configuration keep a user's git settings from changing the work done,
  // for example by starting an external diff tool.
  git.argv = {"git", "diff", "--no-index", "--histogram", "--no-color", "--no-ext-diff", p.a, p.b};
  git.env_add = {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null"};
  double ours = 0, theirs = 0;
  size_t hunks = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::vector<std::string> a = splitLines(readFile(p.a)), b = splitLines(readFile(p.b));
    std::vector<vexa::diff::Hunk> hs = vexa::diff::Lines(a, b);
    benchmark::DoNotOptimize(hs.data());
    auto t1 = Clock::now();
    auto r = base::RunProcess(git);
    auto t2 = Clock::now();
    // With --no-index, git exits with 1 when the files differ. The pairs here do differ, so 0 is
    // as wrong as an error code.
    if (!r || r->exit_code != 1) {
      state.SkipWithError("git diff failed");
      return;
    }
    hunks = hs.size();
    ours += seconds(t1 - t0);
    theirs += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  double n = static_cast<double>(state.iterations());
  state.counters["git_ms"] = theirs / n * 1e3;
  bench::ReportRatio(state, ours, theirs, 1.0);
  state.counters["hunks"] = static_cast<double>(hunks);
  std::filesystem::remove_all(p.dir);
}

void BM_Diff100kScatteredEdits(benchmark::State& state) {
  std::vector<std::string> a = codeLines(100000, 1, 0);
  std::vector<std::string> b = a;
  std::mt19937 rng(5);
  for (int k = 0; k < 300; ++k) {
    // The range follows the current size, since earlier edits have added and removed lines.
    size_t at = std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng);
    switch (k % 3) {
      case 0: b[at] = "    edited" + std::to_string(k) + ";\n"; break;
      // The end is clamped: at the last index only one line is removed.
      case 1: b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(at + 3, b.size()))); break;
      default: {
        std::vector<std::string> ins = codeLines(5, 100 + k, 0);
        b.insert(b.begin() + static_cast<long>(at), ins.begin(), ins.end());
      }
    }
  }
  run(state, writePair(a, b, "edits"));
}
BENCHMARK(BM_Diff100kScatteredEdits)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Diff50kUnrelated(benchmark::State& state) {
  // The two flavors can share only blank lines and closing braces.
  run(state, writePair(codeLines(50000, 2, 0), codeLines(50000, 3, 1), "unrelated"));
}
BENCHMARK(BM_Diff50kUnrelated)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Diff100kNearEqual(benchmark::State& state) {
  std::vector<std::string> a = codeLines(100000, 4, 0);
  std::vector<std::string> b = a;
  b[1000] = "    edited;\n";
  // The erase moves later lines up by one, so the insert counts in the shortened list and brings
  // it back to 100,000 lines.
  b.erase(b.begin() + 50000);
  b.insert(b.begin() + 90000, "    inserted;\n");
  run(state, writePair(a, b, "near"));
}
BENCHMARK(BM_Diff100kNearEqual)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
