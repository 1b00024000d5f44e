// The palette's entries, their matching and ranking: word starts, scores and hits, stable
// ties and the top entry, destructive commands last, the title's spans, and the entries the
// app builds from its state in their fixed order.

#include "cmd/dravo/keys/palitems.h"

#include <gtest/gtest.h>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/actions/actions.h"
#include "pkg/fuzzy/fuzzy.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

paletteItem entry(std::string title, std::string detail = "", std::string words = "") {
  paletteItem it;
  it.title = std::move(title);
  it.detail = std::move(detail);
  it.words = std::move(words);
  return it;
}

// The matcher's own score and positions for a pattern in a text.
kelvo::fuzzy::Result fuzzy(std::string_view pattern, std::string_view text) {
  kelvo::fuzzy::Matcher m;
  kelvo::fuzzy::Result r;
  EXPECT_TRUE(m.Find(pattern, text, &r)) << pattern << " in " << text;
  return r;
}

std::vector<int64_t> wide(const std::vector<int>& v) { return {v.begin(), v.end()}; }

std::vector<std::string> titles(const std::vector<paletteItem>& items) {
  std::vector<std::string> out;
  for (const auto& it : items) out.push_back(it.title);
  return out;
}

TEST(PaletteMatch, WordStarts) {
  struct row {
    std::string s, t;
    bool want;
  };
  const std::vector<row> rows = {
      {"zsh shell", "she", true},
      {"zsh shell", "ell", false},
      {"zsh shell", "ZS", true},
      {"my-app.cfg", "app", true},
      {"my-app.cfg", "cfg", true},
      {"my-app.cfg", "-app", false},
      {"--  ..", "a", false},
      {"build42 v2", "42", false},
      {"build 42", "42", true},
      {"Привет Мир", "мир", true},
      {"日本語·テスト", "テス", true},
      {"", "a", false},
  };
  for (const auto& r : rows) EXPECT_EQ(startsWord(r.s, r.t), r.want) << r.s << " / " << r.t;
}

TEST(PaletteMatch, Scores) {
  kelvo::fuzzy::Matcher m;
  const auto sess = fuzzy("sess", "session one");
  const auto ab = fuzzy("ab", "abc");
  struct row {
    std::string name, query;
    paletteItem it;
    bool ok;
    int64_t score;
    std::vector<int64_t> hits;
  };
  const std::vector<row> rows = {
      {"empty query", "", entry("anything"), true, 0, {}},
      {"blanks only", "   ", entry("anything"), true, 0, {}},
      {"whole query on the title", "  sess ", entry("session one"), true, 4 * sess.Score, wide(sess.Positions)},
      {"second word begins a detail word", "sess zsh", entry("session one", "x · zsh"), true, 2 * sess.Score + 12,
       wide(sess.Positions)},
      {"second word in the words", "sess pan", entry("session one", "", "main pane window"), true,
       2 * sess.Score + 12, wide(sess.Positions)},
      {"inside a detail word", "ell", entry("xyz", "zsh shell"), false, 0, {}},
      {"at a detail word start", "she", entry("xyz", "zsh shell"), true, 12, {}},
      {"one word fails", "sess nope", entry("session one", "zsh"), false, 0, {}},
      {"overlapping hits once", "ab ab", entry("abc"), true, 4 * ab.Score, wide(ab.Positions)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    paletteFit f = paletteMatch(m, r.query, r.it);
    EXPECT_EQ(f.ok, r.ok);
    EXPECT_EQ(f.score, r.score);
    EXPECT_EQ(f.hits, r.hits);
  }
  // Two words that both match the title but not as one: each adds twice its score, and their
  // positions merge in order without repeats.
  const auto b = fuzzy("b", "abc"), a = fuzzy("a", "abc");
  paletteFit f = paletteMatch(m, "b a", entry("abc"));
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.score, 2 * b.Score + 2 * a.Score);
  EXPECT_EQ(f.hits, (std::vector<int64_t>{0, 1}));
}

