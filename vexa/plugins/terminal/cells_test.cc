/*
 * Checks how the terminal view turns a font, a scale and the fed text into cells, colours and
 * cached rows of drawable pieces. The fixture tests open a terminal, then lay out or paint its
 * view and read the view's fields directly: layout sets the cell size and grid, paint fills the
 * row cache from the screen, and shaping goes through a cache of glyph groups. Layout has to come
 * before anything that depends on the cell size. Two plain tests cover the contrast search and the
 * shape cache's eviction without a terminal.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

using CellLayout = ViewTest;

TEST_F(CellLayout, CellSizeBaselinePaddingAndGridFollowTheFontAndScale) {
  open();
  for (float scale : {1.0f, 1.25f, 2.0f}) {
    // The rectangle is in points, while cell size, offsets and grid are in device pixels, so the
    // expectations below multiply by the scale before rounding.
    v->layout({0, 0, 400, 300}, scale);
    uiFont regular = v->fonts[0];
    fontMetrics m = metricsOf(fixtureText(), regular);
    float widest = 0;
    std::u32string ascii;
    for (char32_t c = ' '; c <= '~'; ++c) ascii.push_back(c);
    // The cell is as wide as the widest printable ASCII advance, so a font that is not monospaced
    // still fits its letters.
    for (const text::Glyph& g : shapeLine(fixtureText(), ascii, regular)) widest = std::max(widest, g.Advance);
    ASSERT_GT(widest, 0);
    // The 0.05 keeps a hair of excess from costing a whole pixel: 6.02 points at scale 1 becomes
    // 5.97 and rounds up to 6, where a bare ceil would give 7.
    int cw = static_cast<int>(std::ceil(widest * scale - 0.05f));
    int ch = static_cast<int>(std::ceil((m.Ascent + m.Descent + m.LineGap) * scale - 0.05f));
    EXPECT_EQ(v->cellW, cw) << scale;
    EXPECT_EQ(v->cellH, ch) << scale;
    // Whatever height the cell has beyond ascent plus descent is split evenly above and below the
    // text.
    EXPECT_EQ(v->baseline, static_cast<int>(std::round(m.Ascent * scale + (ch - (m.Ascent + m.Descent) * scale) / 2)));
    EXPECT_EQ(v->ox, static_cast<int>(std::round(6 * scale)));
    EXPECT_EQ(v->oy, static_cast<int>(std::round(4 * scale)));
    EXPECT_EQ(v->cols, (static_cast<int>(std::round(400 * scale)) - 2 * v->ox) / cw);
    EXPECT_EQ(v->rows, (static_cast<int>(std::round(300 * scale)) - 2 * v->oy) / ch);
  }
  // DejaVu Sans Mono at 10 points: 6.02 points wide.
  v->layout({0, 0, 400, 300}, 1);
  EXPECT_EQ(v->cellW, 6);
}

TEST_F(CellLayout, LineHeightWeightsAndPaddingChoices) {
  Options o;
  o.Font.Weight = 50;
  o.Font.LineHeight = 1.5;
  o.Padding = {0, 2};
  open(o);
  v->layout({0, 0, 400, 300}, 2);
  fontMetrics m = metricsOf(fixtureText(), v->fonts[0]);
  EXPECT_EQ(v->cellH, static_cast<int>(std::ceil((m.Ascent + m.Descent + m.LineGap) * 1.5f * 2 - 0.05f)));
  // The fonts are indexed by variant: bold adds 1 and italic adds 2. A weight of 50 is raised to
  // 100, and bold stays at 700 beside it.
  EXPECT_EQ(v->fonts[0].Weight, 100);
  EXPECT_EQ(v->fonts[2].Weight, 100);
  EXPECT_EQ(v->fonts[1].Weight, 700);
  EXPECT_EQ(v->fonts[3].Weight, 700);
  EXPECT_TRUE(v->fonts[2].Italic && v->fonts[3].Italic && !v->fonts[1].Italic);
  EXPECT_EQ(v->ox, 0);
  EXPECT_EQ(v->oy, 4);
  // Narrower than twice the padding: still one cell.
  v->layout({0, 0, 1, 3}, 2);
  // The width is 2 pixels, less than a cell, and the height is 6 pixels minus 8 of padding, which
  // is negative; both counts are held at 1.
  EXPECT_EQ(v->cols, 1);
  EXPECT_EQ(v->rows, 1);

  // Ends the first terminal by hand so that the same test can open a second one with other
  // options; the framework calls TearDown once more at the end.
  TearDown();
  Options heavy;
  heavy.Font.Weight = 700;
  heavy.Padding = {-3, 0.25};
  open(heavy);
  v->layout({0, 0, 400, 300}, 2);
  // Bold has to stand out from a regular weight that is already 700, so it moves up to 900.
  EXPECT_EQ(v->fonts[1].Weight, 900);
  EXPECT_EQ(v->ox, 0);
  // A negative padding counts as zero, and 0.25 points at scale 2 is half a pixel, which rounds up
  // to 1.
  EXPECT_EQ(v->oy, 1);
}

// A font size or line height from a config file can be any figure: the cells stay countable.
TEST_F(CellLayout, AbsurdFontFiguresStillGiveCells) {
  Options o;
  o.Font.Size = 1e30f;
  o.Font.LineHeight = 1e30f;
  open(o);
  v->layout({0, 0, 400, 300}, 2);
  EXPECT_GT(v->cellW, 1);
  EXPECT_GT(v->cellH, v->cellW);
  EXPECT_EQ(v->cols, 1);
  EXPECT_EQ(v->rows, 1);
}

TEST_F(CellLayout, AFontChangeEmptiesTheCachesAndZoomCounts) {
  open();
  ui::Rect r = fit(20, 4);
  paint(r);
  EXPECT_FALSE(v->lines.empty());
  int w = v->cellW;
  t->zoom(10, false);  // 20 points
  v->layout(r, 1);
  EXPECT_TRUE(v->lines.empty());
  // Glyphs shaped at the old size would be drawn wrongly in the new cells, so the shape cache has
  // to go along with the rows.
  EXPECT_EQ(v->shaped.size(), 0u);
  EXPECT_GT(v->cellW, w);
  int cols = v->cols;
  v->layout(r, 1);  // same key: nothing rebuilt, grid recomputed
  EXPECT_EQ(v->cols, cols);
}

// A style and a minimum contrast to resolve, with the colours expected. hasBg is false where the
// background is the default one, although bg still holds that colour.
struct resolveCase {
  const char* name;
  vt::Style style;
  float contrast;
  ui::Color fg, bg;
  bool hasBg;
};

TEST_F(CellLayout, ResolveColoursStyles) {
  open();
  v->colors.Foreground = {200, 200, 200};
  v->colors.Background = {10, 20, 30};
  v->colors.Palette[1] = {205, 0, 0};
  const ui::Color defFg = rgb(200, 200, 200), defBg = rgb(10, 20, 30);
  vt::Style inverse;
  inverse.Inverse = true;
  vt::Style faint;
  faint.Faint = true;
  // The first figure selects the kind of colour: 1 takes the palette entry named by the second
  // figure, 2 takes the RGB triple.
  faint.FG = {1, 1, {}};
  vt::Style direct;
  direct.FG = {2, 0, {1, 2, 3}};
  direct.BG = {1, 1, {}};
  resolveCase cases[] = {
      {"default", {}, 0, defFg, defBg, false},
      {"inverse with defaults", inverse, 0, defBg, defFg, true},
      {"faint palette", faint, 0, ui::Color{205, 0, 0, 128}, defBg, false},
      {"direct on palette", direct, 0, rgb(1, 2, 3), rgb(205, 0, 0), true},
  };
  for (const resolveCase& c : cases) {
    v->contrast = c.contrast;
    resolved r = v->resolve(c.style);
    EXPECT_EQ(r.fg, c.fg) << c.name;
    EXPECT_EQ(r.bg, c.bg) << c.name;
    EXPECT_EQ(r.hasBg, c.hasBg) << c.name;
    EXPECT_EQ(r.inverse, c.style.Inverse) << c.name;
  }
  vt::Style bold;
  bold.Bold = true;
  bold.Italic = true;
  bold.Underline = 3;
  bold.UnderlineColor = {2, 0, {9, 9, 9}};
  resolved r = v->resolve(bold);
  // Bold (1) plus italic (2), the same numbering as the view's fonts.
  EXPECT_EQ(r.variant, 3);
  EXPECT_EQ(r.underline, 3);
  EXPECT_TRUE(r.hasUl);
  EXPECT_EQ(r.ul, rgb(9, 9, 9));
}

TEST(Contrast, BisectsTowardWhiteOrBlack) {
  auto ratio = [](ui::Color a, ui::Color b) {
    float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
  };
  ui::Color fg = rgb(90, 90, 90), bg = rgb(60, 60, 60);
  // Already enough: unchanged.
  EXPECT_EQ(contrasted(rgb(250, 250, 250), bg, 4.5f), rgb(250, 250, 250));
  // A ratio of 1 holds for any pair, because the lighter luminance is the numerator, so nothing is
  // changed.
  EXPECT_EQ(contrasted(fg, bg, 1), fg);
  ui::Color got = contrasted(fg, bg, 4.5f);
  EXPECT_GE(ratio(got, bg), 4.5f);
  EXPECT_GT(got.R, fg.R);  // a dark background pulls toward white
  // The bisection's answer: 8 halvings, so the amount is a multiple of 1/256 and one step less
  // would not reach the ratio.
  float amount = (static_cast<float>(got.R) - 90) / (255 - 90);
  // Channels hold whole numbers, so the amount read back from red is only approximate and is
  // snapped to the nearest 1/256.
  float step = std::round(amount * 256) / 256;
  EXPECT_LT(ratio(fg.Mix(rgb(255, 255, 255), step - 1.0f / 256), bg), 4.5f);
  // Toward black on a light background, and the target itself when the ratio cannot be met.
  ui::Color dark = contrasted(rgb(200, 200, 200), rgb(230, 230, 230), 3);
  EXPECT_LT(dark.R, 200);
  // Black on white reaches only 1.05 / 0.05 = 21, so 30 can't be met and the search ends at its
  // target. Mid grey is pulled to black, the dark background below to white.
  EXPECT_EQ(contrasted(rgb(128, 128, 128), rgb(128, 128, 128), 30), rgb(0, 0, 0));
  EXPECT_EQ(contrasted(rgb(40, 40, 40), rgb(30, 30, 30), 30), rgb(255, 255, 255));
  // Faint halves the alpha and leaves the channels alone, so a fully transparent colour stays
  // transparent.
  EXPECT_EQ(faint(rgb(1, 2, 3)).A, 128);
  EXPECT_EQ(faint(ui::Color{1, 2, 3, 0}).A, 0);
}


TEST_F(CellLayout, RowsSplitIntoSpansDecorationsBoxesAndRuns) {
  open();
  ui::Rect r = fit(30, 3);
  // By column: ab on red at 0 and 1, a plain space, underlined cd at 3 and 4, struck x at 5, an
  // inverse space at 6, the two line characters at 7 and 8, the wide character at 9 and 10, and
  // the bar at 11.
  t->Feed("\x1b[41mab\x1b[0m \x1b[4;31mcd\x1b[0m\x1b[9mx\x1b[0m\x1b[7m \x1b[0m\u2500\u2504\u4e2d|");
  paint(r);
  ASSERT_EQ(v->cols, 30);
  const rowCache& l = v->lines.at(0);
  ASSERT_EQ(l.bgs.size(), 2u);
  EXPECT_EQ(l.bgs[0].x0, 0);
  EXPECT_EQ(l.bgs[0].x1, 2);
  EXPECT_FALSE(l.bgs[0].cursor);
  // The lone inverse cell keeps its mark.
  EXPECT_EQ(l.bgs[1].x0, 6);
  EXPECT_TRUE(l.bgs[1].cursor);
  ASSERT_EQ(l.decos.size(), 2u);
  EXPECT_EQ(l.decos[0].kind, decoSingle);
  EXPECT_EQ(l.decos[0].x0, 3);
  EXPECT_EQ(l.decos[0].x1, 5);
  EXPECT_EQ(l.decos[1].kind, decoStrike);
  // ─ is a box cell, ┄ comes from the font.
  ASSERT_EQ(l.boxes.size(), 1u);
  EXPECT_EQ(l.boxes[0].x, 7);
  EXPECT_EQ(l.boxes[0].r, U'\u2500');
  // 中 is wide at column 9; its spacer is skipped.
  ASSERT_EQ(l.wide.size(), 1u);
  EXPECT_EQ(l.wide[0], 9);
  EXPECT_FALSE(l.filled);
  bool sawWide = false, sawBar = false;
  for (const glyphRun& run : l.runs) {
    for (size_t i = 0; i < run.cols.size(); ++i) {
      if (run.cols[i] == 9) sawWide = true;
      if (run.cols[i] == 11) sawBar = true;
      EXPECT_NE(run.cols[i], 10);
    }
  }
  EXPECT_TRUE(sawWide);
  EXPECT_TRUE(sawBar);
}

TEST_F(CellLayout, ASpaceJoinsTheRunBeforeIt) {
  open();
  ui::Rect r = fit(20, 2);
  t->Feed("\x1b[31ma\x1b[32m \x1b[31mb\x1b[32m cd   ");
  paint(r);
  const rowCache& l = v->lines.at(0);
  // A space has no ink, so its differing foreground doesn't split a run; only the green c at
  // column 4 starts a new one.
  ASSERT_EQ(l.runs.size(), 2u);
  ui::Color red = rgb(v->colors.Palette[1].R, v->colors.Palette[1].G, v->colors.Palette[1].B);
  EXPECT_EQ(l.runs[0].c, red);
  // a, the green space and b in one red run; the space after b joins it too but, trailing,
  // is not shaped.
  EXPECT_EQ(l.runs[0].cols, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(l.runs[1].cols, (std::vector<uint16_t>{4, 5}));
  // Glyph positions are in points and cellW in device pixels, hence the division.
  float cw = static_cast<float>(v->cellW) / v->scale;
  EXPECT_NEAR(l.runs[1].glyphs[0].X, 4 * cw, 0.5f);
}

TEST_F(CellLayout, BoxCharactersKeepTheirColourUnderMinimumContrast) {
  Options o;
  o.MinimumContrast = 7;
  open(o);
  ui::Rect r = fit(10, 2);
  // Dark blue text on the dark default background.
  t->Feed("\x1b[38;2;20;20;90mA\u256c\u2588B");
  paint(r);
  const rowCache& l = v->lines.at(0);
  ASSERT_EQ(l.boxes.size(), 2u);
  // Box and block characters have to join up with their neighbours in the colour the program
  // chose, so only text is adjusted for contrast.
  EXPECT_EQ(l.boxes[0].c, rgb(20, 20, 90));
  EXPECT_EQ(l.boxes[1].c, rgb(20, 20, 90));
  ASSERT_FALSE(l.runs.empty());
  EXPECT_NE(l.runs[0].c, rgb(20, 20, 90));
  // The contrast in force changed: every row is built again.
  int built = v->rowsBuilt;
  paint(r);
  EXPECT_EQ(v->rowsBuilt, built);
  t->SetMinimumContrast(1);
  paint(r);
  // The counter is cumulative, so one full rebuild adds exactly the number of cached rows.
  EXPECT_EQ(v->rowsBuilt, built + static_cast<int>(v->lines.size()));
  EXPECT_EQ(v->lines.at(0).runs[0].c, rgb(20, 20, 90));
}

TEST_F(CellLayout, WideGroupsShrinkAndNarrowOnesCentre) {
  Options o;
  o.Font.Family = "DejaVu Sans";
  open(o);
  v->layout({0, 0, 400, 100}, 2);
  float cw = static_cast<float>(v->cellW) / v->scale;
  rowCache line;
  std::vector<text::Glyph> plain = v->shape(U"MW", 0, 1);
  ASSERT_EQ(plain.size(), 2u);
  // The factor that would squeeze the pair into one cell: a pair spanning 1.6 cells gives 0.625.
  float f = cw / (plain[1].X + plain[1].Advance - plain[0].X);
  ASSERT_LT(f, 0.95f);
  // Two glyphs in one cell: far wider than its room, shaped again smaller.
  const uint16_t cols2[] = {3, 3};
  // The second glyph has the same column and no width of its own, so both share the room of a
  // single cell.
  const uint8_t widths2[] = {1, 0};
  v->shapeRun(line, U"MW", cols2, widths2, rgb(1, 1, 1), 0);
  ASSERT_EQ(line.runs.size(), 1u);
  const glyphRun& shrunk = line.runs[0];
  ASSERT_EQ(shrunk.glyphs.size(), 2u);
  // The smaller shaping is cached under its own scale, which never drops below one half.
  EXPECT_TRUE(v->shaped.has(U"MW", 0, std::max(f, 0.5f)));
  float width = shrunk.glyphs[1].X + shrunk.glyphs[1].Advance - shrunk.glyphs[0].X;
  EXPECT_LT(width, 1.2f * cw);
  EXPECT_NEAR(shrunk.glyphs[0].X + width / 2, 3 * cw + cw / 2, 0.3f);
  // A narrow letter is centred in its cell, not shaped again.
  const uint16_t cols1[] = {5};
  const uint8_t widths1[] = {1};
  v->shapeRun(line, U"i", cols1, widths1, rgb(1, 1, 1), 0);
  const text::Glyph& i = line.runs[1].glyphs[0];
  EXPECT_LT(i.Advance, cw * 0.95f);
  // The spare width is halved on each side: with a cell of 10 and an advance of 4, column 5 starts
  // at 50 and the letter at 53.
  EXPECT_NEAR(i.X, 5 * cw + (cw - i.Advance) / 2, 0.01f);
}

TEST(ShapeCache, TheEntryAfterCapacityEvictsTheLeastRecent) {
  shapeCache c;
  auto key = [](int i) { return std::u32string(1, static_cast<char32_t>(0x4E00 + i)); };
  for (int i = 0; i < 4096; ++i) c.add(key(i), 0, 1, {});
  EXPECT_EQ(c.size(), 4096u);
  ASSERT_NE(c.find(key(0), 0, 1), nullptr);  // now the most recent
  // Without the lookup above, key 0 would be the oldest entry; now key 1 is, and it makes room for
  // the 4097th.
  c.add(key(4096), 0, 1, {});
  EXPECT_EQ(c.size(), 4096u);
  EXPECT_TRUE(c.has(key(0), 0, 1));
  EXPECT_FALSE(c.has(key(1), 0, 1));
  EXPECT_TRUE(c.has(key(4096), 0, 1));
  // Variant and scale are part of the key.
  EXPECT_EQ(c.find(key(2), 1, 1), nullptr);
  // The same text under another variant or scale is a miss, while the next line shows that the
  // original entry is still there.
  EXPECT_EQ(c.find(key(2), 0, 2), nullptr);
  EXPECT_NE(c.find(key(2), 0, 1), nullptr);
}

}  // namespace
}  // namespace vexa::terminal
