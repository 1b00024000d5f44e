/*
 * Checks the built glyph and colour tables, mainly at the places where a numbering starts, ends or
 * skips a fixed glyph.
 */
#include "clix/mosaic/mosaic.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace kelvo::mosaic {
namespace {

TEST(Mosaic, Octants) {
  auto o = buildOctants();
  EXPECT_EQ(o[3], 0x1FB82u);
  EXPECT_EQ(o[4], 0x1CD00u);
  EXPECT_EQ(o[85], 0x258Cu);
  // The last numbered pattern: 26 fixed entries leave 230 of 256, and 0x1CD00 + 229 is 0x1CDE5.
  EXPECT_EQ(o[254], 0x1CDE5u);
  EXPECT_EQ(o[0], U' ');
  EXPECT_EQ(o, tables().octantGlyphs);
}

TEST(Mosaic, Sextants) {
  const auto& s = tables().sextantGlyphs;
  EXPECT_EQ(s[1], 0x1FB00u);
  EXPECT_EQ(s[62], 0x1FB3Bu);
  EXPECT_EQ(s[21], 0x258Cu);
  // Pattern 21 has a fixed glyph and uses up no number, so 20 and 22 get neighbouring ones.
  EXPECT_EQ(s[20], 0x1FB13u);
  EXPECT_EQ(s[22], 0x1FB14u);
}

TEST(Mosaic, CoverageShapesAndStrings) {
  const auto& t = tables();
  EXPECT_EQ(t.glyphCoverage.at(" "), 0.0);
  EXPECT_EQ(t.glyphCoverage.at(base::utf8::Encode(0x2588)), 1.0);
  EXPECT_EQ(t.glyphCoverage.at(base::utf8::Encode(0x258C)), 0.5);
  EXPECT_DOUBLE_EQ(t.glyphCoverage.at(base::utf8::Encode(0x1CD00)), 1.0 / 8);
  EXPECT_TRUE(t.glyphStringTables[0].empty());
  EXPECT_EQ(t.glyphStringTables[4].size(), 256u);
  EXPECT_EQ(t.glyphStringTables[1][1], "\u2580");
  EXPECT_EQ(t.shapes.at(0x1FB00), (shape{2, 3, 1}));
  // The mask is the pattern itself: 4 has one bit set out of eight, hence the coverage of 1/8
  // above.
  EXPECT_EQ(t.shapes.at(0x1CD00), (shape{2, 4, 4}));
  EXPECT_FALSE(t.shapes.contains(0x258C));
  EXPECT_FALSE(t.shapes.contains(U' '));
}

TEST(Mosaic, LinearAndPalette) {
  const auto& t = tables();
  EXPECT_EQ(t.toLinear[0], 0.0f);
  EXPECT_EQ(t.toLinear[255], 1.0f);
  EXPECT_EQ(t.xtermPalette[0], (clix::RGBA{0, 0, 0, 0xff}));
  EXPECT_EQ(t.xtermPalette[215], (clix::RGBA{0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(t.xtermPalette[216], (clix::RGBA{8, 8, 8, 0xff}));
  // The last of the 24 greys: 8 + 10 * 23 = 238, or 0xee.
  EXPECT_EQ(t.xtermPalette[239], (clix::RGBA{0xee, 0xee, 0xee, 0xff}));
  EXPECT_EQ(t.xtermPalette[1], (clix::RGBA{0, 0, 0x5f, 0xff}));
}

}  // namespace
}  // namespace kelvo::mosaic
