#include "vexa/plugins/updater/internal/markdown/markdown.h"

#include <gtest/gtest.h>

namespace vexa::updater::markdown {
namespace {

struct htmlCase {
  const char* name;
  const char* src;
  const char* html;
};

TEST(MarkdownTest, WritesHTML) {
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
    EXPECT_EQ(HTML(Parse(c.src)), c.html) << c.name << ": " << c.src;
  }
}

TEST(MarkdownTest, BlocksAndInlines) {
  auto b = Parse("**bold** word *em*");
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].Inlines.size(), 3u);
  EXPECT_EQ(b[0].Inlines[0].Kind, InlineKind::StrongInline);
  EXPECT_EQ(b[0].Inlines[1].Kind, InlineKind::TextInline);
  EXPECT_EQ(b[0].Inlines[1].Text, " word ");
  EXPECT_EQ(b[0].Inlines[2].Kind, InlineKind::EmphasisInline);

  // An unsafe link's label merges into the text around it.
  auto in = parseInline("a [b](ftp://x) c");
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].Text, "a b c");

  auto list = Parse("7. a\n8. b");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Kind, BlockKind::ListBlock);
  EXPECT_TRUE(list[0].Ordered);
  EXPECT_EQ(list[0].Items.size(), 2u);

  auto code = Parse("```\n  indented\n```");
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(code[0].Kind, BlockKind::CodeBlock);
  EXPECT_EQ(code[0].Text, "  indented");
}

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
  uint32_t seed = 7;
  for (int round = 0; round < 300; round++) {
    std::string s;
    for (int k = 0; k < 60; k++) {
      seed = seed * 1103515245 + 12345;
      s += pieces[(seed >> 16) % std::size(pieces)];
    }
    std::string html = HTML(Parse(s));
    EXPECT_EQ(html.find("<script"), std::string::npos);
  }
}

}  // namespace
}  // namespace vexa::updater::markdown
