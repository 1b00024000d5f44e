#include "internal/dravo/preview/zoom.h"

#include <gtest/gtest.h>

namespace dravo::preview {
namespace {

TEST(Zoom, FitZoomAndClamp) {
  imageZoom z{.w = 4000, .h = 3000, .boxW = 400, .boxH = 300};
  EXPECT_FLOAT_EQ(z.fit(), 0.1f);
  imageZoom small{.w = 40, .h = 30, .boxW = 400, .boxH = 300};
  EXPECT_FLOAT_EQ(small.fit(), 1);  // never enlarged
  imageZoom noBox{.w = 40, .h = 30};
  EXPECT_FLOAT_EQ(noBox.fit(), 1);
  // Doubling at the centre keeps the centre.
  z.zoom(2, -1, -1);
  EXPECT_FLOAT_EQ(z.scale, 0.2f);
  EXPECT_FLOAT_EQ(z.cx, 2000);
  EXPECT_FLOAT_EQ(z.cy, 1500);
  // Zooming at the top-left corner keeps the picture point under it: the corner stays put
  // and the centre moves towards it (then the clamp holds it off the edge).
  z.zoom(2, 0, 0);
  EXPECT_FLOAT_EQ(z.scale, 0.4f);
  EXPECT_FLOAT_EQ(z.cx, 2000 - 200 / 0.2f + 200 / 0.4f);
  EXPECT_FLOAT_EQ(z.cy, 1500 - 150 / 0.2f + 150 / 0.4f);
  // Panning past an edge stops with the edge at the box's side.
  z.pan(-100000, 100000);
  EXPECT_FLOAT_EQ(z.cx, 200 / 0.4f);
  EXPECT_FLOAT_EQ(z.cy, 3000 - 150 / 0.4f);
  // At most 32 times; zooming out to or below the fit goes back to fit mode.
  z.zoom(1000, -1, -1);
  EXPECT_FLOAT_EQ(z.scale, 32);
  z.zoom(0.001f, -1, -1);
  EXPECT_FLOAT_EQ(z.scale, 0);
  EXPECT_FLOAT_EQ(z.cx, 2000);
  z.zoom(3, -1, -1);
  z.zoom(0, 10, 10);
  EXPECT_FLOAT_EQ(z.scale, 0);
  z.zoom(1, -1, -1);
  EXPECT_FLOAT_EQ(z.scale, 0);  // at the fit already
  EXPECT_FLOAT_EQ(z.cx, 2000);
  z.pan(10, 10);  // fit mode: nothing
  EXPECT_FLOAT_EQ(z.cx, 2000);
}

TEST(Zoom, DoubleClickShowsActualPixels) {
  // A picture shown at 25 %: the click shows it at 100 % around the clicked point.
  imageZoom z{.w = 1600, .h = 1200, .boxW = 400, .boxH = 300};
  ASSERT_FLOAT_EQ(z.fit(), 0.25f);
  z.doubleClick(100, 75);
  EXPECT_FLOAT_EQ(z.scale, 1);
  // The point under the click was picture pixel (400, 300); it is still under it.
  EXPECT_FLOAT_EQ(z.cx + (100 - 200) / 1.0f, 400);
  EXPECT_FLOAT_EQ(z.cy + (75 - 150) / 1.0f, 300);
  z.doubleClick(0, 0);
  EXPECT_FLOAT_EQ(z.scale, 0);
  // A picture narrower than the box stays centred on that axis while zoomed.
  imageZoom tall{.w = 100, .h = 1000, .boxW = 400, .boxH = 300};
  tall.zoom(2, -1, -1);
  tall.pan(500, 0);
  EXPECT_FLOAT_EQ(tall.cx, 50);
}

TEST(Zoom, StepsAndScrolls) {
  EXPECT_EQ(gifStepTarget(-1, 1, 5), 1);  // forward from playing: the second frame
  EXPECT_EQ(gifStepTarget(-1, -1, 5), 4);
  EXPECT_EQ(gifStepTarget(4, 1, 5), 0);
  EXPECT_EQ(gifStepTarget(2, 0, 5), 0);
  EXPECT_FLOAT_EQ(scrollZoom(20, true), 0.9f);
  EXPECT_FLOAT_EQ(scrollZoom(3, false), 0.8f);
  EXPECT_FLOAT_EQ(scrollZoom(-3, false), 1.25f);
}

}  // namespace
}  // namespace dravo::preview
