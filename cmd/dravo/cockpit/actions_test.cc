// The selection and the row actions: keeping the selection valid, settle with its undo,
// snooze, wake and dismiss as the verbs the daemon gets, answered items, going to a pane,
// and the jump to attention with its count.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/ui/fieldwin_test.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

client::Agent agent(const std::string& window, const std::string& state) {
  client::Agent a;
  a.Window = window;
  a.Session = "s1";
  a.Name = "agent-" + window;
  a.State = state;
  return a;
}

client::AttentionItem item(const std::string& id, const std::string& kind, const std::string& window) {
  client::AttentionItem it;
  it.ID = id;
  it.Kind = kind;
  it.Session = "s1";
  it.Window = window;
  return it;
}

proto::Session session(const std::string& id, const std::vector<std::string>& panes) {
  proto::Session s;
  s.ID = id;
  s.Name = id;
  for (const auto& p : panes) {
    proto::Pane pane;
    pane.ID = p;
    s.Panes.push_back(pane);
  }
  s.Focus = panes.empty() ? "" : panes[0];
  return s;
}

struct fixture {
  fixture() {
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
  }
  void rows() {
    s.a->ck.rows = s.a->buildCockpitRows(nullptr);
    s.a->ckClamp();
  }
  void select(const std::string& key) {
    for (const auto& r : s.a->ck.rows) {
      if (r.key == key) s.a->ckSelect(r);
    }
    ASSERT_EQ(s.a->ck.sel, key);
  }
  // Runs the action, waits until the daemon got n requests of the verb and the answer came
  // back (a fetch after it, or a toast); the last request's parameters.
  json act(const std::function<void()>& fn, const std::string& verb, int n) {
    const int64_t f = s.a->ckFetches;
    s.a->pendingToast.clear();
    fn();
    EXPECT_TRUE(s.until([&] { return d.count(verb) >= n; })) << verb;
    EXPECT_TRUE(s.until([&] { return (s.a->ckFetches > f && !s.a->ck.fetching) || !s.a->pendingToast.empty(); }));
    auto all = d.sent(verb);
    return all.empty() ? json() : all.back();
  }
  // Lists the agents and items on the daemon and fetches them.
  void listed(json agents, json items) {
    d.set(std::move(agents), std::move(items));
    const int64_t f = s.a->ckFetches;
    s.a->refreshCockpit();
    ASSERT_TRUE(s.until([&] { return s.a->ckFetches > f && !s.a->ck.fetching; }));
    rows();
  }
  agentDaemon d;
  scene s;
};

APP_TEST(CockpitActions, ClampKeepsTheSelectionInOrder) {
  scene s;
  cockpit& c = s.a->ck;
  c.agents = {agent("p1", "working"), agent("p2", "working"), agent("p3", "needs_input")};
  c.agents[1].Name = "spawned";
  c.rows = s.a->buildCockpitRows(nullptr);
  // No selection: the first agent or item row.
  s.a->ckClamp();
  EXPECT_EQ(c.sel, "a:" + c.agents[2].Key());
  // A name to select wins over everything, then an agent key seen.
  c.selectName = "spawned";
  c.selectWhenSeen = c.agents[0].Key();
  s.a->ckClamp();
  EXPECT_EQ(c.selAgt, c.agents[1].Key());
  EXPECT_TRUE(c.selectName.empty());
  s.a->ckClamp();
  EXPECT_EQ(c.selAgt, c.agents[0].Key());
  EXPECT_TRUE(c.selectWhenSeen.empty());
  // The agent moves from its plain row to an item row: the selection follows it.
  c.items = {item("q1", "question", "p1")};
  c.rows = s.a->buildCockpitRows(nullptr);
  s.a->ckClamp();
  EXPECT_EQ(c.sel, "i:q1");
  // Nothing to select.
  c.agents.clear();
  c.items.clear();
  c.rows = s.a->buildCockpitRows(nullptr);
  s.a->ckClamp();
  EXPECT_TRUE(c.sel.empty());
  EXPECT_TRUE(c.selAgt.empty());
}

