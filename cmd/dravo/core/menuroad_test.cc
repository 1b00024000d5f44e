// The application menu as a person reaches it on an X server of the test's own, with openbox,
// the stand-in daemon and a real shell: the button beside the window's own buttons opens it,
// F10 opens it with its first menu highlighted, the arrows and Return choose About (the
// standard panel appears) and a layout (the daemon is asked to lay the session out anew). What is
// shown is read from the accessibility objects of the menus and the panel; what was asked,
// from the app methods and the daemon's verb log.

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/app.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/access.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

// An accessible as an assistive program reads it: role, name and whether it is the one
// highlighted, with its children.
struct seen {
  AtkRole role = ATK_ROLE_INVALID;
  std::string name;
  bool selected = false;
  std::vector<seen> children;
};

seen read(AtkObject* o, int depth) {
  seen s;
  s.role = atk_object_get_role(o);
  if (const char* n = atk_object_get_name(o)) s.name = n;
  AtkStateSet* st = atk_object_ref_state_set(o);
  s.selected = atk_state_set_contains_state(st, ATK_STATE_SELECTED);
  g_object_unref(st);
  // Menus are shallow; a deeper tree is not one.
  if (depth < 3) {
    for (int i = 0, n = atk_object_get_n_accessible_children(o); i < n; i++) {
      if (AtkObject* c = atk_object_ref_accessible_child(o, i)) {
        s.children.push_back(read(c, depth + 1));
        g_object_unref(c);
      }
    }
  }
  return s;
}

// The shown menus of the app, outermost first, as their accessibles give them: the menus are
// windows of their own, outside the main window's automation tree.
std::vector<seen> shownMenus() {
  return vexa::onMainValue<std::vector<seen>>([] {
    std::vector<seen> out;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
      GtkWidget* w = GTK_WIDGET(l->data);
      if (!gtk_widget_get_mapped(w) || gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_POPUP) continue;
      GtkWidget* menu = gtk_bin_get_child(GTK_BIN(w));
      if (menu == nullptr || !GTK_IS_MENU(menu)) continue;
      seen s = read(gtk_widget_get_accessible(menu), 0);
      // A submenu hangs from an item of another menu.
      GtkWidget* from = gtk_menu_get_attach_widget(GTK_MENU(menu));
      if (from != nullptr && GTK_IS_MENU_ITEM(from)) out.push_back(std::move(s));
      else out.insert(out.begin(), std::move(s));
    }
    g_list_free(tops);
    return out;
  });
}

// The items of a menu: names, the highlighted one starred.
std::string itemsOf(const seen& menu) {
  std::string out;
  for (const auto& c : menu.children) {
    if (c.role == ATK_ROLE_SEPARATOR) continue;
    out += (out.empty() ? "" : " | ") + std::string(c.selected ? "*" : "") + c.name;
  }
  return out;
}

// The names of the app's top-level dialogs, as the accessibility root lists them.
std::vector<std::string> dialogs() {
  return vexa::onMainValue<std::vector<std::string>>([] {
    std::vector<std::string> out;
    AtkObject* root = atk_get_root();
    for (int i = 0, n = root ? atk_object_get_n_accessible_children(root) : 0; i < n; i++) {
      AtkObject* c = atk_object_ref_accessible_child(root, i);
      if (c == nullptr) continue;
      AtkStateSet* st = atk_object_ref_state_set(c);
      const bool shown = atk_state_set_contains_state(st, ATK_STATE_SHOWING);
      g_object_unref(st);
      if (shown && atk_object_get_role(c) == ATK_ROLE_DIALOG && atk_object_get_name(c) != nullptr) {
        out.emplace_back(atk_object_get_name(c));
      }
      g_object_unref(c);
    }
    return out;
  });
}

bool menuOpen(size_t levels) { return shownMenus().size() == levels; }

