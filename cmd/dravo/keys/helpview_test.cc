// The key-binding help: its rows from kelvo's leader menus, the agent keys and the action
// table; the key caps, the window's words and the highlight; and the overlay on a headless
// window: one or two columns by width and rows, the search, and Escape giving the keyboard
// back.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/keys/helpview.h"
#include "cmd/dravo/keys/leader.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/actions/actions.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;

class keysSeam : public testing::recorder {};

// The cockpit's chords as the help lists them: every one, in the table's order.
std::vector<helpRow> chordRows() {
  std::vector<helpRow> out;
  for (const chord& ch : ckChords()) out.push_back({loc::KeysAgentsGroup(), chordName(ch.id), chordWords(ch.id)});
  return out;
}

struct helpScene {
  helpScene() : s({}, std::make_unique<keysSeam>()) { seam = static_cast<keysSeam*>(s.rec); }
  App& a() { return *s.a; }
  // Unbinds every app shortcut but the given ones.
  void onlyShortcuts(const std::vector<std::string>& keep) {
    for (const auto& act : actions::All) {
      if (std::find(keep.begin(), keep.end(), act.ID) == keep.end()) a().set.Shortcuts[std::string(act.ID)] = "";
    }
  }
  void writeKelvo(const std::string& text) {
    std::string dir = s.tmp.path() + "/cfg/kelvo";
    ASSERT_TRUE(base::MkdirAll(dir, 0700));
    ASSERT_TRUE(base::WriteFile(dir + "/config.toml", text));
  }
  testing::scene s;
  keysSeam* seam = nullptr;
};

// The first row doing what, among those whose keys start with lead.
const helpRow* rowDoing(const std::vector<helpRow>& rows, const std::string& what, const std::string& lead = "") {
  for (const auto& r : rows) {
    if (r.what == what && r.keys.starts_with(lead)) return &r;
  }
  return nullptr;
}

