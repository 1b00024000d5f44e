/*
 * Checks how parseXML builds the tree: the element and depth limits, which roots are accepted, how
 * attributes and style text are merged, and how encodings are decoded. Documents are built as
 * strings, parsed, and then inspected through kids or walk. One test also bounds the CPU time for
 * very large attribute and prefix lists, and the last one pins the visiting order of walk.
 */
#include "vexa/internal/svg/dom.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace vexa::svg {
namespace {

std::string nested(int levels, const std::string& inner) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<g>";
  s += inner;
  for (int i = 0; i < levels; ++i) s += "</g>";
  return s;
}

TEST(ParseXML, ElementLimit) {
  std::string doc = "<svg>";
  // The root counts as well, so the loop adds kMaxElements - 1 groups to land exactly on the
  // limit. The second document has one group more and must fail.
  for (size_t i = 0; i + 1 < kMaxElements; ++i) doc += "<g/>";
  auto ok = parseXML(doc + "</svg>");
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ((*ok)->elems.size(), kMaxElements);
  auto over = parseXML(doc + "<g/></svg>");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "svg: too many elements");
}

TEST(ParseXML, DepthLimit) {
  // The root is level 1; the rect at level 257 and its subtree are left out, the element after
  // them is read, and left-out elements do not count.
  std::string doc = "<svg>" + nested(254, "<g><rect id='deep'><g/></rect></g><circle id='after'/>") + "</svg>";
  auto d = parseXML(doc);
  ASSERT_TRUE(d) << d.error().Message();
  bool deep = false, after = false;
  walk((*d)->root, [&](elem* e) {
    deep |= e->attrOr("id") == "deep";
    after |= e->attrOr("id") == "after";
  });
  EXPECT_FALSE(deep);
  EXPECT_TRUE(after);
  // The root, the 254 wrapping groups, the inner g at level 256 and the circle beside the rect.
  // The rect and its child were never stored.
  EXPECT_EQ((*d)->elems.size(), 1u + 254 + 1 + 1);
}

TEST(ParseXML, Roots) {
  // Input without any element gives the same error as a wrong root, and the name check is
  // case-sensitive, so SVG is refused.
  for (const char* bad : {"", "<!-- only -->", "<SVG/>", "<html/>", "  "}) {
    auto d = parseXML(bad);
    ASSERT_FALSE(d) << bad;
    EXPECT_EQ(d.error().Message(), "svg: no svg element") << bad;
  }
  // Reading stops at the root's end tag, so the junk behind it cannot cause a syntax error.
  EXPECT_TRUE(parseXML("<svg/>\x01\xFF<<<junk"));
  EXPECT_TRUE(parseXML("<x:svg xmlns:x='urn:anything'/>"));
  // Only the local name is compared, so a prefix that was never declared does not matter.
  EXPECT_TRUE(parseXML("<x:svg/>"));
  // A cut-off document: the tokenizer's error, prefixed and wrapped.
  auto cut = parseXML("<svg><rect");
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().Message().starts_with("svg: XML syntax error"));
  ASSERT_NE(cut.error().Cause(), nullptr);
  EXPECT_EQ("svg: " + cut.error().Cause()->Message(), cut.error().Message());
}

TEST(ParseXML, AttributesAndText) {
  auto d = parseXML(
      "<svg xmlns:xlink='http://www.w3.org/1999/xlink' xml:space='preserve'>"
      "<use xlink:href='#a' href='#b'/><use href='#b' xlink:href='#a'/><use xlink:href='#a'/>"
      "<style><![CDATA[rect{fill:red}]]> g{}</style><g>dropped</g><rect x='1' x='2'/></svg>");
  ASSERT_TRUE(d) << d.error().Message();
  elem* root = (*d)->root;
  // xml:space has a prefix and is not href, so it is dropped and not stored as space.
  EXPECT_EQ(root->attr("space"), nullptr);
  // The first two elements carry both spellings in opposite order and the plain href wins in both;
  // the third shows that the prefixed one counts when alone.
  EXPECT_EQ(root->kids[0]->attrOr("href"), "#b");
  EXPECT_EQ(root->kids[1]->attrOr("href"), "#b");
  EXPECT_EQ(root->kids[2]->attrOr("href"), "#a");
  // The CDATA section and the text after it are joined with nothing in between.
  EXPECT_EQ(root->kids[3]->text, "rect{fill:red} g{}");
  EXPECT_EQ(root->kids[4]->text, "");
  // A repeated attribute is not an error; the last value stands.
  EXPECT_EQ(root->kids[5]->attrOr("x"), "2");
  EXPECT_EQ(root->kids[0]->parent, root);
}

