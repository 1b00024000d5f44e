// The palette's commands: the app's actions with their keys, words and danger, kelvo's own
// actions, the settings pages, the daemon restart, a session per project, the entries of
// another machine, the browser entry of a typed address, and what each kind runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/config/actions.h"
#include "internal/dravo/actions/actions.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

// This machine with a project and a session, and another machine with its own.
struct cmdScene {
  explicit cmdScene(appDeps d = {}) : s(std::move(d), std::make_unique<testing::recorder>()) {
    App& a = *s.a;
    auto far = std::make_shared<host>();
    far->name = "far";
    far->rep.Addr = "10.0.0.2";
    a.hosts.push_back(far);
    proto::Project web, away;
    web.ID = "p1";
    web.Name = "web";
    web.Dir = s.tmp.path() + "/home/code";
    away.ID = "p2";
    away.Name = "away";
    away.Dir = "/srv/app";
    a.st.Projects = {web, away};
    a.owner["p2"] = far;
    proto::Session s1, s2;
    s1.ID = "s1";
    s1.Project = "p1";
    s2.ID = "s2";
    s2.Project = "p2";
    a.st.Sessions = {s1, s2};
    a.owner["s2"] = far;
    a.selected = "s1";
    a.loadKeys();  // kelvo's defaults: the leader is ctrl+b
  }
  const paletteItem* titled(const std::vector<paletteItem>& items, const std::string& title) {
    auto it = std::find_if(items.begin(), items.end(), [&](const paletteItem& i) { return i.title == title; });
    return it == items.end() ? nullptr : &*it;
  }
  // The entry of an app action, found by its English title, which its words begin with.
  const paletteItem* action(const std::vector<paletteItem>& items, std::string_view id) {
    const std::string lead = std::string(actions::Find(id)->Title) + " ";
    auto it = std::find_if(items.begin(), items.end(), [&](const paletteItem& i) { return i.words.starts_with(lead); });
    return it == items.end() ? nullptr : &*it;
  }
  size_t at(const std::vector<paletteItem>& items, const std::string& title) {
    return static_cast<size_t>(
        std::find_if(items.begin(), items.end(), [&](const paletteItem& i) { return i.title == title; }) -
        items.begin());
  }
  testing::scene s;
};

APP_TEST(PaletteCommands, AppActions) {
  cmdScene sc;
  App& a = *sc.s.a;
  a.set.Shortcuts["pane.new"] = "";
  a.set.Shortcuts["pane.split.right"] = "CmdOrCtrl+Alt+R";
  const std::vector<paletteItem> items = a.commandItems();

  EXPECT_EQ(sc.action(items, "palette.open"), nullptr);
  EXPECT_EQ(sc.action(items, "pane.restart"), nullptr);

  const paletteItem* settings = sc.action(items, "settings.open");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->title, "Settings") << "without its ellipsis";
  EXPECT_EQ(settings->keys[0], actions::Label("CmdOrCtrl+,"));
  EXPECT_EQ(settings->keys[1], a.prefixKeys("prefix_settings"));
  EXPECT_NE(settings->keys[1], "");
  EXPECT_EQ(settings->words, "Settings… preferences options config configure prefix_settings " +
                                 std::string(kelvo::config::ActionDescriptionOf("prefix_settings")));

  struct row {
    std::string id, title, appKey, leaderKey;
  };
  const row rows[] = {
      {"pane.new", "New pane", "", "Ctrl+B c"},  // its shortcut unset by the person
      {"pane.split.right", "Split right", actions::Label("CmdOrCtrl+Alt+R"), a.prefixKeys("prefix_split_vertical")},
      {"layout.bsp", "Split tree layout", "", ""},
      {"pane.close", loc::PaneClose(), actions::Label("CmdOrCtrl+W"), a.prefixKeys("prefix_close_window")},
      {"text.bigger", loc::PaletteTextBigger(), actions::Label("CmdOrCtrl+="), ""},
      {"workspace.3", "Go to workspace 3", actions::Label("Ctrl+3"), a.prefixKeys("workspace_prefix_switch_3")},
  };
  for (const row& r : rows) {
    const paletteItem* it = sc.action(items, r.id);
    ASSERT_NE(it, nullptr) << r.id;
    EXPECT_EQ(it->title, r.title) << r.id;
    EXPECT_EQ(it->keys[0], r.appKey) << r.id;
    EXPECT_EQ(it->keys[1], r.leaderKey) << r.id;
    EXPECT_FALSE(it->danger) << r.id;
  }

  // The destructive ones come last, in table order.
  ASSERT_GE(items.size(), 2u);
  EXPECT_EQ(items[items.size() - 2].words.substr(0, 10), "Quit and e");
  EXPECT_EQ(items.back().words.substr(0, 14), "Close session ");
  EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const paletteItem& i) { return i.danger; }), 2);
  paletteItem chosen = *sc.action(items, "host.add");
  chosen.run();
  EXPECT_EQ(a.ss().page, "hosts");
  EXPECT_NE(a.setWin, nullptr);
}

