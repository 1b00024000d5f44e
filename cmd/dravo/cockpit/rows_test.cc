// Status words and groups, the needs list and the rows of the agent list, with the short
// hold of a row that leaves its group.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app::testing {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;

constexpr int64_t hourNs = 3'600'000'000'000;

client::Agent agent(const std::string& window, const std::string& state, const std::string& host = "") {
  client::Agent a;
  a.Window = window;
  a.Session = "s1";
  a.Name = "agent-" + window;
  a.Harness = "claude-code";
  a.State = state;
  a.Host = host;
  return a;
}

client::AttentionItem item(const std::string& id, const std::string& kind, const std::string& window,
                           int64_t since = 0, const std::string& host = "") {
  client::AttentionItem it;
  it.ID = id;
  it.Kind = kind;
  it.Session = "s1";
  it.Window = window;
  it.Since = since;
  it.Host = host;
  return it;
}

int64_t ns(base::WallTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

TEST(CockpitRows, StatusAndGroupAsOneTable) {
  const base::WallTime now = base::WallTime{} + std::chrono::hours(1000);
  struct row {
    std::string kind;  // empty: no item
    std::string state;
    bool unreadDone = false;
    bool settled = false;
    int64_t age = 0;  // ns since the state changed; 0 unknown
    std::string status;
    bool unread;
    int group;
  };
  const std::vector<row> table = {
      {"finished", "idle", false, false, 0, "idle", true, 1},
      {"finished", "working", false, false, 0, "working", false, 2},  // stale item
      {"finished", "needs_input", false, false, 0, "waiting", true, 0},
      {"errored", "working", false, false, 0, "error", true, 0},
      {"approval", "working", false, false, 0, "waiting", true, 0},
      {"question", "idle", false, true, 0, "waiting", true, 0},  // settled stays in group 0
      {"mail", "working", false, false, 0, "working", false, 2},
      {"resume", "idle", false, false, 0, "idle", false, 3},
      {"", "errored", false, false, 0, "error", true, 0},
      {"", "working", false, true, 0, "working", false, 4},  // settled working
      {"", "needs_input", false, false, 0, "waiting", true, 0},
      {"", "done", true, false, 0, "idle", true, 1},
      {"", "done", false, false, 0, "done", false, 3},
      {"", "idle", false, false, hourNs, "idle", false, 3},  // exactly one hour
      {"", "idle", false, false, hourNs + 1, "idle", false, 4},
      {"", "unknown", false, false, 0, "idle", false, 3},
  };
  for (const row& r : table) {
    client::Agent ag = agent("p1", r.state);
    ag.FinishedUnread = r.unreadDone;
    ag.Settled = r.settled;
    if (r.age > 0) ag.StateAt = ns(now) - r.age;
    client::AttentionItem it = item("i", r.kind, "p1");
    const client::AttentionItem* ip = r.kind.empty() ? nullptr : &it;
    auto [st, unread] = ckStatus(ip, ag);
    EXPECT_EQ(st, r.status) << r.kind << "/" << r.state;
    EXPECT_EQ(unread, r.unread) << r.kind << "/" << r.state;
    EXPECT_EQ(ckShownGroup(ip, now, ag), r.group) << r.kind << "/" << r.state << " age " << r.age;
  }
}

TEST(CockpitRows, NeedsOrderByTierThenStart) {
  cockpit c;
  c.agents = {agent("p1", "working"), agent("p2", "needs_input"), agent("p3", "errored"), agent("p4", "working")};
  c.agents[1].StateAt = 50;
  c.agents[2].StateAt = 0;
  c.items = {item("m1", "mail", "p1", 10),          item("q1", "question", "p4", 30),
             item("q2", "approval", "p2", 20),       item("q3", "question", "p2", 5),
             item("f1", "finished", "p1", 1),        item("o1", "outbox", "p1", 1),
             item("r1", "question", "", 7, "other"), item("z1", "question", "p4", 2)};
  c.items[7].SnoozedUntil = 99;
  const auto n = c.needs();
  ASSERT_EQ(n.size(), 5u);
  // Tier 0: the errored agent (since 0 first), then the waiting one with its first item
  // and the earliest positive start among its items.
  EXPECT_EQ(n[0].agent, 2);
  EXPECT_FALSE(n[0].item);
  EXPECT_EQ(n[1].agent, 1);
  ASSERT_TRUE(n[1].item);
  EXPECT_EQ(n[1].item->ID, "q2");
  EXPECT_EQ(n[1].since, 5);
  EXPECT_EQ(n[1].tier, 0);
  // Tier 1 mail, then tier 2: the remote item (no agent) before the later question.
  EXPECT_EQ(n[2].item->ID, "m1");
  EXPECT_EQ(n[2].tier, 1);
  EXPECT_EQ(n[3].agent, -1);
  EXPECT_EQ(n[3].item->ID, "r1");
  EXPECT_EQ(n[4].item->ID, "q1");
  EXPECT_EQ(c.needAgents(), (std::set<int>{0, 1, 2, 3}));
}

std::vector<std::string> keys(const std::vector<ckRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.key);
  return out;
}

