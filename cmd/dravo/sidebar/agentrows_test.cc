// Session names and lines of the sidebar: the duplicate-name labels, the agent names, the
// lines under a detailed row, which rows get a status icon, and the agents of a session.

#include <gtest/gtest.h>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/testing/sidebar_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
using testing::sideSession;
using testing::sidebarWin;

// A session without a name of its own, shown as its folder's name.
proto::Session unnamed(const std::string& id, const std::string& dir) {
  // Clearing the name makes the title come from the folder: with the setting "folder" and the
  // directory "/x/code", DisplayName gives "code". The session and its first pane get the same
  // directory, so the two agree.
  proto::Session s = sideSession(id, "");
  s.Name.clear();
  s.Dir = dir;
  s.Panes[0].Dir = dir;
  return s;
}

// Numbers are counted per shown name and machine. a, b and c all show "code" on the local machine,
// so b gets "2" and c gets "3". The named session sits between a and b on purpose: if it took a
// number, b would come out as "3".
TEST(SessionLabels, SecondAndLaterUnnamedSessionsOfOneNameOnOneMachine) {
  sidebarWin f;
  App& a = *f.s.a;
  a.set.SessionName = "folder";
  auto mini = f.remote("mini", connReady);
  proto::Session named = sideSession("n", "");
  named.Name = "code";
  a.st.Sessions = {unnamed("a", "/x/code"), named, unnamed("b", "/y/code"), unnamed("c", "/z/code"),
                   unnamed("mini/d", "/w/code"), unnamed("e", "/x/other")};
  // The owner entry ties a session to a remote machine; the sessions without one count as local
  // here.
  a.owner["mini/d"] = mini;
  // Checks that the setup really yields the duplicate name, since otherwise an empty label map
  // would say nothing about the counting.
  ASSERT_EQ(a.st.Sessions[2].DisplayName("folder"), "code");
  const auto& labels = a.sessionLabels();
  EXPECT_EQ(labels, (std::map<std::string, std::string>{{"b", "2"}, {"c", "3"}}))
      << "the first has none, the named one never, the other machine counts on its own";
  a.st.Sessions.clear();
  EXPECT_TRUE(a.sessionLabels().empty()) << "rebuilt every time";
}

// A name gives way to the harness only when it looks like a shell title, user@host:path, and a
// harness is known; then the part of the harness before the dash is shown. A blank in the user
// part, or no user at all, keeps the name as it is. An empty name gets the unnamed text even when
// the harness is known.
TEST(SessionNames, AgentNames) {
  struct row {
    std::string name, harness, want;
  } rows[] = {
      {"me@box:~/code", "claude-code", "claude"},
      {"me@box:~/code", "gemini-cli", "gemini"},
      {"me@box:~/code", "", "me@box:~/code"},
      {"fix the login", "claude-code", "fix the login"},
      {"a b@box:/x", "claude-code", "a b@box:/x"},
      {"@box:/x", "claude-code", "@box:/x"},
      {"", "claude-code", loc::CockpitUnnamed()},
  };
  for (const auto& r : rows) EXPECT_EQ(sbAgentName(r.name, r.harness), r.want) << r.name;
  EXPECT_EQ(harnessName(""), loc::CockpitNoHarness());
  EXPECT_EQ(harnessName("codex"), "codex");
}

// The recorder's approval parser: "allow Bash: cmd".
struct askRec : testing::sideRec {
  // Takes the tool from between the first blank and the first ": ", and the target from after it.
  // In "allow Bash: make test" the blank is at 5 and the colon at 10, so the tool is the four
  // characters from 6 and the target starts at 12. A summary without ": " is no approval and
  // leaves both outputs untouched.
  bool ckAsk(App&, std::string_view summary, std::string& tool, std::string& target) override {
    const auto colon = summary.find(": ");
    const auto space = summary.find(' ');
    if (colon == std::string_view::npos) return false;
    tool = std::string(summary.substr(space + 1, colon - space - 1));
    target = std::string(summary.substr(colon + 2));
    return true;
  }
};

