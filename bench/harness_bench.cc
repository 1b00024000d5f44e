// Agent knowledge the app reads on its own thread: loading the harness registry (the 25
// built-in manifests and 100 of the person's own) next to toml++ parsing the same files
// alone, and the digest of a 32 KiB held edit next to SHA-256 of its canonical bytes.

#include <benchmark/benchmark.h>
#include <toml++/toml.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/sha256.h"
#include "bench/report.h"
#include "internal/harness/registry.h"
#include "internal/integration/editbody.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 100 user manifests: copies of the built-in ones under ids of their own.
struct userFolder {
  std::string dir;
  std::vector<std::string> paths;
  std::vector<std::string> builtin;  // the built-in texts, unpacked
  userFolder() {
    // A writable array, since mkdtemp puts the final name into it.
    char tmpl[] = "/tmp/harness_bench.XXXXXX";
    dir = mkdtemp(tmpl);
    auto [files, err] = kelvo::harness::bundledFiles();
    for (const auto& f : files) builtin.push_back(f.data);
    for (int i = 0; i < 100; ++i) {
      // The built-in texts are taken in turn, so with 25 of them each is copied four times.
      std::string text = builtin[size_t(i) % builtin.size()];
      // The leading newline keeps this from matching a longer key that ends in "id". The match is
      // 7 characters long, so at + 7 is the first character of the id, and the next quote closes
      // it. An id "abc" becomes "abc-copy3" for i = 3. The manifest must have its id line in this
      // spacing, and not as its first line.
      size_t at = text.find("\nid = \"");
      size_t end = text.find('"', at + 7);
      text.insert(end, "-copy" + std::to_string(i));
      // Starting at 1000 keeps the numbers at four digits, so that sorting by name gives the order
      // of i.
      std::string p = base::filepath::Join({dir, "copy" + std::to_string(1000 + i) + ".toml"});
      (void)base::WriteFile(p, text);
      paths.push_back(p);
    }
  }
  ~userFolder() {
    // With an error code remove_all reports a failure instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_LoadRegistry(benchmark::State& state) {
  userFolder folder;
  double ours = 0, peer = 0;
  size_t loaded = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto [reg, errors] = kelvo::harness::Load({folder.dir});
    benchmark::DoNotOptimize(reg.Manifests().data());
    auto t1 = Clock::now();
    size_t parsed = 0;
    // The built-in texts are already unpacked in memory, while the user's files are read from disk
    // here as well.
    for (const std::string& text : folder.builtin) parsed += toml::parse(text).size();
    for (const std::string& p : folder.paths) {
      auto text = base::ReadRegularFile(p, kelvo::harness::kMaxManifestBytes);
      parsed += toml::parse(*text).size();
    }
    benchmark::DoNotOptimize(parsed);
    auto t2 = Clock::now();
    // Looked at after both timings, so the check is in neither.
    if (!errors.empty()) {
      state.SkipWithError(errors[0].Err.Message().c_str());
      return;
    }
    loaded = reg.Manifests().size();
    ours += seconds(t1 - t0);
    peer += seconds(t2 - t1);
    // Manual time: the peer's parsing runs inside the loop but stays out of the reported time.
    state.SetIterationTime(seconds(t1 - t0));
  }
  double n = double(state.iterations());
  state.counters["manifests"] = double(loaded);
  state.counters["toml_ms"] = peer / n * 1e3;
  bench::ReportRatio(state, ours, peer, 2.0);
}
BENCHMARK(BM_LoadRegistry)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EditDigest(benchmark::State& state) {
  kelvo::integration::EditBody body;
  body.Tool = "Edit";
  body.Path = "/home/u/proj/src/main.cc";
  std::string old, neu;
  // Stops at the first line to reach 16,320 bytes, so old and neu together come to just under 32
  // KiB.
  for (int i = 0; old.size() < 16384 - 64; ++i) old += "    int value" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
  neu = old;
  // Turns each "value" into "walue", so that every line differs while the length stays the same.
  for (char& c : neu) {
    if (c == 'v') c = 'w';
  }
  body.Hunks.push_back({old, neu, false});
  // Built before the loop, so that the peer is timed on the hashing alone.
  const std::string canonical = body.Canonical();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // Twenty calls between clock readings make the cost of reading the clock small; the times per
    // call below divide by 20 again.
    for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(body.Digest());
    auto t1 = Clock::now();
    for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(base::Sha256Hex(canonical));
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    peer += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0) / 20);
  }
  state.counters["bytes"] = double(canonical.size());
  state.counters["sha256_us"] = peer / double(state.iterations()) / 20 * 1e6;
  bench::ReportRatio(state, ours, peer, 1.2);
}
BENCHMARK(BM_EditDigest)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
