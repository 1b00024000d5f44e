#include "vexa/internal/svg/dom.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ((*d)->elems.size(), 1u + 254 + 1 + 1);
}

TEST(ParseXML, Roots) {
  for (const char* bad : {"", "<!-- only -->", "<SVG/>", "<html/>", "  "}) {
    auto d = parseXML(bad);
    ASSERT_FALSE(d) << bad;
    EXPECT_EQ(d.error().Message(), "svg: no svg element") << bad;
  }
  EXPECT_TRUE(parseXML("<svg/>\x01\xFF<<<junk"));
  EXPECT_TRUE(parseXML("<x:svg xmlns:x='urn:anything'/>"));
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
  EXPECT_EQ(root->attr("space"), nullptr);
  EXPECT_EQ(root->kids[0]->attrOr("href"), "#b");
  EXPECT_EQ(root->kids[1]->attrOr("href"), "#b");
  EXPECT_EQ(root->kids[2]->attrOr("href"), "#a");
  EXPECT_EQ(root->kids[3]->text, "rect{fill:red} g{}");
  EXPECT_EQ(root->kids[4]->text, "");
  EXPECT_EQ(root->kids[5]->attrOr("x"), "2");
  EXPECT_EQ(root->kids[0]->parent, root);
}

TEST(ParseXML, Charsets) {
  auto latin = parseXML("<?xml version='1.0' encoding='ISO-8859-1'?><svg><style>\xE9</style></svg>");
  ASSERT_TRUE(latin) << latin.error().Message();
  EXPECT_EQ((*latin)->root->kids[0]->text, "\xC3\xA9");
  auto win = parseXML("<?xml version='1.0' encoding='windows-1252'?><svg><style>\x80</style></svg>");
  ASSERT_TRUE(win) << win.error().Message();
  EXPECT_EQ((*win)->root->kids[0]->text, "\xC2\x80");
  auto sjis = parseXML("<?xml version='1.0' encoding='Shift_JIS'?><svg><style>\xC3\xA9</style></svg>");
  ASSERT_TRUE(sjis) << sjis.error().Message();
  EXPECT_EQ((*sjis)->root->kids[0]->text, "\xC3\xA9");
}

TEST(Walk, PreOrderWithoutRecursion) {
  auto d = parseXML("<svg><a><b/><c/></a><d/></svg>");
  ASSERT_TRUE(d);
  std::string order;
  walk((*d)->root, [&](elem* e) { order += e->name + " "; });
  EXPECT_EQ(order, "svg a b c d ");
}

}  // namespace
}  // namespace vexa::svg
