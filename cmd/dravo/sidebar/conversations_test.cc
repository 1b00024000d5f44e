// The palette's conversations: merged from every machine newest first, late answers dropped,
// their entries' texts, and resuming one with the grid and place of the selected session.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
using nlohmann::json;

// Checks how the palette merges, drops and resumes conversations, with two machines whose calls
// are answered in the process. conv builds one conversation as JSON, and its extra fields override
// the defaults. twoMachines installs a method that records each call and picks the answer by the
// client, so a test can compare what was sent with what the app then holds. Answers come from
// background tasks, so the tests wait with until before they look at the state.
json conv(const std::string& id, int64_t updated, json more = json::object()) {
  json c = {{"agent", "claude"}, {"id", id}, {"started", 1}, {"updated", updated}};
  c.update(more);
  return c;
}

// A local machine and "far", each answering "conversations" with its own list.
struct twoMachines {
  twoMachines(json here, json there) {
    appDeps d;
    d.method = [this, here, there](client::Client& c, const std::string& method,
                                   const base::json::Value& params) -> base::Result<base::json::Raw> {
      {
        // Calls arrive from several tasks at once while the test reads the list, so both sides
        // take the lock.
        std::lock_guard lock(mu);
        sent.push_back(method + " " + *base::json::Marshal(params));
      }
      // The client's address tells the machines apart; any client other than far's gets the local
      // list.
      if (method == "conversations") return base::json::Raw{(&c == farCl.get() ? there : here).dump()};
      if (method == "conversation.resume") {
        // The answer is the same whatever was asked: session "s9" in project "p2", which the
        // resume test waits for and checks.
        return base::json::Raw{json{{"id", "s9"}, {"project", "p2"}, {"panes", json::array()}}.dump()};
      }
      return base::json::Raw{"{}"};
    };
    s = std::make_unique<testing::scene>(std::move(d));
    App& a = *s->a;
    a.local()->cl = daemon.client();
    a.local()->conn = connReady;
    far = testing::addRemote(a, "far", connReady);
    farCl = daemon.client();
    far->cl = farCl;
  }
  std::vector<std::string> sentNow() {
    std::lock_guard lock(mu);
    return sent;
  }
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& it : s->a->conversationItems()) out.push_back(it.title);
    return out;
  }

  // Declared before the scene, so that they outlive the app's tasks that call the method.
  std::mutex mu;
  std::vector<std::string> sent;
  testing::quietDaemon daemon;
  std::shared_ptr<client::Client> farCl;
  std::unique_ptr<testing::scene> s;
  hostPtr far;
};

APP_TEST(Conversations, MergedNewestFirstWithTheirTexts) {
  twoMachines m(json::array({conv("a", 5, {{"name", "alpha"}, {"title", "Fix the tests"}, {"project", "p1"}}),
                             conv("b", 3, {{"title", "Only a title"}}),
                             conv("r", 9, {{"name", "running"}, {"session", "s1"}})}),
                json::array({conv("c", 5, {{"name", "far one"}, {"agent", "codex"}}), conv("d", 7, {{"dir", "/w/dee"}})}));
  App& a = *m.s->a;
  proto::Project p1;
  p1.ID = "p1";
  p1.Name = "web";
  a.st.Projects = {p1};
  a.openPalette();
  // Three conversations from here and two from far. By time they are r 9, d 7, a and c 5, b 3;
  // without the running r, four entries remain.
  ASSERT_TRUE(m.s->until([&] { return a.pal.convs.size() == 5; }));
  // The full palette leaves out the running one; equal times keep their arrival order.
  auto t = m.titles();
  ASSERT_EQ(t.size(), 4u);
  // This one has neither a name nor a title, so its label is the last part of "/w/dee".
  EXPECT_EQ(t[0], "dee");
  // Which machine answers first is not fixed, so the two entries of time 5 may stand either way
  // round.
  EXPECT_TRUE((t[1] == "alpha" && t[2] == "far one") || (t[1] == "far one" && t[2] == "alpha")) << t[1];
  EXPECT_EQ(t[3], "Only a title");
  for (const auto& it : a.conversationItems()) {
    const std::string& d = it.detail;
    if (it.title == "alpha") {
      EXPECT_TRUE(d.starts_with("Fix the tests · " + proto::AgentNames().at("claude") + " · web · ")) << d;
    } else if (it.title == "far one") {
      EXPECT_TRUE(d.starts_with("far · " + proto::AgentNames().at("codex") + " · ")) << d;
    } else if (it.title == "Only a title") {
      EXPECT_TRUE(d.starts_with(proto::AgentNames().at("claude") + " · ")) << "the title is not repeated: " << d;
    }
    EXPECT_EQ(it.words.find("claude") != std::string::npos || it.words.find("codex") != std::string::npos, true);
  }
  // Conversations only: the running one too, said to run.
  a.pal.only = true;
  // No new request is needed: the entries are built again from the list already loaded, now with
  // the running one.
  auto all = a.conversationItems();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].title, "running");
  EXPECT_TRUE(all[0].detail.ends_with(" · " + loc::PaletteConversationRunning())) << all[0].detail;
}

