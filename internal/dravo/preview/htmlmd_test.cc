#include "internal/dravo/preview/htmlmd.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file.h"
#include "base/testutil/child.h"

namespace dravo::preview {
namespace {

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
  std::string deep;
  for (int k = 0; k < 3000; k++) deep += "<div><blockquote>";
  deep += "<p>core</p>";
  std::string md = HTMLToMarkdown(deep);
  EXPECT_EQ(md.back(), '\n');

  std::string many = "<ul>";
  for (int k = 0; k < htmlNodeLimit; k++) many += "<li>i</li>";
  many += "</ul><p>after</p>";
  std::string cut = HTMLToMarkdown(many);
  EXPECT_EQ(cut.find("after"), std::string::npos);
  EXPECT_EQ(cut.back(), '\n');
}

// The converted page, drawn by cmark-gfm, has the headings, list items, table cells and link
// addresses of the page itself, both read by html5lib's tree.
TEST(HTMLToMarkdown, PythonDocumentationReadsTheSame) {
  const std::string docs = "/usr/share/doc/python3.11/html";
  if (!std::filesystem::exists(docs)) GTEST_SKIP() << "python3.11-doc is not installed";
  auto dir = std::filesystem::temp_directory_path() / ("htmlmd-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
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
    EXPECT_EQ(*facts, "same\n") << name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dravo::preview
