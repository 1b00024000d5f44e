/*
 * Lists, loads and applies the embedded key-binding presets. applyPreset loads and decodes the
 * named file first, then writes its settings into the caller's record, merging each key section
 * action by action through overlayPresetSection.
 */
#include "internal/config/presets.h"

#include "base/format.h"

namespace kelvo::config {

std::vector<std::string> Presets() {
  std::vector<std::string> names = {"kelvo"};
  std::vector<std::string> found;
  for (const auto& path : PresetFiles().Glob("presets/*.toml")) {
    // Cuts the 8 characters of "presets/" and the 5 of ".toml": "presets/tmux.toml" has 17, which
    // leaves the 4 of "tmux".
    std::string name = path.substr(8, path.size() - 8 - 5);
    found.push_back(name);
  }
  // Fixes the order of the known names whatever order Glob returns, and skips one that has no
  // file.
  for (const char* known : {"tmux", "screen", "zellij"}) {
    for (const auto& f : found) {
      if (f == known) names.push_back(f);
    }
  }
  for (const auto& f : found) {
    if (f != "tmux" && f != "screen" && f != "zellij") names.push_back(f);
  }
  return names;
}

base::Result<keybindPreset> loadPreset(std::string_view name) {
  std::string path = "presets/" + std::string(name) + ".toml";
  if (!PresetFiles().Exists(path)) {
    std::string list;
    for (const auto& n : Presets()) list += (list.empty() ? "" : ", ") + n;
    return base::Err(base::Errorf("%q is not a keybind preset. Use one of: %s", name, list));
  }
  auto data = PresetFiles().Read(path);
  if (!data) return base::Err(data.error());
  auto preset = DecodeKeybindPreset(*data);
  // %w keeps the decoder's error inside the new one.
  if (!preset) return base::Err(base::Errorf("keybind preset %s: %w", name, preset.error()));
  return preset;
}

KeyTable overlayPresetSection(const KeyTable* defaults, const KeyTable* preset) {
  KeyTable out = defaults ? *defaults : KeyTable{};
  if (preset) {
    // Replaces the whole key list, so an empty list unbinds the action.
    for (const auto& [action, keys] : *preset) out[action] = keys;
  }
  return out;
}

base::Status applyPreset(KeybindingsConfig& kb, std::string_view name) {
  if (name.empty() || name == "kelvo") return base::Ok();
  // Nothing is written to kb before this succeeds.
  auto loaded = loadPreset(name);
  if (!loaded) return base::Err(loaded.error());
  const keybindPreset& p = *loaded;
  if (!p.LeaderKey.empty()) kb.LeaderKey = p.LeaderKey;
  if (p.Repeat) kb.Repeat = *p.Repeat;
  if (!p.LeaderTwice.empty()) kb.LeaderTwice = p.LeaderTwice;
  if (p.Lock) kb.Lock = *p.Lock;
  // The pointers lead into loaded, which outlives the calls below.
  auto opt = [](const std::optional<KeyTable>& t) { return t ? &*t : nullptr; };
  kb.PrefixMode = overlayPresetSection(&kb.PrefixMode, opt(p.PrefixMode));
  kb.TerminalMode = overlayPresetSection(&kb.TerminalMode, opt(p.TerminalMode));
  kb.KelvoPrefix = overlayPresetSection(&kb.KelvoPrefix, opt(p.KelvoPrefix));
  kb.WindowPrefix = overlayPresetSection(&kb.WindowPrefix, opt(p.WindowPrefix));
  kb.WorkspacePrefix = overlayPresetSection(&kb.WorkspacePrefix, opt(p.WorkspacePrefix));
  return base::Ok();
}

}  // namespace kelvo::config