// Choosing another row drops what was typed, armed or asked on the one before; choosing the
// same row keeps it.
APP_TEST(CockpitActions, SelectingAnotherRowDropsTheArmedDecisionAndQuestion) {
  scene s;
  cockpit& c = s.a->ck;
  c.agents = {agent("p1", "needs_input"), agent("p2", "needs_input")};
  c.rows = s.a->buildCockpitRows(nullptr);
  s.a->ckClamp();
  std::vector<ckRow> agentRows;
  for (const ckRow& r : c.rows) {
    if (r.agent >= 0) agentRows.push_back(r);
  }
  ASSERT_EQ(agentRows.size(), 2u);
  const ckRow first = agentRows[0], second = agentRows[1];
  ASSERT_EQ(c.sel, first.key);
  auto arm = [&] {
    c.reason = "not now";
    c.armed = ckArmed{"allow", "q1", {}};
    c.question = ckQuestion{};
    c.question->row = first.key;
  };
  arm();
  s.a->ckSelect(first);
  EXPECT_TRUE(c.armed && c.question) << "the same row keeps them";
  EXPECT_EQ(c.reason, "not now");
  s.a->ckSelect(second);
  EXPECT_EQ(c.sel, second.key);
  EXPECT_FALSE(c.armed);
  EXPECT_FALSE(c.question);
  EXPECT_TRUE(c.reason.empty());
}

APP_TEST(CockpitActions, SettleUndoSnoozeWakeDismissAsSentVerbs) {
  fixture f;
  cockpit& c = f.s.a->ck;
  auto ag = [](const std::string& w, bool settled) {
    return json{{"window_id", w}, {"session", "s1"}, {"name", "agent-" + w}, {"state", "idle"}, {"settled", settled}};
  };
  const json agents = json::array({ag("p1", false), ag("p2", true)});
  json items = json::array({json{{"id", "q1"}, {"kind", "question"}, {"session", "s1"}, {"window", "p1"}, {"since", 1}},
                            json{{"id", "m1"}, {"kind", "mail"}, {"session", "s1"}, {"since", 2}}});
  f.d.replyVerb("mark-attention", json{{"id", "undo-7"}});
  f.listed(agents, items);
  f.select("i:q1");

  json p = f.act([&] { f.s.a->ckSettle(); }, "mark-attention", 1);
  EXPECT_EQ(p, (json{{"session", "s1"}, {"window", "p1"}, {"action", "settle"}, {"human_nonce", f.d.nonce}}));
  ASSERT_TRUE(c.undo);
  EXPECT_EQ(c.undo->id, "undo-7");
  EXPECT_EQ(f.s.a->pendingToast.last(), "agent-p1 is settled. Press u to undo.");

  // Undo within ten seconds sends the unsettle with the settle's id.
  f.s.clock.Advance(9s);
  p = f.act([&] { f.s.a->ckUndoSettle(); }, "mark-attention", 2);
  EXPECT_EQ(p, (json{{"session", "s1"}, {"window", "p1"}, {"action", "unsettle"}, {"id", "undo-7"},
                     {"human_nonce", f.d.nonce}}));
  EXPECT_FALSE(c.undo);

  // Undo at eleven seconds sends nothing.
  f.act([&] { f.s.a->ckSettle(); }, "mark-attention", 3);
  f.s.clock.Advance(11s);
  f.s.a->ckUndoSettle();
  EXPECT_EQ(f.s.a->pendingToast.last(), "Nothing to undo.");
  EXPECT_EQ(f.d.count("mark-attention"), 3);

  // Snooze with a window waits for a change; without one it lasts an hour; snoozed wakes.
  f.rows();
  f.select("i:q1");
  p = f.act([&] { f.s.a->ckSnooze(); }, "mark-attention", 4);
  EXPECT_EQ(p, (json{{"id", "q1"}, {"action", "snooze"}, {"until_change", true}, {"human_nonce", f.d.nonce}}));
  f.select("i:m1");
  p = f.act([&] { f.s.a->ckSnooze(); }, "mark-attention", 5);
  EXPECT_EQ(p, (json{{"id", "m1"}, {"action", "snooze"}, {"for_ms", 3600000}, {"human_nonce", f.d.nonce}}));
  items[1]["snoozed_until"] = 77;
  f.listed(agents, items);
  f.select("i:m1");
  p = f.act([&] { f.s.a->ckSnooze(); }, "mark-attention", 6);
  EXPECT_EQ(p, (json{{"id", "m1"}, {"action", "wake"}, {"human_nonce", f.d.nonce}}));
  p = f.act([&] { f.s.a->ckDismiss(); }, "dismiss-attention", 1);
  EXPECT_EQ(p, (json{{"id", "m1"}, {"human_nonce", f.d.nonce}}));

  // A settled agent is unsettled, with no undo.
  f.rows();
  f.select("a:" + c.agents[1].Key());
  c.undo.reset();
  p = f.act([&] { f.s.a->ckSettle(); }, "mark-attention", 7);
  EXPECT_EQ(p["action"], "unsettle");
  EXPECT_FALSE(c.undo);

  // The daemon's refusal is the toast, and a failed settle fetches nothing.
  f.d.failVerb("mark-attention", "not_human");
  const int64_t fetches = f.s.a->ckFetches;
  f.act([&] { f.s.a->ckSettle(); }, "mark-attention", 8);
  EXPECT_NE(f.s.a->pendingToast.last().find("mark-attention failed"), std::string::npos) << f.s.a->pendingToast.last();
  EXPECT_EQ(f.s.a->ckFetches, fetches);
}