// The messages carry extra blanks and a line break on purpose: the expected texts hold only if
// runs of whitespace are folded to one blank.
TEST(SessionNames, LinesUnderADetailedRow) {
  testing::scene sc({}, std::make_unique<askRec>());
  App& a = *sc.a;
  proto::Session s = sideSession("s", "");
  s.Process = "vim";
  proto::Pane second = s.Panes[0];
  second.ID = "s-2";
  // The second pane is in Others, not in Panes, so the expected count of 2 shows that both lists
  // are counted.
  s.Others = {second};
  proto::Checkout co;
  co.Branch = "feature/login";
  s.Checkout = co;
  struct row {
    const char* name;
    std::string message;
    bool nested;
    sessionText want;
  } rows[] = {
      {"an approval", "allow   Bash:  make test", false, {loc::CockpitAllowTool("Bash"), "make test", true, "/w/s"}},
      {"another message", "Compiling\n now", false, {"", "Compiling now", true, "/w/s"}},
      {"what runs, and the panes", "", false, {"", "vim · " + loc::SidebarPanes(2), false, "/w/s"}},
      {"nested: the name, never the process", "", true, {"", "s · " + loc::SidebarPanes(2), false, "/w/s"}},
  };
  // Set after the second pane was copied, so only the first one names vim.
  s.Panes[0].Process = "vim";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    s.Message = r.message;
    const sessionText got = a.sessionLines(s, std::nullopt, r.nested);
    EXPECT_EQ(got.verb, r.want.verb);
    EXPECT_EQ(got.line2, r.want.line2);
    EXPECT_EQ(got.msg, r.want.msg);
    EXPECT_EQ(got.line3, r.want.line3);
  }
  // For a session with a checkout the flag chooses the title: the branch with true, the session's
  // name with false.
  EXPECT_EQ(a.railTitle(s, true), "feature/login");
  EXPECT_EQ(a.railTitle(s, false), "s");
}

// Each row changes one field of a quiet session, so each of these signs is enough for an icon by
// itself. Progress 0 counts as well, so a check for a value above zero would not do.
TEST(SessionNames, QuietSessionsHaveNoStatusIcon) {
  sidebarWin f;
  App& a = *f.s.a;
  struct row {
    const char* name;
    std::function<void(proto::Session&)> change;
    bool marked;
  } rows[] = {
      {"idle plain shells", [](proto::Session&) {}, false},
      {"unread", [](proto::Session& s) { s.Unread = true; }, true},
      {"progress 0", [](proto::Session& s) { s.Progress = 0; }, true},
      {"working", [](proto::Session& s) { s.Status = std::string(proto::kWorking); }, true},
      {"an agent pane", [](proto::Session& s) { s.Panes[0].Agent = "claude-code"; }, true},
      {"a pane not idle", [](proto::Session& s) { s.Panes[0].Status = std::string(proto::kError); }, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    proto::Session s = sideSession("s", "");
    r.change(s);
    EXPECT_EQ(a.sessionMarked(s), r.marked);
  }
  // With the cockpit's agents: one running in the session marks it, once the list loaded.
  proto::Session s = sideSession("s", "");
  client::Agent ag;
  // Window holds a pane's ID; "s-p" is the one sideSession gives the first pane of "s".
  ag.Window = "s-p";
  f.rec->agents = {ag};
  EXPECT_FALSE(a.sessionMarked(s));
  f.rec->loaded = true;
  EXPECT_TRUE(a.sessionMarked(s));
  // Not for a session of another machine.
  a.owner["s"] = f.remote("mini", connReady);
  // The agent's Host is empty, which stands for the local machine, so it no longer matches once
  // mini owns the session.
  EXPECT_FALSE(a.sessionMarked(s));
}

TEST(SessionNames, AgentsOfASessionFollowTheirPanesAndLaterNeedsWin) {
  sidebarWin f;
  App& a = *f.s.a;
  f.rec->loaded = true;
  proto::Session s = sideSession("s", "");
  proto::Pane p2 = s.Panes[0];
  p2.ID = "p2";
  s.Panes.push_back(p2);
  proto::Pane hidden = s.Panes[0];
  hidden.ID = "p3";
  s.Others = {hidden};
  auto agent = [](std::string window, std::string hostName) {
    client::Agent ag;
    ag.Window = std::move(window);
    ag.Host = std::move(hostName);
    return ag;
  };
  // The list is out of order on purpose, because the result must follow the panes: "s-p", then
  // "p2", then the hidden "p3", which gives the indexes 4, 1 and 0. Index 2 belongs to no pane of
  // the session, and index 3 names the right pane but another machine.
  f.rec->agents = {agent("p3", ""), agent("p2", ""), agent("elsewhere", ""), agent("s-p", "mini"), agent("s-p", "")};
  ckNeed first, second;
  first.agent = 1;
  second.agent = 1;
  second.tier = 2;
  const std::vector<ckNeed> needs = {first, second};
  const auto ags = a.sessionAgents(s, needs);
  ASSERT_EQ(ags.size(), 3u);
  EXPECT_EQ(ags[0].i, 4) << "the first pane's agent first";
  EXPECT_EQ(ags[1].i, 1);
  EXPECT_EQ(ags[1].need, 1) << "the later need wins";
  EXPECT_EQ(ags[2].i, 0) << "other workspaces' panes last";
  // need is an index into needs, so an agent without one gets -1, as 0 would mean the first need.
  EXPECT_EQ(ags[0].need, -1);
}

}  // namespace
}  // namespace dravo::app
