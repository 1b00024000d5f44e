/*
 * Checks the sidebar readers against literal inputs: section lists with shares, the two rail
 * edges, and the subagent rows, hide time and fields. Many cases use malformed or out-of-range
 * text and pin the value it falls back to. Error messages are compared whole, so rewording one
 * means changing it here too.
 */
#include "internal/config/sidebar.h"

#include <gtest/gtest.h>

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;

TEST(SidebarTest, SectionShares) {
  auto s = ParseSidebarSections("files:25, Sessions ,files:40,spacer:10,spacer,bogus");
  // Names are trimmed and lowered, the second files is dropped with its 40, and bogus is left out,
  // yet spacer may appear twice.
  EXPECT_EQ(s, (std::vector<SidebarSectionShare>{
                   {"files", 25}, {"sessions", 0}, {"spacer", 10}, {"spacer", 0}}));
  auto shares = ParseSidebarSections("files:-5,git:250,agents:ab");
  // Shares are held between 0 and 100: -5 becomes 0 and 250 becomes 100, while ab is no number and
  // counts as 0.
  EXPECT_EQ(shares, (std::vector<SidebarSectionShare>{{"files", 0}, {"git", 100}, {"agents", 0}}));
  // A share may carry a plus sign; a sign alone or two signs are no number.
  auto signs = ParseSidebarSections("files:+30,agents:+,git:+-5,sessions:+250");
  EXPECT_EQ(signs, (std::vector<SidebarSectionShare>{
                       {"files", 30}, {"agents", 0}, {"git", 0}, {"sessions", 100}}));
  auto def = std::vector<SidebarSectionShare>{
      {"sessions", 25}, {"terminals", 0}, {"files", 25}, {"agents", 34}};
  EXPECT_EQ(ParseSidebarSections(""), def);
  // A list of spacers with no real section falls back to the default, as an empty text does.
  EXPECT_EQ(ParseSidebarSections("spacer"), def);
}

TEST(SidebarTest, Edges) {
  SidebarConfig s;
  s.Position = "hidden";
  // A left edge that is enabled itself wins over the hidden position, and its unset width becomes
  // 24.
  s.Left = SidebarEdgeConfig{};
  s.Left->Enabled = true;
  auto [l, r] = ResolveSidebarEdges(s);
  EXPECT_TRUE(l.Enabled);
  EXPECT_EQ(l.Width, 24);
  EXPECT_EQ(l.Sections, kDefaultSidebarSections);
  EXPECT_FALSE(r.Enabled);

  SidebarConfig left;
  left.Position = "left";
  auto [l2, r2] = ResolveSidebarEdges(left);
  EXPECT_TRUE(l2.Enabled);
  EXPECT_EQ(l2.Width, 24);
  EXPECT_EQ(l2.Sections, kDefaultSidebarSections);
  EXPECT_EQ(r2, SidebarEdgeResolved{});

  SidebarConfig other;
  // An unknown position still passes Width on to the right edge.
  other.Position = "middle";
  other.Width = 30;
  EXPECT_EQ(ResolveSidebarEdges(other).second.Width, 30);
}

TEST(SidebarTest, SubagentView) {
  // Case counts here: Tree is not tree, so it gives plain rows, as the empty text does.
  struct Case {
    std::string rows;
    bool r, t;
  } rows[] = {{"count", false, false}, {"tree", true, true}, {"Tree", true, false}, {"", true, false}};
  for (const auto& c : rows) {
    SidebarConfig s;
    s.SubagentRows = c.rows;
    auto v = ResolveSidebarSubagentView(s, nullptr);
    EXPECT_EQ(v.Rows, c.r) << c.rows;
    EXPECT_EQ(v.Tree, c.t) << c.rows;
  }
  SidebarConfig s;
  s.SubagentMaxRows = 40;
  EXPECT_EQ(ResolveSidebarSubagentView(s, nullptr).MaxRows, 16);
  SidebarEdgeConfig e;
  // The edge's own value replaces the sidebar's 40 and is then raised to 0; without an edge, 40 is
  // cut to 16.
  e.SubagentMaxRows = -3;
  e.SubagentCollapse = "expanded";
  auto v = ResolveSidebarSubagentView(s, &e);
  EXPECT_EQ(v.MaxRows, 0);
  EXPECT_TRUE(v.Collapsible());

  // "0" and "off" both have a zero duration, so only the hide flag separates them.
  struct Hide {
    std::string text;
    bool hide;
    base::Duration after;
    bool ok;
  } hides[] = {{"off", false, 0ms, true}, {"", false, 0ms, true}, {"0", true, 0ms, true},
               {"30s", true, 30s, true}, {"-1s", false, 0ms, false}, {"soon", false, 0ms, false}};
  for (const auto& h : hides) {
    auto p = ParseSubagentHide(h.text);
    EXPECT_EQ(p.hide, h.hide) << h.text;
    EXPECT_EQ(p.after, h.after) << h.text;
    EXPECT_EQ(p.ok, h.ok) << h.text;
  }
  EXPECT_EQ(CheckSubagentHide("soon").error().Message(), "\"soon\" is not a duration such as 30s, or off");
}

TEST(SidebarTest, SubagentFields) {
  EXPECT_EQ(ParseSubagentFields("type").fields, (SubagentFields{false, false, true, false, false}));
  // The good name is kept although its neighbour is unknown.
  auto p = ParseSubagentFields("mark,colour");
  EXPECT_EQ(p.fields, (SubagentFields{true, false, false, false, false}));
  EXPECT_EQ(CheckSubagentFields("mark,colour").error().Message(),
            "unknown field colour; the fields are mark, name, type, time, note");
  auto commas = ParseSubagentFields(",,");
  EXPECT_TRUE(commas.none);
  EXPECT_EQ(commas.fields, (SubagentFields{true, true, false, true, true}));
  EXPECT_EQ(CheckSubagentFields(",,").error().Message(),
            "names no field; the fields are mark, name, type, time, note");
  // Blank text passes as unset, whereas commas that name nothing are an error.
  EXPECT_TRUE(CheckSubagentFields("  ").has_value());
  EXPECT_EQ(ResolvedTitle(SidebarCustomConfig{}), "Custom");
  EXPECT_EQ(ResolvedTitle(SidebarPaneConfig{}), "pane");
}

}  // namespace
}  // namespace kelvo::config