APP_TEST(CockpitActions, RowActionsRefuseWithoutTheirTarget) {
  scene s;
  s.a->ckSettle();
  EXPECT_EQ(s.a->pendingToast.last(), "Only an agent can be settled. Dismiss or snooze this row.");
  s.a->ckSnooze();
  EXPECT_EQ(s.a->pendingToast.last(), "Only an Inbox item can be snoozed.");
  s.a->pendingToast.clear();
  s.a->ckDismiss();
  EXPECT_TRUE(s.a->pendingToast.empty());
}

APP_TEST(CockpitActions, AnsweredItemsHideAndTheSelectionMovesOn) {
  scene s;
  cockpit& c = s.a->ck;
  c.agents = {agent("p1", "needs_input"), agent("p2", "needs_input"), agent("p3", "needs_input")};
  c.items = {item("q1", "question", "p1"), item("q2", "question", "p2"), item("q3", "question", "p3")};
  c.rows = s.a->buildCockpitRows(nullptr);
  // The last row answered: the selection wraps to the topmost other candidate.
  for (const auto& r : c.rows) {
    if (r.key == "i:q3") s.a->ckSelect(r);
  }
  s.a->ckAnswered(c.items[2], c.agents[2]);
  EXPECT_EQ(c.sel, "i:q1");
  EXPECT_EQ(c.items.size(), 2u) << "hidden at once";
  EXPECT_TRUE(c.placedFree.contains(c.agents[2].Key()));
  EXPECT_EQ(c.agents[2].State, "working") << "no other question of it remains";

  // The next fetch still lists it: hidden for ten seconds, then back.
  auto again = [&] {
    c.items = {item("q1", "question", "p1"), item("q2", "question", "p2"), item("q3", "question", "p3")};
    s.a->ckKeepAnswered();
  };
  s.clock.Advance(9s);
  again();
  EXPECT_EQ(c.items.size(), 2u);
  s.clock.Advance(2s);
  again();
  EXPECT_EQ(c.items.size(), 3u);
  EXPECT_TRUE(c.answered.empty());

  // With no other candidate the selection stays.
  c.agents = {agent("p1", "needs_input")};
  c.items = {item("q1", "question", "p1")};
  c.rows = s.a->buildCockpitRows(nullptr);
  c.sel.clear();
  s.a->ckClamp();
  s.a->ckAnswered(c.items[0], c.agents[0]);
  EXPECT_EQ(c.sel, "i:q1");
}

