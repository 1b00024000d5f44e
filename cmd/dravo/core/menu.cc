// The menu bar and the action items: titles from the catalog, accelerators from the user's
// overrides or the action table, clicks that run the action on the UI thread.

#include "cmd/dravo/core/menu.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "internal/dravo/client/methods.h"
#include "vexa/app.h"
#include "vexa/plugins/updater/updater.h"
#include "vexa/tray.h"
#include "vexa/ui/menus.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;

// The map holds functions and not texts, so a title is fetched from the catalog each time it is
// asked for. It is built on first use and never destroyed, so references to it stay valid until
// the process ends. The transparent comparison lets find take a string_view without making a
// string.
const std::map<std::string, std::function<std::string()>, std::less<>>& actionTitles() {
  static const auto* titles = [] {
    auto* m = new std::map<std::string, std::function<std::string()>, std::less<>>{
        {"settings.open", loc::ActionSettings},
        {"cli.install", loc::ActionInstallCli},
        {"app.quitAll", loc::ActionQuitAll},
        {"session.new", loc::ActionNewSession},
        {"session.newHome", loc::ActionNewSessionHome},
        {"session.newWorktree", loc::ActionNewSessionWorktree},
        {"project.open", loc::ActionOpenProject},
        {"host.add", loc::ActionAttachMachine},
        {"palette.open", loc::ActionGoToSession},
        {"conversation.resume", loc::ActionResumeConversation},
        {"session.attention", loc::ActionJumpToAttention},
        {"agents.toggle", loc::ActionAgents},
        {"agents.new", loc::ActionNewAgent},
        {"session.next", loc::ActionNextSession},
        {"session.previous", loc::ActionPreviousSession},
        {"session.rename", loc::ActionRenameSession},
        {"pane.restart", loc::ActionRestartPane},
        {"pane.close", loc::ActionClose},
        {"session.close", loc::ActionCloseSession},
        {"find.open", loc::ActionFind},
        {"find.next", loc::ActionFindNext},
        {"find.previous", loc::ActionFindPrevious},
        {"pane.split.right", loc::ActionSplitRight},
        {"pane.split.down", loc::ActionSplitDown},
        {"pane.browser", loc::ActionNewBrowser},
        {"browser.address", loc::ActionOpenLocation},
        {"pane.zoom", loc::ActionZoomPane},
        {"pane.next", loc::ActionNextPane},
        {"pane.previous", loc::ActionPreviousPane},
        {"pane.left", loc::ActionPaneLeft},
        {"pane.right", loc::ActionPaneRight},
        {"pane.up", loc::ActionPaneAbove},
        {"pane.down", loc::ActionPaneBelow},
        {"layout.bsp", loc::ActionLayoutBsp},
        {"layout.master", loc::ActionLayoutMaster},
        {"layout.scrolling", loc::ActionLayoutScrolling},
        {"layout.floating", loc::ActionLayoutFloating},
        {"layout.next", loc::ActionLayoutNext},
        {"layout.tiling", loc::ActionLayoutTiling},
        {"layout.rotate", loc::ActionLayoutRotate},
        {"layout.equalize", loc::ActionLayoutEqualize},
        {"layout.float", loc::ActionLayoutFloat},
        {"layout.master.position", loc::ActionLayoutMasterPosition},
        {"layout.master.add", loc::ActionLayoutMasterAdd},
        {"layout.master.remove", loc::ActionLayoutMasterRemove},
        {"layout.master.swap", loc::ActionLayoutMasterSwap},
        {"layout.master.focus", loc::ActionLayoutMasterFocus},
        {"layout.scroll.width", loc::ActionLayoutScrollWidth},
        {"layout.scroll.max", loc::ActionLayoutScrollMax},
        {"layout.scroll.consume", loc::ActionLayoutScrollConsume},
        {"layout.scroll.expel", loc::ActionLayoutScrollExpel},
        {"layout.scroll.moveLeft", loc::ActionLayoutScrollMoveLeft},
        {"layout.scroll.moveRight", loc::ActionLayoutScrollMoveRight},
        {"layout.snap.left", loc::ActionLayoutSnapLeft},
        {"layout.snap.right", loc::ActionLayoutSnapRight},
        {"layout.snap.full", loc::ActionLayoutSnapFull},
        {"layout.snap.unsnap", loc::ActionLayoutSnapUnsnap},
        {"workspace.next", loc::ActionNextWorkspace},
        {"workspace.previous", loc::ActionPreviousWorkspace},
        {"workspace.new", loc::WorkspaceNew},
        {"sidebar.toggle", loc::ActionToggleSidebar},
        {"changes.toggle", loc::ActionToggleChanges},
        {"files.toggle", loc::ActionToggleFiles},
        {"rightSidebar.toggle", loc::ActionToggleRightSidebar},
        {"text.bigger", loc::ActionBigger},
        {"text.smaller", loc::ActionSmaller},
        {"text.reset", loc::ActionActualSize},
        {"quickTerminal.toggle", loc::ActionQuickTerminal},
    };
    // The numbered workspace actions; the number is the message's {n}.
    for (int n = 1; n <= 9; ++n) {
      // Each closure keeps its own copy of the digit, since the loop variable is gone when a title
      // is asked for. For n = 3 the ids are "workspace.3" and "pane.workspace.3".
      std::string d = std::to_string(n);
      (*m)["workspace." + d] = [d] { return loc::ActionGoToWorkspace(d); };
      (*m)["pane.workspace." + d] = [d] { return loc::ActionMovePaneToWorkspace(d); };
    }
    return m;
  }();
  return *titles;
}

