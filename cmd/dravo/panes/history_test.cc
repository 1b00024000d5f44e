// A pane's history text read into styled lines and rows: styles, padding, skipped commands,
// wide and combining characters, the SGR codes and the 256 colours, and the spans of a run.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/tools/copymode.h"
#include "vexa/plugins/terminal/theme.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace vt = vexa::terminal;

// Rows name only the fields they need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Every palette colour tells its index.
vt::Theme testTheme() {
  vt::Theme t;
  // The red channel holds the index plus 100, so entry 1 has 101 and a wrong lookup shows in the
  // failure message. Alpha 255 keeps every entry apart from the unset colour.
  for (size_t i = 0; i < 16; ++i) t.Palette[i] = ui::Color{static_cast<uint8_t>(100 + i), 1, 2, 255};
  t.Foreground = ui::Color{200, 201, 202, 255};
  t.Background = ui::Color{10, 11, 12, 255};
  return t;
}

// Builds the theme anew on each call, so it matches any other testTheme() by value; i must be
// below 16.
ui::Color pal(size_t i) { return testTheme().Palette[i]; }

// Back to UTF-8, so that expected rows can be written as plain literals and failures are readable.
std::vector<std::string> texts(const std::vector<std::u32string>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(base::utf8::FromRunes(r));
  return out;
}

