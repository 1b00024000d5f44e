/*
 * Checks the markdown reader by printing parsed block lists as one-line strings and comparing
 * those with tables of expected strings. The two show overloads call each other, one for a list
 * and one for a single block, so nested quotes and list items print inside their parent. Block and
 * cleaning fixtures run through Parse and show, while inline fixtures compare runs field by field.
 * The remaining tests pin size limits and call line-level helpers directly. No state is shared
 * between tests, so they can run in any order.
 */
#include "internal/markdown/markdown.h"

#include <gtest/gtest.h>

namespace kelvo::markdown {
namespace {

// A compact picture of a block list: P(text) H2(text) C[lang,open](l1|l2) R
// L[num,task](children) Q[alert](children) T[aligns](h1|h2)(r1c1|r1c2)...
std::string show(const std::vector<Block>& bs);

// The separator goes before each element except the first. An empty list and a list holding one
// empty string therefore both give "", and expected strings cannot tell them apart.
std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? "|" : "") + v[i];
  return out;
}

// Prints the fields that matter for each kind and recurses through the list overload for children.
// Ordered is not printed; an ordered item shows only through its Number, as in L[1.].
std::string show(const Block& b) {
  switch (b.Kind) {
    case KindParagraph: return "P(" + b.Text + ")";
    case KindHeading: return "H" + std::to_string(b.Level) + "(" + b.Text + ")";
    case KindRule: return "R";
    case KindCode: return "C[" + b.Lang + (b.Open ? ",open" : "") + "](" + join(b.Lines) + ")";
    case KindListItem:
      // Task 0 prints nothing. The fixtures expect t1 for an open box and t2 for a ticked one.
      return "L[" + b.Number + (b.Task ? ",t" + std::to_string(b.Task) : "") + "](" + show(b.Children) + ")";
    case KindQuote: return "Q[" + b.Alert + "](" + show(b.Children) + ")";
    case KindTable: {
      std::string out = "T[";
      // Indexes the literal by the enum value, so the letters must stay in the order of Align: 0
      // gives N, 1 L, 2 C and 3 R.
      for (auto a : b.Align) out += "NLCR"[a];
      out += "](" + join(b.Header) + ")";
      for (const auto& r : b.Rows) out += "(" + join(r) + ")";
      return out;
    }
  }
  // Reached only when Kind holds a value outside the enum, since each named kind returns above.
  return "?";
}

std::string show(const std::vector<Block>& bs) {
  std::string out;
  for (size_t i = 0; i < bs.size(); ++i) out += (i ? " " : "") + show(bs[i]);
  return out;
}

struct BlockCase {
  std::string src;
  std::string want;
};

