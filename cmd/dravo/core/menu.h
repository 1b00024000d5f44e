#pragma once

// Actions as menu items and shortcut texts: the localised titles of the action table, the
// actions a menu click runs at once, the layout modes of the layout actions, and the key
// names that shortcut texts use.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/dravo/actions/actions.h"
#include "internal/dravo/settings/settings.h"
#include "vexa/menu.h"
#include "vexa/ui/values.h"

namespace dravo::app {

// Action id to the function that gives its title in the shown language.
const std::map<std::string, std::function<std::string()>, std::less<>>& actionTitles();
// The localised title; else the table's English title; else empty.
std::string actionTitle(std::string_view id);
// The localised title of a menu of the action table ("Session", "Pane" ...); an unknown
// menu keeps its name.
std::string menuTitle(std::string_view menu);

// Menu clicks on these run at once instead of being posted.
const std::set<std::string, std::less<>>& fastActions();
// Layout action to the layout mode the daemon knows.
const std::map<std::string, std::string, std::less<>>& layoutModes();
// Toolkit key to its name in shortcut texts.
const std::map<vexa::ui::Key, std::string>& keyNames();

// The accelerator of the Quit item; no override changes it.
inline constexpr std::string_view quitKeys = "CmdOrCtrl+Q";

// A shortcut text read as toolkit modifiers and key ("cmd", "super" and "win" are Super,
// "cmdorctrl" the platform command key); none when the key has no name.
struct toolkitShortcut {
  vexa::ui::Modifiers mods = 0;
  vexa::ui::Key key = vexa::ui::KeyUnknown;
};
std::optional<toolkitShortcut> parseShortcut(std::string_view accel);

// Framework menu items: a separator, a role item, a labelled item, a submenu.
vexa::MenuItemPtr separator();
vexa::MenuItemPtr roleItem(std::string role);
// The updater's "Check for Updates…"; none while the updater is not in use.
vexa::MenuItemPtr updaterItem();
vexa::MenuItemPtr labelItem(std::string label, std::function<void(vexa::MenuItem&, vexa::Window*)> click);
vexa::MenuItemPtr submenu(std::string label, std::vector<vexa::MenuItemPtr> items);
vexa::MenuItemPtr roleMenu(std::string role, std::vector<vexa::MenuItemPtr> items);

// The user's override for an action when there is one (even an empty one), else the table's.
std::string shortcutOf(const settings::Settings& set, const actions::Action& a);

// DRAVO_INSPECTOR is exactly "1".
bool inspectorWanted();

}  // namespace dravo::app
