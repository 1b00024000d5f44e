/*
 * Checks the parser and the HTML writer through their public functions. Most tests feed markdown
 * to Parse and compare the HTML text, while a few look at the tree or the inline pass alone. The
 * rest stress the limits: random fragments, long rows of openers, nesting past the cap and notes
 * too long to keep, with bounds on depth, size and CPU time. Helpers measure the depth of a tree
 * by walking it the way the writer does.
 */
#include "vexa/plugins/updater/internal/markdown/markdown.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <string>

namespace vexa::updater::markdown {
namespace {

struct htmlCase {
  const char* name;
  const char* src;
  const char* html;
};

TEST(MarkdownTest, WritesHTML) {
  // Rows run both parser and writer and compare the output byte for byte, so a change to either,
  // even an added line break between blocks, shows up here.
  const htmlCase cases[] = {
      {"empty", "", ""},
      {"blank lines", "\n  \n\t\n", ""},
      {"paragraph then bullets", "Text\n- a\n- b", "<p>Text</p><ul><li>a</li><li>b</li></ul>"},
      {"number does not interrupt", "Text\n2. more", "<p>Text 2. more</p>"},
      {"number one interrupts", "Text\n1. more", "<p>Text</p><ol><li>more</li></ol>"},
      {"nested item with continuation", "- a\n  - b\n    more\n- c",
       "<ul><li>a<ul><li>b more</li></ul></li><li>c</li></ul>"},
      {"blank then unindented ends list", "- a\n\nafter", "<ul><li>a</li></ul><p>after</p>"},
      {"blank then indented stays in item", "- a\n\n  second", "<ul><li>a<br>second</li></ul>"},
      {"list from three shows from one", "3. x\n4. y", "<ol><li>x</li><li>y</li></ol>"},
      {"unclosed fence", "```go\ncode <b>\n  more", "<pre><code>code &lt;b&gt;\n  more</code></pre>"},
      {"backtick fence not closed by tildes", "```\na\n~~~\nb", "<pre><code>a\n~~~\nb</code></pre>"},
      {"tilde fence not closed by backticks", "~~~\na\n```\n~~~x\nafter", "<pre><code>a\n```</code></pre><p>after</p>"},
      {"strong text emphasis", "**bold** word *em*", "<p><strong>bold</strong> word <em>em</em></p>"},
      {"underscores inside a word", "snake_case_name", "<p>snake_case_name</p>"},
      {"spaced asterisks", "2 * 3 * 4", "<p>2 * 3 * 4</p>"},
      {"unsafe link keeps its text", "[click](javascript:alert(1))", "<p>click)</p>"},
      {"link address ends at first paren", "[w](https://x.org/a_(b))",
       "<p><a href=\"https://x.org/a_(b\">w</a>)</p>"},
      {"bare address before full stop", "See https://x.org/a.", "<p>See <a href=\"https://x.org/a\">https://x.org/a</a>.</p>"},
      {"bare address in parentheses", "(https://x.org/a_(b))",
       "<p>(<a href=\"https://x.org/a_(b)\">https://x.org/a_(b)</a>)</p>"},
      {"html is text", "a <script>alert('x')</script> b",
       "<p>a &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; b</p>"},
      {"angle address", "<https://x.org>", "<p><a href=\"https://x.org\">https://x.org</a></p>"},
      {"angle other", "<not a link>", "<p>&lt;not a link&gt;</p>"},
      {"two code spans", "`a``b`", "<p><code>a</code><code>b</code></p>"},
      {"code span holding a backtick", "``a`b``", "<p><code>a`b</code></p>"},
      {"closed heading", "# Word #", "<h1>Word</h1>"},
      {"hash then word", "#Word", "<p>#Word</p>"},
      {"lone hash", "#", "<h1></h1>"},
      {"seven hashes", "####### x", "<p>####### x</p>"},
      {"trailing hash of last word", "## C#", "<h2>C</h2>"},
      {"setext is paragraph and rule", "Title\n---\n===", "<p>Title</p><hr><p>===</p>"},
      {"spaced rule", "* * *", "<hr>"},
      {"mixed rule characters", "-*-", "<p>-*-</p>"},
      {"quote", "> a\n> # h\nb", "<blockquote><p>a</p><h1>h</h1></blockquote><p>b</p>"},
      {"escapes", "\\*not\\* \\a", "<p>*not* \\a</p>"},
      {"image reference", "![an *image*](https://x.org/i.png)",
       "<p><a href=\"https://x.org/i.png\">an *image*</a></p>"},
      {"link with title and angle address", "[t](<https://x.org> \"title\")", "<p><a href=\"https://x.org\">t</a></p>"},
      {"mail link", "[m](MAILTO:a@b.c)", "<p><a href=\"MAILTO:a@b.c\">m</a></p>"},
      {"crlf and tabs", "a\r\nb\r\n\r\n-\tc", "<p>a b</p><ul><li>c</li></ul>"},
      {"lone carriage return stays", "a\rb", "<p>a\rb</p>"},
      {"bullets may change", "- a\n* b\n+ c", "<ul><li>a</li><li>b</li><li>c</li></ul>"},
      {"kind change ends list", "- a\n1. b", "<ul><li>a</li></ul><ol><li>b</li></ol>"},
      {"lazy continuation", "- a\nb", "<ul><li>a b</li></ul>"},
      {"ten digits are text", "1234567890. x", "<p>1234567890. x</p>"},
      {"dash rule is no item", "- - -", "<hr>"},
      {"two paragraphs", "a\n\nb", "<p>a</p><p>b</p>"},
      {"strong of three", "***x***", "<p><strong>*x</strong>*</p>"},
      {"emphasis hides code", "*a `*` b*", "<p><em>a <code>*</code> b</em></p>"},
      {"unclosed emphasis", "*open", "<p>*open</p>"},
      {"utf-8 text", "Grüße — ✓", "<p>Grüße — ✓</p>"},
  };
  for (const auto& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the name and source tell which row
    // failed.
    EXPECT_EQ(HTML(Parse(c.src)), c.html) << c.name << ": " << c.src;
  }
}

TEST(MarkdownTest, BlocksAndInlines) {
  auto b = Parse("**bold** word *em*");
  // ASSERT rather than EXPECT, because the lines below index into the vectors and must not run if
  // the sizes are wrong.
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].Inlines.size(), 3u);
  EXPECT_EQ(b[0].Inlines[0].Kind, InlineKind::StrongInline);
  EXPECT_EQ(b[0].Inlines[1].Kind, InlineKind::TextInline);
  // The spaces on both sides belong to the text between the two spans, and neither is trimmed.
  EXPECT_EQ(b[0].Inlines[1].Text, " word ");
  EXPECT_EQ(b[0].Inlines[2].Kind, InlineKind::EmphasisInline);

