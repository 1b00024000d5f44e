#pragma once

// Following kelvo's theme: what its configuration file names and what its daemon reports,
// the Omarchy palette while kelvo follows Omarchy, the app's theme settings turned into
// theme ids and the key that decides when the looks are rebuilt, re-theming when that key
// changes, the theme picker's preview caches, and writing a picked theme back to kelvo.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "cmd/dravo/look/looks.h"
#include "vexa/plugins/terminal/theme.h"

namespace dravo::app {

class App;

// Slot 0 is the main theme ("appearance.theme": dark windows, and light ones without a
// light theme), slot 1 the light theme ("appearance.theme_light").
struct kelvoSource {
  std::mutex mu;
  std::array<std::string, 2> file;                 // what the configuration file names
  std::array<std::optional<std::string>, 2> told;  // what the local daemon reported last

  // The theme id for dark or light windows; empty for none. The caller holds mu.
  std::string resolve(bool dark);
};
// The process's one source; it outlives every task that reads it.
extern kelvoSource& kelvoSrc;

// Raised each time a changed Omarchy palette is registered.
extern std::atomic<uint64_t> omarchyGen;

// The main and light theme kelvo's configuration file names; empty when it cannot be read.
std::array<std::string, 2> readKelvoFile();
// Fills kelvoSrc.file from the file; once at start, before the app starts.
void fillKelvoFile();

std::string kelvoThemeID(bool dark);
bool kelvoThemeExists(const std::string& id);
// The theme id of a theme setting: the setting when it names a theme (or "none", "omarchy"),
// else kelvo's.
std::string themeID(const std::string& setting, bool dark);
// The light id, NUL, the dark id, and while either is "omarchy" NUL and the palette's
// generation.
std::string themeKey(App& a);

// The terminal theme of a theme id; null for an empty or unknown one.
vexa::terminal::ThemeRef kelvoTermTheme(const std::string& id);
// The look of a theme id; null without a terminal theme.
lookPtr kelvoLook(const std::string& id);

// The theme picker's caches, dropped whole when the Omarchy palette changes.
struct previewCache {
  std::mutex mu;
  std::optional<uint64_t> gen;
  std::map<std::string, lookPtr> looks;
  std::optional<uint64_t> termsGen;
  std::map<std::string, vexa::terminal::ThemeRef> terms;
};
extern previewCache& previewLooks;
// kelvoTermTheme, cached (an unknown id is cached as none).
vexa::terminal::ThemeRef tinctaTheme(const std::string& id);
// kelvoLook, else the built-in look of the mode, cached.
lookPtr previewLook(const std::string& id, bool dark);

// kelvo's daemon reported a theme option. UI thread.
void kelvoOptionSet(App& a, const std::string& key, const std::string& value);
// Makes kelvo use the theme for dark or light windows: through the daemon when it applies it
// to the viewed session, else in its configuration file; a failure becomes a toast.
void shareTheme(App& a, const std::string& id, bool dark);
// Writes one option into kelvo's configuration file through its one writer; waits for it.
// Not on the UI thread.
base::Status saveKelvoTheme(const std::string& key, const std::string& value);
// Starts watching kelvo's configuration folder and the Omarchy palette; once at start.
void followKelvoTheme(App& a);
// Applies a changed theme to terminals and windows; nothing when the looks stay the same.
// UI thread.
void retheme(App& a);

// For tests that wait on the configuration watcher: whether it watches now, and how many of
// its batches changed a theme (each posted a re-theme).
bool kelvoFileWatched();
uint64_t kelvoFileChanges();

}  // namespace dravo::app