TEST(PaletteRank, OrderTiesAndTop) {
  auto items = [] {
    std::vector<paletteItem> v = {entry("beta"), entry("alpha one"), entry("zeta"), entry("alpha two"),
                                  entry("web", "https://example.com")};
    v[4].top = true;
    return v;
  };
  // No query, or only blanks: every entry in build order, score 0 and no hits (the top entry
  // aside, which always outranks).
  for (const std::string q : {"", "  "}) {
    auto got = paletteRank(items(), q);
    EXPECT_EQ(titles(got), (std::vector<std::string>{"beta", "alpha one", "zeta", "alpha two", "web"})) << q;
    for (const auto& it : got) {
      if (!it.top) {
        EXPECT_EQ(it.score, 0);
      }
      EXPECT_TRUE(it.hits.empty());
    }
  }
  // Equal scores keep the build order; the top entry matches nothing and still leads.
  auto got = paletteRank(items(), "alpha");
  ASSERT_EQ(titles(got), (std::vector<std::string>{"web", "alpha one", "alpha two"}));
  EXPECT_EQ(got[0].score, 2147483647);
  EXPECT_EQ(got[1].score, got[2].score);
  EXPECT_EQ(got[1].hits, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  // A better match moves up.
  got = paletteRank(items(), "ta");
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0].title, "web");
  EXPECT_GE(got[1].score, got[2].score);
}

TEST(PaletteRank, DangerousCommandsLast) {
  std::vector<paletteItem> v = {entry("close session"), entry("new pane"), entry("quit all"), entry("split")};
  v[0].danger = v[2].danger = true;
  dangerLast(v);
  EXPECT_EQ(titles(v), (std::vector<std::string>{"new pane", "split", "close session", "quit all"}));
  // Among equal scores the order stands, so they stay after the others.
  auto got = paletteRank(v, "s");
  std::vector<std::string> want;
  for (const auto& it : got) want.push_back(it.title);
  for (size_t i = 1; i < got.size(); ++i) {
    if (got[i - 1].score == got[i].score) {
      EXPECT_LE(got[i - 1].danger, got[i].danger) << want[i];
    }
  }
}

TEST(PaletteSpans, HitsEmphasised) {
  palette pal;
  pal.accent = vexa::ui::Color{10, 20, 30, 255};
  auto plain = paletteSpans("abc", {}, pal);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].Text, "abc");
  EXPECT_EQ(plain[0].Weight, 0);

  auto s = paletteSpans("abcd", {0, 2, 3}, pal);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].Text, "a");
  EXPECT_EQ(s[0].Weight, 650);
  EXPECT_EQ(s[0].Color, pal.accent);
  EXPECT_EQ(s[1].Text, "b");
  EXPECT_EQ(s[1].Weight, 0);
  EXPECT_EQ(s[2].Text, "cd");
  EXPECT_EQ(s[2].Weight, 650);

  // Offsets are bytes; a character of several bytes stays whole.
  auto u = paletteSpans("éx", {2}, pal);
  ASSERT_EQ(u.size(), 2u);
  EXPECT_EQ(u[0].Text, "é");
  EXPECT_EQ(u[1].Text, "x");
  EXPECT_EQ(u[1].Weight, 650);
}

// --- The app's entries ---------------------------------------------------------------------

// Conversations of a later part, and what the entries ask of it.
struct paletteSeam : testing::recorder {
};

// n ended conversations of the local machine, "conv 0" the newest.
void endedConversations(App& a, int n) {
  for (int i = 0; i < n; ++i) {
    proto::Conversation cv;
    cv.Agent = "claude";
    cv.ID = "c" + std::to_string(i);
    cv.Name = "conv " + std::to_string(i);
    cv.Updated = 1000 - i;
    a.pal.convs.push_back({a.local(), cv});
  }
}

proto::Pane pane(std::string id, std::string shell, std::string dir, int workspace = 0) {
  proto::Pane p;
  p.ID = std::move(id);
  p.Shell = std::move(shell);
  p.Dir = std::move(dir);
  p.Workspace = workspace;
  return p;
}