TEST(MarkdownBlocksTest, Fixtures) {
  // Many rows sit in pairs on either side of a rule. A nine-digit list number is accepted and a
  // ten-digit one is not; "1." may interrupt a paragraph but "2." may not. Nine quote markers give
  // eight nested quotes, and the ninth stays as text. A tab fills to the next multiple of four
  // columns, so "a\tb" gains three spaces.
  const BlockCase cases[] = {
      {"", ""},
      {"\n   \n\n", ""},
      {"```go run\ncode", "C[go,open](code)"},
      {"   ```\n  a\n```", "C[](a)"},
      // Content loses no more spaces than the fence line had.
      {" ```\n   x\n```", "C[](  x)"},
      {"``` a`b\nx", "P(``` a`b\nx)"},
      {"~~~\n~~\n~~~~\n", "C[](~~)"},
      {"    a\n\n    b\n\n\n", "C[](a||b)"},
      {"# foo#", "H1(foo#)"},
      {"# foo ##", "H1(foo)"},
      {"# ##", "H1()"},
      {"####### x", "P(####### x)"},
      {"#x", "P(#x)"},
      {"Title\n===", "H1(Title)"},
      {"Title\n---", "H2(Title)"},
      {"a\n-", "H2(a)"},
      {"---", "R"},
      {"- - -", "R"},
      {"*-*", "P(*-*)"},
      {"a\n1. b", "P(a) L[1.](P(b))"},
      {"a\n2. b", "P(a\n2. b)"},
      {"> a\nb", "Q[](P(a\nb))"},
      {"> a\n\nb", "Q[](P(a)) P(b)"},
      {"> a\n>\nb", "Q[](P(a)) P(b)"},
      {"> [!warning] Be careful", "Q[WARNING](P(Be careful))"},
      {"[!NOTE] x", "P([!NOTE] x)"},
      {"> > > > > > > > > x", "Q[](Q[](Q[](Q[](Q[](Q[](Q[](Q[](P(> x)))))))))"},
      {"- [x] done", "L[,t2](P(done))"},
      {"- [X] done", "L[,t2](P(done))"},
      // An item whose first line is empty ends at the next line that is not indented.
      {"-\nfoo", "L[]() P(foo)"},
      {"- [y] x", "L[](P([y] x))"},
      {"- [ ]", "L[,t1]()"},
      {"-\n  a", "L[](P(a))"},
      {"1234567890. x", "P(1234567890. x)"},
      {"123456789. x", "L[123456789.](P(x))"},
      {"- a\n\n  b\n- c", "L[](P(a) P(b)) L[](P(c))"},
      {"- a\n\nb", "L[](P(a)) P(b)"},
      {"- a\nlazy", "L[](P(a\nlazy))"},
      {"| a | b |\n|:-|-:|\n| 1 | 2 | 3 |", "T[LR](a|b)(1|2)"},
      {"| a | b |\n|---|---|\n| 1 |", "T[NN](a|b)(1|)"},
      {"| a | b |\n|:-:|---|\n\nafter", "T[CN](a|b) P(after)"},
      {"| a |\n---", "T[N](a)"},
      {"| `x|y` | b |\n|-|-|", "T[NN](`x|y`|b)"},
      {"| a \\| b | c |\n|-|-|", "T[NN](a | b|c)"},
      {"\tcode", "C[](code)"},
      {"a\tb", "P(a   b)"},
      {"line one  \nline two   ", "P(line one  \nline two)"},
      {"para\n# head", "P(para) H1(head)"},
      {"para\n> q", "P(para) Q[](P(q))"},
      {"a\r\nb", "P(a\nb)"},
  };
  for (const auto& c : cases) {
    // All rows share the same expectations, so the trace is what names the failing source.
    SCOPED_TRACE(c.src);
    auto r = Parse(c.src);
    EXPECT_FALSE(r.cut);
    EXPECT_EQ(show(r.blocks), c.want);
  }
}

TEST(MarkdownBlocksTest, TableLimits) {
  std::string header, delim, row;
  for (int i = 0; i < 65; ++i) {
    header += "| h ";
    delim += "|-";
  }
  // With 65 columns the lines are not taken as a table and fall back to a paragraph; the 64
  // columns used below are accepted.
  auto wide = Parse(header + "|\n" + delim + "|\n");
  ASSERT_FALSE(wide.blocks.empty());
  EXPECT_EQ(wide.blocks[0].Kind, KindParagraph);

  header.clear();
  delim.clear();
  for (int i = 0; i < 64; ++i) {
    header += "| h ";
    delim += "|-";
    row += "| c ";
  }
  std::string src = header + "|\n" + delim + "|\n";
  for (int i = 0; i < 70; ++i) src += row + "|\n";
  // The raised byte limit makes sure that the row count, not the source length, ends the table.
  auto r = ParseWith(src, Options{1 << 20, false});
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.blocks[0].Kind, KindTable);
  // Of the 70 body rows 63 are kept, which makes 64 with the header. The other seven lines form
  // the single paragraph checked next.
  EXPECT_EQ(r.blocks[0].Rows.size(), 63u);
  EXPECT_EQ(r.blocks[1].Kind, KindParagraph);  // the next row line starts a new block
}