// The catalog goes first. An id the map lacks gets the title from the action table, and an id that
// neither knows gives an empty string.
std::string actionTitle(std::string_view id) {
  const auto& titles = actionTitles();
  if (auto it = titles.find(id); it != titles.end()) return it->second();
  if (const actions::Action* a = actions::Find(id)) return std::string(a->Title);
  return {};
}

// A name without an entry comes back unchanged, so the caller has a title to show either way.
std::string menuTitle(std::string_view menu) {
  static const auto* titles = new std::map<std::string, std::string (*)(), std::less<>>{
      {"Nuvi", loc::MenuApp},     {"Session", loc::MenuSession}, {"Edit", loc::MenuEdit},
      {"Pane", loc::MenuPane},    {"Layout", loc::MenuLayout},   {"Workspace", loc::MenuWorkspace},
      {"View", loc::MenuView},
  };
  auto it = titles->find(menu);
  return it != titles->end() ? it->second() : std::string(menu);
}

// App::item runs these ids inside the click itself instead of posting them. An id added here loses
// the key holding that goes with the posted way, so it should be an action after which typed keys
// need not wait. The numbered ids that move a pane are not in the set.
const std::set<std::string, std::less<>>& fastActions() {
  static const auto* s = [] {
    auto* out = new std::set<std::string, std::less<>>{"sidebar.toggle", "workspace.next", "workspace.previous"};
    for (int n = 1; n <= 9; ++n) out->insert("workspace." + std::to_string(n));
    return out;
  }();
  return *s;
}

// Ties a layout action to the mode name used in requests. The name cannot be had by cutting the
// prefix off the id: "layout.master" stands for "master-stack".
const std::map<std::string, std::string, std::less<>>& layoutModes() {
  static const auto* m = new std::map<std::string, std::string, std::less<>>{
      {"layout.bsp", "bsp"},
      {"layout.master", "master-stack"},
      {"layout.scrolling", "scrolling"},
      {"layout.floating", "floating"},
  };
  return *m;
}

