#pragma once

// The app's own settings: the record and its defaults, the settings file's place, loading it
// (with a one-time migration from the legacy JSON file), repairing values, and saving it back
// so that the user's text survives. Everything here may be called from any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "internal/dravo/adblock/lists.h"

namespace dravo::settings {

// Another machine.
struct Host {
  std::string Name;   // letters, digits, dots and dashes; compared without regard to case
  std::string Addr;   // the canonical text of its address
  std::string Color;  // one of HostColors, or empty

  bool operator==(const Host&) const = default;
};

struct Settings {
  std::string NewSessionDir = "current";  // "current", "project" or "home"
  std::string SessionName = "focused";    // "focused", "lead" or "folder"
  std::string SidebarRows = "detailed";   // "detailed" or "compact"
  bool FocusFollowsMouse = false;
  bool ConfirmClose = true;
  bool KeepHistory = true;             // mirrored from the multiplexer's configuration
  std::string ResumeAgents = "ask";    // mirrored: "ask", "auto" or "off"
  bool Approvals = false;              // mirrored
  bool SessionHistory = false;
  bool QuitConfirm = true;             // only ever read from the legacy file
  std::string AppIcon = "dock-and-menubar";
  std::string Appearance = "system";   // "system", "light" or "dark"
  std::string Language = "system";     // "system" or one of Languages
  bool Vibrancy = true;
  std::string FontFamily;              // empty for the built-in font
  float FontSize = 13;
  float LineHeight = 1;
  int64_t FontWeight = 400;
  bool Ligatures = true;
  bool Thicken = false;
  float MinContrast = 3;               // 1 to 21
  bool DimUnfocused = true;
  std::string Cursor = "block";        // "block", "bar" or "underline"
  bool CursorBlink = true;
  std::string LightTheme = "kelvo";    // "kelvo" follows the multiplexer's theme
  std::string DarkTheme = "kelvo";
  bool OptionAsAlt = false;
  bool CopyOnSelect = false;
  std::string Clipboard = "ask";       // "ask", "allow" or "deny"
  std::string RightClick = "menu";     // "menu", "paste" or "copyOrPaste"
  float ScrollPrecision = 1;
  float ScrollDiscrete = 3;
  std::string Shell;                   // mirrored
  std::vector<std::string> Env;        // "NAME=value"
  int64_t Scrollback = 4;              // megabytes kept per pane; 0 for none
  bool NotifyWaiting = true;
  bool NotifyDone = true;
  bool NotifyFailed = true;
  bool NotifySound = false;
  bool DockBadge = true;
  bool BounceDock = false;
  bool GitStatus = true;
  std::string DiffLayout = "auto";     // "auto", "unified" or "split"
  std::string WorktreeBase = "default";  // "default" or "current"
  std::string WorktreeDir;
  bool BlockAds = true;
  std::vector<std::string> AdLists{adblock::DefaultLists.begin(), adblock::DefaultLists.end()};
  std::map<std::string, std::string> Shortcuts;  // action id to accelerator; "" unbinds
  bool KelvoKeys = true;
  std::vector<struct Host> Hosts;
  std::vector<std::string> Listen;
  std::vector<std::string> ListenAllow;
  bool RemoteUpdates = false;

  // A deep copy (a record is a value: lists and the map are never shared).
  Settings Clone() const { return *this; }
  // The first host with the name, compared without regard to case.
  std::optional<struct Host> Host(std::string_view name) const;
  // -1 when Scrollback is 0 (no scrollback), else Scrollback megabytes in bytes.
  int64_t ScrollbackBytes() const;
  // ScrollbackBytes, held at 1 MiB when the daemon keeps the older history (ids).
  int64_t PaneScrollback(bool ids) const;
  // Puts every value that is out of its choices or range back to its default.
  void normalize();

  bool operator==(const Settings&) const = default;
};

inline constexpr std::array<std::string_view, 3> Languages = {"en", "ja", "zh-Hans"};
inline constexpr std::array<std::string_view, 3> AppIcons = {"dock-and-menubar", "dock", "menubar"};
inline constexpr std::array<std::string_view, 8> HostColors = {"red",  "orange", "amber",  "green",
                                                                "teal", "blue",   "purple", "pink"};
// The legacy background names and the theme each stands for.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 10> NuviThemes = {{
    {"rex", "petal"},
    {"mist", "mist"},
    {"meadow", "meadow"},
    {"dusk", "dusk"},
    {"tide", "tide"},
    {"apricot", "apricot"},
    {"aurora", "aurora"},
    {"dune", "dune"},
    {"paper", "paper"},
    {"plain", "plain"},
}};

// The settings file: DRAVO_CONFIG, else "config" in the folder "dravo" ("dravo-dev" in a
// development run) of the user's configuration folder.
std::string ConfigPath();
// ConfigPath with symbolic links followed: the file a save replaces.
std::string Target();
// The defaults.
Settings Default();
// The current settings; never fails (a missing or unreadable file gives the defaults).
Settings Load();
// The problem lines of the last parse; none after a save or when the file is missing.
std::vector<std::string> Problems();
// Repairs and writes the record; the saved record is kept, so the reload the file watcher
// starts after it does not parse the file again.
base::Status Save(const Settings& s);

// One host value of the file: "name=address [color=c]".
base::Result<Host> ParseHost(std::string_view text);

// Internal, exposed for tests.

// One line of a settings file.
struct line {
  std::string text;   // raw, without its newline
  std::string key;    // trimmed; empty for blank lines and comments
  std::string value;  // trimmed, outer double quotes removed and their escapes undone
  int num = 0;        // its number in the file, from 1
};

// One row of the key table.
struct key {
  std::string name;
  std::string doc;
  bool list = false;
  std::function<std::vector<std::string>(const Settings&)> get;
  std::function<base::Status(Settings&, const std::vector<std::string>&)> set;
};

// The 46 keys in table order.
const std::vector<key>& keys();

std::vector<line> parseLines(std::string_view text);
std::pair<Settings, std::vector<std::string>> parse(std::string_view text);
std::string format(const Settings& s, std::string_view text);
std::string quote(std::string_view value);
// Key text of the file ("cmd+shift+d") to the stored accelerator ("CmdOrCtrl+Shift+D").
std::string accelerator(std::string_view keys);
// And back.
std::string configKeys(std::string_view accel);
// Number texts as the file holds them: plain decimal, the shortest that reads back.
std::string formatNumber(double v);
std::string formatFloat(float v);

std::string target(const std::string& path);
std::string legacyPath();
void migrate();

}  // namespace dravo::settings