// CPU seconds this thread has used: unlike the wall clock, a busy machine does not add to it.
double threadCPU() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A hostile file with a hundred thousand attributes on one element, or as many namespace
// prefixes, is read in time proportional to its size (a scan per attribute would take
// minutes), and still under the attribute rule.
TEST(ParseXML, ManyAttributesAndPrefixes) {
  constexpr int n = 100000;
  std::string attrs = "<svg><rect";
  for (int i = 0; i < n; ++i) attrs += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  // Repeats a7 and mixes href spellings after the table of names is in use, so the merging rules
  // are tested on that path as well as on the short scan.
  attrs += " a7='last' xlink:href='#x' href='#y' xlink:href='#z'/></svg>";
  std::string prefixes = "<svg";
  for (int i = 0; i < n; ++i) prefixes += " xmlns:p" + std::to_string(i) + "='urn:" + std::to_string(i) + "'";
  prefixes += "><rect";
  for (int i = 0; i < n; ++i) prefixes += " p" + std::to_string(i) + ":x='1'";
  // The prefixes are declared on the root and used on its child, so the uses depend on 100,000
  // bindings in scope.
  prefixes += " p9:href='#p'/></svg>";
  const double start = threadCPU();
  auto a = parseXML(attrs);
  auto p = parseXML(prefixes);
  const double used = threadCPU() - start;
  ASSERT_TRUE(a) << a.error().Message();
  ASSERT_TRUE(p) << p.error().Message();
  const elem* r = (*a)->root->kids[0];
  // The 100,000 numbered names plus one href; the second a7 replaced a value and added no entry.
  EXPECT_EQ(r->attrs.size(), n + 1u);
  EXPECT_EQ(r->attrOr("a7"), "last");
  EXPECT_EQ(r->attrOr("a99999"), "99999");
  EXPECT_EQ(r->attrOr("href"), "#y");
  const elem* q = (*p)->root->kids[0];
  // The 100,000 prefixed x attributes are dropped, which leaves only the href.
  ASSERT_EQ(q->attrs.size(), 1u);
  EXPECT_EQ(q->attrOr("href"), "#p");
  EXPECT_LT(used, 5.0) << "CPU seconds";
}

TEST(ParseXML, Charsets) {
  auto latin = parseXML("<?xml version='1.0' encoding='ISO-8859-1'?><svg><style>\xE9</style></svg>");
  ASSERT_TRUE(latin) << latin.error().Message();
  // Byte 0xE9 becomes U+00E9, written as C3 A9.
  EXPECT_EQ((*latin)->root->kids[0]->text, "\xC3\xA9");
  auto win = parseXML("<?xml version='1.0' encoding='windows-1252'?><svg><style>\x80</style></svg>");
  ASSERT_TRUE(win) << win.error().Message();
  // This label takes the same path as Latin-1: byte 0x80 becomes code point U+0080, written as C2
  // 80.
  EXPECT_EQ((*win)->root->kids[0]->text, "\xC2\x80");
  auto sjis = parseXML("<?xml version='1.0' encoding='Shift_JIS'?><svg><style>\xC3\xA9</style></svg>");
  ASSERT_TRUE(sjis) << sjis.error().Message();
  // The label is not one that gets decoded, so the two bytes pass through unchanged.
  EXPECT_EQ((*sjis)->root->kids[0]->text, "\xC3\xA9");
}

TEST(Walk, PreOrderWithoutRecursion) {
  auto d = parseXML("<svg><a><b/><c/></a><d/></svg>");
  ASSERT_TRUE(d);
  std::string order;
  walk((*d)->root, [&](elem* e) { order += e->name + " "; });
  // The children of a come before its sibling d.
  EXPECT_EQ(order, "svg a b c d ");
}

}  // namespace
}  // namespace vexa::svg
