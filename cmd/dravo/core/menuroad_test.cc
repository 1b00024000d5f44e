// The application menu as a person reaches it on an X server of the test's own, with openbox,
// the stand-in daemon and a real shell: the button beside the window's own buttons opens it,
// F10 opens it with its first menu highlighted, the arrows and Return choose About (the
// standard panel appears, with the app's icon, name and version) and a layout (the daemon is
// asked to lay the session out anew); the Edit menu's items act on a terminal pane and on the
// viewer's editor as their keys do; Restart pane is greyed, saying why. What is shown is read
// from the accessibility objects of the menus and the panel, and the panel's icon from the
// screen's pixels; what was asked, from the app methods and the daemon's verb log.

#include <atk/atk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/app.h"
#include "vexa/internal/l10n/l10n.h"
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

// The about panel as an assistive program reads it: the texts it shows and where its images
// are on the screen.
struct panelSeen {
  std::vector<std::string> texts;
  std::vector<std::array<int, 4>> images;  // x, y, width, height
};
void collect(AtkObject* o, panelSeen& out, int depth) {
  const AtkRole role = atk_object_get_role(o);
  if (role == ATK_ROLE_LABEL) {
    if (const char* n = atk_object_get_name(o)) out.texts.emplace_back(n);
  }
  if ((role == ATK_ROLE_ICON || role == ATK_ROLE_IMAGE) && ATK_IS_COMPONENT(o)) {
    gint x = 0, y = 0, w = 0, h = 0;
    atk_component_get_extents(ATK_COMPONENT(o), &x, &y, &w, &h, ATK_XY_SCREEN);
    AtkStateSet* st = atk_object_ref_state_set(o);
    if (atk_state_set_contains_state(st, ATK_STATE_SHOWING) && w > 0 && h > 0) out.images.push_back({x, y, w, h});
    g_object_unref(st);
  }
  if (depth > 12) return;
  for (int i = 0, n = atk_object_get_n_accessible_children(o); i < n; i++) {
    if (AtkObject* c = atk_object_ref_accessible_child(o, i)) {
      collect(c, out, depth + 1);
      g_object_unref(c);
    }
  }
}
panelSeen panelNamed(const std::string& title) {
  return vexa::onMainValue<panelSeen>([&] {
    panelSeen out;
    AtkObject* root = atk_get_root();
    for (int i = 0, n = root ? atk_object_get_n_accessible_children(root) : 0; i < n; i++) {
      AtkObject* c = atk_object_ref_accessible_child(root, i);
      if (c == nullptr) continue;
      const char* name = atk_object_get_name(c);
      if (atk_object_get_role(c) == ATK_ROLE_DIALOG && name != nullptr && title == name) collect(c, out, 0);
      g_object_unref(c);
    }
    return out;
  });
}

// How many pixels of the screen's rectangle are near the colour.
int pixelsNear(const std::array<int, 4>& r, std::array<int, 3> colour) {
  auto got = run({"import", "-window", "root", "-crop",
                  std::to_string(r[2]) + "x" + std::to_string(r[3]) + "+" + std::to_string(r[0]) + "+" +
                      std::to_string(r[1]),
                  "-depth", "8", "rgb:-"});
  int n = 0;
  for (size_t i = 0; i + 2 < got.out.size(); i += 3) {
    int d = 0;
    for (int k = 0; k < 3; k++) d = std::max(d, std::abs(static_cast<uint8_t>(got.out[i + k]) - colour[k]));
    if (d <= 12) n++;
  }
  return n;
}

// An item of the shown menus as an assistive program finds it: whether it can be chosen, its
// description (the tooltip) and the middle of its place on the screen.
struct itemSeen {
  bool found = false, sensitive = false;
  std::string description;
  int x = 0, y = 0;
};
itemSeen itemNamed(const std::string& name) {
  return vexa::onMainValue<itemSeen>([&] {
    itemSeen out;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr && !out.found; l = l->next) {
      GtkWidget* w = GTK_WIDGET(l->data);
      if (!gtk_widget_get_mapped(w) || gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_POPUP) continue;
      GtkWidget* menu = gtk_bin_get_child(GTK_BIN(w));
      if (menu == nullptr || !GTK_IS_MENU(menu)) continue;
      AtkObject* m = gtk_widget_get_accessible(menu);
      for (int i = 0, n = atk_object_get_n_accessible_children(m); i < n && !out.found; i++) {
        AtkObject* c = atk_object_ref_accessible_child(m, i);
        if (c == nullptr) continue;
        const char* named = atk_object_get_name(c);
        if (named != nullptr && name == named && ATK_IS_COMPONENT(c)) {
          out.found = true;
          AtkStateSet* st = atk_object_ref_state_set(c);
          out.sensitive = atk_state_set_contains_state(st, ATK_STATE_SENSITIVE);
          g_object_unref(st);
          if (const char* d = atk_object_get_description(c)) out.description = d;
          gint x = 0, y = 0, cw = 0, ch = 0;
          atk_component_get_extents(ATK_COMPONENT(c), &x, &y, &cw, &ch, ATK_XY_SCREEN);
          out.x = x + cw / 2;
          out.y = y + ch / 2;
        }
        g_object_unref(c);
      }
    }
    g_list_free(tops);
    return out;
  });
}