APP_TEST(Conversations, LateAnswersAreDropped) {
  twoMachines m(json::array({conv("a", 5)}), json::array({conv("c", 6)}));
  App& a = *m.s->a;
  a.openPalette();
  a.openConversations();  // a new opening before the first answers
  // Each opening raises gen by one, and openConversations opens the palette itself, so two
  // openings make 2.
  EXPECT_EQ(a.pal.gen, 2);
  EXPECT_TRUE(a.pal.only);
  // Two openings ask two machines each, so four calls go out, but only the two answers of the
  // second opening may be added.
  ASSERT_TRUE(m.s->until([&] { return m.sentNow().size() == 4 && a.pal.convs.size() == 2; }));
  std::atomic<bool> ran{false};
  // Gives the app another round of updates before the count is checked again.
  a.update([&] { ran = true; });
  ASSERT_TRUE(m.s->until([&] { return ran.load(); }));
  EXPECT_EQ(a.pal.convs.size(), 2u) << "the first opening's answers are not added";
  // Closed before the answers came: nothing is added.
  a.openPalette();
  // Set directly, so gen stays that of this opening and only the check of open can reject the
  // answers.
  a.pal.open = false;
  ASSERT_TRUE(m.s->until([&] { return m.sentNow().size() == 6; }));
  ran = false;
  a.update([&] { ran = true; });
  ASSERT_TRUE(m.s->until([&] { return ran.load(); }));
  // Shows as well that the new opening began with an empty list, as the two conversations from
  // before are gone.
  EXPECT_TRUE(a.pal.convs.empty());
}

APP_TEST(Conversations, ResumingUsesTheSelectedSession) {
  struct row {
    std::string name;
    std::string selectedOn;  // "" none, "here" or "far"
    std::string project;     // of the selected session
    json want;
  } rows[] = {
      {"same machine and project", "here", "p2", {{"agent", "claude"}, {"id", "c1"}, {"after", "s1"}, {"cols", 120}, {"rows", 40}}},
      {"same machine, other project", "here", "p7", {{"agent", "claude"}, {"id", "c1"}, {"cols", 120}, {"rows", 40}}},
      {"another machine's session", "far", "p2", {{"agent", "claude"}, {"id", "c1"}}},
      {"no session", "", "", {{"agent", "claude"}, {"id", "c1"}}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    twoMachines m(json::array(), json::array());
    App& a = *m.s->a;
    proto::Session sel;
    sel.ID = "s1";
    sel.Project = r.project;
    // The session has no panes in its list; the grid set on the session itself is what LeadPane
    // gives.
    sel.Cols = 120;
    sel.Rows = 40;
    a.st.Sessions = {sel};
    if (r.selectedOn == "far") a.owner["s1"] = m.far;
    a.selected = r.selectedOn.empty() ? "" : "s1";
    // Folded beforehand, so that the check below proves the answer unfolded it.
    a.pr.Collapsed["p2"] = true;
    proto::Conversation cv;
    cv.Agent = "claude";
    cv.ID = "c1";
    cv.Project = "p2";
    a.resumeConversation(a.local(), cv);
    // Selecting is the last step of the answer's update, so by then the group is unfolded and the
    // session added.
    ASSERT_TRUE(m.s->until([&] { return a.selected == "s9"; }));
    std::string last;
    for (const auto& line : m.sentNow()) {
      if (line.starts_with("conversation.resume ")) last = line;
    }
    ASSERT_FALSE(last.empty());
    // 20 is the length of "conversation.resume " with its blank. Comparing parsed JSON ignores the
    // order of keys, and it also demands that after, cols and rows are absent, not just empty,
    // where the row leaves them out.
    EXPECT_EQ(json::parse(last.substr(20)), r.want);
    EXPECT_FALSE(a.pr.Collapsed.contains("p2")) << "its group unfolds";
    EXPECT_NE(a.sessionByID("s9"), nullptr);
  }
  // A machine without a connection says so.
  twoMachines m(json::array(), json::array());
  m.far->cl = nullptr;
  m.s->a->resumeConversation(m.far, proto::Conversation{});
  // The message comes before any task is started, so there is nothing to wait for.
  EXPECT_EQ(m.s->a->pendingToast.last(), loc::HostNotConnected("far"));
}

}  // namespace
}  // namespace dravo::app
