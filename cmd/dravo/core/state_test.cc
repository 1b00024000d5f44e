// Daemon messages and taking a host's state: messages of replaced clients and other
// machines' daemon events dropped, notifications by status change, the dock badge, and the
// selection when the selected session goes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/kelvotheme.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/session/fakedaemon_test.h"

namespace dravo::app {
namespace {

using testing::quietDaemon;
using testing::scene;
namespace kt = kelvo::session::testing;
namespace loc = dravo::locales;

// Builds a session with one pane, deriving the rest from the id: "s1" gives the name "s1 name",
// the folder "/work/s1" and the pane "s1-p". The notification tests below expect titles and
// folders in exactly these forms. The id is copied, not moved, because it is read again for each
// of them.
proto::Session session(std::string id, std::string status, bool unread = false, std::string agent = "",
                       std::string message = "") {
  proto::Session s;
  s.ID = id;
  s.Name = id + " name";
  s.Status = std::move(status);
  s.Unread = unread;
  s.Agent = std::move(agent);
  s.Message = std::move(message);
  s.Dir = "/work/" + id;
  proto::Pane p;
  p.ID = id + "-p";
  p.Dir = "/work/" + id;
  s.Panes = {p};
  return s;
}

// A report with nothing but a name and the "connecting" status, for a host that has not delivered
// any sessions yet.
client::HostReport connectingHost(std::string name) {
  client::HostReport r;
  r.Host = std::move(name);
  r.Status = "connecting";
  return r;
}

// The sessions given are the host's whole list, so leaving one out of the next state is how a test
// makes it go away.
proto::State state(std::vector<proto::Session> ss) {
  proto::State st;
  st.Sessions = std::move(ss);
  return st;
}

// A daemon that answers every request, for clients the test can hold.
using answering = quietDaemon;

// Both clients talk to the same daemon, but only the second is stored as the local host's client.
// Each message is sent through the wrong client or host first and the right one last, so the
// sender alone explains the difference.
APP_TEST(Event, OnlyTheHostsClientAndTheLocalDaemonCount) {
  answering daemon;
  scene s;
  auto old = daemon.client(), now = daemon.client();
  auto local = s.a->local();
  local->cl = now;
  s.a->applyHosts({connectingHost("box")}, {});
  auto box = s.a->hosts[1];
  auto boxClient = daemon.client();
  box->cl = boxClient;

  proto::Message st;
  st.Event = "state";
  st.State = state({session("s1", "idle")});
  s.a->event(local, old, st);
  EXPECT_EQ(s.a->sessionByID("s1"), nullptr) << "a replaced client's state changes nothing";
  EXPECT_FALSE(s.a->loaded);
  s.a->event(local, now, st);
  EXPECT_NE(s.a->sessionByID("s1"), nullptr);

  proto::Message opt;
  opt.Event = "daemon";
  opt.Daemon.emplace();
  opt.Daemon->Type = "option-set";
  opt.Daemon->Key = "appearance.theme";
  opt.Daemon->Value = "dusk";
  proto::Message agent;
  agent.Event = "daemon";
  agent.Daemon.emplace();
  agent.Daemon->Type = "agent-state";
  // This is box's current client, so the events are not dropped as a replaced client's; they must
  // be dropped because box is not the local machine.
  s.a->event(box, boxClient, opt);
  s.a->event(box, boxClient, agent);
  EXPECT_EQ(kelvoThemeID(true), "") << "another machine's daemon events are ignored";
  EXPECT_EQ(s.rec->count("cockpit"), 0);
  // The right host this time, but through its replaced client.
  s.a->event(local, old, opt);
  EXPECT_EQ(kelvoThemeID(true), "");
  s.a->event(local, now, opt);
  s.a->event(local, now, agent);
  // The option goes first and the agent event second, so the last recorded call belongs to the
  // agent event.
  EXPECT_EQ(s.rec->calls().back(), "cockpit agent-state");
  EXPECT_EQ(kelvoThemeID(true), "dusk") << "the local daemon's theme report is kept";
  for (auto& c : {old, now, boxClient}) (void)c->Close();
}

APP_TEST(Event, NoticesForSessionsNotWatched) {
  answering daemon;
  scene s;
  auto local = s.a->local();
  local->cl = daemon.client();
  // The sessions must be known before the notices arrive; an id that no host has, like "gone"
  // below, raises nothing.
  s.a->setState(local, state({session("s1", "idle"), session("s2", "idle")}));
  s.a->selected = "s1";
  auto notice = [&](std::string sid, std::string title) {
    proto::Message m;
    m.Event = "notice";
    m.Notice.emplace();
    m.Notice->Session = std::move(sid);
    m.Notice->Title = std::move(title);
    m.Notice->Body = "body";
    s.a->event(local, local->cl, m);
  };
  auto shown = [&] { return hb.Snapshot().notifications.size(); };
  notice("s1", "");
  notice("gone", "x");
  // Notifications may show up late, so the count of zero means something only after settling.
  hb.Settle();
  EXPECT_EQ(shown(), 0u) << "the watched session and an unknown one";
  // With the cockpit open the selected session no longer counts as watched, and the same notice
  // that was dropped above is now shown.
  s.rec->cockpit = true;
  notice("s1", "");
  ASSERT_TRUE(s.until([&] { return shown() == 1; }));
  EXPECT_EQ(hb.Snapshot().notifications[0].Title, "s1 name") << "the session's name when the notice has no title";
  EXPECT_EQ(hb.Snapshot().notifications[0].ID, "session/s1");
  s.a->calm = true;
  notice("s2", "held");
  EXPECT_EQ(s.a->calmHeld, 1);
  (void)local->cl->Close();
}

// One step of a session's statuses and what it raises.
struct step {
  // One row: the optional hook runs, the session becomes the local host's whole state, then the
  // notification is compared.
  std::string name;
  proto::Session s;
  std::string title;  // empty: nothing raised
  std::string body;
  std::function<void(App&)> before = nullptr;
};

// All steps run on one app, and each is judged against the status the step before left, so rows
// cannot be reordered or removed alone. For example, "waiting to idle" raises nothing although it
// is unread with an agent, while working to idle with the same session does.
APP_TEST(Notify, ByStatusChange) {
  scene s;
  auto local = s.a->local();
  auto dir = s.a->local()->shortDir("/work/s1");
  step steps[] = {
      {"first state, waiting", session("s1", "waiting"), "", ""},
      {"working", session("s1", "working"), "", ""},
      {"needs you", session("s1", "waiting"), loc::NotifyNeedsYouTitle("s1 name"), loc::NotifyWaitingBody()},
      {"fails with a message", session("s1", "error", false, "", "boom"), loc::NotifyFailedTitle("s1 name"), "boom"},
      {"working again", session("s1", "working"), "", ""},
      {"done, unread, an agent", session("s1", "idle", true, "claude"), loc::NotifyDoneTitle("s1 name"),
       loc::NotifyDoneBody(proto::AgentNames().at("claude"), dir)},
      {"working", session("s1", "working"), "", ""},
      {"done but read", session("s1", "idle", false, "claude"), "", ""},
      {"waiting", session("s1", "waiting"), "", "", [](App& a) { a.set.NotifyWaiting = false; }},
      {"waiting to idle", session("s1", "idle", true, "claude"), "", "", [](App& a) { a.set.NotifyWaiting = true; }},
      {"working", session("s1", "working"), "", ""},
      {"calm holds a done", session("s1", "idle", true, "claude"), "", "", [](App& a) { a.calm = true; }},
      {"calm shows a failure", session("s1", "error"), loc::NotifyFailedTitle("s1 name"),
       loc::NotifyFailedBody(session("s1", "error").PaneName())},
      {"watched", session("s1", "waiting"), "", "",
       [](App& a) {
         // Calm is switched off again so that only the focus on the selected session can explain
         // the silence.
         a.calm = false;
         a.selected = "s1";
         a.focused = true;
       }},
  };
  // The window has no focus: no session is watched until the last step.
  s.a->focused = false;
  // Notifications accumulate in the snapshot, so this is the running total; a raising step expects
  // one more, and the newest entry is its own. Four steps raise one.
  size_t seen = 0;
  for (auto& st : steps) {
    // The hook has to come before the state, since the settings in force when the state is taken
    // decide what is raised.
    if (st.before) st.before(*s.a);
    s.a->setState(local, state({st.s}));
    if (!st.title.empty()) {
      ASSERT_TRUE(s.until([&] { return hb.Snapshot().notifications.size() == seen + 1; })) << st.name;
      auto n = hb.Snapshot().notifications.back();
      EXPECT_EQ(n.Title, st.title) << st.name;
      EXPECT_EQ(n.Body, st.body) << st.name;
      EXPECT_TRUE(n.Silent) << st.name;
      ++seen;
    } else {
      hb.Settle();
      EXPECT_EQ(hb.Snapshot().notifications.size(), seen) << st.name;
    }
  }
  // Only the finished session under calm was held; the failure under calm was shown and not
  // counted.
  EXPECT_EQ(s.a->calmHeld, 1);
}

APP_TEST(Notify, TheBadgeCountsWaitingSessions) {
  scene s;
  auto local = s.a->local();
  s.a->setState(local, state({session("a", "waiting"), session("b", "waiting"), session("c", "idle")}));
  EXPECT_EQ(hb.Snapshot().badge, "2") << "set by the first state, which raises nothing";
  hb.Settle();
  EXPECT_TRUE(hb.Snapshot().notifications.empty());
  s.a->set.DockBadge = false;
  // Changing the setting field does not touch the badge; this call works it out again without a
  // new state.
  s.a->notify(true);
  EXPECT_EQ(hb.Snapshot().badge, "");
  s.a->set.DockBadge = true;
  s.a->set.BounceDock = true;
  s.a->notify(true);
  EXPECT_EQ(hb.Snapshot().badge, "2");
  // The baseline is read after the calls above, and a and b stay waiting in the next state, so the
  // one added bounce comes from c going from idle to error.
  const size_t bounces = hb.Log().Count("Bounce");
  s.a->setState(local, state({session("a", "waiting"), session("b", "waiting"), session("c", "error")}));
  EXPECT_EQ(hb.Log().Count("Bounce informational"), bounces + 1) << "a failure bounces once";
}

// The first state selects "a" by itself. Losing "b" from a, b, c moves to "c" below it; losing "c"
// from a, c leaves nothing below, so "a" above is taken.
APP_TEST(Selection, TheNeighbourBelowThenAbove) {
  scene s;
  auto local = s.a->local();
  s.a->setState(local, state({session("a", "idle"), session("b", "idle"), session("c", "idle")}));
  EXPECT_EQ(s.a->selected, "a");
  s.a->selected = "b";
  s.a->setState(local, state({session("a", "idle"), session("c", "idle")}));
  EXPECT_EQ(s.a->selected, "c");
  s.a->setState(local, state({session("a", "idle")}));
  EXPECT_EQ(s.a->selected, "a") << "the last one gone: the one above";
  s.a->setState(local, state({}));
  EXPECT_EQ(s.a->selected, "") << "every host loaded and nothing left";

  // The list is captured by value because the returned function outlives this call's argument.
  auto has = [](std::vector<std::string> ids) {
    return [ids](std::string_view id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
  };
  EXPECT_EQ(neighbor({"a", "b", "c"}, "b", has({"a", "c"})), "c");
  EXPECT_EQ(neighbor({"a", "b", "c"}, "b", has({"a"})), "a");
  // "b" is not in the old order, so it has no neighbours and the answer is empty even though both
  // others remain.
  EXPECT_EQ(neighbor({"a", "c"}, "b", has({"a", "c"})), "");
}

// The selected id belongs to box, so an empty state from the local host is not enough to clear it
// while box is still connecting.
APP_TEST(Selection, AConnectingHostKeepsTheSelection) {
  scene s;
  s.a->applyHosts({connectingHost("box")}, {});
  s.a->selected = "box/s";
  s.a->setState(s.a->local(), state({}));
  EXPECT_EQ(s.a->selected, "box/s") << "box may bring it back";
  s.a->hosts[1]->conn = connFailed;
  // Setting the connection field alone changes no selection; the choice is run again by hand, and
  // now no host is left that could bring the session back.
  s.a->reselect();
  EXPECT_EQ(s.a->selected, "");
}

}  // namespace
}  // namespace dravo::app
