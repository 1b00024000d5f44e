/*
 * Parses short markdown sources, builds the styled text of their first block and checks the shown
 * text, the spans and the map from shown code points back to source bytes. The fixture parses and
 * builds in its constructor, so a test can read the para straight away. A test that changes the
 * theme or the fade afterwards has to call build again, which refills the same para. Marks and
 * copied() look at the source map, while spans() looks at the runs as the text engine would get
 * them.
 */
#include "vexa/ui/markdown/spans.h"

#include <gtest/gtest.h>

#include <map>

#include "base/utf8.h"

namespace vexa::ui::markdown {
namespace {

// The same value the view falls back to when its options leave the extensions at zero.
constexpr md::Extensions kExt = 63;

// Builds the spans of the first block of a one-paragraph source.
struct built {
  // The builder keeps pointers to d and th of this same object, so a built must stay where it was
  // constructed.
  md::Document d{kExt};
  Theme th = DefaultTheme(ui::LightTheme());
  spanBuilder sb;
  para p;
  explicit built(std::string_view src, std::function<int(std::string_view)> notes = {}, InlineMathFunc math = {}) {
    d.Set(src);
    sb.d = &d;
    sb.th = &th;
    // Block 0 is the document itself; its first child is block 1.
    sb.block = 1;
    sb.notes = std::move(notes);
    sb.math = std::move(math);
    sb.build(p, spanStyle{});
  }
  // Joins the spans of all pieces, so an index into the result counts across pieces.
  std::vector<ui::Span> spans() const {
    std::vector<ui::Span> out;
    for (const auto& pc : p.pieces) {
      auto sp = p.spansOf(pc);
      out.insert(out.end(), sp.begin(), sp.end());
    }
    return out;
  }
  // The source bytes a selection of code points r0..r1 of the text copies.
  std::string copied(int r0, int r1) const {
    // At a run boundary the start takes the run after it and the end the run before it. In "a
    // &amp; b", code points 2 to 3 map to bytes 2 and 7, which are the whole reference.
    int a = p.sourceAt(d.Source(), r0, false), z = p.sourceAt(d.Source(), r1, true);
    return d.Source().substr(static_cast<size_t>(a), static_cast<size_t>(z - a));
  }
};

TEST(MarkdownSpans, AReferenceIsOneInexactRun) {
  built b("a &amp; b");
  EXPECT_EQ(b.p.text(), "a & b");
  ASSERT_EQ(b.p.marks.size(), 3u);
  struct want {
    // "a " is bytes 0 to 2, the reference bytes 2 to 7 and " b" bytes 7 to 9. Five bytes show as
    // one code point, so the middle run cannot be exact.
    int rune, src, end;
    bool exact;
  } w[] = {{0, 0, 2, true}, {2, 2, 7, false}, {3, 7, 9, true}};
  for (size_t k = 0; k < 3; k++) {
    EXPECT_EQ(b.p.marks[k].rune, w[k].rune) << k;
    EXPECT_EQ(b.p.marks[k].src, w[k].src) << k;
    EXPECT_EQ(b.p.marks[k].end, w[k].end) << k;
    EXPECT_EQ(b.p.marks[k].exact, w[k].exact) << k;
  }
  EXPECT_EQ(b.copied(2, 3), "&amp;");
  EXPECT_EQ(b.copied(0, 1), "a");
  EXPECT_EQ(b.copied(4, 5), "b");
}

TEST(MarkdownSpans, AnEscapedStarMapsToTwoBytes) {
  built b("a \\* b");
  EXPECT_EQ(b.p.text(), "a * b");
  EXPECT_EQ(b.copied(2, 3), "\\*");
  EXPECT_EQ(b.copied(0, 5), "a \\* b");
}

TEST(MarkdownSpans, InlineTags) {
  // The b and br tags show nothing of themselves, span is not a known tag and stays as typed, and
  // both br forms give a line feed.
  built b("<b>*x*</b> <span>y</span> c<br>d</br>e <b/>z");
  EXPECT_EQ(b.p.text(), "x <span>y</span> c\nd\ne z");
  auto sp = b.spans();
  ASSERT_FALSE(sp.empty());
  EXPECT_EQ(sp[0].Text, "x");
  // The weight comes from the tag and the italic from the stars inside it: the two kinds of markup
  // add up in one style.
  EXPECT_EQ(sp[0].Weight, 600);
  EXPECT_TRUE(sp[0].Italic);
  // Plain runs join, the one after a self-closing tag too: it opens nothing.
  EXPECT_EQ(sp.back().Text, " <span>y</span> c\nd\ne z");
  EXPECT_EQ(sp.back().Weight, 0);

  struct Case {
    std::string src;
    std::string text;
    bool (*check)(const ui::Span&);
  } cases[] = {
      {"<del>a</del>", "a", [](const ui::Span& s) { return s.Strikethrough; }},
      {"<kbd>a</kbd>", "a", [](const ui::Span& s) { return s.Font == "monospace"; }},
      {"<sub>a</sub>", "a", [](const ui::Span& s) { return s.Size == DefaultTheme(ui::LightTheme()).FontSize * 0.75f; }},
      {"<mark>a</mark>", "a", [](const ui::Span& s) { return s.Background == ui::Color{250, 204, 21, 89}; }},
      {"<U>a</U>", "a", [](const ui::Span& s) { return s.Underline; }},
  };
  for (const auto& c : cases) {
    built t(c.src);
    EXPECT_EQ(t.p.text(), c.text) << c.src;
    auto s = t.spans();
    ASSERT_EQ(s.size(), 1u) << c.src;
    EXPECT_TRUE(c.check(s[0])) << c.src;
  }
}
// Escapes and references are runs of their own for copying, yet one span for the text engine.
TEST(MarkdownSpans, RunsOfOneStyleAreOneSpan) {
  std::string src;
  for (int k = 0; k < 1000; k++) src += "a\\*&amp;";
  src += " **b** c";
  built b(src);
  auto sp = b.spans();
  ASSERT_EQ(sp.size(), 3u);
  // Each repeat shows three characters, so 1000 repeats and the space before the bold text make
  // 3001 bytes.
  EXPECT_EQ(sp[0].Text.size(), 3001u);
  EXPECT_EQ(sp[1].Text, "b");
  EXPECT_EQ(sp[2].Text, " c");
  EXPECT_GT(b.p.marks.size(), 2000u);
  EXPECT_EQ(b.copied(1, 3), "\\*&amp;");
  // These are the space, b and the next space. The copy runs from the first source byte to the
  // last, so the stars between the runs come along.
  EXPECT_EQ(b.copied(3000, 3003), " **b** ");
}

TEST(MarkdownSpans, StrongAndLinks) {
  built plain("**a** [*b* **c**](/u)");
  auto sp = plain.spans();
  ASSERT_EQ(plain.p.pieces.size(), 2u);
  EXPECT_EQ(plain.p.pieces[0].link, -1);
  EXPECT_EQ(plain.p.pieces[1].link, 3);  // the link's index among the inlines
  EXPECT_EQ(sp[0].Color, ui::Color{});   // Strong equals Text: no colour of its own
  for (const auto& s : plain.p.spansOf(plain.p.pieces[1])) EXPECT_EQ(s.Color, ui::Color{}) << s.Text;

  built red("**a** [**c**](/u)");
  // The constructor has already built with the default theme, so the new colour needs a second
  // build.
  red.th.Strong = ui::Color{200, 0, 0, 255};
  red.sb.build(red.p, spanStyle{});
  EXPECT_EQ(red.p.spansOf(red.p.pieces[0])[0].Color, red.th.Strong);
  EXPECT_EQ(red.p.spansOf(red.p.pieces[1])[0].Color, ui::Color{});  // the link keeps its colour
  EXPECT_EQ(red.p.spansOf(red.p.pieces[1])[0].Weight, 600);
}

TEST(MarkdownSpans, CodeImagesNotesAndMath) {
  built code("x `` foo `` y");
  ASSERT_EQ(code.p.text(), "x foo y");
  // The padding spaces inside the backticks are dropped, yet what remains still matches the source
  // byte for byte.
  EXPECT_TRUE(code.p.marks[1].exact);
  EXPECT_EQ(code.copied(2, 5), "foo");
  EXPECT_EQ(code.spans()[1].Font, "monospace");
  EXPECT_EQ(code.spans()[1].Size, code.th.FontSize * 0.875f);

  built img("see ![](a.png) and ![a cat](b.png)");
  EXPECT_EQ(img.p.text(), "see [image] and [a cat]");
  EXPECT_EQ(img.spans()[1].Color, img.th.Muted);

  std::map<std::string, int, std::less<>> num{{"a", 1}};
  auto notes = [&](std::string_view l) {
    auto it = num.find(l);
    return it == num.end() ? 0 : it->second;
  };
  built fn("x[^a] y[^b]\n\n[^a]: one\n\n[^b]: two", notes);
  // Note a has number 1. For b the callback gives 0, so its label shows instead.
  EXPECT_EQ(fn.p.text(), "x[1] y[b]");
  ASSERT_GE(fn.p.pieces.size(), 2u);
  // x is inline 0 and the reference inline 1, so the link value is -2 - 1 = -3.
  EXPECT_LE(fn.p.pieces[1].link, -2);
  EXPECT_EQ(fn.p.spansOf(fn.p.pieces[1])[0].Size, fn.th.FontSize * 0.75f);
  EXPECT_EQ(fn.p.spansOf(fn.p.pieces[1])[0].Color, fn.th.Link);

  int calls = 0;
  auto zero = [&](std::string_view, float) {
    calls++;
    // An object without width cannot be shown, even with true beside it, so the builder falls back
    // to the formula's source as muted code.
    return std::make_pair(InlineObject{0, 10, 2, {}}, true);
  };
  built math("t \\(a+b\\)", {}, zero);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(math.p.text(), "t a+b");
  EXPECT_EQ(math.spans()[1].Font, "monospace");
  EXPECT_EQ(math.spans()[1].Color, math.th.Muted);
  EXPECT_EQ(math.copied(2, 5), "a+b\\)");

  auto wide = [](std::string_view, float size) { return std::make_pair(InlineObject{20, size, -1, {}}, true); };
  built obj("t \\(a\\) u", {}, wide);
  // The object holds its place in the text with one code point, U+FFFD, three bytes long; copying
  // it gives the formula with its delimiters.
  EXPECT_EQ(obj.p.text(), "t \xEF\xBF\xBC u");
  ASSERT_EQ(obj.p.objects.size(), 1u);
  EXPECT_EQ(obj.p.objects[0].rune, 2);
  EXPECT_EQ(obj.spans()[1].ObjectWidth, 20);
  // The callback's depth of -1 comes out as 0.
  EXPECT_EQ(obj.spans()[1].ObjectDescent, 0);
  EXPECT_EQ(obj.copied(2, 3), "\\(a\\)");
}

TEST(MarkdownSpans, FadeSplitsExactText) {
  base::FakeClock clock;
  revealState rs;
  Reveal r{RevealRune, {}, {}};
  std::string src = "abcdefghij klmnopqrstuvwxyz";
  rs.step(clock.Now(), src, true, &r);  // 3 bytes at 240 a second
  clock.Advance(std::chrono::milliseconds(16));
  rs.step(clock.Now(), src, true, &r);  // 4 more
  built b(src);
  b.sb.fade = rs.fadeAt(clock.Now(), false, &r);
  ASSERT_TRUE(b.sb.fade);
  // The constructor built without a fade, so the para is built again now that one is set.
  b.sb.build(b.p, spanStyle{});
  EXPECT_TRUE(b.p.fading);
  auto sp = b.spans();
  // The builder gets the whole text though 7 bytes are revealed; what lies past the first step
  // takes the newest step's opacity.
  ASSERT_EQ(sp.size(), 2u);
  EXPECT_EQ(sp[0].Text, "abc");
  EXPECT_EQ(sp[0].Color.A, 32);  // 16 of 300 ms: two sixteenths
  EXPECT_EQ(sp[1].Text, "defghij klmnopqrstuvwxyz");
  EXPECT_EQ(sp[1].Color.A, 5);  // a fresh step: the least opacity, 0.02, over opaque text
  EXPECT_EQ(b.p.text(), src);
}

// A long text is cut into slices of at most sliceRunes code points and slicePieces pieces,
// after a space where one is near the limit and never inside a character; the slices' spans
// join into the text again.
TEST(MarkdownSpans, ALongTextIsCutIntoSlices) {
  std::string words, word, links;
  for (int k = 0; k < 3000; k++) words += "word" + std::to_string(k) + " ";
  for (int k = 0; k < 6000; k++) word += "\xC3\xA9";  // é
  // About 4000 code points stay under longRunes, but the links and the spaces between them are
  // thousands of pieces, so this text is cut by its piece count.
  for (int k = 0; k < 2000; k++) links += "[l](u) ";
  built small("just a few words");
  EXPECT_TRUE(small.p.slices.empty());
  for (const std::string* text : {&words, &word, &links}) {
    const std::string& src = *text;
    built b(src);
    const para& p = b.p;
    ASSERT_GT(p.slices.size(), 1u) << src.substr(0, 20);
    std::string joined;
    for (size_t k = 0; k < p.slices.size(); k++) {
      const auto [from, to] = p.sliceBytes(k);
      const int runes = (k + 1 < p.slices.size() ? p.slices[k + 1].rune : p.runes) - p.slices[k].rune;
      EXPECT_LE(runes, sliceRunes);
      EXPECT_EQ(runes, static_cast<int>(base::utf8::RuneCount(p.text().substr(from, to - from))));
      // A byte of the form 10xxxxxx continues a UTF-8 character, so a slice must not start with
      // one.
      EXPECT_NE(static_cast<unsigned char>(p.text()[from]) & 0xC0, 0x80u) << "inside a character";
      if (text == &words && k > 0) {
        EXPECT_EQ(p.text()[from - 1], ' ') << k;
      }
      size_t pieces = 0;
      for (size_t j = p.slices[k].piece; j < p.pieces.size() && p.startOf(p.pieces[j]) < to; j++) {
        pieces++;
        for (const auto& sp : p.spansOf(p.pieces[j], from, to)) joined += sp.Text;
      }
      // One more than the limit, since a slice can begin in the middle of a piece that the slice
      // before it started.
      EXPECT_LE(pieces, slicePieces + 1);
    }
    EXPECT_EQ(joined, p.text());
  }
}

}  // namespace
}  // namespace vexa::ui::markdown
