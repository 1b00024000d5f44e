// The leader actions of more than one step: moving between agents and to the newest turn or
// message, kelvo's paste buffers and screenshots through its verbs, the chosen path typed as
// one shell word, and a pane's text opened in the editor beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/keys/palitems.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "cmd/dravo/testing/verbs_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
using nlohmann::json;

// Drives the actions on an App inside a testing::scene and checks the state they leave, the
// requests they make and the last toast. Where requests matter, a methodLog is passed in as the
// App's method; it records them and can give scripted answers. Answers come back through go and
// update, so the tests wait with until before they check, and where nothing should happen they
// post a marker update and wait for that. The table tests build a new scene for each row, so no
// state carries over.
proto::Pane pane(const std::string& id, const std::string& agent = "") {
  proto::Pane p;
  p.ID = id;
  p.Agent = agent;
  p.Dir = "/w/" + id;
  return p;
}

// s1: a shell p1 and an agent p2 shown, an agent p3 in another workspace; s2: an agent p4
// and a shell p5.
std::vector<proto::Session> agentSessions() {
  // everyPane walks these as p1, p2, p3, p4, p5, so the agents stand at 0 for p2, 1 for p3 and 2
  // for p4. The first session starts on a shell, the second on an agent.
  proto::Session one;
  one.ID = "s1";
  one.Name = "one";
  one.Panes = {pane("p1"), pane("p2", "claude")};
  one.Others = {pane("p3", "codex")};
  one.Focus = "p1";
  proto::Session two;
  two.ID = "s2";
  two.Name = "two";
  two.Panes = {pane("p4", "pi"), pane("p5")};
  two.Focus = "p4";
  return {one, two};
}