  // An unsafe link's label merges into the text around it.
  auto in = parseInline("a [b](ftp://x) c");
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].Text, "a b c");

  // The tree records that the list is numbered, not that it began at 7.
  auto list = Parse("7. a\n8. b");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Kind, BlockKind::ListBlock);
  EXPECT_TRUE(list[0].Ordered);
  EXPECT_EQ(list[0].Items.size(), 2u);

  auto code = Parse("```\n  indented\n```");
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(code[0].Kind, BlockKind::CodeBlock);
  // The indentation survives, and no line break is left at the end, since breaks are added between
  // code lines only.
  EXPECT_EQ(code[0].Text, "  indented");
}

// The scheme is compared without regard to case, and a leading space is enough for a refusal
// because the caller is expected to trim.
TEST(MarkdownTest, SafeURL) {
  const std::pair<const char*, bool> cases[] = {
      {"https://x.org", true}, {"HTTP://x.org", true},   {"mailto:a@b", true},  {" https://x.org", false},
      {"/relative", false},    {"javascript:x", false},  {"file:///etc", false}, {"", false},
      {"data:text/html,x", false},
  };
  for (auto [u, want] : cases) EXPECT_EQ(SafeURL(u), want) << u;
}

TEST(MarkdownTest, RandomInputTerminates) {
  // Every input parses; fragments of syntax mixed at random must not hang or crash.
  const char* pieces[] = {"*", "_", "`", "[", "]", "(", ")", "<", ">", "#", "-", " ", "\n", "1.", "\\", "https://", "~~~", "!", "a", "é"};
  // A fixed seed makes each run see the same inputs, so a failure can be repeated.
  uint32_t seed = 7;
  for (int round = 0; round < 300; round++) {
    std::string s;
    for (int k = 0; k < 60; k++) {
      // Unsigned arithmetic wraps by definition, which the generator relies on. The index below
      // uses the upper bits, as the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245 + 12345;
      s += pieces[(seed >> 16) % std::size(pieces)];
    }
    std::string html = HTML(Parse(s));
    EXPECT_EQ(html.find("<script"), std::string::npos);
  }
}

// An empty list has depth 0 and plain text 1; a link adds one to the depth of its label.
int inlineDepth(const std::vector<Inline>& v) {
  int d = 0;
  for (const Inline& in : v) d = std::max(d, 1 + inlineDepth(in.Children));
  return d;
}

// Adds the depth of the inlines to that of the blocks around them, so a paragraph of plain text
// measures 2.
int blockDepth(const std::vector<Block>& v) {
  int d = 0;
  for (const Block& b : v) {
    int inner = std::max(inlineDepth(b.Inlines), blockDepth(b.Blocks));
    for (const auto& item : b.Items) inner = std::max(inner, blockDepth(item));
    d = std::max(d, 1 + inner);
  }
  return d;
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t k = 0; k < n; k++) out += s;
  return out;
}

// CPU time of the calling thread in milliseconds: seconds times 1e3 plus nanoseconds divided by
// 1e6.
double cpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

