#include "internal/config/fill.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/format.h"
#include "internal/config/default_keys.h"
#include "internal/config/keys.h"
#include "internal/config/presets.h"

namespace kelvo::config {
namespace {

constexpr std::string_view kWindowModeSections[] = {
    "window_management", "workspaces", "layout", "mode_control",
    "system", "navigation", "restore_minimized"};

void plainFill(KeyTable& target, const KeyTable& defaults) {
  for (const auto& [a, keys] : defaults) target.try_emplace(a, keys);
}

KeyTable windowUnion(const KeybindingsConfig& kb) {
  KeyTable u;
  for (auto name : kWindowModeSections) {
    const KeyTable* t = nullptr;
    for (const auto& row : keybindTables()) {
      if (row.name == name) t = &row.Of(kb);
    }
    for (const auto& [a, keys] : *t) {
      auto& dst = u[a];
      dst.insert(dst.end(), keys.begin(), keys.end());
    }
  }
  return u;
}

void deleteNamed(KeyTable& t, const std::vector<YieldedDefault>& ys) {
  for (const auto& y : ys) t.erase(y.Action);
}

bool lessYield(const YieldedDefault& a, const YieldedDefault& b) {
  return std::tie(a.Section, a.Action, a.Key) < std::tie(b.Section, b.Action, b.Key);
}

}  // namespace

// The tables here are never destroyed: a client's rebuild thread may load the
// configuration while the process exits.
const std::vector<std::string>& yieldingDefaults() {
  static const std::vector<std::string>& names = *new std::vector<std::string>([] {
    std::vector<std::string> v = {
        "hints", "toggle_scratch", "pick_path", "toggle_calm", "display_panes",
        "open_keybind_presets", "choose_tree", "nest", "goto_picker", "new_worktree",
        "set_note", "toggle_pip", "focus_rail_pane", "paste_image", "paste_buffer",
        "choose_buffer", "prefix_transfers", "file_send", "edit_scrollback", "focus_down",
        "focus_up", "next_agent", "prev_agent", "inbox_new_agent", "inbox_deny_reason",
        "inbox_write", "inbox_allow", "inbox_allow_always", "inbox_open", "inbox_back",
        "inbox_help", "inbox_mark", "inbox_mark_all", "inbox_tab_prev", "inbox_tab_next",
        "inbox_expand", "inbox_fold", "inbox_child"};
    for (int i = 1; i <= 9; ++i) v.push_back("send_to_workspace_" + std::to_string(i));
    v.insert(v.end(), {"inbox_compare", "inbox_prompt_prev", "inbox_prompt_next"});
    return v;
  }());
  return names;
}

std::vector<std::string> keySpellings(std::string_view key) {
  std::string canon = CanonicalKey(key);
  std::vector<std::string> out = {canon};
  for (auto& a : shiftAliases(canon, lowerKey(canon))) out.push_back(std::move(a));
  return out;
}

bool sameKeyPress(std::string_view a, std::string_view b) {
  auto sa = keySpellings(a);
  auto sb = keySpellings(b);
  for (const auto& x : sa) {
    if (std::find(sb.begin(), sb.end(), x) != sb.end()) return true;
  }
  return false;
}

std::vector<YieldedDefault> yieldTakenDefaults(std::string_view section, const KeyTable& target,
                                               const KeyTable& defaults) {
  std::vector<YieldedDefault> out;
  for (const auto& a : yieldingDefaults()) {
    if (target.contains(a)) continue;
    auto d = defaults.find(a);
    if (d == defaults.end()) continue;
    for (const auto& k : d->second) {
      for (const auto& [b, keys] : target) {
        if (b == a) continue;
        bool taken = std::any_of(keys.begin(), keys.end(),
                                 [&](const std::string& uk) { return sameKeyPress(uk, k); });
        if (taken) out.push_back({std::string(section), a, k, b, ""});
      }
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) {
    return std::tie(x.Action, x.Key) < std::tie(y.Action, y.Key);
  });
  return out;
}

std::vector<YieldedDefault> fillMapDefaultsYielding(KeyTable& target, const KeyTable& defaults) {
  std::map<std::string, std::string> taken;
  for (const auto& [a, keys] : target) {
    for (const auto& k : keys) {
      for (auto& s : keySpellings(k)) taken.try_emplace(std::move(s), a);
    }
  }
  std::vector<YieldedDefault> out;
  for (const auto& [a, keys] : defaults) {
    if (target.contains(a)) continue;
    std::vector<std::string> kept;
    for (const auto& k : keys) {
      if (auto it = taken.find(CanonicalKey(k)); it != taken.end()) {
        out.push_back({"", a, k, it->second, ""});
      } else {
        kept.push_back(k);
      }
    }
    if (!kept.empty()) target[a] = std::move(kept);
  }
  return out;
}

int dropPresetShadows(KeyTable& user, const KeyTable& builtin, const KeyTable& preset) {
  static const std::vector<std::string>& none = *new std::vector<std::string>;
  int n = 0;
  for (auto it = user.begin(); it != user.end();) {
    auto b = builtin.find(it->first);
    if (b != builtin.end() && it->second == b->second) {
      auto p = preset.find(it->first);
      const auto& pl = p == preset.end() ? none : p->second;
      if (pl != b->second) {
        it = user.erase(it);
        ++n;
        continue;
      }
    }
    ++it;
  }
  return n;
}

std::vector<staleKey> dropStaleDuplicateKeys(KeyTable& section, const KeyTable& defaults) {
  std::map<std::string, std::vector<std::string>> byKey;
  for (const auto& [a, keys] : section) {
    for (const auto& k : keys) {
      auto& v = byKey[k];
      if (std::find(v.begin(), v.end(), a) == v.end()) v.push_back(a);
    }
  }
  std::vector<staleKey> out;
  for (const auto& [k, actions] : byKey) {
    if (actions.size() < 2) continue;
    std::string owner;
    int owners = 0;
    for (const auto& a : actions) {
      auto d = defaults.find(a);
      if (d != defaults.end() && std::find(d->second.begin(), d->second.end(), k) !=
                                     d->second.end()) {
        owner = a;
        ++owners;
      }
    }
    if (owners != 1) continue;
    for (const auto& a : actions) {
      if (a == owner) continue;
      auto& list = section[a];
      if (list.size() < 2) continue;
      std::erase(list, k);
      out.push_back({a, k, owner});
    }
  }
  return out;
}

std::vector<keybindSectionPair> keybindSectionPairs(UserConfig& cfg, const UserConfig& defaults) {
  std::vector<keybindSectionPair> out;
  for (const auto& row : keybindTables()) {
    out.push_back({row.name, &row.Of(cfg.Keybindings), &row.Of(defaults.Keybindings)});
  }
  return out;
}

void migrateLegacyKeybinds(UserConfig& cfg) {
  KeyTable& pm = cfg.Keybindings.PrefixMode;
  if (pm.contains("prefix_exit_mode")) return;
  auto it = pm.find("prefix_detach");
  if (it == pm.end()) return;
  if (std::find(it->second.begin(), it->second.end(), "esc") == it->second.end()) return;
  std::erase(it->second, "esc");
  pm["prefix_exit_mode"] = {"esc"};
}

void migrateCornerSnapDigits(UserConfig& cfg) {
  const KeyTable& lp = cfg.Keybindings.LayoutPrefix;
  for (int i = 1; i <= 4; ++i) {
    if (lp.contains("snap_corner_" + std::to_string(i))) return;
  }
  KeyTable& layout = cfg.Keybindings.Layout;
  for (int i = 1; i <= 4; ++i) {
    std::string a = "snap_corner_" + std::to_string(i);
    auto it = layout.find(a);
    if (it != layout.end() && it->second == std::vector<std::string>{std::to_string(i)}) {
      layout.erase(it);
    }
  }
}

void migrateInboxKeys(UserConfig& cfg) {
  KeyTable& inbox = cfg.Keybindings.Inbox;
  if (auto it = inbox.find("inbox_agents"); it != inbox.end()) {
    std::vector<std::string> old = it->second;
    inbox.erase(it);
    if (!old.empty() && old != std::vector<std::string>{"tab"}) {
      cfg.RetiredKeybinds.push_back({"inbox", "inbox_agents", old, "inbox_write", ""});
    }
  }
  if (auto it = inbox.find("inbox_deny_reason");
      it != inbox.end() && it->second == std::vector<std::string>{"n"}) {
    inbox.erase(it);
    cfg.RetiredKeybinds.push_back(
        {"inbox", "inbox_deny_reason", {"n"}, "",
         "n starts a new agent now, and inbox_deny_reason moved to R. To keep n, bind "
         "inbox_new_agent to another key first."});
  }
}

void fillMissingKeybinds(UserConfig& cfg, UserConfig defaults) {
  KeybindingsConfig& kb = cfg.Keybindings;
  const std::string preset = kb.Preset;
  bool presetMode = false;
  if (!preset.empty() && preset != "kelvo") {
    KeybindingsConfig copy = defaults.Keybindings;
    if (applyPreset(copy, preset)) {
      presetMode = true;
      const KeybindingsConfig& builtin = defaults.Keybindings;
      int dropped = dropPresetShadows(kb.PrefixMode, builtin.PrefixMode, copy.PrefixMode) +
                    dropPresetShadows(kb.TerminalMode, builtin.TerminalMode, copy.TerminalMode) +
                    dropPresetShadows(kb.WindowPrefix, builtin.WindowPrefix, copy.WindowPrefix) +
                    dropPresetShadows(kb.WorkspacePrefix, builtin.WorkspacePrefix,
                                      copy.WorkspacePrefix);
      if (dropped > 0 && !kb.LeaderKey.empty() && sameKeyPress(kb.LeaderKey, builtin.LeaderKey) &&
          !sameKeyPress(copy.LeaderKey, builtin.LeaderKey)) {
        kb.LeaderKey.clear();
      }
      defaults.Keybindings = std::move(copy);
      const KeybindingsConfig& d = defaults.Keybindings;
      if (!kb.Repeat) kb.Repeat = d.Repeat;
      if (kb.LeaderTwice.empty()) kb.LeaderTwice = d.LeaderTwice;
      if (!kb.Lock && d.Lock) kb.Lock = *d.Lock;
    }
  }
  const KeybindingsConfig& d = defaults.Keybindings;
  std::vector<YieldedDefault> gaveUp;
  // The prefix-section filler: a plain fill, or in preset mode a fill that keeps the free keys.
  auto prefixFill = [&](std::string_view section, KeyTable& target, const KeyTable& dt) {
    if (!presetMode) {
      plainFill(target, dt);
      return;
    }
    for (auto& y : fillMapDefaultsYielding(target, dt)) {
      y.Section = std::string(section);
      y.Preset = preset;
      gaveUp.push_back(std::move(y));
    }
  };

  migrateLegacyKeybinds(cfg);
  if (!kb.ModeControl.contains("open_settings")) {
    auto it = kb.Layout.find("resize_master_shrink_left");
    if (it != kb.Layout.end() && it->second == std::vector<std::string>{","}) kb.Layout.erase(it);
  }
  migrateCornerSnapDigits(cfg);
  migrateInboxKeys(cfg);
  if (kb.LeaderKey.empty()) kb.LeaderKey = d.LeaderKey;

  plainFill(kb.WindowManagement, d.WindowManagement);
  auto y1 = yieldTakenDefaults("workspaces", windowUnion(kb), d.Workspaces);
  plainFill(kb.Workspaces, d.Workspaces);
  deleteNamed(kb.Workspaces, y1);
  auto y2 = yieldTakenDefaults("layout", windowUnion(kb), d.Layout);
  plainFill(kb.Layout, d.Layout);
  deleteNamed(kb.Layout, y2);
  plainFill(kb.ModeControl, d.ModeControl);
  plainFill(kb.System, d.System);
  plainFill(kb.Navigation, d.Navigation);
  plainFill(kb.RestoreMinimized, d.RestoreMinimized);

  cfg.YieldedDefaults = yieldTakenDefaults("prefix_mode", kb.PrefixMode, d.PrefixMode);
  prefixFill("prefix_mode", kb.PrefixMode, d.PrefixMode);
  deleteNamed(kb.PrefixMode, cfg.YieldedDefaults);
  cfg.YieldedDefaults.insert(cfg.YieldedDefaults.end(), y1.begin(), y1.end());
  cfg.YieldedDefaults.insert(cfg.YieldedDefaults.end(), y2.begin(), y2.end());

  prefixFill("window_prefix", kb.WindowPrefix, d.WindowPrefix);
  plainFill(kb.MinimizePrefix, d.MinimizePrefix);
  prefixFill("workspace_prefix", kb.WorkspacePrefix, d.WorkspacePrefix);
  plainFill(kb.DebugPrefix, d.DebugPrefix);
  plainFill(kb.TapePrefix, d.TapePrefix);
  fillMapDefaultsYielding(kb.LayoutPrefix, d.LayoutPrefix);
  fillMapDefaultsYielding(kb.KelvoPrefix, d.KelvoPrefix);
  prefixFill("terminal_mode", kb.TerminalMode, d.TerminalMode);

  std::stable_sort(gaveUp.begin(), gaveUp.end(), lessYield);
  for (const auto& g : gaveUp) {
    bool dup = std::any_of(cfg.YieldedDefaults.begin(), cfg.YieldedDefaults.end(),
                           [&](const YieldedDefault& y) {
                             return y.Section == g.Section && y.Action == g.Action &&
                                    y.Key == g.Key;
                           });
    if (!dup) cfg.YieldedDefaults.push_back(g);
  }

  for (KeyTable* t : {&kb.Global, &kb.Script, &kb.Lists, &kb.Sidebar, &kb.SidebarFiles,
                      &kb.SidebarAgents, &kb.QuickLook, &kb.QuickLookInside}) {
    const KeyTable* dt = nullptr;
    for (const auto& row : keybindTables()) {
      if (&row.Of(kb) == t) dt = &row.Of(d);
    }
    plainFill(*t, *dt);
  }

  auto y3 = yieldTakenDefaults("inbox", kb.Inbox, d.Inbox);
  plainFill(kb.Inbox, d.Inbox);
  for (const auto& y : y3) {
    auto it = kb.Inbox.find(y.Action);
    if (it == kb.Inbox.end()) continue;
    std::erase_if(it->second, [&](const std::string& k) { return sameKeyPress(k, y.Key); });
    if (it->second.empty()) kb.Inbox.erase(it);
  }
  cfg.YieldedDefaults.insert(cfg.YieldedDefaults.end(), y3.begin(), y3.end());

  plainFill(kb.InboxPeek, d.InboxPeek);
  plainFill(kb.Mail, d.Mail);
  plainFill(kb.Transfers, d.Transfers);
  plainFill(kb.CopyMode, d.CopyMode);
  plainFill(kb.Review, d.Review);
  plainFill(kb.GUI, d.GUI);

  std::vector<RetiredKeybind> stale;
  for (const auto& pair : keybindSectionPairs(cfg, defaults)) {
    for (const auto& s : dropStaleDuplicateKeys(*pair.user, *pair.defaults)) {
      stale.push_back({std::string(pair.name), s.action, {s.key}, "",
                       base::Sprintf("%q is the default key of %s. To keep %q on %s, bind %s "
                                     "to another key.",
                                     s.key, s.owner, s.key, s.action, s.owner)});
    }
  }
  std::stable_sort(stale.begin(), stale.end(), [](const auto& a, const auto& b) {
    return std::tie(a.Section, a.Action, a.Keys[0]) < std::tie(b.Section, b.Action, b.Keys[0]);
  });
  cfg.RetiredKeybinds.insert(cfg.RetiredKeybinds.end(), stale.begin(), stale.end());
}

}  // namespace kelvo::config
