/*
 * Pins the results of the peek helpers for link text and for sizes, with no files or display
 * needed.
 */
#include "internal/dravo/preview/peek.h"

#include <gtest/gtest.h>

namespace dravo::preview {
namespace {

TEST(Peek, Links) {
  EXPECT_EQ(stripLineSuffix("diagram.png:12:3"), "diagram.png");
  EXPECT_EQ(stripLineSuffix("diagram.png:12"), "diagram.png");
  // At most two groups are removed, so the first of three stays.
  EXPECT_EQ(stripLineSuffix("a.png:1:2:3"), "a.png:1");
  EXPECT_EQ(stripLineSuffix("a.png:"), "a.png:");
  EXPECT_EQ(stripLineSuffix("12:3"), "12");
  EXPECT_TRUE(peekable("diagram.png:12:3"));
  EXPECT_TRUE(peekable("photo.JPG"));
  EXPECT_TRUE(peekable("dir.d/x.webp"));
  EXPECT_FALSE(peekable("notes.txt"));
  EXPECT_FALSE(peekable("picture.svg"));
  EXPECT_FALSE(peekable("png"));
  EXPECT_FALSE(peekable("a.png/"));
  EXPECT_EQ(peekName("shots/photo.JPG"), "photo.JPG");
  EXPECT_EQ(peekName("shots/"), "shots");
  EXPECT_EQ(peekName(""), ".");
  EXPECT_EQ(peekName("///"), "/");
  // The explicit length keeps the NULs in the string: 3 + 1 + 8 + 1 + 5 = 18.
  EXPECT_EQ(remotePeekKey("box", "/home/me", "a.png:3"), std::string("box\0/home/me\0a.png", 18));
}

TEST(Peek, Sizes) {
  auto [w, h] = peekSize(4000, 3000);
  EXPECT_NEAR(w, 346.67, 0.01);
  EXPECT_DOUBLE_EQ(h, 260);
  // 346.67 + 12 rounds to 359, and 260 + 28 is 288.
  EXPECT_EQ(peekFlyout(w, h), (std::pair<int, int>{359, 288}));
  auto [iw, ih] = peekSize(40, 30);
  EXPECT_DOUBLE_EQ(iw, 40);
  EXPECT_DOUBLE_EQ(ih, 30);
  EXPECT_EQ(peekFlyout(iw, ih).first, 150);
  auto [tw, th] = peekSize(10000, 1);
  EXPECT_DOUBLE_EQ(tw, 360);
  // The scale 0.036 would leave a height of 0.036, which is raised to 1.
  EXPECT_DOUBLE_EQ(th, 1);
  EXPECT_EQ(peekSize(0, 5), (std::pair<double, double>{1, 1}));
}

}  // namespace
}  // namespace dravo::preview
