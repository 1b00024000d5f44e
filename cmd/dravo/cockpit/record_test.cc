// The cockpit's fetch against a scripted daemon: coalesced refreshes, failures that keep
// the last data, the daemon's events with the cockpit open and closed, and the zoom undone
// on opening.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/compare.h"
#include "cmd/dravo/thread/mail.h"
#include "cmd/dravo/thread/thread.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;

// Records what the cockpit asks of the views not built here.
struct ckRec : recorder {
};

// Every agent is put in session s1, the session the events and the thread keys below use.
json agentJSON(const std::string& window, const std::string& state) {
  return json{{"window_id", window}, {"session", "s1"}, {"name", "agent-" + window}, {"harness_id", "claude-code"},
              {"state", state}};
}

// d is declared before s, so the daemon exists before the scene whose client talks to it and is
// destroyed after it. The cast of s.rec holds because the constructor has just handed the scene a
// ckRec.
struct fixture {
  fixture() : s({}, std::make_unique<ckRec>()), rec(static_cast<ckRec*>(s.rec)) {
    s.a->local()->cl = d.client();
    // A client alone is not enough: with the connection still connecting, refreshCockpit starts
    // nothing.
    s.a->local()->conn = connReady;
  }
  // Fetches once and waits for the result.
  void fetch() {
    // ckFetches rises when a fetch starts, so a count above n together with fetching being false
    // means that a new fetch began and ended. A failed ASSERT here only leaves this helper, and
    // the calling test runs on.
    const int64_t n = s.a->ckFetches;
    s.a->refreshCockpit();
    ASSERT_TRUE(s.until([&] { return s.a->ckFetches > n && !s.a->ck.fetching; }));
  }
  agentDaemon d;
  scene s;
  ckRec* rec;
};

// While the daemon is held, the first fetch stays in flight and the three refreshes leave only the
// mark ck.again. On release that one mark gives one more fetch, so the total is 2 and not 4.
APP_TEST(CockpitRecord, ThreeRefreshesInOneFlightGiveOneMoreFetch) {
  fixture f;
  f.d.set(json::array({agentJSON("p1", "working")}), json::array());
  f.d.hold(true);
  f.s.a->refreshCockpit();
  // The request must have reached the daemon first, so that the refreshes below surely fall inside
  // its flight.
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-agents") == 1; }));
  for (int i = 0; i < 3; i++) f.s.a->refreshCockpit();
  EXPECT_TRUE(f.s.a->ck.again);
  EXPECT_EQ(f.s.a->ckFetches, 1);
  f.d.hold(false);
  ASSERT_TRUE(f.s.until([&] { return f.s.a->ckFetches == 2 && !f.s.a->ck.fetching; }));
  EXPECT_EQ(f.d.count("list-agents"), 2);
  EXPECT_FALSE(f.s.a->ck.again);
  ASSERT_TRUE(f.s.a->ck.loaded);
  ASSERT_EQ(f.s.a->ck.agents.size(), 1u);
  // Both lists go without the person's nonce.
  for (const json& p : f.d.sent("list-agents")) EXPECT_FALSE(p.contains("human_nonce"));
  EXPECT_EQ(f.d.sent("list-agents")[0]["all_sessions"], true);
  // Snoozed items have to be asked for, since buildCockpitRows gives them a group of their own.
  EXPECT_EQ(f.d.sent("list-attention")[0]["include_snoozed"], true);
}

APP_TEST(CockpitRecord, FailedAttentionListKeepsTheAgentsAndSetsErr) {
  fixture f;
  // The held id is 2^64 - 1, which neither a signed 64-bit integer nor a double can hold exactly.
  // The field brand_new checks that an unknown field does not cost the item.
  f.d.set(json::array({agentJSON("p1", "working")}),
          json::array({json{{"id", "i1"}, {"kind", "question"}, {"session", "s1"}, {"window", "p1"},
                            {"since", 5}, {"held_id", 18446744073709551615ull}, {"brand_new", 1}}}));
  f.fetch();
  ASSERT_TRUE(f.s.a->ck.loaded);
  ASSERT_EQ(f.s.a->ck.items.size(), 1u);
  EXPECT_EQ(f.s.a->ck.items[0].HeldID, 18446744073709551615ull);
  EXPECT_EQ(f.s.a->ck.items[0].Since, 5);

  // Both lists differ from the first fetch, so applying either would show: agents would go from 1
  // to 2, items from 1 to 0.
  f.d.set(json::array({agentJSON("p1", "working"), agentJSON("p2", "idle")}), json::array());
  f.d.failVerb("list-attention", "internal");
  f.fetch();
  EXPECT_EQ(f.s.a->ck.agents.size(), 1u) << "nothing of the first list applies";
  EXPECT_EQ(f.s.a->ck.items.size(), 1u);
  EXPECT_NE(f.s.a->ck.err.find("list-attention failed"), std::string::npos) << f.s.a->ck.err;

  f.d.failNone();
  // The lists set before the failure still stand, so this fetch brings the second agent and clears
  // the error.
  f.fetch();
  EXPECT_TRUE(f.s.a->ck.err.empty());
  EXPECT_EQ(f.s.a->ck.agents.size(), 2u);
}

