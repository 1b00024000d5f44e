/*
 * Runs are placed on tracks by two routes: one helper fills a Pieces value and calls assignTracks,
 * the other sorts the runs itself and calls plainTracks directly. A run is a pair of an upper end
 * and a lower end, track 0 is the topmost, and -1 means the piece got no track. The first group of
 * tests pins exact tracks and counts for small, curved and very large gaps. The second covers what
 * the plain packer refuses, its block boundaries and node reuse, and checks it against a simple
 * first fit written out in the test.
 */
#include "quilan/internal/layout/tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "quilan/internal/layout/layered.h"

namespace quilan::layout {
namespace {

// track and levels are indexed by piece, trackCount and tall by rank.
struct Result {
  std::vector<int> track, levels, trackCount;
  std::vector<double> tall;
};

// Puts all the runs into rank 0, so a test reads its results from trackCount[0] and tall[0]. An
// empty wide marks no piece as wide; otherwise it must hold one flag per run.
Result Assign(const std::vector<std::pair<double, double>>& runs, bool curved, double room = 20,
              std::vector<int> wide = {}) {
  Pieces p;
  for (auto [f, t] : runs) {
    p.from.push_back(f);
    p.to.push_back(t);
    p.rank.push_back(0);
    p.lower.push_back(-1);
  }
  p.wide = wide.empty() ? std::vector<int>(runs.size(), 0) : wide;
  // The braces follow the field order: trackCount and tall start with two zeros each, matching the
  // two entries of room passed below.
  Result r{{}, {}, {0, 0}, {0, 0}};
  assignTracks(p, r.trackCount, curved, {room, 0}, r.tall);
  r.track = p.track;
  r.levels = p.levels;
  return r;
}

// The first case shows how drops decide. With {0, 100} on top, its drop at 100 would cut the run
// 50..150 below it, and the other piece's drop at 50 would cut the run 0..100. With {50, 150} on
// top, the drops at 0 and 150 both miss the other run, so the tracks are {1, 0}.
TEST(TracksTest, Orthogonal) {
  struct {
    const char* name;
    std::vector<std::pair<double, double>> runs;
    std::vector<int> track;
    int count;
  } cases[] = {
      {"crossing drops decide", {{0, 100}, {50, 150}}, {1, 0}, 2},
      {"equal crossings: the wider on top", {{0, 100}, {150, 40}}, {1, 0}, 2},
      {"shared upper end, longer on top", {{0, 100}, {0, 50}}, {0, 1}, 2},
      {"parallel", {{0, 100}, {0, 100}}, {0, 0}, 1},
      {"more than 2 apart", {{0, 10}, {12.5, 20}}, {0, 0}, 1},
      {"touching extents still stack", {{0, 10}, {10.3, 20}}, {1, 0}, 2},
      {"straight pieces get none", {{0, 0.4}, {5, 5}}, {-1, -1}, 0},
  };
  for (const auto& c : cases) {
    Result r = Assign(c.runs, false);
    EXPECT_EQ(r.track, c.track) << c.name;
    EXPECT_EQ(r.trackCount[0], c.count) << c.name;
  }
  Result parallel = Assign({{0, 100}, {0, 100}}, false);
  EXPECT_EQ(parallel.levels, (std::vector<int>{1, 1}));
}

// A track count of 0 goes with -1 for each piece, so the crossing case shows its effect only in
// tall.
TEST(TracksTest, Curved) {
  // Wide pieces that cross make the gap taller; alongside they take two levels.
  Result crossing = Assign({{0, 200}, {210, 10}}, true, 20, {1, 1});
  EXPECT_EQ(crossing.track, (std::vector<int>{-1, -1}));
  EXPECT_EQ(crossing.trackCount[0], 0);
  EXPECT_EQ(crossing.tall[0], 100);
  Result alongside = Assign({{0, 200}, {20, 220}}, true, 20, {1, 1});
  EXPECT_EQ(alongside.trackCount[0], 2);
  // Sorted, because either piece may take the upper level; only the use of both levels is fixed.
  std::vector<int> tracks = alongside.track;
  std::sort(tracks.begin(), tracks.end());
  EXPECT_EQ(tracks, (std::vector<int>{0, 1}));
  // Narrow pieces far apart: nothing is levelled.
  Result calm = Assign({{0, 10}, {100, 110}}, true);
  EXPECT_EQ(calm.track, (std::vector<int>{-1, -1}));
  EXPECT_EQ(calm.trackCount[0], 0);
  // Curves that nearly touch in the same direction get levels.
  Result close = Assign({{0, 30}, {2, 32}}, true, 20);
  EXPECT_EQ(close.trackCount[0], 2);
}

TEST(TracksTest, LargeGapsUseThePlainPacker) {
  // 401 pieces that all clash: one track each.
  std::vector<std::pair<double, double>> runs;
  // Runs i..2000+i overlap by at least 1600 and their ends are at least 1 apart, so no pair may
  // share a track.
  for (int i = 0; i < 401; i++) runs.push_back({static_cast<double>(i), 2000.0 + i});
  Result r = Assign(runs, false);
  EXPECT_EQ(r.trackCount[0], 401);
  std::vector<int> t = r.track;
  std::sort(t.begin(), t.end());
  for (int i = 0; i < 401; i++) EXPECT_EQ(t[i], i);
  // Upper ends 0.3 apart refuse the plain packer; first fit gives levels 1 and lets the
  // pair that shares an end (within 0.5) share track 0.
  runs.clear();
  for (int i = 0; i < 400; i++) runs.push_back({static_cast<double>(i), 5000.0 + i});
  // The extra run is the widest at 5399.7. Its upper end is 0.3 from piece 0 but 0.7 from piece 1,
  // and its lower end is 1 from the nearest, so it can join piece 0 only: 401 pieces on 400
  // tracks.
  runs.push_back({0.3, 5400});
  r = Assign(runs, false);
  EXPECT_EQ(r.trackCount[0], 400);
  EXPECT_EQ(r.track[0], 0);
  EXPECT_EQ(r.track[400], 0);
  for (int l : r.levels) EXPECT_EQ(l, 1);
  // Curved mode passes such a gap over.
  r = Assign(runs, true);
  EXPECT_EQ(r.trackCount[0], 0);
}

// Calls the packer with the order it requires, widest first. The sort is stable, so equal widths
// keep their input order and the result can be compared track by track.
std::pair<int, bool> Plain(const std::vector<std::pair<double, double>>& runs,
                           std::vector<int>& track) {
  std::vector<double> from, to, LO, HI;
  std::vector<int> seq;
  for (auto [f, t] : runs) {
    from.push_back(f);
    to.push_back(t);
    LO.push_back(std::min(f, t));
    HI.push_back(std::max(f, t));
  }
  for (size_t k = 0; k < runs.size(); k++) seq.push_back(static_cast<int>(k));
  std::stable_sort(seq.begin(), seq.end(), [&](int a, int b) { return HI[a] - LO[a] > HI[b] - LO[b]; });
  // Filling with -1 first lets a test see that a refused input left the tracks untouched.
  track.assign(runs.size(), -1);
  return plainTracks(seq, from, to, LO, HI, track);
}

// A refusal returns zero rows and false, while an empty input returns zero rows and true, so
// callers must look at the flag and not at the count. The NaN case has a single run on purpose to
// keep: among several differing widths, NaN would break the ordering that stable_sort needs.
TEST(PlainTracksTest, Refusals) {
  std::vector<int> track;
  struct {
    const char* name;
    std::vector<std::pair<double, double>> runs;
  } cases[] = {
      {"upper ends 0.3 apart", {{0, 10}, {0.3, 20}}},
      {"lower ends 0.3 apart", {{0, 10}, {5, 10.3}}},
      {"width 0.5", {{0, 0.5}}},
      {"2^40", {{1099511627776.0, 0}}},
      {"NaN", {{NAN, 10}}},
  };
  for (const auto& c : cases) {
    auto [rows, ok] = Plain(c.runs, track);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(rows, 0) << c.name;
    for (int t : track) EXPECT_EQ(t, -1) << c.name;
  }
  auto [rows, ok] = Plain({}, track);
  EXPECT_TRUE(ok);
  EXPECT_EQ(rows, 0);
}

TEST(PlainTracksTest, Basics) {
  std::vector<int> track;
  EXPECT_EQ(Plain({{0, 10}}, track), (std::pair<int, bool>{1, true}));
  EXPECT_EQ(Plain({{0, 10}, {9.6, 20}}, track).first, 1);  // overlap of 0.4: one track
  // The second run is 15 wide against 10, so it is placed first and takes track 0.
  EXPECT_EQ(Plain({{0, 10}, {5, 20}}, track).first, 2);
  EXPECT_EQ(track, (std::vector<int>{1, 0}));
  EXPECT_EQ(Plain({{0, 100}, {0, 50}}, track).first, 1);  // a shared upper end
  // The 65th track opens a second block.
  std::vector<std::pair<double, double>> runs;
  for (int i = 0; i < 65; i++) runs.push_back({static_cast<double>(i), 1000.0 + i});
  EXPECT_EQ(Plain(runs, track).first, 65);
  // size() counts the leaves of the segment tree, one per block of 64 tracks: 65 tracks need two,
  // and even 0 tracks keep one.
  EXPECT_EQ(freeRuns(65).size(), 2);
  EXPECT_EQ(freeRuns(64).size(), 1);
  EXPECT_EQ(freeRuns(0).size(), 1);
}

TEST(PlainTracksTest, DeletedNodesAreReused) {
  freeRuns f(10);
  f.add(0, 5, 0);
  // Counted after the add, so the final check proves that alloc took the freed index instead of
  // growing the vector.
  size_t count = f.nodes().size();
  f.remove(0, 5, 0);
  EXPECT_EQ(f.unused().size(), 1u);  // one block, so one level: the root only
  int32_t last = f.unused().back();
  EXPECT_EQ(f.alloc(1, 2, 3), last);
  EXPECT_EQ(f.nodes().size(), count);
}

TEST(PlainTracksTest, MatchesFirstFit) {
  // Widest first, the plain packer and a first fit that tests every placed piece agree, and
  // no clashing pair shares a track.
  std::mt19937 rng(5);
  for (int round = 0; round < 40; round++) {
    std::vector<std::pair<double, double>> runs;
    int n = 5 + round * 3;
    for (int i = 0; i < n; i++) {
      // Ends on a grid of whole units, so that equal ends are shared and others stay apart.
      double f = static_cast<double>(rng() % 40), t = static_cast<double>(rng() % 40);
      // A run without width would be refused, and ASSERT_TRUE(ok) below would fail. Moving t by a
      // whole unit keeps it on the grid.
      if (f == t) t += 1;
      runs.push_back({f, t});
    }
    std::vector<int> track;
    auto [rows, ok] = Plain(runs, track);
    ASSERT_TRUE(ok);
    auto lo = [&](int k) { return std::min(runs[k].first, runs[k].second); };
    auto hi = [&](int k) { return std::max(runs[k].first, runs[k].second); };
    // Two pieces clash when they overlap by more than 0.5 and share neither an upper nor a lower
    // end. Runs 0..10 and 10..20 do not clash, since 10 < 9.5 is false.
    auto clash = [&](int a, int b) {
      bool overlap = lo(a) < hi(b) - 0.5 && lo(b) < hi(a) - 0.5;
      bool share = std::fabs(runs[a].first - runs[b].first) < 0.5 ||
                   std::fabs(runs[a].second - runs[b].second) < 0.5;
      return overlap && !share;
    };
    for (int a = 0; a < n; a++)
      for (int b = a + 1; b < n; b++)
        if (track[a] == track[b]) {
          EXPECT_FALSE(clash(a, b)) << round << ": " << a << " " << b;
        }
    std::vector<int> seq(n);
    for (int i = 0; i < n; i++) seq[i] = i;
    // Must order ties exactly as Plain does; another order of equal widths could give other tracks
    // and fail the exact comparison.
    std::stable_sort(seq.begin(), seq.end(), [&](int a, int b) { return hi(a) - lo(a) > hi(b) - lo(b); });
    std::vector<std::vector<int>> onTrack;
    std::vector<int> ref(n);
    for (int k : seq) {
      size_t t = 0;
      while (t < onTrack.size() &&
             std::any_of(onTrack[t].begin(), onTrack[t].end(), [&](int o) { return clash(k, o); }))
        t++;
      // No existing track accepts the piece, so it opens the next one; the number of tracks opened
      // must therefore equal rows.
      if (t == onTrack.size()) onTrack.emplace_back();
      onTrack[t].push_back(k);
      ref[k] = static_cast<int>(t);
    }
    EXPECT_EQ(track, ref) << round;
    EXPECT_EQ(rows, static_cast<int>(onTrack.size())) << round;
  }
}

TEST(PlainTracksTest, SameInputSameTracks) {
  std::vector<std::pair<double, double>> runs;
  // Runs i and i + 113 share an upper end and runs i and i + 97 share a lower one, so the repeated
  // packing includes many shared ends.
  for (int i = 0; i < 300; i++) runs.push_back({static_cast<double>(i * 7 % 113), 200.0 + i * 13 % 97});
  std::vector<int> a, b;
  Plain(runs, a);
  Plain(runs, b);
  EXPECT_EQ(a, b);
}

TEST(PlainTracksTest, Helpers) {
  EXPECT_EQ(distinct({3, 1, 3, 2, 1}), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(insertSorted({1, 4}, 3), (std::vector<int32_t>{1, 3, 4}));
  // A value already in the list is not inserted again.
  EXPECT_EQ(insertSorted({1, 4}, 4), (std::vector<int32_t>{1, 4}));
}

}  // namespace
}  // namespace quilan::layout