APP_TEST(CockpitRows, RowsFromItemsAndAgents) {
  scene s;
  cockpit& c = s.a->ck;
  c.agents = {agent("p1", "needs_input"), agent("p2", "working"), agent("p3", "working"), agent("p4", "idle")};
  c.items = {item("q1", "question", "p1", 3), item("q2", "approval", "p1", 1), item("f1", "finished", "p2"),
             item("f4", "finished", "p4"),    item("r1", "errored", "p1", 0, "far"), item("o1", "outbox", "p3"),
             item("z1", "mail", "p3")};
  c.items[6].SnoozedUntil = 5;
  const auto rows = s.a->buildCockpitRows(nullptr);
  const std::string k2 = "a:" + c.agents[1].Key();
  // "Needs you" in needs order: the remote item (start unknown) before p1, whose earliest
  // item started at 1; a stale "finished" of a working agent gives no row.
  EXPECT_EQ(keys(rows), (std::vector<std::string>{"h:0", "i:r1", "i:q1", "h:1", "i:f4", "h:2", k2, "h:5", "i:z1"}));
  // The first item of an agent wins; a remote item never joins an agent.
  EXPECT_EQ(rows[2].kind, ckAgentRow);
  EXPECT_EQ(rows[2].agent, 0);
  EXPECT_EQ(rows[1].kind, ckItemRow);
  EXPECT_EQ(rows[1].agent, -1);
  EXPECT_EQ(rows[0].count, 2);
  // The snoozed mail of p3 gave p3 its row in group 5.
  EXPECT_EQ(rows[8].agent, 2);
}

APP_TEST(CockpitRows, LongGroupsAreCutAndNeedsOnlyKeepsGroupZero) {
  scene s;
  cockpit& c = s.a->ck;
  for (int i = 0; i < 12; i++) c.agents.push_back(agent("w" + std::to_string(i), "working"));
  auto rows = s.a->buildCockpitRows(nullptr);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].count, 12);
  EXPECT_EQ(rows[9].kind, ckMoreRow);
  EXPECT_EQ(rows[9].count, 4);
  EXPECT_EQ(rows[9].key, "m:2");
  c.opened[2] = true;
  EXPECT_EQ(s.a->buildCockpitRows(nullptr).size(), 13u);
  c.folded[2] = true;
  rows = s.a->buildCockpitRows(nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].folded);
  c.needsOnly = true;
  EXPECT_TRUE(s.a->buildCockpitRows(nullptr).empty()) << "an empty group 0 leaves no rows at all";
}

APP_TEST(CockpitRows, ARowLeavingNeedsYouIsHeld400ms) {
  scene s;
  cockpit& c = s.a->ck;
  c.open = true;
  c.agents = {agent("p1", "needs_input")};
  auto groupOf = [&] { return s.a->buildCockpitRows(nullptr)[1].group; };
  EXPECT_EQ(groupOf(), 0);
  s.clock.Advance(1s);
  c.agents[0].State = "working";
  EXPECT_EQ(groupOf(), 0) << "held";
  // The held row keeps its old status word.
  EXPECT_EQ(s.a->ckShownStatus(nullptr, c.agents[0]).first, "waiting");
  s.clock.Advance(399ms);
  EXPECT_EQ(groupOf(), 0);
  s.clock.Advance(1ms);
  EXPECT_EQ(groupOf(), 2);
  EXPECT_EQ(s.a->ckShownStatus(nullptr, c.agents[0]).first, "working");
  // Into "Needs you" at once.
  c.agents[0].State = "needs_input";
  EXPECT_EQ(groupOf(), 0);
  // An answered agent leaves at once.
  s.clock.Advance(1s);
  c.agents[0].State = "working";
  c.placedFree[c.agents[0].Key()] = true;
  EXPECT_EQ(groupOf(), 2);
  EXPECT_FALSE(c.placedFree.contains(c.agents[0].Key()));
}

