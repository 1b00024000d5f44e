// Typing and undo on a line of a mebibyte in the code editor: 2,000 keys at the end of the
// line (letters, a space after every sixth, as words come), each followed by a frame, then
// undo until nothing is left, each step followed by a frame; against the same keys and undos
// at the end of a line of a kibibyte in the same run. Time per key and per undo step of both;
// the ratios say how much more a key and a step cost on the long line, where they should cost
// what changed and what shows rather than the line. Wrapped, the long line fills the view
// with rows where the short one fills a few, so there a key may cost what painting them does.

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "bench/editor_scene.h"
#include "bench/report.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/textlink.h"

namespace {

using namespace vexa;
using clk = std::chrono::steady_clock;
constexpr int keys = 2000;

// A line of letters and spaces, as the same seed always makes it.
std::string line(size_t bytes) {
  std::mt19937 rng(7);
  static constexpr std::string_view letters = "abcdefgh ";
  std::string out(bytes, ' ');
  for (char& ch : out) ch = letters[rng() % letters.size()];
  return out;
}

using scene = bench::editorScene;

struct perStep {
  double key = 0, undo = 0;  // seconds
};

// The keys typed at the end of a line of the given size, then every step undone; each with
// its frame (sync, layout, paint), as a window takes them.
perStep typeAndUndo(size_t bytes, bool wrap) {
  editor::State st;
  st.Font.Family = "DejaVu Sans Mono";
  st.Font.Size = 13;
  st.SoftWrap = wrap;
  st.Buffer = editor::NewBuffer(line(bytes) + "\n");
  st.ensure();
  st.Select(static_cast<int64_t>(bytes), static_cast<int64_t>(bytes));
  scene ed;
  ed.draw = [&](ui::Painter& p, ui::Rect r) { st.ed.paint(p, r); };
  auto frame = [&] {
    st.ed.init(st.Buffer, st.options(), ui::LightTheme());
    st.ed.sync();
    ed.win.frame();
  };
  frame();  // the first frame lays the line out and measures the advance tables
  perStep out;
  auto t0 = clk::now();
  for (int i = 0; i < keys; ++i) {
    st.Insert(i % 7 == 6 ? " " : std::string(1, static_cast<char>('a' + i % 8)));
    frame();
  }
  out.key = std::chrono::duration<double>(clk::now() - t0).count() / keys;
  int steps = 0;
  t0 = clk::now();
  while (st.Run(editor::Undo)) {
    frame();
    ++steps;
  }
  out.undo = steps > 0 ? std::chrono::duration<double>(clk::now() - t0).count() / steps : 0;
  if (st.Buffer->Len() != static_cast<int64_t>(bytes) + 1) std::abort();  // everything undone
  return out;
}

void run(benchmark::State& state, bool wrap, double goal) {
  // Shaped with the process's text system, as in a window.
  ui::installSystemText();
  perStep ours, peer;
  for (auto _ : state) {
    const perStep a = typeAndUndo(1 << 20, wrap), b = typeAndUndo(1 << 10, wrap);
    ours.key += a.key;
    ours.undo += a.undo;
    peer.key += b.key;
    peer.undo += b.undo;
    state.SetIterationTime(a.key * keys);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["key_us"] = ours.key / n * 1e6;
  state.counters["undo_us"] = ours.undo / n * 1e6;
  state.counters["short_line_key_us"] = peer.key / n * 1e6;
  state.counters["short_line_undo_us"] = peer.undo / n * 1e6;
  bench::ReportRatio(state, ours.key, peer.key, goal);
  bench::SetRatio(state, "undo_ratio", ours.undo, peer.undo);
  state.counters["undo_goal"] = goal;
}

void BM_TypingAndUndoOnALongLine(benchmark::State& state) { run(state, false, 2); }
void BM_TypingAndUndoOnALongWrappedLine(benchmark::State& state) { run(state, true, 3); }

}  // namespace

BENCHMARK(BM_TypingAndUndoOnALongLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_TypingAndUndoOnALongWrappedLine)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
