// Tiling and neighbour lookup at 1, 16 and 256 panes.

#include <benchmark/benchmark.h>

#include <vector>

#include "internal/layout/bsp.h"
#include "internal/layout/master.h"
#include "internal/layout/scrolling.h"
#include "internal/layout/snap.h"

namespace {

using namespace kelvo::layout;

// Shared by all the benchmarks, so every tiling is measured on the same surface. The tree calls
// take the whole Rect, while the master and scrolling ones are handed only W, H and Y.
constexpr Rect kArea{0, 1, 320, 90};

// Returns 1 to n in ascending order, so ids are distinct and 0 is never used; ids(3) gives 1, 2,
// 3.
std::vector<int> ids(int n) {
  std::vector<int> out;
  for (int i = 1; i <= n; ++i) out.push_back(i);
  return out;
}

void BM_BSPBuildAndLayout(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<int> wins = ids(n);
  std::map<int, Rect> rects;
  for (auto _ : state) {
    // The tree is made inside the timed loop because insertion is part of the measurement; one
    // kept across iterations would enter the second pass already filled.
    BSPTree t = NewBSPTree();
    t.InsertMissing(wins, kArea, 1);
    t.ApplyLayoutInto(kArea, rects, 1);
    benchmark::DoNotOptimize(rects.size());
  }
}
BENCHMARK(BM_BSPBuildAndLayout)->Arg(1)->Arg(16)->Arg(256);

// Repeated inserts at the last leaf build a chain: each insert walks the chain's depth once.
void BM_BSPInsertChain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<int> wins = ids(n);
  for (auto _ : state) {
    BSPTree t = NewBSPTree();
    t.InsertMissing(wins, kArea, 1);
    benchmark::DoNotOptimize(t.lastLeaf());
  }
  // Counts one item per window, which turns the result into inserts per second. A rate that holds
  // from 1600 to 25600 means linear total cost; a falling one means each insert costs more as the
  // chain grows.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BSPInsertChain)->Arg(1600)->Arg(25600)->Unit(benchmark::kMillisecond);

void BM_BSPDeserializeLayoutSerialize(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BSPTree seed = NewBSPTree();
  seed.InsertMissing(ids(n), kArea, 1);
  // Made once, before timing, so each iteration starts from the same stored form and pays only for
  // the round trip.
  const SerializedBSPTree stored = seed.Serialize();
  std::map<int, Rect> rects;
  for (auto _ : state) {
    BSPTree t = Deserialize(stored);
    t.ApplyLayoutInto(kArea, rects, 1);
    SerializedBSPTree out = t.Serialize();
    benchmark::DoNotOptimize(out.Root.has_value());
  }
}
BENCHMARK(BM_BSPDeserializeLayoutSerialize)->Arg(1)->Arg(16)->Arg(256);

void BM_MasterLayout(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MasterParams p;
  p.Position = "center";
  // With the argument 1 there are fewer windows than masters, so that run covers the case where
  // the count exceeds n.
  p.Count = 2;
  p.Ratio = 0.55;
  p.Gap = 1;
  for (auto _ : state) {
    std::vector<TileLayout> tiles = CalculateMasterLayout(n, kArea.W, kArea.H, kArea.Y, p);
    benchmark::DoNotOptimize(tiles.data());
  }
}
BENCHMARK(BM_MasterLayout)->Arg(1)->Arg(16)->Arg(256);

void BM_ScrollingPositions(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ScrollingLayout s = NewScrollingLayout();
  s.Gap = 1;
  for (int id : ids(n)) s.AddColumn(id);
  for (auto _ : state) {
    s.ScrollToFocusedColumn(kArea.W);
    std::map<int, Rect> rects = s.ComputePositions(kArea.W, kArea.H, kArea.Y);
    benchmark::DoNotOptimize(rects.size());
  }
}
BENCHMARK(BM_ScrollingPositions)->Arg(1)->Arg(16)->Arg(256);

void BM_Neighbour(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BSPTree t = NewBSPTree();
  t.InsertMissing(ids(n), kArea, 1);
  std::vector<Rect> cands;
  for (const auto& [id, r] : t.ApplyLayout(kArea, 1)) cands.push_back(r);
  // Needs at least one rectangle, hence no argument below 1. It is also still in cands, so the
  // search is given its own starting pane as a candidate.
  const Rect from = cands.front();
  for (auto _ : state) {
    // Relies on the side constants being consecutive integers. One iteration is the whole sweep,
    // so the reported time is not that of a single lookup.
    for (int side = kSideLeft; side <= kSideDown; ++side) {
      benchmark::DoNotOptimize(Neighbour(from, cands, side, true));
    }
  }
}
BENCHMARK(BM_Neighbour)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