// The shown menus' items, for a failure message.
std::string menusText() {
  std::string out;
  for (const seen& m : shownMenus()) out += "[" + itemsOf(m) + "] ";
  return out;
}

// The application menu opened by its button (or by F10), then each item of path clicked where
// it shows (an item with a submenu opens it), as a person chooses; whether the menus closed
// after.
bool chooseFromAppMenu(const std::string& window, const std::vector<std::string>& path, bool byKey = false) {
  const RectF button = boundsOf(ask<std::string>([] { return locales::WindowMenu(); }));
  if (!(byKey ? press(window, "F10") : clickOn(window, button)) || !waitFor([] { return menuOpen(1); })) return false;
  for (const std::string& name : path) {
    itemSeen it;
    if (!waitFor([&] { return (it = itemNamed(name)).found && it.sensitive && it.x > 0; })) {
      ADD_FAILURE() << "no item " << name << " to choose in " << menusText();
      return false;
    }
    if (!run({"xdotool", "mousemove", "--sync", std::to_string(it.x), std::to_string(it.y), "click", "1"}).ok) {
      return false;
    }
  }
  return waitFor([] { return menuOpen(0); });
}

// The text of the main window's smallest node whose value holds part, as assistive programs
// read it.
std::string textHolding(const std::string& part) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<std::string>([&] {
    std::string best;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Value.find(part) != std::string::npos && (best.empty() || n.Value.size() < best.size())) best = n.Value;
    }
    return best;
  });
}

// A role item's title, as the framework's catalog gives it.
std::string roleTitle(const std::string& key) { return vexa::l10n::Catalog()->Format("en", key); }

// The clipboard's text, as another program reads it.
std::string clipboard() { return run({"xclip", "-o", "-selection", "clipboard"}).out; }
// The clipboard given text by another program (which stays behind to serve it).
bool setClipboard(const std::string& text) {
  return run({"sh", "-c", "printf %s \"$0\" | xclip -selection clipboard -i >/dev/null 2>&1", text}).ok;
}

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
    // It shows the app's name, its version and its icon: the mascot's ground and its screen's
    // edge in the icon's pixels, not the toolkit's broken image.
    panelSeen about;
    EXPECT_TRUE(waitFor([&] {
      about = panelNamed("About " + app);
      const auto& t = about.texts;
      return std::find(t.begin(), t.end(), app) != t.end() &&
             std::find(t.begin(), t.end(), std::string(NUVI_VERSION)) != t.end() && !about.images.empty();
    })) << ::testing::PrintToString(about.texts) << " and " << about.images.size() << " images";
    if (!about.images.empty()) {
      // Once the panel is drawn.
      int ground = 0, edge = 0;
      EXPECT_TRUE(waitFor([&] {
        ground = pixelsNear(about.images[0], {0x14, 0x13, 0x1c});
        edge = pixelsNear(about.images[0], {0x74, 0xc7, 0xec});
        return ground > 128 * 128 / 2 && edge > 20;
      })) << ground << " pixels of the icon's ground, " << edge << " of its screen's focused edge";
    }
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

TEST(Road, TheEditMenuActsOnATerminalPaneAsItsKeysDo) { vexa::gtkb::testing::runOnDisplay("RoadEditMenuTerminal", true); }
TEST(DesktopScenario, DISABLED_RoadEditMenuTerminal) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a).at(0);
    const std::string edit = roleTitle("menuEdit");
    ASSERT_TRUE(typeLine(window, "clear; echo menu-$((6*7))"));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, "menu-42") == "menu-42"; })) << screenOf(a, pane);

    // Select All, then Copy: the clipboard holds the pane's screen.
    ASSERT_TRUE(setClipboard("nothing yet"));
    ASSERT_TRUE(chooseFromAppMenu(window, {edit, roleTitle("menuSelectAll")}));
    ASSERT_TRUE(chooseFromAppMenu(window, {edit, roleTitle("menuCopy")}, true));
    std::string clip;
    EXPECT_TRUE(waitFor([&] { return (clip = clipboard()).find("menu-42") != std::string::npos; }))
        << "the clipboard holds \"" << clip << "\"";

    // Paste types the clipboard's text to the pane's program.
    ASSERT_TRUE(setClipboard("echo pasted-$((4*5))"));
    ASSERT_TRUE(chooseFromAppMenu(window, {edit, roleTitle("menuPaste")}));
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "pasted-20") == "pasted-20"; })) << screenOf(a, pane);

    // The daemon cannot restart a pane: the Session menu shows the item greyed, saying so.
    const RectF button = boundsOf(ask<std::string>([] { return locales::WindowMenu(); }));
    ASSERT_TRUE(clickOn(window, button));
    itemSeen session;
    ASSERT_TRUE(waitFor([&] { return (session = itemNamed(ask<std::string>([] { return locales::MenuSession(); }))).x > 0; }));
    ASSERT_TRUE(run({"xdotool", "mousemove", "--sync", std::to_string(session.x), std::to_string(session.y), "click", "1"}).ok);
    const std::string restart = ask<std::string>([] { return actionTitle("pane.restart"); });
    itemSeen item;
    ASSERT_TRUE(waitFor([&] { return (item = itemNamed(restart)).found; })) << menusText();
    EXPECT_FALSE(item.sensitive);
    EXPECT_EQ(item.description, "restarting a pane is not available with the kelvo daemon yet");
    ASSERT_TRUE(run({"xdotool", "key", "Escape", "Escape"}).ok);
    ASSERT_TRUE(waitFor([] { return menuOpen(0); }));
    // Nor do its keys ask for it: they go to the pane's program, and by the time a line typed
    // after them (on a line of its own) has run, nothing was asked.
    ASSERT_TRUE(press(window, "super+shift+r"));
    ASSERT_TRUE(press(window, "Return"));
    ASSERT_TRUE(typeLine(window, "echo after-$((3*3))"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "after-9") == "after-9"; })) << screenOf(a, pane);
    EXPECT_EQ(r.sent.count("restart "), 0);
  });
  EXPECT_EQ(rc, 0);
}

