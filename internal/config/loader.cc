/*
 * Finds the configuration file, reads it with its layers and turns it into one UserConfig whose
 * gaps are filled and whose values are in range. Loading goes from existingConfig through
 * loadLayered and parseLayered to parseFrom, which may parse twice: once as written, and once with
 * built-in values added for keys the file leaves out. With no file found, a first-run file is
 * written and then loaded the same way, or its text is used from memory. finishLoad must come
 * last, because parseLayered overwrites the warnings that it appends to.
 */
#include "internal/config/loader.h"

#include <mutex>
#include <set>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/log.h"
#include "base/xdg.h"
#include "internal/config/defaults.h"
#include "internal/config/dropkeys.h"
#include "internal/config/fill.h"
#include "internal/config/normalize.h"
#include "internal/config/values.h"
#include "internal/config/write.h"

namespace kelvo::config {
namespace {

constexpr std::string_view kConfigRel = "kelvo/config.toml";

// New files go only into the person's own configuration folder: one written into a system
// folder would, for root, configure every user.
base::Result<std::string> defaultConfigPath() {
  const std::string dir = base::xdg::ConfigHome();
  std::string kelvo = base::filepath::Join({dir, "kelvo"});
  // An existing folder is accepted as it is, so its permissions are not touched. The private mode
  // applies just to a folder made here.
  if (base::IsDir(kelvo) || base::MkdirAllPrivate(kelvo)) {
    return base::filepath::Join({dir, kConfigRel});
  }
  return base::Err(base::Errorf("could not create any of the following paths: [%s]", kelvo));
}

// Paths whose empty-file value is kept although the built-in record differs.
bool legacyEmptyKey(const std::string& dotted) {
  // seeds() leaves these paths out, so an empty file still reads startup.tiled as false. The set
  // is allocated and never freed, which keeps it usable while the process exits.
  static const std::set<std::string>& keys = *new std::set<std::string>{
      "startup.tiled", "startup.daemon", "appearance.selection.search_fg",
      "appearance.selection.match_fg", "appearance.selection.cursor_fg"};
  return keys.contains(dotted);
}

std::string dotted(const KeyPath& p) {
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) out += (i ? "." : "") + p[i];
  return out;
}

// def is DefaultConfig() as a table and empty is what an empty file parses to. paths holds the
// leaves that def has and that are absent from empty or differ there, which makes them the
// candidates for seeding.
struct seedTables {
  toml::table def, empty;
  std::vector<KeyPath> paths;
};

const seedTables* seeds() {
  // Never destroyed: a client's rebuild thread may load the configuration while the
  // process exits.
  static std::once_flag once;
  // Stays without a value when any step below fails. The lambda then returns normally, so
  // call_once counts it as done and later calls get null without another try.
  static std::optional<seedTables>& tables = *new std::optional<seedTables>;
  std::call_once(once, [] {
    // This has to be the single-pass parse. ParseUserConfig would reach seedDefaults and seeds()
    // again, and so wait on the same once_flag that is being run here.
    auto empty = parseUserConfigOnce("");
    if (!empty) return;
    auto e = MarshalUserConfig(*empty);
    auto d = MarshalUserConfig(DefaultConfig());
    if (!e || !d) return;
    auto et = parseLayer(*e);
    auto dt = parseLayer(*d);
    if (!et || !dt) return;
    seedTables s{std::move(*dt), std::move(*et), {}};
    std::vector<KeyPath> leaves;
    // Leaves are gathered from both tables, so a path present in both turns up twice. The seen set
    // below keeps the first.
    collectLeaves(s.def, {}, leaves);
    collectLeaves(s.empty, {}, leaves);
    std::set<std::string> seen;
    for (const auto& p : leaves) {
      std::string key = dotted(p);
      if (!seen.insert(key).second || legacyEmptyKey(key)) continue;
      const toml::node* dv = lookupPathOf(s.def, p, true);
      // A leaf found just in the empty-file table has no built-in value to offer.
      if (dv == nullptr) continue;
      const toml::node* ev = lookupPathOf(s.empty, p, true);
      if (ev == nullptr || !deepEqual(*ev, *dv)) s.paths.push_back(p);
    }
    tables = std::move(s);
  });
  return tables ? &*tables : nullptr;
}

// Appends one warning for each dropped key after those already in cfg. lc is null when the
// settings came from memory and have no layers behind them.
base::Status finishLoad(UserConfig& cfg, LayeredConfig* lc) {
  for (const auto& d : DropUnreadableKeys(&cfg, lc)) cfg.LoadWarnings.push_back(d.Warning());
  return base::Ok();
}

}  // namespace

