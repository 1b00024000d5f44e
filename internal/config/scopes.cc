/*
 * Builds the list of key scopes, each with the chord that leads to it and the keybinding sections
 * it reads, and looks up those sections by name. Scopes gives the built-in list for a leader key.
 * ScopesFor starts from it, replaces sub-prefix chords with the user's own keys, and then adds one
 * scope for each validly named menu. That order matters, because a menu's chord is built from the
 * chords of the scopes that open it. Menu sections are addressed as "menus." plus the name, and
 * actions that open them as "open_menu:" plus the name.
 */
#include "internal/config/scopes.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/textutil.h"
#include "internal/config/actions.h"
#include "internal/config/default_keys.h"

namespace kelvo::config {
namespace {

constexpr std::string_view kDefaultLeader = "ctrl+b";
constexpr std::string_view kMenuPrefix = "menus.";
constexpr std::string_view kOpenMenu = "open_menu:";

std::string Trim(std::string_view s) { return std::string(base::text::TrimSpace(s)); }

// The first key of a list that is not blank, trimmed; empty when none.
std::string firstKey(const KeyTable* table, const std::string& action) {
  if (table == nullptr) return "";
  auto it = table->find(action);
  if (it == table->end()) return "";
  // Blank entries are skipped, so a list of " " and " g " gives "g".
  for (const auto& k : it->second) {
    std::string t = Trim(k);
    if (!t.empty()) return t;
  }
  return "";
}

// Scopes without a chord give the bare key, with no leading space.
std::string join(const std::string& chord, const std::string& key) {
  return chord.empty() ? key : chord + " " + key;
}

// Resolves the chord that opens each menu, with a per-call cache.
class menuChords {
 public:
  // Keeps references to kb and scopes, so both must outlive this object, and scopes must already
  // hold its final chords.
  menuChords(const KeybindingsConfig& kb, const std::vector<Scope>& scopes)
      : kb_(kb), scopes_(scopes), names_(MenuNames(kb)) {}

  // The visiting set is new for each call, while the cache lasts as long as the object.
  std::string Resolve(const std::string& menu) {
    std::set<std::string> visiting;
    return resolve(menu, visiting);
  }

 private:
  // Looks for a key in the scopes first, then in other menus, whose own chords are resolved the
  // same way. With leader ctrl+b, g in prefix_mode opening git and l in git opening log, log
  // resolves to "ctrl+b g l".
  std::string resolve(const std::string& menu, std::set<std::string>& visiting) {
    if (auto it = cache_.find(menu); it != cache_.end()) return it->second;
    // Stops menus that open each other from recursing without end. Names stay in the set, so a
    // menu is searched at most once per Resolve call.
    if (visiting.contains(menu)) return "";
    visiting.insert(menu);
    std::string action = std::string(kOpenMenu) + menu;
    // Scope order decides: the first section with a usable key wins, and a direct key beats a path
    // through another menu.
    for (const auto& sc : scopes_) {
      for (const auto& sec : sc.Sections) {
        std::string key = firstKey(section(kb_, sec), action);
        if (!key.empty()) return cache_[menu] = join(sc.Chord, key);
      }
    }
    for (const auto& p : names_) {
      if (p == menu) continue;
      const KeyTable* keys = menuSection(kb_, std::string(kMenuPrefix) + p);
      if (keys == nullptr) continue;
      auto it = keys->find(action);
      if (it == keys->end()) continue;
      for (const auto& k : it->second) {
        std::string t = Trim(k);
        if (t.empty()) continue;
        // A parent that nothing opens yields an empty chord, and the search moves on to other keys
        // and menus.
        std::string parent = resolve(p, visiting);
        if (!parent.empty()) return cache_[menu] = parent + " " + t;
      }
    }
    // A menu met again during its own resolution must not cache an empty chord for the
    // outer call; only definite results are cached.
    return "";
  }