TEST(MarkdownTest, HostileNotesStayShallowAndQuick) {
  // Notes from a bad feed: nesting past any stack, and openers that never close.
  const std::string nestedLinks = repeat("[", 20000) + "a" + repeat("](https://x)", 20000);
  const struct {
    const char* name;
    std::string src;
  } cases[] = {
      {"quote markers", repeat(">", 30002)},
      {"nested links", nestedLinks},
      {"unclosed emphasis", repeat("*a ", 40000)},
      {"unclosed strong", repeat("**a ", 30000)},
      {"unclosed underscores", repeat("_a ", 40000)},
      {"unclosed brackets", repeat("[", 100000)},
      {"links without a destination end", repeat("[a](", 30000)},
      {"angle brackets", repeat("<a", 60000)},
      {"backtick runs", repeat("`", 300) + repeat("``a", 30000)},
      {"nested lists", repeat("- ", 30000) + "x"},
      {"nested emphasis", repeat("*a ", 20000) + repeat("b* ", 20000)},
      {"emphasis inside brackets", "*" + repeat("[", 60000) + "*" + repeat("](https://x)", 100)},
  };
  for (const auto& c : cases) {
    // Through the whole parser, as the notes of an update arrive (in thread CPU time, so that a
    // busy machine does not count; the best of three, as a neighbour's load still slows caches).
    double parsed = 1e9;
    std::vector<Block> blocks;
    std::string html;
    // Stops at the first round under 100 ms. The starting value of 1e9 makes sure that one round
    // runs.
    for (int round = 0; round < 3 && parsed >= 100.0; round++) {
      double start = cpuMillis();
      blocks = Parse(c.src);
      html = HTML(blocks);
      parsed = std::min(parsed, cpuMillis() - start);
    }
    EXPECT_LT(parsed, 100.0) << c.name;
    // At most 32 nested blocks, a paragraph inside them and 34 levels of inlines make 67, so 70
    // leaves a little room.
    EXPECT_LE(blockDepth(blocks), 70) << c.name;
    EXPECT_FALSE(html.empty()) << c.name;
    // Past the cap the inline pass is still linear and shallow (a quadratic one takes minutes).
    auto in = parseInline(c.src);
    // Parse cuts long notes but parseInline does not, so the whole row of openers gets here. The
    // 34 levels are 32 nested spans, a bare address turned into a link at the deepest level, and
    // the text of that link.
    EXPECT_LE(inlineDepth(in), 34) << c.name;
  }
}

TEST(MarkdownTest, NestingPastTheLimitIsText) {
  // Thirty-two quotes nest; the markers past them are the innermost paragraph's text.
  auto quotes = Parse(repeat(">", 40));
  std::string html = HTML(quotes);
  // A quote takes one marker from the line, so 32 of the 40 become quotes and 8 are left to be
  // escaped.
  EXPECT_EQ(html, repeat("<blockquote>", 32) + "<p>" + repeat("&gt;", 8) + "</p>" + repeat("</blockquote>", 32));
  // Thirty-two links nest; inside the last the brackets are text.
  std::string links = repeat("[", 34) + "a" + repeat("](https://x)", 34);
  auto in = parseInline(links);
  // 32 nested links, then inside the last one the bare https address, still made a link at the
  // limit, and its text: 32 + 1 + 1.
  EXPECT_EQ(inlineDepth(in), 34);
  std::string out;
  writeInlines(out, in);
  EXPECT_NE(out.find(">[[a](<a"), std::string::npos) << out;
  // A shallow text keeps its meaning.
  EXPECT_EQ(HTML(Parse("> > - *a [b](https://x)*")),
            "<blockquote><blockquote><ul><li><em>a <a href=\"https://x\">b</a></em></li></ul></blockquote></blockquote>");
}

TEST(MarkdownTest, LongNotesAreCut) {
  // A cut falls at the end of a line that fits, never inside a line or a character.
  std::string line = repeat("é", 40) + "\n";
  // A line is 81 bytes, 80 of letters and a line break, so 2000 of them make 162000 bytes, well
  // over the 65536 that are kept.
  std::string notes = repeat(line, 2000);
  std::string html = HTML(Parse(notes));
  EXPECT_LE(html.size(), 70u * 1024);
  // The last line kept must be whole: 40 letters directly before the closing tag.
  EXPECT_NE(html.find(repeat("é", 40) + "</p>"), std::string::npos);
  // 0xC3 is the first byte of "é" in UTF-8; a tag right after it would mean that the character was
  // split.
  EXPECT_EQ(html.find("\xc3<"), std::string::npos);
  // 80000 bytes with no line break, so the cut cannot fall back to the end of a line.
  std::string one = repeat("é", 40000);
  std::string cut = HTML(Parse(one));
  // Keeps size() - 6 below from wrapping around when the output is too short.
  ASSERT_GE(cut.size(), 7u);
  EXPECT_EQ(cut.substr(cut.size() - 6), "é</p>");
  // "<p>" is 3 bytes and "</p>" is 4; the 65536 bytes kept between them are 32768 letters of two
  // bytes.
  EXPECT_EQ(cut.size(), 3 + 2 * 32768 + 4);
}

}  // namespace
}  // namespace vexa::updater::markdown
