/*
 * Checks the scaler by drawing hand-made images and comparing target pixels with values worked out
 * beforehand, together with a few of the colour constants.
 */
#include "clix/clix.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvo::clix {
namespace {

TEST(ScaleBilinear, OnePixelFillsAll) {
  Image src = Image::New(Model::kNRGBA, {0, 0, 1, 1});
  src.pix = {10, 200, 30, 255};
  Image dst = Image::New(Model::kRGBA, {0, 0, 10, 10});
  ScaleBilinear(dst, dst.bounds, src, src.bounds, false);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) EXPECT_EQ(dst.At(x, y), (RGBA{10, 200, 30, 255}));
  }
}

// The source starts at (5, 5), so a read that did not subtract the bounds would miss its three
// bytes. At equal sizes the far weights are 0, so colours come through unblended.
TEST(ScaleBilinear, PalettedSource) {
  Image src = Image::New(Model::kPaletted, {5, 5, 8, 6});
  src.palette = {{255, 0, 0, 255}, {0, 0, 0, 0}};
  src.pix = {0, 1, 7};  // red, the transparent entry, an index past the palette
  Image dst = Image::New(Model::kRGBA, {0, 0, 3, 1});
  ScaleBilinear(dst, dst.bounds, src, src.bounds, false);
  EXPECT_EQ(dst.At(0, 0), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(dst.At(1, 0), (RGBA{}));
  EXPECT_EQ(dst.At(2, 0), (RGBA{}));
  EXPECT_EQ(src.pix.size(), 3u);
}

// The ratio is 2.5, so target columns 0 and 1 sample at 0.75 and 3.25. The target starts zeroed,
// so a pixel left undrawn would lower the count.
TEST(ScaleBilinear, LargeDownscaleTouchesEveryPixel) {
  Image src = Image::New(Model::kRGBA, {0, 0, 4000, 3000});
  std::fill(src.pix.begin(), src.pix.end(), 0xff);
  Image dst = Image::New(Model::kRGBA, {0, 0, 1600, 1200});
  ScaleBilinear(dst, dst.bounds, src, src.bounds, false);
  EXPECT_EQ(std::count(dst.pix.begin(), dst.pix.end(), 0xff), static_cast<long>(dst.pix.size()));
}

TEST(ScaleBilinear, ClippedDestinationKeepsSamples) {
  Image src = Image::New(Model::kRGBA, {0, 0, 4, 1});
  for (int x = 0; x < 4; ++x) src.Set(x, 0, RGBA{static_cast<uint8_t>(x * 60), 0, 0, 255});
  Image full = Image::New(Model::kRGBA, {0, 0, 8, 1});
  ScaleBilinear(full, full.bounds, src, src.bounds, false);
  Image part = Image::New(Model::kRGBA, {0, 0, 5, 1});
  // Three columns fall left of the target, so its column 0 is scaled column 3: 0.75 * 60 + 0.25 *
  // 120 = 75 in both images.
  ScaleBilinear(part, {-3, 0, 5, 1}, src, src.bounds, false);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(part.At(x, 0), full.At(x + 3, 0)) << x;
  EXPECT_EQ(full.At(0, 0).R, 0);
  EXPECT_EQ(full.At(7, 0).R, 180);
}

TEST(ScaleBilinear, OverComposes) {
  Image src = Image::New(Model::kNRGBA, {0, 0, 1, 1});
  src.pix = {255, 0, 0, 128};
  Image dst = Image::New(Model::kRGBA, {0, 0, 2, 2});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) dst.Set(x, y, RGBA{0, 0, 255, 255});
  // Alpha 128 widens to 32896, which leaves 32639 of the blue: 32896 >> 8 is 128 for red and 32639
  // >> 8 is 127 for blue.
  ScaleBilinear(dst, dst.bounds, src, src.bounds, true);
  RGBA p = dst.At(1, 1);
  EXPECT_EQ(p.A, 255);
  EXPECT_EQ(p.R, 128);
  EXPECT_EQ(p.B, 127);
  Image same = dst;
  ScaleBilinear(dst, {0, 0, 0, 2}, src, src.bounds, true);  // empty: nothing drawn
  EXPECT_EQ(dst.pix, same.pix);
}

TEST(Colours, Constants) {
  EXPECT_EQ(xtermBasic[4], (RGBA{0, 0, 0xee, 0xff}));
  EXPECT_EQ(xtermBasic[12], (RGBA{0x5c, 0x5c, 0xff, 0xff}));
  EXPECT_EQ(XTermFg, xtermBasic[7]);
}

}  // namespace
}  // namespace kelvo::clix
