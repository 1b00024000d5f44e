// The app-method table, creating, splitting and zoom against a daemon that records every
// verb and answers from a small world of sessions and panes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/childproc/gittest.h"
#include "internal/dravo/client/archive.h"
#include "internal/dravo/client/arrange.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/methods.h"
#include "internal/dravo/client/remotefs.h"
#include "internal/dravo/client/stream.h"
#include "internal/session/fakedaemon_test.h"
#include "internal/session/verb_client.h"

namespace dravo::client {
namespace {

namespace kt = kelvo::session::testing;
using kt::json;

// Each test gets its own folders, fake daemon and client. The daemon runs beside the test on
// another thread, recording requests and answering them from the fields at the end of the class.
class World : public ::testing::Test {
 protected:
  World()
      : tmp_("dravo-dispatch"),
        env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "XDG_CONFIG_HOME", "HOME",
              "DRAVO_HOME"}) {
    // The client finds its daemon through this folder, so it has to match the socket path in
    // SetUp. The two KELVO variables are unset so that values from the calling shell do not reach
    // the client.
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/config");
    env_.Set("HOME", tmp_.path() + "/home");
    env_.Set("DRAVO_HOME", tmp_.path() + "/app");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
    // mkdir makes one level at a time, so the parent comes first.
    mkdir((tmp_.path() + "/run").c_str(), 0700);
    mkdir((tmp_.path() + "/run/kelvo").c_str(), 0700);
    mkdir((tmp_.path() + "/home").c_str(), 0700);
    // The pane environment belongs to the process, not to a client. Clearing it keeps one test's
    // variables out of the next one's new-session verbs.
    SetPaneEnv({});
  }
  void SetUp() override {
    daemon_ = std::make_unique<kt::FakeDaemon>(
        tmp_.path() + "/run/kelvo/kelvo.sock", [this](kt::FakePeer& p, int) {
          // The version and system given here come back in the tests: "test" in the message about
          // a daemon that is too old, "plan9" as the other machine's system.
          p.AcceptHello(json{{"protocol", 1}, {"daemon_version", "test"}, {"os", "plan9"}});
          while (true) {
            json req = p.ReadRequest(20000);
            if (req.is_null()) return;
            std::lock_guard lock(mu_);
            // Recorded before it is answered, so once a call of the client has returned, its verb
            // is already in sent_.
            sent_.push_back(req);
            answer(p, req);
          }
        });
    ASSERT_TRUE(daemon_->ok());
  }
  void TearDown() override {
    if (c_) (void)c_->Close();
    // The client's tasks hold it until they have stopped; a rebuild still running when the
    // test binary exits would read tables that are being destroyed.
    std::weak_ptr<Client> gone = c_;
    // The weak pointer was taken first, since it is the only way left to see whether a task still
    // holds the client.
    c_.reset();
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         !gone.expired() && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached early when the client goes, or after 15 seconds at most. A task that never lets go
    // then fails the test instead of hanging it.
    EXPECT_TRUE(gone.expired());
    daemon_.reset();
  }

  // Under mu_.
  void answer(kt::FakePeer& p, const json& req) {
    // Each refusing branch also tests its flag. With the flag off, that verb falls through to the
    // plain empty reply at the end.
    const std::string verb = req["verb"];
    const json& a = req.contains("params") ? req["params"] : json::object();
    if (verb == "list-sessions") {
      json rows = json::array();
      // Rows carry no space, so every session here belongs to the project "sessions".
      for (auto& [name, s] : sessions_) rows.push_back({{"id", s.id}, {"name", name}});
      p.Reply(req["id"], {{"sessions", rows}});
    } else if (verb == "list-windows") {
      auto it = sessions_.find(a.value("session", ""));
      // A session that is not in the world has no windows; that is not an error.
      p.Reply(req["id"], {{"windows", it == sessions_.end() ? json::array() : it->second.wins},
                          {"current_workspace", 1}});
    } else if (verb == "session-info") {
      // Decides who draws the panes. With it set, the client works through the terminal's verbs
      // for splits and zoom; without it, it keeps them itself.
      p.Reply(req["id"], {{"tui_attached", tui_}});
    } else if (verb == "layout-tree") {
      // A copy is answered, so mode and tiling are not written into the stored tree. A session
      // without a tree yet gets a reply holding just those two.
      json r = trees_[a.value("session", "")];
      r["mode"] = mode_;
      r["tiling"] = true;
      p.Reply(req["id"], r);
    } else if (verb == "set-layout-tree") {
      // Stored in the shape that layout-tree gives back, so the client later reads what it wrote.
      trees_[a.value("session", "")] = {{"tree", a["tree"]}, {"leaves", a["leaves"]}};
      p.Reply(req["id"], json::object());
    } else if (verb == "new-session") {
      // Whatever was asked for, the new session is beta with id $2. It really joins the world,
      // because the client looks for it there before create returns. A second create writes the
      // same entry again.
      sessions_["beta"] = {"$2", json::array({{{"window_id", "%9"}, {"workspace", 1}}})};
      p.Reply(req["id"], {{"session", "beta"}, {"session_id", "$2"}});
    } else if (verb == "new-window" && refuseCols_ && a.contains("cols")) {
      p.ReplyError(req["id"], "invalid_params", "new-window has no parameter cols");
    } else if (verb == "split-window" && refuseSplit_) {
      p.ReplyError(req["id"], "invalid_params", "no such side");
    } else if (verb == "set-layout-state" && refuseLayoutState_) {
      p.ReplyError(req["id"], "invalid_params", "no such workspace");
    } else if (verb == "run-command" && needsClient_) {
      p.ReplyError(req["id"], "needs_client", "no client on the session");
    } else if (verb == "forget-conversation") {
      p.ReplyError(req["id"], "unknown_verb", "no such verb");
    } else {
      // The verb is accepted and the world stays as it is: a killed session is still listed, and a
      // new window adds no pane. Unknown verbs such as x-y end here too, with "{}".
      p.Reply(req["id"], json::object());
    }
  }

