// What the painter's ops look like once the CPU renderer has drawn them: icons (turned masks
// in the text atlas), borders and text.

#include <gtest/gtest.h>

#include <array>

#include "vexa/ui/media.h"
#include "vexa/ui/paint_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::paintWindow;
using testing::Text;

using rgba = std::array<int, 4>;

// Pixels are four bytes each, packed row by row with no padding, so w must be the image width in
// device pixels and x, y must lie inside the image.
rgba at(const std::vector<uint8_t>& pix, int w, int x, int y) {
  const uint8_t* p = &pix[(static_cast<size_t>(y) * w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

const rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255}, black{0, 0, 0, 255}, clear{0, 0, 0, 0};

// The left half of its box, so a quarter turn clockwise moves it to the top.
const char* leftHalf = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><rect width="10" height="20"/></svg>)";

TEST(UIPixels, IconsAreTintedAndTurned) {
  SVG s = MustParseSVG(leftHalf);
  // The build lambda captures turn by reference, so a later frame() picks up a new angle without a
  // second window.
  float turn = 0;
  paintWindow win(
      [&](Context& ctx) {
        ctx.Root().Background(Color{255, 255, 255, 255});
        Icon(ctx, s).Absolute().Left(10).Top(10).Size(20, 20).TextColor(Color{255, 0, 0, 255}).Rotate(turn);
      },
      40, 40);
  win.frame();
  auto pix = win.render();
  // The icon's box covers pixels 10 to 29 on both axes, and its filled half covers columns 10 to
  // 19, so (19, 29) is the last filled pixel.
  EXPECT_EQ(at(pix, 40, 12, 20), red);
  EXPECT_EQ(at(pix, 40, 19, 29), red);
  EXPECT_EQ(at(pix, 40, 20, 20), white) << "the right half shows the background";
  EXPECT_EQ(at(pix, 40, 9, 20), white) << "outside the box";
  turn = 90;
  win.frame();
  pix = win.render();
  // The turn is about the box's centre at (20, 20): the filled half now takes rows 10 to 19 across
  // the full width. (25, 12) goes from white to red, and (12, 21) from red to white.
  EXPECT_EQ(at(pix, 40, 25, 12), red) << "the top half after a quarter turn";
  EXPECT_EQ(at(pix, 40, 12, 19), red);
  EXPECT_EQ(at(pix, 40, 25, 25), white);
  EXPECT_EQ(at(pix, 40, 12, 21), white);
}

TEST(UIPixels, BordersAreWholeDevicePixels) {
  paintWindow win(
      [&](Context& ctx) {
        Box(ctx).Left(2).Top(2).Size(20, 20).Background(Color{255, 255, 255, 255}).Border(1, Color{0, 0, 255, 255});
        Box(ctx).Left(30).Top(2).Size(20, 20).Background(Color{255, 255, 255, 255}).Border(0.25f, Color{0, 0, 255, 255}).Radius(3);
      },
      60, 30, 2);
  win.frame();
  auto pix = win.render();
  // The image is in device pixels: 60 points at scale 2 give rows of 120.
  const int w = 120;
  EXPECT_EQ(at(pix, w, 4, 20), blue) << "a 1-point border is 2 pixels at scale 2";
  EXPECT_EQ(at(pix, w, 5, 20), blue);
  EXPECT_EQ(at(pix, w, 6, 20), white);
  // The box starts at pixel 4 and is 40 wide, so column 43 is its last one.
  EXPECT_EQ(at(pix, w, 43, 20), blue);
  EXPECT_EQ(at(pix, w, 3, 20), clear);
  // 0.25 points is half a pixel at scale 2. Row 24 is mid-height, clear of the 6-pixel corner
  // radius.
  EXPECT_EQ(at(pix, w, 60, 24), blue) << "a quarter point is still one pixel";
  EXPECT_EQ(at(pix, w, 61, 24), white);
  EXPECT_EQ(at(pix, w, 60, 4), clear) << "the rounded corner is cut away";
  EXPECT_EQ(at(pix, w, 80, 4), blue) << "the top edge";
}

TEST(UIPixels, TextGlyphsLandOnTheirPixels) {
  paintWindow win(
      [&](Context& ctx) {
        ctx.Root().Background(Color{255, 255, 255, 255});
        Text(ctx, "ab").FontSize(20).TextColor(Color{0, 0, 0, 255}).Underline();
      },
      40, 30);
  win.frame();
  auto pix = win.render();
  // Lines 25 high, the baseline at 2.5 + 16 = 18.5, drawn at 19; glyphs 8 wide, 14 tall, one
  // pixel right of their pens at 0 and 10.
  EXPECT_EQ(at(pix, 40, 1, 5), black);
  EXPECT_EQ(at(pix, 40, 8, 18), black);
  EXPECT_EQ(at(pix, 40, 9, 10), white) << "between the glyphs";
  EXPECT_EQ(at(pix, 40, 11, 10), black);
  EXPECT_EQ(at(pix, 40, 1, 4), white) << "above the glyph";
  EXPECT_EQ(at(pix, 40, 9, 20), black) << "the underline runs under both glyphs, one pixel under the baseline";
  EXPECT_EQ(at(pix, 40, 9, 19), white);
  // Two advances of 10 put the underline on columns 0 to 19, past the last glyph's own edge.
  EXPECT_EQ(at(pix, 40, 19, 20), black);
  EXPECT_EQ(at(pix, 40, 20, 20), white);
}

}  // namespace
}  // namespace vexa::ui
