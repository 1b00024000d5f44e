/*
 * Checks the markdown converter against exact outputs for small snippets, against its limits on
 * depth, nodes, size and memory, and against real documentation pages. The limit tests build their
 * input in loops or with repeat, then look at lengths, line prefixes or the tail of the result
 * instead of the whole text. PageMarkdown is called where a refusal has to be told from a
 * conversion, since HTMLToMarkdown answers a refusal with the source. The last test draws the
 * markdown back to HTML and compares facts taken from both trees.
 */
#include "internal/dravo/preview/htmlmd.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/testutil/child.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"

namespace dravo::preview {
namespace {

// The wanted text is the whole output with its final line break, so a stray blank line or trailing
// space fails a case.
TEST(HTMLToMarkdown, Table) {
  struct {
    std::string name, html, want;
  } cases[] = {
      {"title without h1", "<title>Page</title><p>x</p>", "# Page\n\nx\n"},
      {"title with h1", "<title>Page</title><h1>Top</h1>", "# Top\n"},
      {"scripts and styles dropped, nav kept",
       "<style>p{}</style><script>var a;</script><nav>menu</nav><p>body</p>", "menu\n\nbody\n"},
      {"ordered list counts only items", "<ol start=5><li>a</li><!-- c --><li>b</li><li>c</li></ol>",
       "1. a\n2. b\n3. c\n"},
      {"code language", "<pre><code class=\"x language-go\">func f() {\n}\n\n</code></pre>",
       "```go\nfunc f() {\n}\n```\n"},
      {"header row second, short row padded, pipe escaped",
       "<table><tr><td>1</td><td>a|b</td></tr><tr><th>H</th><th>I</th><th>J</th></tr></table>",
       "| H | I | J |\n| --- | --- | --- |\n| 1 | a\\|b |  |\n"},
      {"javascript link is text", "<p><a href=\"JavaScript:go()\">go</a> <a href=\"/x\">x</a></p>", "go [x](/x)\n"},
      {"white-space emphasis has no markers", "<p>a<b> </b>b <em> it </em></p>", "a b *it*\n"},
      {"escaped in a paragraph, not in a div", "<p>*a_b #c</p><div>*a_b #c</div>", "\\*a\\_b \\#c\n\n*a_b #c\n"},
      {"quote of two paragraphs", "<blockquote><p>one</p><p>two</p></blockquote>", "> one\n> \n> two\n"},
      {"inline forms",
       "<p><code>a`b</code> <q>q</q> <kbd>K</kbd> <img alt=\"A\" src=\"s.png\"> <s>x</s> l<br>m</p>",
       "`a'b` \u201Cq\u201D <kbd>K</kbd> ![A](s.png) ~~x~~ l<br>m\n"},
      {"list item with nested blocks", "<ul><li>top<ul><li>in</li></ul><p>para</p></li></ul>",
       "- top\n  - in\n\n\n  para\n"},
      {"headings and rules", "<h3> Three </h3><hr><h2></h2>", "### Three\n\n---\n\n##\n"},
      {"an item that reads like a marker", "<ul><li>4. Four</li><li>- dash</li></ul>", "- 4\\. Four\n- \\- dash\n"},
      {"a bare link keeps its address", "<div><a href=\"/x\">x</a> <b>b</b></div>", "[x](/x)\n\n**b**\n"},
      {"text in a container is a paragraph", "<div>loose <span>span</span></div>", "loose\n\nspan\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(HTMLToMarkdown(c.html), c.want) << c.name;
}

TEST(HTMLToMarkdown, DeepNestingAndTheNodeLimit) {
  // 3000 rounds open 6000 elements, far past htmlDepthMax, so the page is cut before "core" and
  // only the closing line break can be asked for.
  std::string deep;
  for (int k = 0; k < 3000; k++) deep += "<div><blockquote>";
  deep += "<p>core</p>";
  std::string md = HTMLToMarkdown(deep);
  EXPECT_EQ(md.back(), '\n');

  // The items alone are as many elements as htmlNodeLimit, and the list around them comes on top,
  // so the visit must stop before the last paragraph.
  std::string many = "<ul>";
  for (int k = 0; k < htmlNodeLimit; k++) many += "<li>i</li>";
  many += "</ul><p>after</p>";
  std::string cut = HTMLToMarkdown(many);
  EXPECT_EQ(cut.find("after"), std::string::npos);
  EXPECT_EQ(cut.back(), '\n');
}

// The whole size is reserved first, so long pages are built without regrowing. n must not be
// negative, since the cast would turn it into a huge size.
std::string repeat(std::string_view unit, int n) {
  std::string out;
  out.reserve(unit.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; i++) out += unit;
  return out;
}

// Pages made to take the parser's memory or time: each ends within a few times its size,
// converted (cut where its tags nest too deep) or refused as too large.
TEST(HTMLToMarkdown, HostilePagesStayWithinTheirBounds) {
  // HTML parsers reopen unclosed formatting elements in each later paragraph, so 200 open b
  // elements and 100000 paragraphs make some 20 million elements from under a megabyte. The ids
  // differ because a parser keeps no more than three identical formatting elements for reopening.
  // 200 levels stay under htmlDepthMax, so the depth cut does not defuse the page and the parser's
  // own bounds have to.
  std::string bomb = "<p>";
  for (int i = 0; i < 200; i++) bomb += "<b id=" + std::to_string(i) + ">";
  bomb += "</p>" + repeat("<p>x</p>", 100000);
  struct Case {
    std::string name, html;
    bool tooLarge;
  } cases[] = {
      {"nested emphasis", repeat("<b><i>", 10000) + "x", false},
      {"unclosed blocks", repeat("<div>", 30000) + "x", false},
      {"nested lists", repeat("<ul><li>x", 100000), false},
      {"self-closed blocks", repeat("<div/>", 50000) + "x", false},
      {"nested quotes", repeat("<blockquote>q", 20000), false},
      {"formatting copied into every paragraph", bomb, true},
  };
  for (const Case& c : cases) {
    // The peak is reset before the baseline is read; otherwise the high-water mark of an earlier
    // case would count against this one.
    base::testutil::ResetPeakResident();
    const int64_t before = base::testutil::StatusBytes("VmRSS");
    auto md = PageMarkdown(c.html);
    const int64_t peak = base::testutil::StatusBytes("VmHWM") - before;
    EXPECT_EQ(!md, c.tooLarge) << c.name;
    if (md) {
      // For "unclosed blocks", 150001 bytes of page allow 4 * 150001 + 65536 = 665540 bytes of
      // markdown.
      EXPECT_LE(md->size(), htmlOutPerByte * c.html.size() + htmlOutBase) << c.name;
    }
    // AddressSanitizer's own bookkeeping raises resident memory, so the bound of 128 MiB becomes
    // 384 MiB under it.
    const int64_t slack = base::testutil::AddressSanitized() ? int64_t{256} << 20 : 0;
    EXPECT_LT(peak, static_cast<int64_t>(htmlParseMemMax / 2) + slack) << c.name << ": " << (peak >> 20) << " MiB";
  }
  EXPECT_EQ(HTMLToMarkdown(bomb), bomb) << "too large to parse: the source as it is";
}

// The depth cut counts only tags that nest: pages of ordinary depth read whole.
TEST(HTMLToMarkdown, DepthCutKeepsOrdinaryPages) {
  struct Case {
    std::string name, html, tail;
  } cases[] = {
      {"deep but within the bound", repeat("<div>", 200) + "<p>end</p>", "end\n"},
      {"siblings that close each other", "<ul>" + repeat("<li>i<p>p", 3000) + "</ul><p>end</p>", "end\n"},
      {"self-closed shapes in a drawing", "<svg>" + repeat("<path d=\"M0 0\"/>", 3000) + "</svg><p>end</p>", "end\n"},
      {"tags in a script are text", "<script>" + repeat("<div>", 3000) + "</script><p>end</p>", "end\n"},
      {"closed elements", repeat("<div><span>s</span></div>", 3000) + "<p>end</p>", "end\n"},
      {"quoted greater-than in attributes", repeat("<i title=\"a>b\"></i>", 3000) + "<p>end</p>", "end\n"},
  };
  for (const Case& c : cases) {
    // A cut equal to the length means nothing was cut. The tail is checked too, because "end"
    // comes after the repeated part and is lost if the conversion stops early.
    EXPECT_EQ(htmlDepthCut(c.html), c.html.size()) << c.name;
    EXPECT_TRUE(HTMLToMarkdown(c.html).ends_with(c.tail)) << c.name;
  }
  const std::string deep = repeat("<div>", 300) + "<p>end</p>";
  // The first 256 tags fit, and the cut falls where the 257th begins: 5 * 256 = 1280.
  EXPECT_EQ(htmlDepthCut(deep), 5u * htmlDepthMax);
  EXPECT_EQ(htmlDepthCut(repeat("<DIV/>", 300)), 6u * htmlDepthMax) << "HTML ignores the self-closing mark";
}

// Nested lists and quotes stop growing their pads: each line costs its text and a bounded
// prefix.
TEST(HTMLToMarkdown, NestingPadsAreBounded) {
  // 100 levels are well past both caps, so an uncapped pad would show as a wider line.
  const std::string lists = HTMLToMarkdown(repeat("<ul><li>x", 100));
  const std::string quotes = HTMLToMarkdown(repeat("<blockquote><p>q</p>", 100));
  size_t widest = 0, deepest = 0;
  for (std::string_view rest = lists; !rest.empty();) {
    // On a last line without a break, find gives npos and substr takes the rest; the min below
    // then keeps remove_prefix from passing the end.
    std::string_view line = rest.substr(0, rest.find('\n'));
    // A line of nothing but spaces would give npos here and fail the comparison below, so blank
    // lines are ruled out as well.
    widest = std::max(widest, line.find_first_not_of(' '));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
  }
  for (std::string_view rest = quotes; !rest.empty();) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    // Counts leading "> " pairs: "> > q" matches at 0 and 2 and stops at 4 with n = 2. n grows
    // only after two characters matched, so 2 * n never passes the line's end.
    size_t n = 0;
    while (line.substr(2 * n, 2) == "> ") n++;
    deepest = std::max(deepest, n);
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
  }
  // Equality, not an upper bound: it also proves that the page was deep enough to reach the cap.
  EXPECT_EQ(widest, static_cast<size_t>(htmlIndentMax));
  EXPECT_EQ(deepest, static_cast<size_t>(htmlQuotesMax));
  EXPECT_NE(lists.find("- x"), std::string::npos);
}

// The converted page, drawn by cmark-gfm, has the headings, list items, table cells and link
// addresses of the page itself, both read by html5lib's tree.
TEST(HTMLToMarkdown, PythonDocumentationReadsTheSame) {
  const std::string docs = "/usr/share/doc/python3.11/html";
  NEED_PACKAGES(base::testutil::Missing({{docs, "python3.11-doc"}, {"cmark-gfm", "cmark-gfm"}}));
  NEED_PACKAGES(base::testutil::MissingPythonModule("html5lib", "python3-html5lib"));
  // The process id keeps runs at the same time out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("htmlmd-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The script prints "same" or the differing facts as JSON, cut to 4000 characters, and exits
  // normally either way, so the verdict is in its output and not in its exit code.
  const std::string script = R"PY(
import sys, json, html5lib
def facts(path):
    tree = html5lib.parse(open(path, 'rb').read(), transport_encoding='utf-8', namespaceHTMLElements=False)
    body = tree.find('body')
    norm = lambda s: ' '.join(s.split())
    skip = {'script', 'style', 'form', 'button', 'input', 'select', 'textarea', 'svg', 'noscript', 'template', 'iframe', 'object', 'embed', 'canvas'}
    def text(e):
        if e.tag in skip: return ''
        return (e.text or '') + ''.join(text(c) + (c.tail or '') for c in e)
    # Paragraph-like elements become one paragraph of inline text, so nothing below them
    # keeps its block form; list items inside table cells neither; code blocks are raw text.
    flat = {'p', 'dd', 'dt', 'caption', 'summary', 'figcaption', 'img'}
    def walk(e, out, inFlat, inCell, inPre):
        if e.tag in skip: return
        out.append((e, inFlat, inCell, inPre))
        for c in e: walk(c, out, inFlat or e.tag in flat, inCell or e.tag in ('td', 'th'), inPre or e.tag == 'pre')
    els = []
    walk(body, els, False, False, False)
    return {
        'headings': [norm(text(e)) for e, f, c, _ in els if not f and not c and e.tag in ('h1', 'h2', 'h3', 'h4', 'h5', 'h6')],
        'items': sum(1 for e, f, c, _ in els if not f and not c and e.tag == 'li'),
        'cells': [norm(text(e)) for e, f, c, _ in els if not f and e.tag in ('td', 'th')],
        'hrefs': [e.get('href') for e, f, c, pre in els if not pre and e.tag == 'a' and e.get('href') and not e.get('href').lower().startswith('javascript:')],
    }
page, drawn = facts(sys.argv[1]), facts(sys.argv[2])
bad = [k for k in page if page[k] != drawn[k]]
print(json.dumps({k: [page[k], drawn[k]] for k in bad})[:4000] if bad else 'same')
)PY";
  ASSERT_TRUE(base::WriteFile((dir / "facts.py").string(), script));
  for (const char* name : {"library/json.html", "library/string.html", "tutorial/controlflow.html"}) {
    auto html = base::ReadFile(docs + "/" + name);
    ASSERT_TRUE(html) << name;
    std::string md = HTMLToMarkdown(*html);
    ASSERT_TRUE(base::WriteFile((dir / "page.md").string(), md));
    base::testutil::Child cmark;
    std::string d = dir.string();
    // The shell is needed for the redirections. --unsafe lets raw HTML such as br and kbd through,
    // and the two extensions draw the table and strikethrough forms that the converter writes.
    ASSERT_TRUE(cmark.Start({"sh", "-c",
                             "cmark-gfm --unsafe -e table -e strikethrough < '" + d + "/page.md' > '" + d +
                                 "/drawn.html'"}));
    ASSERT_EQ(cmark.WaitExit(std::chrono::seconds(60)), 0) << name;
    base::testutil::Child py;
    ASSERT_TRUE(py.Start({"sh", "-c",
                          "/usr/bin/python3 '" + d + "/facts.py' '" + docs + "/" + name + "' '" + d + "/drawn.html' > '" + d +
                              "/facts.txt'"}));
    ASSERT_EQ(py.WaitExit(std::chrono::seconds(120)), 0) << name;
    auto facts = base::ReadFile((dir / "facts.txt").string());
    ASSERT_TRUE(facts);
    // On a mismatch the failure message shows the differing facts themselves.
    EXPECT_EQ(*facts, "same\n") << name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dravo::preview