struct paletteScene {
  paletteScene() : s({}, std::make_unique<paletteSeam>()), seam(static_cast<paletteSeam&>(*s.rec)) {
    App& a = *s.a;
    auto far = std::make_shared<host>();
    far->name = "far";
    a.hosts.push_back(far);
    proto::Project web, named;
    web.ID = "p1";
    web.Name = "web";
    named.ID = "p2";
    named.Name = loc::PaletteSessions();
    proto::Project away;
    away.ID = "p3";
    away.Name = "away";
    a.st.Projects = {web, named, away};
    a.owner["p3"] = far;

    // s1: the selected session of eleven panes in workspace 1, one more in workspace 2.
    proto::Session s1;
    s1.ID = "s1";
    s1.Name = "front";
    s1.Project = "p1";
    s1.Process = "zsh";
    s1.Workspace = 1;
    proto::Workspace w1, w2;
    w1.N = 1;
    w2.N = 2;
    s1.Workspaces = {w1, w2};
    s1.Focus = "a2";
    for (int i = 0; i < 11; ++i) s1.Panes.push_back(pane("a" + std::to_string(i), "sh" + std::to_string(i), "/w/a"));
    s1.Panes[0].Dir = "front";  // the folder is the session's name
    s1.Panes[1].Dir = "sh1";    // the folder is the pane's title
    s1.Others = {pane("b0", "fish", "/w/b", 2)};
    s1.Dir = "/w/a";
    // s2: one pane, so no pane entries; in the project named like the group.
    proto::Session s2;
    s2.ID = "s2";
    s2.Name = "back";
    s2.Project = "p2";
    s2.Panes = {pane("c0", "zsh", "/w/c")};
    s2.Dir = "/w/c";
    // s3: on the other machine, two panes in one workspace.
    proto::Session s3;
    s3.ID = "s3";
    s3.Name = "remote";
    s3.Project = "p3";
    s3.Panes = {pane("d0", "zsh", "/srv"), pane("d1", "top", "/srv")};
    s3.Dir = "/srv";
    a.owner["s3"] = far;
    a.st.Sessions = {s1, s2, s3};
    a.selected = "s1";
  }

  testing::scene s;
  paletteSeam& seam;
};

APP_TEST(PaletteItems, FixedOrderAndDetails) {
  paletteScene sc;
  App& a = *sc.s.a;
  endedConversations(a, 7);
  a.sbLabels["s2"] = "waits";
  a.loadKeys();  // kelvo's default bindings: the leader is ctrl+b
  std::vector<paletteItem> items = a.paletteItems();

  // Sessions, panes, the first five conversations, then the commands.
  std::vector<std::string> want = {"front", "back", "remote"};
  for (int i = 0; i < 11; ++i) want.push_back("sh" + std::to_string(i));
  for (const auto* t : {"fish", "zsh", "top"}) want.push_back(t);
  for (int i = 0; i < 5; ++i) want.push_back("conv " + std::to_string(i));
  std::vector<int> groups;
  for (const auto& it : items) groups.push_back(paletteGroup(it));
  EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end()));
  ASSERT_GT(items.size(), want.size());
  EXPECT_EQ(titles({items.begin(), items.begin() + static_cast<std::ptrdiff_t>(want.size())}), want);
  EXPECT_EQ(paletteGroup(items[want.size()]), 3);

  // Session entries: the machine's name for a remote one, the project unless it is named like
  // the group, the program and the folder, then the sidebar's label; the Cmd digits in
  // sidebar order.
  EXPECT_EQ(items[0].detail, "web · zsh · /w/a");
  EXPECT_EQ(items[1].detail, "/w/c · waits");
  EXPECT_EQ(items[2].detail, "far · away · /srv");
  EXPECT_EQ(items[0].keys[0], actions::Glyphs("CmdOrCtrl+1"));
  EXPECT_EQ(items[2].keys[0], actions::Glyphs("CmdOrCtrl+3"));
  EXPECT_EQ(items[0].session, a.sessionByID("s1"));

  // Pane entries: the session's name, its workspace when it has several, and the folder when
  // it differs from both names.
  const std::string ws1 = loc::PaletteWorkspace("1");
  EXPECT_EQ(items[3].detail, "front · " + ws1);
  EXPECT_EQ(items[4].detail, "front · " + ws1);
  EXPECT_EQ(items[5].detail, "front · " + ws1 + " · /w/a");
  EXPECT_EQ(items[14].detail, "front · " + loc::PaletteWorkspace("2") + " · /w/b");
  EXPECT_EQ(items[15].detail, "remote · /srv");
  EXPECT_EQ(items[3].words, "front   pane window");
  EXPECT_EQ(items[3].pane, &a.sessionByID("s1")->Panes[0]);
  // The leader labels: the first nine, the tenth as 0, none for the eleventh, the other
  // workspace or another session.
  EXPECT_EQ(items[3].keys[1], "Ctrl+B 1");
  EXPECT_EQ(items[11].keys[1], "Ctrl+B 9");
  EXPECT_EQ(items[12].keys[1], "Ctrl+B 0");
  EXPECT_EQ(items[13].keys[1], "");
  EXPECT_EQ(items[14].keys[1], "");
  EXPECT_EQ(items[15].keys[1], "");

  // A query lists every conversation; one of blanks too, in build order.
  a.pal.query = " ";
  items = a.paletteRanked();
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const paletteItem& it) { return paletteGroup(it) == 2; }),
            7);
  EXPECT_EQ(items.front().title, "front");
  EXPECT_TRUE(items.back().danger);

  // Custom and conversations-only modes.
  a.pal.only = true;
  EXPECT_EQ(a.paletteItems().size(), 7u);
  a.pal.custom = std::vector<paletteItem>{entry("tape one"), entry("tape two")};
  EXPECT_EQ(titles(a.paletteRanked()), (std::vector<std::string>{"tape one", "tape two"}));
}

