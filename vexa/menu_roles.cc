/*
 * Turns the name of a menu role into a label, an accelerator, a submenu and an action, looked up
 * in one constant table. The functions are handed to the menu and application code as hooks, and a
 * submenu built here consists mostly of further role items, whose names lead back to the same
 * table. Labels follow the shown locale, the application's name and, for close, whether a document
 * kind is registered. That registration is the state kept here, behind a mutex. Performing a role
 * ends in the document system, in the application's quit or in the target window, where pages and
 * native content part ways.
 */
#include "vexa/menu_roles.h"

#include <cmath>
#include <mutex>

#include "vexa/app.h"
#include "vexa/app_locale.h"
#include "vexa/backend.h"
#include "vexa/internal/l10n/l10n.h"
#include "vexa/internal/l10n/messages.h"
#include "vexa/recent.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {

// Rows with none are there for their label, accelerator or submenu; performRole does nothing for
// them.
enum class action { none, quit, document, close, minimize, zoom, fullscreen, reload, forceReload, devTools,
                    resetZoom, zoomIn, zoomOut, edit, format };

struct roleRow {
  const char* role;
  const char* key;  // message key of the label; empty: see labelOf
  const char* accel;
  // Selects a branch of roleSubmenu; empty for a role without a submenu.
  const char* submenu;
  action act;
  // Used for edit and format rows when the target shows a page; native content is sent the role
  // name instead.
  const char* command;  // the page's editing command
};

// clang-format off
constexpr roleRow roles[] = {
    {"appMenu", "", "", "application", action::none, ""},
    {"fileMenu", "menuFile", "", "file", action::none, ""},
    {"editMenu", "menuEdit", "", "edit", action::none, ""},
    {"viewMenu", "menuView", "", "view", action::none, ""},
    {"windowMenu", "menuWindow", "", "window", action::none, ""},
    {"formatMenu", "menuFormat", "", "format", action::none, ""},
    {"openRecent", "menuOpenRecent", "", "recent", action::none, ""},
    {"window", "menuWindow", "", "", action::none, ""},
    {"help", "menuHelp", "", "", action::none, ""},
    {"services", "menuServices", "", "", action::none, ""},
    {"about", "menuAbout", "", "", action::none, ""},
    {"hide", "menuHide", "Cmd+H", "", action::none, ""},
    {"hideOthers", "menuHideOthers", "Alt+Cmd+H", "", action::none, ""},
    {"unhide", "menuShowAll", "", "", action::none, ""},
    {"front", "menuBringAllToFront", "", "", action::none, ""},
    {"startSpeaking", "menuStartSpeaking", "", "", action::none, ""},
    {"stopSpeaking", "menuStopSpeaking", "", "", action::none, ""},
    {"quit", "menuQuitApp", "Cmd+Q", "", action::quit, ""},
    {"new", "menuNew", "CmdOrCtrl+N", "", action::document, ""},
    {"open", "menuOpen", "CmdOrCtrl+O", "", action::document, ""},
    {"save", "menuSave", "CmdOrCtrl+S", "", action::document, ""},
    {"saveAs", "menuSaveAs", "Alt+Shift+Cmd+S", "", action::document, ""},
    {"duplicate", "menuDuplicate", "Shift+Cmd+S", "", action::document, ""},
    {"rename", "menuRename", "", "", action::document, ""},
    {"moveTo", "menuMoveTo", "", "", action::document, ""},
    {"revert", "menuRevertToSaved", "", "", action::document, ""},
    {"close", "", "CmdOrCtrl+W", "", action::close, ""},
    {"minimize", "menuMinimize", "CmdOrCtrl+M", "", action::minimize, ""},
    {"zoom", "menuZoom", "", "", action::zoom, ""},
    {"togglefullscreen", "menuToggleFullScreen", "Ctrl+Cmd+F", "", action::fullscreen, ""},
    {"reload", "menuReload", "CmdOrCtrl+R", "", action::reload, ""},
    {"forceReload", "menuForceReload", "Shift+CmdOrCtrl+R", "", action::forceReload, ""},
    {"toggleDevTools", "menuToggleDevTools", "Alt+Cmd+I", "", action::devTools, ""},
    {"resetZoom", "menuActualSize", "CmdOrCtrl+0", "", action::resetZoom, ""},
    {"zoomIn", "menuZoomIn", "CmdOrCtrl+Plus", "", action::zoomIn, ""},
    {"zoomOut", "menuZoomOut", "CmdOrCtrl+-", "", action::zoomOut, ""},
    {"undo", "menuUndo", "CmdOrCtrl+Z", "", action::edit, "undo"},
    {"redo", "menuRedo", "Shift+CmdOrCtrl+Z", "", action::edit, "redo"},
    {"cut", "menuCut", "CmdOrCtrl+X", "", action::edit, "cut"},
    {"copy", "menuCopy", "CmdOrCtrl+C", "", action::edit, "copy"},
    {"paste", "menuPaste", "CmdOrCtrl+V", "", action::edit, "paste"},
    {"pasteAndMatchStyle", "menuPasteAndMatchStyle", "Shift+Alt+CmdOrCtrl+V", "", action::edit, "paste"},
    {"delete", "menuDelete", "", "", action::edit, "delete"},
    {"selectAll", "menuSelectAll", "CmdOrCtrl+A", "", action::edit, "selectAll"},
    {"bold", "menuBold", "CmdOrCtrl+B", "", action::format, "bold"},
    {"italic", "menuItalic", "CmdOrCtrl+I", "", action::format, "italic"},
    {"underline", "menuUnderline", "CmdOrCtrl+U", "", action::format, "underline"},
    {"strikethrough", "menuStrikethrough", "Shift+CmdOrCtrl+X", "", action::format, "strikeThrough"},
    {"alignLeft", "menuAlignLeft", "Cmd+{", "", action::format, "justifyLeft"},
    {"alignCenter", "menuCenter", "Cmd+|", "", action::format, "justifyCenter"},
    {"alignRight", "menuAlignRight", "Cmd+}", "", action::format, "justifyRight"},
};
// clang-format on