  // May be called again within a test; the client before is closed first. The host is only a label
  // here, since the same local socket is dialled either way.
  void Connect(std::string host = "") {
    if (c_) (void)c_->Close();
    auto vc = kelvo::session::DialVerbClientAs(Version());
    ASSERT_TRUE(vc.has_value()) << vc.error().Message();
    auto c = newClient(std::move(*vc), std::move(host));
    ASSERT_TRUE(c.has_value());
    c_ = *c;
    // The keeper has to know the sessions and panes before a method can turn $1 or %1 into names.
    // The verbs this sends are then cleared, so a test sees only its own.
    ASSERT_TRUE(c_->state().build().has_value());
    Clear();
  }
  void Clear() {
    std::lock_guard lock(mu_);
    sent_.clear();
  }
  // The verbs sent, leaving out those of state rebuilds.
  std::vector<std::string> Acts() {
    // The two set-layout verbs count as rebuild traffic as well. A test about them has to look
    // through sent_ itself.
    static const std::set<std::string> reads{"list-sessions", "list-windows", "session-info",
                                             "layout-tree", "set-layout-tree",
                                             "set-layout-state"};
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const json& r : sent_) {
      if (reads.contains(r["verb"])) continue;
      // The dumped keys are in alphabetical order, not the order the client wrote them in, so
      // expected strings are spelled that way.
      out.push_back(r["verb"].get<std::string>() + " " +
                    (r.contains("params") ? r["params"].dump() : "-"));
    }
    return out;
  }
  // One outcome of dispatch: on success err is empty, on failure text is.
  struct result {
    std::string text;
    std::string err;
  };
  result Run(const std::string& method, const std::string& params) {
    base::json::Value v;
    EXPECT_TRUE(base::json::Unmarshal(params, v).has_value()) << params;
    auto r = c_->dispatch(method, v);
    if (!r) return {"", r.error().Message()};
    return {r->text, ""};
  }

  // One session of the fake world: its id, and its panes in the form list-windows answers with.
  struct session {
    std::string id;
    json wins;
  };
  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  // Outlives the client, which may point its keeper at it.
  base::FakeClock clock_;
  std::unique_ptr<kt::FakeDaemon> daemon_;
  std::shared_ptr<Client> c_;
  // What the daemon was sent and what it answers with, shared with its thread: under mu_.
  std::mutex mu_;
  std::vector<json> sent_;
  // %2 has the focus, which makes it the pane meant when a test names only the session $1.
  std::map<std::string, session> sessions_{
      {"alpha",
       {"$1", json::array({{{"window_id", "%1"}, {"workspace", 1}, {"cwd", "/w/one"}},
                           {{"window_id", "%2"}, {"workspace", 1}, {"focused", true},
                            {"cwd", "/w/two"}}})}}};
  std::map<std::string, json> trees_;
  // These switches change what the daemon answers. The client reads the terminal flag and the mode
  // while building its state, so tests set those before Connect.
  bool tui_ = false;
  bool refuseCols_ = false;
  bool needsClient_ = false;
  bool refuseSplit_ = false;
  bool refuseLayoutState_ = false;
  std::string mode_ = "bsp";
};

