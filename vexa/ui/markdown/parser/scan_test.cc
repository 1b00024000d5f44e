/*
 * Checks the scanners against tables of short inputs with the length, kind or ranges each should
 * give. Global allocation functions are replaced so that one test can prove that the HTML block
 * scanners make no heap allocation; they count only while a switch is on, and that test turns it
 * on around the calls alone. Other tests cover the memo for unclosed constructs, decoding of
 * references and table rows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "vexa/ui/markdown/parser/internal.h"

// Allocations in this binary while counting is on.
static std::atomic<bool> gCounting{false};
// Atomic because the replaced operators serve the whole program, other threads included. Relaxed
// order is enough for a plain count.
static std::atomic<long> gAllocs{0};
void* operator new(std::size_t n) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocs.fetch_add(1, std::memory_order_relaxed);
  // malloc may return null for a size of zero, which would look like a failure here, so one byte
  // is asked for.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The nothrow form is replaced too, so allocations made through it are counted and its memory also
// comes from malloc.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (gCounting.load(std::memory_order_relaxed)) gAllocs.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
// All forms of delete must end in free, since the memory came from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vexa::ui::markdown::parser {
namespace {

// The first three scanners return a length, the two HTML ones a block kind, so want has two
// meanings. All rows start at position 0.
TEST(ScanTest, LineStarts) {
  struct row {
    int (*scan)(std::string_view, int);
    const char* line;
    int want;
  } rows[] = {
      {scanATXStart, "### x", 4},
      {scanATXStart, "#######", 0},
      {scanATXStart, "####### x", 0},
      {scanATXStart, "#", 1},
      {scanATXStart, "#x", 0},
      {scanATXStart, "##\t x", 4},
      {scanOpenFence, "```go", 3},
      {scanOpenFence, "``` a`b", 0},
      {scanOpenFence, "~~~ a`b", 3},
      {scanOpenFence, "``", 0},
      {scanFootnoteDef, "[^1]: x", 6},
      {scanFootnoteDef, "[^a b]: x", 0},
      {scanFootnoteDef, "[^]: x", 0},
      {scanFootnoteDef, "[^1] x", 0},
      {scanHTMLBlockStart, "<script>", 1},
      {scanHTMLBlockStart, "<PRE x", 1},
      {scanHTMLBlockStart, "<!-- c", 2},
      {scanHTMLBlockStart, "<?php", 3},
      {scanHTMLBlockStart, "<!DOCTYPE html>", 4},
      {scanHTMLBlockStart, "<![CDATA[", 5},
      {scanHTMLBlockStart, "<div class=x>", 6},
      {scanHTMLBlockStart, "</table>", 6},
      {scanHTMLBlockStart, "<hr/>", 6},
      {scanHTMLBlockStart, "<span>", 0},
      {scanHTMLBlockStart7, "<span>", 7},
      {scanHTMLBlockStart7, "<a href=\"x\"> text", 0},
      {scanHTMLBlockStart7, "</em>  ", 7},
      {scanHTMLBlockStart7, "<pre>", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(r.scan(r.line, 0), r.want) << r.line;
}

// The block-start scanners compare tag names and end conditions in any case without copying
// the line.
TEST(ScanTest, HTMLBlockScannersDoNotAllocate) {
  // Forty letters are more than the usual small-string buffer holds, so a scanner that copied the
  // name into a string would have to allocate and be counted.
  const std::string longName = "<" + std::string(40, 'q') + " x>";
  const std::string scriptEnd = std::string(200, 'a') + " </SCRIPT> " + std::string(200, 'b');
  // Near misses: the first end tag lacks its last letter, and the second is an opening tag without
  // its bracket.
  const std::string noEnd = std::string(400, 'a') + " </scrip> <pre";
  const std::string upperTag = "<BLOCKQUOTE class=x>";
  const std::string closingPre = "</PRE>";
  // The inputs above are built before counting starts, as building them allocates.
  gAllocs = 0;
  gCounting = true;
  int k1 = scanHTMLBlockStart(longName, 0);
  int k7 = scanHTMLBlockStart7(longName, 0);
  bool ends = htmlBlockEnds(1, scriptEnd);
  bool notEnds = htmlBlockEnds(1, noEnd);
  int k6 = scanHTMLBlockStart(upperTag, 0);
  int pre7 = scanHTMLBlockStart7(closingPre, 0);
  // Counting stops before the expectations, whose own allocations would otherwise be added.
  gCounting = false;
  EXPECT_EQ(gAllocs.load(), 0);
  EXPECT_EQ(k1, 0);
  EXPECT_EQ(k7, 7);
  EXPECT_TRUE(ends);
  EXPECT_FALSE(notEnds);
  EXPECT_EQ(k6, 6);
  EXPECT_EQ(pre7, 0);
}

TEST(ScanTest, InlineHTML) {
  struct row {
    const char* text;
    int want;
  } rows[] = {
      {"<!-->", 5},
      {"<!--->", 6},
      {"<!-- a -- b -->", 15},
      {"<!-- never", 0},
      {"<?php x ?>", 10},
      {"<!DOCTYPE x>", 12},
      {"<![CDATA[ a ]]>", 15},
      {"<a href='x' b=c d>", 18},
      {"<a/>", 4},
      {"<a_b>", 0},
      {"<a b=`c`>", 0},
      {"<a b='c>", 0},
      {"</a >", 5},
      {"<33>", 0},
  };
  for (const auto& r : rows) {
    // A fresh memo for each row, because a failed search is remembered by offset and would be
    // wrong for another text.
    htmlMemo m;
    EXPECT_EQ(scanHTMLTag(r.text, 0, m), r.want) << r.text;
  }
  // A NUL byte may stand in an unquoted attribute value.
  htmlMemo nul;
  // The length 9 is given because the string would otherwise end at the NUL.
  EXPECT_EQ(scanHTMLTag(std::string("<a b=x\0y>", 9), 0, nul), 9);
  // A second unclosed comment fails at once: the memo remembers where the search failed.
  htmlMemo m;
  std::string s = "<!-- a <!-- b";
  EXPECT_EQ(scanHTMLTag(s, 0, m), 0);
  // The first search started at 4 and failed, so the second, starting at 11, must return without
  // adding to steps.
  int64_t before = m.steps;
  EXPECT_EQ(scanHTMLTag(s, 7, m), 0);
  EXPECT_EQ(m.steps, before);
}

// Rows sit on both sides of the digit limits: seven decimal digits still decode, here to U+FFFD,
// while eight are no reference at all. The same holds for six and seven hexadecimal digits.
TEST(ScanTest, Entities) {
  struct row {
    const char* text;
    int len;
    const char* decoded;
  } rows[] = {
      {"&amp;", 5, "&"},
      {"&semi;", 6, ";"},
      {"&ampx;", 0, ""},
      {"&amp", 0, ""},
      {"&#0;", 4, "\xEF\xBF\xBD"},
      {"&#35;", 5, "#"},
      {"&#1234567;", 10, "\xEF\xBF\xBD"},
      {"&#12345678;", 0, ""},
      {"&#x1F600;", 9, "\xF0\x9F\x98\x80"},
      {"&#xD800;", 8, "\xEF\xBF\xBD"},
      {"&#x1234567;", 0, ""},
      {"&ngE;", 5, "\xE2\x89\xA7\xCC\xB8"},
      {"&CounterClockwiseContourIntegral;", 33, "\xE2\x88\xB3"},
  };
  for (const auto& r : rows) {
    auto [n, text] = Entity(r.text);
    EXPECT_EQ(n, r.len) << r.text;
    EXPECT_EQ(text, r.decoded) << r.text;
  }
  EXPECT_EQ(unescapeString("a\\*b &lt; \\q"), "a*b < \\q");
  std::string plain = "nothing to do";
  EXPECT_EQ(unescapeString(plain), plain);
  EXPECT_EQ(literalToSource("a\\*b&amp;c", "a*b&c", 4), 9);
  // An offset past the end is clamped to the length of the source.
  EXPECT_EQ(literalToSource("abc", "abc", 9), 3);
}

TEST(ScanTest, TableRows) {
  struct row {
    const char* line;
    bool ok;
    std::vector<Align> aligns;
  } rows[] = {
      {"| --- | :-- | --: | :-: |", true, {AlignNone, AlignLeft, AlignRight, AlignCenter}},
      {":-:", true, {AlignCenter}},
      {"-:", true, {AlignRight}},
      {"|:|", false, {}},
      {"| -- | x |", false, {}},
      {"", false, {}},
      {"|---|  ", true, {AlignNone}},
  };
  for (const auto& r : rows) {
    std::vector<Align> got;
    EXPECT_EQ(scanDelimiterRow(r.line, &got), r.ok) << r.line;
    // The alignments are compared only for accepted rows, as a refused row leaves got empty.
    if (r.ok) {
      EXPECT_EQ(got, r.aligns) << r.line;
    }
  }
  using cells = std::vector<std::pair<int, int>>;
  EXPECT_EQ(splitRow("| a | b |"), (cells{{2, 3}, {6, 7}}));
  // The escaped pipe at 3 does not split, so the first cell runs from 0 to 6.
  EXPECT_EQ(splitRow("a \\| b | c"), (cells{{0, 6}, {9, 10}}));
  EXPECT_EQ(splitRow("|"), cells{});
  EXPECT_EQ(splitRow("| a |  |"), (cells{{2, 3}, {7, 7}}));
}

}  // namespace
}  // namespace vexa::ui::markdown::parser