APP_TEST(PaletteItems, OpeningAndJumping) {
  testing::quietDaemon daemon;
  testing::methodLog log;
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d), std::make_unique<paletteSeam>());
  App& a = *s.a;
  a.local()->cl = daemon.client();
  a.local()->conn = connReady;
  proto::Session s1;
  s1.ID = "s1";
  s1.Project = "p1";
  s1.Workspace = 1;
  s1.Panes = {pane("a0", "zsh", "/w/a"), pane("a1", "zsh", "/w/a")};
  s1.Others = {pane("b0", "zsh", "/w/b", 2)};
  proto::Session s2 = s1;
  s2.ID = "s2";
  s2.Panes = {pane("c0", "zsh", "/w/c")};
  s2.Others.clear();
  a.st.Sessions = {s1, s2};
  a.selected = "s2";

  // Every opening is fresh but keeps the list's scroll state.
  a.pal.query = "old";
  a.pal.index = 4;
  a.pal.only = true;
  a.pal.list.KeepOffset = true;
  a.pal.custom = std::vector<paletteItem>{};
  a.pal.convs.push_back({});
  a.openPalette();
  EXPECT_TRUE(a.pal.open);
  EXPECT_TRUE(a.pal.reveal);
  EXPECT_EQ(a.pal.gen, 1);
  EXPECT_TRUE(a.pal.list.KeepOffset);
  EXPECT_TRUE(a.pal.query.empty());
  EXPECT_EQ(a.pal.index, 0);
  EXPECT_FALSE(a.pal.only);
  EXPECT_FALSE(a.pal.custom);
  EXPECT_TRUE(a.pal.convs.empty());
  a.openPalette();
  EXPECT_EQ(a.pal.gen, 2);

  // A pane of the shown workspace: the session is selected, the pane focused, typed keys held.
  a.pr.Collapsed["p1"] = true;
  a.jumpToPane("s1", "a1");
  EXPECT_EQ(a.selected, "s1");
  EXPECT_FALSE(a.pr.Collapsed.contains("p1"));
  EXPECT_EQ(a.focus["s1"], "a1");
  EXPECT_EQ(s.rec->count("hold palette"), 1);
  auto held = std::find_if(a.ko.holds.begin(), a.ko.holds.end(), [](const keyHold& h) { return h.why == "palette"; });
  ASSERT_NE(held, a.ko.holds.end());
  EXPECT_TRUE(held->ready()) << "satisfied at once";
  EXPECT_LE(held->until, s.clock.Now());
  ASSERT_TRUE(s.until([&] { return log.count("focus ") >= 1; }));
  // A pane of another workspace: remembered, and the daemon asked to show it.
  log.clear();
  a.jumpToPane("s1", "b0");
  EXPECT_EQ(a.focus["s1"], "b0");
  EXPECT_EQ(s.rec->count("hold palette"), 1);
  const std::string wanted = R"(focus {"pane":"b0","session":"s1"})";
  ASSERT_TRUE(s.until([&] {
    auto sent = log.sent();
    return std::find(sent.begin(), sent.end(), wanted) != sent.end();
  })) << ::testing::PrintToString(log.sent());
  // A session that is gone: nothing.
  a.jumpToPane("gone", "a0");
  EXPECT_EQ(a.selected, "s1");

  // Choosing a session entry selects it and unfolds its group; a pane entry jumps.
  a.pr.Collapsed["p1"] = true;
  std::vector<paletteItem> items = a.paletteItems();
  ASSERT_EQ(std::count_if(items.begin(), items.end(), [](const paletteItem& it) { return paletteGroup(it) != 3; }),
            2 + 3);
  items[1].run();
  EXPECT_EQ(a.selected, "s2");
  EXPECT_FALSE(a.pr.Collapsed.contains("p1"));
  items[3].run();
  EXPECT_EQ(a.selected, "s1");
  EXPECT_EQ(a.focus["s1"], "a1");
}

}  // namespace
}  // namespace dravo::app
