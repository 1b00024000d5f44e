/*
 * Builds the process-wide theme registry on first use and answers lookups from it. EnsureRegistry
 * fills it under a lock, going from the compiled-in table through the coded themes and Omarchy to
 * the user's files, and then publishes it through an atomic flag. Lookups take copies under the
 * registry's own lock, so callers hold no pointers into it. Whether theming is on is a separate
 * flag set by Initialize, and border overrides live apart under their own lock.
 */
#include "internal/theme/registry.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "base/embed.h"
#include "base/format.h"
#include "base/hex.h"
#include "base/json.h"
#include "base/log.h"
#include "base/once.h"
#include "internal/theme/omarchy.h"
#include "internal/theme/userthemes.h"

namespace kelvo::theme {

const base::embed::FS& BuiltinThemeData();

namespace {

// Serialises building and resetting. It is not recursive, so nothing called during the build may
// call EnsureRegistry: g_built is still false then and the thread would wait on itself.
std::mutex g_build_mu;
// Set with release order once g_registry is complete; a reader that sees true with acquire order
// also sees the finished registry.
std::atomic<bool> g_built{false};
std::unique_ptr<ThemeRegistry> g_registry;
// Gates CurrentThemeID alone: lookups such as Colors and DisplayName work with theming off.
std::atomic<bool> g_enabled{false};

std::shared_mutex g_border_mu;
BorderSpecs g_borders;

// Turns unparsable text into an absent colour instead of an error.
Color hexOrAbsent(std::string_view s) {
  auto v = overlay::ParseHex(s);
  return v ? Color::FromRGBA(*v) : Color{};
}

std::vector<TerminalTheme> parseBuiltins() {
  std::string_view data = BuiltinThemeData().Read("builtin_themes.json").value();
  base::json::Value rows;
  // On a parse failure the build goes on with an empty list, so the coded themes and user files
  // still load.
  if (auto st = base::json::Unmarshal(data, rows); !st) {
    base::Logf("Warning: built-in themes do not parse: %v", st.error());
    return {};
  }
  std::vector<TerminalTheme> out;
  for (const base::json::Value& row : rows.array()) {
    TerminalTheme t;
    t.display_name = row["display_name"].string_value();
    t.id = row["id"].string_value();
    t.dark = row["dark"].bool_value();
    for (const base::json::Value& c : row["credit_sources"].array()) {
      t.credit_sources.push_back({c["name"].string_value(), c["link"].string_value()});
    }
    const base::json::Value& colors = row["colors"];
    for (const ThemeColorKey& k : ThemeColorKeys()) {
      // A key missing from the row leaves its member absent; some built-in rows have no cursor
      // colour, for example.
      if (const base::json::Value* v = colors.Find(k.name)) t.*k.member = hexOrAbsent(v->string_value());
    }
    out.push_back(std::move(t));
  }
  return out;
}

// One coded theme whose colours are names looked up in charmToneHex. The ansi array is in slot
// order, 0 to 15, so entry 1 is red and entry 9 bright red.
struct charmToneTheme {
  const char* id;
  const char* display;
  bool dark;
  const char* fg;
  const char* bg;
  const char* cursor;
  const char* selection;
  std::array<const char*, 16> ansi;
  std::array<const char*, 6> chrome;  // accent, accent_bright, success, warning, error, info
};

const std::map<std::string_view, std::string_view>& charmToneHex() {
  static const std::map<std::string_view, std::string_view> m = {
      {"Cumin", "#BF976F"},   {"Coral", "#FF577D"},   {"Sriracha", "#EB4268"}, {"Tuna", "#FF6DAA"},
      {"Macaron", "#E940B0"}, {"Dolly", "#FF60FF"},   {"Blush", "#FF84FF"},    {"Urchin", "#C337E0"},
      {"Charple", "#6B50FF"}, {"Hazy", "#8B75FF"},    {"Jelly", "#4A30D9"},    {"Sapphire", "#4949FF"},
      {"Guppy", "#7272FF"},   {"Oceania", "#2B55B3"}, {"Damson", "#007AB8"},   {"Malibu", "#00A4FF"},
      {"Sardine", "#4FBEFE"}, {"Guac", "#12C78F"},    {"Julep", "#00FFB2"},    {"Mustard", "#F5EF34"},
      {"Zest", "#E8FE96"},    {"Pepper", "#201F26"},  {"BBQ", "#2D2C36"},      {"Char", "#3A3943"},
      {"Oyster", "#605F6B"},  {"Squid", "#858392"},   {"Steam", "#A2A0AD"},    {"Smoke", "#BFBCC8"},
      {"Steep", "#D6D3DC"},   {"Sash", "#ECEBF0"},    {"Salt", "#F7F6FB"},     {"Pickle", "#00A475"},
      {"Gator", "#18463D"},   {"Pom", "#AB2454"},
  };
  return m;
}

const charmToneTheme kCharmTone[] = {
    {"charmtone", "CharmTone", true, "Sash", "Pepper", "Dolly", "Charple",
     {"BBQ", "Coral", "Guac", "Mustard", "Charple", "Dolly", "Malibu", "Smoke", "Squid", "Tuna",
      "Julep", "Zest", "Guppy", "Blush", "Sardine", "Salt"},
     {"Charple", "Hazy", "Julep", "Mustard", "Sriracha", "Malibu"}},
    {"charmtone-light", "CharmTone Light", false, "Char", "Salt", "Charple", "Steep",
     {"Pepper", "Pom", "Pickle", "Cumin", "Charple", "Urchin", "Damson", "Squid", "Oyster",
      "Sriracha", "Gator", "Cumin", "Sapphire", "Macaron", "Oceania", "Steam"},
     {"Charple", "Jelly", "Pickle", "Cumin", "Sriracha", "Damson"}},
};

// An unknown name gives an absent colour without a warning, so a misspelling in the table shows up
// as a missing colour.
Color tone(const char* name) {
  auto it = charmToneHex().find(name);
  return it == charmToneHex().end() ? Color{} : hexOrAbsent(it->second);
}

void registerCharmToneThemes() {
  for (const charmToneTheme& row : kCharmTone) {
    TerminalTheme t;
    t.id = row.id;
    t.display_name = row.display;
    t.dark = row.dark;
    t.fg = tone(row.fg);
    t.bg = tone(row.bg);
    t.cursor = tone(row.cursor);
    t.selection_bg = tone(row.selection);
    // The sixteen ANSI slots start at key 4, after the four colours set by name above. For
    // charmtone-light, i = 14 writes key 18, bright_cyan, with "Oceania", #2B55B3.
    for (int i = 0; i < 16; ++i) t.*ThemeColorKeys()[size_t(4 + i)].member = tone(row.ansi[size_t(i)]);
    // Registers a copy, because t.id is still needed for the chrome below.
    g_registry->Register({t});
    Chrome c;
    c.Accent = tone(row.chrome[0]);
    c.AccentBright = tone(row.chrome[1]);
    c.Success = tone(row.chrome[2]);
    c.Warning = tone(row.chrome[3]);
    c.Error = tone(row.chrome[4]);
    c.Info = tone(row.chrome[5]);
    registerChrome(t.id, c);
  }
}

void registerZivoTheme() {
  TerminalTheme t;
  t.id = "zivo";
  t.display_name = "Zivo";
  t.dark = true;
  // Listed in ThemeColorKeys order, so reordering those keys means reordering this list: entry 1
  // is the background, and entry 5 is ANSI slot 1, red #BC6060.
  const char* colours[20] = {"#D8D1C0", "#0D0F12", "#342D1B", "#F5EBD2", "#181B20", "#BC6060",
                             "#7FA37A", "#D4AF37", "#6F8FAF", "#9A7AA0", "#72A5A4", "#D8D1C0",
                             "#716957", "#D47474", "#9DBB8E", "#E7C968", "#8FAECC", "#B596B8",
                             "#91C0BD", "#F5EBD2"};
  for (size_t i = 0; i < 20; ++i) t.*ThemeColorKeys()[i].member = hexOrAbsent(colours[i]);
  g_registry->Register({t});
  Chrome c;
  c.Accent = hexOrAbsent("#D4AF37");
  c.AccentBright = hexOrAbsent("#F4E6A6");
  c.Success = hexOrAbsent("#7FA37A");
  c.Warning = hexOrAbsent("#D4AF37");
  c.Error = hexOrAbsent("#BC6060");
  c.Info = hexOrAbsent("#6F8FAF");
  c.Surface = hexOrAbsent("#181B20");
  c.Canvas = hexOrAbsent("#050607");
  c.Panel = hexOrAbsent("#090A0C");
  // Runs after the surfaces are set, since the ramp is worked out from them, and before
  // registerChrome so that the filled-in chrome is what gets registered. Canvas keeps its explicit
  // value, while Card is derived.
  c.deriveRamp();
  registerChrome(t.id, c);
}

}  // namespace

// The default id is not checked against the themes; if it names none of them, Current returns
// nothing.
ThemeRegistry::ThemeRegistry(std::vector<TerminalTheme> themes, const std::string& default_id) {
  Register(std::move(themes));
  current_ = default_id;
}

// A later theme replaces an earlier one with the same id, both within one call and across calls.
// User files rely on this to override built-ins.
void ThemeRegistry::Register(std::vector<TerminalTheme> themes) {
  std::unique_lock lock(mu_);
  for (TerminalTheme& t : themes) {
    // Copied first because the move below empties t, id included.
    std::string id = t.id;
    themes_[id] = std::move(t);
  }
}

std::optional<TerminalTheme> ThemeRegistry::Get(const std::string& id) const {
  std::shared_lock lock(mu_);
  auto it = themes_.find(id);
  if (it == themes_.end()) return std::nullopt;
  return it->second;
}

// The map is ordered, so the ids come out sorted.
std::vector<std::string> ThemeRegistry::IDs() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> ids;
  ids.reserve(themes_.size());
  for (const auto& [id, t] : themes_) ids.push_back(id);
  return ids;
}