TEST(HelpRows, LeaderMenusComeFirstThenTheAgentsThenTheAppShortcuts) {
  helpScene f;
  auto rows = f.a().helpRows();
  ASSERT_FALSE(rows.empty());

  // Split right and split down: the leader key, a space and the key; the window's own
  // words; right listed first.
  const helpRow* right = rowDoing(rows, loc::ActionSplitRight());
  const helpRow* down = rowDoing(rows, loc::ActionSplitDown());
  ASSERT_NE(right, nullptr);
  ASSERT_NE(down, nullptr);
  EXPECT_TRUE(right->keys.starts_with("Ctrl+B ")) << right->keys;
  EXPECT_LT(right, down);
  EXPECT_EQ(right->group, down->group);
  // A sub-menu says so.
  const helpRow* window = rowDoing(rows, loc::KeysMenuWindow() + " …");
  ASSERT_NE(window, nullptr);
  // The tape and debug keys run their actions here: no menu opens, so none is promised.
  for (const char* keys : {"Ctrl+B T", "Ctrl+B D"}) {
    auto r = std::find_if(rows.begin(), rows.end(), [&](const helpRow& h) { return h.keys == keys; });
    ASSERT_NE(r, rows.end()) << keys;
    EXPECT_FALSE(r->what.ends_with(" …")) << keys << ": " << r->what;
  }
  // The window menu's rows are led by the key that opens it.
  const helpRow* newPane = rowDoing(rows, loc::ActionNewPane(), window->keys + " ");
  ASSERT_NE(newPane, nullptr);
  EXPECT_EQ(newPane->group, loc::KeysMenuPrefix() + " · " + loc::KeysMenuWindow());

  // Bindings the window neither performs nor forwards stay out: detaching, quitting and
  // kelvo's launcher are kelvo's own.
  size_t leaderRows = 0;
  while (leaderRows < rows.size() && rows[leaderRows].group != loc::KeysAgentsGroup()) leaderRows++;
  for (size_t i = 0; i < leaderRows; i++) {
    for (const char* own : {"Ctrl+B d", "Ctrl+B q", "Ctrl+B a"}) EXPECT_NE(rows[i].keys, own) << rows[i].what;
  }
  EXPECT_NE(std::find_if(rows.begin(), rows.begin() + static_cast<long>(leaderRows),
                         [](const helpRow& r) { return r.keys == "Ctrl+B ?"; }),
            rows.begin() + static_cast<long>(leaderRows))
      << "the help's own key is listed";

  // Then the agents with the list's chords, then the app's shortcuts in table order.
  const size_t agentRows = 3 + chordRows().size();
  ASSERT_LT(leaderRows + agentRows, rows.size());
  EXPECT_EQ(rows[leaderRows], (helpRow{loc::KeysAgentsGroup(), loc::CockpitHintTypeKey(), loc::KeysTypeToReply()}));
  EXPECT_EQ(rows[leaderRows + 1].keys, "↑ ↓ Home End Tab");
  EXPECT_EQ(rows[leaderRows + 2].what, loc::CockpitOpenPane());
  for (size_t i = 3; i < agentRows; i++) EXPECT_EQ(rows[leaderRows + i], chordRows()[i - 3]);
  EXPECT_EQ(rows[leaderRows + agentRows].group, "dravo · " + loc::MenuApp());
  EXPECT_EQ(rows[leaderRows + agentRows].what, "Settings");
  EXPECT_EQ(rows[leaderRows + agentRows].keys, f.a().keys("settings.open"));
  const helpRow* close = rowDoing(rows, loc::PaneClose(), f.a().keys("pane.close"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->group, "dravo · " + loc::MenuSession());
}

TEST(HelpRows, WithoutKelvoKeysOnlyTheAgentsAndTheAppShortcuts) {
  helpScene f;
  f.a().set.KelvoKeys = false;
  f.onlyShortcuts({"pane.split.right", "pane.split.down", "pane.close"});
  std::vector<helpRow> want = {
      {loc::KeysAgentsGroup(), loc::CockpitHintTypeKey(), loc::KeysTypeToReply()},
      {loc::KeysAgentsGroup(), "↑ ↓ Home End Tab", loc::KeysListMove()},
      {loc::KeysAgentsGroup(), "↵", loc::CockpitOpenPane()},
  };
  for (const helpRow& r : chordRows()) want.push_back(r);
  // The list's chords, then those of the board and of the comparison.
  ASSERT_EQ(chordRows().size(), 18u);
  EXPECT_EQ(chordRows()[3], (helpRow{loc::KeysAgentsGroup(), "Super+S", loc::CockpitSettle()}));
  EXPECT_EQ(chordRows()[9].keys, "Alt+[");
  EXPECT_EQ(chordRows()[12], (helpRow{loc::KeysAgentsGroup(), "Super+E", loc::KeysGiveCard()}));
  EXPECT_EQ(chordRows()[16], (helpRow{loc::KeysAgentsGroup(), "Alt+Super+J", loc::CompareJudge()}));
  for (const helpRow& r : std::vector<helpRow>{
                                  {"dravo · " + loc::MenuSession(), f.a().keys("pane.close"), loc::PaneClose()},
                                  {"dravo · " + loc::MenuPane(), f.a().keys("pane.split.right"),
                                   loc::ActionSplitRight()},
                                  {"dravo · " + loc::MenuPane(), f.a().keys("pane.split.down"),
                                   loc::ActionSplitDown()},
                              }) {
    want.push_back(r);
  }
  EXPECT_EQ(f.a().helpRows(), want);
}

TEST(HelpRows, AMenuWhoseKeyIsUnboundIsLeftOut) {
  helpScene f;
  auto before = f.a().helpRows();
  const std::string menu = loc::KeysMenuPrefix() + " · " + loc::KeysMenuWindow();
  auto inMenu = [](const std::vector<helpRow>& rows, const std::string& group) {
    return std::count_if(rows.begin(), rows.end(), [&](const helpRow& r) { return r.group == group; });
  };
  ASSERT_GT(inMenu(before, menu), 0);
  f.writeKelvo("[keybindings.prefix_mode]\nprefix_window = []\n");
  auto after = f.a().helpRows();
  EXPECT_EQ(f.a().tk.err, "");
  EXPECT_EQ(inMenu(after, menu), 0);
  EXPECT_EQ(rowDoing(after, loc::KeysMenuWindow() + " …"), nullptr);
  EXPECT_NE(rowDoing(after, loc::ActionSplitRight()), nullptr);
}

TEST(HelpWords, KeyCapsWordsAndHighlight) {
  struct cap {
    std::string keys, shown;
  };
  for (const cap& c : std::vector<cap>{{"Ctrl+B h/l", "Ctrl+B h or l"},
                                       {"h/l", "h or l"},
                                       {"h/←", "h or ←"},
                                       {"Ctrl+B ↑/↓", "Ctrl+B ↑ or ↓"},
                                       {"Ctrl+B ←←/", "Ctrl+B ←←/"},
                                       {"Ctrl+B h/ll", "Ctrl+B h/ll"},
                                       {"Ctrl+B hxl", "Ctrl+B hxl"},
                                       {"⌘D", "⌘D"}}) {
    EXPECT_EQ(keyCap(c.keys), c.shown) << c.keys;
  }

  struct word {
    std::string action, description, shown;
  };
  for (const word& w : std::vector<word>{
           {"split_vertical", "Split vertically", loc::ActionSplitRight()},
           {"prefix_close_window", "Kill the window", loc::PaneClose()},
           {"minimize_prefix_restore_1", "Restore (1-9)", loc::KeysRestorePane() + " (1-9)"},
           {"minimize_prefix_restore_1", "(1-9) restore", loc::KeysRestorePane()},
           {"prefix_detach", "Detach the client", "Detach the client"},
       }) {
    EXPECT_EQ(paneWords("x", w.description, false, w.action), w.shown) << w.action << " " << w.description;
  }

  palette pal;
  pal.accent = ui::Hex("#3366ff");
  auto spans = helpSpans("Split Down", "down", pal);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].Text, "Split ");
  EXPECT_EQ(spans[1].Text, "Down");
  EXPECT_EQ(spans[1].Weight, 650);
  EXPECT_EQ(spans[1].Color, pal.accent);
  EXPECT_EQ(spans[2].Text, "");
  // A fuzzy-only match, and no query, show no highlight.
  EXPECT_EQ(helpSpans("Split Down", "sd", pal).size(), 1u);
  EXPECT_EQ(helpSpans("Split Down", "", pal).size(), 1u);
}

