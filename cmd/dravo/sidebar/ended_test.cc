// The ended conversations in the sidebar: the lists read from the machines, live ones left
// out, the cut at five rows, archiving at once, the row menu and the section menus.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace plat = vexa::platform;
using json = nlohmann::json;

// The agent is the same for every conversation made here, so the ID alone tells them apart, and
// updated decides the order in the lists.
proto::Conversation conv(const std::string& id, int64_t updated, bool archived = false,
                         const std::string& dir = "/src/app") {
  proto::Conversation c;
  c.Agent = "claude-code";
  c.ID = id;
  c.Dir = dir;
  c.Title = "talk " + id;
  c.Updated = updated;
  c.Archived = archived;
  return c;
}

// The sections drawn on a headless window; the local machine answers "conversations" with
// list, and the app's methods land in a log.
struct endedWin {
  // Methods other than "conversations" succeed with an empty answer, so archiving and forgetting
  // can be counted in the log without changing what the machine lists.
  explicit endedWin(std::vector<proto::Conversation> list)
      : log([list](const std::string& method, const base::json::Value&) -> base::Result<base::json::Raw> {
          if (method != "conversations") return base::json::Raw{};
          return base::json::Raw{*base::json::Marshal(list)};
        }),
        s(deps()),
        win([this](ui::Context& c) { build(c); }, 320, 1400) {
    // Without a client askConversations would pass over the local machine and load would wait in
    // vain.
    s.a->local()->cl = daemon.client();
    s.a->local()->conn = connReady;
  }
  appDeps deps() {
    appDeps d;
    d.method = log.fn();
    return d;
  }
  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] { a.endedSections(c, pal); });
    // The deferred calls run after the drawing. The queue is moved out first, so a call that
    // defers another adds to the emptied queue, to run in the next frame, and does not disturb
    // this loop.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  // Two frames by default, so that a change made late in one frame, such as a deferred call, is
  // drawn by the next.
  void frames(int n = 2) {
    for (int i = 0; i < n; i++) {
      win.clock.Advance(std::chrono::milliseconds(16));
      win.frame();
    }
  }
  // Reads the lists and draws them.
  void load() {
    // This first frame only starts the read. The lists are drawn by the frames after the answer is
    // in.
    frames(1);
    ASSERT_TRUE(s.until([&] { return s.a->local()->convKnown; }));
    frames();
  }
  // Matches keys given as text exactly and yields null when no such element is drawn, which the
  // tests use to check that something is absent.
  ui::node* find(const std::string& key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  int rows() {
    int n = 0;
    // The visitor returns false for every node, so the search never stops early and passes over
    // the whole tree. The prefix has nothing between its two dashes because the local machine's
    // name is empty, so rows of other machines are not counted.
    ui::testing::findNode(win.rt->c.root, [&](ui::node* nd) {
      const ui::ElementKey k = nd->key.view();
      if (k.kind() == ui::ElementKey::kText && k.text().starts_with("e--claude-code-")) n++;
      return false;
    });
    return n;
  }
  bool shows(const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  }
  void clickOn(const std::string& key) {
    ui::node* n = find(key);
    // A failed ASSERT leaves only this helper, and the test itself goes on.
    ASSERT_NE(n, nullptr) << key;
    const ui::Rect r = n->Bounds();
    win.click(r.X + r.W / 2, r.Y + r.H / 2);
    frames();
  }
  void hover(const std::string& key) {
    ui::node* n = find(key);
    ASSERT_NE(n, nullptr) << key;
    const ui::Rect r = n->Bounds();
    // Aims near the left edge, away from the archive button that hovering puts at the right end of
    // a row.
    win.pointer(ui::surface::PointerMove, r.X + 20, r.Y + r.H / 2);
    frames();
  }
  // The labels and enabled flags of the menu a secondary press on key shows.
  std::vector<std::pair<std::string, bool>> menuOf(const std::string& key) {
    ui::node* n = find(key);
    // EXPECT with a return of its own, since ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_NE(n, nullptr) << key;
    if (n == nullptr) return {};
    const ui::Rect r = n->Bounds();
    plat::SurfaceEvent ev;
    ev.Kind = ui::surface::PointerDown;
    ev.X = r.X + 20;
    ev.Y = r.Y + r.H / 2;
    ev.Button = 1;
    ev.Clicks = 1;
    win.send(ev);
    frames();
    std::vector<std::pair<std::string, bool>> out;
    if (win.h.menus.empty()) return out;
    for (const auto& it : win.h.menus.back().Items) {
      // Separators are kept as entries, so the positions the tests index match those of the menu.
      if (it.Type == plat::kSeparator) out.emplace_back("-", true);
      else out.emplace_back(it.Label, it.Enabled);
    }
    return out;
  }

  // The order of these members matters, as they are built from top to bottom: deps() takes its
  // method from log while s is being made, and the drawing callback of win uses s.
  testing::quietDaemon daemon;
  testing::methodLog log;
  testing::scene s;
  ui::testing::fieldWindow win;
};