// parseShortcut searches these names in lower case and takes the first match, so two keys must not
// have names that differ only in case.
const std::map<vexa::ui::Key, std::string>& keyNames() {
  namespace ui = vexa::ui;
  static const auto* m = [] {
    auto* out = new std::map<ui::Key, std::string>{
        {ui::KeyEnter, "Enter"},          {ui::KeyTab, "Tab"},
        {ui::KeySpace, "Space"},          {ui::KeyBackspace, "Backspace"},
        {ui::KeyDelete, "Delete"},        {ui::KeyEscape, "Escape"},
        {ui::KeyHome, "Home"},            {ui::KeyEnd, "End"},
        {ui::KeyPageUp, "PageUp"},        {ui::KeyPageDown, "PageDown"},
        {ui::KeyLeft, "Left"},            {ui::KeyRight, "Right"},
        {ui::KeyUp, "Up"},                {ui::KeyDown, "Down"},
        {ui::KeyMinus, "-"},              {ui::KeyEqual, "="},
        {ui::KeyComma, ","},              {ui::KeyPeriod, "."},
        {ui::KeySlash, "/"},              {ui::KeySemicolon, ";"},
        {ui::KeyQuote, "'"},              {ui::KeyBracketLeft, "["},
        {ui::KeyBracketRight, "]"},       {ui::KeyBackslash, "\\"},
        {ui::KeyBackquote, "`"},
    };
    for (int n = 1; n <= 12; ++n) (*out)[ui::KeyF(n)] = "F" + std::to_string(n);
    for (int d = 0; d <= 9; ++d) (*out)[ui::KeyDigit(d)] = std::to_string(d);
    // The sum moves a lower-case letter to its capital, 'c' to 'C'. It is an int, hence the cast
    // back to char.
    for (char c = 'a'; c <= 'z'; ++c) (*out)[ui::KeyLetter(c)] = std::string(1, static_cast<char>(c - 'a' + 'A'));
    return out;
  }();
  return *m;
}

// Turns text such as "Cmd+Shift+D" into modifier bits and a key: here ModSuper and ModShift with
// the key D. The last part is the key and has to be in keyNames, otherwise there is no result.
// Case does not matter, and a word before the key that matches no modifier adds nothing.
std::optional<toolkitShortcut> parseShortcut(std::string_view accel) {
  namespace ui = vexa::ui;
  auto parts = base::text::Split(accel, '+');
  // parts.back() below needs at least one part.
  if (parts.empty()) return std::nullopt;
  toolkitShortcut out;
  // Stops before the last part, which is the key. Writing i + 1 on the left avoids subtracting
  // from an unsigned size.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string w = base::text::ToLowerASCII(parts[i]);
    if (w == "alt" || w == "option") {
      out.mods |= ui::ModAlt;
    } else if (w == "cmd" || w == "command" || w == "meta" || w == "super" || w == "win") {
      out.mods |= ui::ModSuper;
    } else if (w == "ctrl" || w == "control") {
      out.mods |= ui::ModCtrl;
    } else if (w == "shift") {
      out.mods |= ui::ModShift;
    } else if (w == "cmdorctrl" || w == "commandorcontrol") {
      // Kept apart from "cmd" and "ctrl", which name one fixed modifier each; this word leaves the
      // choice to the toolkit's ModCmd.
      out.mods |= ui::ModCmd;
    }
  }
  std::string key = base::text::ToLowerASCII(parts.back());
  for (const auto& [k, name] : keyNames()) {
    // Both sides are lowered, so "pageup" in a settings file finds "PageUp".
    if (base::text::ToLowerASCII(name) == key) {
      out.key = k;
      return out;
    }
  }
  return std::nullopt;
}

// The variable is read at the first call and the answer kept, so setting it later has no effect.
// Exactly "1" turns the inspector on; "true" or "0" does not. The null test comes first because a
// string_view must not be made from a null pointer.
bool inspectorWanted() {
  static const bool wanted = [] {
    const char* v = std::getenv("DRAVO_INSPECTOR");
    return v != nullptr && std::string_view(v) == "1";
  }();
  return wanted;
}

vexa::MenuItemPtr separator() {
  vexa::MenuItem it;
  it.Type = "separator";
  return vexa::NewItem(std::move(it));
}

// Just the role is set: the item has no label and no click of its own, and what it shows and does
// comes with the role.
vexa::MenuItemPtr roleItem(std::string role) {
  vexa::MenuItem it;
  it.Role = std::move(role);
  return vexa::NewItem(std::move(it));
}

