// The New agent sheet's folder probe (the 25 bundled harness manifests and 100 of the user's,
// each agent's program looked for on the search path, the git state, the dirty counts, the
// origin and the newest branches) on a repository of 20,000 files with 2,000 untracked and
// 300 branches, against `git status --porcelain --untracked-files=normal` alone on it, in the
// same run (goal: at most 1.3x).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "cmd/dravo/cockpit/spawn.h"

namespace {

using clk = std::chrono::steady_clock;

// Builds a throwaway git repository and the manifests once, then times readSpawnInfo and a plain
// git status on it, one after the other in each round. The repo constructor points HOME and git's
// configuration into its temporary directory before the first git command, and ok tells the
// benchmark whether the scripts succeeded. Both results are checked before either time is added,
// so the two sums cover the same rounds.
double seconds(clk::duration d) { return std::chrono::duration<double>(d).count(); }

bool runIn(const std::string& dir, const std::string& script) {
  base::ProcessSpec spec;
  // With -e the script stops at its first failing command, so a failure part way through also
  // makes this return false.
  spec.argv = {"bash", "-euc", script};
  spec.dir = dir;
  auto r = base::RunProcess(spec);
  return r && r->Success();
}

struct repo {
  repo() : env({"KELVO_HARNESS_DIR", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_NOSYSTEM", "HOME"}) {
    dir = tmp.path() + "/app";
    env.Set("HOME", tmp.path());
    env.Set("GIT_CONFIG_GLOBAL", tmp.path() + "/gitconfig");
    env.Set("GIT_CONFIG_NOSYSTEM", "1");
    env.Set("KELVO_HARNESS_DIR", tmp.path() + "/harness");
    (void)base::WriteFile(tmp.path() + "/gitconfig", "[user]\n\tname = T\n\temail = t@example.com\n[init]\n\tdefaultBranch = main\n");
    (void)base::MkdirAll(tmp.path() + "/harness", 0700);
    for (int i = 0; i < 100; i++) {
      const std::string id = "bench-" + std::to_string(i);
      (void)base::WriteFile(tmp.path() + "/harness/" + id + ".toml",
                            "schema_version = 1\nid = \"" + id + "\"\ndisplay_name = \"Bench " + std::to_string(i) +
                                "\"\npriority = 10\n\n[detect]\ncomm = [\"" + id + "\"]\nargv0 = [\"" + id + "\"]\n");
    }
    for (int d = 0; d < 200; d++) {
      const std::string sub = dir + "/src/d" + std::to_string(d);
      (void)base::MkdirAll(sub, 0755);
      for (int f = 0; f < 100; f++) {
        (void)base::WriteFile(sub + "/f" + std::to_string(f) + ".txt", "line " + std::to_string(d * 100 + f) + "\n");
      }
    }
    // The commit has to come after the 200 x 100 files of src and before those of new, since git
    // add -A would track these too. A single update-ref process reads the 300 create lines, b1 to
    // b300, all at the same commit.
    ok = runIn(dir,
               "git init -q . && git add -A && git commit -qm one && git remote add origin https://example.com/app.git && "
               "for i in $(seq 300); do echo \"create refs/heads/b$i HEAD\"; done | git update-ref --stdin");
    for (int f = 0; f < 2000; f++) (void)base::WriteFile(dir + "/new/u" + std::to_string(f) + ".txt", "u\n");
    // Some tracked files changed, as in a working tree.
    ok = ok && runIn(dir, "for i in $(seq 0 49); do echo more >> src/d$i/f0.txt; done");
  }
  base::testutil::TempDir tmp{"spawnprobe-bench"};
  base::testutil::ScopedEnv env;
  std::string dir;
  bool ok = false;
};

void BM_SpawnProbeVsGitStatus(benchmark::State& state) {
  // The library may call this function more than once, so the repository is built on the first
  // call and kept.
  static repo* r = new repo();
  if (!r->ok) return state.SkipWithError("the repository could not be made");
  const char* p = std::getenv("PATH");
  const std::string path = p != nullptr ? p : "/usr/bin:/bin";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = clk::now();
    dravo::app::spawnInfo info = dravo::app::readSpawnInfo(r->dir, path);
    const double s = seconds(clk::now() - t0);
    // A probe that came back early would look fast, so a round needs a root, branches and at least
    // 125 agents: the 25 bundled and the 100 written above.
    if (info.root.empty() || info.branches.empty() || info.agents.size() < 125) {
      return state.SkipWithError("the probe found less than the repository holds");
    }
    base::ProcessSpec spec;
    spec.argv = {"git", "status", "--porcelain", "--untracked-files=normal"};
    spec.dir = r->dir;
    t0 = clk::now();
    auto g = base::RunProcess(spec);
    const double gs = seconds(clk::now() - t0);
    if (!g || !g->Success()) return state.SkipWithError("git status failed");
    ours += s;
    theirs += gs;
    state.SetIterationTime(s);
  }
  bench::ReportRatio(state, ours, theirs, 1.3);
}
// Manual time reports only what SetIterationTime was given, leaving git's part out. The fixed
// count runs each side ten times, where the library would otherwise choose a count from the
// probe's time alone.
BENCHMARK(BM_SpawnProbeVsGitStatus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
