/*
 * Runs small documents through parseXML, which ends with the cascade, and checks which
 * declarations reach an element and in what order. The fill tests wrap rules and a target with
 * sheet and read the winner back with fillOf. Others push the rule, declaration and selector
 * limits, one through a separate run so that its memory reading stands alone. The last test calls
 * the sheet parsers directly.
 */
#include "vexa/internal/svg/css.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "base/testutil/testutil.h"
#include "vexa/internal/svg/style.h"

namespace vexa::svg {
namespace {

// The fill of the element with identifier "t" after the cascade, as written.
std::string fillOf(const std::string& doc) {
  auto d = parseXML(doc);
  EXPECT_TRUE(d) << d.error().Message();
  if (!d) return "";
  // Props hold declarations in the order they apply, so overwriting on each match leaves the
  // winner. The marker stays if the element has no fill or is not found.
  std::string fill = "(none)";
  walk((*d)->root, [&](elem* e) {
    if (e->attrOr("id") != "t") return;
    for (const decl& p : e->props) {
      if (p.name == "fill") fill = p.value;
    }
  });
  return fill;
}

// The style element becomes root->kids[0] and the target kids[1]; tests that index kids rely on
// this.
std::string sheet(const std::string& css, const std::string& target = "<rect id='t'/>") {
  return "<svg><style>" + css + "</style>" + target + "</svg>";
}

TEST(Cascade, OrderAndSpecificity) {
  // The rows pin these rules: specificity beats order, order breaks ties, a rule beats a
  // presentation attribute, and a style attribute beats even an !important rule. An unsupported
  // selector is dropped alone, so "rect, g rect" still colours the rect. A sheet applies to
  // elements before it as well as after it.
  struct Case {
    std::string doc;
    const char* want;
  } cases[] = {
      {sheet("#t{fill:red} rect{fill:blue}"), "red"},
      {sheet("rect{fill:blue} #t{fill:red}"), "red"},
      {sheet("rect{fill:blue} rect{fill:green}"), "green"},
      {sheet("rect{fill:blue}", "<rect id='t' fill='green'/>"), "blue"},
      {sheet("rect{fill:blue !important}", "<rect id='t' style='fill: yellow'/>"), "yellow"},
      {sheet(".a.b{fill:red}", "<rect id='t' class='b a'/>"), "red"},
      {sheet(".a.b{fill:red}", "<rect id='t' class='a'/>"), "(none)"},
      {sheet("RECT{fill:red}"), "(none)"},
      {sheet("rect, g rect{fill:red}"), "red"},
      {sheet("rect:hover{fill:red} [fill]{fill:blue} g>rect{fill:green}"), "(none)"},
      {sheet("<![CDATA[<!-- rect{fill:red} -->]]>"), "red"},
      {sheet("@media print { rect{fill:red} } @import url(x.css); rect{fill:blue}"), "blue"},
      {sheet("rect{fill:red} /* unterminated rect{fill:blue}"), "red"},
      {sheet("rect{fill:/* c */red}"), "red"},
      {sheet("rect{FILL: Red; font-size: 3px}"), "Red"},
      {sheet("*{fill:red} rect{fill:blue}"), "blue"},
      {sheet("*.a{fill:red}", "<rect id='t' class='a'/>"), "red"},
      {sheet("rect{fill:red}{fill:blue}"), "red"},
      {"<svg><style type='text/javascript'>rect{fill:red}</style><rect id='t'/></svg>", "(none)"},
      {"<svg><style type='TEXT/CSS'>rect{fill:red}</style><rect id='t'/></svg>", "(none)"},
      {"<svg><rect id='t'/><style type='text/css'>rect{fill:red}</style></svg>", "red"},
      {"<svg><rect id='t' fill=' green '/></svg>", "green"},
  };
  for (const Case& c : cases) EXPECT_EQ(fillOf(c.doc), c.want) << c.doc;
}

TEST(Cascade, RepeatedClassAppliesOnce) {
  auto d = parseXML(sheet(".a{fill:red}", "<rect id='t' class='a a'/>"));
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)->root->kids[1]->props.size(), 1u);
}

TEST(Cascade, RuleCap) {
  std::string css;
  // The filler rule is 12 characters long. With 4096 of them the rect rule is number 4097 and is
  // dropped; substr(12) removes one filler, so rect becomes number 4096 and applies.
  for (size_t i = 0; i < kMaxRules; ++i) css += "g{fill:blue}";
  EXPECT_EQ(fillOf(sheet(css + "rect{fill:red}")), "(none)");
  EXPECT_EQ(fillOf(sheet(css.substr(12) + "rect{fill:red}")), "red");
}

