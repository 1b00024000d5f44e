// The rope next to std::string doing the same work: building, random replaces on 1 MB and
// 100 MB texts, position conversions, and the memory of 10,000 kept versions. Each benchmark
// times the rope (the reported time) and std::string in the same run and prints
// rope_us / string_us as "ratio" (below 1: the rope is faster; for the kept versions, the
// bytes of each).

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "vexa/internal/rope/rope.h"
#include "vexa/internal/rope/text.h"
#include "bench/report.h"

namespace {

using Clock = std::chrono::steady_clock;
using vexa::rope::Text;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Source-like text with some multi-byte runes, about `bytes` long.
std::string sample(size_t bytes) {
  static const char* const lines[] = {
      "func main() {\n", "\tfmt.Println(\"héllo, wörld\")\n", "\tx := 42 // ünïcode\n",
      "}\n", "\n", "// 日本語のコメント\n", "\treturn nil\n"};
  std::string s;
  s.reserve(bytes + 64);
  for (size_t i = 0; s.size() < bytes; ++i) s += lines[i % 7];
  return s;
}

void BM_RopeBuild10MB(benchmark::State& state) {
  std::string s = sample(10 << 20);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    Text t = vexa::rope::New(s);
    benchmark::DoNotOptimize(t.Root());
    auto t1 = Clock::now();
    std::string copy = s;  // the string's "build" is one copy
    benchmark::DoNotOptimize(copy.data());
    peer += seconds(Clock::now() - t1);
    ours += seconds(t1 - t0);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["string_us"] = peer / static_cast<double>(state.iterations()) * 1e6;
  bench::ReportRatio(state, ours, peer);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_RopeBuild10MB)->UseManualTime()->Unit(benchmark::kMillisecond);

// Replaces a few runes at random places by a short text on the rope; afterwards the same
// edits on a string. The two run apart so that the string's large moves do not empty the
// caches under the rope's timing.
void replaces(benchmark::State& state, size_t bytes) {
  std::string s = sample(bytes);
  Text t = vexa::rope::New(s);
  std::mt19937 rng(1);
  std::vector<std::pair<int64_t, int64_t>> edits;
  double ours = 0;
  for (auto _ : state) {
    std::uniform_int_distribution<int64_t> at(0, t.Len() - 8);
    int64_t a = at(rng);
    // Rune boundaries, as an editor gives them.
    while (a > 0 && (t.ByteAt(a) & 0xC0) == 0x80) --a;
    int64_t b = a + 3;
    while (b < t.Len() && (t.ByteAt(b) & 0xC0) == 0x80) ++b;
    auto t0 = Clock::now();
    t = t.Replace(a, b, "edit");
    benchmark::DoNotOptimize(t.Root());
    auto t1 = Clock::now();
    edits.emplace_back(a, b);
    ours += seconds(t1 - t0);
    state.SetIterationTime(seconds(t1 - t0));
  }
  auto t0 = Clock::now();
  for (auto [a, b] : edits) {
    s.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), "edit");
    benchmark::DoNotOptimize(s.data());
  }
  double peer = seconds(Clock::now() - t0);
  if (s != t.String()) state.SkipWithError("the rope and the string disagree");
  state.counters["rope_us"] = ours / static_cast<double>(edits.size()) * 1e6;
  state.counters["string_us"] = peer / static_cast<double>(edits.size()) * 1e6;
  bench::ReportRatio(state, ours, peer);
}

void BM_RopeReplace1MB(benchmark::State& state) { replaces(state, 1 << 20); }
BENCHMARK(BM_RopeReplace1MB)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RopeReplace100MB(benchmark::State& state) { replaces(state, 100 << 20); }
BENCHMARK(BM_RopeReplace100MB)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Byte of a rune, rune of a UTF-16 offset and start of a line, on a 100 MB text; then the
// string answers the line questions by scanning from the start.
void BM_RopeConversions100MB(benchmark::State& state) {
  std::string s = sample(100 << 20);
  Text t = vexa::rope::New(s);
  const vexa::rope::NodeRef& root = t.Root();
  std::mt19937 rng(2);
  std::uniform_int_distribution<int64_t> rune(0, root->sum().Runes), unit(0, root->sum().Units),
      line(0, root->sum().Lines);
  std::vector<int64_t> lines;
  double ours = 0;
  for (auto _ : state) {
    int64_t r = rune(rng), u = unit(rng), l = line(rng);
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(vexa::rope::ByteOfRune(root, r));
    benchmark::DoNotOptimize(vexa::rope::RuneOfUnit(root, u));
    benchmark::DoNotOptimize(vexa::rope::LineStart(root, l));
    auto t1 = Clock::now();
    lines.push_back(l);
    ours += seconds(t1 - t0);
    state.SetIterationTime(seconds(t1 - t0));
  }
  // The string's answer to the line question alone (the cheapest of the three to scan).
  auto t0 = Clock::now();
  for (int64_t l : lines) {
    int64_t seen = 0;
    size_t i = 0;
    for (; i < s.size() && seen < l; ++i) seen += s[i] == '\n';
    benchmark::DoNotOptimize(i);
  }
  double peer = seconds(Clock::now() - t0);
  bench::ReportRatio(state, ours, peer);
}
BENCHMARK(BM_RopeConversions100MB)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// Memory of 10,000 versions of a 1 MB text, one small replace apart, all kept: the bytes of
// the distinct nodes (records and leaf text) against 10,000 string copies.
void BM_RopeKeptVersions(benchmark::State& state) {
  std::string s = sample(1 << 20);
  for (auto _ : state) {
    std::vector<Text> versions;
    versions.reserve(10000);
    Text t = vexa::rope::New(s);
    std::mt19937 rng(3);
    for (int i = 0; i < 10000; ++i) {
      int64_t a = std::uniform_int_distribution<int64_t>(0, t.Len() - 1)(rng);
      while (a > 0 && (t.ByteAt(a) & 0xC0) == 0x80) --a;
      t = t.Replace(a, a, "x");
      versions.push_back(t);
    }
    state.PauseTiming();
    std::unordered_set<const vexa::rope::Node*> seen;
    size_t bytes = 0;
    std::vector<const vexa::rope::Node*> stack;
    for (const Text& v : versions) {
      if (v.Root()) stack.push_back(v.Root().get());
      while (!stack.empty()) {
        const vexa::rope::Node* n = stack.back();
        stack.pop_back();
        if (!seen.insert(n).second) continue;
        // The node with its shared control block, and the leaf's heap buffer.
        bytes += sizeof(vexa::rope::Node) + 16 + (n->isLeaf() ? n->text().capacity() : 0);
        if (!n->isLeaf()) {
          stack.push_back(n->left().get());
          stack.push_back(n->right().get());
        }
      }
    }
    double stringBytes = 10000.0 * static_cast<double>(s.size());
    state.counters["rope_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["string_MiB"] = stringBytes / (1 << 20);
    bench::ReportRatio(state, static_cast<double>(bytes), stringBytes);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RopeKeptVersions)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