// An unknown id leaves the previous choice in place.
bool ThemeRegistry::SetCurrent(const std::string& id) {
  std::unique_lock lock(mu_);
  if (!themes_.contains(id)) return false;
  current_ = id;
  return true;
}

std::optional<TerminalTheme> ThemeRegistry::Current() const {
  std::shared_lock lock(mu_);
  if (auto it = themes_.find(current_); it != themes_.end()) return it->second;
  // The first theme stands in only when no id was chosen. A chosen id that is not registered gives
  // nothing, so the caller can tell the two apart.
  if (current_.empty() && !themes_.empty()) return themes_.begin()->second;
  return std::nullopt;
}

// Parsed once per process and kept across ResetRegistry; the registry receives a copy.
const std::vector<TerminalTheme>& builtinTints() {
  static const std::vector<TerminalTheme> rows = parseBuiltins();
  return rows;
}

void EnsureRegistry() {
  if (g_built.load(std::memory_order_acquire)) return;
  std::lock_guard lock(g_build_mu);
  // Checked again under the lock, as another thread may have finished the build while this one
  // waited.
  if (g_built.load(std::memory_order_relaxed)) return;
  g_registry = std::make_unique<ThemeRegistry>(builtinTints(), "dracula_plus");
  registerCharmToneThemes();
  registerZivoTheme();
  registerOmarchyThemes();
  // Runs while no user theme has been registered by this build, so it has to stay ahead of loading
  // the user's files.
  rememberBuiltins();
  if (auto dir = GetThemesDir()) {
    // A load error is logged and the build still completes, so a bad themes folder does not cost
    // the built-in themes.
    if (auto loaded = loadCustomThemes(*dir); !loaded) {
      base::Logf("Warning: error loading custom themes: %v", loaded.error());
    }
  }
  g_built.store(true, std::memory_order_release);
}