TEST(Road, TheApplicationMenuOpensFromItsButtonAndByF10AndChoosesByKeys) {
  vexa::gtkb::testing::runOnDisplay("RoadAppMenu", true);
}
TEST(DesktopScenario, DISABLED_RoadAppMenu) {
  roadRun r;
  int rc = r.go([&](App& a) {
    std::string window = r.sized(a);
    const std::string app = ask<std::string>([] { return vexa::App().Name(); });
    const std::string buttonName = ask<std::string>([] { return locales::WindowMenu(); });
    const std::string topItems = app + " | Session | Edit | Pane | Layout | Workspace | View | Window";

    // The button sits beside the window's own buttons, named for assistive programs.
    vexa::platform::RectF button;
    ASSERT_TRUE(waitFor([&] { return (button = boundsOf(buttonName)).W > 0; }));
    const vexa::platform::RectF minimize = boundsOf(ask<std::string>([] { return locales::WindowMinimize(); }));
    EXPECT_LT(button.X, minimize.X);
    EXPECT_NEAR(button.Y, minimize.Y, 1);
    const auto role = vexa::onMainValue<int>([&] {
      for (const auto& n : automated.load()->AutomationTree().first.Nodes) {
        if (n.Label == buttonName) return static_cast<int>(n.Role);
      }
      return -1;
    });
    EXPECT_EQ(role, static_cast<int>(vexa::ui::Role::MenuButton) - 2) << "a menu button";

    // A click opens the eight menus; Escape closes them.
    ASSERT_TRUE(clickAt(window, button.X + button.W / 2, button.Y + button.H / 2));
    ASSERT_TRUE(waitFor([] { return menuOpen(1); }));
    auto menus = shownMenus();
    EXPECT_EQ(menus[0].role, ATK_ROLE_MENU);
    EXPECT_EQ(itemsOf(menus[0]), topItems);
    ASSERT_TRUE(press(window, "Escape"));
    ASSERT_TRUE(waitFor([] { return menuOpen(0); }));

    // F10 opens it with the first menu highlighted; Right opens it, Return chooses About,
    // and the standard panel shows, named after the app.
    ASSERT_TRUE(press(window, "F10"));
    ASSERT_TRUE(waitFor([&] { return menuOpen(1) && itemsOf(shownMenus()[0]) == "*" + topItems; }))
        << (shownMenus().empty() ? "no menu" : itemsOf(shownMenus()[0]));
    ASSERT_TRUE(run({"xdotool", "key", "Right"}).ok);
    ASSERT_TRUE(waitFor([] { return menuOpen(2); }));
    EXPECT_TRUE(itemsOf(shownMenus()[1]).starts_with("*About " + app)) << itemsOf(shownMenus()[1]);
    ASSERT_TRUE(run({"xdotool", "key", "Return"}).ok);
    ASSERT_TRUE(waitFor([&] {
      auto d = dialogs();
      return menuOpen(0) && std::find(d.begin(), d.end(), "About " + app) != d.end();
    })) << ::testing::PrintToString(dialogs());
    ASSERT_TRUE(run({"xdotool", "key", "Escape"}).ok);
    ASSERT_TRUE(waitFor([] { return dialogs().empty(); }));

    // A session; then the Layout menu by keys from the button: the master layout is asked
    // of the app's daemon client, which arranges the session at the daemon.
    std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const int arranged = r.sent.count("arrange ");
    const int states = r.verbCount("set-layout-state");
    button = boundsOf(buttonName);
    ASSERT_TRUE(clickAt(window, button.X + button.W / 2, button.Y + button.H / 2));
    ASSERT_TRUE(waitFor([] { return menuOpen(1); }));
    ASSERT_TRUE(run({"xdotool", "key", "Down", "Down", "Down", "Down", "Down", "Right"}).ok);
    ASSERT_TRUE(waitFor([] { return menuOpen(2); }));
    const std::string layouts = itemsOf(shownMenus()[1]);
    EXPECT_TRUE(itemsOf(shownMenus()[0]).find("*Layout") != std::string::npos) << itemsOf(shownMenus()[0]);
    const std::string tree = ask<std::string>([] { return actionTitle("layout.bsp"); });
    const std::string master = ask<std::string>([] { return actionTitle("layout.master"); });
    EXPECT_TRUE(layouts.starts_with("*" + tree + " | " + master)) << layouts;
    ASSERT_TRUE(run({"xdotool", "key", "Down", "Return"}).ok);
    ASSERT_TRUE(waitFor([&] { return r.sent.count("arrange ") > arranged; })) << ::testing::PrintToString(r.sent.sent());
    json asked = lastSent(r, "arrange");
    EXPECT_EQ(asked.value("op", ""), "mode") << asked.dump();
    EXPECT_EQ(asked.value("mode", ""), "master-stack") << asked.dump();
    EXPECT_EQ(asked.value("session", ""), session) << asked.dump();
    EXPECT_TRUE(waitFor([&] { return r.verbCount("set-layout-state") > states; }))
        << ::testing::PrintToString(verbs(r.log));
    EXPECT_TRUE(menuOpen(0));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
