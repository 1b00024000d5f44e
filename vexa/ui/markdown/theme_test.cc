/*
 * Checks the default theme derived from a UI theme and the way partial themes are completed: what
 * counts as unset, which colours follow Text or Muted, and which fields resolve leaves alone.
 */
#include "vexa/ui/markdown/theme.h"

#include <gtest/gtest.h>

namespace vexa::ui::markdown {
namespace {

TEST(MarkdownTheme, FontSizeZeroGivesFourteen) {
  ui::Theme t = ui::LightTheme();
  t.FontSize = 0;
  EXPECT_EQ(DefaultTheme(t).FontSize, 14);
  t.FontSize = 17;
  Theme th = DefaultTheme(t);
  EXPECT_EQ(th.FontSize, 17);
  EXPECT_EQ(th.em(2), 34);
}

TEST(MarkdownTheme, DefaultsFollowTheUITheme) {
  ui::Theme t = ui::DarkTheme();
  t.Radius = 4;
  Theme th = DefaultTheme(t);
  EXPECT_EQ(th.CodeBlockRadius, 6);
  EXPECT_EQ(th.Link, t.Accent);
  EXPECT_EQ(th.Headings[5].Color, t.TextMuted);
  EXPECT_EQ(th.Headings[0].Size, 1.6f);
  EXPECT_EQ(th.Headings[1].Weight, 650);
  // Alpha times 0.07 of an opaque colour: 0.07 * 255 = 17.85, rounded.
  EXPECT_EQ(th.CodeBackground.A, 18);
  EXPECT_EQ(th.CodeBackground.R, t.Text.R);
  // 0.04 * 255 = 10.2, which rounds to 10.
  EXPECT_EQ(th.TableHeader.A, 10);
  EXPECT_TRUE(unset(th.TableStripe));
  EXPECT_EQ(th.Mark, (ui::Color{250, 204, 21, 89}));
  ASSERT_TRUE(th.CodeColors);
}

TEST(MarkdownTheme, OnlyTextRedColoursStrongCodeAndFiveLevels) {
  Theme def = DefaultTheme(ui::LightTheme());
  Theme partial;
  partial.Text = ui::Color{255, 0, 0, 255};
  Theme r = resolve(&partial, def);
  EXPECT_EQ(r.Strong, partial.Text);
  EXPECT_EQ(r.Code, partial.Text);
  for (int i = 0; i < 5; i++) EXPECT_EQ(r.Headings[static_cast<size_t>(i)].Color, partial.Text) << i;
  // The sixth level follows Muted, which the partial theme leaves unset, so the red does not reach
  // it.
  EXPECT_EQ(r.Headings[5].Color, def.Muted);
  EXPECT_EQ(r.Link, def.Link);
  EXPECT_EQ(r.Muted, def.Muted);
  EXPECT_EQ(r.QuoteText, def.Muted);
  EXPECT_EQ(r.FontSize, def.FontSize);
  EXPECT_EQ(r.Headings[2].Size, def.Headings[2].Size);
  EXPECT_EQ(r.CodeColors, def.CodeColors);
}

TEST(MarkdownTheme, TransparentCountsAsUnset) {
  Theme def = DefaultTheme(ui::LightTheme());
  Theme partial;
  partial.CodeBlockBorder = ui::Color{};
  partial.QuoteBar = ui::Color{0, 0, 0, 1};  // an almost invisible black is set
  Theme r = resolve(&partial, def);
  EXPECT_EQ(r.CodeBlockBorder, def.CodeBlockBorder);
  EXPECT_EQ(r.QuoteBar, (ui::Color{0, 0, 0, 1}));
}

TEST(MarkdownTheme, NeverFilledFieldsKeepThePartialValues) {
  Theme def = DefaultTheme(ui::LightTheme());
  // DefaultTheme leaves these three fields unset. Giving them values here is what makes a wrong
  // fill show up.
  def.LinkWeight = 500;
  def.Headings[0].Rule = true;
  def.TableStripe = ui::Color{1, 2, 3, 4};
  Theme partial;
  Theme r = resolve(&partial, def);
  EXPECT_EQ(r.LinkWeight, 0);
  EXPECT_FALSE(r.Headings[0].Rule);
  EXPECT_TRUE(unset(r.TableStripe));
  // A null theme returns a copy of def, which shares its CodeColors pointer and so compares equal.
  EXPECT_EQ(resolve(nullptr, def), def);
  partial.TableMaxColumn = 30;
  // r was resolved before the change, so the column limit is the one difference between the two.
  EXPECT_NE(resolve(&partial, def), r);
}

}  // namespace
}  // namespace vexa::ui::markdown
