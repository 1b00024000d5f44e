/*
 * Checks chart curves in two ways. The first tests compare slopes, segments and path commands with
 * values worked out by hand, including gaps, lone points and lists of unequal length. The last one
 * generates 300 series, has d3-shape draw the same series in Node, and compares both results
 * command by command. Before that comparison, both sides become lists of a letter with its
 * numbers, and differences that don't change the drawn shape are removed.
 */
#include "vexa/ui/chart/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "vexa/ui/nodejs_test.h"

namespace vexa::ui::chart {
namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

std::vector<Point> points(std::initializer_list<Point> l) { return l; }

TEST(UIChart, MonotoneSlopes) {
  auto a = points({{0, 0}, {1, 1}, {2, 1}});
  EXPECT_EQ(monotoneSlope(a[0], a[1], a[2]), 0) << "a flat step stays flat";
  auto segs = curve(a, CurveMonotone);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_TRUE(segs[0].cubic);
  // The first segment has slope 1 and the inner tangent is 0, so the end slope is (3·1 - 0) / 2 =
  // 1.5; a third of the width adds 0.5.
  EXPECT_FLOAT_EQ(segs[0].c1.Y, 0.5f) << "end slope 1.5 over a third";
  EXPECT_FLOAT_EQ(segs[1].c1.X, 4.0f / 3);
  EXPECT_FLOAT_EQ(segs[1].c2.X, 5.0f / 3);
  EXPECT_EQ(segs[1].c1.Y, 1);
  EXPECT_EQ(segs[1].c2.Y, 1) << "end slope 0: never above 1";
  EXPECT_EQ(segs[1].to, (Point{2, 1}));

  auto b = points({{0, 0}, {1, 1}, {2, 2}});
  EXPECT_FLOAT_EQ(monotoneSlope(b[0], b[1], b[2]), 1);
  for (const segment& s : curve(b, CurveMonotone)) {
    // On y = x every tangent is 1, so the control points must lie on the line too.
    EXPECT_FLOAT_EQ(s.c1.Y, s.c1.X) << "the straight line";
    EXPECT_FLOAT_EQ(s.c2.Y, s.c2.X);
  }
  struct tc {
    Point a, b, c;
    float want;
  } cases[] = {
      {{0, 0}, {1, 2}, {2, 0}, 0},          // a peak
      {{0, 0}, {0, 1}, {1, 2}, 0},          // equal x
      {{0, 0}, {1, 1}, {3, 5}, 4.0f / 3},   // p = 4/3: 2·min(1, 2, 2/3)
      {{0, 4}, {1, 2}, {2, 1}, -2 * 0.75f}, // falling: |p| / 2 = 0.75 is the least
  };
  // In the falling case the slopes are -2 and -1 and p is -1.5, so the size is 2·0.75 = 1.5 and
  // the sign comes from the first slope.
  for (const tc& c : cases) EXPECT_FLOAT_EQ(monotoneSlope(c.a, c.b, c.c), c.want) << c.b.X << "," << c.b.Y;
}

TEST(UIChart, StepsAndShortRuns) {
  auto p = points({{0, 0}, {1, 1}});
  struct tc {
    Curve k;
    std::vector<Point> want;
  } cases[] = {
      {CurveStepAfter, {{1, 0}, {1, 1}}},
      {CurveStepBefore, {{0, 1}, {1, 1}}},
      {CurveStep, {{0.5f, 0}, {0.5f, 1}, {1, 1}}},
      {CurveMonotone, {{1, 1}}},  // two points: one straight segment
      {CurveLinear, {{1, 1}}},
      {Curve(9), {{1, 1}}},
  };
  for (const tc& c : cases) {
    auto segs = curve(p, c.k);
    ASSERT_EQ(segs.size(), c.want.size()) << int(c.k);
    for (size_t i = 0; i < segs.size(); i++) {
      EXPECT_FALSE(segs[i].cubic);
      EXPECT_EQ(segs[i].to, c.want[i]) << int(c.k) << " " << i;
    }
  }
  // A single point has nothing to connect to, whatever the curve.
  EXPECT_TRUE(curve(points({{3, 3}}), CurveMonotone).empty());
}

TEST(UIChart, LinesSplitAtGaps) {
  Rect r{10, 20, 100, 50};
  // ys has five values, so the last two of xs go unused. The gap at index 2 leaves the runs 0 to 1
  // and 3 to 4.
  std::vector<float> xs{0, 0.25f, 0.5f, 0.75f, 1, 2, 3}, ys{0, 1, nan, 0.5f, 0.5f};
  Path p = Line(r, xs, ys, CurveLinear);
  const auto& c = p.cmds();
  ASSERT_EQ(c.size(), 4u) << "two runs of two; the extra x values are ignored";
  EXPECT_EQ(c[0].op, pathMove);
  EXPECT_EQ(c[0].pts[0], (Point{10, 70}));
  EXPECT_EQ(c[1].op, pathLine);
  EXPECT_EQ(c[1].pts[0], (Point{35, 20}));
  EXPECT_EQ(c[2].op, pathMove);
  // 10 + 0.75·100 = 85, and 20 + 0.5·50 = 45.
  EXPECT_EQ(c[2].pts[0], (Point{85, 45}));
  EXPECT_EQ(c[3].pts[0], (Point{110, 45}));

  Path q;
  // Gives the path a command, a dash and a cap that the reset must clear.
  q.MoveTo(1, 1).Dash(0, 3).Cap(CapButt);
  LineInto(q, r, xs, std::vector<float>{nan, 1, nan}, CurveMonotone);
  ASSERT_EQ(q.cmds().size(), 1u) << "a lone point is a lone move";
  EXPECT_TRUE(q.dash().empty()) << "the path is reset first";
  EXPECT_EQ(q.cap(), CapRound);
}

TEST(UIChart, AreaTracesTheBottomBackwards) {
  Rect r{0, 0, 100, 100};
  std::vector<float> xs{0, 0.5f, 1}, hi{0.5f, 1, 0.75f};
  Path a = Area(r, xs, std::nullopt, hi, CurveMonotone);
  const auto& c = a.cmds();
  // Move, two cubics on top, a line down, two cubics back along the bottom, close.
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[0].pts[0], (Point{0, 50}));
  EXPECT_EQ(c[3].op, pathLine);
  EXPECT_EQ(c[3].pts[0], (Point{100, 100})) << "no lo: the bottom edge";
  // The third point of a cubic is its end, so the way back passes x = 50 and then reaches 0.
  EXPECT_EQ(c[4].pts[2], (Point{50, 100}));
  EXPECT_EQ(c[5].pts[2], (Point{0, 100}));
  EXPECT_EQ(c[5].pts[0].Y, 100) << "the flat bottom stays flat";
  EXPECT_EQ(c[6].op, pathClose);