  const KeybindingsConfig& kb_;
  const std::vector<Scope>& scopes_;
  std::vector<std::string> names_;
  std::map<std::string, std::string> cache_;
};

}  // namespace

// Pairs each sub-prefix scope with the prefix_mode action whose key opens it. The scope names must
// match IDs in Scopes, or ScopesFor leaves the default chord in place.
const std::vector<subPrefixGate>& subPrefixGates() {
  static const std::vector<subPrefixGate> gates = {
      {"prefix.window", "prefix_window"},     {"prefix.minimize", "prefix_minimize"},
      {"prefix.workspace", "prefix_workspace"}, {"prefix.debug", "prefix_debug"},
      {"prefix.tape", "prefix_tape"},         {"prefix.layout", "prefix_layout"},
      {"prefix.kelvo", "prefix_kelvo"}};
  return gates;
}

// Holds the same seven sections as the window scope in Scopes, so a change to one list needs the
// same change in the other.
bool windowModeSection(std::string_view name) {
  static const std::set<std::string, std::less<>> names = {
      "window_management", "workspaces", "layout", "mode_control",
      "system", "navigation", "restore_minimized"};
  return names.contains(name);
}

std::vector<Scope> Scopes(std::string_view leader) {
  std::string l = leader.empty() ? std::string(kDefaultLeader) : std::string(leader);
  auto sub = [&](std::string_view key) { return l + " " + std::string(key); };
  // Row order matters, since menu chords are searched for in this order. Sub-prefix chords are
  // defaults here: an empty leader makes prefix.window "ctrl+b t".
  return {
      {"global", "Global", "", {"global"}, 1},
      {"window", "Window mode", "",
       {"window_management", "workspaces", "layout", "mode_control", "system", "navigation",
        "restore_minimized"},
       0},
      {"terminal", "Terminal mode", "", {"terminal_mode"}, 1},
      {"sidebar", "Sidebar", "", {"sidebar"}, 0},
      {"sidebar.files", "Sidebar files", "", {"sidebar_files"}, 0},
      {"sidebar.agents", "Sidebar agents", "", {"sidebar_agents"}, 0},
      {"quick_look", "File preview", "", {"quick_look"}, 0},
      {"quick_look.inside", "File preview, inside the file", "", {"quick_look_inside"}, 0},
      {"inbox", "Inbox", "", {"inbox"}, 0},
      {"inbox.peek", "Inbox prompt", "", {"inbox_peek"}, 0},
      {"mail", "Mailbox", "", {"mail"}, 0},
      {"transfers", "Copies", "", {"transfers"}, 0},
      {"copy", "Copy mode", "", {"copy_mode"}, 0},
      {"review", "Review", "", {"review"}, 0},
      {"prefix", "Prefix", l, {"prefix_mode"}, 2},
      {"prefix.window", "Window prefix", sub("t"), {"window_prefix"}, 2},
      {"prefix.minimize", "Minimize prefix", sub("m"), {"minimize_prefix"}, 2},
      {"prefix.workspace", "Workspace prefix", sub("w"), {"workspace_prefix"}, 2},
      {"prefix.debug", "Debug prefix", sub("D"), {"debug_prefix"}, 2},
      {"prefix.tape", "Tape prefix", sub("T"), {"tape_prefix"}, 2},
      {"prefix.layout", "Layout prefix", sub("L"), {"layout_prefix"}, 2},
      {"prefix.kelvo", "kelvo menu", sub("ctrl+t"), {"kelvo_prefix"}, 2},
      {"lists", "Lists", "", {"lists"}, 0},
      {"script", "Script playback", "", {"script"}, 0},
      {"gui", "GUI app", "", {"gui"}, 1},
  };
}

std::vector<Scope> ScopesFor(const KeybindingsConfig& kb) {
  std::string leader = kb.LeaderKey.empty() ? std::string(kDefaultLeader) : kb.LeaderKey;
  std::vector<Scope> scopes = Scopes(leader);
  for (auto& sc : scopes) {
    for (const auto& g : subPrefixGates()) {
      if (sc.ID != g.scope) continue;
      // A missing or blank key leaves the default chord. With leader ctrl+b, prefix_window set to
      // x gives "ctrl+b x".
      std::string key = firstKey(&kb.PrefixMode, std::string(g.action));
      if (!key.empty()) sc.Chord = leader + " " + key;
    }
  }
  // Runs after the loop so that menu chords include the user's sub-prefix keys, and before the
  // insert, as it reads scopes by reference.
  auto menus = menuScopes(kb, scopes);
  scopes.insert(scopes.end(), menus.begin(), menus.end());
  return scopes;
}

std::vector<Scope> menuScopes(const KeybindingsConfig& kb, const std::vector<Scope>& scopes) {
  std::vector<Scope> out;
  menuChords chords(kb, scopes);
  for (const auto& name : MenuNames(kb)) {
    std::string chord = chords.Resolve(name);
    // A menu that no key opens still gets a scope, with its action name, such as "open_menu:git",
    // in place of a chord.
    if (chord.empty()) chord = std::string(kOpenMenu) + name;
    out.push_back({"prefix.menu." + name, MenuTitle(kb, name) + " menu", chord,
                   {std::string(kMenuPrefix) + name}, 2});
  }
  return out;
}

bool validMenuName(std::string_view name) {
  // all_of is true for an empty range, so the empty name has to be refused here.
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::vector<std::string> MenuNames(const KeybindingsConfig& kb) {
  std::vector<std::string> names;
  for (const auto& [name, menu] : kb.Menus) {
    if (validMenuName(name)) names.push_back(name);
  }
  return names;  // std::map keeps byte order
}

std::optional<MenuConfig> Menu(const KeybindingsConfig& kb, std::string_view name) {
  if (!validMenuName(name)) return std::nullopt;
  auto it = kb.Menus.find(std::string(name));
  if (it == kb.Menus.end()) return std::nullopt;
  return it->second;
}

std::string MenuTitle(const KeybindingsConfig& kb, std::string_view name) {
  if (auto m = Menu(kb, name)) {
    std::string t = Trim(m->Title);
    if (!t.empty()) return t;
  }
  return std::string(name);
}

// The pointer leads into kb and lasts as long as that menu entry does. Null means a name without
// the prefix, an invalid menu name or an unknown menu.
const KeyTable* menuSection(const KeybindingsConfig& kb, std::string_view sec) {
  if (!sec.starts_with(kMenuPrefix)) return nullptr;
  std::string_view name = sec.substr(kMenuPrefix.size());
  if (!validMenuName(name)) return nullptr;
  auto it = kb.Menus.find(std::string(name));
  if (it == kb.Menus.end()) return nullptr;
  return &it->second.Keys;
}

// Built-in tables are tried before menus; an unknown name gives null, which firstKey accepts.
const KeyTable* section(const KeybindingsConfig& kb, std::string_view name) {
  for (const auto& t : keybindTables()) {
    if (t.name == name) return &t.Of(kb);
  }
  return menuSection(kb, name);
}

// Lists the sections in the order in which Scopes uses them, so a new section belongs in both
// places.
const std::vector<std::string>& SectionNames() {
  static const std::vector<std::string> names = {
      "global", "window_management", "workspaces", "layout", "mode_control", "system",
      "navigation", "restore_minimized", "terminal_mode", "sidebar", "sidebar_files",
      "sidebar_agents", "quick_look", "quick_look_inside", "inbox", "inbox_peek", "mail",
      "transfers", "copy_mode", "review", "prefix_mode", "window_prefix", "minimize_prefix",
      "workspace_prefix", "debug_prefix", "tape_prefix", "layout_prefix", "kelvo_prefix",
      "lists", "script", "gui"};
  return names;
}

std::vector<std::string> SectionNamesFor(const KeybindingsConfig& kb) {
  std::vector<std::string> names = SectionNames();
  for (const auto& m : MenuNames(kb)) names.push_back(std::string(kMenuPrefix) + m);
  return names;
}

std::string describeAction(std::string_view action) {
  // A bare "open_menu:" has no menu to name and falls through to the lookups below.
  if (action.starts_with(kOpenMenu) && action.size() > kOpenMenu.size()) {
    return "Open the " + std::string(action.substr(kOpenMenu.size())) + " menu";
  }
  if (auto d = ActionDescriptionOf(action); !d.empty()) return std::string(d);
  if (auto d = GUIActionDescriptionOf(action); !d.empty()) return std::string(d);
  // With no description in either lookup, the name itself is made readable: "swap_left" would
  // become "swap left".
  std::string out(action);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

}  // namespace kelvo::config
