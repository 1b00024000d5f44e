/*
 * Checks the row language from configuration text to the finished spec, and then the choice of
 * look at drawing time. Apart from the default case, the tests write a fragment of configuration,
 * let Row decode and parse it, and look at the tokens, styles and problems that come out. Messages
 * are mostly compared word for word, so a change of wording in the parser has to be made here too.
 */
#include "internal/config/agentrow.h"

#include <gtest/gtest.h>

#include "internal/config/userconfig.h"

namespace kelvo::config {
namespace {

// The body lands directly under the agent_row header, so plain keys such as tokens must come first
// and deeper tables need their full path. If decoding fails, the test is marked as failed and goes
// on with an empty table, which yields the default row.
SidebarAgentRowSpec Row(const std::string& body) {
  auto cfg = DecodeUserConfig("[appearance.sidebar.agent_row]\n" + body);
  EXPECT_TRUE(cfg.has_value()) << (cfg ? "" : cfg.error().Message());
  return ParseSidebarAgentRow(cfg ? cfg->Appearance.Sidebar.AgentRow : FreeTable{});
}

TEST(AgentRowTest, Default) {
  auto d = ParseSidebarAgentRow(FreeTable{});
  EXPECT_EQ(d.Tokens.size(), 12u);
  EXPECT_FALSE(d.Styles.has_value());
  EXPECT_TRUE(d.Problems.empty());
  EXPECT_FALSE(d.Custom());
  EXPECT_EQ(d.Fingerprint,
            "session,need,harness,name,progress,elapsed,context,subagents,pr,meta,now,message");
}

TEST(AgentRowTest, Tokens) {
  // The first two names become equal once trimmed and lowercased, so one is dropped, and "$Branch"
  // is accepted as "$branch".
  auto s = Row("tokens = [\"Name\", \" name \", \"$Branch\"]\n");
  EXPECT_EQ(s.Tokens, (std::vector<std::string>{"name", "$branch"}));
  ASSERT_EQ(s.Problems.size(), 1u);
  EXPECT_EQ(s.Problems[0], "name is listed twice in tokens, so the second one is ignored");
  EXPECT_TRUE(s.Custom());

  auto none = Row("tokens = [\"bogus\"]\n");
  EXPECT_EQ(none.Tokens.size(), 12u);
  // Two messages are due: one for the unknown name, then one because no name was left.
  ASSERT_EQ(none.Problems.size(), 2u);
  EXPECT_TRUE(none.Problems[0].starts_with("there is no agent row token called \"bogus\". The names "
                                           "are harness, name, "));
  EXPECT_TRUE(none.Problems[0].ends_with(", host, or $key for one metadata key"));
  EXPECT_EQ(none.Problems[1],
            "tokens names nothing the row can draw, so the row keeps its default order");
  EXPECT_EQ(Row("tokens = 3\n").Problems[0],
            "tokens must be a list of names in quotes, so the row keeps its default order");
}

TEST(AgentRowTest, StyleKeys) {
  // The quotes are needed because a bare TOML key cannot contain "$". Both "$Branch" and "$1x" are
  // refused as keys, the first for its capital and the second for its leading digit, which makes
  // the two messages counted below.
  auto s = Row("[appearance.sidebar.agent_row.\"$branch\"]\nfg = \"Accent \"\n"
               "[appearance.sidebar.agent_row.\"$Branch\"]\nfg = \"red\"\n"
               "[appearance.sidebar.agent_row.\"$1x\"]\nfg = \"red\"\n"
               "[appearance.sidebar.agent_row.state]\nbold = 3\nfg = \"nocolour\"\nextra = 1\n");
  ASSERT_TRUE(s.Styles.has_value());
  EXPECT_EQ(s.Style("$branch").Base.Fg, "accent");
  // All entries of state were refused, so no style is stored for it, though "$branch" did create
  // the map.
  EXPECT_FALSE(s.Styles->contains("state"));
  int noTokens = 0;
  for (const auto& p : s.Problems) {
    if (p.starts_with("there is no agent row token called")) ++noTokens;
  }
  EXPECT_EQ(noTokens, 2);
  std::vector<std::string> want = {
      "state.fg: \"nocolour\" is not a colour. Use #rrggbb, a number from 0 to 255, a colour "
      "name such as bright_magenta, or a theme role such as accent. The row ignores it",
      "state.bold must be true or false, so it is ignored",
      "state.extra is not a key the row reads. The keys are fg, bold, dim and rule"};
  // Searches the whole list, so the order in which the parser reports is left open here.
  for (const auto& w : want) {
    EXPECT_NE(std::find(s.Problems.begin(), s.Problems.end(), w), s.Problems.end()) << w;
  }
}

TEST(AgentRowTest, Rules) {
  std::string body = "[appearance.sidebar.agent_row.state]\n";
  // Ten valid rules: the first eight are kept, and rule 9 is where the parser stops.
  for (int i = 0; i < 10; ++i) body += "[[appearance.sidebar.agent_row.state.rule]]\nequals = \"x\"\nbold = true\n";
  auto ten = Row(body);
  EXPECT_EQ(ten.RuleCount(), 8);
  EXPECT_EQ(ten.Problems.back(), "state has more than 8 rules, so rule 9 and the rest are ignored");

  // The first rule has two tests and is refused without using up a place. Of the nine that follow,
  // rules 2 to 9 fill the eight places, so the message names rule 10, which shows that accepted
  // rules are what is counted.
  std::string mixed = "[appearance.sidebar.agent_row.state]\n"
                      "[[appearance.sidebar.agent_row.state.rule]]\ngt = 1\nlt = 2\nbold = true\n";
  for (int i = 0; i < 9; ++i) mixed += "[[appearance.sidebar.agent_row.state.rule]]\nequals = \"x\"\nbold = true\n";
  auto m = Row(mixed);
  EXPECT_EQ(m.RuleCount(), 8);
  EXPECT_EQ(m.Problems[0], "state rule 1 has gt and lt, so it is ignored. A rule needs exactly one test");
  EXPECT_EQ(m.Problems.back(), "state has more than 8 rules, so rule 10 and the rest are ignored");

  // Single brackets make one table instead of a list, and the message still calls it rule 1.
  auto bad = Row("[appearance.sidebar.agent_row.state.rule]\nequals = 1\n");
  EXPECT_EQ(bad.Problems[0], "state rule 1: equals must be text in quotes, so the rule is ignored");
  auto nolook = Row("[appearance.sidebar.agent_row.state.rule]\ncontains = \"a\"\n");
  EXPECT_EQ(nolook.Problems[0], "state rule 1 sets no fg, bold or dim, so it is ignored");
  auto notest = Row("[appearance.sidebar.agent_row.state.rule]\nbold = true\n");
  EXPECT_EQ(notest.Problems[0], "state rule 1 has no test, so it is ignored. A rule needs exactly "
                                "one of equals, contains, starts_with, gt, lt");
}

TEST(AgentRowTest, Matching) {
  // The base is bold, the first rule tests the number and the second the text, so each call below
  // can reach a chosen rule or none.
  auto s = Row("[appearance.sidebar.agent_row.state]\nbold = true\n"
               "[[appearance.sidebar.agent_row.state.rule]]\ngt = 80\nfg = \"red\"\n"
               "[[appearance.sidebar.agent_row.state.rule]]\nequals = \"idle\"\nignore_case = true\ndim = true\n");
  auto st = s.Style("state");
  // 90 is above 80, so the first rule gives red. It says nothing about bold, which therefore comes
  // through from the base.
  auto hot = st.Resolve("", true, 90);
  EXPECT_EQ(hot.Fg, "red");
  EXPECT_EQ(hot.Bold, std::optional<bool>(true));
  // 80 is not above 80, and the empty text is not "idle", so neither rule applies and the base
  // comes back unchanged.
  EXPECT_EQ(st.Resolve("", true, 80), st.Base);
  EXPECT_EQ(st.Resolve("IDLE", false, 0).Dim, std::optional<bool>(true));
  EXPECT_EQ(st.Resolve("busy", false, 0), st.Base);
  // The text looks like a number above 80, but hasNumber is false and the text is not converted.
  EXPECT_FALSE(st.Rules[0].Matches("100", false, 0));
  // Reads as: no base colour, bold true, dim unset, then the gt rule with empty text, number 80,
  // case kept, red, and bold and dim unset.
  EXPECT_NE(s.Fingerprint.find(";state=/true/-|gt::80:false:red/-/-"), std::string::npos)
      << s.Fingerprint;
}

}  // namespace
}  // namespace kelvo::config