ThemeRegistry& Registry() { return *g_registry; }

// "none" turns theming off but leaves the registry as it is. An unknown name is not an error: it
// logs a warning and keeps the current theme, which is dracula_plus on a fresh registry.
base::Status Initialize(const std::string& themeName) {
  if (themeName == "none") {
    g_enabled = false;
    return base::Ok();
  }
  if (themeName.empty() || themeName == "omarchy") {
    base::Status st = initOmarchy();
    g_enabled = st.has_value();
    // An empty name merely tries Omarchy, so failure means theming off, not an error. Asking for
    // "omarchy" by name returns the failure.
    if (themeName.empty()) return base::Ok();
    return st;
  }
  g_enabled = true;
  EnsureRegistry();
  if (!Registry().SetCurrent(themeName)) {
    base::Logf("Warning: theme %q not found; using default theme colors", themeName);
  }
  return base::Ok();
}

std::vector<std::string> AvailableThemes() {
  EnsureRegistry();
  return Registry().IDs();
}

std::string CurrentThemeID() {
  if (!g_enabled) return "";
  if (!g_built.load(std::memory_order_acquire)) EnsureRegistry();
  auto t = Registry().Current();
  return t ? t->id : "";
}

std::string DisplayName(const std::string& id) {
  EnsureRegistry();
  auto t = Registry().Get(id);
  if (t && !t->display_name.empty()) return t->display_name;
  return id;
}

