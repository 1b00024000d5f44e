#include <gtest/gtest.h>

#include "base/utf8.h"
#include "vexa/internal/text/internal.h"
#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/textfixture_test.h"

namespace vexa::text {
namespace {

// The test engine: every rune 10 points wide, fonts of 14 points (ascent 11.2, descent 2.8).
constexpr float kAdv = 10;

std::vector<uint32_t> ids(const Line& l) {
  std::vector<uint32_t> out;
  for (const Glyph& g : l.Glyphs) out.push_back(g.ID);
  return out;
}

std::vector<float> xs(const Line& l) {
  std::vector<float> out;
  for (const Glyph& g : l.Glyphs) out.push_back(g.X);
  return out;
}

Params request(std::string text) {
  Params p;
  p.Text = std::move(text);
  return p;
}

TEST(LayoutTest, EmptyAndLineFeeds) {
  textFixture f;
  LayoutRef e = f.layout("");
  ASSERT_EQ(e->Lines.size(), 1u);
  EXPECT_EQ(e->Lines[0].Start, 0);
  EXPECT_EQ(e->Lines[0].End, 0);
  EXPECT_EQ(e->Lines[0].Width, 0);
  EXPECT_FLOAT_EQ(e->Lines[0].Height, 14);
  EXPECT_FLOAT_EQ(e->Height, 14);

  LayoutRef two = f.layout("a\n");
  ASSERT_EQ(two->Lines.size(), 2u);
  EXPECT_EQ(two->Lines[0].End, 1);
  EXPECT_EQ(two->Lines[1].Start, 2);
  EXPECT_EQ(two->Lines[1].End, 2);
  EXPECT_FLOAT_EQ(two->Lines[1].Y, 14);

  // The carriage return before a line feed is not shaped; the line ends at the line feed.
  LayoutRef crlf = f.layout("ab\r\ncd");
  ASSERT_EQ(crlf->Lines.size(), 2u);
  EXPECT_EQ(f.e->shapes[f.e->shapes.size() - 2].text, U"ab");
  EXPECT_EQ(crlf->Lines[0].End, 3);
  EXPECT_EQ(crlf->Lines[1].Start, 4);

  // Invalid bytes become U+FFFD, one each.
  LayoutRef bad = f.layout("a\xff\xfe");
  EXPECT_EQ(bad->Runes, (std::u32string{U'a', 0xFFFD, 0xFFFD}));
}

TEST(LayoutTest, TrailingSpaces) {
  textFixture f;
  LayoutRef l = f.layout("ab  ");
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_EQ(l->Lines[0].Glyphs.size(), 2u);
  EXPECT_FLOAT_EQ(l->Lines[0].Width, 20);
  EXPECT_EQ(l->Lines[0].End, 4);
  Params p = request("ab  ");
  p.KeepSpaces = true;
  EXPECT_EQ(f.sys->Layout(p)->Lines[0].Glyphs.size(), 4u);
}

TEST(LayoutTest, WrapsAndFillsLines) {
  textFixture f;
  LayoutRef l = f.layout("aa bb cc", 55);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(l->Lines[0].Start, 0);
  EXPECT_EQ(l->Lines[0].End, 6);  // the space and the break belong to the first line
  EXPECT_EQ(l->Lines[1].Start, 6);
  EXPECT_FLOAT_EQ(l->Lines[0].Width, 50);
  EXPECT_FLOAT_EQ(l->Width, 50);
  EXPECT_FLOAT_EQ(l->Height, 28);
  EXPECT_EQ(l->Lines[1].Glyphs[0].Cluster, 6);
  EXPECT_FLOAT_EQ(l->Lines[1].Glyphs[0].X, 0);
  EXPECT_FLOAT_EQ(l->Lines[1].Glyphs[0].Y, 14 + 11.2f);
  EXPECT_EQ(l->Lines[1].Glyphs[0].Runes, 1);
  EXPECT_EQ(l->Lines[1].Glyphs[0].Size, 14);
  // NoWrap keeps one line, the width still aligns.
  Params p = request("aa bb cc");
  p.Width = 55;
  p.NoWrap = true;
  p.Align = AlignRight;
  LayoutRef n = f.sys->Layout(p);
  ASSERT_EQ(n->Lines.size(), 1u);
  EXPECT_FLOAT_EQ(n->Lines[0].X, 55 - 80);
}

TEST(LayoutTest, DirectionAndAlignment) {
  EXPECT_TRUE(isRTL(U"12 \u05e9\u05dc\u05d5\u05dd", false));  // Hebrew after digits
  EXPECT_FALSE(isRTL(U"12 abc \u05e9", true));
  EXPECT_TRUE(isRTL(U"12 !?", true));
  EXPECT_FALSE(isRTL(U"12 !?", false));

  struct Case {
    Align align;
    bool hebrew;
    float want;
  };
  const Case cases[] = {
      {AlignStart, true, 60}, {AlignLeft, true, 0},  {AlignEnd, true, 0},   {AlignRight, true, 60},
      {AlignStart, false, 0}, {AlignEnd, false, 60}, {AlignCenter, false, 30},
  };
  textFixture f;
  for (const Case& c : cases) {
    Params p = request(c.hebrew ? "\u05d0\u05d1\u05d2\u05d3" : "abcd");
    p.Width = 100;
    p.Align = c.align;
    LayoutRef l = f.sys->Layout(p);
    EXPECT_EQ(l->Lines[0].RTL, c.hebrew);
    EXPECT_FLOAT_EQ(l->Lines[0].X, c.want) << int(c.align) << " " << c.hebrew;
    EXPECT_FLOAT_EQ(l->Lines[0].Glyphs[0].X, c.want);
  }
}

TEST(LayoutTest, Indent) {
  textFixture f;
  Params p = request("abcd");
  p.Width = 100;
  p.Indent = 10;
  LayoutRef l = f.sys->Layout(p);
  EXPECT_FLOAT_EQ(l->Lines[0].X, 10);
  EXPECT_FLOAT_EQ(l->Width, 50);
  // Right to left: aligned at the right of a box 10 points narrower at the left... of the
  // start side: the box is cut at its end (left).
  p.Text = "\u05d0\u05d1\u05d2\u05d3";
  l = f.sys->Layout(p);
  EXPECT_FLOAT_EQ(l->Lines[0].X, 90 - 40);
  // The indent narrows only the first line: shaped at width - indent, the rest at width.
  f.e->shapes.clear();
  Params q = request("aaaa bbbb");
  q.Width = 5;
  q.Indent = 10;
  f.sys->Layout(q);
  ASSERT_GE(f.e->shapes.size(), 2u);
  EXPECT_FLOAT_EQ(f.e->shapes[0].width, 1);
  EXPECT_FLOAT_EQ(f.e->shapes[1].width, 5);
}

TEST(LayoutTest, InlineObjectsAndBaselineShift) {
  textFixture f;
  Params p = request("ab\xef\xbf\xbc" "c");  // an object replacement character at rune 2
  Span a, obj, c;
  a.End = 2;
  obj.End = 3;
  obj.ObjectWidth = 20;
  obj.ObjectHeight = 30;
  obj.ObjectDescent = 5;
  c.End = 4;
  p.Spans = EncodeSpans(std::vector<Span>{a, obj, c});
  LayoutRef l = f.sys->Layout(p);
  const Line& L = l->Lines[0];
  EXPECT_FLOAT_EQ(L.Width, 3 * kAdv + 20);
  EXPECT_FLOAT_EQ(L.Ascent, 30);
  EXPECT_FLOAT_EQ(L.Descent, 5);
  EXPECT_TRUE(L.Glyphs[2].Object);
  EXPECT_EQ(L.Glyphs[2].ID, 0u);
  EXPECT_FLOAT_EQ(L.Glyphs[2].Advance, 20);
  EXPECT_FLOAT_EQ(L.Height, 35);
  EXPECT_FLOAT_EQ(L.Baseline, 30);

  Params q = request("xy");
  Span up;
  up.End = 1;
  up.BaselineShift = 3;
  q.Spans = EncodeSpans(std::vector<Span>{up});
  LayoutRef s = f.sys->Layout(q);
  const Line& S = s->Lines[0];
  EXPECT_FLOAT_EQ(S.Ascent, 11.2f + 3);
  EXPECT_FLOAT_EQ(S.Glyphs[0].Y, S.Baseline - 3);
  EXPECT_FLOAT_EQ(S.Glyphs[1].Y, S.Baseline);
}

TEST(LayoutTest, SpansStyleRuns) {
  textFixture f;
  Params p = request("abcd\nef");
  Span big;
  big.End = 3;
  big.Size = 28;
  Span rest;
  rest.End = 7;
  rest.Family = "Other";
  p.Spans = EncodeSpans(std::vector<Span>{big, rest});
  LayoutRef l = f.sys->Layout(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  // The first paragraph's spans as the engine got them, and the second's rebased.
  const auto& s0 = f.e->shapes[0].spans;
  ASSERT_EQ(s0.size(), 2u);
  EXPECT_EQ(s0[0].End, 3);
  EXPECT_EQ(s0[1].End, 4);
  const auto& s1 = f.e->shapes[1].spans;
  ASSERT_EQ(s1.size(), 1u);
  EXPECT_EQ(s1[0].End, 2);
  EXPECT_EQ(s1[0].Family, "Other");
  EXPECT_FLOAT_EQ(l->Lines[0].Glyphs[0].Size, 28);
  EXPECT_FLOAT_EQ(l->Lines[0].Glyphs[3].Size, 14);
  EXPECT_FLOAT_EQ(l->Lines[0].Ascent, 0.8f * 28);
}

TEST(LayoutTest, MaxLinesEllipsizes) {
  textFixture f;
  Params p = request("one\ntwo");
  p.MaxLines = 1;
  p.Width = 200;
  LayoutRef l = f.sys->Layout(p);
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_TRUE(l->Truncated);
  // The line fits, but more follows: kept whole with the default mark after it.
  EXPECT_EQ(ids(l->Lines[0]), (std::vector<uint32_t>{'o', 'n', 'e', 0x2026}));
  EXPECT_EQ(l->Lines[0].Glyphs[3].Cluster, l->Lines[0].End);
  EXPECT_EQ(l->Lines[0].End, 3);

  // Cut text: as much as fits with the mark ("bbbb " and ".."), the space before the mark
  // dropped.
  Params q = request("aaaa bbbb cccc dddd");
  q.Width = 70;
  q.MaxLines = 2;
  q.Ellipsis = "..";
  l = f.sys->Layout(q);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(ids(l->Lines[1]), (std::vector<uint32_t>{'b', 'b', 'b', 'b', '.', '.'}));
  // Width 0: the whole rest with the mark.
  Params r = request("aaaa bbbb\nx");
  r.MaxLines = 1;
  l = f.sys->Layout(r);
  EXPECT_EQ(ids(l->Lines[0]), (std::vector<uint32_t>{'a', 'a', 'a', 'a', ' ', 'b', 'b', 'b', 'b', 0x2026}));
}

TEST(LayoutTest, EllipsisCutsAtGraphemes) {
  textFixture f;
  // "e" + combining acute as one grapheme of 20 points; a mark of 10.
  std::u32string t = U"abe\u0301cd";
  shapedLine got = f.sys->ellipsize(t, {}, 0, request(""), 35, false);
  EXPECT_EQ(got.start, 0);
  EXPECT_EQ(got.end, 2);  // "ab" + mark = 30; with "é" it would be 50
  got = f.sys->ellipsize(t, {}, 0, request(""), 50, false);
  EXPECT_EQ(got.end, 4);
  // A mark wider than the line: the line holds only the mark.
  got = f.sys->ellipsize(t, {}, 0, request(""), 5, false);
  EXPECT_EQ(got.end, 0);
  ASSERT_EQ(got.runs.size(), 1u);
  EXPECT_EQ(got.runs[0].glyphs.size(), 1u);
  EXPECT_EQ(got.runs[0].glyphs[0].Cluster, -1);
}

TEST(LayoutTest, EllipsisRightToLeftMarkAtLeft) {
  textFixture f;
  Params p = request("\u05d0\u05d1\u05d2 \u05d3\u05d4\u05d5 \u05d6\u05d7");
  p.Width = 45;
  p.MaxLines = 1;
  LayoutRef l = f.sys->Layout(p);
  ASSERT_EQ(l->Lines.size(), 1u);
  const Line& L = l->Lines[0];
  // The mark stands at the line's left end, the kept text to its right.
  ASSERT_FALSE(L.Glyphs.empty());
  EXPECT_EQ(L.Glyphs.front().ID, 0x2026u);
  EXPECT_TRUE(f.e->shapes.back().rtl);
}

TEST(LayoutTest, MarkWidthsAreCachedAndBounded) {
  textFixture f;
  auto markShapes = [&] {
    int n = 0;
    for (const auto& s : f.e->shapes) n += s.text == U"\u2026";
    return n;
  };
  for (int i = 0; i < 256; ++i) {
    Params p = request("aaaa bbbb\nz");
    p.Width = 200;
    p.MaxLines = 1;
    p.Style.Size = static_cast<float>(10 + i);
    f.sys->Shape(p);
  }
  EXPECT_EQ(markShapes(), 256);
  Params p = request("aaaa bbbb\nz");
  p.Width = 200;
  p.MaxLines = 1;
  p.Style.Size = 10;
  f.sys->Shape(p);
  EXPECT_EQ(markShapes(), 256);  // cached
  p.Style.Size = 300;            // the 257th clears the table
  f.sys->Shape(p);
  p.Style.Size = 10;
  f.sys->Shape(p);
  EXPECT_EQ(markShapes(), 258);
}

TEST(HyphenTest, BreakShowsHyphen) {
  textFixture f;
  f.e->advance = [](char32_t r, const Style&) { return r == kSoftHyphen ? 0.0f : 10.0f; };
  LayoutRef l = f.layout("abc\u00ADdef", 40);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(ids(l->Lines[0]), (std::vector<uint32_t>{'a', 'b', 'c', '-'}));
  EXPECT_FLOAT_EQ(l->Lines[0].Glyphs[3].X, 30);
  EXPECT_EQ(l->Lines[0].Glyphs[3].Cluster, 3);
  EXPECT_FLOAT_EQ(l->Lines[0].Width, 40);
  EXPECT_EQ(ids(l->Lines[1]), (std::vector<uint32_t>{'d', 'e', 'f'}));
}

TEST(HyphenTest, HyphenTakesSpanStyle) {
  textFixture f;
  f.e->advance = [](char32_t r, const Style& s) { return r == kSoftHyphen ? 0.0f : s.FontSize() * 0.5f; };
  Params p = request("abc\u00ADdef");
  p.Width = 60;
  Span big;
  big.End = 7;
  big.Size = 28;
  p.Spans = EncodeSpans(std::vector<Span>{big});
  LayoutRef l = f.sys->Layout(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(l->Lines[0].Glyphs.back().ID, uint32_t('-'));
  EXPECT_FLOAT_EQ(l->Lines[0].Glyphs.back().Font->Size, 28);
}

TEST(HyphenTest, TooWideHyphenMovesBreakEarlier) {
  textFixture f;
  f.e->advance = [](char32_t r, const Style&) { return r == kSoftHyphen ? 0.0f : 10.0f; };
  LayoutRef l = f.layout("ab cd\u00ADef", 55);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(l->Lines[0].End, 3);
  EXPECT_EQ(l->Lines[1].Start, 3);
  // The soft hyphen inside the second line is an empty glyph that draws nothing.
  const Line& L = l->Lines[1];
  EXPECT_EQ(ids(L), (std::vector<uint32_t>{'c', 'd', 0, 'e', 'f'}));
  EXPECT_EQ(L.Glyphs[2].Font, nullptr);
  EXPECT_FLOAT_EQ(L.Glyphs[2].Advance, 0);
}

TEST(HyphenTest, UnbrokenSoftHyphenVanishes) {
  textFixture f;
  f.e->advance = [](char32_t r, const Style&) { return r == kSoftHyphen ? 5.0f : 10.0f; };
  LayoutRef l = f.layout("ab\u00ADcd", 100);
  const Line& L = l->Lines[0];
  EXPECT_EQ(ids(L), (std::vector<uint32_t>{'a', 'b', 0, 'c', 'd'}));
  EXPECT_EQ(xs(L), (std::vector<float>{0, 10, 20, 20, 30}));
  EXPECT_FLOAT_EQ(L.Width, 40);
  // Nor at the end of a paragraph.
  textFixture g;
  g.e->advance = [](char32_t r, const Style&) { return r == kSoftHyphen ? 0.0f : 10.0f; };
  l = g.layout("abc\u00AD", 30);
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_EQ(ids(l->Lines[0]), (std::vector<uint32_t>{'a', 'b', 'c', 0}));
}

TEST(HyphenTest, OmittedSoftHyphenGetsHyphen) {
  textFixture f;
  f.e->softHyphenGlyph = false;
  LayoutRef l = f.layout("abc\u00ADdef", 40);
  ASSERT_EQ(l->Lines.size(), 2u);
  EXPECT_EQ(ids(l->Lines[0]), (std::vector<uint32_t>{'a', 'b', 'c', '-'}));
  EXPECT_FLOAT_EQ(l->Lines[0].Glyphs[3].X, 30);
  // Right to left: left of the leftmost glyph (the line is then shifted to start at 0).
  l = f.layout("\u05d0\u05d1\u05d2\u00AD\u05d3\u05d4\u05d5", 40);
  ASSERT_EQ(l->Lines.size(), 2u);
  const Line& L = l->Lines[0];
  EXPECT_EQ(L.Glyphs.back().ID, uint32_t('-'));
  float minX = 1e9;
  for (const Glyph& g : L.Glyphs) minX = std::min(minX, g.X);
  EXPECT_FLOAT_EQ(L.Glyphs.back().X, minX);
  EXPECT_TRUE(L.Glyphs.back().RTL);
}

TEST(JustifyTest, SpacesStretch) {
  textFixture f;
  Params p = request("a b c d");
  p.Width = 60;
  p.Justify = true;
  LayoutRef before = f.sys->Layout(p);
  EXPECT_EQ(xs(before->Lines[0]), (std::vector<float>{0, 10, 20, 30, 40}));  // not on yet
  f.sys->UseJustify();
  LayoutRef l = f.sys->Shape(p);
  ASSERT_EQ(l->Lines.size(), 2u);
  const Line& L = l->Lines[0];
  // Each space gains 5, the second word moves 5 and the third 10.
  EXPECT_EQ(xs(L), (std::vector<float>{0, 10, 25, 35, 50}));
  EXPECT_FLOAT_EQ(L.Glyphs[1].Advance, 15);
  EXPECT_FLOAT_EQ(L.Glyphs[3].Advance, 15);
  EXPECT_FLOAT_EQ(L.Width, 60);
  // The paragraph's last line is not justified.
  EXPECT_FLOAT_EQ(l->Lines[1].Width, 10);
}

TEST(JustifyTest, HanAndRefusals) {
  Line L;
  std::vector<Glyph> gs;
  std::u32string han = U"漢字漢字";
  for (int i = 0; i < 4; ++i) {
    Glyph g;
    g.X = 10.0f * i;
    g.Advance = 10;
    g.Cluster = i;
    g.Runes = 1;
    gs.push_back(g);
  }
  L.Start = 0;
  L.End = 4;
  L.Width = 40;
  std::vector<Glyph> orig = gs;
  L.Glyphs = gs;
  auto [left, ok] = justifyLine(L, han, 70);
  ASSERT_TRUE(ok);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(xs(L), (std::vector<float>{0, 20, 40, 60}));  // every character but the last
  EXPECT_FLOAT_EQ(L.Width, 70);
  // Nothing to stretch, or nothing spare.
  std::vector<Glyph> gs2 = orig;
  L.Glyphs = gs2;
  L.Width = 40;
  std::u32string latin = U"abcd";
  EXPECT_FALSE(justifyLine(L, latin, 70).second);
  EXPECT_FALSE(justifyLine(L, han, 40.0005f).second);
  EXPECT_TRUE(stretches(U'\u3001'));
  EXPECT_TRUE(stretches(0xFF0C));
  EXPECT_FALSE(stretches('x'));
}

TEST(LayoutTest, EngineWithoutLinesGivesEmptyLine) {
  textFixture f;
  f.e->script.push_back({});
  LayoutRef l = f.layout("abc");
  ASSERT_EQ(l->Lines.size(), 1u);
  EXPECT_EQ(l->Lines[0].Start, 0);
  EXPECT_EQ(l->Lines[0].End, 3);
  EXPECT_TRUE(l->Lines[0].Glyphs.empty());
}

// Positions far from 0 are normalised; glyphs of no rune take the line's end.
TEST(LayoutTest, ScriptedLine) {
  textFixture f;
  FontRef font = f.e->font(Style{});
  shapedLine sl;
  sl.start = 0;
  sl.end = 2;
  shapedRun r;
  r.font = font;
  r.start = 0;
  r.end = 2;
  for (int i = 0; i < 3; ++i) {
    Glyph g;
    g.Font = font.get();
    g.ID = 100 + i;
    g.X = 500.0f + 10 * i;
    g.Advance = 10;
    g.Cluster = i < 2 ? 0 : -1;  // a two-glyph cluster and a glyph of no rune
    r.glyphs.push_back(g);
  }
  sl.runs.push_back(r);
  f.e->script.push_back({sl});
  LayoutRef l = f.layout("fi");
  const Line& L = l->Lines[0];
  EXPECT_EQ(xs(L), (std::vector<float>{0, 10, 20}));
  EXPECT_EQ(L.Glyphs[0].Runes, 2);
  EXPECT_EQ(L.Glyphs[2].Cluster, 2);
}

}  // namespace
}  // namespace vexa::text