// The overlay on a headless window of a width.
struct shown {
  explicit shown(float w, float h = 900) : win([this](ui::Context& c) { build(c); }, w, h) {
    f.a().help.open = true;
  }
  void build(ui::Context& c) {
    App& a = f.a();
    a.helpView(c, lookFor(c)->pal);
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; i++) {
      win.clock.Advance(16ms);
      win.frame();
    }
  }
  void texts(ui::node* n, std::vector<ui::node*>& out) {
    if (n->ls.kind == ui::kindText) out.push_back(n);
    for (ui::node* k = n->first; k; k = k->next) texts(k, out);
  }
  ui::node* text(const std::string& s) {
    std::vector<ui::node*> all;
    texts(win.rt.c.root, all);
    for (ui::node* n : all) {
      if (n->ls.text == s) return n;
    }
    return nullptr;
  }
  // What the shown rows do, in order, and how many spans each has (3 with a highlight).
  std::vector<std::pair<std::string, size_t>> described() {
    std::vector<ui::node*> all;
    texts(win.rt.c.root, all);
    std::vector<std::pair<std::string, size_t>> out;
    for (ui::node* n : all) {
      if (!n->spans.empty()) out.emplace_back(n->ls.text, n->spans.size());
    }
    return out;
  }
  // The left edges of the group titles: one per column.
  std::set<int> columns(const std::vector<std::string>& titles) {
    std::set<int> xs;
    for (const auto& t : titles) {
      if (ui::node* n = text(t)) xs.insert(static_cast<int>(n->st->x));
    }
    return xs;
  }
  helpScene f;
  ui::testing::window win;
};

const std::vector<std::string> someShortcuts = {"session.new", "session.newHome", "project.open", "palette.open",
                                                "session.rename", "pane.new",   "pane.split.right",
                                                "pane.split.down", "pane.next", "pane.previous"};
const std::vector<std::string> shortcutGroups = {"dravo · Agents", "dravo · Session", "dravo · Pane"};

