// Rings: ring sizes, who goes on a ring and who flies out, and the order of the phases.

#include <gtest/gtest.h>

#include <cmath>

#include "lumorance/host.h"
#include "lumorance/rings.h"

namespace lumorance {
namespace {

// Makes rows of letters, each shifted by one from the row above: block(2, 3) is "abc", then "bcd".
// There are no blanks, so the character count is exactly rows times cols.
std::string block(int rows, int cols) {
  std::string s;
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) s += char('a' + (r + c) % 26);
    s += '\n';
  }
  return s;
}

// Recomputes the share that Build compares with 0.25. An empty circle counts as 0, so it reads as
// a reason to stop as well.
double onCanvasShare(const Canvas& cv, int radius) {
  auto points = FindCoordsOnCircle(cv.Center, radius, radius * ringsCoordsPerRadius, true);
  int in = 0;
  for (Coord p : points) in += cv.CoordIsInCanvas(p) ? 1 : 0;
  return points.empty() ? 0 : double(in) / double(points.size());
}

TEST(RingsTest, GapsAndRadii) {
  auto e = NewHostEngine("abc", {.Width = 80, .Height = 24}, 1, 0.05);
  Rings fx(DefaultRingsConfig());
  ASSERT_TRUE(fx.Build(*e));
  const auto& rings = fx.rings();
  ASSERT_GT(rings.size(), 3u);
  for (size_t i = 0; i < rings.size(); i++) {
    // 24 x 0.1 = 2.4 rounds to a gap of 2, which puts the radii at 1, 3, 5 and so on.
    EXPECT_EQ(rings[i].radius, 1 + 2 * int(i));
    EXPECT_EQ(rings[i].ringGap, 2);
    EXPECT_EQ(rings[i].origin, e->terminal.canvas.Center);
    EXPECT_EQ(rings[i].ringColor, DefaultRingsConfig().RingColors[i % 3]);
  }
  // Build must have stopped for a reason: the next radius either reaches the canvas width or has
  // less than a quarter of its points on the canvas.
  const int next = rings.back().radius + 2;
  EXPECT_TRUE(next >= 80 || onCanvasShare(e->terminal.canvas, next) < 0.25);
  EXPECT_GE(onCanvasShare(e->terminal.canvas, rings.back().radius), 0.25);

  struct {
    double ringGap;
    int gap;
  } cases[] = {{0.1, 2} /* 25 x 0.1 = 2.5 */, {0.012, 1} /* 0.3 */};
  for (const auto& tc : cases) {
    auto cfg = DefaultRingsConfig();
    cfg.RingGap = tc.ringGap;
    auto g = NewHostEngine("abc", {.Width = 80, .Height = 25}, 1, 0.05);
    Rings gfx(cfg);
    ASSERT_TRUE(gfx.Build(*g));
    EXPECT_EQ(gfx.rings()[0].ringGap, tc.gap);
    EXPECT_EQ(gfx.rings()[1].radius - gfx.rings()[0].radius, tc.gap);
  }

  // A gap past the canvas makes one ring and is kept at the canvas's longer side; no number, 1.
  for (auto [ringGap, gap] : {std::pair{1e300, 80}, std::pair{HUGE_VAL, 80}, std::pair{std::nan(""), 1}}) {
    auto cfg = DefaultRingsConfig();
    cfg.RingGap = ringGap;
    auto g = NewHostEngine("abc", {.Width = 80, .Height = 25}, 1, 0.05);
    Rings gfx(cfg);
    ASSERT_TRUE(gfx.Build(*g));
    EXPECT_EQ(gfx.rings()[0].ringGap, gap) << ringGap;
    // A gap of 80 takes the radius from 1 straight to 81, past the loop's limit. With a gap of 1
    // more rings fit, so the count is not checked there.
    if (gap > 1) {
      EXPECT_EQ(gfx.rings().size(), 1u) << ringGap;
    }
  }

  // Ring colours are picked modulo the list's size, so an empty list has to be refused before any
  // ring is made.
  auto cfg = DefaultRingsConfig();
  cfg.RingColors.clear();
  auto bad = NewHostEngine("abc", {}, 1, 0.05);
  EXPECT_EQ(Rings(cfg).Build(*bad).error().Message(), "rings: RingColors needs at least one colour");
}

TEST(RingsTest, OddRingsTurnTheOtherWay) {
  // Radii 1 and 2 ask for 7 and 14 points, so 120 characters leave neither of the two rings empty.
  auto e = NewHostEngine(block(6, 20), {.Width = 40, .Height = 12}, 1, 0.05);
  Rings fx(DefaultRingsConfig());
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_GE(fx.rings().size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    const ringsRing& ring = fx.rings()[i];
    const auto& points = i == 1 ? ring.clockwise : ring.counterClockwise;
    EXPECT_EQ(ring.clockwise, std::vector<Coord>(ring.counterClockwise.rbegin(), ring.counterClockwise.rend()));
    for (size_t slot = 0; slot < ring.characters.size(); slot++) {
      Character* c = ring.characters[slot];
      for (size_t k = 0; k < points.size(); k++) {
        const Path* p = c->motion.GetPath(std::to_string(k));
        ASSERT_NE(p, nullptr);
        // Each character's path "0" is its own slot and later paths step on from there, so
        // neighbours stay one point apart as they turn.
        EXPECT_EQ(p->Waypoints.front().coord, points[(slot + k) % points.size()]);
        EXPECT_EQ(p->Speed, ring.rotationSpeed);
      }
    }
  }
}

TEST(RingsTest, SurplusFliesOutAndBackAndOneCycle) {
  auto cfg = DefaultRingsConfig();
  // A single cycle visits each phase once, so the recorded list can be compared exactly.
  cfg.SpinDisperseCycles = 1;
  cfg.SpinDuration = 20;
  cfg.DisperseDuration = 20;
  auto e = NewHostEngine(block(4, 12), {.Width = 12, .Height = 4}, 1, 0.05);
  Rings fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_FALSE(fx.nonRingChars().empty());
  size_t onRings = 0;
  for (const ringsRing& r : fx.rings()) onRings += r.characters.size();
  // 4 rows of 12 make 48: no character is lost or counted twice.
  EXPECT_EQ(onRings + fx.nonRingChars().size(), 48u);
  for (Character* c : fx.nonRingChars()) ASSERT_NE(c->motion.GetPath("external"), nullptr);

  std::vector<ringsPhase> phases = {fx.phase()};
  bool surplusHidden = false;
  int calls = 0;
  while (fx.Advance(*e)) {
    // Bounds the loop, so an effect that does not finish fails the test instead of hanging it.
    ASSERT_LT(++calls, 5000);
    // The call that enters ringsPhaseComplete still returns true, so that phase is recorded before
    // the loop ends.
    if (fx.phase() != phases.back()) phases.push_back(fx.phase());
    if (fx.phase() == ringsPhaseSpin) {
      // Remembered once seen during the spin, because goHome shows the surplus again and a check
      // after the loop would miss it.
      surplusHidden = surplusHidden || std::none_of(fx.nonRingChars().begin(), fx.nonRingChars().end(),
                                                   [](Character* c) { return c->IsVisible; });
    }
  }
  EXPECT_EQ(phases, (std::vector<ringsPhase>{ringsPhaseStart, ringsPhaseDisperse, ringsPhaseSpin, ringsPhaseFinal,
                                             ringsPhaseComplete}));
  EXPECT_TRUE(surplusHidden);
  // Ring characters and surplus alike must end up visible and at their place in the text.
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_TRUE(c->IsVisible);
    EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
  }
}

}  // namespace
}  // namespace lumorance