APP_TEST(CockpitRows, TheHoldCountsFromTheFetchThatBroughtTheChange) {
  scene s;
  cockpit& c = s.a->ck;
  c.agents = {agent("p1", "needs_input")};
  s.a->buildCockpitRows(nullptr);
  s.clock.Advance(1s);
  c.agentsAt = s.clock.Now();  // the fetch lands here
  c.agents[0].State = "working";
  s.clock.Advance(300ms);  // the next frame is late
  EXPECT_EQ(s.a->buildCockpitRows(nullptr)[1].group, 0);
  s.clock.Advance(100ms);
  EXPECT_EQ(s.a->buildCockpitRows(nullptr)[1].group, 2);
}

// The focus view's state word and colour, rule by rule.
APP_TEST(CockpitRows, StatePill) {
  scene s;
  App& a = *s.a;
  const palette pal = ownLook(false)->pal;
  struct row {
    std::string state, reason;
    bool finishedUnread;
    std::string kind;  // an item's kind, "" for none
    std::string word;
    vexa::ui::Color colour;
  };
  for (const row& r : std::vector<row>{
           {"needs_input", "", false, "", loc::StatusNeedsYou(), pal.attnText},
           {"working", "", false, "", loc::StatusWorking(), pal.work},
           {"errored", "", false, "", loc::StatusFailed(), pal.dangerText},
           {"done", "", true, "", loc::CockpitToReview(), pal.done},
           {"unknown", "silent", false, "", loc::StatusWorking(), pal.textMuted},
           {"done", "", false, "", loc::StatusDone(), pal.textMuted},
           {"idle", "", false, "", loc::CockpitIdle(), pal.textMuted},
           {"idle", "", false, "question", loc::StatusNeedsYou(), pal.attnText},
       }) {
    client::Agent ag = agent("p1", r.state);
    ag.Reason = r.reason;
    ag.FinishedUnread = r.finishedUnread;
    const client::AttentionItem it = item("q1", r.kind, "p1");
    const auto [word, colour] = a.ckStatePill(pal, ag, r.kind.empty() ? nullptr : &it);
    EXPECT_EQ(word, r.word) << r.state << " " << r.kind;
    EXPECT_EQ(colour, r.colour) << r.state << " " << r.kind;
  }
}

// A selected row without the list's focus wears the selected colour at 60% of its opacity,
// and a row eases to its new background rather than jumping.
APP_TEST(CockpitRows, TheRowBackgroundEasesToItsTarget) {
  scene s;
  App& a = *s.a;
  a.ck.agents = {agent("p1", "working")};
  a.ck.rows = a.buildCockpitRows(nullptr);
  ckRow row;
  for (const ckRow& r : a.ck.rows) {
    if (r.agent == 0) row = r;
  }
  ASSERT_FALSE(row.key.empty());
  const palette pal = ownLook(true)->pal;
  vexa::ui::testing::fieldWindow win([&](vexa::ui::Context& c) {
    vexa::ui::Column(c).Fill().Children([&] { a.ckRowView(c, pal, row); });
  }, 400, 200);
  auto bg = [&] {
    vexa::ui::node* n = vexa::ui::testing::findNode(win.rt->c.root, [&](vexa::ui::node* x) {
      const vexa::ui::ElementKey k = x->key.view();
      return k.kind() == vexa::ui::ElementKey::kText && k.text() == row.key;
    });
    return n != nullptr ? n->bg : vexa::ui::Color{};
  };
  win.frame();
  EXPECT_EQ(bg().A, 0) << "not selected, not hovered";
  a.ck.sel = row.key;
  const vexa::ui::Color target = pal.rowSelected.Alpha(0.6f);
  ASSERT_GT(target.A, 4);
  win.clock.Advance(10ms);
  win.frame();
  win.clock.Advance(50ms);
  win.frame();
  EXPECT_GT(bg().A, 0);
  EXPECT_LT(bg().A, target.A) << "halfway through the ease";
  win.clock.Advance(300ms);
  win.frame();
  EXPECT_EQ(bg().A, target.A);
}

}  // namespace
}  // namespace dravo::app::testing
