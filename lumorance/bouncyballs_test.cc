/*
 * Runs the effect on a host engine and watches it from outside, through character visibility and
 * coordinates. One test follows a whole run from Build to the last Advance; the other covers empty
 * text and the two lists that Build refuses when empty.
 */
#include "lumorance/bouncyballs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(BouncyBallsTest, RowsReleaseBottomFirstInBoundedGroups) {
  auto e = NewHostEngine("abcdefgh\nijk\nlmnopqrstu", {.Width = 30, .Height = 24}, 9, 0.05);
  BouncyBalls fx(DefaultBouncyBallsConfig());
  ASSERT_TRUE(fx.Build(*e));
  Terminal& t = e->terminal;
  EXPECT_EQ(t.canvas.Top, 24);
  for (Character* c : t.InputCharacters) {
    EXPECT_FALSE(c->IsVisible);
    EXPECT_EQ(c->motion.CurrentCoord.Column, c->InputCoord.Column);
    // The start row is Top times a factor from 1 to 1.5, cut to an integer: 24 at the least and 35
    // at the most.
    EXPECT_GE(c->motion.CurrentCoord.Row, 24);
    EXPECT_LE(c->motion.CurrentCoord.Row, 35);
  }
  // Every ball of a lower row is released before any of a higher one, at most 6 a call.
  std::vector<int> releasedRows;
  std::set<Character*> seen;
  int calls = 0;
  while (fx.Advance(*e)) {
    ASSERT_LT(++calls, 3000);
    size_t before = seen.size();
    for (Character* c : t.InputCharacters) {
      // insert reports true only the first time, so each character is recorded once, on the call
      // that reveals it.
      if (c->IsVisible && seen.insert(c).second) releasedRows.push_back(c->InputCoord.Row);
    }
    ASSERT_LE(seen.size() - before, 6u);
  }
  // Checked before the order, because a list with missing characters could still be sorted.
  ASSERT_EQ(releasedRows.size(), t.InputCharacters.size());
  EXPECT_TRUE(std::is_sorted(releasedRows.begin(), releasedRows.end()));
  for (Character* c : t.InputCharacters) EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
}

TEST(BouncyBallsTest, EmptyTextAndEmptyLists) {
  auto e = NewHostEngine("", {.Width = 10, .Height = 3}, 1, 0.05);
  BouncyBalls fx(DefaultBouncyBallsConfig());
  ASSERT_TRUE(fx.Build(*e));
  // No characters means no rows and nothing active, so the very first call reports the end.
  EXPECT_FALSE(fx.Advance(*e));

  auto noColours = DefaultBouncyBallsConfig();
  noColours.BallColors.clear();
  auto noSymbols = DefaultBouncyBallsConfig();
  noSymbols.BallSymbols.clear();
  auto e2 = NewHostEngine("x", {}, 1, 0.05);
  EXPECT_EQ(BouncyBalls(noColours).Build(*e2).error().Message(), "bouncyballs: BallColors needs at least one colour");
  EXPECT_EQ(BouncyBalls(noSymbols).Build(*e2).error().Message(), "bouncyballs: BallSymbols needs at least one symbol");
}

}  // namespace
}  // namespace lumorance