const roleRow* rowOf(const std::string& role) {
  // The comparison is exact and case-sensitive. An unknown name gives nullptr, which callers must
  // check before using the row.
  for (const auto& r : roles) {
    if (role == r.role) return &r;
  }
  return nullptr;
}

// Guards the object behind docs(); the functions here take it before they touch that object.
std::mutex docMu;
DocumentSystem& docs() {
  // Created on first use and never deleted, so it stays usable while other static objects are
  // being destroyed.
  static auto* d = new DocumentSystem();
  return *d;
}

// Takes docMu itself, and std::mutex is not recursive, so a caller must not already hold it.
bool hasDefaultDocKind() {
  std::lock_guard lock(docMu);
  return !docs().kinds.empty();
}

// Works the label out anew on each call, so it reflects the locale and document kinds of that
// moment. The appMenu row has an empty key and must return before the catalog is asked.
std::string labelOf(const roleRow& r) {
  std::string role = r.role;
  if (role == "appMenu") return App().Name();
  std::string key = r.key;
  // The close row has no fixed key because its wording depends on state: in English "Close" with a
  // document kind registered, "Close Window" without one.
  if (role == "close") key = hasDefaultDocKind() ? "menuClose" : "menuCloseWindow";
  std::string loc = shownLocaleTag();
  // These messages take the application's name as their argument app. A new role whose message has
  // that argument must be listed here too.
  if (role == "about" || role == "hide" || role == "quit") {
    return l10n::Catalog()->Format(loc, key, {{"app", i18n::V(App().Name())}});
  }
  return l10n::Catalog()->Format(loc, key);
}

// Label and accelerator stay empty, because the menu code fills only empty fields from
// roleDefaults.
MenuItemPtr roleItem(const std::string& role) {
  MenuItem it;
  it.Role = role;
  return NewItem(std::move(it));
}

MenuItemPtr separator() {
  MenuItem it;
  it.Type = "separator";
  return NewItem(std::move(it));
}

// Makes new items on each call, so two menus built from the same names share no item.
std::vector<MenuItemPtr> items(std::initializer_list<const char*> list) {
  std::vector<MenuItemPtr> out;
  // The string_view makes this a comparison of characters; two plain char pointers would be
  // compared by address.
  for (const char* r : list) out.push_back(std::string_view(r) == "---" ? separator() : roleItem(r));
  return out;
}

}  // namespace

