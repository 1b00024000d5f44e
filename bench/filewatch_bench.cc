// File watching on a large tree: changes per second delivered for bursts of writes into a
// tree of 100,000 files, and the memory the watcher holds per watched folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <filesystem>
#include <string>

#include "vexa/backend.h"
#include "vexa/filewatch.h"
#include "vexa/internal/headless/headless.h"
#include "vexa/internal/inotify/inotify.h"

namespace {

namespace fs = std::filesystem;

constexpr int folders = 1000;
constexpr int filesPerFolder = 100;
constexpr int burst = 10000;

// Resident memory as /proc/self/status gives it, or 0 when the file cannot be opened or has no
// VmRSS line.
long rssKiB() {
  long kib = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
    }
    std::fclose(f);
  }
  return kib;
}

// A temporary tree of 1,000 folders with 100 one-byte files each, deleted again with the object.
struct Tree {
  Tree() {
    // mkdtemp writes the name it picks over the Xs, so this has to be a writable array.
    char tmpl[] = "/tmp/nuvi-watch-bench.XXXXXX";
    root = ::mkdtemp(tmpl);
    for (int d = 0; d < folders; d++) {
      std::string dir = root + "/d" + std::to_string(d);
      fs::create_directory(dir);
      for (int f = 0; f < filesPerFolder; f++) touch(dir + "/f" + std::to_string(f), 1);
    }
  }
  ~Tree() { fs::remove_all(root); }
  static void touch(const std::string& p, int bytes) {
    // O_APPEND makes a touch of an existing file grow it, so the same call both creates and
    // changes files.
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    std::string data(size_t(bytes), 'x');
    [[maybe_unused]] ssize_t n = ::write(fd, data.data(), data.size());
    ::close(fd);
  }
  std::string root;
};

void BM_WriteBursts(benchmark::State& state) {
  // A static initialiser runs once, however often the library calls this function.
  static const bool backend = [] {
    vexa::SetBackendFactory([] { return std::make_unique<vexa::headless::Backend>(); });
    return true;
  }();
  (void)backend;
  Tree tree;
  // Read after the tree is built, so that building it does not count towards the watcher's memory.
  long before = rssKiB();
  vexa::FileWatchOptions opts;
  opts.Recursive = true;
  opts.Debounce = std::chrono::milliseconds(5);
  opts.MaxEntries = 200000;
  vexa::fileWatchEnv env;
  env.newDriver = vexa::inotify::NewFileWatch;
  auto w = vexa::watchFilesWith({}, tree.root, opts, env);
  if (!w) {
    state.SkipWithError(w.error().Message().c_str());
    return;
  }
  long held = rssKiB() - before;
  int round = 0;
  int64_t delivered = 0;
  for (auto _ : state) {
    round++;
    // 10,000 distinct files: ten a folder, a different ten each round.
    for (int i = 0; i < burst; i++) {
      int d = i % folders;
      // Round 1 touches f10 to f19 in each folder and round 5 f50 to f59, so no file comes twice
      // in five rounds; round 10 would wrap to f0.
      int f = (i / folders + round * 10) % filesPerFolder;
      Tree::touch(tree.root + "/d" + std::to_string(d) + "/f" + std::to_string(f), 1);
    }
    // Distinct paths in this burst: the watcher reports each once.
    int want = std::min(burst, folders * filesPerFolder);
    int got = 0;
    // A set, so that a path reported in two batches counts once and the round ends when all 10,000
    // have arrived.
    std::set<std::string> paths;
    while (int(paths.size()) < want) {
      auto batch = (*w)->Next();
      if (!batch) {
        state.SkipWithError(batch.error().Message().c_str());
        return;
      }
      for (auto& e : *batch) {
        if (e.Op == "write") paths.insert(e.Path);
      }
      got++;
    }
    delivered += int64_t(paths.size());
    benchmark::DoNotOptimize(got);
  }
  state.counters["changes/s"] = benchmark::Counter(double(delivered), benchmark::Counter::kIsRate);
  // The extra one is the root folder.
  state.counters["KiB/folder"] = double(held) / (folders + 1);
  state.counters["MiB held"] = double(held) / 1024;
  (*w)->Close();
  (*w)->Done();
}
// Wall time, because CPU time would leave out the waiting for the debounce and the batches.
BENCHMARK(BM_WriteBursts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