TEST(Cascade, FanOutIsBounded) {
  // 4096 rules that all match each of 600 elements: 2.5 million declarations uncapped.
  std::string css;
  for (size_t i = 0; i < kMaxRules; ++i) css += "g{fill:red}";
  std::string doc = "<svg><style>" + css + "</style>";
  for (int i = 0; i < 600; ++i) doc += "<g/>";
  doc += "<g id='t' style='fill:blue'/></svg>";
  auto d = parseXML(doc);
  ASSERT_TRUE(d) << d.error().Message();
  size_t total = 0;
  walk((*d)->root, [&](elem* e) { total += e->props.size(); });
  // The cap is 2,097,152 copied declarations, below the 4096 x 600 = 2,457,600 that the plain
  // groups would take. The extra 1 is the style attribute, which the cap does not count.
  EXPECT_LE(total, kMaxRuleDecls + 1);
  // The style attribute still applies past the cap.
  const elem* t = (*d)->root->kids.back();
  ASSERT_FALSE(t->props.empty());
  EXPECT_EQ(t->props.back(), (decl{"fill", "blue"}));
}

// A sheet naming three million selectors keeps only the rules the cascade uses. Run alone, so
// that the peak memory it reads is its own.
TEST(CascadeChild, DISABLED_AHugeSelectorGroupIsNotHeld) {
  std::string doc = "<svg><style>";
  for (int i = 0; i < 3000000; ++i) doc += "a,";
  doc += "rect{fill:red}</style><rect id='t'/><a id='a'/></svg>";
  // On Linux ru_maxrss is in kilobytes and is a high-water mark that never falls, so an earlier
  // large test in the same process would hide the growth measured here.
  auto peakKB = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
  };
  // Read after the document string is built, so that its own 6 MB are not counted as parsing
  // growth.
  const long before = peakKB();
  auto d = parseXML(doc);
  ASSERT_TRUE(d) << d.error().Message();
  // The group's first 4096 members are kept; rect comes after them.
  const elem* a = (*d)->root->kids.back();
  ASSERT_FALSE(a->props.empty());
  EXPECT_EQ(a->props.back(), (decl{"fill", "red"}));
  EXPECT_TRUE((*d)->root->kids[1]->props.empty());
  // Every member held as a rule would take over 300 MB.
  EXPECT_LT(peakKB() - before, 128 * 1024) << "KB grown while parsing";
}
TEST(Cascade, AHugeSelectorGroupIsNotHeld) {
  // The DISABLED_ prefix keeps the child test out of a normal run, so it is started here by its
  // full name and 0 is expected back.
  EXPECT_EQ(base::testutil::RunSelf("CascadeChild.DISABLED_AHugeSelectorGroupIsNotHeld", {}), 0);
}

TEST(CSS, Pieces) {
  // A closed comment turns into one space, which keeps its neighbours apart; an unterminated one
  // drops the rest.
  EXPECT_EQ(stripComments("a/*x*/b/*y"), "a b");
  auto [s, ok] = parseSelector("rect.a#x.b");
  ASSERT_TRUE(ok);
  EXPECT_EQ(s.tag, "rect");
  EXPECT_EQ(s.id, "x");
  EXPECT_EQ(s.classes, (std::vector<std::string>{"a", "b"}));
  // One identifier, two classes and one tag: 10000 + 2 x 100 + 1.
  EXPECT_EQ(s.spec, 10201);
  for (const char* bad : {"", "a b", "a.", "#", "a>b", "a:b", "[x]", "a+b"}) EXPECT_FALSE(parseSelector(bad).second) << bad;
  EXPECT_EQ(parseSelector("*").first.spec, 0);
  // Only two survive: stroke has no value, bogus is not a kept name and x has no colon. The
  // !IMPORTANT mark is cut off in either letter case.
  auto decls = parseDecls(" fill : red ; stroke:; bogus: 1; opacity:0.5 !IMPORTANT;x");
  EXPECT_EQ(decls, (std::vector<decl>{{"fill", "red"}, {"opacity", "0.5"}}));
  auto rules = parseCSS("a, b.c {fill:red} d{}");
  // A group yields one rule per member and the empty block of d still counts, hence three.
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].decls.get(), rules[1].decls.get());
}

}  // namespace
}  // namespace vexa::svg