std::optional<std::string> existingConfig() {
  // The order of the search folders decides: the first one with an entry wins and later ones are
  // not looked at.
  for (const auto& dir : base::xdg::ConfigSearchDirs()) {
    std::string p = base::filepath::Join({dir, kConfigRel});
    // A link counts even when it leads nowhere: the load reports it, and nothing replaces it.
    if (base::Lstat(p)) return p;
  }
  return std::nullopt;
}

// Can create the "kelvo" folder as a side effect, but does not write the file.
base::Result<std::string> GetConfigPath() {
  if (auto p = existingConfig()) return *p;
  return defaultConfigPath();
}

namespace {

// where: the file the bytes are, when there is one to name.
base::Result<UserConfig> parseOnceFrom(std::string_view bytes, const std::string& where) {
  auto decoded = DecodeUserConfig(bytes);
  if (!decoded) {
    if (where.empty()) {
      return base::Err(base::Errorf("failed to parse config file: %w", decoded.error()));
    }
    return base::Err(base::Errorf("failed to parse config file %s: %w", where, decoded.error()));
  }
  UserConfig cfg = std::move(*decoded);
  // Brings equal spellings to one text, so " 060 " is kept as "60".
  cfg.Appearance.MaxFPS = cfg.Appearance.MaxFPS.canonical();
  UserConfig d = DefaultConfig();
  fillMissingAppearance(cfg, d);
  fillMissingDaemon(cfg, d);
  // An unknown mode is replaced and not reported: "always" becomes the default "ask".
  if (!std::count(std::begin(TapeAutorunModes), std::end(TapeAutorunModes), cfg.Tape.Autorun)) {
    cfg.Tape.Autorun = d.Tape.Autorun;
  }
  fillMissingKeybinds(cfg, DefaultConfig());
  fillMissingScreenshot(cfg, d);
  ScreensaverConfig& ss = cfg.Screensaver;
  if (ss.Effect.empty()) ss.Effect = d.Screensaver.Effect;
  if (ss.IdleMinutes <= 0) ss.IdleMinutes = d.Screensaver.IdleMinutes;
  // Runs after the empty name has been filled, so a retired name is replaced whether it came from
  // the file or from the defaults. For example, "colorshift" becomes "random".
  for (const auto& [from, to] : retiredScreensaverEffects()) {
    if (ss.Effect == from) ss.Effect = to;
  }
  SpotlightConfig& sp = cfg.Spotlight;
  if (sp.Follow.empty()) sp.Follow = "mouse";
  if (sp.Edge.empty()) sp.Edge = "hard";
  // Zero and negative numbers mean unset and must be replaced before the clamp. Otherwise a radius
  // of 0 would end up as 2 instead of 10. A positive value out of range goes to the nearest limit:
  // radius 500 gives 200, dim 3 gives 10.
  if (sp.Radius <= 0) sp.Radius = 10;
  if (sp.Dim <= 0) sp.Dim = 75;
  sp.Radius = std::clamp<int64_t>(sp.Radius, 2, 200);
  sp.Dim = std::clamp<int64_t>(sp.Dim, 10, 95);
  fillMissingHints(cfg, d);
  fillMissingScratch(cfg, d);
  fillMissingPiP(cfg, d);
  fillMissingPanes(cfg, d);
  fillMissingReview(cfg, d);
  return cfg;
}

// The first pass shows what the file itself yields, which seedDefaults needs to tell untouched
// keys from set ones. If the seeded text does not parse, the result of the first pass stands and
// no error is returned.
base::Result<UserConfig> parseFrom(std::string_view bytes, const std::string& where) {
  UserConfig cfg = TRY(parseOnceFrom(bytes, where));
  if (auto seeded = seedDefaults(bytes, cfg)) {
    if (auto again = parseOnceFrom(*seeded, where)) cfg = std::move(*again);
  }
  // Taken after seeding, so it records the final values and not the text of the file. It is empty
  // when the encoding fails.
  cfg.baseline = MarshalUserConfig(cfg).value_or("");
  return cfg;
}

}  // namespace

