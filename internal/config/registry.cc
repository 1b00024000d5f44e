/*
 * Expands the configured keybindings into key-to-action maps and answers lookups from them: one
 * map per section, one per menu, and a merged one for the first seven sections. Construction and
 * Reload both run buildMappings, so an edit made to the configuration in place reaches the maps
 * after the next Reload. Bindings walks the configuration again, scope by scope, to work out which
 * row wins a key and which is shadowed. PressesByAction and liveScope filter that list and cache
 * the result under pressesMu_ until a rebuild.
 */
#include "internal/config/registry.h"

#include <algorithm>

#include "base/textutil.h"
#include "internal/config/commands.h"
#include "internal/config/default_keys.h"

namespace kelvo::config {
namespace {

// Tagged entries start with a zero byte so no typed key can equal them.
const std::string kUSTag = std::string(1, '\0') + "us:";
const std::string kGlyphTag = std::string(1, '\0') + "glyph:";
// Unlike the other two tags, this one can be refused at lookup: lookupKey checks the current
// option settings before it searches for such a key.
const std::string kBareTag = std::string(1, '\0') + "bare:";

// Positions in keybindTables() that decide which section maps receive user commands, so they have
// to follow that table's order.
constexpr Table kPrefixMode = 7;
constexpr Table kGlobal = 28;

std::string Trim(std::string_view s) { return std::string(base::text::TrimSpace(s)); }

// An entry that is already there stays. This lets the first action in a section keep a contested
// key and stops commands from displacing configured bindings.
void setIfAbsent(KeyMap& m, const std::string& key, const std::string& action) {
  m.try_emplace(key, action);
}

// The result points into kb itself, so it is valid only as long as that configuration is. An
// unknown name gives null, which firstKeys skips.
const KeyTable* tableByName(const KeybindingsConfig& kb, std::string_view name) {
  for (const auto& t : keybindTables()) {
    if (t.name == name) return &t.Of(kb);
  }
  return nullptr;
}

bool pressesSkipScope(std::string_view id) {
  static const std::set<std::string, std::less<>> skip = {
      "gui", "copy", "mail", "inbox", "lists", "review", "script", "sidebar", "transfers",
      "inbox.peek", "quick_look", "sidebar.files", "sidebar.agents", "quick_look.inside"};
  return skip.contains(id);
}

}  // namespace

std::string USKey(std::string_view typed) { return kUSTag + Trim(typed); }

const std::vector<std::string>& DefaultPrefixRepeat() {
  static const std::vector<std::string> actions = {
      "terminal_focus_left", "terminal_focus_right", "terminal_focus_up",
      "terminal_focus_down", "focus_up", "focus_down", "next_window", "prev_window",
      "terminal_next_window", "terminal_prev_window", "next_workspace", "prev_workspace",
      "resize_pane_left_5", "resize_pane_right_5", "resize_pane_up_5", "resize_pane_down_5",
      "resize_pane_left_20", "resize_pane_right_20", "resize_pane_up_20",
      "resize_pane_down_20", "resize_master_shrink", "resize_master_grow",
      "resize_master_shrink_left", "resize_master_grow_left", "resize_height_shrink",
      "resize_height_grow", "resize_height_shrink_top", "resize_height_grow_top",
      "scroll_focus_left", "scroll_focus_right", "scroll_move_left", "scroll_move_right",
      "scroll_cycle_width", "prefix_next_attention", "prefix_next_finished"};
  return actions;
}

KeybindRegistry::KeybindRegistry(const UserConfig& cfg, KeyNormalizer normalizer)
    : config_(&cfg), normalizer_(normalizer) {
  buildMappings();
}

std::unique_ptr<KeybindRegistry> NewKeybindRegistry(const UserConfig& cfg) {
  return std::make_unique<KeybindRegistry>(cfg, KeyNormalizer(macOSHost));
}

void KeybindRegistry::Reload(const UserConfig& cfg) {
  config_ = &cfg;
  buildMappings();
}

void KeybindRegistry::buildMappings() {
  const KeybindingsConfig& kb = config_->Keybindings;
  keyToAction_.clear();
  repeat_.clear();
  // A present empty list means nothing repeats.
  const std::vector<std::string>& rep = kb.Repeat ? *kb.Repeat : DefaultPrefixRepeat();
  repeat_.insert(rep.begin(), rep.end());
  const auto& tables = keybindTables();
  // Plain assignment lets a later section take a key from an earlier one, the opposite of the rule
  // inside a section. With "x" bound to close_window in table 0 and toggle_tiling in table 2, the
  // merged map gives toggle_tiling while sections_[0] still gives close_window.
  for (Table t = 0; t < 7; ++t) {
    for (auto& [k, a] : sectionKeyMap(tables[t].Of(kb))) keyToAction_[k] = a;
  }
  for (Table t = 0; t < kSectionCount; ++t) {
    sections_[t] = sectionKeyMap(tables[t].Of(kb));
    // Commands go in after the section's own bindings, so a key the section already binds keeps
    // its action. The merged map above is built without them.
    if (t == kPrefixMode) withCommands(sections_[t], "prefix_mode");
    if (t == kGlobal) withCommands(sections_[t], "global");
  }
  menus_.clear();
  for (const auto& name : MenuNames(kb)) {
    // A menu that MenuNames leaves out gets no map, and GetMenuAction then returns an empty string
    // for it.
    menus_[name] = sectionKeyMap(kb.Menus.at(name).Keys);
  }
  // Emptied last, so a lookup that ran during the rebuild cannot leave a stale entry behind.
  std::lock_guard lock(pressesMu_);
  presses_.clear();
  live_.clear();
}

KeyMap KeybindRegistry::sectionKeyMap(const KeyTable& sec) const {
  KeyMap m;
  for (const auto& [action, keys] : sec) expandInto(m, action, keys);  // sorted by name
  return m;
}

// Stores one action under the plain spellings first and then, unless the layout is "other", under
// tagged ones. With macOS spellings and default options "alt+1" is stored as alt+1, opt+1 and
// option+1, plus a glyph and a bare entry for alt+1.
void KeybindRegistry::expandInto(KeyMap& keyMap, const std::string& action,
                                 const std::vector<std::string>& keys) const {
  const KeybindingsConfig& kb = config_->Keybindings;
  std::vector<std::string> expanded = normalizer_.ExpandKeys(keys);
  for (const auto& s : expanded) setIfAbsent(keyMap, s, action);
  if (kb.KeyboardLayout == "other") return;
  for (const auto& k : keys) {
    for (const auto& s : normalizer_.USAliasKeys(k)) setIfAbsent(keyMap, kUSTag + s, action);
  }
  bool glyph = OptionGlyphRuns(kb.KeyboardLayout, kb.OptionGlyphs, true);
  bool bare = kb.OptionGlyphs != "alt" && kb.OptionGlyphs != "type";
  for (const auto& s : expanded) {
    // Tags go on the "alt+" spelling alone, so a tagged lookup has to use it; opt+1 has no tagged
    // copy.
    if (!s.starts_with("alt+")) continue;
    if (glyph) setIfAbsent(keyMap, kGlyphTag + s, action);
    if (bare) setIfAbsent(keyMap, kBareTag + s, action);
  }
}

void KeybindRegistry::withCommands(KeyMap& keyMap, std::string_view sec) const {
  const KeybindingsConfig& kb = config_->Keybindings;
  for (const auto& c : Commands(kb)) {
    if (Section(c) != sec) continue;
    std::string bare = BareKey(c);
    // A command on the leader key is left out of the map, yet Bindings still lists it, as shadowed
    // by leader_key.
    if (isLeader(kb, bare)) continue;
    expandInto(keyMap, "command:" + ResolvedName(c), {bare});
  }
}

// A single letter is tried in its exact case first and lowered second. With "A" and "a" both bound
// each finds its own action; with just "k" bound, a typed "K" falls through to "k". No match gives
// an empty string.
std::string KeybindRegistry::lookupKey(std::string_view key, const KeyMap& keyMap) const {
  std::string k = Trim(key);
  if (isSingleRuneLetter(k)) {
    if (auto it = keyMap.find(k); it != keyMap.end()) return it->second;
  } else if (std::string_view(k).starts_with(kBareTag) &&
             !OptionGlyphRuns(config_->Keybindings.KeyboardLayout,
                              config_->Keybindings.OptionGlyphs, false)) {
    return "";
  }
  if (auto it = keyMap.find(lowerKey(k)); it != keyMap.end()) return it->second;
  return "";
}

std::string KeybindRegistry::GetAction(std::string_view key) const {
  return lookupKey(key, keyToAction_);
}

std::string KeybindRegistry::Action(Table t, std::string_view key) const {
  return lookupKey(key, sections_.at(t));
}

std::string KeybindRegistry::GetMenuAction(std::string_view name, std::string_view key) const {
  auto it = menus_.find(name);
  if (it == menus_.end()) return "";
  return lookupKey(key, it->second);
}

// Returns the list as configured, without the spellings and tags that expandInto adds. An index
// past the last table throws.
std::vector<std::string> KeybindRegistry::Keys(Table t, std::string_view action) const {
  const KeyTable& sec = keybindTables().at(t).Of(config_->Keybindings);
  auto it = sec.find(std::string(action));
  if (it == sec.end()) return {};
  return it->second;
}

// The first section that mentions the action decides, even with an empty list: close_window = []
// in window_management hides a binding for it in prefix_mode.
std::vector<std::string> KeybindRegistry::firstKeys(
    const std::vector<std::string_view>& names, std::string_view action) const {
  for (auto name : names) {
    const KeyTable* sec = tableByName(config_->Keybindings, name);
    if (sec == nullptr) continue;
    if (auto it = sec->find(std::string(action)); it != sec->end()) return it->second;
  }
  return {};
}

std::vector<std::string> KeybindRegistry::GetKeys(std::string_view action) const {
  static const std::vector<std::string_view> order = {
      "window_management", "workspaces", "layout", "mode_control", "system", "navigation",
      "restore_minimized", "prefix_mode", "window_prefix", "minimize_prefix",
      "workspace_prefix", "debug_prefix", "tape_prefix", "layout_prefix", "kelvo_prefix",
      "terminal_mode", "global", "script", "lists"};
  return firstKeys(order, action);
}

std::vector<std::string> KeybindRegistry::GetInboxKeys(std::string_view action) const {
  return firstKeys({"inbox", "inbox_peek", "mail"}, action);
}

bool KeybindRegistry::HasAction(std::string_view action) const {
  return !GetKeys(action).empty();
}

bool KeybindRegistry::PrefixRepeats(std::string_view action) const {
  return repeat_.contains(action);
}

bool KeybindRegistry::LeaderTwiceGoesBack() const {
  return config_->Keybindings.LeaderTwice == "last_workspace";
}

std::map<std::string, std::vector<std::string>> KeybindRegistry::PressesByAction() {
  std::lock_guard lock(pressesMu_);
  // An empty map means "not built yet". Bindings does not take pressesMu_, so it can run while the
  // lock is held.
  if (presses_.empty()) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& b : Bindings()) {
      if (b.Unbound || b.Shadowed || b.Press.empty()) continue;
      if (pressesSkipScope(b.Scope)) continue;
      if (!seen.insert({b.Action, b.Press}).second) continue;
      presses_[b.Action].push_back(b.Press);
    }
  }
  return presses_;
}

