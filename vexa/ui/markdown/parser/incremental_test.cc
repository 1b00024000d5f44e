// Set, Append and Edit against a fresh parse of the same text, and what a re-parse keeps.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vexa/ui/markdown/parser/parser.h"
#include "vexa/ui/markdown/parser/describe_test.h"

namespace vexa::ui::markdown::parser {
namespace {

// Turning all of these on at once lets the constructs meet and compete in a single text, as the
// random edits below make them do.
constexpr Extensions kAll = Tables | TaskLists | Strikethrough | Autolinks | Footnotes | Math | DollarMath;

// The reference result: a new document that has only seen one Set, so nothing kept from an earlier
// parse can affect it.
std::string fresh(const std::string& src, Extensions ext, bool streaming = false) {
  Document d(ext);
  d.SetStreaming(streaming);
  d.Set(src);
  return testing::Describe(d);
}

// The texts hold constructs whose meaning hangs on other lines, such as a reference defined after
// its use, a lazy quote line and an unclosed fence, plus a byte order mark and three kinds of line
// ending.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> c = {
      "# Title\n\nSome *emphasis* and **strong** text with `code` and a [link](http://x.y \"t\").\n\n"
      "- one\n- two\n  - nested [ref]\n\n> quote\n> > deeper\nlazy line\n\n```go\nfunc main() {}\n```\n\n"
      "[ref]: /url 'Title'\n",
      "| a | b |\n|:-|-:|\n| 1 | 2 |\n| 3 |\npara\n\n1. [x] done\n2. [ ] todo\n\n---\n\n"
      "Text[^1] with www.example.com and mail@example.com.\n\n[^1]: The note\n    continued\n",
      "$$\nx^2\n$$\n\n\\[ y \\]\n\nInline $a$ and $$b$$ and \\(c\\).\n\n<div>\nhtml\n</div>\n\n    indented\n\tcode\n",
      "Setext\n===\n\n* a\n\n* b\n\n  c\n\n<!-- comment -->\nafter\n\n~~~\nopen fence\n",
      "para one\nline two  \nhard\\\nbreak\n\n[x]: /u\n[y]: /v \"T\"\n\n[x] [y] [z]\n\n> - q\n>   1) r\n",
      "\xEF\xBB\xBF# bom\r\nwindows\r\nlines\r\n\r\n- a\r- b\r\n",
  };
  return c;
}

// One byte at a time cuts through multi-byte characters, CRLF pairs and markers, so the document
// passes through many half-finished states before the final comparison.
TEST(IncrementalTest, AppendByteByByteEqualsSet) {
  for (const auto& src : corpus()) {
    for (bool streaming : {false, true}) {
      Document d(kAll);
      d.SetStreaming(streaming);
      for (size_t i = 0; i < src.size(); ++i) {
        d.Append(src.substr(i, 1));
        // Reading the inlines on the way fills caches that later re-parses must keep right.
        if (i % 7 == 0) testing::Describe(d);
      }
      EXPECT_EQ(testing::Describe(d), fresh(src, kAll, streaming)) << src;
    }
  }
}

// A CR at the end of one Append already ends its line; the LF that comes next belongs to it and
// must not add a blank line, which would split a and b into two paragraphs.
TEST(IncrementalTest, CarriageReturnSplitAcrossAppends) {
  Document d(0);
  d.Append("a\r");
  d.Append("\nb\r");
  d.Append("\n\r\nc");
  EXPECT_EQ(testing::Describe(d), fresh("a\r\nb\r\n\r\nc", 0));
  EXPECT_EQ(d.HTML(), "<p>a\nb</p>\n<p>c</p>\n");
}

