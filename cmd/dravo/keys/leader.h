#pragma once

// kelvo's leader key inside the window: the tables the leader machine and its actions share
// with the key-binding help and the palette. The machine itself and the actions are methods
// of App (leader.cc, leaderacts.cc); everything runs on the UI thread.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "internal/config/whichkey.h"

namespace dravo::app {

class App;

// How long a repeating action keeps the leader armed, and how long the leader menu waits
// before its which-key card shows (sub-menus show theirs at once).
inline constexpr base::Duration repeatWindow = std::chrono::milliseconds(500);
inline constexpr base::Duration cardDelay = std::chrono::milliseconds(500);

// Runs a leader action later on the UI thread. It posts through App::update; tests may
// replace it.
extern std::function<void(App&, std::function<void()>)> postAction;

// The which-key card's and the help's title of a menu ("" is the leader menu).
std::string keysTitle(std::string_view menu);

// The actions the window performs itself (daemonActions of tables.h are the daemon's).
const std::set<std::string, std::less<>>& nativeActions();
// Whether the card and the help list a binding of this action.
bool listedAction(std::string_view action);
// The groups of a leader menu as the card and the help list them: bindings of listed actions
// only, marked as sub-menus where the key opens one of the leader's menus here.
std::vector<kelvo::config::KeybindingGroup> leaderGroups(kelvo::config::KeybindRegistry* reg, std::string_view menu);
// kelvo's layout actions as the app's layout action ids.
const std::map<std::string, std::string, std::less<>>& layoutKeys();

// The number after prefix in action ("prefix_select_3" with "prefix_select_" is 3); none
// when action does not start with prefix or the rest is not a whole number.
std::optional<int> digitOf(std::string_view action, std::string_view prefix);

}  // namespace dravo::app