base::Result<UserConfig> parseUserConfigOnce(std::string_view bytes) {
  return parseOnceFrom(bytes, "");
}

// Adds the built-in value for a path when the file does not name it and the parsed value still
// equals that of an empty file. With an empty file, appearance.selection.bg becomes "#45475A";
// with bg = "" written out, the key is present and stays empty. Returns no value when nothing was
// added or a table could not be built, and the caller then keeps its first parse.
std::optional<std::string> seedDefaults(std::string_view bytes, const UserConfig& parsed) {
  const seedTables* s = seeds();
  if (s == nullptr || s->paths.empty()) return std::nullopt;
  auto user = parseLayer(bytes);
  auto enc = MarshalUserConfig(parsed);
  if (!user || !enc) return std::nullopt;
  auto normalised = parseLayer(*enc);
  if (!normalised) return std::nullopt;
  bool any = false;
  for (const auto& p : s->paths) {
    if (lookupPathOf(*user, p, false) != nullptr) continue;
    const toml::node* e = lookupPathOf(s->empty, p, true);
    const toml::node* n = lookupPathOf(*normalised, p, true);
    // A value that differs from the empty-file one was derived from something the file says, such
    // as an older key, and the built-in value must not overwrite it. Absent on both sides counts
    // as equal.
    if ((e == nullptr && n == nullptr) || (e && n && deepEqual(*e, *n))) {
      if (const toml::node* dv = lookupPathOf(s->def, p, true)) {
        setPath(*user, p, *dv);
        any = true;
      }
    }
  }
  if (!any) return std::nullopt;
  return writeTable(*user);
}

base::Result<UserConfig> ParseUserConfig(std::string_view bytes) { return parseFrom(bytes, ""); }

base::Result<UserConfig> parseLayered(LayeredConfig& lc) {
  auto bytes = lc.Bytes();
  if (!bytes) return base::Err(base::Errorf("failed to merge config files: %w", bytes.error()));
  // The merged text of several files has no lines of its own to point at.
  std::string where = lc.Layered ? lc.Main + " (with the files it includes)" : lc.Main;
  UserConfig cfg = TRY(parseFrom(*bytes, where));
  // This assignment replaces the list, so warnings added before it would be lost. Callers run
  // finishLoad afterwards.
  cfg.LoadWarnings = lc.Warnings;
  return cfg;
}

// Returns the layers next to the settings and leaves out finishLoad, so unreadable keys are still
// in place. LoadUserConfig passes both parts on to it.
base::Result<LoadedConfig> loadConfigFile(const std::string& path) {
  LayeredConfig lc = TRY(loadLayered(path, false));
  UserConfig cfg = TRY(parseLayered(lc));
  return LoadedConfig{std::move(cfg), std::move(lc)};
}

base::Result<UserConfig> LoadUserConfig() {
  auto path = existingConfig();
  if (!path) return createDefaultConfig();
  auto loaded = loadConfigFile(*path);
  if (!loaded) {
    // The entry existed a moment ago, so a plain "not found" gets some context. Other errors are
    // passed on unchanged.
    if (base::IsNotExist(loaded.error())) {
      return base::Err(base::Errorf("failed to read config file: %w", loaded.error()));
    }
    return base::Err(loaded.error());
  }
  TRY(finishLoad(loaded->cfg, &loaded->lc));
  return std::move(loaded->cfg);
}

// A failed write does not stop the start. Without a folder, the first-run text is parsed from
// memory; with a folder but no file, the text is placed into the main layer, so that other layers
// still count.
base::Result<UserConfig> createDefaultConfig() {
  auto path = defaultConfigPath();
  if (!path) {
    // Nowhere of the person's own to write: the first-run settings serve from memory.
    std::string want = base::filepath::Join({base::xdg::ConfigHome(), kConfigRel});
    base::Logf("Warning: kelvo could not write %s: %v", want, path.error());
    UserConfig cfg = TRY(ParseUserConfig(FirstRunConfig(want, "")));
    TRY(finishLoad(cfg, nullptr));
    return cfg;
  }
  std::string text = FirstRunConfig(*path, "");
  if (auto st = writeConfigBytes(text, *path); !st) {
    base::Logf("Warning: kelvo could not write %s: %v", *path, st.error());
  }
  LayeredConfig lc = TRY(loadLayered(*path, true));
  // The file could not be written, so its text stands in for it. Data and Values must describe the
  // same text, and merged is cleared because anything it holds predates this layer.
  if (lc.MainMissing) {
    lc.mainLayer().Data = text;
    lc.mainLayer().Values = TRY(parseLayer(text));
    lc.Layered = true;
    lc.merged.reset();
  }
  UserConfig cfg = TRY(parseLayered(lc));
  TRY(finishLoad(cfg, &lc));
  return cfg;
}