  std::vector<float> lo{0.25f, 0, 0.5f};
  Path b = Area(r, xs, lo, hi, CurveMonotone);
  const auto& d = b.cmds();
  ASSERT_EQ(d.size(), 7u);
  // The lower series in rectangle coordinates: 0.25 maps to 75, 0 to 100 and 0.5 to 50. This curve
  // runs left to right, so the path's first cubic on the way back is its last segment reversed.
  auto bottom = curve(points({{0, 75}, {50, 100}, {100, 50}}), CurveMonotone);
  EXPECT_EQ(d[4].op, pathCubic);
  EXPECT_EQ(d[4].pts[0], bottom[1].c2) << "controls swapped";
  EXPECT_EQ(d[4].pts[1], bottom[1].c1);
  EXPECT_EQ(d[4].pts[2], (Point{50, 100}));
  EXPECT_EQ(d[5].pts[2], (Point{0, 75}));

  std::vector<float> one{0.5f};
  Path e = Area(r, one, std::nullopt, one, CurveStep);
  // One point gives a move, a line to the bottom edge and a close, with no curve segments in
  // between.
  ASSERT_EQ(e.cmds().size(), 3u) << "a degenerate closed path";
  EXPECT_EQ(e.cmds()[2].op, pathClose);
  EXPECT_TRUE(Area(r, xs, std::vector<float>{}, hi, CurveLinear).cmds().empty()) << "lo given but empty";
}