APP_TEST(Ended, ListsLeaveOutLiveOnesAndSortNewestFirst) {
  testing::scene s;
  App& a = *s.a;
  // Given out of order, with two equal times and the live conversation as the newest, so that
  // leaving it out shows at the head of the result.
  a.local()->convs = {conv("old", 100), conv("live", 900), conv("tie-a", 500), conv("arch", 700, true),
                      conv("tie-b", 500)};
  hostPtr far = testing::addRemote(a, "far", connReady);
  far->convs = {conv("far", 800)};
  proto::Session ses;
  ses.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  p.AgentSession = proto::AgentSession{"claude-code", "live"};
  // The live pane is put in Others rather than Panes, to cover more than a session's main list.
  ses.Others = {p};
  a.st.Sessions = {ses};
  auto [ended, archived] = a.endedLists();
  std::vector<std::string> ids;
  for (const hostEnded& e : ended) ids.push_back(e.c.ID);
  // Times 800, 500, 500, 100: the far machine's conversation is merged in by time, and the tie
  // keeps its listed order.
  EXPECT_EQ(ids, (std::vector<std::string>{"far", "tie-a", "tie-b", "old"}));
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_EQ(archived[0].c.ID, "arch");
  EXPECT_EQ(ended[0].h, far);
}

APP_TEST(Ended, FiveRowsThenShowAll) {
  // The two sides of the limit: 5 fits exactly and offers no link, 6 is the first length that is
  // cut.
  for (int n : {5, 6}) {
    std::vector<proto::Conversation> list;
    for (int i = 0; i < n; i++) list.push_back(conv("c" + std::to_string(i), 1000 + i));
    endedWin w(list);
    w.s.a->pr.EndedOpen = true;
    w.load();
    EXPECT_EQ(w.rows(), 5) << n;
    EXPECT_EQ(w.find("show-all") != nullptr, n == 6) << n;
    if (n == 5) continue;
    EXPECT_TRUE(w.shows(loc::EndedShowAll(6)));
    w.clickOn("show-all");
    EXPECT_EQ(w.rows(), 6);
    EXPECT_TRUE(w.s.a->endedAll);
    EXPECT_EQ(w.find("show-all"), nullptr);
  }
}

// Neither section is opened beforehand, so the preferences' defaults are tested too.
APP_TEST(Ended, AFoldedSectionShowsItsHeaderOnly) {
  endedWin w({conv("a", 1), conv("b", 2, true)});
  w.load();
  ASSERT_NE(w.find("section-ended"), nullptr);
  ASSERT_NE(w.find("section-archived"), nullptr);
  EXPECT_EQ(w.rows(), 0);
  w.clickOn("section-ended");
  EXPECT_TRUE(w.s.a->pr.EndedOpen);
  // Only "a" appears, since a click opens one section and the archived one with "b" stays folded.
  EXPECT_EQ(w.rows(), 1);
}