APP_TEST(CockpitActions, GoingToANarrowPaneZoomsItAndReopeningUndoesIt) {
  emulator vt;
  scene s;
  App& a = *s.a;
  a.st.Sessions = {session("s1", {"p1", "p2", "p3"})};
  a.selected = "s1";
  auto e = std::make_shared<termEntry>();
  e->gate = std::make_shared<gated>(s.a, "p2");
  vexa::terminal::Options o = a.termOptions("p2", e->gate);
  o.Conn = std::make_shared<recordingConn>();
  auto t = vexa::terminal::Terminal::New(std::move(o));
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  e->term = *t;
  (*t)->Resize(70, 30);
  a.terms["p2"] = e;

  a.ck.open = true;
  a.goToAgent(agent("p2", "working"));
  EXPECT_FALSE(a.ck.open);
  EXPECT_EQ(a.focus["s1"], "p2");
  EXPECT_EQ(a.st.Sessions[0].Zoomed, "p2");
  EXPECT_EQ(a.ck.zoomed, std::string("s1") + '\0' + "p2");
  a.toggleCockpit();
  EXPECT_TRUE(a.st.Sessions[0].Zoomed.empty());

  // A remote agent's session is not ours.
  client::Agent far = agent("p2", "working");
  far.Host = "m2";
  a.goToAgent(far);
  EXPECT_EQ(a.pendingToast.last(), "This pane is gone.");
  (void)(*t)->Close();
}

APP_TEST(CockpitActions, NeedsCountBeforeTheFirstLoadCountsWaitingPanes) {
  scene s;
  App& a = *s.a;
  proto::Session one = session("s1", {"p1", "p2"});
  one.Panes[0].Status = "waiting";
  one.Panes[1].Status = "error";
  proto::Pane other;
  other.ID = "p3";
  other.Status = "waiting";
  one.Others = {other};
  a.st.Sessions = {one};
  EXPECT_EQ(a.needsCount(), 3);
  a.ck.loaded = true;
  a.ck.agents = {agent("p1", "needs_input")};
  EXPECT_EQ(a.needsCount(), 1);
}

APP_TEST(CockpitActions, JumpsWithTheCockpitClosed) {
  scene s;
  App& a = *s.a;
  a.st.Sessions = {session("s1", {"p1", "p2"})};
  a.selected = "s1";
  a.focus["s1"] = "p1";
  a.ck.loaded = true;
  a.ck.agents = {agent("p1", "needs_input"), agent("p2", "errored")};
  a.ck.agents[0].StateAt = 1;
  a.ck.agents[1].StateAt = 2;
  // The focused pane is the first need: the jump goes to the second, straight to its pane.
  a.jumpToAttention();
  EXPECT_FALSE(a.ck.open);
  EXPECT_EQ(a.focus["s1"], "p2");
  // A held approval opens the cockpit on its row.
  a.ck.agents = {agent("p1", "working"), agent("p2", "working")};
  a.ck.items = {item("q1", "approval", "p2")};
  a.ck.items[0].RequestID = "r1";
  a.jumpToAttention();
  EXPECT_TRUE(a.ck.open);
  ASSERT_TRUE(a.ck.jumpTo);
  EXPECT_EQ(a.ck.jumpTo->agent, a.ck.agents[1].Key());
  a.ck.rows = a.buildCockpitRows(nullptr);
  a.ckTakeJump();
  EXPECT_EQ(a.ck.sel, "i:q1");
  EXPECT_FALSE(a.ck.jumpTo);
  // A jump to an item no longer listed is dropped and leaves the selection.
  a.ck.jumpTo = std::make_unique<ckJump>(ckJump{"", "gone"});
  a.ckTakeJump();
  EXPECT_FALSE(a.ck.jumpTo);
  EXPECT_EQ(a.ck.sel, "i:q1");
  // Nothing needs the person and nothing is unread.
  a.ck.items.clear();
  a.jumpToAttention();
  EXPECT_EQ(a.pendingToast.last(), "Nothing needs you");
}