TEST(MarkdownBlocksTest, SourceLimit) {
  std::string src = std::string(30000, 'a') + "\n" + std::string(9999, 'b');
  // The source is 40,000 bytes, over the default 32,768. The cut falls back to the last line feed
  // within the limit, at offset 30,000, so the half-read line of b is dropped whole.
  auto r = Parse(src);
  EXPECT_TRUE(r.cut);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0].Text, std::string(30000, 'a'));

  // No line feed within the limit: cut at exactly the limit; the split character becomes
  // U+FFFD.
  std::string wide = std::string(32767, 'x') + "é" + std::string(100, 'y');
  // The two bytes of "é" sit at offsets 32,767 and 32,768, so the limit keeps only the first of
  // them.
  auto w = Parse(wide);
  EXPECT_TRUE(w.cut);
  ASSERT_EQ(w.blocks.size(), 1u);
  EXPECT_EQ(w.blocks[0].Text, std::string(32767, 'x') + "\xEF\xBF\xBD");

  // The only line feed within the ten bytes is at offset 0, so cutting there leaves nothing to
  // parse, yet cut is still reported.
  auto nl = ParseWith("\n" + std::string(40, 'z'), Options{10, false});
  EXPECT_TRUE(nl.cut);
  EXPECT_TRUE(nl.blocks.empty());

  // Two adjacent invalid bytes collapse into one U+FFFD.
  auto bad = Parse("a\xff\xfe b");
  EXPECT_EQ(bad.blocks[0].Text, "a\xEF\xBF\xBD b");
}

TEST(MarkdownBlocksTest, LineTests) {
  Fence f;
  ASSERT_TRUE(fence("  ~~~~ python  extra ", &f));
  EXPECT_EQ(f.ch, '~');
  EXPECT_EQ(f.n, 4);
  // The info string is trimmed at both ends, but its inner double space survives.
  EXPECT_EQ(f.info, "python  extra");
  EXPECT_FALSE(fence("    ```", nullptr));
  // A closing fence may be longer than the opening one and may have trailing spaces, but it may
  // not be shorter.
  EXPECT_TRUE(closes("```` ", '`', 3));
  EXPECT_FALSE(closes("``", '`', 3));
  ListMarker m;
  ASSERT_TRUE(listItem("10)  x", &m));
  EXPECT_TRUE(m.ordered);
  EXPECT_EQ(m.number, "10)");
  // The content offset counts the marker and the spaces after it: three characters of "10)" plus
  // two spaces.
  EXPECT_EQ(m.content, 5u);
  ASSERT_TRUE(listItem("-      x", &m));  // more than 4 spaces: content one column on
  EXPECT_EQ(m.content, 2u);
  EXPECT_FALSE(listItem("-x", &m));
  EXPECT_TRUE(interrupts("- x"));
  // An item without text cannot interrupt a paragraph, although a bare "-" does start an item
  // elsewhere.
  EXPECT_FALSE(interrupts("- "));
  EXPECT_TRUE(interrupts("1) x"));
  EXPECT_FALSE(interrupts("3. x"));
  EXPECT_EQ(cells("|"), std::vector<std::string>{""});
  EXPECT_EQ(cells(""), std::vector<std::string>{""});
  // The escaped pipe loses its backslash and stays in the last cell instead of closing the row.
  EXPECT_EQ(cells("a|b\\|"), (std::vector<std::string>{"a", "b|"}));
  // Columns count characters, not bytes: the two-byte "é" takes one column, so three spaces
  // follow.
  EXPECT_EQ(expandTabs("é\tx"), "é   x");
}

struct InlineCase {
  std::string src;
  std::vector<Run> want;
};