// The reference: npm's d3-shape drawing into d3-path, one path string per series.
struct cmd {
  char op;
  std::vector<double> v;
};

// A letter starts a command and the numbers after it are added to that command, so the string must
// begin with a letter.
std::vector<cmd> parse(const std::string& s) {
  std::vector<cmd> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // The cast is needed because isalpha is undefined for negative char values.
    if (std::isalpha(static_cast<unsigned char>(c))) {
      out.push_back({c, {}});
      i++;
      continue;
    }
    if (c == ',' || c == ' ') {
      i++;
      continue;
    }
    size_t used = 0;
    // Reads the whole number, including an exponent, so the e in 1e-7 is not taken for a command.
    double v = std::stod(s.substr(i), &used);
    out.back().v.push_back(v);
    i += used;
  }
  return out;
}

std::vector<cmd> ours(const Path& p) {
  std::vector<cmd> out;
  for (const pathCmd& c : p.cmds()) {
    switch (c.op) {
      case pathMove: out.push_back({'M', {c.pts[0].X, c.pts[0].Y}}); break;
      case pathLine: out.push_back({'L', {c.pts[0].X, c.pts[0].Y}}); break;
      case pathCubic:
        out.push_back({'C', {c.pts[0].X, c.pts[0].Y, c.pts[1].X, c.pts[1].Y, c.pts[2].X, c.pts[2].Y}});
        break;
      default: out.push_back({'Z', {}});
    }
  }
  return out;
}

// Drops a line's end point when the next line continues straight on from it (our steps pass
// through every data point, d3's skip those that lie on a horizontal run), and the close that
// d3 puts after a lone move of a line.
std::vector<cmd> normal(std::vector<cmd> c, bool line) {
  std::vector<cmd> out;
  for (size_t i = 0; i < c.size(); i++) {
    if (line && c[i].op == 'Z' && i > 0 && c[i - 1].op == 'M') continue;
    if (c[i].op == 'L' && !out.empty() && i + 1 < c.size() && c[i + 1].op == 'L') {
      // Compares with the last point kept, not the last one read, so a row of points on one
      // straight stretch drops out one after another.
      const auto& p = out.back().v;
      double px = p[p.size() - 2], py = p[p.size() - 1];
      double qx = c[i].v[0], qy = c[i].v[1], sx = c[i + 1].v[0], sy = c[i + 1].v[1];
      double cross = (qx - px) * (sy - qy) - (qy - py) * (sx - qx);
      double dot = (qx - px) * (sx - qx) + (qy - py) * (sy - qy);
      // A cross product near 0 means the three points lie on one line, and a positive dot product
      // means the direction is kept. From (0, 0) through (1, 0) to (2, 0) the middle point goes; a
      // line that doubles back, or a repeated point, stays.
      if (std::fabs(cross) < 1e-6 && dot > 0) continue;
    }
    out.push_back(c[i]);
  }
  return out;
}

// A fixed seed gives the same series on every run, so a series index in a failure message can be
// reproduced.
struct rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Yields 0 to n - 1; n must be positive.
  int below(int n) { return int(next() % uint64_t(n)); }
  // Multiples of 1/64: exact in float and double, so both sides map the same numbers.
  float frac() { return float(below(65)) / 64; }
};

// One generated input. For an area, y holds the upper series.
struct series {
  bool area = false, withLo = false;
  Curve k = CurveLinear;
  Rect r;
  std::vector<float> x, y, lo;
};

const char* curveName(Curve k) {
  switch (k) {
    case CurveMonotone: return "monotoneX";
    case CurveStep: return "step";
    case CurveStepAfter: return "stepAfter";
    case CurveStepBefore: return "stepBefore";
    default: return "linear";
  }
}

std::string json(const std::vector<float>& v) {
  std::ostringstream o;
  o << std::setprecision(10) << '[';
  for (size_t i = 0; i < v.size(); i++) {
    if (i) o << ',';
    // JSON has no NaN, so a gap is sent as null.
    if (std::isnan(v[i])) o << "null";
    else o << v[i];
  }
  o << ']';
  return o.str();
}