TEST(HelpView, TwoColumnsFrom1440PointsWideAnd13Rows) {
  struct row {
    float width;
    size_t shortcuts;  // of someShortcuts and then the find actions
    size_t columns;
  };
  // The cockpit's rows alone are more than 13, and their keys hold Super as the app's do: the
  // app's shortcuts take Control keys here, which the query "ctrl" keeps by their key caps,
  // so that they alone are counted.
  std::vector<std::string> thirteen = someShortcuts;
  for (const char* id : {"find.open", "find.next", "find.previous"}) thirteen.push_back(id);
  const std::vector<std::string> groups = {"dravo · " + loc::MenuSession(), "dravo · " + loc::MenuEdit(),
                                           "dravo · " + loc::MenuPane()};
  for (const row& r : std::vector<row>{{1440, 13, 2}, {1600, 13, 2}, {1439, 13, 1}, {1440, 12, 1}, {900, 13, 1}}) {
    shown v(r.width);
    v.f.a().set.KelvoKeys = false;
    const std::vector<std::string> kept(thirteen.begin(), thirteen.begin() + static_cast<long>(r.shortcuts));
    v.f.onlyShortcuts(kept);
    for (size_t i = 0; i < kept.size(); i++) v.f.a().set.Shortcuts[kept[i]] = std::string("Ctrl+") + char('A' + i);
    v.frames();
    v.f.a().help.query = "ctrl";
    v.frames();
    ASSERT_NE(v.text(loc::HelpFooter()), nullptr) << r.width;
    EXPECT_NE(v.text(std::to_string(r.shortcuts)), nullptr) << r.width << " " << r.shortcuts;
    EXPECT_EQ(v.columns(groups).size(), r.columns) << r.width << " " << r.shortcuts;
  }
}

TEST(HelpView, TheSearchKeepsMatchingWordsKeysAndGroups) {
  struct row {
    std::string query;
    std::vector<std::pair<std::string, size_t>> kept;  // what the rows do, in order, and their spans
  };
  const std::vector<row> table = {
      // Fuzzily in what a key does, marked where the whole query occurs.
      {"splt", {{loc::ActionSplitRight(), 1}, {loc::ActionSplitDown(), 1}}},
      {"split", {{loc::ActionSplitRight(), 3}, {loc::ActionSplitDown(), 3}}},
      // Part of the key text, in any case.
      {"Alt+]", {{loc::KeysTabNext(), 1}}},
      // A word of a group's title keeps all of that group.
      {"  Session ", {{loc::ActionNewSession(), 3}, {loc::PaneClose(), 1}}},
      {"zzqqxx", {}},
  };
  for (const row& r : table) {
    shown v(1440);
    v.f.a().set.KelvoKeys = false;
    v.f.onlyShortcuts({"session.new", "pane.close", "pane.split.right", "pane.split.down"});
    v.frames();
    ASSERT_NE(v.text("25"), nullptr) << "the cockpit's 21 rows and the four shortcuts";
    v.f.a().help.query = r.query;
    v.frames();
    EXPECT_EQ(v.described(), r.kept) << r.query;
    EXPECT_NE(v.text(std::to_string(r.kept.size())), nullptr) << r.query;
    if (r.kept.empty()) EXPECT_NE(v.text(loc::PaletteNoMatches()), nullptr) << r.query;
    else EXPECT_EQ(v.text(loc::PaletteNoMatches()), nullptr) << r.query;
  }
}

TEST(HelpView, EscapeClosesItAndGivesTheKeyboardBack) {
  shown v(1200);
  v.frames();
  ASSERT_NE(v.text(loc::HelpFooter()), nullptr);
  EXPECT_EQ(v.f.seam->count("hold focus"), 0);
  v.win.key(ui::KeyEscape);
  v.frames();
  EXPECT_FALSE(v.f.a().help.open);
  EXPECT_EQ(v.f.seam->count("hold focus"), 1);
  EXPECT_EQ(v.text(loc::HelpFooter()), nullptr);
  v.frames();
  EXPECT_EQ(v.f.seam->count("hold focus"), 1);
}

}  // namespace
}  // namespace dravo::app
