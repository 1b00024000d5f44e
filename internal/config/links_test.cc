/*
 * Pins the results of the link-rule compiler, the URL scanner, the path and isolation helpers, the
 * hint accessors and the built-in pattern table. Inputs sit in case tables or inline strings, and
 * positions are byte offsets with an exclusive end. No fixture is needed, since each test passes
 * its inputs straight to the functions.
 */
#include "internal/config/links.h"

#include <gtest/gtest.h>

namespace kelvo::config {
namespace {

std::string Marked(const std::optional<FirstByteTable>& t) {
  if (!t) return "<none>";
  std::string out;
  for (int c = 0; c < 256; ++c) {
    if ((*t)[size_t(c)]) out += char(c);
  }
  return out;
}

TEST(LinksTest, NormalizeAlphabet) {
  // Letters are lowered, repeats and the semicolon are dropped. The next two inputs leave fewer
  // than two letters, and the built-in row is used in their place.
  EXPECT_EQ(NormalizeAlphabet("JKL;jkl"), "jkl");
  EXPECT_EQ(NormalizeAlphabet("a"), "asdfghjkl");
  EXPECT_EQ(NormalizeAlphabet("123"), "asdfghjkl");
  EXPECT_EQ(NormalizeAlphabet("Ä bc"), "bc");
}

// The two "(bad" cases fix the order of the checks: with a blank URL the missing URL is reported,
// and the broken expression is reported once a URL is there.
TEST(LinksTest, CompileRules) {
  struct Case {
    LinkRuleSpec spec;
    std::string err;  // prefix; empty for success
  } cases[] = {
      {{"JIRA-\\d+", "https://jira/{0}"}, ""},
      {{"  ", "x"}, "link rule has no regex"},
      {{"a*", "x"}, "link rule \"a*\" matches empty text"},
      {{"(bad", " "}, "link rule \"(bad\" has no url"},
      {{"(bad", "x"}, "error parsing regexp"},
  };
  for (const auto& c : cases) {
    auto r = CompileLinkRule(c.spec);
    if (c.err.empty()) {
      EXPECT_TRUE(r.has_value()) << c.spec.Regex;
    } else {
      ASSERT_FALSE(r.has_value()) << c.spec.Regex;
      EXPECT_TRUE(r.error().Message().starts_with(c.err)) << r.error().Message();
    }
  }
  // A bad rule is left out without losing its neighbours, so positions shift: "x+" is the third
  // spec but ends up at index 1.
  auto [rules, errs] = CompileLinkRules({{"PR#\\d+", "u"}, {"a*", "u"}, {"x+", "v"}});
  ASSERT_TRUE(rules.has_value());
  EXPECT_EQ(rules->rules.size(), 2u);
  EXPECT_EQ(errs.size(), 1u);
  EXPECT_EQ(rules->rules[1].url, "v");
  EXPECT_FALSE(Empty(rules));
  auto [none, errs2] = CompileLinkRules({{"a*", "u"}});
  EXPECT_TRUE(Empty(none));
  EXPECT_EQ(errs2.size(), 1u);
}

TEST(LinksTest, FirstBytes) {
  struct Case {
    std::string expr, want;
  } cases[] = {
      {"(?i)jira-\\d+", "Jj"}, {"foo|bar", "bf"}, {"\\bPR#\\d+", "P"}, {".*x", "<none>"},
      {"x?y", "<none>"},       {"é", "<none>"},   {"[a-c]x", "abc"},  {"x{0,2}y", "<none>"},
      {"x{2}", "x"},           {"\\d", "0123456789"}, {"[^a]", "<none>"}, {"\\pL", "<none>"},
      {"(?:a|b)c", "ab"},      {"^$", "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Marked(firstBytes(c.expr)), c.want) << c.expr;
}

TEST(LinksTest, URLScanner) {
  std::string line = "see https://a.b/c). and ftp://x.y/z";
  auto r = URLs(line);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(line.substr(r[0].first, r[0].second - r[0].first), "https://a.b/c");
  EXPECT_EQ(r[1].second, line.size());
  EXPECT_TRUE(URLs("xhttps://a.b").empty());
  EXPECT_TRUE(URLs("go to https://").empty());
  // The closing bracket stays because its partner is inside the URL: 8 bytes of scheme, 6 of
  // "w.org/" and 3 of "(x)" make 17.
  std::string paren = "https://w.org/(x) ok";
  EXPECT_EQ(URLs(paren)[0].second, 17u);
  std::string ideo = "https://a.b/c\xE3\x80\x82more";
  EXPECT_EQ(URLs(ideo)[0].second, 13u);
  EXPECT_EQ(URLs("<https://a.b/c>?!")[0].second, 14u);
}

TEST(LinksTest, PathsAndIsolation) {
  EXPECT_EQ(trimPath("docs/guide.txt:12:"), "docs/guide.txt:12");
  EXPECT_EQ(trimPath("../"), "../");
  EXPECT_EQ(trimPath("a/.."), "a/..");
  EXPECT_EQ(trimPath("foo.,"), "foo");
  EXPECT_EQ(trimPath(".."), "..");
  EXPECT_TRUE(isolated("a 1.2.3.4 b", 2, 9, "."));
  // The extra "." makes a dot next to the range break the isolation, so an address cannot be cut
  // out of a longer dotted run.
  EXPECT_FALSE(isolated("a.1.2.3.4 b", 2, 9, "."));
  EXPECT_FALSE(isolated("x1.2", 1, 4, ""));
}

TEST(LinksTest, HintsAccessors) {
  HintsConfig h;
  EXPECT_TRUE(OpenEnabled(h));
  // Zero counts as unset and gives 60, while 5 and 95 are pulled to the limits 10 and 90.
  struct Case {
    int64_t dim, want;
  } cases[] = {{5, 10}, {95, 90}, {0, 60}, {40, 40}};
  for (const auto& c : cases) {
    h.Dim = c.dim;
    EXPECT_EQ(DimPercent(h), c.want) << c.dim;
  }
  LinksConfig l;
  EXPECT_TRUE(Specs(l).empty());
  l.Rules = {{"a+", "u"}};
  EXPECT_EQ(Specs(l), (std::vector<LinkRuleSpec>{{"a+", "u"}}));
}

}  // namespace
}  // namespace kelvo::config

namespace kelvo::config {
namespace {

TEST(LinksTest, BuiltinPatterns) {
  const auto& p = builtinPatterns();
  ASSERT_EQ(p.size(), 16u);
  EXPECT_EQ(p[0].kind, "url");
  EXPECT_EQ(p[15].kind, "number");
  // The index is a position in the built-in table, so reordering that table breaks these cases.
  // Several pairs differ in one trait: octet 256 against 1, "#123" against "#abc".
  struct Case {
    size_t index;
    std::string line;
    size_t start, end;
    bool valid;
  } cases[] = {
      {7, "pod web-7d9f8c6b5-x2k4z up", 4, 22, true},
      {7, "see alpha-beta-abcdefgh-abcde", 4, 29, false},
      {9, "addr fe80::1%eth0 here", 5, 17, true},
      {10, "ip 10.0.0.1:8080", 3, 16, true},
      {10, "ip 10.0.0.256", 3, 13, false},
      {10, "ip 01.2.3.4", 3, 11, false},
      {11, "open /etc/hosts", 5, 15, true},
      {11, "x//etc", 1, 6, false},
      {12, "commit 3e4f5a6b", 7, 15, true},
      {12, "word deadbee", 5, 12, false},
      {13, "c #abc", 2, 6, true},
      {13, "c #123", 2, 6, false},
      {13, "c x#abcdef", 3, 10, false},
  };
  for (const auto& c : cases) {
    // Calling an empty std::function throws, so a pattern without a validator stops the test here
    // with its index.
    ASSERT_TRUE(p[c.index].valid) << c.index;
    EXPECT_EQ(p[c.index].valid(c.line, c.start, c.end), c.valid) << c.line;
  }
  EXPECT_TRUE(p[2].line->Match("diff --git a/x b/x"));
  EXPECT_EQ(p[11].trim("src/a.go:3:"), "src/a.go:3");
}

}  // namespace
}  // namespace kelvo::config