KeybindRegistry::liveScopeKeys KeybindRegistry::liveScope(std::string_view scope) {
  std::lock_guard lock(pressesMu_);
  if (auto it = live_.find(scope); it != live_.end()) return it->second;
  liveScopeKeys out;
  for (auto& b : Bindings()) {
    if (b.Scope != scope || b.Unbound || b.Shadowed || b.Key.empty()) continue;
    // Must come before the move below, which leaves b.Action and b.Key unspecified.
    out.keys[b.Action].push_back(b.Key);
    out.order.push_back(std::move(b));
  }
  live_.emplace(std::string(scope), out);
  return out;
}

std::vector<Binding> KeybindRegistry::Bindings() const {
  const KeybindingsConfig& kb = config_->Keybindings;
  std::vector<Binding> rows;
  for (const auto& sc : ScopesFor(kb)) {
    // Winners are kept as indexes because rows grows during the walk, and a pointer into it could
    // be invalidated.
    std::map<std::string, size_t> winner;         // canonical key -> row index
    std::map<std::string, size_t> winnerSection;  // canonical key -> section index
    auto press = [&](const std::string& key) {
      return sc.Chord.empty() ? key : sc.Chord + " " + key;
    };
    for (size_t i = 0; i < sc.Sections.size(); ++i) {
      const std::string& secName = sc.Sections[i];
      if (const KeyTable* sec = section(kb, secName)) {
        for (const auto& [action, keys] : *sec) {
          std::string desc = describeAction(action);
          bool any = std::any_of(keys.begin(), keys.end(),
                                 [](const std::string& k) { return !Trim(k).empty(); });
          if (!any) {
            rows.push_back({sc.ID, secName, action, desc, "", "", false, "", true});
            continue;
          }
          for (const auto& raw : keys) {
            std::string key = Trim(raw);
            if (key.empty()) continue;
            rows.push_back({sc.ID, secName, action, desc, key, press(key), false, "", false});
            size_t row = rows.size() - 1;
            // Clashes are judged on the canonical form, while the row keeps the key as it was
            // written.
            std::string canon = CanonicalKey(key);
            auto w = winner.find(canon);
            if (w == winner.end()) {
              winner[canon] = row;
              winnerSection[canon] = i;
            } else if (rows[w->second].Action == action) {
              // The same key given twice for one action: the repeat counts as shadowed by its own
              // action, so the filtered lists show it once.
              rows[row].Shadowed = true;
              rows[row].ShadowedBy = action;
            } else if (winnerSection[canon] < i) {
              // A later section takes the key over, as in the merged map, so the earlier row is
              // marked after the fact.
              rows[w->second].Shadowed = true;
              rows[w->second].ShadowedBy = action;
              winner[canon] = row;
              winnerSection[canon] = i;
            } else {
              // Within one section the action that sorts first keeps the key, as in sectionKeyMap.
              rows[row].Shadowed = true;
              rows[row].ShadowedBy = rows[w->second].Action;
            }
          }
        }
      }
      if (secName != "prefix_mode" && secName != "global") continue;
      for (const auto& c : Commands(kb)) {
        if (Section(c) != secName) continue;
        std::string key = BareKey(c);
        Binding b{sc.ID, "", "command:" + ResolvedName(c), Label(c), key, press(key),
                  false, "", false};
        std::string canon = CanonicalKey(key);
        if (isLeader(kb, key)) {
          // This row is not recorded as a winner, so it cannot shadow another one.
          b.Shadowed = true;
          b.ShadowedBy = "leader_key";
          rows.push_back(b);
        } else if (auto w = winner.find(canon); w != winner.end()) {
          b.Shadowed = true;
          b.ShadowedBy = rows[w->second].Action;
          rows.push_back(b);
        } else {
          rows.push_back(b);
          winner[canon] = rows.size() - 1;
          winnerSection[canon] = i;
        }
      }
    }
  }
  return rows;
}

}  // namespace kelvo::config