TEST(MarkdownInlineTest, Fixtures) {
  const std::string L = "\n";
  // Neighbouring runs with equal style and URL merge, which is why two links to u come back as one
  // "ab". Bare addresses drop trailing punctuation and unbalanced closing parentheses, and need a
  // dot in the host unless it is localhost. Links inside link text stay plain text of the outer
  // link.
  const InlineCase cases[] = {
      {"**a**", {{"a", StyleBold, ""}}},
      {"*a*", {{"a", StyleItalic, ""}}},
      {"_a_", {{"a", StyleItalic, ""}}},
      {"***a***", {{"a", StyleBold | StyleItalic, ""}}},
      {"~~a~~", {{"a", StyleStrike, ""}}},
      {"~a~", {{"~a~", 0, ""}}},
      {"~~~a~~~", {{"~~~a~~~", 0, ""}}},
      {"****a****", {{"****a****", 0, ""}}},
      {"snake_case_name", {{"snake_case_name", 0, ""}}},
      {"a*b*c", {{"a", 0, ""}, {"b", StyleItalic, ""}, {"c", 0, ""}}},
      {"**a *b* c**",
       {{"a ", StyleBold, ""}, {"b", StyleBold | StyleItalic, ""}, {" c", StyleBold, ""}}},
      {"[a](u)[b](u)", {{"ab", StyleLink, "u"}}},
      {"a  \nb", {{"a", 0, ""}, {L, 0, ""}, {"b", 0, ""}}},
      {"a\n  b", {{"a b", 0, ""}}},
      {"a\\\nb", {{"a", 0, ""}, {L, 0, ""}, {"b", 0, ""}}},
      {"\\*a\\*", {{"*a*", 0, ""}}},
      {"\\a", {{"\\a", 0, ""}}},
      {"`` a `b` c ``", {{"a `b` c", StyleCode, ""}}},
      {"`a", {{"`a", 0, ""}}},
      {"[x](u 't')", {{"x", StyleLink, "u"}}},
      {"[](u)", {{"u", StyleLink, "u"}}},
      {"[x]", {{"[x]", 0, ""}}},
      {"[x] (u)", {{"[x] (u)", 0, ""}}},
      {"![alt](u)", {{"alt", StyleLink, "u"}}},
      {"<https://a.b>", {{"https://a.b", StyleLink, "https://a.b"}}},
      {"<me@x.org>", {{"me@x.org", StyleLink, "mailto:me@x.org"}}},
      {"<a b>", {{"<a b>", 0, ""}}},
      {"<>", {{"<>", 0, ""}}},
      {"see www.a.b.", {{"see ", 0, ""}, {"www.a.b", StyleLink, "https://www.a.b"}, {".", 0, ""}}},
      {"xhttp://a.b", {{"xhttp://a.b", 0, ""}}},
      {"http://localhost:8080", {{"http://localhost:8080", StyleLink, "http://localhost:8080"}}},
      {"http://intranet", {{"http://intranet", 0, ""}}},
      {"(see https://a.b/c_(d))",
       {{"(see ", 0, ""}, {"https://a.b/c_(d)", StyleLink, "https://a.b/c_(d)"}, {")", 0, ""}}},
      {"[see https://a.b <x@y.z> [n](m)](u)", {{"see https://a.b <x@y.z> [n](m)", StyleLink, "u"}}},
      {"[**b**](u)", {{"b", StyleBold | StyleLink, "u"}}},
      {"http://(http://localhost",
       {{"http://(", 0, ""}, {"http://localhost", StyleLink, "http://localhost"}}},
      {"http://a.b)))", {{"http://a.b", StyleLink, "http://a.b"}, {")))", 0, ""}}},
      {"x http://a.b/(c) http://d.e).",
       {{"x ", 0, ""},
        {"http://a.b/(c)", StyleLink, "http://a.b/(c)"},
        {" ", 0, ""},
        {"http://d.e", StyleLink, "http://d.e"},
        {").", 0, ""}}},
      {"www.www.", {{"www.www.", 0, ""}}},
      {"(www.a.b)(www.c.d).", {{"(", 0, ""}, {"www.a.b)(www.c.d", StyleLink, "https://www.a.b)(www.c.d"}, {").", 0, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    auto got = Inline(c.src);
    // Must be an ASSERT, because the loop below indexes both vectors with the same counter.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Text, c.want[i].Text) << i;
      // Style is a uint8_t, which would print as a character on failure; the cast gives a readable
      // number.
      EXPECT_EQ(int(got[i].Style), int(c.want[i].Style)) << i;
      EXPECT_EQ(got[i].URL, c.want[i].URL) << i;
    }
  }
}

TEST(MarkdownInlineTest, HostileInputStaysPlain) {
  std::string brackets(300, '[');
  auto r = Inline(brackets);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Text, brackets);
  std::string ticks;
  // Builds backtick runs of lengths 1 to 39, each length used once, so no run finds a closer of
  // its own length and no code span forms.
  for (int i = 1; i < 40; ++i) ticks += std::string(static_cast<size_t>(i), '`') + "x";
  auto t = Inline(ticks);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].Style, 0);
}