vexa::MenuItemPtr labelItem(std::string label, std::function<void(vexa::MenuItem&, vexa::Window*)> click) {
  vexa::MenuItem it;
  it.Label = std::move(label);
  it.Click = std::move(click);
  return vexa::NewItem(std::move(it));
}

vexa::MenuItemPtr submenu(std::string label, std::vector<vexa::MenuItemPtr> items) {
  vexa::MenuItem it;
  it.Label = std::move(label);
  it.Submenu = std::move(items);
  return vexa::NewItem(std::move(it));
}

// A role with a list of its own items. The list may be empty, as it is for the window menu.
vexa::MenuItemPtr roleMenu(std::string role, std::vector<vexa::MenuItemPtr> items) {
  vexa::MenuItem it;
  it.Role = std::move(role);
  it.Submenu = std::move(items);
  return vexa::NewItem(std::move(it));
}

// --- Items of App ---------------------------------------------------------------------------

std::string shortcutOf(const settings::Settings& set, const actions::Action& a) {
  // An entry in the settings wins even when its text is empty, so an action can be left without a
  // shortcut. The table's keys apply only if the settings have no entry at all.
  if (auto it = set.Shortcuts.find(std::string(a.ID)); it != set.Shortcuts.end()) return it->second;
  return std::string(a.Keys);
}

namespace {

// A shortcut's key caps, made once for each shortcut: tooltips ask for theirs every frame.
const std::string& capsOf(const std::string& accel) {
  // One map for each thread, so no lock is needed. The returned reference lasts until a later call
  // clears the map; keys() copies the text at once and so does not depend on it.
  thread_local std::unordered_map<std::string, std::string> made;
  if (auto it = made.find(accel); it != made.end()) return it->second;
  // Shortcuts are few; one recorded after another only has the texts made again.
  if (made.size() >= 512) made.clear();
  // The label is made only on a miss. As the map is emptied at 512 entries before this insertion,
  // it never grows beyond that number.
  return made.try_emplace(accel, actions::Label(accel)).first->second;
}

}  // namespace

// The cache behind this goes by the shortcut's text and not by the action, so a changed shortcut
// shows its new caps at the next call with nothing to reset. An unknown id gives an empty string.
std::string App::keys(const std::string& id) const {
  const actions::Action* a = actions::Find(id);
  if (a == nullptr) return {};
  return capsOf(shortcutOf(set, *a));
}

// Makes the menu item for an action id. Title, accelerator and greyed state are fixed at this
// moment, so a change to any of them shows only after the menus are built again. The click looks
// at the app when it happens: a focused settings window may take it, the fast actions run at once,
// and the rest are posted.
vexa::MenuItemPtr App::item(const std::string& id) {
  vexa::MenuItem it;
  it.Label = actionTitle(id);
  const actions::Action* a = actions::Find(id);
  // While a shortcut is being recorded the items carry no accelerators, so the menu does not act
  // on the keys meant for the recording. Global actions get none here either.
  if (a != nullptr && recording.empty() && !a->Global) it.Accelerator = shortcutOf(set, *a);
  // What the daemon cannot do yet is shown greyed, saying so, rather than answered with a toast.
  if (id == "pane.restart") {
    if (auto why = client::Unavailable("restart")) {
      it.Disabled = true;
      it.ToolTip = why->Message();
    }
  }
  // The closure lives as long as the menu item does. A weak reference keeps the menu from holding
  // the app alive, and a click that comes after the app is gone does nothing.
  std::weak_ptr<App> weak = weak_from_this();
  it.Click = [weak, id](vexa::MenuItem&, vexa::Window*) {
    auto self = weak.lock();
    if (!self) return;
    // Command-W closes the settings window when it has the focus.
    if ((id == "pane.close" || id == "session.close") && self->settingsFocused()) {
      // Returning here matters: otherwise the same keys would go on to close a pane or session of
      // the main window.
      self->closeSettings();
      return;
    }
    // The menu takes Command-F before the window's content: in settings it is their search.
    if (id == "find.open" && self->settingsFocused()) {
      // This only leaves a request in the settings state, so a redraw has to be asked for as well.
      self->ss().findAsked = true;
      self->redrawSettings();
      return;
    }
    // These actions are done when run returns, so no keys are held and the window is just told to
    // draw again. Without a window the click takes the posted way below.
    if (fastActions().contains(id) && self->win) {
      self->run(id);
      self->win->Invalidate();
      return;
    }
    // The keys typed after the shortcut are for wherever its action sends the keyboard: they
    // wait until it ran, however many frames come first.
    auto ran = std::make_shared<bool>(false);
    // The flag is shared because both closures outlive this click: the posted one sets it and the
    // one given to holdKeys reads it. The hold is put in place before the action is posted, so no
    // key can slip in between.
    self->holdKeys("menu", std::chrono::seconds(1), [ran] { return *ran; });
    self->update([self, id, ran] {
      *ran = true;
      self->run(id);
    });
  };
  return vexa::NewItem(std::move(it));
}