TEST(IncrementalTest, RandomEditsEqualFreshParse) {
  // The fixed seed makes a failing sequence of edits come back on the next run.
  std::mt19937 rng(68);
  const std::string pieces[] = {"\n", "\n\n", "*", "**", "_", "[", "]", "(", ")", "`", "```\n", "> ", "- ", "1. ",
                                "|", "| - |\n", "#", "    ", "\t", "x", "word ", "[x]: /u\n", "[^1]", "[^1]: n\n",
                                "$$", "<div>", "\r", "~~", "www.a.bc ", "===\n", "---\n", "\\"};
  for (const auto& base : corpus()) {
    for (bool streaming : {false, true}) {
      Document d(kAll);
      d.SetStreaming(streaming);
      d.Set(base);
      std::string text = base;
      for (int step = 0; step < 60; ++step) {
        int n = static_cast<int>(text.size());
        // n + 1 lets an edit start at the very end, where it acts as an append. The range then
        // covers up to 5 bytes, clamped to the text.
        int from = n ? static_cast<int>(rng() % static_cast<unsigned>(n + 1)) : 0;
        int to = from + static_cast<int>(rng() % 6);
        if (to > n) to = n;
        std::string ins;
        for (unsigned k = rng() % 3; k > 0; --k) ins += pieces[rng() % std::size(pieces)];
        // Reading only on some steps leaves a mix of parsed and unparsed blocks for the next edit
        // to handle.
        if (step % 9 == 0) testing::Describe(d);
        d.Edit(from, to, ins);
        text = text.substr(0, static_cast<size_t>(from)) + ins + text.substr(static_cast<size_t>(to));
        ASSERT_EQ(d.Source(), text);
        if (step % 5 == 0) {
          ASSERT_EQ(testing::Describe(d), fresh(text, kAll, streaming)) << "after step " << step << ":\n" << text;
        }
      }
      EXPECT_EQ(testing::Describe(d), fresh(text, kAll, streaming)) << text;
    }
  }
}

// Set gets whole texts here, from no change through an append and a change in the middle to a full
// replacement; the document must match a fresh parse each time it is compared.
TEST(IncrementalTest, SetFindsTheChangedRange) {
  Document d(kAll);
  d.Set("alpha\n\nbeta\n\ngamma\n");
  d.Set("alpha\n\nbeta\n\ngamma\n");  // unchanged: nothing happens
  d.Set("alpha\n\nbeta\n\ngamma\n\ndelta\n");  // an append
  EXPECT_EQ(testing::Describe(d), fresh("alpha\n\nbeta\n\ngamma\n\ndelta\n", kAll));
  d.Set("alpha\n\nBETA\n\ngamma\n\ndelta\n");
  EXPECT_EQ(testing::Describe(d), fresh("alpha\n\nBETA\n\ngamma\n\ndelta\n", kAll));
  d.Set("x");
  EXPECT_EQ(testing::Describe(d), fresh("x", kAll));
}

// A word changed inside the third of five paragraphs: the fourth and fifth are taken over with
// their inlines and revisions, moved by the length difference.
TEST(IncrementalTest, EditKeepsTheBlocksAfterIt) {
  Document d(0);
  d.Set("one *a*\n\ntwo *b*\n\nthree *c*\n\nfour *d*\n\nfive *e*\n");
  std::vector<uint32_t> revs;
  std::vector<int> starts;
  // A revision is assigned when the inlines are parsed, so they are read before it is noted. Block
  // 0 is the root, hence the start at 1.
  for (int i = 1; i < d.Len(); ++i) {
    d.Inlines(i);
    revs.push_back(d.Block(i).Revision());
    starts.push_back(d.Block(i).Start);
  }
  ASSERT_EQ(revs.size(), 5u);
  size_t at = d.Source().find("three");
  d.Edit(static_cast<int>(at), static_cast<int>(at + 5), "THREE!!");
  ASSERT_EQ(d.Len(), 6);
  for (int i = 1; i < d.Len(); ++i) d.Inlines(i);
  EXPECT_EQ(d.Block(1).Revision(), revs[0]);  // never re-parsed
  EXPECT_EQ(d.Block(2).Revision(), revs[1]);  // re-parsed, same inlines taken over
  EXPECT_NE(d.Block(3).Revision(), revs[2]);
  EXPECT_EQ(d.Block(4).Revision(), revs[3]);
  EXPECT_EQ(d.Block(5).Revision(), revs[4]);
  // "THREE!!" has 7 bytes where "three" had 5, so later blocks move by 2.
  EXPECT_EQ(d.Block(4).Start, starts[3] + 2);
  // "five " is 5 bytes, and the range of the emphasis begins at its marker.
  EXPECT_EQ(d.Inlines(5)[1].Start, d.Block(5).Start + 5);
  EXPECT_EQ(testing::Describe(d), fresh(d.Source(), 0));
}

TEST(IncrementalTest, RemovingABlankLineMergesParagraphs) {
  Document d(0);
  d.Set("a\n\nb\n");
  // Offsets 1 and 2 hold the newlines; removing the second leaves a single line break within one
  // paragraph.
  d.Edit(2, 3, "");
  EXPECT_EQ(d.HTML(), "<p>a\nb</p>\n");
}

