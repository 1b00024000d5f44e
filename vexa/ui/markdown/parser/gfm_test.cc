// The extensions against cmark-gfm 0.29 (Debian's program, a test-only reference): GitHub's
// extension examples and the markdown documents under /usr/share/doc, with the extensions
// that both have (table, strikethrough, autolink, tasklist, footnotes).
//
// Known differences, each by a rule of ours: math ("$$", "\[", "\(" and with DollarMath "$")
// has no counterpart; a footnote's back-reference is written after its blocks, not inside the
// last paragraph, and carries no extra attributes; a single '~' between two letters or digits
// neither opens nor closes; a '~' run met by a closer of another length strikes nothing and
// both stay text (so no later closer searches past them again); an address found again after
// a second '@' keeps what was found about its prefix (so "xmpp:a@b.c/d@e.f" links "d@e.f"
// without "mailto:", where cmark-gfm puts it in front). The comparison below therefore runs
// without Math and writes footnotes only in the table of examples, compared with our own
// expected output.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/ui/markdown/parser/parser.h"
#include "vexa/ui/markdown/parser/testing_test.h"

namespace vexa::ui::markdown::parser {
namespace {

constexpr Extensions kGFM = Tables | TaskLists | Strikethrough | Autolinks;
const std::vector<std::string> kPeerExts = {"table", "strikethrough", "autolink", "tasklist"};

std::string ours(const std::string& md, Extensions ext) {
  Document d(ext);
  d.Set(md);
  return d.HTML();
}

#define NEED_CMARK(why)                                          \
  do {                                                           \
    if (!(why).empty()) {                                        \
      if (base::testutil::InCI()) FAIL() << (why);               \
      GTEST_SKIP() << (why);                                     \
    }                                                            \
  } while (0)

// GitHub's examples of the extensions, each compared with cmark-gfm.
TEST(GFMTest, ExtensionExamplesMatchCmarkGFM) {
  const char* examples[] = {
      "| foo | bar |\n| --- | --- |\n| baz | bim |\n",
      "| abc | defghi |\n:-: | -----------:\nbar | baz\n",
      "| f\\|oo  |\n| ------ |\n| b `\\|` az |\n| b **\\|** im |\n",
      "| abc | def |\n| --- | --- |\n| bar | baz |\n> bar\n",
      "| abc | def |\n| --- | --- |\n| bar | baz |\nbar\n\nbar\n",
      "| abc | def |\n| --- |\n| bar |\n",
      "| abc | def |\n| --- | --- |\n| bar |\n| bar | baz | boo |\n",
      "| abc | def |\n| --- | --- |\n",
      "- [ ] foo\n- [x] bar\n",
      "- [x] foo\n  - [ ] bar\n  - [x] baz\n- [ ] bim\n",
      "~~Hi~~ Hello, world!\n",
      "This ~~has a\n\nnew paragraph~~.\n",
      "www.commonmark.org\n",
      "Visit www.commonmark.org/help for more information.\n",
      "Visit www.commonmark.org.\n\nVisit www.commonmark.org/a.b.\n",
      "www.google.com/search?q=Markup+(business)\n\nwww.google.com/search?q=Markup+(business)))\n\n"
      "(www.google.com/search?q=Markup+(business))\n\n(www.google.com/search?q=Markup+(business)\n",
      "www.google.com/search?q=(business))+ok\n",
      "www.google.com/search?q=commonmark&hl=en\n\nwww.google.com/search?q=commonmark&hl;\n",
      "www.commonmark.org/he<lp\n",
      "http://commonmark.org\n\n(Visit https://encrypted.google.com/search?q=Markup+(business))\n",
      "foo@bar.baz\n",
      "hello@mail+xyz.example isn't valid, but hello+xyz@mail.example is.\n",
      "a.b-c_d@a.b\n\na.b-c_d@a.b.\n\na.b-c_d@a.b-\n\na.b-c_d@a.b_\n",
      "mailto:foo@bar.baz\n\nmailto:a.b-c_d@a.b\n\nmailto:a.b-c_d@a.b.\n\nmailto:a.b-c_d@a.b/\n\n"
      "mailto:a.b-c_d@a.b-\n\nmailto:a.b-c_d@a.b_\n\nxmpp:foo@bar.baz\n\nxmpp:foo@bar.baz.\n",
      "xmpp:foo@bar.baz/txt\n\nxmpp:foo@bar.baz/txt@bin\n",
      "Underscores not allowed in host name www.xxx.yyy._zzz\n\nUnderscores allowed in domain name www._xxx.yyy.zzz\n",
      "[a www.example.com link](http://x)\n",
      "| a | b |\n|:-|-:|\n| *c* | [d](e) |\n| f |\n",
      "para\n| a |\n| - |\n| b |\n",
      "> | a |\n> | - |\n> | b |\n",
      "- | a |\n  | - |\n  | b |\n",
      "|a|\n|-|\n|b|\n\n|c|\n",
      "~~a~~ ~~b~~c ~~~d~~~\n",
      "* [ ] a\n* [X] b\n* [x]\n",
      "1. [x] one\n2. [ ] two\n",
      // After a task marker the line is text; a marker alone with its space is an empty task.
      "- [ ] > baz\n- [x] # T\n- [ ]     x\n",
      "- [ ] \n- [ ]\n- [x] ```\n",
      "1. [ ] ***\n2. [x] - nested?\n",
      "http://a.b/c_(d)e) and https://x.y. and ftp://z.w/\n",
      "Go to https://example.com/path?x=1&amp; now\n",
  };
  for (const char* md : examples) {
    std::string why;
    std::string want = testing::CmarkGFM(md, kPeerExts, &why);
    NEED_CMARK(why);
    EXPECT_EQ(ours(md, kGFM), want) << "markdown:\n" << md;
  }
}

// Footnotes (cmark-gfm's structure, with our back-reference after the note's blocks) and the
// other known differences.
TEST(GFMTest, FootnotesAndKnownDifferences) {
  struct row {
    const char* md;
    const char* html;
  } rows[] = {
      {"a[^1] b[^1]\n\n[^1]: note\n",
       "<p>a<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup> "
       "b<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup></p>\n"
       "<section class=\"footnotes\" data-footnotes>\n<ol>\n<li id=\"fn-1\">\n<p>note</p>\n"
       "<a href=\"#fnref-1\" class=\"footnote-backref\">\xE2\x86\xA9</a>\n</li>\n</ol>\n</section>\n"},
      {"x\n\n[^n]: never\n", "<p>x</p>\n"},
      {"[^a] [^b]\n\n[^b]: B[^a]\n[^a]: A\n",
       "<p><sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup> "
       "<sup class=\"footnote-ref\"><a href=\"#fn-2\" id=\"fnref-2\" data-footnote-ref>2</a></sup></p>\n"
       "<section class=\"footnotes\" data-footnotes>\n<ol>\n<li id=\"fn-1\">\n<p>A</p>\n"
       "<a href=\"#fnref-1\" class=\"footnote-backref\">\xE2\x86\xA9</a>\n</li>\n<li id=\"fn-2\">\n"
       "<p>B<sup class=\"footnote-ref\"><a href=\"#fn-1\" id=\"fnref-1\" data-footnote-ref>1</a></sup></p>\n"
       "<a href=\"#fnref-2\" class=\"footnote-backref\">\xE2\x86\xA9</a>\n</li>\n</ol>\n</section>\n"},
      {"[^x]\n", "<p>[^x]</p>\n"},
      {"~~a~ b~~ and ~a~~ b~\n", "<p>~~a~ b~~ and ~a~~ b~</p>\n"},
      {"xmpp:foo@bar.baz/txt@bin.com\n", "<p>xmpp:foo@bar.baz/<a href=\"txt@bin.com\">txt@bin.com</a></p>\n"},
  };
  for (const auto& r : rows) EXPECT_EQ(ours(r.md, kGFM | Footnotes), r.html) << r.md;
}

// The documents Debian ships, each compared whole with cmark-gfm.
TEST(GFMTest, DebianDocumentationMatchesCmarkGFM) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".md") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  if (files.size() < 20) GTEST_SKIP() << "too little markdown under /usr/share/doc";
  int compared = 0, differ = 0;
  for (const auto& f : files) {
    auto text = base::ReadFile(f);
    if (!text || text->size() > (1 << 20)) continue;
    std::string why;
    std::string want = testing::CmarkGFM(*text, kPeerExts, &why);
    NEED_CMARK(why);
    ++compared;
    std::string got = ours(*text, kGFM);
    if (got != want) {
      ++differ;
      size_t p = 0;
      while (p < got.size() && p < want.size() && got[p] == want[p]) ++p;
      size_t from = p > 200 ? p - 200 : 0;
      ADD_FAILURE() << f << " differs at byte " << p << "\n--- ours\n" << got.substr(from, 400) << "\n--- cmark-gfm\n"
                    << want.substr(from, 400);
    }
  }
  EXPECT_GT(compared, 0);
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace vexa::ui::markdown::parser