TEST_F(World, MethodTable) {
  {
    std::lock_guard lock(mu_);
    // Only run-command looks at this, so it turns the "command" row into the error asking for the
    // TUI and leaves the other rows alone.
    needsClient_ = true;
  }
  Connect();
  // An err of "*" accepts any message, for errors whose wording comes from the decoder. The acts
  // are compared whole, so an extra verb fails a row just as a missing one does.
  struct Case {
    std::string method, params, text, err;
    std::vector<std::string> acts;
  };
  // Several rows pin down that nothing is sent: a pane nobody knows and params of the wrong type
  // both fail before any acting verb, and local methods succeed without one.
  const Case cases[] = {
      {"pane.close", R"({"id":"%1"})", "true", "",
       {R"(close-window {"session":"alpha","window":"%1"})"}},
      {"pane.close", R"({"id":"%404"})", "", "no such pane", {}},
      {"pane.close", "3", "", "*", {}},
      {"pane.rename", R"({"id":"%2","name":"logs"})", "true", "",
       {R"(set-window {"name":"logs","session":"alpha","window":"%2"})"}},
      {"pane.rename", R"({"id":"x","name":"logs"})", "", "no such pane", {}},
      {"workspace", R"({"session":"$1","pane":"%2","workspace":3})", "true", "",
       {R"(move-window {"session":"alpha","window":"%2","workspace":3})"}},
      {"workspace", R"({"session":"$1","pane":"%7","workspace":3})", "", "no such pane", {}},
      {"workspace", R"({"session":"$1","workspace":2})", "true", "",
       {R"(select-workspace {"session":"alpha","workspace":2})"}},
      {"workspace.rename", R"({"session":"$1","workspace":2,"name":"web"})", "true", "",
       {R"(set-workspace-name {"name":"web","session":"alpha","workspace":2})"}},
      {"verb", R"({"verb":"x-y","session":"$1","args":{"session":"zz","n":1}})", "{}", "",
       {R"(x-y {"n":1,"session":"alpha"})"}},
      {"verb", R"({"verb":"x-y","args":{"session":"zz"}})", "{}", "",
       {R"(x-y {"session":"zz"})"}},
      {"close", R"({"id":"$1","force":true})", "true", "",
       {R"(kill-session {"session":"alpha"})"}},
      {"close", R"({"id":"unknown"})", "true", "", {R"(kill-session {"session":"unknown"})"}},
      {"close", R"({"id":"$1","removeWorktree":true,"force":true})", "true", "",
       {R"(kill-session {"force":true,"remove_worktree":true,"session":"alpha"})"}},
      {"rename", R"({"id":"$1","name":"work"})", "true", "",
       {R"(rename-session {"name":"work","session":"alpha"})"}},
      {"note", R"({"session":"$1","note":"hi"})", "true", "",
       {R"(set-note {"note":"hi","session":"alpha"})"}},
      {"note", R"({"session":"$1","pane":"%1","note":"hi"})", "true", "",
       {R"(set-note {"note":"hi","session":"alpha","window":"%1"})"}},
      {"scratch", R"({"session":"$1","dir":"/d","from":"%1"})", "true", "",
       {R"(popup {"cwd_from":"%1","scratch":true,"scratch_name":"scratch","session":"alpha"})"}},
      {"scratch", R"({"session":"$1","dir":"/d"})", "true", "",
       {R"(popup {"cwd":"/d","scratch":true,"scratch_name":"scratch","session":"alpha"})"}},
      {"command", R"({"session":"$1","command":"ToggleZoom"})", "",
       "this action needs the kelvo TUI on the session",
       {R"(run-command {"command":"ToggleZoom","session":"alpha"})"}},
      {"focus", R"({"session":"$1","pane":"%1"})", "true", "",
       {R"(focus-window {"session":"alpha","window":"%1"})"}},
      {"conversation.forget", R"({"agent":"claude","id":"7"})", "",
       "The running kelvo daemon (test) is too old for this: it has no forget-conversation. "
       "Restart it with Settings > kelvo daemon > Restart, or run: kelvo restart-server.",
       {R"(forget-conversation {"harness":"claude-code","id":"7"})"}},
      {"conversation.archive", R"({"agent":"codex","id":"7","archived":true})", "true", "", {}},
      {"project.create", "null", R"({"id":"sessions","name":""})", "", {}},
      {"project.create", R"({"id":"ignored","name":"web","dir":"/src"})",
       R"({"id":"web","name":"web","dir":"/src"})", "", {}},
      {"project.rename", R"({"id":"p"})", "true", "", {}},
      {"move", "17", "true", "", {}},
      {"browser.answer", "null", "true", "", {}},
      // The daemon tells what removing the session's worktree would lose.
      {"worktree.check", R"({"id":"$1"})", "{}", "", {R"(worktree-check {"session":"alpha"})"}},
      {"restart", R"({"id":"%1"})", "", "restarting a pane is not available with the kelvo daemon yet",
       {}},
      // Every session is asked to end; this daemon keeps them, which the end reports.
      {"shutdown", "null", "", "sessions still running: alpha", {R"(kill-session {"session":"alpha"})"}},
      {"pane.page", R"({"id":"%1","url":"https://a.test/","title":"A"})", "true", "",
       {R"(set-window-page {"session":"alpha","title":"A","url":"https://a.test/","window":"%1"})"}},
      {"pane.page", R"({"id":"%404","url":"x"})", "", "no such pane", {}},
      {"State", "null", "", R"(unknown method "State")", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method + " " + k.params);
    // One client serves all rows. None of the acting verbs here changes the fake world, so a row
    // does not see what the one before it did.
    Clear();
    result r = Run(k.method, k.params);
    if (k.err == "*") {
      EXPECT_FALSE(r.err.empty());
    } else {
      EXPECT_EQ(r.err, k.err);
    }
    EXPECT_EQ(r.text, k.text);
    EXPECT_EQ(Acts(), k.acts);
  }
  // The archive row sent nothing, so its effect is looked for in the local set, where an entry is
  // the agent and the id joined by a slash.
  EXPECT_TRUE(archivedSet().contains("codex/7"));
}

// A daemon that went took its sessions with it: ending them all is then done, not an error
// that keeps the app from quitting.
TEST_F(World, EndingEverySessionOfADaemonThatWentSucceeds) {
  Connect();
  // The listener goes while the client is still connected, so the listing fails with a network
  // error and the new dial finds nobody. The reset in TearDown then does nothing.
  daemon_.reset();
  result r = Run("shutdown", "null");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.text, "true");
}

// Four threads subscribe at once on one client. Each must get its own state event, while the
// watch, seen by the subscribe verb it sends, starts once.
TEST_F(World, RacingSubscribesStartOneWatch) {
  Connect();
  // Shared with the callback, which the client's tasks may still call after the test.
  auto states = std::make_shared<std::atomic<int>>(0);
  c_->OnEvent([states](const proto::Message& m) { *states += m.Event == "state" ? 1 : 0; });
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) {
    ts.emplace_back([&] { EXPECT_EQ(Run("subscribe", "null").text, "true"); });
  }
  for (auto& t : ts) t.join();
  // Counts the verbs the daemon received, which is where a second watch would show.
  auto subscribes = [&] {
    std::lock_guard lock(mu_);
    return std::count_if(sent_.begin(), sent_.end(),
                         [](const json& r) { return r["verb"] == "subscribe"; });
  };
  // Both the events and the watch run on detached threads, so they may come after the replies. The
  // loop waits for both, for 15 seconds at most.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
       (*states < 4 || subscribes() < 1) && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Four is the least, one for each subscribe; the watch may add states of its own.
  EXPECT_GE(states->load(), 4);
  EXPECT_EQ(subscribes(), 1);
  // Subscribing also made this the current client for the empty host.
  EXPECT_EQ(currentOf(""), c_);
}