// A definition added at the end re-parses exactly the blocks that looked its label up.
TEST(IncrementalTest, NewDefinitionReparsesItsUsers) {
  Document d(Footnotes);
  d.Set("[x] here\n\nplain\n\n[^n] note\n\n");
  std::vector<uint32_t> revs;
  for (int i = 1; i < d.Len(); ++i) {
    d.Inlines(i);
    revs.push_back(d.Block(i).Revision());
  }
  // The first block's failed lookup of x was recorded among its labels, which ties it to the new
  // definition; block 2 looked up nothing and keeps its revision.
  d.Append("[x]: /u\n");
  for (int i = 1; i < 4; ++i) d.Inlines(i);
  EXPECT_NE(d.Block(1).Revision(), revs[0]);
  EXPECT_EQ(d.Block(2).Revision(), revs[1]);
  EXPECT_EQ(d.Block(3).Revision(), revs[2]);
  EXPECT_EQ(d.Inlines(1)[0].Kind, InlineLink);
  d.Append("\n[^n]: the note\n");
  for (int i = 1; i < 4; ++i) d.Inlines(i);
  EXPECT_EQ(d.Inlines(3)[0].Kind, InlineFootnoteRef);
  EXPECT_EQ(d.Block(2).Revision(), revs[1]);
  // Removing the note invalidates its user again.
  uint32_t r = d.Block(3).Revision();
  size_t at = d.Source().find("[^n]:");
  d.Edit(static_cast<int>(at), static_cast<int>(d.Source().size()), "");
  d.Inlines(3);
  EXPECT_NE(d.Block(3).Revision(), r);
  EXPECT_EQ(d.Inlines(3)[0].Kind, InlineText);
}

TEST(IncrementalTest, OpenFenceClosesWhenItsFenceArrives) {
  Document d(0);
  d.Set("```\ncode\n");
  ASSERT_EQ(d.Len(), 2);
  EXPECT_TRUE(d.Block(1).Open);
  d.Append("```\nafter");
  EXPECT_FALSE(d.Block(1).Open);
  EXPECT_EQ(d.Block(1).End, 12);
}

// What streaming hides of the last line.
TEST(IncrementalTest, DisplayCut) {
  // The HTML of the streaming document must equal that of shown parsed whole. A lone "-" may still
  // become a list item or an underline, so it is held back; "-a" can be neither and shows.
  struct row {
    const char* src;
    const char* shown;
  } rows[] = {
      {"para\n-", "para\n"},
      {"para\n1.", "para\n"},
      {"para\n|", "para\n"},
      {"para\n```", "para\n"},
      {"para\n----", "para\n----"},
      {"para\n-a", "para\n-a"},
      {"caf\xC3", "caf"},
      {"\xE2\x82", ""},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"text\n| a | b |", "text\n"},
      {"text\n| a | b |\n| - |", "text\n"},
      {"| a | b |\n| - | - |", "| a | b |\n| - | - |"},
  };
  for (const auto& r : rows) {
    Document d(Tables);
    d.SetStreaming(true);
    d.Set(r.src);
    Document shown(Tables);
    shown.Set(r.shown);
    EXPECT_EQ(d.HTML(), shown.HTML()) << r.src;
  }
  // The rows show once the delimiter row has come.
  Document d(Tables);
  d.SetStreaming(true);
  d.Set("text\n| a | b |\n");
  EXPECT_EQ(d.HTML(), "<p>text</p>\n");
  d.Append("| - | - |\n");
  EXPECT_NE(d.HTML().find("<table>"), std::string::npos);
  d.SetStreaming(false);
  EXPECT_EQ(testing::Describe(d), fresh(d.Source(), Tables));
}

TEST(IncrementalTest, EditOutsideTheSourceStops) {
  Document d(0);
  d.Set("abc");
  // The text has 3 bytes: 9 lies past it, and the second call has its end before its start. Block
  // 5 does not exist either. Each call must stop the process with the method's name in the
  // message.
  EXPECT_DEATH(d.Edit(2, 9, "x"), "Edit");
  EXPECT_DEATH(d.Edit(2, 1, "x"), "Edit");
  EXPECT_DEATH(d.Block(5), "Block");
}

}  // namespace
}  // namespace vexa::ui::markdown::parser
