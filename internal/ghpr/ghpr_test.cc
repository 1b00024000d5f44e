/*
 * Tests the badge, comparison and JSON form of pull-request records, and the login pattern, often
 * by changing one field of a copied record.
 */
#include "internal/ghpr/ghpr.h"

#include <gtest/gtest.h>

namespace kelvo::ghpr {
namespace {

TEST(PR, Badge) {
  PR open;
  open.Number = 12;
  open.State = "open";
  open.Checks = "2/3 passing";
  EXPECT_EQ(Badge(&open), "PR #12 open 2/3 passing");
  // The copy keeps its Checks text, so its absence from the badge is due to the state alone.
  PR merged = open;
  merged.State = "merged";
  EXPECT_EQ(Badge(&merged), "PR #12 merged");
  PR none;
  EXPECT_EQ(Badge(&none), "");
  EXPECT_EQ(Badge(nullptr), "");
}

TEST(PR, FinalAndSame) {
  PR a;
  a.Number = 1;
  a.State = "closed";
  a.CheckedAt = 5;
  EXPECT_TRUE(Final(&a));
  EXPECT_FALSE(Final(nullptr));
  PR o = a;
  o.State = "open";
  EXPECT_FALSE(Final(&o));
  PR b = a;
  // CheckedAt now differs, 5 against 99, and must not count; the change of Pending from 0 to 1
  // must.
  b.CheckedAt = 99;
  EXPECT_TRUE(Same(&a, &b));
  b.Pending = 1;
  EXPECT_FALSE(Same(&a, &b));
  EXPECT_TRUE(Same(nullptr, nullptr));
  EXPECT_FALSE(Same(&a, nullptr));
}

TEST(PR, JSONKeys) {
  PR p;
  p.Number = 3;
  p.URL = "https://x/3";
  p.State = "open";
  // Zero counts and empty texts marked omitempty leave no key behind.
  EXPECT_EQ(base::json::Marshal(p).value(), R"({"number":3,"url":"https://x/3","state":"open"})");
  p.Passed = 2;
  p.CheckedAt = 7;
  p.Branch = "b";
  EXPECT_EQ(base::json::Marshal(p).value(),
            R"({"number":3,"url":"https://x/3","state":"open","passed":2,"branch":"b","checked_at":7})");
  PR back;
  ASSERT_TRUE(base::json::Unmarshal(base::json::Marshal(p).value(), back));
  EXPECT_TRUE(Same(&p, &back));
}

TEST(PR, Login) {
  EXPECT_TRUE(githubLogin().Match("octo-cat"));
  EXPECT_FALSE(githubLogin().Match("-octo"));
  EXPECT_FALSE(githubLogin().Match("a--b"));
  // One first character and up to 38 more make 39 letters the longest run accepted.
  EXPECT_FALSE(githubLogin().Match(std::string(40, 'a')));
  EXPECT_TRUE(githubLogin().Match(std::string(39, 'a')));
}

}  // namespace
}  // namespace kelvo::ghpr
