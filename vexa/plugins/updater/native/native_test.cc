/*
 * Checks the prompt's rules without a window or a session. Release notes go through the real
 * Markdown parser first, so the direction, marker and gap cases run on the block trees it builds.
 * The colour and size cases compare with literal values, which pins the constants in native.cc:
 * changing a padding or a colour there means changing the expectation here.
 */
#include "vexa/plugins/updater/native/native.h"

#include <gtest/gtest.h>

namespace vexa::updater::native {
namespace {

using markdown::Parse;

TEST(NativeTest, NotesDirectionFromTheFirstLetter) {
  // The rows reach the first letter by different paths: through a list item, past digits, an emoji
  // and a dash, inside a code span, and through a quote into bold text. Without a letter the
  // search gives -1, which counts as left to right.
  const std::pair<const char*, bool> rows[] = {
      {"שלום עולם", true},
      {"- مرحبا", true},
      {"2.0 🎉 — עדכון", true},
      {"Update: تحديث", false},
      {"`code` first, then عربي", false},
      {"12345 !?", false},
      {"", false},
      {"> **ܫܠܡܐ**", true},
  };
  for (auto [src, want] : rows) EXPECT_EQ(rightToLeft(Parse(src)), want) << src;
}

TEST(NativeTest, SizesMarkersAndGaps) {
  EXPECT_FLOAT_EQ(headingSize(13, 1), 16);
  EXPECT_FLOAT_EQ(headingSize(13, 2), 14);
  EXPECT_FLOAT_EQ(headingSize(13, 5), headingSize(13, 3)) << "level 5 sized as 3";
  EXPECT_FLOAT_EQ(headingSize(0, 1), 16) << "no font size: 13";

  // A numbered list that began at 7 counts from 1; bullets change with depth, then stay.
  auto list = Parse("7. a\n   - b\n     - c\n       - d\n8. e");
  // The parser must keep both numbered items in one list, or the item index would not stand for
  // the position.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(marker(list[0].Ordered, 0, 0), "1.");
  EXPECT_EQ(marker(list[0].Ordered, 1, 0), "2.");
  EXPECT_EQ(marker(false, 0, 0), "•");
  EXPECT_EQ(marker(false, 0, 1), "◦");
  EXPECT_EQ(marker(false, 0, 2), "▪");
  EXPECT_EQ(marker(false, 0, 5), "▪");

  auto doc = Parse("# Title\n\nfirst\n\nsecond\n\n## Next");
  ASSERT_EQ(doc.size(), 4u);
  std::vector<float> gaps;
  for (size_t i = 0; i < doc.size(); i++) gaps.push_back(blockGap(doc, i, false));
  // In order: the first block, a paragraph under a heading, a paragraph after a paragraph, and a
  // heading after a paragraph.
  EXPECT_EQ(gaps, (std::vector<float>{0, 4, 8, 12}));
  EXPECT_EQ(blockGap(doc, 2, true), 0) << "blocks in a list item stand without gaps";
}

TEST(NativeTest, Colours) {
  ui::Theme dark = theme(ui::DarkTheme());
  ui::Theme light = theme(ui::LightTheme());
  EXPECT_EQ(dark.Background, ui::Hex("#1e1e1e"));
  EXPECT_EQ(light.Background, ui::Hex("#ececec"));
  EXPECT_EQ(panel(dark), ui::Hex("#141414"));
  EXPECT_EQ(panel(light), ui::Hex("#ffffff"));
  // 255 * 0.25 = 63.75 rounds to 64, and 255 * 0.55 = 140.25 to 140.
  EXPECT_EQ(light.Selection.A, 64);
  EXPECT_EQ(light.Focus.A, 140);
  EXPECT_EQ(dark.Border, (ui::Color{255, 255, 255, 38}));
  EXPECT_EQ(light.AccentHover, ui::Hex("#007aff").Mix(ui::Color{0, 0, 0, 255}, 0.08f));
  EXPECT_EQ(light.FontSize, ui::LightTheme().FontSize) << "the rest stays";
}

TEST(NativeTest, FitSize) {
  // Body 60 high, "skip" 120 wide aside, two main buttons 180 wide, buttons 24 high.
  EXPECT_EQ(fitSize(60, 120, 24, 180, 24, false), std::make_pair(380, 134));
  // The body needs 18 + 20.2 + 12 + 24 + 20 = 94.2, but the icon raises that to 94 + 24 + 20 =
  // 138. Without it, 94.2 rounds up to 95.
  EXPECT_EQ(fitSize(20.2f, 0, 0, 84, 24, true), std::make_pair(124, 138)) << "the icon's 94-point minimum";
  EXPECT_EQ(fitSize(20.2f, 0, 0, 84, 24, false), std::make_pair(124, 95));
}

}  // namespace
}  // namespace vexa::updater::native