APP_TEST(CockpitRecord, NoFetchWithoutAConnectedLocalDaemon) {
  fixture f;
  f.s.a->local()->conn = connConnecting;
  f.s.a->refreshCockpit();
  EXPECT_FALSE(f.s.a->ck.fetching);
  EXPECT_EQ(f.s.a->ckFetches, 0);
}

// All events run in turn on one fixture, so each row of the table starts from what the earlier
// ones left. The selected agent is p1; p9 stands for a window that is not selected.
APP_TEST(CockpitRecord, EventsWithTheCockpitClosedAndOpen) {
  fixture f;
  f.d.set(json::array({agentJSON("p1", "working")}), json::array());
  f.fetch();
  f.s.a->ck.rows = f.s.a->buildCockpitRows(nullptr);
  f.s.a->ckClamp();
  ASSERT_EQ(f.s.a->ck.selAgt, f.s.a->ck.agents[0].Key());
  // The thread is looked up on each call, and one that does not exist counts as not loading.
  auto loading = [&] {
    const ckThread* t = f.s.a->threadOf(f.s.a->ck.agents[0]);
    return t != nullptr && t->loading;
  };
  ASSERT_TRUE(f.s.until([&] { return !loading(); }));

  // The fields open and view are set before the event is sent. The others are what this one event
  // must add, not running totals.
  struct event {
    bool open;
    std::string type;
    std::string window;
    bool fetch;
    std::vector<std::string> calls;  // what the other views were asked
    int view = 0;
    int transcripts = 0;  // transcript requests started
    int queued = 0;       // queue lists asked for
    int compares = 0;     // reads of the open comparison started
    int mail = 0;         // mail reads asked for
  };
  // Read the first open row so: agent-state for p1 starts one fetch, no transcript request, one
  // queue list and one read of the comparison. For p9 the queue list falls away, but the
  // comparison is still read, because it goes by session.
  const std::vector<event> table = {
      {false, "attention", "", true, {}},
      {false, "agent-seen", "", true, {}},
      {false, "agent-state", "p1", true, {}},
      {false, "agent-message", "", true, {}},
      {false, "window-closed", "", true, {}},
      {false, "window-created", "", true, {}},
      {false, "task-changed", "", false, {}},
      {false, "transcript", "p1", false, {}},
      {true, "agent-state", "p1", true, {}, 0, 0, 1, 1},
      {true, "agent-state", "p9", true, {}, 0, 0, 0, 1},
      {true, "fan-verdict", "", false, {}, 0, 0, 0, 1},
      {true, "transcript", "p1", false, {}, 0, 1},
      {true, "transcript", "p9", false, {}},
      {true, "task-changed", "", false, {}},
      {true, "task-claimed", "", false, {}, 1},
      {true, "agent-message", "", true, {}, 2, 0, 0, 0, 1},
      {true, "agent-message", "", true, {}},
      {true, "agent-activity", "", false, {}},
      {true, "session-renamed", "", true, {}},
  };
  // An open comparison of the attempt s1: the events of its session read it again.
  f.d.replyVerb("compare-fan", json{{"group", "g"}, {"rows", json::array({json{{"session", "s1"}}})}});
  auto cmp = std::make_shared<ckCompare>();
  cmp->open = true;
  cmp->session = "s1";
  // The comparison is filled in by hand as already read, so compareReads counts only what the
  // events start.
  cmp->res.emplace().Rows.emplace_back().Session = "s1";
  f.s.a->ck.cmp = cmp;
  for (const event& e : table) {
    f.s.a->ck.open = e.open;
    const int64_t compares = f.s.a->compareReads;
    f.s.a->ck.view = e.view;
    const size_t before = f.rec->calls().size();
    const int64_t fetches = f.s.a->ckFetches;
    const int64_t asks = f.s.a->transcriptAsks;
    const int lists = f.d.count("list-queued");
    const int reads = f.d.count("read-agent-messages");
    proto::DaemonEvent ev;
    ev.Type = e.type;
    ev.Session = "s1";
    ev.Window = e.window;
    f.s.a->cockpitEvent(ev);
    // Checked straight after the event with no wait: the fetch must start within cockpitEvent
    // itself.
    EXPECT_EQ(f.s.a->ckFetches - fetches, e.fetch ? 1 : 0) << e.open << " " << e.type;
    auto calls = f.rec->calls();
    std::vector<std::string> got;
    for (size_t i = before; i < calls.size(); i++) {
      // Calls that begin with "hold" are left out, so the table says nothing about them.
      if (!calls[i].starts_with("hold")) got.push_back(calls[i]);
    }
    EXPECT_EQ(got, e.calls) << e.open << " " << e.type;
    EXPECT_EQ(f.s.a->transcriptAsks - asks, e.transcripts) << e.open << " " << e.type;
    EXPECT_EQ(f.s.a->compareReads - compares, e.compares) << e.open << " " << e.type;
    // Everything must come to rest before the next event. A refresh during a running fetch only
    // sets ck.again, and the next row would then miss its own fetch.
    ASSERT_TRUE(f.s.until([&] {
      return !f.s.a->ck.fetching && !loading() && !cmp->loading && f.d.count("list-queued") >= lists + e.queued &&
             f.d.count("read-agent-messages") >= reads + e.mail && !(f.s.a->ck.mail && f.s.a->ck.mail->loading);
    }));
    // The wait above ends at the expected count or more; the exact checks catch a request too
    // many.
    EXPECT_EQ(f.d.count("list-queued"), lists + e.queued) << e.open << " " << e.type;
    EXPECT_EQ(f.d.count("read-agent-messages"), reads + e.mail) << e.open << " " << e.type;
  }
  // Of the task events, only the one while the board shows fetched the board.
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-tasks") == 1; }));
  EXPECT_EQ(f.d.count("list-tasks"), 1);
  f.s.a->ck.view = 0;
  // A failed cached thread is fetched afresh on the agent's state change.
  f.d.failVerb("agent-transcript", "internal");
  // The daemon refuses the transcript, which leaves p1 with a thread in error. In the table the
  // same event asked for no transcript, as the thread was good then.
  f.s.a->fetchThread(f.s.a->ck.agents[0], true);
  ASSERT_TRUE(f.s.until([&] { return !loading(); }));
  ASSERT_TRUE(f.s.a->threadErrored(threadKey("s1", "p1")));
  f.d.failNone();
  f.s.a->ck.open = true;
  const int before = f.d.count("agent-transcript");
  proto::DaemonEvent ev;
  ev.Type = "agent-state";
  ev.Session = "s1";
  ev.Window = "p1";
  f.s.a->cockpitEvent(ev);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("agent-transcript") == before + 1 && !loading(); }));
  // The field "after" must be missing: the new request does not continue the failed thread.
  EXPECT_FALSE(f.d.sent("agent-transcript").back().contains("after"));
  EXPECT_FALSE(f.s.a->threadErrored(threadKey("s1", "p1")));
}

