/*
 * Packs one opaque and one half-transparent picture, tells the chosen format by its leading bytes,
 * and decodes the result to see that the size survives.
 */
#include "internal/dravo/preview/pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vexa/ui/bitmap.h"

namespace dravo::preview {
namespace {

void picture(vexa::scene::Image& img, int w, int h, uint8_t alpha) {
  img.W = w;
  img.H = h;
  img.Pix.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < img.Pix.size(); i += 4) {
    // Colours are fractions of alpha, as premultiplied pixels may not exceed it: alpha 128 gives
    // 96, 64, 32.
    img.Pix[i] = static_cast<uint8_t>(alpha * 3 / 4);
    img.Pix[i + 1] = static_cast<uint8_t>(alpha / 2);
    img.Pix[i + 2] = static_cast<uint8_t>(alpha / 4);
    img.Pix[i + 3] = alpha;
  }
}

TEST(Pack, OpaquePicturesBecomeJPEGOthersPNGAndBothDecodeAgain) {
  struct row {
    uint8_t alpha;
    std::vector<uint8_t> magic;
  } rows[] = {{255, {0xFF, 0xD8, 0xFF}}, {128, {0x89, 'P', 'N', 'G'}}};
  for (const row& r : rows) {
    vexa::scene::Image img;
    // Odd, unequal sides would expose swapped dimensions or a size rounded to whole JPEG blocks.
    picture(img, 37, 21, r.alpha);
    EXPECT_EQ(opaque(img), r.alpha == 255);
    auto bytes = packBytes(img);
    ASSERT_TRUE(bytes) << bytes.error().Message();
    ASSERT_GE(bytes->size(), r.magic.size());
    EXPECT_TRUE(std::equal(r.magic.begin(), r.magic.end(), reinterpret_cast<const uint8_t*>(bytes->data())));
    auto bm = vexa::ui::DecodeBitmap(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    ASSERT_TRUE(bm) << bm.error().Message();
    EXPECT_EQ(bm->Size(), std::make_pair(37, 21));
  }
  // A picture without pixels has to give an error before libjpeg is started.
  vexa::scene::Image none;
  EXPECT_FALSE(encodeJPEG(none, 92));
}

}  // namespace
}  // namespace dravo::preview
