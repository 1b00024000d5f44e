// Frames of a 5,000-element window with the developer tools allowed but the inspector closed,
// and with the inspector open, against the same window without developer tools, in the same
// run. Each frame changes one text, so every frame builds, lays out and paints the whole tree
// (and, with the inspector open, snapshots it and rebuilds the panel).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/report.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/loop_test.h"

namespace {

using namespace vexa::ui;
using clk = std::chrono::steady_clock;

constexpr int rows = 100, cells = 49;  // 1 + 100 × (1 + 49) = 5,001 elements

struct window {
  testing::loop l;
  int turn = 0;

  explicit window(int mode) {  // 0 no dev tools, 1 allowed and closed, 2 open
    l.view = [this](Context& ctx) {
      context& c = ctx.runtime()->c;
      node* top = c.newElement(kindBox);
      top->Absolute().Left(0).Top(0).Width(1200).Height(900);
      c.parent = top;
      for (int r = 0; r < rows; r++) {
        node* row = &c.newElement(kindBox)->Row();
        row->Height(9);
        c.parent = row;
        for (int k = 0; k < cells; k++) {
          node* cell;
          if (k == 0) {
            cell = c.newElement(kindText);
            cell->ls.text = r == 0 ? std::to_string(turn) : "row " + std::to_string(r);
          } else {
            cell = c.newElement(kindBox);
            cell->Width(8).Height(8).Background(Color{static_cast<uint8_t>(k * 5), 80, 160, 255});
          }
        }
        c.parent = top;
      }
      c.parent = c.root;
    };
    l.h.sz = {1600, 900, 1};
    l.rt->insp.enabled = mode > 0;
    if (mode == 2) l.rt->toggleInspector();
    for (int i = 0; i < 8; i++) frame();
  }
  void frame() {
    turn++;
    l.advance(std::chrono::milliseconds(16));
    l.rt->runFrame();
  }
};

double timed(window& w) {
  auto t0 = clk::now();
  w.frame();
  return std::chrono::duration<double, std::milli>(clk::now() - t0).count();
}

void compare(benchmark::State& state, int mode, double goal) {
  window off(0), with(mode);
  double tOff = 0, tWith = 0, frames = 0;
  for (auto _ : state) {
    tOff += timed(off);
    tWith += timed(with);
    frames++;
  }
  state.counters["without_ms"] = tOff / frames;
  state.counters["with_ms"] = tWith / frames;
  state.counters["elements"] = mode == 2 ? with.l.rt->insp.elements : 0;
  bench::ReportRatio(state, tWith / frames, tOff / frames, goal);
}

void BM_InspectorClosedAgainstNoDevTools(benchmark::State& state) { compare(state, 1, 1.02); }
BENCHMARK(BM_InspectorClosedAgainstNoDevTools)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_InspectorOpenAgainstNoDevTools(benchmark::State& state) { compare(state, 2, 1.5); }
BENCHMARK(BM_InspectorOpenAgainstNoDevTools)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