APP_TEST(CockpitRecord, OpeningUndoesAZoomOnlyWhileItHolds) {
  fixture f;
  proto::Session one;
  one.ID = "s1";
  proto::Pane p1, p2;
  p1.ID = "p1";
  p2.ID = "p2";
  one.Panes = {p1, p2};
  f.s.a->st.Sessions = {one};

  // Stale: the pane is no longer zoomed.
  f.s.a->ck.zoomed = std::string("s1") + '\0' + "p1";
  // Opening drops the stale record but must not zoom the pane in its place.
  f.s.a->toggleCockpit();
  EXPECT_TRUE(f.s.a->ck.open);
  EXPECT_TRUE(f.s.a->ck.zoomed.empty());
  EXPECT_TRUE(f.s.a->st.Sessions[0].Zoomed.empty());
  f.s.a->toggleCockpit();
  EXPECT_FALSE(f.s.a->ck.open);

  // Still zoomed: opening unzooms it.
  f.s.a->st.Sessions[0].Zoomed = "p1";
  // The record is the session id, a zero byte and the pane id. It is joined from a std::string
  // because a plain literal with a zero byte inside would be cut off there.
  f.s.a->ck.zoomed = std::string("s1") + '\0' + "p1";
  f.s.a->toggleCockpit();
  EXPECT_TRUE(f.s.a->ck.zoomed.empty());
  EXPECT_TRUE(f.s.a->st.Sessions[0].Zoomed.empty());
  f.s.a->closeCockpit();
  EXPECT_FALSE(f.s.a->ck.open);
}

}  // namespace
}  // namespace dravo::app::testing
