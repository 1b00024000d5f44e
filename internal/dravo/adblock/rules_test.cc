/*
 * Checks how filter-list text becomes content-blocker rules and how those rules are written out as
 * JSON lists. Convert adds to the Block, Except, Important and Hide vectors of a Rules value and
 * returns how many lines it skipped; Lists then joins the vectors into JSON array strings. Rules
 * are compared through their JSON text, so a difference in any written field fails a case. The
 * last test takes the same path over public list files from an installed package.
 */
#include "internal/dravo/adblock/rules.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/need.h"

namespace dravo::adblock {
namespace {

using Strings = std::vector<std::string>;

// The types expected for a filter that names none. Their order counts, because rules are compared
// as text; the "$~image" case expects its remaining types sorted by name instead.
const Strings kSub = {"image", "style-sheet", "script", "font", "raw", "svg-document", "media", "ping"};

std::string json(const Rule& r) { return *base::json::Marshal(r); }

// The search restarts one character after each hit, so overlapping hits count too: "aaa" holds
// "aa" twice.
size_t count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
  return n;
}

// Each case is one filter line and the single rule it must give. An option can change more than
// its own field: "$document" on an exception replaces the host pattern with ".*" and moves the
// host into the domain condition. "$subdocument" alone is the type "document" in a child frame;
// together with "image" the child-frame context is left out, since it belongs to the whole trigger
// and would limit the images as well.
TEST(Convert, NetworkFilters) {
  struct Case {
    const char* line;
    Rule want;
    // The vector the rule must land in; a case that leaves this out expects Block.
    enum { kBlock, kExcept, kImportant } list = kBlock;
  };
  const Case cases[] = {
      {"||ads.example.com^", {{.URLFilter = R"(^[^:]+://+([^:/]+\.)?ads\.example\.com[/:])"}, {"block", ""}}},
      {"/banner/*/img^",
       {{.URLFilter = "/banner/.*/img([^a-zA-Z0-9_.%-].*)?$", .ResourceType = kSub}, {"block", ""}}},
      {"|http://x.com/a+b|", {{.URLFilter = R"(^http://x\.com/a\+b$)", .ResourceType = kSub}, {"block", ""}}},
      {"a***b^c", {{.URLFilter = "a.*b[^a-zA-Z0-9_.%-]c", .ResourceType = kSub}, {"block", ""}}},
      {"$script", {{.URLFilter = ".*", .ResourceType = {"script"}}, {"block", ""}}},
      {"@@||good.example^$document",
       {{.URLFilter = ".*", .IfDomain = {"*good.example"}}, {"ignore-previous-rules", ""}},
       Case::kExcept},
      {"@@/path/ad$elemhide",
       {{.URLFilter = ".*", .IfTopURL = {"/path/ad"}, .ResourceType = {"document"}}, {"ignore-previous-rules", ""}},
       Case::kExcept},
      {"/track.js$script,~third-party,domain=Site.COM|~other.org",
       {{.URLFilter = R"(/track\.js)", .IfDomain = {"*site.com"}, .ResourceType = {"script"},
         .LoadType = {"first-party"}},
        {"block", ""}}},
      {"/x$~image",
       {{.URLFilter = "/x", .ResourceType = {"font", "media", "ping", "raw", "script", "style-sheet", "svg-document"}},
        {"block", ""}}},
      {"/frame$subdocument",
       {{.URLFilter = "/frame", .ResourceType = {"document"}, .LoadContext = {"child-frame"}}, {"block", ""}}},
      {"/frame$subdocument,image", {{.URLFilter = "/frame", .ResourceType = {"document", "image"}}, {"block", ""}}},
      {"/Ad$match-case,important,3p",
       {{.URLFilter = "/Ad", .CaseSensitive = true, .ResourceType = kSub, .LoadType = {"third-party"}},
        {"block", ""}},
       Case::kImportant},
      {"@@/ok.js$domain=~a.com",
       {{.URLFilter = R"(/ok\.js)", .UnlessDomain = {"*a.com"}, .ResourceType = kSub}, {"ignore-previous-rules", ""}},
       Case::kExcept},
      // The text after "$" is no option list: the whole line is the pattern.
      {"/a$b", {{.URLFilter = R"(/a\$b)", .ResourceType = kSub}, {"block", ""}}},
  };
  for (const Case& c : cases) {
    // Convert adds to what is already there, so each case starts from an empty value.
    Rules r;
    EXPECT_EQ(r.Convert(c.line), 0) << c.line;
    const auto& got = c.list == Case::kBlock ? r.Block : c.list == Case::kExcept ? r.Except : r.Important;
    // Stops the test here on a wrong size, as got[0] needs an element.
    ASSERT_EQ(got.size(), 1u) << c.line;
    EXPECT_EQ(json(got[0]), json(c.want)) << c.line;
    // Adds up all four vectors, so a rule that also landed in a second one fails.
    EXPECT_EQ(r.Block.size() + r.Except.size() + r.Important.size() + r.Hide.size(), 1u) << c.line;
  }
}

// Each line must be counted as skipped exactly once and leave no rule behind, not even a partial
// one.
TEST(Convert, SkippedLines) {
  for (const char* line : {
           "/banner\\d+/",                         // a regular expression
           "/ads/$script",                         // a regular expression with options
           "/x$image,~image",                      // nothing left of the types
           "||example.com^$redirect=noop.js",      // a redirect
           "/x$csp=script-src 'none'",             // header rewriting
           "@@||good.example^$document,domain=a.com",  // a page exception limited to domains
           "/x$elemhide",                          // a hiding option outside an exception
           "example.com##+js(nobab)",              // a scriptlet
           "example.com#?#div:has-text(Ad)",       // procedural
           "example.com##div:has-text(Ad)",        // procedural behind the plain marker
           "example.com#$#body { color: red }",    // style injection
           "##div{color:red}",                     // braces
           "||*.example.com^",                     // a host anchor that starts with a star
           "||",                                   // an empty host anchor
           "/caf\xC3\xA9",                         // a byte over 0x7F
           "-_-.,##.ad",                           // no domain kept, some dropped
       }) {
    Rules r;
    EXPECT_EQ(r.Convert(line), 1) << line;
    EXPECT_TRUE(r.Lists().empty()) << line;
  }
  Rules r;
  // The header, the comment, the empty line and the line of spaces hold no filter, so they are
  // passed over without counting as skipped.
  EXPECT_EQ(r.Convert("[Adblock Plus 2.0]\r\n! comment\n\n   \n"), 0);
  EXPECT_TRUE(r.Lists().empty());
}

TEST(Convert, ElementHiding) {
  struct Case {
    const char* list;
    std::vector<std::pair<Trigger, std::string>> want;
  };
  // A "#@#" line works on the whole text, before or after the rules it cancels. Without domains it
  // removes the selector everywhere. With domains it subtracts: b.com and a.com less c.com and
  // b.com leaves a.com, while a rule for all sites gains an exclusion. What remains is grouped by
  // trigger, so .a and .b share a rule for x.com and y.com has its own. A selector with a
  // pseudo-class such as a:hover stays alone; the colon inside the quoted title does not count as
  // one.
  const Case cases[] = {
      {"##.ad\nsite.com##.ad\nsite.com#@#.ad", {{{.URLFilter = ".*", .UnlessDomain = {"*site.com"}}, ".ad"}}},
      {"##.ad\n~b.com,~A.com##.ad", {{{.URLFilter = ".*", .UnlessDomain = {"*a.com", "*b.com"}}, ".ad"}}},
      {"##.a\nx.com##.a\n#@#.a\n##.b", {{{.URLFilter = ".*"}, ".b"}}},
      {"#@#.a\n##.a\nx.com##.a", {}},
      {"b.com,a.com##.ad\nc.com,b.com#@#.ad", {{{.URLFilter = ".*", .IfDomain = {"*a.com"}}, ".ad"}}},
      {"##.a\n##.b\n##a:hover\n##.c\n##[title=\"x:y\"]",
       {{{.URLFilter = ".*"}, ".a, .b, .c, [title=\"x:y\"]"}, {{.URLFilter = ".*"}, "a:hover"}}},
      {"x.com##.a\nx.com##.b\ny.com##.a",
       {{{.URLFilter = ".*", .IfDomain = {"*x.com"}}, ".a, .b"}, {{.URLFilter = ".*", .IfDomain = {"*y.com"}}, ".a"}}},
  };
  for (const Case& c : cases) {
    Rules r;
    EXPECT_EQ(r.Convert(c.list), 0) << c.list;
    ASSERT_EQ(r.Hide.size(), c.want.size()) << c.list;
    for (size_t i = 0; i < c.want.size(); i++) {
      EXPECT_EQ(json(r.Hide[i]), json(Rule{c.want[i].first, {"css-display-none", c.want[i].second}})) << c.list;
    }
  }
  // Grouping stays within one list.
  Rules r;
  r.Convert("##.a");
  r.Convert("##.b");
  // Both rules have the same trigger and would share one rule if they came in one text.
  EXPECT_EQ(r.Hide.size(), 2u);
}

TEST(Convert, HidingGroupsHoldAHundredSelectors) {
  std::string list;
  for (int i = 0; i < 150; i++) list += "##.s" + std::to_string(i) + "\n";
  Rules r;
  EXPECT_EQ(r.Convert(list), 0);
  // The first 100 selectors share one rule and the other 50 get a rule each: 1 + 50 = 51.
  ASSERT_EQ(r.Hide.size(), 51u);
  // A hundred joined selectors have 99 separators between them.
  EXPECT_EQ(count(r.Hide[0].action.Selector, ", "), 99u);
  EXPECT_TRUE(r.Hide[0].action.Selector.starts_with(".s0, .s1, "));
  for (size_t i = 1; i < r.Hide.size(); i++) {
    // Rule 1 holds .s100 and rule 50 holds .s149, hence 99 + i.
    EXPECT_EQ(r.Hide[i].action.Selector, ".s" + std::to_string(99 + i));
  }
}

// An "ignore-previous-rules" entry acts only on rules ahead of it in its own list, so every part
// of a split needs the exceptions, and needs them at its end.
TEST(Lists, SplitsWithTheTailInEveryList) {
  Rules r;
  for (int i = 0; i < 120000; i++) r.Block.push_back({{.URLFilter = "/b" + std::to_string(i)}, {"block", ""}});
  for (int i = 0; i < 10; i++) r.Except.push_back({{.URLFilter = "/e" + std::to_string(i)}, {"ignore-previous-rules", ""}});
  // Equal rules are written once; a head rule equal to a tail rule stays only in the tail.
  r.Except.push_back(r.Except[0]);
  r.Block.push_back(r.Except[3]);
  auto lists = r.Lists();
  ASSERT_EQ(lists.size(), 3u);
  // A full list holds 50000 rules: 49990 from the head and the 10 of the tail. The 120000 distinct
  // block rules therefore split into 49990, 49990 and 20020.
  const size_t heads[] = {49990, 49990, 20020};
  std::string tail;
  // Stops at ten, which leaves out the eleventh exception, the copy of the first.
  for (int i = 0; i < 10; i++) tail += "," + json(r.Except[i]);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(count(lists[i], "\"block\""), heads[i]) << i;
    EXPECT_EQ(count(lists[i], "\"ignore-previous-rules\""), 10u) << i;
    EXPECT_TRUE(lists[i].ends_with(tail + "]")) << i;
    EXPECT_TRUE(lists[i].starts_with("[{")) << i;
  }
  // The first list took Block[0] to Block[49989], so the second goes on at 49990 with no gap or
  // overlap.
  EXPECT_TRUE(lists[1].starts_with("[" + json(r.Block[49990]) + ","));
}

