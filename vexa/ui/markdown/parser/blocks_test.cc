/*
 * Checks the block parser through the public Document: source text goes in with Set, and the
 * resulting block list is read back. Most cases go through shape, which flattens the list into one
 * string so that nesting, kinds and line contents are compared at once. The other tests read
 * fields that string leaves out, such as source positions, tightness and the link from a split
 * table to its paragraph. Positions are byte offsets into the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "vexa/ui/markdown/parser/parser.h"

namespace vexa::ui::markdown::parser {
namespace {

constexpr Extensions kAll = Tables | TaskLists | Strikethrough | Autolinks | Footnotes | Math;

// The kinds of the blocks in order, with levels, tasks and lines where they say something.
std::string shape(const std::string& src, Extensions ext = kAll) {
  Document d(ext);
  d.Set(src);
  std::string out;
  // Starts at 1 because block 0 is the root, which is in every document.
  for (int i = 1; i < d.Len(); ++i) {
    const Block& b = d.Block(i);
    if (!out.empty()) out += " ";
    int depth = 0;
    // Counts the ancestors below the root, so a top-level block has no dots and a paragraph in a
    // list item has two.
    for (int p = b.Parent; p > 0; p = d.Block(p).Parent) ++depth;
    out += std::string(static_cast<size_t>(depth), '.');
    switch (b.Kind) {
      case Heading: out += "H" + std::to_string(b.Level); break;
      case Item: out += b.Task == TaskChecked ? "I[x]" : b.Task == TaskUnchecked ? "I[ ]" : "I"; break;
      default: out += String(b.Kind); break;
    }
    if (d.LineCount(i) > 0 && b.Kind != Quote) {
      out += "(";
      for (int k = 0; k < d.LineCount(i); ++k) out += (k ? "|" : "") + d.Line(i, k).first;
      out += ")";
    }
  }
  return out;
}

TEST(BlocksTest, EdgeCases) {
  // In the case with two tabs, the first tab after "-" gives one column to the marker and two to
  // the code indentation. The second gives two more, which makes four, and its last two columns
  // show as the spaces before "[x]".
  struct row {
    const char* src;
    const char* want;
  } rows[] = {
      {"para\n* \n", "paragraph(para|* )"},
      {"para\n2. x\n", "paragraph(para|2. x)"},
      {"para\n1. x\n", "paragraph(para) list .I ..paragraph(x)"},
      {"123456789. x\n", "list .I ..paragraph(x)"},
      {"1234567890. x\n", "paragraph(1234567890. x)"},
      {"9999999999. x\n", "paragraph(9999999999. x)"},
      {"999999999) x\n", "list .I ..paragraph(x)"},
      {"- [ ]\n", "list .I ..paragraph([ ])"},
      // As GitHub shows task lists: a box with only spaces after it is an empty task, and the
      // rest of the box's line is text, never another block.
      {"- [ ]  \n", "list .I[ ]"},
      {"- [x] # T\n- [ ] > q\n", "list .I[x] ..paragraph(# T) .I[ ] ..paragraph(> q)"},
      {"- [x] done\n- [X] also\n- [ ] not\n", "list .I[x] ..paragraph(done) .I[x] ..paragraph(also) .I[ ] ..paragraph(not)"},
      {"-\t\t[x] tab\n", "list .I ..code block(  [x] tab)"},
      {"para\n    more\n", "paragraph(para|more)"},
      {"para\n\n    code\n", "paragraph(para) code block(code)"},
      {"one\ntwo\n| a |\n| - |\n", "paragraph(one|two) table .table row ..table cell(a)"},
      {"| a | b |\n| - |\n| c | d |\n", "paragraph(| a | b ||| - ||| c | d |)"},
      {"$$ x^2 $$\n", "math block(x^2)"},
      {"$$ x $$ y\n", "paragraph($$ x $$ y)"},
      {"$$\na\nb\n$$\nafter\n", "math block(a|b) paragraph(after)"},
      {"\\[\nz\n\\]\n", "math block(z)"},
      {"[a]: /u\n[b]: /v\n", ""},
      {"[a]: /u\n===\n", "paragraph(===)"},
      {"### title ###\n", "H3(title)"},
      {"### title###\n", "H3(title###)"},
      {"####### seven\n", "paragraph(####### seven)"},
      {"\xEF\xBB\xBF# bom\n", "H1(bom)"},
      {"[^1]: note\n    more\n", "footnote definition .paragraph(note|more)"},
      {"> a\nlazy\n", "quote .paragraph(a|lazy)"},
  };
  for (const auto& r : rows) EXPECT_EQ(shape(r.src), r.want) << r.src;
}

TEST(BlocksTest, HundredQuoteMarkers) {
  Document d(0);
  d.Set(std::string(100, '>') + " x\n");
  int quotes = 0;
  for (int i = 1; i < d.Len(); ++i) quotes += d.Block(i).Kind == Quote;
  // Pass 100 no longer accepts a container, so the last ">" stays as text in the paragraph.
  EXPECT_EQ(quotes, 99);
  EXPECT_EQ(d.Block(d.Len() - 1).Kind, Paragraph);
  EXPECT_EQ(d.Lines(d.Len() - 1), "> x\n");
}

TEST(BlocksTest, SplitOffTableHeaderJoinsTheParagraph) {
  Document d(Tables);
  d.Set("one\ntwo\n| a |\n| - |\n");
  ASSERT_EQ(d.Block(1).Kind, Paragraph);
  ASSERT_EQ(d.Block(2).Kind, Table);
  EXPECT_EQ(d.Block(2).parse.joined, 1);
  // "one" and "two" with their line breaks take 8 bytes, so the header row starts at 8. firstLine
  // still points to the start of the paragraph the table was split from.
  EXPECT_EQ(d.Block(2).Start, 8);
  EXPECT_EQ(d.Block(2).parse.firstLine, 0);
  // A count that differs marks the paragraph for good.
  Document e(Tables);
  e.Set("| a | b |\n| - |\n| - | - |\n");
  // The root and one paragraph.
  EXPECT_EQ(e.Len(), 2);
}

TEST(BlocksTest, TightAndLoose) {
  Document d(0);
  d.Set("- a\n- b\n");
  EXPECT_TRUE(d.Block(1).Tight);
  d.Set("- a\n\n- b\n");
  // Here the blank line lies between two items; in the next case nothing follows it.
  EXPECT_FALSE(d.Block(1).Tight);
  d.Set("- a\n- b\n\n");
  EXPECT_TRUE(d.Block(1).Tight);
}

TEST(BlocksTest, ExtentsAndFields) {
  Document d(0);
  d.Set("```go linenos\nx\n```\n- a\n-\n");
  const Block& c = d.Block(1);
  EXPECT_EQ(c.Language(), "go");
  EXPECT_EQ(c.Info(), "go linenos");
  // The opening line takes 14 bytes and "x" two, so the closing fence covers 16 to 19.
  EXPECT_EQ(c.End, 19);  // the end of the closing fence line
  EXPECT_FALSE(c.Open);
  const Block& empty = d.Block(d.Len() - 1);
  EXPECT_EQ(empty.Kind, Item);
  EXPECT_EQ(empty.End, empty.Start + 1);
  // The blocks end with item, paragraph, item, so the first item is three from the end; a shared
  // parent shows that the bare "-" joined the same list.
  EXPECT_EQ(d.Block(d.Len() - 1).Parent, d.Block(d.Len() - 3).Parent);
  std::vector<int> kids;
  for (int k : d.Children(0)) kids.push_back(k);
  EXPECT_EQ(kids, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vexa::ui::markdown::parser