TEST(Road, TheEditMenuActsOnTheViewersEditorAsItsKeysDo) { vexa::gtkb::testing::runOnDisplay("RoadEditMenuViewer", true); }
TEST(DesktopScenario, DISABLED_RoadEditMenuViewer) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  const std::string notes = dir + "/notes.txt";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  ASSERT_TRUE(base::WriteFile(notes, "first line\n"));
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    ASSERT_FALSE(newSession(a, r, window).empty());
    ASSERT_TRUE(typeLine(window, "cd proj"));
    ASSERT_TRUE(waitFor([&] { return paneStandsIn(a, a.selected, panesShown(a).at(0), dir); }));
    const std::string edit = roleTitle("menuEdit");

    // The file opened from the Files tab: a click into the tree below its rows, the arrows to
    // the file, Return.
    ASSERT_TRUE(press(window, "super+alt+e"));
    auto cursor = [&] { return ask<std::string>([&] { return a.side.files.cursor; }); };
    for (int click = 0; click < 3 && cursor() != notes; click++) {
      RectF list;
      ASSERT_TRUE(waitFor([&] { return (list = nodeBounds("notes.txt", false)).W > 0; })) << "the tree";
      ASSERT_TRUE(clickAt(window, list.X + list.W / 2, list.Y + list.H - 20));
      for (int i = 0; i < 4 && cursor() != notes; i++) {
        const std::string was = cursor();
        ASSERT_TRUE(press(window, "Down"));
        if (!base::testutil::Eventually([&] { return cursor() != was; }, 5s)) break;
      }
    }
    ASSERT_EQ(cursor(), notes);
    ASSERT_TRUE(press(window, "Return"));
    RectF text;
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds("first line", true)).W > 0; })) << "the editor's text";
    ASSERT_TRUE(clickAt(window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(window, {"key", "ctrl+Home", "type", "--delay", "30", "Hello "}));
    ASSERT_TRUE(waitFor([] { return shows("Hello first line"); })) << "the typed text";

    // Undo takes back what its keys take back, Redo makes it again.
    ASSERT_TRUE(press(window, "super+z"));
    std::string undone;
    ASSERT_TRUE(waitFor([&] { return (undone = textHolding("first line")) != "Hello first line\n"; }));
    ASSERT_TRUE(press(window, "super+shift+z"));
    ASSERT_TRUE(waitFor([] { return textHolding("first line") == "Hello first line\n"; }));
    ASSERT_TRUE(chooseFromAppMenu(window, {edit, roleTitle("menuUndo")}));
    EXPECT_TRUE(waitFor([&] { return textHolding("first line") == undone; }))
        << "undone to \"" << undone << "\" as by its keys: \"" << textHolding("first line") << "\"";
    ASSERT_TRUE(chooseFromAppMenu(window, {edit, roleTitle("menuRedo")}, true));
    EXPECT_TRUE(waitFor([] { return textHolding("first line") == "Hello first line\n"; }))
        << "made again: \"" << textHolding("first line") << "\"";

    // Select All, then Copy: the clipboard holds the whole text.
    ASSERT_TRUE(setClipboard("nothing yet"));
    ASSERT_TRUE(chooseFromAppMenu(window, {edit, roleTitle("menuSelectAll")}, true));
    ASSERT_TRUE(chooseFromAppMenu(window, {edit, roleTitle("menuCopy")}));
    std::string clip;
    EXPECT_TRUE(waitFor([&] { return (clip = clipboard()) == "Hello first line\n"; }))
        << "the clipboard holds \"" << clip << "\"";

    // Paste over the whole text puts the clipboard's in its place.
    ASSERT_TRUE(setClipboard("pasted words"));
    ASSERT_TRUE(chooseFromAppMenu(window, {edit, roleTitle("menuSelectAll")}));
    ASSERT_TRUE(chooseFromAppMenu(window, {edit, roleTitle("menuPaste")}));
    EXPECT_TRUE(waitFor([] { return shows("pasted words") && !shows("first line"); })) << "pasted";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