// Separators go between groups, never before the first or after the last: {{"a", "b"}, {"c"}}
// gives a, b, a separator and c. A caller that appends more items adds its own separator.
std::vector<vexa::MenuItemPtr> App::items(const std::vector<std::vector<std::string>>& groups) {
  std::vector<vexa::MenuItemPtr> out;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (g > 0) out.push_back(separator());
    for (const auto& id : groups[g]) out.push_back(item(id));
  }
  return out;
}

// For menus drawn by the toolkit, which want modifier bits and a key where App::item passes the
// text on. If the id is unknown or the shortcut cannot be parsed, the item comes back unchanged,
// so calls can be chained in either case.
vexa::ui::MenuItem& App::menuShortcut(vexa::ui::MenuItem& it, const std::string& id) const {
  const actions::Action* a = actions::Find(id);
  if (a == nullptr) return it;
  auto sc = parseShortcut(shortcutOf(set, *a));
  if (!sc) return it;
  return it.Shortcut(sc->mods, sc->key);
}

// The result has 14 entries at its top level: six actions, a separator, three actions, a separator
// and three submenus, one for each of the modes with actions of their own.
std::vector<vexa::MenuItemPtr> App::layoutMenu() {
  auto out = items({{"layout.bsp", "layout.master", "layout.scrolling", "layout.floating", "layout.next",
                     "layout.tiling"},
                    {"layout.rotate", "layout.equalize", "layout.float"}});
  out.push_back(separator());
  out.push_back(submenu(loc::MenuLayoutMaster(),
                        items({{"layout.master.position", "layout.master.add", "layout.master.remove",
                                "layout.master.swap", "layout.master.focus"}})));
  out.push_back(submenu(loc::MenuLayoutScrolling(),
                        items({{"layout.scroll.width", "layout.scroll.max", "layout.scroll.consume",
                                "layout.scroll.expel", "layout.scroll.moveLeft", "layout.scroll.moveRight"}})));
  out.push_back(submenu(loc::MenuLayoutFloating(), items({{"layout.snap.left", "layout.snap.right",
                                                            "layout.snap.full", "layout.snap.unsnap"}})));
  return out;
}

std::vector<vexa::MenuItemPtr> App::workspaceMenu() {
  std::vector<std::string> numbered, moves;
  // The range has to match the one in actionTitles, which supplies the labels for these ids. The
  // ids that switch and those that move a pane are collected together but end up in different
  // places, the latter in a submenu.
  for (int n = 1; n <= 9; ++n) {
    numbered.push_back("workspace." + std::to_string(n));
    moves.push_back("pane.workspace." + std::to_string(n));
  }
  auto out = items({{"workspace.next", "workspace.previous", "workspace.new"}, numbered});
  out.push_back(separator());
  out.push_back(submenu(loc::MenuMovePaneToWorkspace(), items({moves})));
  return out;
}

