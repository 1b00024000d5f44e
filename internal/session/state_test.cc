/*
 * Pins down the session helpers and samples the shared tables, mostly through sizes, single
 * entries and pattern matches. Table sizes are exact, so adding or dropping an entry means
 * changing the number here as well. The values read from the environment are tested in child
 * processes, because each is computed once per process.
 */
#include "internal/session/state.h"

#include <gtest/gtest.h>

#include "base/testutil/testutil.h"
#include "internal/session/tables.h"

namespace kelvo::session {
namespace {

TEST(StateTest, AgentStates) {
  struct Case {
    std::string state, name, activity;
    bool needs;
  };
  // The "odd" row fixes the result for an unlisted state: Name passes it through while Activity
  // answers "none".
  for (const Case& c : std::vector<Case>{{"", "none", "none", false},
                                         {"working", "working", "working", false},
                                         {"needs_input", "needs_input", "waiting", true},
                                         {"errored", "errored", "resting", true},
                                         {"done", "done", "resting", false},
                                         {"idle", "idle", "resting", false},
                                         {"unknown", "unknown", "unknown", false},
                                         {"odd", "odd", "none", false}}) {
    AgentState s(c.state);
    EXPECT_EQ(s.Name(), c.name) << c.state;
    EXPECT_EQ(s.Activity(), c.activity) << c.state;
    EXPECT_EQ(s.NeedsYou(), c.needs) << c.state;
  }
  WindowState w;
  w.AgentReason = "silent";
  // The reason stays "silent" across both states, which shows that only "working" is replaced.
  w.AgentState = "needs_input";
  EXPECT_EQ(w.ShownAgentState(), AgentState("needs_input"));
  w.AgentState = "working";
  EXPECT_EQ(w.ShownAgentState(), AgentState("unknown"));
  EXPECT_EQ(w.ScratchKey(), "scratch");
  w.ScratchName = "notes";
  EXPECT_EQ(w.ScratchKey(), "notes");
  // The raw state "working" is written, not the "unknown" that ShownAgentState gives for the same
  // window.
  EXPECT_EQ(base::json::Marshal(w).value(),
            R"({"scratch_name":"notes","agent_state":"working","agent_reason":"silent"})");
}

TEST(StateTest, MovesAndTabKeys) {
  SessionState s;
  EXPECT_FALSE(s.LastWindowMove("w1").second);
  // Two moves of "w1" with different partners show that the later one is returned.
  s.WindowMoves = {{"w1", "a", false}, {"w2", "b", true}, {"w1", "c", true}};
  EXPECT_EQ(s.LastWindowMove("w1"), std::make_pair(WindowMove{"w1", "c", true}, true));
  // NumWorkspaces is still 0, so 1 to 9 are searched: 5 finds itself and 10 lies outside.
  EXPECT_EQ(s.WorkspaceForTabKey(5), 5);
  EXPECT_EQ(s.WorkspaceForTabKey(10), 0);
  s.WorkspaceTabKeys[2] = 7;
  // Workspace 7 has no entry and so also answers to key 7, but 2 is tried first. Key 2 is then
  // left without an owner.
  EXPECT_EQ(s.WorkspaceForTabKey(7), 2);
  EXPECT_EQ(s.WorkspaceForTabKey(2), 0);
  s.NumWorkspaces = 12;
  EXPECT_EQ(s.WorkspaceForTabKey(11), 11);
  // WindowMoves is filled at this point and still does not appear in the output. The integer map
  // key is written as a string.
  EXPECT_EQ(base::json::Marshal(s).value(), R"({"workspace_tab_keys":{"2":7},"num_workspaces":12})");
  EXPECT_EQ((Endpoint{"box", "/tmp/x"}).String(), "box:/tmp/x");
  EXPECT_EQ((Endpoint{"", "/tmp/x"}).String(), "/tmp/x");
  EXPECT_EQ(base::json::Marshal(Endpoint{"", "/p"}).value(), R"({"path":"/p"})");
}

TEST(StateTest, HostNameSet) {
  EXPECT_EQ(hostNameSet("  Mac.Local ", "", true),
            (std::set<std::string>{"localhost", "mac.local", "mac"}));
  EXPECT_EQ(hostNameSet("  Mac.Local ", "", false),
            (std::set<std::string>{"localhost", "mac.local"}));
  // A leading dot yields no short form, and the computer name is never shortened, so "pc" is
  // absent.
  EXPECT_EQ(hostNameSet(".hidden", "PC.Work", true),
            (std::set<std::string>{"localhost", ".hidden", "pc.work"}));
}

TEST(StateTest, FanNameRefOK) {
  // "HEADS" passes because only the whole name "HEAD" is refused; letters beyond ASCII are
  // allowed.
  for (const char* ok : {"feature/login", "fix-1", "HEADS", "ünï/côde"}) {
    EXPECT_TRUE(FanNameRefOK(ok)) << ok;
  }
  for (const char* bad : {"", "@", "HEAD", "a..b", "a/.b", "x.lock", "x.lock/y", "-x", "/x",
                          "x/", "x.", "a:b", "a b", "a//b", "a@{b", "a~", "a^", "a?", "a*",
                          "a[", "a\\b", "a\x7f", "a\tb", ".x"}) {
    EXPECT_FALSE(FanNameRefOK(bad)) << bad;
  }
}

TEST(TablesTest, KeysAndNames) {
  EXPECT_EQ(keyAliases().at("pgdn"), "PageDown");
  EXPECT_EQ(keyAliases().at("f5"), "F5");
  EXPECT_EQ(keyAliases().at("enter"), "Enter");
  // 21 rows written out plus the eight generated for F5 to F12.
  EXPECT_EQ(namedKeyByName().size(), 29u);
  EXPECT_TRUE(namedKeyByName().contains("PageDown"));
  EXPECT_FALSE(namedKeyByName().contains("pagedown"));
  EXPECT_EQ(namedKeyByName().at("PageDown").Bytes(), "\x1b[6~");
  EXPECT_EQ(namedKeyByName().at("F1").Bytes(), "\x1bOP");
  EXPECT_EQ(namedKeyByName().at("F12").Bytes(), "\x1b[24~");
  // F12 is the last generated key, index 7, hence 48 + 7 = 55.
  EXPECT_EQ(namedKeyByName().at("F12").code, kKeyCodeBase + 55);
  EXPECT_EQ(namedKeyByName().at("Up").Bytes(), "\x1b[A");
  EXPECT_EQ(namedKeyByName().at("Backspace").code, 127u);

  EXPECT_EQ(knownEventTypes().size(), 43u);
  EXPECT_EQ(knownEventTypes().back(), "keep-awake");
  EXPECT_EQ(sessionSideHooks().size(), 8u);
  EXPECT_EQ(incompressibleExt().size(), 108u);
  EXPECT_TRUE(incompressibleExt().contains(".zst"));
  // Both lists begin with the same 53 entries and then add their own.
  EXPECT_EQ(linkDenyHome().size(), 53u + 26u);
  EXPECT_EQ(linkReadDenyHome().size(), 53u + 68u);
  EXPECT_EQ(grantsParam().Accepted.back(), "none");
  EXPECT_EQ(grantsParam().Accepted.size(), 8u);
  EXPECT_EQ(xtermDefault()[12], (RGB{0x5c, 0x5c, 0xff, 255}));
  EXPECT_EQ(emptySHA256(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(errLayoutTooLarge().Message(), "layout trees hold more than 16383 nodes");
  EXPECT_EQ(errAgentMetaFull().Message(), "a pane holds at most 32 metadata keys");
  EXPECT_EQ(maxOpenFrame, 4 << 20);
  EXPECT_TRUE(wylIDLabel().Match("pane 0123abcd"));
  EXPECT_FALSE(wylIDLabel().Match("pane 0123abcg"));
  EXPECT_EQ(TaskStages().front(), "todo");
}

TEST(TablesTest, Patterns) {
  EXPECT_TRUE(envNameRE->Match("_PATH9"));
  EXPECT_FALSE(envNameRE->Match("9PATH"));
  EXPECT_TRUE(x11DisplayPattern->Match(":0.1"));
  EXPECT_FALSE(x11DisplayPattern->Match("host:0"));
  EXPECT_TRUE(hostLinkPattern->Match("link-box-0123abcd"));
  // Covers a plain assignment, a prefix with a quoted value, a bearer header, a plural with spaces
  // round the sign, and a colon without a space.
  for (const char* s : {"API_KEY=abc123", "my_access-key: \"x y\"", "Authorization: Bearer tok",
                        "GITHUB_TOKENS = 'q'", "db_password:hunter2"}) {
    EXPECT_TRUE(attentionSecret->Match(s)) << s;
  }
  // The words alone are not enough: without "=" or ":" after them nothing matches.
  for (const char* s : {"a token of thanks", "passwords are long"}) {
    EXPECT_FALSE(attentionSecret->Match(s)) << s;
  }
}

TEST(TablesTest, KittySlotsHoldTwo) {
  // The channel is shared by the whole process, so the test puts back both tokens it takes and
  // leaves it full for later users.
  auto& slots = kittyLinkSlots();
  ASSERT_TRUE(slots.TryRecv());
  ASSERT_TRUE(slots.TryRecv());
  EXPECT_FALSE(slots.TryRecv());
  EXPECT_TRUE(slots.TrySend({}));
  EXPECT_TRUE(slots.TrySend({}));
  EXPECT_FALSE(slots.TrySend({}));
}

TEST(TablesTest, LazyEnvironmentValues) {
  // Each runs in a child so the once-only value sees the variable the case sets.
  struct Case {
    const char* value;
    int64_t seconds;
  };
  for (const Case& c : std::vector<Case>{{"0", 60}, {"letters", 60}, {" 5 ", 5}}) {
    // The variable is set before the child starts, which inherits it. Calling subagentFade in the
    // parent would fix the value early and spoil the later cases.
    base::testutil::ScopedEnv env;
    env.Set("KELVO_SUBAGENT_FADE_SECONDS", c.value);
    EXPECT_EXIT(
        {
          bool ok = subagentFade() == std::chrono::seconds(c.seconds);
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.value;
  }
  {
    // Far beyond what a duration holds: kept as the longest one, never wrapped round.
    base::testutil::ScopedEnv env;
    env.Set("KELVO_SUBAGENT_FADE_SECONDS", "9999999999999");
    EXPECT_EXIT(
        {
          bool ok = subagentFade() > std::chrono::hours(24 * 365 * 200);
          std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  EXPECT_TRUE(emptyUserConfig().has_value());
  EXPECT_FALSE(homeDir().empty());
  EXPECT_TRUE(localHostNames().contains("localhost"));
}

}  // namespace
}  // namespace kelvo::session