// The include line must come before [startup], since in TOML a key after a table header belongs to
// that table. A startup key that another layer sets is left out, because writing it here would
// compete with that choice. If config.d/a.toml has tiled = false, the text ends with just daemon =
// true.
std::string FirstRunConfig(const std::string& path, std::string_view include) {
  std::string out = firstRunHead(path);
  if (!include.empty()) {
    out += include;
    out += "\n\n";
  }
  std::vector<std::string> lines;
  auto lc = loadLayered(path, true);
  for (const char* key : {"tiled", "daemon"}) {
    bool setElsewhere = false;
    // When the layers cannot be loaded, both keys count as not set elsewhere and both are written.
    if (lc) {
      // The bound leaves out the last layer, so its own startup keys do not count as set
      // elsewhere.
      for (size_t i = 0; i + 1 < lc->Layers.size(); ++i) {
        if (lookupPathOf(lc->Layers[i].Values, {"startup", key}, false)) setElsewhere = true;
      }
    }
    if (!setElsewhere) lines.push_back(std::string(key) + " = true");
  }
  if (!lines.empty()) {
    out += "[startup]\n";
    for (const auto& l : lines) out += l + "\n";
  }
  return out;
}

// Each line is blank or a comment, so the head alone sets no key. Any setting added here must stay
// commented out, or it would take effect in each new file.
std::string firstRunHead(const std::string& path) {
  std::string out =
      "# KELVO Configuration File\n"
      "# This file allows you to customize appearance and keybindings\n"
      "#\n"
      "# Configuration location: " + path + "\n";
  // The raw string ends at the first closing bracket followed directly by a double quote, so the
  // help text must not contain that pair.
  out += R"(#
# The documentation lists every option with its accepted values.
# "kelvo keybinds list" lists the key bindings in use.
# kelvo watches this file. A save takes effect at once, with no restart.
# A file with an error is not applied: the settings in use are kept and the
# error is shown on screen.
#
# ============================================================================
# APPEARANCE SETTINGS
# ============================================================================
#
# [appearance]
# border_style = "rounded"   # rounded, normal, thick, double, block,
#                            # outer-half-block, inner-half-block, ascii,
#                            # hidden, glyphs
# zen_mode = "disabled"      # disabled, always, mouse
# motion = "full"            # none, basic, full
# window_title_position = "top"  # bottom, top, hidden
# dockbar_position = "top"   # bottom, top, hidden
# theme = ""                 # a theme name; "none" keeps the terminal's colours
#
# The settings page (the leader key, then ",") changes these in the app.
#
# ============================================================================
# KEYBINDINGS
# ============================================================================
#
# [keybindings]
# leader_key = "ctrl+b"
#
# [keybindings.prefix_mode]
# prefix_new_window = ["c"]
#
# An action set to [] is unbound and gives its key back to the shell. A
# missing line is different: it gets its default keys back at the next start.
# The keybind manager (the leader key, then k) and the unbind commands change
# bindings for you.
#
# The default global and terminal-mode bindings (ctrl+p, alt+space, alt+arrows)
# shadow keys of the shell; bind those actions to other keys to move them.
# The hold-to-window-mode key needs a terminal that reports key releases
# (the kitty keyboard protocol).
#
# ============================================================================
# DOCK COMPONENTS
# ============================================================================
#
# [dock]
# left = ["mode", "workspaces", "trail", "tape"]
# center = ["windows"]
# right = ["transfers", "notifications", "copy-help", "cpu", "ram", "clock",
#          "session-controls"]
#
# [dock.custom.weather]
# command = "curl -s wttr.in?format=1"
# refresh = "10m"
# Put a custom cell in a list as "custom/weather".

)";
  return out;
}

}  // namespace kelvo::config