// May return null, so the caller has to test the result before adding it to a menu.
vexa::MenuItemPtr updaterItem() {
  // "Check for Updates…", once the updater is in use (tests may run without it).
  return vexa::updater::active.load() ? vexa::updater::MenuItem() : nullptr;
}

// Builds the whole menu bar anew at each call and keeps nothing from the one before, which is how
// new titles and shortcuts get in.
vexa::MenuPtr App::menu() {
  std::vector<vexa::MenuItemPtr> appMenu{roleItem("about")};
  if (auto up = updaterItem()) appMenu.push_back(up);
  appMenu.push_back(separator());
  appMenu.push_back(item("settings.open"));
  appMenu.push_back(item("cli.install"));
  appMenu.push_back(separator());
  appMenu.push_back(roleItem("hide"));
  appMenu.push_back(roleItem("hideOthers"));
  appMenu.push_back(roleItem("unhide"));
  appMenu.push_back(separator());
  {
    // Made by hand and not through item(): its keys are the fixed quitKeys, so an override in the
    // settings does not reach it, and its click asks before quitting.
    vexa::MenuItem quit;
    quit.Label = loc::MenuQuitApp(vexa::App().Name());
    quit.Accelerator = std::string(quitKeys);
    quit.ToolTip = loc::MenuQuitTip();
    // Posted, so that the quit starts after the menu has closed.
    quit.Click = [weak = weak_from_this()](vexa::MenuItem&, vexa::Window*) {
      if (auto self = weak.lock()) self->update([self] { self->askQuit(); });
    };
    appMenu.push_back(vexa::NewItem(std::move(quit)));
  }
  appMenu.push_back(item("app.quitAll"));

  // The list ends with a separator because items() puts none before its first group; without it
  // the find actions would run on from Select All.
  std::vector<vexa::MenuItemPtr> edit{roleItem("undo"), roleItem("redo"), separator(), roleItem("cut"), roleItem("copy"),
                                      roleItem("paste"), roleItem("selectAll"), separator()};
  for (auto& it : items({{"find.open", "find.next", "find.previous"}})) edit.push_back(it);

  auto view = items({{"sidebar.toggle", "rightSidebar.toggle", "changes.toggle", "files.toggle"},
                     {"text.bigger", "text.smaller", "text.reset"},
                     {"quickTerminal.toggle"}});
  view.push_back(separator());
  view.push_back(roleItem("togglefullscreen"));
  // The answer is fixed for the life of the process, so this entry cannot come or go when the
  // menus are rebuilt.
  if (inspectorWanted()) view.push_back(roleItem("toggleDevTools"));

  // The order here is the order in the menu bar. The three lists built above are moved into it and
  // are empty afterwards, so anything to be added to them has to be added before this point.
  return vexa::NewMenu({
      roleMenu("appMenu", std::move(appMenu)),
      submenu(loc::MenuSession(),
              items({{"session.new", "session.newHome", "session.newWorktree", "project.open", "host.add"},
                     {"palette.open", "conversation.resume", "session.attention", "agents.toggle", "agents.new",
                      "session.next", "session.previous"},
                     {"session.rename", "pane.restart"},
                     {"pane.close", "session.close"}})),
      roleMenu("editMenu", std::move(edit)),
      submenu(loc::MenuPane(), items({{"pane.new", "pane.split.right", "pane.split.down"},
                                      {"pane.browser", "browser.address"},
                                      {"pane.zoom"},
                                      {"pane.next", "pane.previous", "pane.left", "pane.right", "pane.up",
                                       "pane.down"}})),
      submenu(loc::MenuLayout(), layoutMenu()),
      submenu(loc::MenuWorkspace(), workspaceMenu()),
      submenu(loc::MenuView(), std::move(view)),
      roleMenu("windowMenu", {}),
  });
}

// To be called after a change to anything the items fixed when they were made, such as shortcuts,
// titles or the recording state.
void App::rebuildMenus() {
  vexa::App().SetMenu(menu());
  retitleSettings();
  // There may be no tray icon, for instance when the app is shown in the dock only.
  if (tray) tray->SetMenu(trayMenu());
}

}  // namespace dravo::app