// Returns {dark, known}. It does not build the registry, so before the first build even a built-in
// id gives {false, false}.
std::pair<bool, bool> ThemeIsDark(const std::string& id) {
  if (!g_built.load(std::memory_order_acquire)) return {false, false};
  auto t = Registry().Get(id);
  if (!t) return {false, false};
  return {t->dark, true};
}

ThemeColors Colors(const std::string& id) {
  if (id.empty() || !Exists(id)) return {};
  EnsureRegistry();  // Exists answers "none" and "omarchy" without building
  // Re-reads the applied theme so a switch made since the last call is seen. A failed refresh is
  // ignored and the registered colours are used.
  if (id == "omarchy") (void)refreshOmarchy();
  auto t = Registry().Get(id);
  if (!t) return {};
  ThemeColors out;
  for (int i = 0; i < 16; ++i) out.palette[size_t(i)] = t->Slot(i);
  out.fg = t->fg;
  out.bg = t->bg;
  out.cursor = t->cursor;
  out.ok = true;
  return out;
}

// An absent colour and real black both give "#000000"; callers that care must test present()
// first.
std::string ColorToString(const Color& c) {
  if (!c.present()) return "#000000";
  overlay::RGBA v = c.Value();
  return base::ColorHex(v.r, v.g, v.b);
}

void SetBorderOverrides(const BorderOverrides& o) {
  // Parsed before taking the lock and then stored whole, so a reader gets one complete set and not
  // a mix of two.
  BorderSpecs s{SpecOf(o.Focused), SpecOf(o.FocusedWindow), SpecOf(o.FocusedTerminal),
                SpecOf(o.Unfocused)};
  std::unique_lock lock(g_border_mu);
  g_borders = s;
}

BorderSpecs CurrentBorderOverrides() {
  std::shared_lock lock(g_border_mu);
  return g_borders;
}

namespace testing_only {
// No other thread may be using the registry at this point, because Registry() hands out a
// reference to the object destroyed here. Border overrides are left as they are.
void ResetRegistry() {
  std::lock_guard lock(g_build_mu);
  g_built = false;
  g_registry.reset();
  g_enabled = false;
  ResetThemeBases();
  ResetOmarchyState();
  ClearChrome();
}
}  // namespace testing_only

}  // namespace kelvo::theme