TEST(PaletteCommands, TheOtherEntriesInTheirOrder) {
  cmdScene sc;
  App& a = *sc.s.a;
  std::vector<paletteItem> items = a.commandItems();
  const std::string viaTui = loc::PaletteViaTui();
  EXPECT_NE(sc.titled(items, loc::PaletteMinimizePane()), nullptr);
  EXPECT_EQ(sc.titled(items, loc::PaletteCloseWorkspace()), nullptr) << "the selected session runs no TUI";

  const paletteItem* keyboard = sc.titled(items, loc::PaletteSettingsPage("Keyboard"));
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->keys[1], "Ctrl+B k");
  EXPECT_EQ(sc.titled(items, loc::PaletteSettingsPage("General"))->words,
            "settings preferences general preferences startup");
  const paletteItem* restart = sc.titled(items, loc::PaletteRestartService());
  ASSERT_NE(restart, nullptr);
  EXPECT_EQ(restart->detail, loc::PaletteRestartServiceDetail());
  EXPECT_EQ(sc.titled(items, loc::NewSessionIn("web"))->detail, "~/code");
  EXPECT_EQ(sc.titled(items, loc::NewSessionIn("away"))->detail, "far · " + a.hosts[1]->shortDir("/srv/app"));
  for (const std::string& t : {loc::NewSessionIn("far"), loc::PickerTitle("far"), loc::HostReconnectTo("far"),
                               loc::NewPaneOn("far")}) {
    const paletteItem* it = sc.titled(items, t);
    ASSERT_NE(it, nullptr) << t;
    EXPECT_EQ(it->detail, "10.0.0.2") << t;
    EXPECT_EQ(it->words, t) << t;
  }
  // Build order: kelvo's own actions, the pages, the restart, the projects, the other
  // machine, adding a machine; then the destructive app actions.
  const std::vector<std::string> order = {loc::PaletteMinimizePane(),   loc::PaletteSettingsPage("General"),
                                          loc::PaletteRestartService(), loc::NewSessionIn("web"),
                                          loc::NewSessionIn("far"),     loc::NewPaneOn("far"),
                                          loc::MachineAdd()};
  for (size_t i = 1; i < order.size(); ++i) EXPECT_LT(sc.at(items, order[i - 1]), sc.at(items, order[i])) << order[i];
  EXPECT_EQ(sc.at(items, loc::MachineAdd()), items.size() - 3);

  // The TUI's own actions in a session that runs it; no new pane here from a remote session.
  a.editSession("s1")->TUI = true;
  items = a.commandItems();
  ASSERT_NE(sc.titled(items, loc::PaletteLastWorkspace()), nullptr);
  EXPECT_EQ(sc.titled(items, loc::PaletteLastWorkspace())->detail, viaTui);
  a.selected = "s2";
  items = a.commandItems();
  EXPECT_EQ(sc.titled(items, loc::NewPaneOn("far")), nullptr);
  EXPECT_EQ(sc.titled(items, loc::PaletteLastWorkspace()), nullptr);
  // With this machine alone: no machine's entries, adding one still offered.
  a.hosts.resize(1);
  items = a.commandItems();
  EXPECT_EQ(sc.titled(items, loc::PickerTitle("far")), nullptr);
  EXPECT_NE(sc.titled(items, loc::MachineAdd()), nullptr);
}