void installRoleHooks() {
  fillHook(menuHooks().roleDefaults, roleDefaults);
  fillHook(menuHooks().roleSubmenu, roleSubmenu);
  fillHook(menuHooks().performRole, performRole);
  fillHook(appHooks().defaultMenu, defaultMenu);
}

// Relies on zoomSteps being in ascending order. The margin of 0.001 lets a factor slightly off a
// step count as that step: 1.1004 is treated as 1.1 and gives 1.25, not 1.1 again. At 5.0 or above
// the result is 5.0.
double nextZoom(double current) {
  for (double s : zoomSteps) {
    if (s > current + 0.001) return s;
  }
  return zoomSteps.back();
}

// Mirror of nextZoom with the same margin: 1.1004 gives 1.0. A factor below the range, such as
// 0.2, is raised to the first step, 0.25.
double previousZoom(double current) {
  // The index is unsigned, so it is tested before it is decremented; the body sees size - 1 down
  // to 0.
  for (size_t i = zoomSteps.size(); i-- > 0;) {
    if (zoomSteps[i] < current - 0.001) return zoomSteps[i];
  }
  return zoomSteps.front();
}

// Replaces the whole registration. Passing an empty DocumentSystem withdraws it, since a system
// without kinds counts as none. Menus that already exist are not touched here.
void setDocumentSystem(DocumentSystem d) {
  std::lock_guard lock(docMu);
  docs() = std::move(d);
}

// Hands out a copy, so the functions in it run after docMu is released and may themselves register
// documents or ask for labels without a deadlock.
std::optional<DocumentSystem> linkedDocuments() {
  std::lock_guard lock(docMu);
  if (docs().kinds.empty()) return std::nullopt;
  return docs();
}

// An unknown role is not an error: its own name becomes the label and the accelerator stays empty.
std::pair<std::string, std::string> roleDefaults(const std::string& role) {
  const roleRow* r = rowOf(role);
  if (r == nullptr) return {role, ""};
  return {labelOf(*r), r->accel};
}

// Gives nothing for unknown roles and for rows with an empty submenu column. The roles window and
// help are such rows; windowMenu is the one that brings the standard items.
std::optional<std::vector<MenuItemPtr>> roleSubmenu(const std::string& role) {
  const roleRow* r = rowOf(role);
  if (r == nullptr || *r->submenu == '\0') return std::nullopt;
  std::string s = r->submenu;
  if (s == "application") return items({"about", "---", "services", "---", "hide", "hideOthers", "unhide", "---", "quit"});
  if (s == "file") {
    // The document items appear only with a registered kind, the same condition under which
    // performRole forwards their roles.
    if (hasDefaultDocKind()) {
      return items({"new", "open", "openRecent", "---", "close", "save", "duplicate", "rename", "moveTo", "revert"});
    }
    return items({"close"});
  }
  if (s == "edit") {
    auto list = items({"undo", "redo", "---", "cut", "copy", "paste", "pasteAndMatchStyle", "delete", "selectAll", "---"});
    // Speech has no row in the table, so this item is built by hand and labelled in the locale
    // shown now.
    MenuItem speech;
    speech.Label = l10n::Catalog()->Format(shownLocaleTag(), "menuSpeech");
    speech.Submenu = items({"startSpeaking", "stopSpeaking"});
    list.push_back(NewItem(std::move(speech)));
    return list;
  }
  if (s == "view") {
    return items({"reload", "forceReload", "toggleDevTools", "---", "resetZoom", "zoomIn", "zoomOut", "---",
                  "togglefullscreen"});
  }
  if (s == "window") return items({"minimize", "zoom", "---", "front"});
  if (s == "format") {
    return items({"bold", "italic", "underline", "strikethrough", "---", "alignLeft", "alignCenter", "alignRight"});
  }
  if (s == "recent") return recentMenuItems();
  return std::nullopt;
}