APP_TEST(Ended, ArchivingMovesTheRowAtOnce) {
  endedWin w({conv("a", 1), conv("b", 2)});
  w.s.a->pr.EndedOpen = true;
  w.s.a->pr.ArchivedOpen = false;
  w.load();
  // The button exists only on a hovered row, so the pointer must be there before the button can be
  // looked up.
  w.hover("e--claude-code-b");
  ASSERT_NE(w.find("archive"), nullptr) << "the hovered row offers to archive";
  w.clickOn("archive");
  // Checked before waiting for the call to reach the log, because the local list is changed first.
  auto [ended, archived] = w.s.a->endedLists();
  ASSERT_EQ(archived.size(), 1u);
  EXPECT_EQ(archived[0].c.ID, "b");
  EXPECT_EQ(w.find("e--claude-code-b"), nullptr) << "the archived section is folded";
  ASSERT_TRUE(w.s.until([&] { return w.log.count("conversation.archive") == 1; }));
  const auto sent = w.log.sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(),
                      R"(conversation.archive {"agent":"claude-code","archived":true,"id":"b"})"),
            sent.end());
}

APP_TEST(Ended, RevealNeedsALocalFolder) {
  struct tc {
    std::string what;
    std::string dir;
    bool remote;
    bool reveal;
  };
  const std::vector<tc> cases = {
      {"local", "/src/app", false, true},
      {"no folder", "", false, false},
      {"another machine", "/src/app", true, false},
  };
  for (const tc& c : cases) {
    endedWin w({});
    App& a = *w.s.a;
    a.pr.EndedOpen = true;
    hostPtr h = a.local();
    if (c.remote) h = testing::addRemote(a, "far", connReady);
    h->convs = {conv("a", 1, false, c.dir)};
    // Marked as known so that drawing does not start a read, whose empty answer would replace the
    // list set by hand.
    a.local()->convKnown = true;
    h->convKnown = true;
    w.frames();
    const std::string key = "e-" + h->name + "-claude-code-a";
    const auto items = w.menuOf(key);
    // Six items and two separators, the latter at positions 2 and 6.
    ASSERT_EQ(items.size(), 8u) << c.what;
    EXPECT_EQ(items[0].first, loc::EndedResume());
    EXPECT_EQ(items[1].first, loc::EndedArchive());
    EXPECT_EQ(items[3].first, loc::SessionCopyId());
    // Copying the directory needs only a folder and stays enabled for another machine, while
    // revealing also needs the local one.
    EXPECT_EQ(items[4].second, !c.dir.empty()) << c.what;
    EXPECT_EQ(items[5].second, c.reveal) << c.what;
    EXPECT_EQ(items[7].first, loc::EndedDelete());
  }
}

APP_TEST(Ended, DeleteAllAsksThenForgetsEach) {
  endedWin w({conv("a", 1, true), conv("b", 2, true), conv("c", 3)});
  w.load();
  const auto items = w.menuOf("section-archived");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].first, loc::EndedDeleteAll());
  w.win.h.menuChosen(1);
  w.frames();
  App& a = *w.s.a;
  ASSERT_TRUE(a.confirm.open);
  // Two, as the title counts the archived conversations and not "c", which is merely ended.
  EXPECT_EQ(a.confirm.title, loc::EndedDeleteAllTitle(2));
  EXPECT_TRUE(a.confirm.destroy);
  // The window draws just the sections and no dialog, so the confirmed action is called directly.
  a.confirm.run();
  ASSERT_EQ(a.local()->convs.size(), 1u);
  EXPECT_EQ(a.local()->convs[0].ID, "c");
  ASSERT_TRUE(w.s.until([&] { return w.log.count("conversation.forget") == 2; }));
}

APP_TEST(Ended, AFailedReadEmptiesTheListUntilTheGenerationMoves) {
  testing::quietDaemon daemon;
  testing::methodLog log([](const std::string&, const base::json::Value&) -> base::Result<base::json::Raw> {
    return base::Err("gone");
  });
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  App& a = *s.a;
  a.local()->cl = daemon.client();
  // Seeded with an old entry, so that an empty list afterwards proves the failure cleared it.
  a.local()->convs = {conv("a", 1)};
  a.askConversations();
  // The flag is set before askConversations returns, not when the answer comes.
  EXPECT_TRUE(a.local()->convAsked);
  ASSERT_TRUE(s.until([&] { return !a.local()->convAsked; }));
  EXPECT_TRUE(a.local()->convs.empty());
  EXPECT_TRUE(a.local()->convKnown);
  a.askConversations();
  EXPECT_EQ(log.count("conversations"), 1) << "known: not asked again";
}

}  // namespace
}  // namespace dravo::app
