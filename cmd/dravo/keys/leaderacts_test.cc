// kelvo's key-binding actions in the window as one table: for each action, with a selected
// session or none and its layout mode and panes, what it hands to the later parts, what it
// sends to the daemon, the toast, and whether the keyboard goes back to the pane.

#include "cmd/dravo/keys/leader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/window.h"
#include "internal/dravo/client/methods.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
using nlohmann::json;

// What the actions reach of the later parts.
struct acted : testing::recorder {
  bool help = false;

};

// Session s1 of n panes in a row, p1 to pn left to right, p2 focused when there is one.
proto::Session session(const std::string& mode, int n) {
  proto::Session s;
  s.ID = "s1";
  s.Dir = "/w";
  s.LayoutMode = mode;
  for (int i = 1; i <= n; ++i) {
    proto::Pane p;
    p.ID = "p" + std::to_string(i);
    p.Dir = s.Dir;
    s.Panes.push_back(p);
    if (i == 1) {
      s.Layout = std::make_shared<proto::Layout>();
      s.Layout->Pane = p.ID;
    } else {
      s.Layout = proto::Split(s.Layout, "p" + std::to_string(i - 1), p.ID, "right", 0.5);
    }
  }
  s.Focus = n >= 2 ? "p2" : "p1";
  return s;
}

// Rows name only the members they need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
APP_TEST(KeyActions, EveryActionReachesItsTarget) {
  testing::quietDaemon daemon;
  testing::methodLog log([](const std::string& method, const base::json::Value& params) -> base::Result<base::json::Raw> {
    if (method != "command") return base::json::Raw{};
    const std::string cmd = json::parse(*base::json::Marshal(params)).value("command", "");
    if (cmd == "resize_width_50") return base::Err(client::ErrNeedsTUI());
    if (cmd == "close_workspace") return base::Err(base::Error("no workspace 7"));
    return base::json::Raw{};
  });
  const std::string back = "hold focus";
  auto focusOn = [](const std::string& pane) { return json{"focus", {{"session", "s1"}, {"pane", pane}}}; };
  // An "arrange" request for s1's focused pane; mode and delta may be empty.
  auto arrangeS1 = [](const std::string& op, const std::string& mode = "", int delta = 0) {
    json p = {{"session", "s1"}, {"op", op}, {"pane", "p2"}};
    if (!mode.empty()) p["mode"] = mode;
    if (delta != 0) p["delta"] = delta;
    return json{"arrange", p};
  };

  struct row {
    std::string action;
    bool selected = true;
    std::string mode;
    int panes = 3;
    std::vector<std::string> calls;
    std::vector<json> methods;
    std::string toast;  // shown at once, or once the daemon answered
    std::function<void(App&)> check;
  };
  const row rows[] = {
      // Numbered actions, pane 0 being the tenth.
      {.action = "prefix_select_3", .methods = {focusOn("p3")}, .check = [](App& a) { EXPECT_EQ(a.focus["s1"], "p3"); }},
      {.action = "prefix_select_0", .panes = 10, .methods = {focusOn("p10")}},
      {.action = "prefix_select_4"},
      {.action = "prefix_select_1", .selected = false},
      {.action = "workspace_prefix_switch_3",
       .calls = {"hold switch"},
       .methods = {json{"workspace", {{"session", "s1"}, {"workspace", 3}}}}},
      {.action = "switch_workspace_2",
       .calls = {"hold switch"},
       .methods = {json{"workspace", {{"session", "s1"}, {"workspace", 2}}}}},
      {.action = "minimize_prefix_restore_2", .methods = {arrangeS1("restore", "", 2)}},
      {.action = "minimize_prefix_restore_all", .calls = {back}, .methods = {arrangeS1("restore")}},
      {.action = "workspace_prefix_move_4",
       .methods = {json{"workspace", {{"session", "s1"}, {"pane", "p2"}, {"workspace", 4}}}}},
      {.action = "workspace_prefix_move_4", .selected = false},
      // Snapping works on floating panes only.
      {.action = "snap_corner_2", .mode = "floating", .calls = {back}, .methods = {arrangeS1("snap", "top-right")}},
      {.action = "snap_corner_2", .mode = "bsp", .calls = {back}, .toast = loc::LayoutSnapNeedsFloating()},
      {.action = "snap_corner_4", .selected = false, .calls = {back}},
      {.action = "snap_left", .mode = "floating", .calls = {back}, .methods = {arrangeS1("snap", "left")}},
      {.action = "snap_left", .mode = "bsp", .calls = {back}, .methods = {focusOn("p1")}},
      // Layout actions become the app's.
      {.action = "cycle_layout", .calls = {back}, .methods = {arrangeS1("next")}},
      {.action = "scroll_cycle_width", .calls = {back}, .methods = {arrangeS1("scroll.width")}},
      {.action = "snap_fullscreen", .mode = "floating", .calls = {back}, .methods = {arrangeS1("snap", "full")}},
      {.action = "scroll_focus_right", .calls = {back}, .methods = {arrangeS1("scroll.right")}},
      // The window's own.
      {.action = "prefix_split_vertical", .calls = {"hold split", back}, .methods = {json{"split", {{"split", "p2"}, {"direction", "right"}, {"cols", 10}}}}},
      {.action = "next_window", .calls = {back}, .methods = {focusOn("p3")}},
      {.action = "terminal_focus_left", .calls = {back}, .methods = {focusOn("p1")}},
      // The palette asks every machine for its conversations as it opens.
      {.action = "prefix_workspace_switcher",
       .methods = {json{"conversations", nullptr}},
       .check = [](App& a) {
         EXPECT_TRUE(a.pal.open);
         EXPECT_EQ(a.pal.query, "workspace");
       }},
      // The window reads the daemon's state line as it opens, and is let go for the next row.
      {.action = "prefix_keybinds",
       .calls = {back},
       .methods = {json{"state", nullptr}},
       .check =
           [](App& a) {
             EXPECT_EQ(a.ss().page, "keyboard");
             if (a.setWin) std::exchange(a.setWin, nullptr)->Close();
           }},
      {.action = "prefix_agents_settings",
       .methods = {json{"state", nullptr}},
       .check =
           [](App& a) {
             EXPECT_EQ(a.ss().page, "agents");
             if (a.setWin) std::exchange(a.setWin, nullptr)->Close();
           }},
      {.action = "prefix_help", .check = [](App& a) { EXPECT_TRUE(a.help.open); }},
      // The cockpit opens and tells the daemon that no session is being looked at.
      {.action = "prefix_inbox", .calls = {"hold view"}, .methods = {json{"view", {{"id", ""}}}}},
      {.action = "set_note", .check = [](App& a) { EXPECT_TRUE(a.prompt && a.prompt->open); }},
      // Copy mode and hints need the pane's terminal, which these panes do not have.
      {.action = "prefix_selection", .check = [](App& a) { EXPECT_FALSE(a.cm); }},
      {.action = "hints", .check = [](App& a) { EXPECT_FALSE(a.cm); }},
      {.action = "window_prefix_cancel", .calls = {back}},
      {.action = "prefix_debug",
       .calls = {back},
       .check = [](App& a) {
         EXPECT_TRUE(a.dbg.on);
         EXPECT_TRUE(a.dbg.frames.empty());
         EXPECT_EQ(a.dbg.count, 0);
       }},
      {.action = "prefix_toggle_spotlight", .calls = {back}, .check = [](App& a) { EXPECT_TRUE(a.spotlight); }},
      {.action = "display_panes", .check = [](App& a) { EXPECT_TRUE(a.labelsShown()); }},
      {.action = "nest",
       .calls = {back},
       .toast = loc::KeysNest("Ctrl+B", "F12"),
       .check = [](App& a) { EXPECT_TRUE(a.nest); }},
      // Everything else is the daemon's.
      {.action = "resize_width_50",
       .calls = {back},
       .methods = {json{"command", {{"session", "s1"}, {"command", "resize_width_50"}}}},
       .toast = loc::KeysNeedTui()},
      {.action = "close_workspace",
       .calls = {back},
       .methods = {json{"command", {{"session", "s1"}, {"command", "close_workspace"}}}},
       .toast = "no workspace 7"},
      {.action = "last_workspace", .calls = {back}, .methods = {json{"command", {{"session", "s1"}, {"command", "last_workspace"}}}}},
      {.action = "resize_width_50", .selected = false},
  };
  EXPECT_EQ(loc::KeysNeedTui(), "Open this session in the kelvo TUI to use this key.");
  for (const auto& r : rows) {
    SCOPED_TRACE(r.action + (r.selected ? " with s1 " : " without a session ") + r.mode);
    appDeps d;
    d.method = log.fn();
    testing::scene s(std::move(d), std::make_unique<acted>());
    s.a->local()->cl = daemon.client();
    s.a->local()->conn = connReady;
    s.a->st.Sessions = {session(r.mode, r.panes)};
    s.a->selected = r.selected ? "s1" : "";
    s.a->loadKeys();
    log.clear();

    s.a->runKeyAction(r.action);
    EXPECT_EQ(s.rec->calls(), r.calls);
    if (!r.toast.empty()) {
      ASSERT_TRUE(s.until([&] { return !s.a->pendingToast.empty(); }));
    }
    // (Answers the stand-in's empty replies get wrong come later and are not looked at.)
    EXPECT_EQ(s.a->pendingToast.last(), r.toast);
    if (!r.methods.empty()) {
      ASSERT_TRUE(s.until([&] { return log.sent().size() >= r.methods.size(); }));
    }
    EXPECT_EQ(testing::sentRequests(log.sent()), testing::sortedRequests(r.methods));
    if (r.check) r.check(*s.a);
  }
}
#pragma GCC diagnostic pop