// TakeWake tells whether a rebuild was asked for and uses the request up, so it is drained before
// each check that counts.
TEST_F(World, GridWakesTheRebuildOnlyOnChange) {
  Connect();
  (void)Run("grid", R"({"cols":131,"rows":41})");
  // The first call's wake is unknown, since the grid is kept outside the client and an earlier
  // test may have left any size. Only from here on is it known to be 131 by 41.
  while (c_->state().rebuilds.TakeWake()) {
  }
  EXPECT_EQ(Run("grid", R"({"cols":131,"rows":41})").text, "true");
  EXPECT_FALSE(c_->state().rebuilds.TakeWake());
  EXPECT_EQ(Run("grid", R"({"cols":132,"rows":41})").text, "true");
  EXPECT_TRUE(c_->state().rebuilds.TakeWake());
  EXPECT_EQ(currentGrid(), (Rect{0, 0, 132, 41}));
}

TEST_F(World, ViewMarksTheSessionViewed) {
  Connect();
  EXPECT_EQ(Run("view", R"({"id":"$1"})").text, "true");
  EXPECT_EQ(c_->viewing(), "$1");
  // Connecting started tasks that share the keeper, so its fields are read under its own lock,
  // which is not the fixture's mu_.
  std::lock_guard lock(c_->state().mu);
  EXPECT_EQ(c_->state().viewed, "$1");
}