TEST(PaletteCommands, ATypedAddressOpensInTheBrowserFirst) {
  testing::quietDaemon daemon;
  testing::methodLog log;
  appDeps d;
  d.method = log.fn();
  cmdScene sc(std::move(d));
  App& a = *sc.s.a;
  a.local()->cl = daemon.client();
  // The pane gets the address the field would load, not the typed text, which the pane
  // would refuse from the session's state.
  struct row {
    const char *typed, *url;
  } rows[] = {{"  example.com ", "https://example.com"}, {"localhost:3000", "http://localhost:3000"}};
  std::vector<paletteItem> ranked;
  for (const row& r : rows) {
    a.pal.query = r.typed;
    ranked = a.paletteRanked();
    ASSERT_FALSE(ranked.empty()) << r.typed;
    EXPECT_EQ(ranked[0].title, loc::PaletteOpenInBrowser()) << r.typed;
    EXPECT_TRUE(ranked[0].top);
    EXPECT_EQ(ranked[0].detail, r.url);
    ranked[0].run();
    // A browser pane splits off the session with that address.
    const std::string want = std::string(R"("url":")") + r.url + "\"";
    EXPECT_TRUE(sc.s.until([&] {
      for (const std::string& line : log.sent()) {
        if (line.starts_with("split ") && line.find(want) != std::string::npos) return true;
      }
      return false;
    })) << r.typed << " " << ::testing::PrintToString(log.sent());
  }
  a.selected.clear();
  ranked = a.paletteRanked();
  EXPECT_TRUE(ranked.empty() || ranked[0].title != loc::PaletteOpenInBrowser()) << "no session, no browser pane";
}

APP_TEST(PaletteCommands, WhatTheEntriesRun) {
  testing::quietDaemon daemon;
  testing::methodLog log;
  appDeps d;
  d.method = log.fn();
  cmdScene sc(std::move(d));
  App& a = *sc.s.a;
  a.local()->cl = daemon.client();
  const hostPtr far = a.hostNamed("far");
  far->conn = connFailed;
  far->err = "down";
  const std::vector<paletteItem> items = a.commandItems();
  struct row {
    std::string title, note;
    std::function<bool()> done;  // in place of a note
  };
  const row rows[] = {
      // kelvo's action, for the selected session
      {loc::PaletteMinimizePane(), "",
       [&] { return sc.s.until([&] { return log.count(R"(arrange {"op":"minimize","session":"s1"})") == 1; }); }},
      {loc::PaletteSettingsPage("Keyboard"), "", [&] { return a.ss().page == "keyboard"; }},
      // The machine is not connected: the picker says so and stays closed.
      {loc::PickerTitle("far"), "", [&] { return !a.picker.open && a.pendingToast.last() == loc::HostNotConnected("far"); }},
      {loc::HostReconnectTo("far"), "", [&] { return far->conn == connConnecting && far->err.empty(); }},
      {loc::MachineAdd(), "", [&] { return a.ss().page == "hosts"; }},
  };
  for (const row& r : rows) {
    const paletteItem* it = sc.titled(items, r.title);
    ASSERT_NE(it, nullptr) << r.title;
    it->run();
    if (r.done) {
      EXPECT_TRUE(r.done()) << r.title;
    } else {
      EXPECT_EQ(sc.s.rec->count(r.note), 1) << r.title;
    }
  }
  // Every pair names an app action that exists, or a title of its own.
  EXPECT_EQ(keyRows().size(), 46u + 18u);
  for (const auto& r : keyRows()) {
    EXPECT_TRUE(r.nuvi.empty() ? static_cast<bool>(r.title) : actions::Find(r.nuvi) != nullptr) << r.action;
  }
}

}  // namespace
}  // namespace dravo::app