// Rows name only the members they need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
APP_TEST(ExtraActions, AgentsFinishedTurnsAndMessages) {
  testing::quietDaemon daemon;
  testing::methodLog log;
  struct row {
    std::string name;
    std::string selected;
    std::string focused;
    std::function<void(App&)> act;
    std::string wantSession, wantPane;  // where focus went; empty: nowhere
    std::string toast;
    // Changes the sample sessions before the App gets them; left empty when they serve as they
    // are.
    std::function<void(std::vector<proto::Session>&)> setUp;
  };
  auto next = [](App& a) { a.stepAgent(1); };
  auto prev = [](App& a) { a.stepAgent(-1); };
  // Builds a setUp step that gives one pane a message and a time. It searches Others too, since p3
  // is listed only there.
  auto message = [](const std::string& id, int64_t since) {
    return [id, since](std::vector<proto::Session>& ss) {
      for (auto& s : ss) {
        for (auto* list : {&s.Panes, &s.Others}) {
          for (auto& p : *list) {
            if (p.ID == id) {
              p.Message = "done with " + id;
              p.Since = since;
            }
          }
        }
      }
    };
  };
  // Joins two steps, because a row has a single setUp; the rows use it to give p3 and p5 competing
  // times.
  auto both = [](auto f, auto g) {
    return [f, g](std::vector<proto::Session>& ss) {
      f(ss);
      g(ss);
    };
  };
  const row rows[] = {
      {"from a shell the next agent is the first", "s1", "p1", next, "s1", "p2"},
      {"from a shell the previous agent is the last", "s1", "p1", prev, "s2", "p4"},
      {"an agent in another workspace comes next", "s1", "p2", next, "s1", "p3"},
      {"from the last agent the next is the first", "s2", "p4", next, "s1", "p2"},
      {"from the first agent the previous is the last", "s1", "p2", prev, "s2", "p4"},
      {"without a session the next agent is the first", "", "", next, "s1", "p2"},
      {"no agents", "s1", "p1", next, "", "", loc::KeysNoAgents(),
       [](std::vector<proto::Session>& ss) {
         // p3 lies in Others, so clearing the agents of Panes alone would leave one to step to.
         for (auto& s : ss) {
           for (auto& p : s.Panes) p.Agent.clear();
           s.Others.clear();
         }
       }},
      {"the newest message wins", "s1", "p1", [](App& a) { a.jumpNewestMessage(false); }, "s2", "p5", "",
       both(message("p3", 5), message("p5", 9))},
      {"on a tie the first in order wins", "s2", "p4", [](App& a) { a.jumpNewestMessage(false); }, "s1", "p3", "",
       both(message("p3", 9), message("p5", 9))},
      {"the last message as a toast", "s1", "p1", [](App& a) { a.jumpNewestMessage(true); }, "", "",
       "two · p5: done with p5", both(message("p3", 5), message("p5", 9))},
      {"no message", "s1", "p1", [](App& a) { a.jumpNewestMessage(true); }, "", "", loc::KeysNoMessage()},
      {"the newest finished turn", "s1", "p1", [](App& a) { a.jumpNewestFinished(); }, "s2", "p4", "",
       [](std::vector<proto::Session>& ss) {
         // The times are 3 for p3, 4 for p4 and 8 for p5: p5 is the newest but fails the status
         // test, so p4 must win.
         ss[0].Others[0].Unread = true;
         ss[0].Others[0].Status = "idle";
         ss[0].Others[0].Since = 3;
         ss[1].Panes[0].Unread = true;
         ss[1].Panes[0].Status = "idle";
         ss[1].Panes[0].Since = 4;
         // Unread but still working does not count.
         ss[1].Panes[1].Unread = true;
         ss[1].Panes[1].Status = "working";
         ss[1].Panes[1].Since = 8;
       }},
      {"nothing finished", "s1", "p1", [](App& a) { a.jumpNewestFinished(); }, "", "", loc::KeysNothingFinished(),
       [](std::vector<proto::Session>& ss) { ss[0].Panes[1].Status = "idle"; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    log.clear();
    appDeps d;
    d.method = log.fn();
    testing::scene s(std::move(d));
    // The local host gets a client and a ready connection, since a jump is expected to send a
    // focus request.
    s.a->local()->cl = daemon.client();
    s.a->local()->conn = connReady;
    std::vector<proto::Session> ss = agentSessions();
    if (r.setUp) r.setUp(ss);
    // p5's name is its folder's.
    s.a->st.Sessions = ss;
    s.a->selected = r.selected;
    if (!r.focused.empty()) s.a->focus[r.selected] = r.focused;
    r.act(*s.a);
    EXPECT_EQ(s.a->pendingToast.last(), r.toast);
    // Rows without a target must leave the selection as it was. They end here, before the wait for
    // a focus request that is not to come.
    if (r.wantSession.empty()) {
      EXPECT_EQ(s.a->selected, r.selected);
      continue;
    }
    EXPECT_EQ(s.a->selected, r.wantSession);
    EXPECT_EQ(s.a->focus[r.wantSession], r.wantPane);
    // A pane of the shown workspace is focused here; another one the daemon shows.
    ASSERT_TRUE(s.until([&] { return log.count("focus") == 1; }));
    // Only the focus requests count here, whatever else the log holds; a logged line starts with
    // the method's name and a space.
    std::vector<std::string> focusSent;
    for (const auto& line : log.sent()) {
      if (line.starts_with("focus ")) focusSent.push_back(line);
    }
    EXPECT_EQ(testing::sentRequests(focusSent), testing::sortedRequests({json({"focus", {{"session", r.wantSession}, {"pane", r.wantPane}}})}));
  }
}

APP_TEST(ExtraActions, BuffersAndScreenshots) {
  testing::quietDaemon daemon;
  struct row {
    std::string name;
    std::function<void(App&)> act;
    json answer;           // the verb's result; null: it fails with "unknown verb"
    std::vector<json> sent;  // the verbs' parameters, in order
    std::string toast;
    std::function<void(App&)> check;
  };
  // The samples test the row titles: the first has to shrink to "two words", the second is blank
  // and has to fall back to its name.
  const json listed = {{"buffers",
                        {{{"name", "buffer1"}, {"sample", "  two\n   words "}, {"bytes", 17}},
                         {{"name", "buffer0"}, {"sample", " \n "}, {"bytes", 3}}}}};
  // Leaves args out when null, because a verb run with an empty argument object is expected to be
  // sent without that member.
  auto verb = [](const std::string& v, json args) {
    json out = {{"verb", v}, {"session", "s1"}};
    if (!args.is_null()) out["args"] = std::move(args);
    return out;
  };
  const row rows[] = {
      {"the newest buffer is pasted", [](App& a) { a.pasteBuffer(""); }, json::object(),
       {verb("paste-buffer", {{"window", "p1"}})}},
      {"a named buffer", [](App& a) { a.pasteBuffer("buffer0"); }, json::object(),
       {verb("paste-buffer", {{"window", "p1"}, {"name", "buffer0"}})}},
      {"no buffer to paste", [](App& a) { a.pasteBuffer(""); }, nullptr, {verb("paste-buffer", {{"window", "p1"}})},
       loc::KeysNoBuffer()},
      {"the buffers to choose from", [](App& a) { a.chooseBuffer(); }, listed, {verb("list-buffers", nullptr)}, "",
       [](App& a) {
         ASSERT_TRUE(a.pal.open);
         ASSERT_TRUE(a.pal.custom);
         EXPECT_EQ(a.pal.customLabel, loc::KeysBuffersLabel());
         ASSERT_EQ(a.pal.custom->size(), 2u);
         EXPECT_EQ((*a.pal.custom)[0].title, "two words");
         EXPECT_EQ((*a.pal.custom)[0].detail, "buffer1 · 17 B");
         EXPECT_EQ((*a.pal.custom)[1].title, "buffer0") << "a blank sample shows the name";
         EXPECT_EQ((*a.pal.custom)[1].detail, "buffer0 · 3 B");
       }},
      {"no buffers listed", [](App& a) { a.chooseBuffer(); }, json{{"buffers", json::array()}},
       {verb("list-buffers", nullptr)}, loc::KeysNoBuffer()},
      {"the listing fails", [](App& a) { a.chooseBuffer(); }, nullptr, {verb("list-buffers", nullptr)},
       loc::KeysNoBuffer()},
      {"an answer of the wrong shape", [](App& a) { a.chooseBuffer(); }, json{{"buffers", 3}},
       {verb("list-buffers", nullptr)}, loc::KeysNoBuffer()},
      {"a copy keeps a buffer", [](App& a) { a.addBuffer("some text"); }, json::object(),
       {verb("set-buffer", {{"data", "some text"}})}},
      {"an empty copy keeps none", [](App& a) { a.addBuffer(""); }, json::object(), {}},
      {"the screenshot's path", [](App& a) { a.screenshot(); }, json{{"path", "/tmp/shot.png"}},
       {verb("screenshot", {{"window", "p1"}})}, loc::KeysScreenshotSaved("/tmp/shot.png")},
      {"a screenshot without a path", [](App& a) { a.screenshot(); }, json::object(),
       {verb("screenshot", {{"window", "p1"}})}, loc::KeysScreenshotSaved("")},
      {"kelvo cannot take screenshots", [](App& a) { a.screenshot(); }, nullptr,
       {verb("screenshot", {{"window", "p1"}})}, "unknown verb \"screenshot\""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Answers each request of the row alike: a null answer becomes an error naming the verb, which
    // the last screenshot row expects word for word.
    testing::methodLog log([&](const std::string&, const base::json::Value& params) -> base::Result<base::json::Raw> {
      if (r.answer.is_null()) {
        const std::string v = json::parse(*base::json::Marshal(params)).value("verb", "");
        return base::Err(base::Error("unknown verb \"" + v + "\""));
      }
      return base::json::Raw{r.answer.dump()};
    });
    appDeps d;
    d.method = log.fn();
    testing::scene s(std::move(d));
    testing::connectS1(s, daemon);
    // No copy comes before the action in these scenes, so pasteBuffer("") has no answer to wait
    // for and sends at once.
    r.act(*s.a);
    if (!r.sent.empty()) {
      ASSERT_TRUE(s.until([&] { return log.sent().size() >= r.sent.size(); }));
    }
    EXPECT_EQ(testing::verbsSent(log.sent()), r.sent);
    // The answer is handled after the request was logged, so a row that expects a toast or a
    // palette waits for either to appear.
    if (!r.toast.empty() || r.check) {
      ASSERT_TRUE(s.until([&] { return !s.a->pendingToast.empty() || s.a->pal.open; }));
    }
    EXPECT_EQ(s.a->pendingToast.last(), r.toast);
    if (r.check) r.check(*s.a);
  }
}
#pragma GCC diagnostic pop

// The same listing answers both verbs. That suits paste-buffer too, as its callback only asks
// whether the call failed.
APP_TEST(ExtraActions, ChoosingABufferPastesIt) {
  testing::quietDaemon daemon;
  testing::methodLog log([](const std::string&, const base::json::Value&) -> base::Result<base::json::Raw> {
    return base::json::Raw{R"({"buffers":[{"name":"buffer4","sample":"x","bytes":1}]})"};
  });
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  testing::connectS1(s, daemon);
  s.a->chooseBuffer();
  ASSERT_TRUE(s.until([&] { return s.a->pal.custom.has_value(); }));
  (*s.a->pal.custom)[0].run();
  // The listing is the first verb and the paste the second, so back() below is the paste, which
  // must carry the chosen row's name.
  ASSERT_TRUE(s.until([&] { return testing::verbsSent(log.sent()).size() == 2; }));
  EXPECT_EQ(testing::verbsSent(log.sent()).back(),
            json({{"verb", "paste-buffer"}, {"session", "s1"}, {"args", {{"window", "p1"}, {"name", "buffer4"}}}}));
}

// Covers two ways out: with no selected session each action returns before verbOn, and with no
// client verbOn itself returns.
APP_TEST(ExtraActions, WithoutASessionOrMachineNothingHappens) {
  testing::quietDaemon daemon;
  testing::methodLog log;
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  testing::connectS1(s, daemon);
  s.a->selected.clear();
  // The unary plus turns each lambda into a plain function pointer, which gives the braced list
  // the single type the loop needs.
  for (auto* act : {+[](App& a) { a.pasteBuffer(""); }, +[](App& a) { a.chooseBuffer(); },
                    +[](App& a) { a.addBuffer("x"); }, +[](App& a) { a.screenshot(); },
                    +[](App& a) { a.editScrollback(); }, +[](App& a) { a.pickPath(); }}) {
    act(*s.a);
  }
  // A machine that is not connected drops the verb without a word.
  s.a->selected = "s1";
  s.a->local()->cl = nullptr;
  s.a->pasteBuffer("");
  s.a->screenshot();
  // With nothing expected there is no event to wait for, so an update is posted after the actions
  // and has to run before the log and the toasts are checked.
  std::atomic<bool> ran{false};
  s.a->update([&] { ran = true; });
  ASSERT_TRUE(s.until([&] { return ran.load(); }));
  EXPECT_TRUE(log.sent().empty());
  EXPECT_TRUE(s.a->pendingToast.empty());
  EXPECT_FALSE(s.a->pal.open);
}

TEST(ExtraActions, PathsAreOneShellWord) {
  // Characters on pathQuote's list pass bare, so ~ is left for the shell to expand, while $ is
  // quoted and $HOME stays literal. A single quote cannot stand inside single quotes, so the word
  // is closed, an escaped quote added and the word opened again. An empty path still has to be one
  // word, hence the bare pair of quotes.
  const std::pair<std::string, std::string> rows[] = {
      {"/tmp/file-1.txt", "/tmp/file-1.txt"},
      {"~/a,b+c@d:e%f", "~/a,b+c@d:e%f"},
      {"/tmp/a file", "'/tmp/a file'"},
      {"it's", "'it'\\''s'"},
      {"", "''"},
      {"$HOME", "'$HOME'"},
      {"/tmp/é", "'/tmp/é'"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(pathQuote(in), want) << in;
}

APP_TEST(ExtraActions, AChosenPathIsTypedIntoThePaneNoted) {
  testing::emulator emu;
  testing::scene s;
  auto conn = testing::fakeEntry(s, "p1");
  s.a->typePath("p1", "/tmp/a b");
  // The bytes may reach the connection after typePath returns, hence the wait. The exact match
  // also shows that no Enter follows the path.
  EXPECT_TRUE(base::testutil::Eventually([&] { return conn->got() == "'/tmp/a b'"; })) << conn->got();
  // This is the hold that focusTerminal makes through moveKeys with the reason "focus".
  EXPECT_EQ(s.rec->calls(), std::vector<std::string>{"hold focus"});
  // A pane without a terminal gets nothing, and the keyboard still goes back.
  s.a->typePath("p9", "/x");
  EXPECT_EQ(s.rec->count("hold focus"), 2);
}

APP_TEST(ExtraActions, ThePanesTextOpensInTheEditorAndGoesAfterIt) {
  testing::emulator emu;
  testing::quietDaemon daemon;
  base::testutil::TempDir tmp("dravo-editor");
  base::testutil::ScopedEnv env({"VISUAL", "EDITOR", "TMPDIR", "PATH"});
  // With neither variable set the command has to fall back to vi, and TMPDIR makes the file land
  // in the test's own folder.
  env.Unset("VISUAL");
  env.Unset("EDITOR");
  env.Set("TMPDIR", tmp.path());
  testing::methodLog log;
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  testing::connectS1(s, daemon);
  testing::fakeEntry(s, "p1");
  s.a->editScrollback();
  ASSERT_TRUE(s.until([&] { return log.count("split") == 1; }));
  // Cuts off "split " with its six characters, which leaves the JSON of the request.
  const json sent = json::parse(log.sent()[0].substr(6));
  ASSERT_EQ(sent["command"].size(), 5u) << sent;
  EXPECT_EQ(sent["split"], "p1");
  EXPECT_EQ(sent["direction"], "right");
  EXPECT_EQ(sent["command"][0], "sh");
  EXPECT_EQ(sent["command"][1], "-c");
  EXPECT_EQ(sent["command"][2], "vi \"$1\"; rm -f \"$1\"");
  EXPECT_EQ(sent["command"][3], "sh");
  const std::string file = sent["command"][4];
  EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(tmp.path()));
  EXPECT_TRUE(std::filesystem::path(file).filename().string().starts_with("dravo-scrollback-"));
  EXPECT_TRUE(file.ends_with(".txt"));
  ASSERT_TRUE(std::filesystem::exists(file));

  // The command as the new pane runs it: the editor gets the path, and the file goes after.
  const std::string bin = tmp.path() + "/bin";
  std::filesystem::create_directories(bin);
  {
    // This vi plays the editor: it copies the file it is given to a second name, because the file
    // itself is gone by the time the test can look.
    std::ofstream vi(bin + "/vi");
    vi << "#!/bin/sh\ncp \"$1\" \"$1.seen\"\n";
  }
  std::filesystem::permissions(bin + "/vi", std::filesystem::perms::owner_all);
  // The stub's folder comes first so that vi resolves to it; the system folders stay for sh, cp
  // and rm.
  env.Set("PATH", bin + ":/usr/bin:/bin");
  base::ProcessSpec spec;
  for (const auto& a : sent["command"]) spec.argv.push_back(a);
  auto ran = base::RunProcess(spec);
  EXPECT_TRUE(ran) << (ran ? "" : ran.error().Message());
  EXPECT_TRUE(std::filesystem::exists(file + ".seen")) << "the editor saw the file";
  EXPECT_FALSE(std::filesystem::exists(file)) << "the file is gone after the editor";

  // VISUAL wins over EDITOR.
  env.Set("VISUAL", "code -w");
  env.Set("EDITOR", "nano");
  // Emptied so that the wait below is not met by the earlier split and sent()[0] is the new one.
  log.clear();
  s.a->editScrollback();
  ASSERT_TRUE(s.until([&] { return log.count("split") == 1; }));
  EXPECT_EQ(json::parse(log.sent()[0].substr(6))["command"][2], "code -w \"$1\"; rm -f \"$1\"");
}

APP_TEST(ExtraActions, AnotherMachinesPaneIsNotOpenedHere) {
  testing::emulator emu;
  testing::quietDaemon daemon;
  testing::methodLog log;
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  testing::connectS1(s, daemon);
  auto far = testing::addRemote(*s.a, "far", connReady);
  // The far host has a client and the pane gets a terminal below, so neither a missing connection
  // nor a missing terminal explains the empty log; the remote check has to stop the action.
  far->cl = daemon.client();
  s.a->owner["s1"] = far;
  testing::fakeEntry(s, "p1");
  s.a->editScrollback();
  std::atomic<bool> ran{false};
  s.a->update([&] { ran = true; });
  ASSERT_TRUE(s.until([&] { return ran.load(); }));
  EXPECT_TRUE(log.sent().empty());
}

}  // namespace
}  // namespace dravo::app