TEST(KeyActions, TablesAndNumbers) {
  struct digits {
    std::string action, prefix;
    std::optional<int> want;
  } rows[] = {
      {"prefix_select_3", "prefix_select_", 3},   {"prefix_select_0", "prefix_select_", 0},
      {"prefix_select_12", "prefix_select_", 12}, {"prefix_select_", "prefix_select_", std::nullopt},
      {"prefix_select_x", "prefix_select_", std::nullopt}, {"prefix_select_3a", "prefix_select_", std::nullopt},
      {"switch_workspace_2", "prefix_select_", std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(digitOf(r.action, r.prefix), r.want) << r.action;

  EXPECT_EQ(nativeActions().size(), 109u);
  // The window runs every layout action itself, so the card lists them all.
  for (const auto& [action, id] : layoutKeys()) EXPECT_TRUE(nativeActions().contains(action)) << action;
  EXPECT_EQ(layoutKeys().size(), 22u);
  EXPECT_TRUE(listedAction("resize_height_50"));
  EXPECT_FALSE(listedAction("prefix_detach"));
  EXPECT_EQ(keysTitle("window"), loc::KeysMenuWindow());
  EXPECT_EQ(keysTitle("labels"), loc::KeysMenuPrefix());
}

}  // namespace
}  // namespace dravo::app