TEST(UIChartReference, CurvesAgreeWithD3) {
  // d3-shape brings the d3-path it draws into.
  ui::testing::nodeReference ref;
  NEED_NODE_REFERENCE(ref, "d3-shape", "3.2.0");

  rng g{46};
  std::vector<series> all;
  const Curve kinds[] = {CurveLinear, CurveMonotone, CurveStep, CurveStepAfter, CurveStepBefore};
  for (int i = 0; i < 300; i++) {
    series s;
    s.area = i % 2 == 1;
    s.withLo = s.area && g.below(2) == 0;
    // Neighbouring pairs share a curve, so each kind is used for lines and for areas alike.
    s.k = kinds[(i / 2) % 5];
    s.r = {float(g.below(50)), float(g.below(50)), float(50 + g.below(300)), float(20 + g.below(200))};
    int n = 1 + g.below(12);
    float x = 0;
    for (int j = 0; j < n; j++) {
      x += float(1 + g.below(4)) / 16;  // rising: d3 treats equal x apart (as infinite slopes)
      bool gap = g.below(10) == 0;
      // A gap always blanks y, and about one time in three x as well, so both tests for missing
      // values are exercised.
      s.x.push_back(gap && g.below(3) == 0 ? nan : x);
      s.y.push_back(gap ? nan : g.frac());
      if (s.withLo) s.lo.push_back(g.below(15) == 0 ? nan : g.frac() / 2);
    }
    // The extra x has no y beside it and must be ignored.
    if (g.below(6) == 0) s.x.push_back(1);  // a longer x list
    all.push_back(s);
  }

  std::ostringstream in;
  in << std::setprecision(10) << '[';
  for (size_t i = 0; i < all.size(); i++) {
    const series& s = all[i];
    if (i) in << ',';
    in << "{\"kind\":\"" << (s.area ? "area" : "line") << "\",\"curve\":\"" << curveName(s.k) << "\",\"r\":["
       << s.r.X << ',' << s.r.Y << ',' << s.r.W << ',' << s.r.H << "],\"x\":" << json(s.x)
       << (s.area ? ",\"hi\":" : ",\"y\":") << json(s.y);
    if (s.withLo) in << ",\"lo\":" << json(s.lo);
    in << '}';
  }
  in << ']';
  // All series go through a single run of the script, which is read back as one line per series in
  // the same order.
  std::string out = ref.run("d3_curves.mjs", in.str());
  ASSERT_FALSE(out.empty());
  std::istringstream lines(out);
  int nanRuns = 0;
  for (size_t i = 0; i < all.size(); i++) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "series " << i;
    const series& s = all[i];
    Path p = s.area ? Area(s.r, s.x, s.withLo ? std::optional<std::span<const float>>(s.lo) : std::nullopt, s.y, s.k)
                    : Line(s.r, s.x, s.y, s.k);
    // Both sides are normalised the same way, because either may hold points that the other leaves
    // out.
    std::vector<cmd> want = normal(parse(line), !s.area), got = normal(ours(p), !s.area);
    // Each run starts with a move, so this counts runs over all series.
    for (const cmd& c : got) nanRuns += c.op == 'M';
    ASSERT_EQ(got.size(), want.size()) << "series " << i << " (" << curveName(s.k) << ") d3: " << line;
    for (size_t j = 0; j < got.size(); j++) {
      ASSERT_EQ(got[j].op, want[j].op) << "series " << i << " command " << j << " d3: " << line;
      ASSERT_EQ(got[j].v.size(), want[j].v.size());
      for (size_t k = 0; k < got[j].v.size(); k++) {
        // The tolerance covers float arithmetic here against double precision in d3.
        EXPECT_NEAR(got[j].v[k], want[j].v[k], 2e-3) << "series " << i << " command " << j << " d3: " << line;
      }
    }
  }
  // More runs than series is possible only if at least one series was split.
  EXPECT_GT(nanRuns, int(all.size())) << "gaps split some series into several runs";
}

}  // namespace
}  // namespace vexa::ui::chart
