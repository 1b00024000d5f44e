/*
 * Compares the results of inline parsing with exact expected ones. Tables of rows go through a
 * whole Document: Markdown goes in with Set and HTML comes out, so block parsing and the writer
 * are exercised along the way. Other checks read a block's node list, or call reference parsing,
 * label normalising, link-end trimming and escaping directly, where byte counts and keys show that
 * the HTML hides. Block 0 is the root, so the first paragraph of a text is block 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "vexa/ui/markdown/parser/internal.h"

namespace vexa::ui::markdown::parser {
namespace {

constexpr Extensions kAll = Tables | TaskLists | Strikethrough | Autolinks | Footnotes | Math | DollarMath;

// Builds a new document for each call, so link definitions and kept inlines of one row cannot
// reach the next.
std::string html(const std::string& src, Extensions ext = kAll) {
  Document d(ext);
  d.Set(src);
  return d.HTML();
}

TEST(InlineTest, ExactInlinesOfASimpleParagraph) {
  Document d(0);
  d.Set("a *b* c");
  const auto& in = d.Inlines(1);
  ASSERT_EQ(in.size(), 4u);
  auto is = [](const Inline& x, InlineKind k, const char* text, int s, int e, int next) {
    EXPECT_EQ(x.Kind, k);
    EXPECT_EQ(x.Text, text);
    EXPECT_EQ(x.Start, s);
    EXPECT_EQ(x.End, e);
    EXPECT_EQ(x.Next, next);
  };
  // The list is in pre-order and Next is the index just past a node's subtree. The emphasis at
  // index 1 spans bytes 2 to 5, stars included, and its Next of 3 steps over its child "b" at
  // index 2. A leaf's Next is its own index plus one.
  is(in[0], InlineText, "a ", 0, 2, 1);
  is(in[1], InlineEmphasis, "", 2, 5, 3);
  is(in[2], InlineText, "b", 3, 4, 3);
  is(in[3], InlineText, " c", 5, 7, 4);
  EXPECT_EQ(String(InlineStrikethrough), std::string("strikethrough"));
  // 12 is one past InlineFootnoteRef, the last inline kind, and 14 below is one past MathBlock,
  // the last block kind.
  EXPECT_EQ(String(static_cast<InlineKind>(12)), std::string("unknown"));
  EXPECT_EQ(String(MathBlock), std::string("math block"));
  EXPECT_EQ(String(static_cast<Kind>(14)), std::string("unknown"));
}

// A long block's working nodes are handed back once its inlines are made, and its list holds
// no room to spare: a document keeps one parser and every block's list.
TEST(InlineTest, ALongBlockKeepsNoWorkingMemory) {
  Document d(kAll);
  d.Set(std::string(200000, '[') + "\n\n" + std::string(70000, '*') + " a\n\nshort *one*\n");
  // Brackets that match nothing end up joined in one text node, not one node for each.
  EXPECT_EQ(d.Inlines(1).size(), 1u);
  // The bounds are on capacity, not size: clearing a vector empties it but keeps its memory.
  EXPECT_LE(d.inp->nodes.capacity(), 4096u);
  EXPECT_LE(d.inp->br.capacity(), 4096u);
  d.Inlines(2);
  EXPECT_LE(d.inp->dl.capacity(), 4096u);
  const auto& in = d.Inlines(3);
  EXPECT_EQ(in.capacity(), in.size());
}

// Rows sit in pairs that differ by one detail, to pin a rule from both sides. In "*foo**bar*" the
// inner run can both open and close, and 1 + 2 is a multiple of 3, so it pairs with neither single
// star and stays text; "*foo**bar**baz*" has a second run of two for it to match. A link may not
// hold a link, so the outer brackets of "[a [b](c) d](e)" stay text, while an image may and keeps
// just the plain text as its alt.
TEST(InlineTest, Constructs) {
  struct row {
    const char* md;
    // Only the bits named here are on: "\\[" is a plain escape with 0, but opens display math with
    // Math when a closer follows.
    Extensions ext;
    const char* html;
  } rows[] = {
      {"`` a`b ``", 0, "<p><code>a`b</code></p>\n"},
      {"` `` `", 0, "<p><code>``</code></p>\n"},
      {"```a``", 0, "<p>```a``</p>\n"},
      {"\\[", 0, "<p>[</p>\n"},
      {"t \\[x\\]", Math, "<p>t <span class=\"math display\">x</span></p>\n"},
      {"\\(\\)", Math, "<p>()</p>\n"},
      {"\\(a\\)", Math, "<p><span class=\"math inline\">a</span></p>\n"},
      {"t $$ $$", Math, "<p>t $$ $$</p>\n"},
      {"$5 and $6", Math | DollarMath, "<p>$5 and $6</p>\n"},
      {"$a$", Math | DollarMath, "<p><span class=\"math inline\">a</span></p>\n"},
      {"$a $", Math | DollarMath, "<p>$a $</p>\n"},
      {"t $$x$$", Math, "<p>t <span class=\"math display\">x</span></p>\n"},
      {"a  \nb", 0, "<p>a<br />\nb</p>\n"},
      {"a \nb", 0, "<p>a\nb</p>\n"},
      {"*foo**bar**baz*", 0, "<p><em>foo<strong>bar</strong>baz</em></p>\n"},
      {"*foo**bar*", 0, "<p><em>foo**bar</em></p>\n"},
      {"foo_bar_", 0, "<p>foo_bar_</p>\n"},
      {"_foo_bar_", 0, "<p><em>foo_bar</em></p>\n"},
      {"**a", 0, "<p>**a</p>\n"},
      {"~~a~~", Strikethrough, "<p><del>a</del></p>\n"},
      {"~a~", Strikethrough, "<p><del>a</del></p>\n"},
      {"~~a~", Strikethrough, "<p>~~a~</p>\n"},
      {"~a~~", Strikethrough, "<p>~a~~</p>\n"},
      {"~~a~ b~~", Strikethrough, "<p>~~a~ b~~</p>\n"},
      {"t ~~~a~~~", Strikethrough, "<p>t ~~~a~~~</p>\n"},
      {"a~b~c", Strikethrough, "<p>a~b~c</p>\n"},
      {"a ~b~ c", Strikethrough, "<p>a <del>b</del> c</p>\n"},
      {"[a](<b c>)", 0, "<p><a href=\"b%20c\">a</a></p>\n"},
      {"[a](b c)", 0, "<p>[a](b c)</p>\n"},
      {"[a]()", 0, "<p><a href=\"\">a</a></p>\n"},
      {"[a](b(c)d)", 0, "<p><a href=\"b(c)d\">a</a></p>\n"},
      {"[x]: /u 'T'\n\n[x] [x][] [y][x] [X]", 0,
       "<p><a href=\"/u\" title=\"T\">x</a> <a href=\"/u\" title=\"T\">x</a> <a href=\"/u\" title=\"T\">y</a> "
       "<a href=\"/u\" title=\"T\">X</a></p>\n"},
      {"[a [b](c) d](e)", 0, "<p>[a <a href=\"c\">b</a> d](e)</p>\n"},
      {"![a [b](c) d](e)", 0, "<p><img src=\"e\" alt=\"a b d\" /></p>\n"},
      {"[^1]", Footnotes, "<p>[^1]</p>\n"},
      {"[Straße]\n\n[STRASSE]: /s", 0, "<p><a href=\"/s\">Straße</a></p>\n"},
      {"<http://a.b/c>", 0, "<p><a href=\"http://a.b/c\">http://a.b/c</a></p>\n"},
      {"<me@x.org>", 0, "<p><a href=\"mailto:me@x.org\">me@x.org</a></p>\n"},
      {"a <b x=\"1\">c</b>", 0, "<p>a <b x=\"1\">c</b></p>\n"},
      {"&amp; &copy; &#35;", 0, "<p>&amp; © #</p>\n"},
  };
  for (const auto& r : rows) EXPECT_EQ(html(r.md, r.ext), r.html) << r.md;
}

TEST(InlineTest, ParseReference) {
  Document d(0);
  // No source is set: parseReference gets its text as an argument and stores what it finds in the
  // document's refs.
  inlineParser p(&d);
  // The result is the number of bytes used, here all 7, and 0 when the text is no definition.
  EXPECT_EQ(p.parseReference("[x]: /u", 0), 7);
  // Keys are stored normalised, so "x" is found as "X". The test must stop here if it is missing,
  // since refs["X"] below would insert an empty entry.
  ASSERT_TRUE(d.refs.contains("X"));
  EXPECT_EQ(d.refs["X"].dest, "/u");
  // Text after a title on the destination's own line spoils the whole definition.
  EXPECT_EQ(p.parseReference("[y]: /u 'T' junk", 0), 0);
  EXPECT_FALSE(d.refs.contains("Y"));
  // With the title on the next line, only that line is given up: the 8 bytes of "[z]: /u" and its
  // newline still count, and the title stays empty.
  EXPECT_EQ(p.parseReference("[z]: /u\n'T' junk", 0), 8);
  EXPECT_EQ(d.refs["Z"].title, "");
  EXPECT_EQ(NormalizeLabel("  Foo\n  bar "), "FOO BAR");
  EXPECT_EQ(NormalizeLabel("Straße"), "STRASSE");
}

TEST(InlineTest, ExtendedAutolinks) {
  struct row {
    const char* md;
    const char* html;
  } rows[] = {
      {"see www.a.org.", "<p>see <a href=\"http://www.a.org\">www.a.org</a>.</p>\n"},
      {"(www.a.org)", "<p>(<a href=\"http://www.a.org\">www.a.org</a>)</p>\n"},
      {"www.a.org/x_(y)", "<p><a href=\"http://www.a.org/x_(y)\">www.a.org/x_(y)</a></p>\n"},
      {"www.a.org/(y)))", "<p><a href=\"http://www.a.org/(y)\">www.a.org/(y)</a>))</p>\n"},
      {"www.a.org/x&amp;", "<p><a href=\"http://www.a.org/x\">www.a.org/x</a>&amp;</p>\n"},
      {"www.a_b.org", "<p>www.a_b.org</p>\n"},
      {"xwww.a.org", "<p>xwww.a.org</p>\n"},
      {"HTTPS://a.org", "<p><a href=\"HTTPS://a.org\">HTTPS://a.org</a></p>\n"},
      {"gopher://a.org", "<p>gopher://a.org</p>\n"},
      {"http://", "<p>http://</p>\n"},
      {"me@a.org.", "<p><a href=\"mailto:me@a.org\">me@a.org</a>.</p>\n"},
      {"mailto:me@a.org", "<p><a href=\"mailto:me@a.org\">mailto:me@a.org</a></p>\n"},
      {"xmpp:me@a.org/r", "<p><a href=\"xmpp:me@a.org/r\">xmpp:me@a.org/r</a></p>\n"},
      {"me@a.b1 me@a.b- me@ab @a.org", "<p>me@a.b1 me@a.b- me@ab @a.org</p>\n"},
      {"[www.a.org](u)", "<p><a href=\"u\">www.a.org</a></p>\n"},
      {"[me@a.org](u)", "<p><a href=\"u\">me@a.org</a></p>\n"},
  };
  for (const auto& r : rows) EXPECT_EQ(html(r.md, Autolinks), r.html) << r.md;
  // A NUL byte is no trailing delimiter: it stays in the link (written as U+FFFD).
  EXPECT_EQ(autolinkDelim(std::string("www.a.org/x\0", 12), 12), 12);
  // The second argument is the proposed end and the result is the trimmed one: the full stop at
  // offset 11 is dropped.
  EXPECT_EQ(autolinkDelim("www.a.org/x.", 12), 11);
}

TEST(InlineTest, WriterStrings) {
  struct row {
    const char* md;
    const char* html;
  } rows[] = {
      {"- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"- a\n\n- b", "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
      {"- [x] done", "<ul>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ul>\n"},
      {"```go linenos\n<x>\n```", "<pre><code class=\"language-go\">&lt;x&gt;\n</code></pre>\n"},
      {"[a](<x ä&y>)", "<p><a href=\"x%20%C3%A4&amp;y\">a</a></p>\n"},
      {"![a *b* `c`](i)", "<p><img src=\"i\" alt=\"a b c\" /></p>\n"},
      {"3. x", "<ol start=\"3\">\n<li>x</li>\n</ol>\n"},
      {"| a | b |\n|:-:|--|\n| c |", "<table>\n<thead>\n<tr>\n<th align=\"center\">a</th>\n<th>b</th>\n</tr>\n</thead>\n"
                                       "<tbody>\n<tr>\n<td align=\"center\">c</td>\n<td></td>\n</tr>\n</tbody>\n</table>\n"},
      {"$$\na<b\n$$", "<div class=\"math display\">a&lt;b</div>\n"},
      {"", ""},
  };
  // Runs with the default kAll, so the task list, table and math rows need no bits of their own.
  for (const auto& r : rows) EXPECT_EQ(html(r.md), r.html) << r.md;
  std::string b;
  // The length is given because the literal holds a NUL, at which a view made from the bare
  // pointer would end after "a".
  escapeHTML(b, std::string_view("a\0\"&<>", 6));
  EXPECT_EQ(b, "a\xEF\xBF\xBD&quot;&amp;&lt;&gt;");
  b.clear();
  escapeHref(b, "a b'%20~");
  // The "%20" already in the input is kept, not encoded again as "%2520".
  EXPECT_EQ(b, "a%20b&#x27;%20~");
}

}  // namespace
}  // namespace vexa::ui::markdown::parser
