/*
 * Checks the JSON text of the protocol records and the functions that name panes, sessions,
 * folders and addresses. The JSON tests either compare the exact text or encode, decode and encode
 * again, so a change of key, key order or omission rule shows up as a text difference. The naming
 * tests are mostly lists of an input and the text it must give. Where a result depends on the home
 * folder or another environment variable, the test sets it through a ScopedEnv first.
 */
#include "internal/dravo/proto/proto.h"

#include <gtest/gtest.h>

#include "base/testutil/testutil.h"

namespace dravo::proto {
namespace {

// Builds a record by letting a callable fill in a value-initialized one, so a table row names just
// the fields it needs. T defaults to Pane, so a plain P(...) makes a pane; other records are
// named, as in P<GitInfo>.
template <class T = Pane, class F>
T P(F f) {
  T v{};
  f(v);
  return v;
}

// A failed Marshal is recorded but does not stop the test: the caller then gets an empty string to
// compare instead of reading an absent result.
std::string enc(const auto& v) {
  auto r = base::json::Marshal(v);
  EXPECT_TRUE(r.has_value());
  return r.value_or("");
}

TEST(ProtoJSON, OmitRulesOfEmptyRecords) {
  // These eight keys are written even when empty or zero, while fields such as Title, Dir and
  // Unread are left out at their defaults.
  EXPECT_EQ(enc(Pane{}), R"({"id":"","status":"","progress":0,"since":0,"activity":0,"created":0,"cols":0,"rows":0})");
  // Empty lists are written as [], neither omitted nor null.
  EXPECT_EQ(enc(State{}), R"({"projects":[],"sessions":[],"started":0})");
  EXPECT_EQ(enc(Message{}), "{}");
  EXPECT_EQ(enc(Workspace{}), R"({"n":0,"panes":0})");
  EXPECT_EQ(enc(GitText{}), R"({"hash":""})");
  EXPECT_EQ(enc(Welcome{}), R"({"version":0,"pid":0,"started":0})");
  EXPECT_EQ(enc(ArrangeResult{}), "{}");
}

TEST(ProtoJSON, SessionEmbedsLeadPaneAtTopLevel) {
  Session s;
  s.ID = "s1";
  s.Workspace = 2;
  // The lead pane has an id and a workspace of its own beside the session's. They get different
  // values here so that the checks below can tell which one reaches the top level.
  s.LeadPane().ID = "p9";
  s.LeadPane().Workspace = 5;
  s.Title = "vim";
  s.Status = std::string(kWaiting);
  s.Project = "proj";
  s.Panes.push_back(P<Pane>([](auto& v) { v.ID = "p9"; v.Title = "vim"; }));
  std::string text = enc(s);
  // Decoding into a generic Value checks the key names themselves; decoding into a Session could
  // hide a wrong name that both directions share.
  auto v = base::json::Value();
  ASSERT_TRUE(base::json::Unmarshal(text, v).has_value());
  EXPECT_EQ(v["id"].string_value(), "s1");
  EXPECT_EQ(v["workspace"].number_text(), "2");
  EXPECT_EQ(v["title"].string_value(), "vim");
  EXPECT_EQ(v["status"].string_value(), "waiting");
  EXPECT_EQ(v["project"].string_value(), "proj");
  EXPECT_EQ(v["panes"].size(), 1u);
  // The layout was not set, so its key is absent, and the lead is not nested under a key of its
  // own.
  EXPECT_EQ(v.Find("layout"), nullptr);
  EXPECT_EQ(v.Find("lead"), nullptr);

  Session back;
  ASSERT_TRUE(base::json::Unmarshal(text, back).has_value());
  EXPECT_EQ(back.ID, "s1");
  EXPECT_EQ(back.Workspace, 2);
  EXPECT_EQ(back.LeadPane().ID, "");  // the lead's id is not carried
  EXPECT_EQ(back.LeadPane().Workspace, 0);
  EXPECT_EQ(back.Title, "vim");
  EXPECT_EQ(back.Project, "proj");
  ASSERT_EQ(back.Panes.size(), 1u);
  EXPECT_EQ(back.Panes[0].ID, "p9");
  // The lead's id and workspace never reach the text, so losing them in the decode still gives the
  // same text again.
  EXPECT_EQ(enc(back), text);
}

TEST(ProtoJSON, StateRoundTrip) {
  State st;
  st.Projects.push_back({"p", "Proj", "/src"});
  Session s;
  s.ID = "s";
  s.Layout = Split(nullptr, "a", "b", "right", 0.3);
  s.Arrange.emplace();
  s.Arrange->Box = {0, 0, 80, 24};
  s.Arrange->Rects["a"] = {0, 0, 40, 24};
  s.Worktree = proto::Worktree{"/w", "br", "", "/m"};
  s.Git = P<GitInfo>([](auto& v) { v.Root = "/r"; v.Ahead = 2; });
  s.CommandExit = 0;
  st.Sessions.push_back(s);
  st.Conversations = 4;
  std::string text = enc(st);
  State back;
  ASSERT_TRUE(base::json::Unmarshal(text, back).has_value());
  // Comparing texts covers every encoded field at once, but not one the encoder leaves out, so the
  // next checks look at the decoded record itself.
  EXPECT_EQ(enc(back), text);
  ASSERT_TRUE(back.Sessions[0].CommandExit.has_value());  // zero but present
  EXPECT_TRUE(SameShape(back.Sessions[0].Layout, s.Layout));
  // A split to the right stores 1 - 0.3 = 0.7, while the split to the left in LayoutForm stores
  // 0.3 unchanged.
  EXPECT_DOUBLE_EQ(back.Sessions[0].Layout->Ratio, 0.7);

  Message m;
  m.ID = 3;
  // Result holds text that is already JSON. It must come back byte for byte, not as a quoted
  // string.
  m.Result.text = R"({"x":1})";
  m.Event = "state";
  m.State = st;
  std::string mt = enc(m);
  Message mb;
  ASSERT_TRUE(base::json::Unmarshal(mt, mb).has_value());
  EXPECT_EQ(mb.Result.text, R"({"x":1})");
  EXPECT_EQ(enc(mb), mt);
}

TEST(ProtoJSON, LayoutForm) {
  LayoutPtr t = Split(nullptr, "a", "b", "left", 0.3);
  EXPECT_EQ(enc(t), R"({"row":true,"ratio":0.3,"a":{"pane":"b"},"b":{"pane":"a"}})");
}

TEST(ProtoJSON, WorktreeCheckFlat) {
  WorktreeCheck c;
  c.Path = "/w";
  c.Files = 1;
  // The worktree's path, branch and main stand beside the counts, not in a nested object, and zero
  // counts and false flags are still written.
  EXPECT_EQ(enc(c), R"({"path":"/w","branch":"","main":"","files":1,"unpushed":0,"merged":false,"shared":false})");
}

Pane pane(std::string id, std::string status, bool unread = false) {
  Pane p;
  p.ID = std::move(id);
  p.Status = std::move(status);
  p.Unread = unread;
  return p;
}

// Lead gives an index into the list, or -1 for an empty one. Status and unread decide first; the
// id passed in settles a tie between equals, and without such a match the first of them wins.
TEST(ProtoNames, Lead) {
  EXPECT_EQ(Lead({}, ""), -1);
  EXPECT_EQ(Lead({pane("a", "idle"), pane("b", "idle")}, ""), 0);
  EXPECT_EQ(Lead({pane("a", "idle"), pane("b", "idle")}, "b"), 1);
  EXPECT_EQ(Lead({pane("a", "waiting"), pane("b", "waiting")}, "b"), 1);
  // The named pane c is only working, which ranks below waiting, so it cannot win, and a comes
  // first of the two waiting panes.
  EXPECT_EQ(Lead({pane("a", "waiting"), pane("b", "waiting"), pane("c", "working")}, "c"), 0);
  EXPECT_EQ(Lead({pane("a", "exited"), pane("b", "working")}, ""), 1);
  // Unread lifts a pane: the exited pane that lost to a working one in the row above wins here,
  // and an unread idle pane does the same in the last row.
  EXPECT_EQ(Lead({pane("a", "working"), pane("b", "exited", true)}, ""), 1);
  EXPECT_EQ(Lead({pane("a", "error"), pane("b", "waiting")}, ""), 1);
  EXPECT_EQ(Lead({pane("a", "working"), pane("b", "idle", true)}, ""), 1);
}

TEST(ProtoNames, PaneNameTable) {
  base::testutil::ScopedEnv env;
  // Fixes which folder is shown as "~"; otherwise the last rows would depend on the account
  // running the test.
  env.Set("HOME", "/home/u");
  // A title wins after its leading signs and outer spaces are dropped, unless it is a path, a
  // user@host prompt or the default terminal name. "Terminal abcdefgh" carries the first eight
  // characters of the id abcdefghij and so gives way to the process, but the short id in "Terminal
  // abc" leaves that title in use.
  struct Case {
    Pane p;
    std::string want;
  } cases[] = {
      {P([](auto& v) { v.Title = "  Docs  "; v.URL = "https://x.org"; }), "Docs"},
      {P([](auto& v) { v.URL = "about:blank"; }), "browser"},
      {P([](auto& v) { v.URL = "https://www.example.com:8080/a"; }), "example.com:8080"},
      {P([](auto& v) { v.ID = "abcdefghij"; v.Title = "Terminal abcdefgh"; v.Process = "zsh"; }), "zsh"},
      {P([](auto& v) { v.ID = "abc"; v.Title = "Terminal abc"; v.Process = "zsh"; }), "Terminal abc"},
      {P([](auto& v) { v.Title = "\u280b building"; v.Process = "make"; }), "building"},
      {P([](auto& v) { v.Title = "~/src"; v.Process = "fish"; }), "fish"},
      {P([](auto& v) { v.Title = "me@host:/tmp"; v.Process = "ssh"; }), "ssh"},
      {P([](auto& v) { v.Title = "C:/x"; v.Process = "cmd"; }), "cmd"},
      {P([](auto& v) { v.Title = "Administrator: C:\\Windows\\system32\\cmd.exe - dir"; v.Process = "wsl"; }), "wsl"},
      {P([](auto& v) { v.Title = ""; v.Process = "top"; }), "top"},
      {P([](auto& v) { v.Shell = "bash"; }), "bash"},
      {Pane{}, "shell"},
      {P([](auto& v) { v.Dir = "/home/u"; }), "~"},
      {P([](auto& v) { v.Dir = "/home/u/src/nuvi/"; }), "nuvi"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.p.PaneName(), c.want) << c.p.Title << c.p.URL;
}

TEST(ProtoNames, DisplayNameTable) {
  base::testutil::ScopedEnv env;
  env.Set("HOME", "/home/u");
  Session s;
  s.LeadPane().Dir = "/src/lead";
  EXPECT_EQ(s.DisplayName("lead"), "lead");
  // With no panes in the list, the focused mode falls back to the lead pane's folder, the last
  // part of /src/lead.
  EXPECT_EQ(s.DisplayName("focused"), "lead");
  s.Panes = {P<Pane>([](auto& v) { v.ID = "1"; v.Dir = "/src/one"; }), P<Pane>([](auto& v) { v.ID = "2"; v.Dir = "/home/u"; })};
  s.Focus = "2";
  EXPECT_EQ(s.DisplayName("lead"), "lead");
  // The folder mode takes the first pane's folder here although pane 2 has the focus.
  EXPECT_EQ(s.DisplayName("folder"), "one");
  EXPECT_EQ(s.DisplayName("focused"), "~");
  s.Panes[1].Dir = "";
  EXPECT_EQ(s.DisplayName("focused"), "shell");
  Session b;
  b.Panes = {P<Pane>([](auto& v) { v.ID = "1"; v.Title = "Page"; v.URL = "https://a.b"; v.Dir = "/x/y"; })};
  EXPECT_EQ(b.DisplayName("focused"), "Page");
  // The second pane has no URL and so counts as a terminal. The expected "y" still comes from the
  // first pane's /x/y, not from /z.
  b.Panes.push_back(P<Pane>([](auto& v) { v.ID = "2"; v.Dir = "/z"; }));
  EXPECT_EQ(b.DisplayName("folder"), "y");  // a terminal pane is present
  b.Name = "mine";
  EXPECT_EQ(b.DisplayName("lead"), "mine");
  b.Name.clear();
  // The folder reported by the process takes precedence over Dir, which is still /x/y.
  b.Panes[0].ProcessDir = "/proc/dir";
  EXPECT_EQ(b.WorkDir(), "/proc/dir");
}

TEST(ProtoNames, TitlesAndFolders) {
  // Marks and spaces are stripped in any mix from the front; the next line shows that a mark at
  // the end stays.
  EXPECT_EQ(CleanTitle("  \u2733 \u2022  * hello "), "hello");
  EXPECT_EQ(CleanTitle("hello \u2022"), "hello \u2022");
  EXPECT_EQ(CleanTitle("\u00bb> x"), "x");
  EXPECT_EQ(CleanTitle("\u00a0\u280b\u00a0building\u3000"), "building");  // Unicode spaces
  EXPECT_EQ(DirName("/"), "/");
  EXPECT_EQ(DirName("/a/b//"), "b");
  // A root has no last part, so it is returned whole, as "/" is above.
  EXPECT_EQ(DirName("C:\\"), "C:\\");
  EXPECT_EQ(DirName("C:\\Users\\me"), "me");
  EXPECT_EQ(DirName("name"), "name");
  base::testutil::ScopedEnv env;
  env.Set("HOME", "/home/u");
  EXPECT_EQ(ShortDir("/home/u"), "~");
  EXPECT_EQ(ShortDir("/home/u/src"), "~/src");
  // /home/user begins with the text /home/u but is not inside it, so the match must end at a path
  // separator.
  EXPECT_EQ(ShortDir("/home/user"), "/home/user");
}

TEST(ProtoNames, BrowserURLTable) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "about:blank"},
      {"   ", "about:blank"},
      {"localhost:3000", "http://localhost:3000"},
      {"192.168.1.4/x", "http://192.168.1.4/x"},
      {"[::1]:80", "http://[::1]:80"},
      {"dev.test", "http://dev.test"},
      {"example.com/path?q=1", "https://example.com/path?q=1"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"https://x.y/z", "https://x.y/z"},
      {"hello world", "https://www.google.com/search?q=hello+world"},
      {".example.com", "https://www.google.com/search?q=.example.com"},
      {"example.", "https://www.google.com/search?q=example."},
      {"c++ & go", "https://www.google.com/search?q=c%2B%2B+%26+go"},
      // A script address is never loaded: it becomes a search.
      {"javascript:alert(1)", "https://www.google.com/search?q=javascript%3Aalert%281%29"},
      {"JavaScript://x.com/%0aalert(1)",
       "https://www.google.com/search?q=JavaScript%3A%2F%2Fx.com%2F%250aalert%281%29"},
  };
  for (const auto& c : cases) EXPECT_EQ(BrowserURL(c.in), c.want) << c.in;
  EXPECT_TRUE(IsAddress(" example.com "));
  EXPECT_FALSE(IsAddress("example"));
  EXPECT_FALSE(IsAddress("javascript:void(0)"));
  // The colon here introduces a port, so "example.com" must not be taken for a scheme.
  EXPECT_FALSE(hasScheme("example.com:8080"));
  EXPECT_TRUE(hasScheme("about:blank"));
  EXPECT_EQ(URLHost("not a url"), "not a url");
  EXPECT_EQ(URLHost("https://user@www.a.com:99/x"), "a.com:99");
}

