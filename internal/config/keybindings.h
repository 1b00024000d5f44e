/*
 * Models the key binding settings as plain value structs: one top-level struct with scalar
 * options, a long row of KeyTable members, named menus and two lists of bindings that carry a
 * command. Each struct pairs its members with their table keys in a KCFG_FIELDS list and has a
 * defaulted operator==, so two configurations compare member by member. No key is checked here;
 * the report code reaches the tables by section name through section(), and the unbinding
 * functions edit them in place.
 */
#pragma once

// The [keybindings] table.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/fields.h"


namespace kelvo::config {

// The menu's name is the map key in KeybindingsConfig::Menus and not a member, so two differently
// named menus with the same content compare equal.
struct MenuConfig {
  std::string Title;
  bool Sticky = false;
  KeyTable Keys;

  KCFG_FIELDS(
      KCFG_O("title", Title)
      KCFG_O("sticky", Sticky)
      KCFG_O("keys", Keys)
  )
  bool operator==(const MenuConfig&) const = default;
};

// Turned round from a KeyTable: here the key is a field of the entry, not a value listed under an
// action. Width and Height are text, so this type does not force them to be numbers.
struct CommandBinding {
  std::string Key;
  std::string Type;
  std::string Command;
  std::string Description;
  std::string Name;
  std::string Width;
  std::string Height;

  KCFG_FIELDS(
      KCFG_F("key", Key)
      KCFG_O("type", Type)
      KCFG_O("command", Command)
      KCFG_O("description", Description)
      KCFG_O("name", Name)
      KCFG_O("width", Width)
      KCFG_O("height", Height)
  )
  bool operator==(const CommandBinding&) const = default;
};

struct CopyPipeBinding {
  std::string Key;
  std::string Command;
  bool Cancel = false;
  std::string Description;

  KCFG_FIELDS(
      KCFG_F("key", Key)
      KCFG_F("command", Command)
      KCFG_O("cancel", Cancel)
      KCFG_O("description", Description)
  )
  bool operator==(const CopyPipeBinding&) const = default;
};

struct KeybindingsConfig {
  std::string Preset;
  std::string LeaderKey;
  std::string LeaderTwice;
  // Fate tests this for the exact text "other" and then leaves out the US-layout aliases. Other
  // values, the empty one included, keep them.
  std::string KeyboardLayout;
  std::string OptionGlyphs;
  // Absent can be told apart from an explicit false.
  std::optional<bool> Lock;
  std::string NestExitKey;
  std::optional<std::vector<std::string>> Repeat;  // absent: the default repeat list
  // A KeyTable maps an action name to its list of keys. Unbinding empties the list but keeps the
  // action, so an entry with no keys means "known but unbound".
  KeyTable WindowManagement;
  KeyTable Workspaces;
  KeyTable Layout;
  KeyTable ModeControl;
  KeyTable System;
  KeyTable Navigation;
  KeyTable RestoreMinimized;
  KeyTable PrefixMode;
  KeyTable WindowPrefix;
  KeyTable MinimizePrefix;
  KeyTable WorkspacePrefix;
  KeyTable DebugPrefix;
  KeyTable TapePrefix;
  KeyTable LayoutPrefix;
  KeyTable KelvoPrefix;
  std::map<std::string, MenuConfig> Menus;
  KeyTable TerminalMode;
  KeyTable Global;
  std::vector<CommandBinding> Command;
  std::vector<CopyPipeBinding> CopyPipe;
  KeyTable Script;
  KeyTable Lists;
  KeyTable Sidebar;
  KeyTable SidebarFiles;
  KeyTable SidebarAgents;
  KeyTable QuickLook;
  KeyTable QuickLookInside;
  KeyTable Inbox;
  KeyTable InboxPeek;
  KeyTable Mail;
  KeyTable Transfers;
  KeyTable CopyMode;
  KeyTable Review;
  KeyTable GUI;

  KCFG_FIELDS(
      KCFG_O("preset", Preset)
      KCFG_F("leader_key", LeaderKey)
      KCFG_O("leader_twice", LeaderTwice)
      KCFG_O("keyboard_layout", KeyboardLayout)
      KCFG_O("option_glyphs", OptionGlyphs)
      KCFG_O("lock", Lock)
      KCFG_O("nest_exit_key", NestExitKey)
      KCFG_O("repeat", Repeat)
      KCFG_F("window_management", WindowManagement)
      KCFG_F("workspaces", Workspaces)
      KCFG_F("layout", Layout)
      KCFG_F("mode_control", ModeControl)
      KCFG_F("system", System)
      KCFG_F("navigation", Navigation)
      KCFG_F("restore_minimized", RestoreMinimized)
      KCFG_F("prefix_mode", PrefixMode)
      KCFG_F("window_prefix", WindowPrefix)
      KCFG_F("minimize_prefix", MinimizePrefix)
      KCFG_F("workspace_prefix", WorkspacePrefix)
      KCFG_F("debug_prefix", DebugPrefix)
      KCFG_F("tape_prefix", TapePrefix)
      KCFG_F("layout_prefix", LayoutPrefix)
      KCFG_O("kelvo_prefix", KelvoPrefix)
      KCFG_O("menus", Menus)
      KCFG_F("terminal_mode", TerminalMode)
      KCFG_F("global", Global)
      KCFG_O("command", Command)
      KCFG_O("copy_pipe", CopyPipe)
      KCFG_F("script", Script)
      KCFG_F("lists", Lists)
      KCFG_F("sidebar", Sidebar)
      KCFG_F("sidebar_files", SidebarFiles)
      KCFG_F("sidebar_agents", SidebarAgents)
      KCFG_F("quick_look", QuickLook)
      KCFG_F("quick_look_inside", QuickLookInside)
      KCFG_F("inbox", Inbox)
      KCFG_F("inbox_peek", InboxPeek)
      KCFG_F("mail", Mail)
      KCFG_F("transfers", Transfers)
      KCFG_F("copy_mode", CopyMode)
      KCFG_F("review", Review)
      KCFG_F("gui", GUI)
  )
  bool operator==(const KeybindingsConfig&) const = default;
};

}  // namespace kelvo::config
