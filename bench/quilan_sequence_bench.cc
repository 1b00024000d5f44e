// Sequence diagrams from source to SVG next to libxml2 reading the same output back, in the
// same run: goal at most 3x. The fitting chain of an over-wide diagram next to one drawing:
// goal at most 5.5x. 100,000 "else" lines and a 1 MiB message line at n and 2n: goal at most
// 2.2x from n to 2n.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <cmath>
#include <string>

#include "bench/report.h"
#include "quilan/internal/diagrams/sequence/sequence.h"

namespace {

namespace seq = quilan::diagrams::sequence;

// m messages among p participants, with a loop or alt block every 50 messages and a note
// every 20.
std::string source(int m, int p) {
  std::string s = "sequenceDiagram\nautonumber\n";
  for (int i = 0; i < p; i++) s += "participant P" + std::to_string(i) + "\n";
  for (int i = 0; i < m; i++) {
    if (i % 50 == 0) s += i % 100 == 0 ? "loop round " + std::to_string(i) + "\n" : "alt case\n";
    if (i % 50 == 25 && (i / 50) % 2 == 1) s += "else other\n";
    int a = (i * 7) % p, b = (i * 13 + 1) % p;
    s += "P" + std::to_string(a) + (i % 3 == 0 ? "-->>" : "->>") + "P" + std::to_string(b) + ": message " +
         std::to_string(i) + "\n";
    if (i % 20 == 10) s += "note over P" + std::to_string(a) + ": a note\n";
    if (i % 50 == 49 || i == m - 1) s += "end\n";
  }
  return s;
}

seq::SeqDb parsed(const std::string& src) {
  seq::SeqDb db;
  seq::parseSequence(src, db);
  return db;
}

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SequenceVsLibxml(benchmark::State& state) {
  std::string src = source(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    seq::SeqDb db = parsed(src);
    auto r = seq::renderSequence(db, {}, {});
    ours += since(t0);
    auto t1 = std::chrono::steady_clock::now();
    xmlDocPtr d = xmlReadMemory(r.SVG.data(), static_cast<int>(r.SVG.size()), "bench.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_HUGE);
    peer += since(t1);
    benchmark::DoNotOptimize(d);
    xmlFreeDoc(d);
  }
  bench::ReportRatio(state, ours, peer, 3);
}
BENCHMARK(BM_SequenceVsLibxml)->Args({1000, 10})->Args({10000, 100})->Iterations(3)->Unit(benchmark::kMillisecond);

// Long wrapped messages among many participants drawn at a quarter of their width, next to
// one normal drawing; "vs_tight" sets the chain next to one unstretched tight drawing, whose
// wrapped labels cost most of it.
void BM_SequenceFitting(benchmark::State& state) {
  std::string s = "sequenceDiagram\n";
  std::string words;
  for (int i = 0; i < 30; i++) words += "word" + std::to_string(i) + " ";
  for (int i = 0; i < 200; i++) s += "P" + std::to_string(i % 12) + "->>P" + std::to_string((i + 1) % 12) + ": " + words + "\n";
  seq::SeqDb db = parsed(s);
  quilan::types::RenderOptions fit;
  fit.MaxWidth = seq::draw(db, {}, {}, false, 0, true).Width / 4;
  double ours = 0, peer = 0, tight = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(seq::renderSequence(db, {}, fit).Width);
    ours += since(t0);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(seq::draw(db, {}, fit, false, 0, true).Width);
    peer += since(t1);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(seq::draw(db, {}, fit, true, INFINITY, true).Width);
    tight += since(t2);
  }
  bench::SetRatio(state, "vs_tight", ours, tight);
  bench::ReportRatio(state, ours, peer, 5.5);
}
BENCHMARK(BM_SequenceFitting)->Iterations(3)->Unit(benchmark::kMillisecond);

std::string longSource(int kind, size_t n) {
  if (kind == 0) {
    std::string s = "sequenceDiagram\nalt a\nA->>B: x\n";
    for (size_t i = 0; i < n; i++) s += "else e\n";
    return s + "end\n";
  }
  return "sequenceDiagram\nA->>B: " + std::string(n, 'x') + "\n";
}

void BM_SequenceGrowth(benchmark::State& state) {
  int kind = static_cast<int>(state.range(0));
  size_t n = static_cast<size_t>(state.range(1));
  std::string small = longSource(kind, n), large = longSource(kind, 2 * n);
  bench::ReportGrowth(state, small, large,
                      [](const std::string& s) { return seq::renderSequence(parsed(s), {}, {}).Width; });
}
BENCHMARK(BM_SequenceGrowth)->Args({0, 100000})->Args({1, 1 << 20})->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