TEST(StyledHistory, Lines) {
  const vt::Theme th = testTheme();
  cellStyle red;
  red.bold = true;
  red.fg = pal(1);
  // Only the background is set: this is what keeps a trailing space from being dropped.
  cellStyle onRed;
  onRed.bg = pal(1);
  cellStyle green;
  green.fg = pal(2);
  // An empty styles list means "not compared"; such a row still checks that there is one style for
  // each character.
  struct row {
    std::string name;
    std::string in;
    std::vector<std::string> lines;
    std::vector<std::vector<cellStyle>> styles;  // checked when not empty
  } rows[] = {
      {"bold red, the plain trailing space dropped", "\x1b[1;31mred \x1b[0m\r\n", {"red"}, {{red, red, red}}},
      {"a trailing space with a background stays", "\x1b[41m   \x1b[0m\r\n", {"   "}, {{onRed, onRed, onRed}}},
      {"cursor forward pads in the current style", "a\x1b[5Cb\x1b[Cc", {"a     b c"}, {}},
      // A broken count pads no more than this, so a hostile history cannot fill memory.
      {"cursor forward pads 4096 cells at most", "a\x1b[2000000000Cb", {"a" + std::string(4096, ' ') + "b"}, {}},
      {"a hyperlink leaves its word", "\x1b]8;;https://x.io\x1b\\word\x1b]8;;\x1b\\\x1b[0m\r\n", {"word"}, {}},
      {"a command ended by BEL is skipped", "\x1b]0;title\aok", {"ok"}, {}},
      {"nothing gives no lines", "", {}, {}},
      {"empty lines count, a trailing one does not", "\r\n\r\nx\r\n", {"", "", "x"}, {}},
      {"wide characters keep their styles, one cell each", "日本\x1b[32m語\x1b[0m\r\n", {"日本語"},
       {{cellStyle{}, cellStyle{}, green}}},
      {"a combining mark is a character of its own", "e\xcc\x81", {"e\xcc\x81"}, {{cellStyle{}, cellStyle{}}}},
      {"the style carries into the next line", "\x1b[32ma\r\nb", {"a", "b"}, {{green}, {green}}},
      {"an unterminated sequence ends the input", "ab\x1b[31", {"ab"}, {}},
      {"an unterminated command ends the input", "ab\x1b]8;;https://x", {"ab"}, {}},
      {"another escape skips one byte", "a\x1b" "7b", {"ab"}, {}},
      {"other control bytes are skipped", "a\tb\x07", {"ab"}, {}},
      {"an invalid byte is one replacement character", "a\xff", {"a\xef\xbf\xbd"}, {}},
      {"a soft-wrapped line stays one line", "abc   def\x1b[0m\r\n", {"abc   def"}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto [lines, styles] = styledLines(r.in, th);
    EXPECT_EQ(texts(lines), r.lines);
    // An assertion that stops the test, because the loop below indexes styles by line number.
    ASSERT_EQ(styles.size(), lines.size());
    // Holds for every row, also after trimming, where a character and its style must go together.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(styles[i].size(), lines[i].size());
    if (!r.styles.empty()) {
      EXPECT_EQ(styles, r.styles);
    }
  }
}

TEST(StyledHistory, Attributes) {
  const vt::Theme th = testTheme();
  // Starts with bold and dim both on, so the rows for "", "0" and "22" show that each of these
  // clears both.
  cellStyle bold;
  bold.bold = true;
  bold.dim = true;
  struct row {
    std::string params;
    cellStyle from;
    // Edits a default style, not a copy of from, so it has to describe the complete result. An
    // empty function expects everything cleared.
    std::function<void(cellStyle&)> want;
  } rows[] = {
      {"", bold, [](cellStyle&) {}},
      {"0", bold, [](cellStyle&) {}},
      {"22", bold, [](cellStyle&) {}},
      {"1;3;4;7;9", {}, [](cellStyle& s) { s.bold = s.italic = s.under = s.reverse = s.strike = true; }},
      {"2", {}, [](cellStyle& s) { s.dim = true; }},
      {"3;23;4;24;7;27;9;29", {}, [](cellStyle&) {}},
      {"31;44", {}, [&](cellStyle& s) {
         // 31 and 44 count from 30 and 40, giving indexes 1 and 4.
         s.fg = pal(1);
         s.bg = pal(4);
       }},
      {"95;104", {}, [&](cellStyle& s) {
         // Bright codes add 8: 95 - 90 + 8 is 13, and 104 - 100 + 8 is 12.
         s.fg = pal(13);
         s.bg = pal(12);
       }},
      {"31;39;41;49", {}, [](cellStyle&) {}},
      {"38;5;196", {}, [](cellStyle& s) { s.fg = ui::Color{255, 0, 0, 255}; }},
      {"38;5;244", {}, [](cellStyle& s) { s.fg = ui::Color{128, 128, 128, 255}; }},
      {"38;2;300;0;0", {}, [](cellStyle& s) { s.fg = ui::Color{44, 0, 0, 255}; }},
      {"38:2::10:20:30", {}, [](cellStyle& s) { s.fg = ui::Color{10, 20, 30, 255}; }},
      {"48;2;1", {}, [](cellStyle& s) { s.bg = ui::Color{1, 0, 0, 255}; }},
      {"48;5;16;1", {}, [](cellStyle& s) {
         // Index 16 is the cube's first colour, an opaque black that must not equal the unset
         // colour. The form ends after the index, so the following 1 is a code of its own and
         // means bold.
         s.bg = ui::Color{0, 0, 0, 255};
         s.bold = true;
       }},
      // An unknown form takes no field, so 7 reads as reverse.
      {"38;7", {}, [](cellStyle& s) { s.reverse = true; }},
      {"58;2;1;2;3;4", {}, [](cellStyle& s) { s.under = true; }},
      {"x;1", {}, [](cellStyle& s) { s.bold = true; }},
      {"5;53;1", {}, [](cellStyle& s) { s.bold = true; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.params);
    cellStyle want;
    r.want(want);
    EXPECT_EQ(applySGR(r.from, r.params, th), want);
  }

  // The values sit at the edges of the ranges: -1 and 256 just outside, 16 and 231 at the ends of
  // the cube, 232 and 255 at the ends of the grey ramp. Index 17 has a last digit of 1, so its
  // blue is 55 + 40 = 95.
  struct idx {
    int i;
    ui::Color want;
  } colors[] = {
      {-1, {}},  {256, {}}, {3, pal(3)}, {16, {0, 0, 0, 255}}, {17, {0, 0, 95, 255}}, {231, {255, 255, 255, 255}},
      {232, {8, 8, 8, 255}}, {255, {238, 238, 238, 255}},
  };
  for (const auto& c : colors) EXPECT_EQ(indexColor(c.i, th), c.want) << c.i;
}

TEST(StyledHistory, Rows) {
  struct row {
    std::string name;
    std::string text;
    int cols;
    std::vector<std::string> rows;
    // True where a row's line goes on in the next row, so the last row of each line has false.
    std::vector<bool> wraps;
  } rows[] = {
      {"cut at the width, an exact fit does not wrap", "abcdef\nxy  \n\n", 3, {"abc", "def", "xy"}, {true, false, false}},
      {"nothing is one empty row", "", 5, {""}, {false}},
      {"a width below one is one", "abc", 0, {"a", "b", "c"}, {true, true, false}},
      {"empty lines inside stay", "a\n\nb", 4, {"a", "", "b"}, {false, false, false}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    wrapped w = wrapRows(r.text, r.cols);
    EXPECT_EQ(texts(w.rows), r.rows);
    EXPECT_EQ(w.wraps, r.wraps);
    // wrapRows leaves the style list empty instead of giving a default style for each character.
    EXPECT_TRUE(w.styles.empty());
  }

  // Styles stay with their characters across the cut.
  const vt::Theme th = testTheme();
  // Green begins at the third character, so a cut at 3 leaves one green cell in the first row and
  // two in the second.
  auto [lines, styles] = styledLines("ab\x1b[32mcde\x1b[0m\r\n", th);
  wrapped w = wrapStyled(lines, styles, 3);
  EXPECT_EQ(texts(w.rows), (std::vector<std::string>{"abc", "de"}));
  EXPECT_EQ(w.wraps, (std::vector<bool>{true, false}));
  // Stops here on a mismatch, since the next lines index both rows.
  ASSERT_EQ(w.styles.size(), 2u);
  EXPECT_EQ(w.styles[0][2].fg, pal(2));
  EXPECT_EQ(w.styles[1][1].fg, pal(2));
  EXPECT_EQ(w.styles[0][0], cellStyle{});

  // With no lines there is still one row, and all three lists have an entry for it.
  wrapped none = wrapStyled({}, {}, 80);
  EXPECT_EQ(none.rows, std::vector<std::u32string>{std::u32string()});
  EXPECT_EQ(none.styles, std::vector<styleRow>{styleRow{}});
  EXPECT_EQ(none.wraps, std::vector<bool>{false});
}

// The anchored rows are the rows wrapStyled cuts from styledLines, and each anchor gives
// its row's styles back.
TEST(StyledHistory, AnchoredRowsMatchTheStyledOnes) {
  // One theme serves both paths, as anchors and styles hold colours resolved through it.
  const vt::Theme th = testTheme();
  struct row {
    const char* what;
    std::string in;
    // Widths are small so that cuts fall inside padding, styled runs and trailing blanks. In the
    // forward row the line has 11 characters, 9 of them up to the last coloured space, which at
    // width 4 gives lengths 4, 4 and 1.
    int cols;
  } rows[] = {
      {"styles across the cut", "ab\x1b[32mcde\x1b[0mfgh\r\nx\n", 3},
      {"a forward run across the cut", "a\x1b[5Cb\x1b[41m  \x1b[0m  \n", 4},
      {"trailing blanks dropped, a coloured one kept", "ab   \nc\x1b[44m \x1b[0m  \n", 2},
      {"commands skipped", "\x1b]0;title\ahe\x1b]7;file://h/x\x1b\\llo\n", 2},
      {"empty lines and no end", "\n\nabc", 80},
      {"nothing", "", 5},
      {"an unfinished sequence ends it", "abc\x1b[3", 2},
      {"wide and combining characters", "日本\x1b[31m語e\xcc\x81\n", 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto [lines, styles] = styledLines(r.in, th);
    // The expected side goes the long way, through full lines and styles; the other side must
    // reach the same rows through anchors alone.
    wrapped want = wrapStyled(lines, styles, r.cols);
    anchoredRows got = historyRows(r.in, th, r.cols);
    // Both sizes are asserted because the loops below index anchors and lens by the same row
    // number.
    ASSERT_EQ(got.anchors.size(), want.rows.size());
    ASSERT_EQ(got.lens.size(), want.rows.size());
    std::vector<std::u32string> text;
    // Uses the length that historyRows reported, so a wrong length shows up as a difference in the
    // text.
    for (size_t y = 0; y < got.anchors.size(); ++y) text.push_back(textAt(r.in, got.anchors[y], got.lens[y]));
    EXPECT_EQ(texts(text), texts(want.rows));
    EXPECT_EQ(got.wraps, want.wraps);
    for (size_t y = 0; y < want.rows.size(); ++y) {
      // The count comes from the expected row. Each anchor starts a fresh walk, so this also shows
      // that it carries the style in force at its row, not just the position.
      EXPECT_EQ(stylesAt(r.in, got.anchors[y], want.rows[y].size(), th), want.styles[y]) << "row " << y;
    }
  }
}

TEST(StyledHistory, Spans) {
  // F and B are passed to span() as the default text and background colours; no theme is involved.
  const ui::Color F{200, 201, 202, 255}, B{10, 11, 12, 255}, red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  struct row {
    std::string name;
    cellStyle st;
    // An empty background expects the span's own initial value, as a style without a background
    // that is not reversed sets none.
    ui::Color color, background;
    // Zero is what a span has when bold is off; bold sets 600.
    int weight = 0;
  } rows[] = {
      {"plain takes the default text colour", {}, F, {}},
      {"bold", {.bold = true}, F, {}, 600},
      {"own colours", {.fg = red, .bg = blue}, red, blue},
      {"reversed without colours", {.reverse = true}, B, F},
      {"reversed with colours", {.fg = red, .bg = blue, .reverse = true}, blue, red},
      {"faint mixes toward the background", {.dim = true}, F.Mix(B, 0.4f), {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ui::Span s = r.st.span("txt", F, B);
    EXPECT_EQ(s.Text, "txt");
    EXPECT_EQ(s.Color, r.color);
    EXPECT_EQ(s.Background, r.background);
    EXPECT_EQ(s.Weight, r.weight);
  }
  // These three flags do not depend on colours, so one style covers them together.
  ui::Span s = cellStyle{.italic = true, .under = true, .strike = true}.span("x", F, B);
  EXPECT_TRUE(s.Italic && s.Underline && s.Strikethrough);
  // span() sets neither size nor font, so both keep the values a new span has.
  EXPECT_EQ(s.Size, 0);
  EXPECT_TRUE(s.Font.empty());
}

#pragma GCC diagnostic pop

}  // namespace
}  // namespace dravo::app
