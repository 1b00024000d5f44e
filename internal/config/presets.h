#pragma once

// Key-binding presets: embedded TOML deltas over the built-in tables that reshape the leader
// sections for users of other multiplexers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/embed.h"
#include "internal/config/fields.h"
#include "internal/config/keybindings.h"

namespace kelvo::config {

// The embedded preset files ("presets/NAME.toml").
const base::embed::FS& PresetFiles();

// Texts for the preset picker and the cheat sheet; not configuration.
struct PresetAbout {
  std::string Name;
  std::string Summary;
  std::vector<std::string> Samples;
  std::string Model;
  std::vector<std::string> Same;
  std::vector<std::string> Missing;
  std::vector<std::string> Notes;

  KCFG_FIELDS(
      KCFG_F("name", Name)
      KCFG_F("summary", Summary)
      KCFG_F("samples", Samples)
      KCFG_F("model", Model)
      KCFG_F("same", Same)
      KCFG_F("missing", Missing)
      KCFG_F("notes", Notes)
  )
};

struct keybindPreset {
  std::string LeaderKey;
  std::string LeaderTwice;
  std::optional<std::vector<std::string>> Repeat;
  std::optional<bool> Lock;
  PresetAbout About;
  std::optional<KeyTable> PrefixMode;
  std::optional<KeyTable> TerminalMode;
  std::optional<KeyTable> KelvoPrefix;
  std::optional<KeyTable> WindowPrefix;
  std::optional<KeyTable> WorkspacePrefix;

  KCFG_FIELDS(
      KCFG_F("leader_key", LeaderKey)
      KCFG_F("leader_twice", LeaderTwice)
      KCFG_F("repeat", Repeat)
      KCFG_F("lock", Lock)
      KCFG_F("about", About)
      KCFG_F("prefix_mode", PrefixMode)
      KCFG_F("terminal_mode", TerminalMode)
      KCFG_F("kelvo_prefix", KelvoPrefix)
      KCFG_F("window_prefix", WindowPrefix)
      KCFG_F("workspace_prefix", WorkspacePrefix)
  )
};

// Decodes a preset strictly: a key the record does not know is an error.
base::Result<keybindPreset> DecodeKeybindPreset(std::string_view toml_text);

// "kelvo" first, then the embedded preset names: "tmux", "screen", "zellij", then any other.
std::vector<std::string> Presets();
base::Result<keybindPreset> loadPreset(std::string_view name);
// Applies a named preset in place; an empty name or "kelvo" changes nothing. On error kb is
// left untouched.
base::Status applyPreset(KeybindingsConfig& kb, std::string_view name);
// A copy of defaults with the preset's actions set to copies of its lists.
KeyTable overlayPresetSection(const KeyTable* defaults, const KeyTable* preset);

}  // namespace kelvo::config