TEST(ProtoNames, LocalHosts) {
  for (const char* h : {"localhost", "a.localhost", "x.test", "127.0.0.1", "10.1.2.3",
                        "172.16.0.1", "172.31.255.1", "192.168.0.1", "0.0.0.0", "::1", "::",
                        "[fd00::1]", "::ffff:10.0.0.1"}) {
    EXPECT_TRUE(localHost(h)) << h;
  }
  for (const char* h : {"example.com", "172.32.0.1", "8.8.8.8", "2001:db8::1", ""}) {
    EXPECT_FALSE(localHost(h)) << h;
  }
}

TEST(ProtoNames, LabelsLossesDir) {
  // The folder's last part is preferred to the agent's name, which is used when nothing else is
  // set; Name also beats Title below.
  EXPECT_EQ((P<Conversation>([](auto& v) { v.Agent = "claude"; v.Dir = "/a/b"; })).Label(), "b");
  EXPECT_EQ((P<Conversation>([](auto& v) { v.Agent = "claude"; })).Label(), "claude");
  EXPECT_EQ((P<Conversation>([](auto& v) { v.Agent = "c"; v.Name = "n"; v.Title = "t"; })).Label(), "n");
  EXPECT_EQ((P<Conversation>([](auto& v) { v.Agent = "c"; v.Title = "t"; })).Label(), "t");
  WorktreeCheck c;
  c.Unpushed = 3;
  // Unpushed commits on their own give no text.
  EXPECT_EQ(c.Losses(), "");
  c.Files = 1;
  EXPECT_EQ(c.Losses(), "1 file changed");
  c.Files = 4;
  EXPECT_EQ(c.Losses(), "4 files changed");

  base::testutil::ScopedEnv env;
  env.Set("DRAVO_HOME", "/data/here");
  EXPECT_EQ(Dir(), "/data/here");
  // DRAVO_HOME is used as it stands and wins over the other variables, so it has to go before they
  // can be tested.
  env.Unset("DRAVO_HOME");
  env.Set("HOME", "/home/u");
  env.Set("XDG_CONFIG_HOME", "/cfg");
  env.Unset("VEXA_ENV");
  EXPECT_EQ(Dir(), "/cfg/dravo-dev");
  env.Set("VEXA_ENV", "production");
  env.Unset("XDG_CONFIG_HOME");
  EXPECT_EQ(Dir(), "/home/u/.config/dravo");
  EXPECT_EQ(AgentNames().at("opencode"), "OpenCode");
}

}  // namespace
}  // namespace dravo::proto