TEST_F(World, OtherMachine) {
  // A client with a host, though the same fake daemon answers it. What differs is what the client
  // allows and how it names projects.
  Connect("m");
  EXPECT_EQ(c_->DaemonOS(), "plan9");
  EXPECT_EQ(HostInfo(*c_).os, "plan9");
  Clear();
  struct Case {
    std::string method, params, text, err;
  };
  const Case cases[] = {
      {"fs.write", R"({"path":"/etc/x","hash":"h","text":"t"})", "",
       "dravo does not change files on m from here. Copy files there with Copy to m"},
      // Refused before the parameters are read.
      {"fs.delete", "3", "",
       "dravo does not change files on m from here. Copy files there with Copy to m"},
      {"paste.file", "null", "",
       "dravo does not change files on m from here. Copy files there with Copy to m"},
      {"project.create", R"({"name":"web"})", R"({"id":"m/web","name":"web"})", ""},
      {"project.create", "null", R"({"id":"m/sessions","name":""})", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    result r = Run(k.method, k.params);
    EXPECT_EQ(r.err, k.err);
    EXPECT_EQ(r.text, k.text);
  }
  // The pane is known, so it is the host that stops this and not the lookup.
  EXPECT_EQ(Run("git.changes", R"({"pane":"%1","base":"HEAD"})").err,
            "changes of a pane on m are not available yet");
  // Nothing was cleared since the cases began, so this covers the refused file methods, the
  // projects and the git call together.
  EXPECT_TRUE(Acts().empty());
  // A project of that machine is its session space there.
  struct Space {
    std::string project;
    std::vector<std::string> acts;
  };
  // The host is cut from the project to get the space. "sessions" is where a new session already
  // is, so only "work" needs the second verb, sent to beta, the name new-session answered with.
  const Space spaces[] = {
      {"m/sessions", {R"(new-session {"window":true})"}},
      {"m/work",
       {R"(new-session {"window":true})", R"(set-session-space {"session":"beta","space":"work"})"}},
  };
  SetPaneEnv({"A=1"});  // never sent to another machine
  for (const Space& s : spaces) {
    SCOPED_TRACE(s.project);
    Clear();
    CreateParams p;
    p.Project = s.project;
    // Calls create directly, so the result is a session struct and not JSON text.
    auto got = c_->create(p);
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_EQ(got->ID, "$2");
    EXPECT_EQ(Acts(), s.acts);
  }
}

TEST_F(World, GitMethodsWorkInThePaneFolder) {
  kelvo::childproc::gittest::Sandbox sb;
  std::string repo = sb.Repo("repo");
  // Leaves the working tree with one file that differs from HEAD, the one the answer must list.
  ASSERT_TRUE(base::WriteFile(repo + "/a.txt", "two\n").has_value());
  {
    std::lock_guard lock(mu_);
    // Has to come before Connect, whose first build is where the keeper learns the pane's folder.
    sessions_["alpha"].wins[0]["cwd"] = repo;
  }
  Connect();
  base::json::Value v;
  ASSERT_TRUE(base::json::Unmarshal(Run("git.changes", R"({"pane":"%1","base":"HEAD"})").text, v)
                  .has_value());
  EXPECT_EQ(v["root"].string_value(), repo);
  ASSERT_EQ(v["files"].array().size(), 1u);
  EXPECT_EQ(v["files"][0]["path"].string_value(), "a.txt");
  EXPECT_EQ(Run("git.changes", R"({"pane":"%404","base":"HEAD"})").err,
            R"(no session or pane "%404")");
  // A session id works in the home folder, which is no worktree here.
  EXPECT_FALSE(Run("git.changes", R"({"pane":"$1","base":"HEAD"})").err.empty());
}

TEST_F(World, CreateSendsOnlyWhatIsGiven) {
  Connect();
  // Covers the parsing: "B" has no equals sign and "=x" has no name, so both are dropped. "C="
  // stays as an empty value, and of the two entries for A the later one wins, which leaves A=2 and
  // C empty.
  SetPaneEnv({"A=1", "B", "=x", "C=", "A=2"});
  ASSERT_NE(paneEnv(), nullptr);
  EXPECT_EQ(*paneEnv(), (std::map<std::string, std::string>{{"A", "2"}, {"C", ""}}));
  struct Case {
    std::string params, act;
  };
  // A size is sent only when both parts are given: 80 columns with 0 rows sends neither, while 80
  // by 24 goes out as width and height. The project "sessions" needs no verb to set a space.
  const Case cases[] = {
      {R"({"cols":80,"rows":0,"project":"sessions"})",
       R"(new-session {"env":{"A":"2","C":""},"window":true})"},
      {R"({"name":"n","dir":"/d","command":["vi","x"],"cols":80,"rows":24,"url":"u"})",
       R"(new-session {"command":["vi","x"],"cwd":"/d","env":{"A":"2","C":""},"height":24,)"
       R"("name":"n","url":"u","width":80,"window":true})"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.params);
    Clear();
    result r = Run("create", k.params);
    ASSERT_EQ(r.err, "");
    EXPECT_NE(r.text.find(R"("id":"$2")"), std::string::npos) << r.text;
    // The vector holds a single verb, so this also checks that no set-session-space follows.
    EXPECT_EQ(Acts(), std::vector<std::string>{k.act});
  }
  SetPaneEnv({});
  // With no entries there is no map at all, rather than an empty one.
  EXPECT_EQ(paneEnv(), nullptr);
}

TEST_F(World, SessionThatNeverAppears) {
  Connect();
  {
    std::lock_guard lock(mu_);
    // Emptied after Connect, so the keeper once knew a session but the daemon no longer lists any.
    sessions_.clear();
  }
  auto s = c_->sessionNamed("ghost", "$77");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().Message(), R"(the session "ghost" did not appear)");
  // Found by daemon name when the id is not known.
  {
    std::lock_guard lock(mu_);
    sessions_["ghost"] = {"$5", json::array()};
  }
  // With an empty id only the name can match, and the id $5 must come from the daemon's list.
  auto g = c_->sessionNamed("ghost", "");
  ASSERT_TRUE(g.has_value()) << g.error().Message();
  EXPECT_EQ(g->ID, "$5");
}