struct CleanCase {
  std::string src;
  std::string want;
};

TEST(MarkdownCleanTest, Fixtures) {
  // The expected strings show the blocks after cleaning and parsing together. Fenced text keeps
  // its tags, reference labels match regardless of case, and references without a definition stay
  // as written. Image brackets come out escaped so that the inline pass does not read them as a
  // link.
  const CleanCase cases[] = {
      {"<b>x</b>", "P(**x**)"},
      {"a<br>b", "P(a  \nb)"},
      {"<ul><li>a</li></ul>", "L[](P(a))"},
      {"<script>x</script>y", "P(y)"},
      {"<span>x</span>", "P(x)"},
      {"<h2 class='t'>A <i>b</i></h2>", "H2(A b)"},
      {"<a href='u'>t</a>", "P([t](u))"},
      {"<img src='p.png' alt='Logo'>", "P(\\[Image: Logo\\])"},
      {"<img src='p.png'>", "P(\\[Image: image\\])"},
      {"<!-- hidden -->x", "P(x)"},
      {"<details><summary>More</summary>body</details>", "P(▾ More) P(body)"},
      {"[r]: u\n\n[x][r], [r][] and [R][] [x][nope]",
       "P([x](u), [r](u) and [R](u) [x][nope])"},
      {"Text[^1]\n\n[^1]: note", "P(Text\\[1\\]) R L[1.](P(note))"},
      {"Text[^2] only", "P(Text[^2] only)"},
      {"![pic](x.png) and ![](y.png)", "P(\\[Image: pic\\] and \\[Image: image\\])"},
      {"```\n<b>x</b>\n```\n<b>y</b>", "C[](<b>x</b>) P(**y**)"},
      {"```\n<b>x</b>", "C[,open](<b>x</b>)"},
      {"&amp; <i>x</i>", "P(&amp; *x*)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(show(Parse(c.src).blocks), c.want);
  }
  // A Max of 0 selects the default limit. With CloseDetails set, the body disappears unless the
  // element has the open attribute; the fixture above shows it kept when the option is off.
  auto closed = ParseWith("<details><summary>More</summary>body</details>", Options{0, true});
  EXPECT_EQ(show(closed.blocks), "P(▸ More)");
  auto open = ParseWith("<details open><summary>More</summary>body</details>", Options{0, true});
  EXPECT_EQ(show(open.blocks), "P(▾ More) P(body)");
  // Reference and footnote runs are plain text once parsed.
  auto img = Inline(Parse("<img alt='Logo'>").blocks[0].Text);
  // The inline pass removes the backslashes that cleaning put before the brackets.
  ASSERT_EQ(img.size(), 1u);
  EXPECT_EQ(img[0].Text, "[Image: Logo]");
}

TEST(MarkdownCleanTest, AlertAndUntouched) {
  auto [kind, rest] = alert("[!Tip]  go on");
  EXPECT_EQ(kind, "TIP");
  EXPECT_EQ(rest, "go on");
  // The marker counts only at the start of the text; otherwise the text comes back unchanged with
  // an empty kind.
  auto [none, same] = alert("x [!NOTE]");
  EXPECT_EQ(none, "");
  EXPECT_EQ(same, "x [!NOTE]");
  EXPECT_EQ(clean("plain text", Options{}), "plain text");
  // 32 KiB of unclosed links stay (the tag pattern needs a ">").
  std::string hostile;
  while (hostile.size() < 32768) hostile += "<a href";
  // The loop stops at 4,682 copies of seven bytes, 32,774 in all. Calling clean directly checks
  // its output before any block parsing.
  EXPECT_EQ(clean(hostile, Options{}), hostile);
}

}  // namespace
}  // namespace kelvo::markdown
