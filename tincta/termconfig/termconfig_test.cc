/*
 * Spot-checks the first, fifth and last entries of the table, including the opaque alpha from
 * ParseHex.
 */
#include "tincta/termconfig/termconfig.h"

#include <gtest/gtest.h>

namespace tincta {
namespace {

TEST(TermConfig, XtermBaseColours) {
  const auto& x = termconfig::xterm();
  EXPECT_EQ(x[0], (RGBA{0, 0, 0, 255}));
  EXPECT_EQ(x[4], (RGBA{0, 0, 0xee, 255}));
  EXPECT_EQ(x[7], (RGBA{0xe5, 0xe5, 0xe5, 255}));
}

}  // namespace
}  // namespace tincta