// A split has two ways. When the app draws, a new window is opened and its place is recorded as
// pending for the layout. When the terminal draws, the daemon or the focus decides the place, and
// nothing may be left pending.
TEST_F(World, Split) {
  struct Case {
    std::string name;
    bool tui = false;
    bool refuseCols = false;
    std::string params;
    std::string err;
    std::vector<std::string> acts;
    // The pane the new one is to be placed beside, as the keeper records it under the session's
    // id.
    std::string pendingTarget;  // empty: none recorded
    int pendingDir = 0;
    bool refuseSplit = false;
    std::string mode = "bsp";
  };
  // Where the terminal draws, a side on a BSP tree uses split-window. If that is refused, or the
  // mode is another, the target is focused and a plain window opened. A ratio or a command goes
  // straight to new-window. Where the app draws, a refused size is sent again without it. A
  // session id or another machine's pane brings no folder.
  const Case cases[] = {
      {"beside a pane, placed by the app", false, false,
       R"({"split":"%1","direction":"up","cols":40,"rows":10})", "",
       {R"(new-window {"cols":40,"cwd":"/w/one","rows":10,"session":"alpha"})"}, "%1", 3},
      {"a session id splits beside its focused pane", false, false, R"({"split":"$1"})", "",
       {R"(new-window {"session":"alpha"})"}, "%2", 0},
      {"create with a split is a split", false, false, R"({"split":"%2","dir":"/x"})", "",
       {R"(new-window {"cwd":"/x","session":"alpha"})"}, "%2", 0},
      {"another machine's pane", false, false,
       R"({"split":"%1","host":"h","cols":40,"rows":10})", "",
       {R"(new-window {"host":"h","session":"alpha"})"}, "%1", 0},
      {"unknown", false, false, R"({"split":"%404"})", "no such session or pane", {}, "", 0},
      {"empty", false, false, R"({"direction":"left"})", "no such session or pane", {}, "", 0},
      {"terminal-drawn with a side", true, false, R"({"split":"%1","direction":"right"})", "",
       {R"(split-window {"session":"alpha","side":"right","window":"%1"})"}, "", 0},
      {"terminal-drawn with a ratio", true, false, R"({"split":"%1","ratio":0.3})", "",
       {R"(new-window {"cwd":"/w/one","session":"alpha"})"}, "", 0},
      {"terminal-drawn without a side", true, false, R"({"split":"%1"})", "",
       {R"(focus-window {"session":"alpha","window":"%1"})",
        R"(new-window {"cwd":"/w/one","session":"alpha"})"},
       "", 0},
      {"an older daemon refuses the size", false, true, R"({"split":"%2","cols":40,"rows":10})",
       "",
       {R"(new-window {"cols":40,"cwd":"/w/two","rows":10,"session":"alpha"})",
        R"(new-window {"cwd":"/w/two","session":"alpha"})"},
       "%2", 0},
      {"terminal-drawn, the side refused", true, false, R"({"split":"%1","direction":"down"})",
       "",
       {R"(split-window {"session":"alpha","side":"down","window":"%1"})",
        R"(focus-window {"session":"alpha","window":"%1"})",
        R"(new-window {"cwd":"/w/one","session":"alpha"})"},
       "", 0, true},
      {"terminal-drawn with a side but no BSP tree", true, false,
       R"({"split":"%1","direction":"down"})", "",
       {R"(focus-window {"session":"alpha","window":"%1"})",
        R"(new-window {"cwd":"/w/one","session":"alpha"})"},
       "", 0, false, "master-stack"},
      {"terminal-drawn with a command", true, false, R"({"split":"%1","command":["top"]})", "",
       {R"(new-window {"command":["top"],"cwd":"/w/one","session":"alpha"})"}, "", 0},
  };
  // Moves the clock away from its starting value, so a pending time that was never set from it
  // cannot match by chance.
  clock_.Advance(std::chrono::seconds(90));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    {
      std::lock_guard lock(mu_);
      tui_ = k.tui;
      refuseCols_ = k.refuseCols;
      refuseSplit_ = k.refuseSplit;
      mode_ = k.mode;
    }
    // A new client for each row, so no pending split is carried over, and its first build reads
    // the flags just set.
    Connect();
    // The age of a pending split is measured on the keeper's clock.
    c_->state().clock = &clock_;
    // The method is taken from the row's name: one that starts with "create" goes through create,
    // the others through split.
    std::string method = k.name.starts_with("create") ? "create" : "split";
    result r = Run(method, k.params);
    EXPECT_EQ(r.err, k.err);
    if (k.err.empty()) {
      // The answer is the session that was split, not the new pane.
      EXPECT_NE(r.text.find(R"("id":"$1")"), std::string::npos) << r.text;
    }
    EXPECT_EQ(Acts(), k.acts);
    std::lock_guard lock(c_->state().mu);
    auto it = c_->state().pending.find("$1");
    if (k.pendingTarget.empty()) {
      // Holds for the failing rows too: an unknown target must leave no trace behind.
      EXPECT_EQ(it, c_->state().pending.end());
    } else {
      ASSERT_NE(it, c_->state().pending.end());
      EXPECT_EQ(it->second.target, k.pendingTarget);
      EXPECT_EQ(it->second.dir, k.pendingDir);
      EXPECT_EQ(it->second.at, clock_.Now());
    }
  }
}

