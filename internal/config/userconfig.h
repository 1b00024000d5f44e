#pragma once

// The whole shared configuration: one member record per top-level table of the document,
// plus the members that live only in memory.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "internal/config/fields.h"
#include "internal/config/keybindings.h"
#include "internal/config/schema_appearance.h"
#include "internal/config/schema_dock.h"
#include "internal/config/schema_tables.h"

namespace kelvo::config {

using HooksConfig = FreeTable;

// A default key that was not added because another binding already takes that key.
struct YieldedDefault {
  std::string Section, Action, Key;
  std::string TakenBy;
  std::string Preset;  // omitted when empty
  bool operator==(const YieldedDefault&) const = default;
};

// A binding retired by a migration.
struct RetiredKeybind {
  std::string Section, Action;
  std::vector<std::string> Keys;
  std::string Use;   // omitted when empty
  std::string Note;  // omitted when empty
  bool operator==(const RetiredKeybind&) const = default;
};

// A key binding removed at load because it cannot be read.
struct DroppedKey {
  std::string File;
  std::string Section;
  std::string Action;
  std::string Key;
  std::string Problem;
  std::vector<std::string> Fallback;  // omitted when empty
  std::string TakenBy;                // omitted when empty
  bool KeptOthers = false;            // omitted when false

  bool IsLeader() const { return Action == "leader_key"; }
  // What happens instead, as one sentence.
  std::string Outcome() const;
  // The whole warning line shown after a load.
  std::string Warning() const;
  bool operator==(const DroppedKey&) const = default;
};

BASE_JSON_FIELDS(YieldedDefault, (Section, "section"), (Action, "action"), (Key, "key"),
                 (TakenBy, "taken_by"), (Preset, "preset", omitempty))
BASE_JSON_FIELDS(RetiredKeybind, (Section, "section"), (Action, "action"), (Keys, "keys"),
                 (Use, "use", omitempty), (Note, "note", omitempty))
BASE_JSON_FIELDS(DroppedKey, (File, "file"), (Section, "section"), (Action, "action"),
                 (Key, "key"), (Problem, "problem"), (Fallback, "fallback", omitempty),
                 (TakenBy, "taken_by", omitempty), (KeptOthers, "kept_others", omitempty))

// Options held at a value for a while; owned by the hold operations.
struct heldKey {
  std::vector<std::string> Path;
  std::string Value;
  bool Known = false;
};
struct optionHolds {
  std::map<std::string, std::vector<heldKey>> groups;
  std::map<std::string, std::vector<std::string>> force;  // dotted key to its key path
};

struct UserConfig {
  AppearanceConfig Appearance;
  MotionConfig Motion;
  NotificationsConfig Notifications;
  KeybindingsConfig Keybindings;
  DaemonConfig Daemon;
  StartupConfig Startup;
  TapeConfig Tape;
  HooksConfig Hooks;
  DebugConfig Debug;
  ScreenshotConfig Screenshot;
  ScreensaverConfig Screensaver;
  SpotlightConfig Spotlight;
  HintsConfig Hints;
  LinksConfig Links;
  PanesConfig Panes;
  PathPickerConfig PathPicker;
  ScratchConfig Scratch;
  PiPConfig PiP;
  SSHConfig SSH;
  MermaidConfig Mermaid;
  LauncherConfig Launcher;
  WorkspacesConfig Workspaces;
  PasteBuffersConfig PasteBuffers;
  WorktreeConfig Worktree;
  ReviewConfig Review;
  FilesConfig Files;
  ShellConfig Shell;
  // Never read from or written to the document.
  std::vector<YieldedDefault> YieldedDefaults;
  std::vector<RetiredKeybind> RetiredKeybinds;
  std::vector<std::string> LoadWarnings;
  std::vector<DroppedKey> DroppedKeys;
  // In memory only.
  std::string baseline;
  std::shared_ptr<optionHolds> holds;
  DockConfig Dock;
  std::map<std::string, HostConfig> Hosts;
  TailscaleConfig Tailscale;
  AgentsConfig Agents;
  TasksConfig Tasks;
  NotifyConfig Notify;
  PluginsConfig Plugins;

  KCFG_FIELDS(
      KCFG_F("appearance", Appearance)
      KCFG_F("motion", Motion)
      KCFG_F("notifications", Notifications)
      KCFG_F("keybindings", Keybindings)
      KCFG_F("daemon", Daemon)
      KCFG_F("startup", Startup)
      KCFG_F("tape", Tape)
      KCFG_F("hooks", Hooks)
      KCFG_F("debug", Debug)
      KCFG_F("screenshot", Screenshot)
      KCFG_F("screensaver", Screensaver)
      KCFG_F("spotlight", Spotlight)
      KCFG_F("hints", Hints)
      KCFG_F("links", Links)
      KCFG_F("panes", Panes)
      KCFG_F("path_picker", PathPicker)
      KCFG_F("scratch", Scratch)
      KCFG_F("pip", PiP)
      KCFG_F("ssh", SSH)
      KCFG_F("mermaid", Mermaid)
      KCFG_F("launcher", Launcher)
      KCFG_F("workspaces", Workspaces)
      KCFG_F("paste_buffers", PasteBuffers)
      KCFG_F("worktree", Worktree)
      KCFG_F("review", Review)
      KCFG_F("files", Files)
      KCFG_F("shell", Shell)
      KCFG_F("dock", Dock)
      KCFG_O("hosts", Hosts)
      KCFG_O("tailscale", Tailscale)
      KCFG_O("agents", Agents)
      KCFG_O("tasks", Tasks)
      KCFG_O("notify", Notify)
      KCFG_O("plugins", Plugins)
  )
};

// The record encoded as TOML: two-space indentation per table level, members in order (plain
// keys of a table before its sub-tables), unset optional members and empty omit-empty
// members left out, each value type in its own text form.
base::Result<std::string> MarshalUserConfig(const UserConfig& cfg);

// Decodes TOML text into a record, without normalisation: absent keys read as zero values
// or unset. Errors name the key path and what was wrong.
base::Result<UserConfig> DecodeUserConfig(std::string_view toml_text);

// Accessors whose unset value reads as true.
bool MachineOfferOn(const NotificationsConfig& n);
bool TapeStatusShown(const TapeConfig& t);

// A host has a link policy when any of its link keys is present.
bool HasLinkPolicy(const HostConfig& h);
// A notify table has a provider when ntfy, pushover or webhook is present.
bool HasProvider(const NotifyConfig& n);

}  // namespace kelvo::config