// The order of the checks matters. Document roles and quit come before the test of the target, so
// they work with no window open; what follows needs a window that still has its native part.
void performRole(const std::string& role, Window* target) {
  if (role.empty()) return;
  const roleRow* r = rowOf(role);
  if (r == nullptr) return;
  if (r->act == action::document) {
    if (auto d = linkedDocuments(); d && d->role) d->role(role, target);
    return;
  }
  if (r->act == action::quit) {
    // Goes through the main loop's queue, so the quit does not begin inside the menu callback that
    // asked for it.
    postMain([] { App().Quit(); });
    return;
  }
  if (target == nullptr || !target->native_) return;
  Window& w = *target;
  auto& n = *w.native_;
  // Native content has no page to reload or zoom, so those roles end here, and developer tools go
  // to the content's own connection. The remaining roles fall through to the switch below.
  if (w.content_) {
    switch (r->act) {
      case action::reload:
      case action::forceReload:
      case action::resetZoom:
      case action::zoomIn:
      case action::zoomOut:
        return;
      case action::devTools:
        if (w.conn_ && w.conn_->ToggleDevTools) w.conn_->ToggleDevTools();
        return;
      default:
        break;
    }
  }
  // Keeps the change and its report together, so the hook hears of the new factor after it has
  // been set.
  auto setZoom = [&](double z) {
    n.SetZoom(z);
    if (pageHooks().zoomChanged) pageHooks().zoomChanged(w);
  };
  switch (r->act) {
    // Takes the window's ordinary close path, so close listeners are asked and can prevent it.
    case action::close:
      (void)w.hostWindow()->close();
      return;
    case action::minimize:
      n.Minimize();
      return;
    case action::zoom:
      n.IsMaximized() ? n.Unmaximize() : n.Maximize();
      return;
    case action::fullscreen:
      n.SetFullScreen(!n.IsFullScreen());
      return;
    case action::reload:
      n.Reload(false);
      return;
    case action::forceReload:
      n.Reload(true);
      return;
    case action::devTools:
      n.IsDevToolsOpened() ? n.CloseDevTools() : n.OpenDevTools();
      return;
    case action::resetZoom:
      setZoom(1);
      return;
    case action::zoomIn:
      setZoom(nextZoom(n.Zoom()));
      return;
    case action::zoomOut:
      setZoom(previousZoom(n.Zoom()));
      return;
    case action::edit:
    case action::format:
      // Native content gets the role name and can tell pasteAndMatchStyle from paste; a page gets
      // the command column, where both rows say paste.
      if (w.content_) {
        platform::SurfaceEvent ev;
        ev.Kind = 15;
        ev.Text = role;
        (void)routeSurfaceEvent(w, ev);
      } else {
        // The command is a constant word from the table, so it needs no escaping inside the
        // script.
        n.Eval(std::string("document.execCommand(\"") + r->command + "\")", nullptr);
      }
      return;
    default:
      return;
  }
}

MenuPtr defaultMenu() {
  return NewMenu(items({"appMenu", "fileMenu", "editMenu", "viewMenu", "windowMenu"}));
}

void relabelMenus() {
  auto changed = relabelRoleItems([](const std::string& role) -> std::optional<std::string> {
    const roleRow* r = rowOf(role);
    if (r == nullptr) return std::nullopt;
    return labelOf(*r);
  });
  // With no label changed, or before the application is ready, nothing is sent; the items already
  // hold their new labels.
  if (changed.empty() || !App().IsReady()) return;
  // Without an application menu the snapshot is empty and this step is skipped, but window menus
  // and single items are still updated.
  if (auto copy = snapshot(App().Menu())) backend().SetApplicationMenu(*copy);
  if (menuHooks().refreshWindowMenus) menuHooks().refreshWindowMenus();
  for (const auto& c : changed) backend().UpdateMenuItem(c);
}

platform::Texts platformTexts(const std::string& locale) {
  l10n::Messages m{locale};
  // The values are matched by position, so their order must follow the fields of platform::Texts.
  // The NUL character marks where the application's name belongs: for "en" the text is "About "
  // followed by NUL.
  return {m.Ok(), m.Cancel(), m.Open(), m.Save(), m.SelectFolder(), m.MenuAbout(std::string(1, '\0')),
          m.MenuMinimize(), m.MenuZoom(), m.MenuBringAllToFront(), m.StopPageDialogs()};
}

}  // namespace vexa