TEST_F(World, SplitWithoutFocusedPaneRecordsNothing) {
  {
    std::lock_guard lock(mu_);
    // This is %2, the only focused pane, so a split of $1 now has no pane to go beside.
    sessions_["alpha"].wins[1]["focused"] = false;
    tui_ = true;
  }
  Connect();
  ASSERT_EQ(Run("split", R"({"split":"$1"})").err, "");
  // Without a target there is nothing to focus first, so new-window is the only verb.
  EXPECT_EQ(Acts(), std::vector<std::string>{R"(new-window {"session":"alpha"})"});
  {
    std::lock_guard lock(mu_);
    // The same split again where the app draws. It still opens a window, but there is no pane to
    // record it beside.
    tui_ = false;
  }
  Connect();
  ASSERT_EQ(Run("split", R"({"split":"$1"})").err, "");
  std::lock_guard lock(c_->state().mu);
  EXPECT_TRUE(c_->state().pending.empty());
}

TEST_F(World, ZoomDrawnByTheApp) {
  Connect();
  // Gives the zoomed pane that the keeper holds for the session, or "-" when it holds none.
  auto zoomed = [&] {
    std::lock_guard lock(c_->state().mu);
    auto it = c_->state().zoom.find("$1");
    return it == c_->state().zoom.end() ? std::string("-") : it->second;
  };
  // Each step is the pane asked for and the pane zoomed afterwards. Asking for the zoomed pane
  // lets it go, so %1 goes on, off and on again; asking for another, %2, moves the zoom there in
  // one step.
  const std::pair<std::string, std::string> steps[] = {
      {"%1", "%1"}, {"%1", "-"}, {"%1", "%1"}, {"%2", "%2"}};
  for (const auto& [pane, want] : steps) {
    while (c_->state().rebuilds.TakeWake()) {
    }
    EXPECT_EQ(Run("zoom", R"({"session":"$1","pane":")" + pane + R"("})").text, "true");
    EXPECT_EQ(zoomed(), want);
    EXPECT_TRUE(c_->state().rebuilds.TakeWake());
  }
  // Where the app draws, the zoom stays in the keeper, so the rebuild is woken but no acting verb
  // is sent.
  EXPECT_TRUE(Acts().empty());
}

TEST_F(World, ZoomDrawnByTheTerminal) {
  {
    std::lock_guard lock(mu_);
    tui_ = true;
  }
  Connect();
  // ToggleZoom names no pane, so the pane has to be focused by the verb before it. The order of
  // the two matters as much as their presence.
  const std::string in = R"(focus-window {"session":"alpha","window":"%2"})";
  const std::string toggle = R"(run-command {"command":"ToggleZoom","session":"alpha"})";
  EXPECT_EQ(Run("zoom", R"({"session":"$1","pane":"%2"})").text, "true");
  EXPECT_EQ(Acts(), (std::vector<std::string>{in, toggle}));
  // The terminal shows %1 zoomed: it is let go before %2 is zoomed.
  {
    std::lock_guard lock(c_->state().mu);
    // Stands in for what a rebuild would have learned from the terminal.
    c_->state().trees["$1"].zoomByTUI = "%1";
  }
  Clear();
  EXPECT_EQ(Run("zoom", R"({"session":"$1","pane":"%2"})").text, "true");
  // Two toggles: the first, with %1 focused, ends its zoom, and the second, with %2 focused,
  // starts the new one. With a single toggle %1 would still be the zoomed pane.
  EXPECT_EQ(Acts(), (std::vector<std::string>{
                        R"(focus-window {"session":"alpha","window":"%1"})", toggle, in, toggle}));
  {
    std::lock_guard lock(mu_);
    needsClient_ = true;
  }
  Clear();
  // The daemon now refuses run-command. The error reaches the caller, and no verb follows the
  // refused toggle.
  EXPECT_FALSE(Run("zoom", R"({"session":"$1","pane":"%1"})").err.empty());
  EXPECT_EQ(Acts(), (std::vector<std::string>{
                        R"(focus-window {"session":"alpha","window":"%1"})", toggle}));
}