TEST(Lists, TailAloneAndNothing) {
  Rules none;
  EXPECT_TRUE(none.Lists().empty());
  Rules r;
  r.Convert("@@/ok$script\n/ad$important");
  auto lists = r.Lists();
  ASSERT_EQ(lists.size(), 1u);
  // With no block or hiding rules the tail still makes a list. The important rule stands after the
  // exception, which therefore cannot cancel it.
  EXPECT_EQ(lists[0], "[" + json(r.Except[0]) + "," + json(r.Important[0]) + "]");
  std::vector<Rule> back;
  ASSERT_TRUE(base::json::Unmarshal(lists[0], back));
  EXPECT_EQ(back.size(), 2u);
}

TEST(Lists, WriterEscapesLikeTheSharedOne) {
  Rules r;
  r.Convert("##a[href=\"<x>&\"]");
  ASSERT_EQ(r.Hide.size(), 1u);
  EXPECT_EQ(json(r.Hide[0]),
            R"({"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":"a[href=\"\u003cx\u003e\u0026\"]"}})");
}

// The public lists as a distribution ships them.
TEST(Convert, PublicLists) {
  const std::string dir = "/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist/";
  NEED_PACKAGES(base::testutil::Missing(dir, "webext-ublock-origin-chromium"));
  for (const char* name : {"easylist.txt", "easyprivacy.txt"}) {
    auto text = base::ReadFile(dir + name);
    ASSERT_TRUE(text) << name << ": " << text.error().Message();
    Rules r;
    int skipped = r.Convert(*text);
    EXPECT_GT(skipped, 0) << name;
    // Lower bounds instead of exact counts, since the numbers depend on the installed lists.
    EXPECT_GT(r.Block.size(), 10000u) << name;
    EXPECT_GT(r.Except.size(), 100u) << name;
    auto lists = r.Lists();
    ASSERT_FALSE(lists.empty()) << name;
    for (const auto& l : lists) EXPECT_TRUE(base::json::detail::Check(l)) << name;
    std::printf("%s: %zu block, %zu hide, %zu except, %zu important, %d skipped, %zu lists\n", name, r.Block.size(),
                r.Hide.size(), r.Except.size(), r.Important.size(), skipped, lists.size());
  }
}

}  // namespace
}  // namespace dravo::adblock
