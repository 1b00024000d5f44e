#pragma once

// The rules of a page's context menu that need no engine: the engine's items described
// for the framework (numbered depth first, named by their stock action), and the answer
// turned into the menu to build. WebKitGTK's menu items have no setter for their label,
// state, check or shortcut: a disabled stock item becomes a plain item of an action that is
// never enabled, with its label; a retitled one a stock item made anew with the new label; a
// changed check mark or shortcut is dropped (setting the check of the engine's toggle action
// would run its action, and the engine's menus show no shortcuts).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

// The framework's name of a stock action (WebKitContextMenuAction): the short names where
// the engine has the action, the enum's nick for the others, empty for custom items.
std::string contextActionName(int action);
// The stock action an application item with this role keeps (the edit roles the engine has),
// else 0.
int contextRoleAction(std::string_view role);

// The engine's menus read an underscore as the mark of the next letter's mnemonic: its labels
// as plain text, and plain text as one of its labels.
std::string plainLabel(std::string_view engine);
std::string engineLabel(std::string_view plain);

// One item of the engine's menu as read from it.
struct nativeItem {
  int action = 0;
  std::string label;
  bool separator = false, enabled = true, visible = true, checkable = false, checked = false;
  std::optional<std::vector<nativeItem>> submenu;
};

// The items described, numbered from 1 depth first (an item before its submenu's); the
// natives in that order are appended to natives.
std::vector<platform::MenuItem> describeContext(const std::vector<nativeItem>& items,
                                                std::vector<const nativeItem*>& natives);
// Every described item of every level by its number.
std::map<int64_t, platform::MenuItem> indexContext(const std::vector<platform::MenuItem>& described);

// One item of the menu to build.
struct contextEntry {
  enum kindOf { native, retitled, disabled, app, separator };
  kindOf kind = native;
  int64_t number = 0;      // the native's number (native, retitled)
  platform::MenuItem item;  // the answer's item
  std::vector<contextEntry> submenu;
  bool hasSubmenu = false;
};

// The menu the answer asks for: hidden items left out, numbers the engine never gave made
// the application's items. An empty result shows nothing.
std::vector<contextEntry> rewriteContext(const std::vector<platform::MenuItem>& answer,
                                         const std::map<int64_t, platform::MenuItem>& was, size_t natives);

}  // namespace vexa::gtkb