TEST_F(World, ArrangeOfUnknownSessionSendsNothing) {
  Connect();
  EXPECT_EQ(Run("arrange", R"({"session":"$404","op":"float"})").err, "no such session");
  EXPECT_EQ(Run("arrange", R"({"session":"$1","op":"spin"})").err,
            "no such layout change: spin");
  // Looks through sent_ itself, because Acts leaves out the very verbs that must not appear.
  std::lock_guard lock(mu_);
  for (const json& r : sent_) {
    EXPECT_NE(r["verb"], "set-layout-state");
    EXPECT_NE(r["verb"], "set-layout-tree");
  }
}

TEST_F(World, ArrangeWakesTheRebuildEvenWhenItFails) {
  Connect();
  struct Case {
    std::string name, params;
    bool refuse = false;
    std::string err;      // "*": any error
    std::string floated;  // pane the sent layout state floats; empty: none sent
  };
  // With no pane named, the focused %2 is floated; naming %1 overrides that. The refused row still
  // expects the state to have been sent, since the refusal is the daemon's answer to it.
  const Case cases[] = {
      {"unknown op", R"({"session":"$1","op":"spin"})", false, "no such layout change: spin", ""},
      {"the daemon refuses", R"({"session":"$1","op":"float"})", true, "*", "%2"},
      {"the focused pane by default", R"({"session":"$1","op":"float"})", false, "", "%2"},
      {"the pane named", R"({"session":"$1","op":"float","pane":"%1"})", false, "", "%1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    {
      std::lock_guard lock(mu_);
      refuseLayoutState_ = k.refuse;
    }
    Clear();
    // Uses up old requests, so the wake found after the call must come from this operation.
    while (c_->state().rebuilds.TakeWake()) {
    }
    result r = Run("arrange", k.params);
    if (k.err == "*") {
      EXPECT_FALSE(r.err.empty());
    } else {
      EXPECT_EQ(r.err, k.err);
    }
    EXPECT_TRUE(c_->state().rebuilds.TakeWake());
    // Taken only after Run has returned, because the daemon's thread needed it to answer.
    std::lock_guard lock(mu_);
    std::vector<json> states;
    bool readTree = false;
    for (const json& q : sent_) {
      if (q["verb"] == "set-layout-state") states.push_back(q["params"]);
      // The operation starts from the daemon's tree, not the last rebuild's.
      if (q["verb"] == "layout-tree" && q["params"] == json{{"session", "alpha"}, {"workspace", 1}}) {
        readTree = true;
      }
    }
    // True for the unknown op as well: the tree is read before the operation is judged.
    EXPECT_TRUE(readTree);
    if (k.floated.empty()) {
      EXPECT_TRUE(states.empty());
      continue;
    }
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["session"], "alpha");
    ASSERT_FALSE(states[0]["windows"].empty());
    EXPECT_EQ(states[0]["windows"][0]["window"], k.floated);
    EXPECT_EQ(states[0]["windows"][0]["floating"], true);
  }
}

TEST_F(World, LayoutIsKeptAndSentOrRebuilt) {
  Connect();
  // A fragment without braces; the loop joins it to a session id to make the params.
  const std::string tree = R"("layout":{"row":true,"ratio":0.5,"a":{"pane":"%1"},"b":{"pane":"%2"}})";
  struct Case {
    std::string sid;
    bool sent;  // sent to the daemon as the session's tree; else a rebuild is asked for
  };
  // $1 is known and its tree can be written, so no rebuild is needed. $404 is unknown: its layout
  // is kept all the same, nothing is sent, and a rebuild is asked for.
  const Case cases[] = {{"$1", true}, {"$404", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sid);
    Clear();
    while (c_->state().rebuilds.TakeWake()) {
    }
    EXPECT_EQ(Run("layout", R"({"session":")" + k.sid + R"(",)" + tree + "}").text, "true");
    {
      std::lock_guard lock(c_->state().mu);
      auto it = c_->state().layouts.find(k.sid);
      ASSERT_NE(it, c_->state().layouts.end());
      // Panes lists the leaves of the tree, side a before side b.
      EXPECT_EQ(proto::Panes(it->second), (std::vector<std::string>{"%1", "%2"}));
    }
    std::lock_guard lock(mu_);
    bool tree_sent = std::any_of(sent_.begin(), sent_.end(), [](const json& q) {
      return q["verb"] == "set-layout-tree" && q["params"]["session"] == "alpha";
    });
    EXPECT_EQ(tree_sent, k.sent);
    // Exactly one of the two happens for a layout: it is sent, or a rebuild is woken.
    EXPECT_EQ(c_->state().rebuilds.TakeWake(), !k.sent);
  }
}

}  // namespace
}  // namespace dravo::client