// Before the first fetch a jump goes to the next waiting session, wrapping past the last.
APP_TEST(CockpitActions, JumpBeforeTheFirstLoadGoesToWaitingSessions) {
  scene s;
  App& a = *s.a;
  proto::Session one = session("s1", {"p1"}), two = session("s2", {"p2"}), three = session("s3", {"p3"});
  one.Status = proto::kWaiting;
  three.Status = proto::kWaiting;
  a.st.Sessions = {one, two, three};
  a.selected = "s1";
  a.jumpToAttention();
  EXPECT_EQ(a.selected, "s3");
  a.jumpToAttention();
  EXPECT_EQ(a.selected, "s1");
  EXPECT_TRUE(a.pendingToast.empty());
  a.st.Sessions = {two};
  a.selected = "s2";
  a.jumpToAttention();
  EXPECT_EQ(a.pendingToast.last(), "Nothing needs you");
}

// After an answer the selection waits 450 ms, then moves to the top of "Needs you" once the
// answered agent's row has left it; another choice or five seconds end the wait.
APP_TEST(CockpitActions, AdvanceAfterAnAnswer) {
  scene s;
  App& a = *s.a;
  cockpit& c = a.ck;
  c.agents = {agent("p1", "needs_input"), agent("p2", "needs_input")};
  c.rows = a.buildCockpitRows(nullptr);
  a.ckClamp();
  ASSERT_EQ(c.selAgt, c.agents[0].Key());
  ui::testing::fieldWindow win([&](ui::Context& ctx) { a.ckTakeAdvance(ctx); }, 200, 200);
  auto frameAt = [&](base::Duration d) {
    win.clock.Advance(d);
    win.frame();
  };
  a.ckAdvanceAfter(c.agents[1]);
  EXPECT_TRUE(c.advance.empty()) << "only for the selected agent";
  a.ckAdvanceAfter(c.agents[0]);
  ASSERT_EQ(c.advance, c.agents[0].Key());
  c.advanceAt = win.clock.Now();
  frameAt(std::chrono::milliseconds(460));
  EXPECT_EQ(c.selAgt, c.agents[0].Key()) << "its row is still in the group: the selection waits";
  EXPECT_FALSE(c.advance.empty());
  // The answered agent's row leaves the group.
  for (ckRow& r : c.rows) {
    if (r.key == c.sel) r.group = 2;
  }
  frameAt(std::chrono::milliseconds(100));
  EXPECT_EQ(c.selAgt, c.agents[1].Key());
  EXPECT_TRUE(c.advance.empty());
  // Five seconds without the row leaving: the wait ends where it is.
  c.rows = a.buildCockpitRows(nullptr);
  a.ckAdvanceAfter(c.agents[1]);
  c.advanceAt = win.clock.Now();
  frameAt(std::chrono::milliseconds(5100));
  EXPECT_TRUE(c.advance.empty());
  EXPECT_EQ(c.selAgt, c.agents[1].Key());
}

APP_TEST(CockpitActions, KeysOwnedByEveryDialogItKnows) {
  scene s;
  App& a = *s.a;
  EXPECT_FALSE(a.keysOwned());
  const std::vector<std::function<void(bool)>> owners = {
      [&](bool on) { a.pal.open = on; },
      [&](bool on) { a.help.open = on; },
      [&](bool on) { a.prompt = on ? std::make_optional<promptState>() : std::nullopt; },
      [&](bool on) { a.confirm.open = on; },
      [&](bool on) { a.picker.open = on; },
      [&](bool on) { a.renaming = on ? "s1" : ""; },
      [&](bool on) { a.renamingProject = on ? "pr" : ""; },
      [&](bool on) { a.ck.reasonFor = on ? "q1" : ""; },
  };
  for (size_t i = 0; i < owners.size(); i++) {
    owners[i](true);
    EXPECT_TRUE(a.keysOwned()) << i;
    owners[i](false);
    EXPECT_FALSE(a.keysOwned()) << i;
  }
}

}  // namespace
}  // namespace dravo::app::testing
