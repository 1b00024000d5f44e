/*
 * Checks how the last block of a streamed document is shown while its markup is still incomplete.
 * A table feeds texts through Set with streaming on and compares the HTML; two more tests look at
 * source positions and at the moment healing ends. Inlines is called before Healed is read,
 * because parsing the inlines is what sets that flag.
 */
#include <gtest/gtest.h>

#include <string>

#include "vexa/ui/markdown/parser/parser.h"

namespace vexa::ui::markdown::parser {
namespace {

TEST(HealTest, StreamedTail) {
  // Rows such as "x 2*3" and "~a" expect the text unchanged: a * between two alphanumerics and a
  // single ~ get no closer.
  struct row {
    const char* md;
    Extensions ext;
    const char* html;
  } rows[] = {
      {"x **word", 0, "<p>x <strong>word</strong></p>\n"},
      {"x **", 0, "<p>x</p>\n"},
      {"x 2*3", 0, "<p>x 2*3</p>\n"},
      {"x *a", 0, "<p>x <em>a</em></p>\n"},
      {"x ``code`", 0, "<p>x <code>code</code></p>\n"},
      {"x `", 0, "<p>x</p>\n"},
      {"see [site](http://exa", 0, "<p>see <a href=\"http://exa\">site</a></p>\n"},
      {"see [site](a(b", 0, "<p>see <a href=\"a(b)\">site</a></p>\n"},
      {"see [site](<a b", 0, "<p>see <a href=\"a%20b\">site</a></p>\n"},
      {"see [site](b \"ti", 0, "<p>see [site](b &quot;ti</p>\n"},
      {"x ![", 0, "<p>x</p>\n"},
      {"x [", 0, "<p>x</p>\n"},
      {"x [some words", 0, "<p>x some words</p>\n"},
      {"t $$ x^2", Math, "<p>t <span class=\"math display\"> x^2</span></p>\n"},
      {"t $$ a *b", Math, "<p>t <span class=\"math display\"> a *b</span></p>\n"},
      {"t $a", Math | DollarMath, "<p>t <span class=\"math inline\">a</span></p>\n"},
      {"~~a~", Strikethrough, "<p><del>a</del></p>\n"},
      {"~a", Strikethrough, "<p>~a</p>\n"},
      {"a\\", 0, "<p>a</p>\n"},
      {"a\\\\\\", 0, "<p>a\\</p>\n"},
      {"a\\\\", 0, "<p>a\\</p>\n"},
  };
  for (const auto& r : rows) {
    Document d(r.ext);
    d.SetStreaming(true);
    d.Set(r.md);
    EXPECT_EQ(d.HTML(), r.html) << r.md;
  }
}

TEST(HealTest, PositionsStayInTheRealText) {
  Document d(0);
  d.SetStreaming(true);
  d.Set("see [site](http://exa");
  const auto& in = d.Inlines(1);
  ASSERT_GE(in.size(), 2u);
  EXPECT_EQ(in[1].Kind, InlineLink);
  EXPECT_TRUE(in[1].Pending);
  // The text has 21 bytes; the ")" added by healing would end the link at 22, but positions are
  // clamped to the real text.
  EXPECT_EQ(in[1].End, 21);
  for (const auto& x : in) EXPECT_LE(x.End, 21);
  EXPECT_TRUE(d.Block(1).Healed());
}

TEST(HealTest, EndsWhenTheBlockIsNoLongerTheTail) {
  Document d(0);
  d.SetStreaming(true);
  d.Set("x **word");
  d.Inlines(1);
  ASSERT_TRUE(d.Block(1).Healed());
  uint32_t r = d.Block(1).Revision();
  // The blank line and new paragraph make another block the tail, so the first must be parsed
  // again without closers, under a new revision.
  d.Append("\n\nnext");
  EXPECT_FALSE(d.Block(1).Healed());
  EXPECT_NE(d.Block(1).Revision(), r);
  EXPECT_EQ(d.HTML(), "<p>x **word</p>\n<p>next</p>\n");
  Document e(0);
  e.SetStreaming(true);
  e.Set("x **word");
  e.Inlines(1);
  e.SetStreaming(false);
  EXPECT_FALSE(e.Block(1).Healed());
  EXPECT_EQ(e.HTML(), "<p>x **word</p>\n");
}

}  // namespace
}  // namespace vexa::ui::markdown::parser
