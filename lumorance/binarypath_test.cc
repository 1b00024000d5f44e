/*
 * Checks the effect on a host engine with fixed seeds. Most checks read what Build leaves behind:
 * how many groups may travel at once, the digits of a character and the shape of the stair paths.
 * The last test also steps Advance to its end on empty text and looks at the error for an empty
 * colour list.
 */
#include "lumorance/binarypath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(BinaryPathTest, GroupsAndDigits) {
  // At the default share of 0.08, 100 characters allow 8 groups, while 10 give 0.8, which is
  // raised to 1.
  for (auto [count, groups] : {std::pair{100, 8}, std::pair{10, 1}}) {
    auto e = NewHostEngine(std::string(size_t(count), 'x'), {.Width = 120, .Height = 6}, 1, 0.05);
    BinaryPath fx(DefaultBinaryPathConfig());
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_EQ(fx.maxActiveGroups(), groups) << count;
  }
  // A share past the whole text lets every group travel at once; one that is no number, one.
  for (auto [share, all] : {std::pair{1e300, true}, std::pair{1e10, true}, std::pair{HUGE_VAL, true},
                            std::pair{std::nan(""), false}, std::pair{-1e300, false}}) {
    auto e = NewHostEngine(std::string(100, 'x'), {.Width = 120, .Height = 6}, 1, 0.05);
    auto cfg = DefaultBinaryPathConfig();
    cfg.ActiveBinaryGroups = share;
    BinaryPath fx(cfg);
    ASSERT_TRUE(fx.Build(*e));
    if (all) {
      EXPECT_GE(fx.maxActiveGroups(), 100) << share;
    } else {
      EXPECT_EQ(fx.maxActiveGroups(), 1) << share;
    }
  }
  struct Case {
    // 65 needs seven bits and is padded to eight, the euro sign needs 14 and gets no padding, and
    // a space still has a group of its own.
    std::string text, digits;
  } cases[] = {{"A", "01000001"}, {"\u20ac", "10000010101100"}, {" ", "00100000"}};
  for (const Case& c : cases) {
    auto e = NewHostEngine(c.text, {.Width = 40, .Height = 12}, 2, 0.05);
    BinaryPath fx(DefaultBinaryPathConfig());
    ASSERT_TRUE(fx.Build(*e));
    ASSERT_EQ(fx.pendingReps().size(), 1u);
    const binaryRepresentation& rep = *fx.pendingReps()[0];
    std::string got;
    for (Character* d : rep.binaryCharacters) got += d->InputSymbol;
    EXPECT_EQ(got, c.digits);
  }
}

TEST(BinaryPathTest, StairPathsStartOffTheCanvasAndStepAtMostFourColumns) {
  auto e = NewHostEngine("abc\ndef\nghi", {.Width = 60, .Height = 20}, 7, 0.05);
  BinaryPath fx(DefaultBinaryPathConfig());
  ASSERT_TRUE(fx.Build(*e));
  const Canvas& cv = e->terminal.canvas;
  for (const binaryRepresentation* rep : fx.pendingReps()) {
    // One digit is enough, as all digits of a group get the same waypoints.
    Character* d = rep->binaryCharacters.front();
    Path* p = d->motion.GetPath(d->motion.activePath);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->Waypoints.empty());
    EXPECT_FALSE(cv.CoordIsInCanvas(p->Waypoints.front().coord));
    EXPECT_EQ(p->Waypoints.back().coord, rep->inputCoord);
    // The last move is left out because stairPath may cover all that remains in one straight line,
    // past the four column cap.
    for (size_t i = 1; i + 1 < p->Waypoints.size(); i++) {
      Coord a = p->Waypoints[i - 1].coord, b = p->Waypoints[i].coord;
      if (a.Row == b.Row) {
        EXPECT_LE(std::abs(a.Column - b.Column), 4);
      }
    }
  }
}

TEST(BinaryPathTest, EmptyTextGivesTwoFramesAndEmptyColoursFail) {
  auto e = NewHostEngine("", {.Width = 20, .Height = 6}, 1, 0.05);
  BinaryPath fx(DefaultBinaryPathConfig());
  ASSERT_TRUE(fx.Build(*e));
  // The first call passes through both phases and completes; the second is the extra closing
  // frame.
  EXPECT_TRUE(fx.Advance(*e));
  EXPECT_TRUE(fx.Advance(*e));
  EXPECT_FALSE(fx.Advance(*e));

  auto cfg = DefaultBinaryPathConfig();
  cfg.BinaryColors.clear();
  auto e2 = NewHostEngine("x", {}, 1, 0.05);
  EXPECT_EQ(BinaryPath(cfg).Build(*e2).error().Message(), "binarypath: BinaryColors needs at least one colour");
}

}  // namespace
}  // namespace lumorance
