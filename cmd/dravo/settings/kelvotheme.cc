// Following kelvo's theme: its configuration file, its daemon's option events and the
// Omarchy palette; theme ids and the theme key; re-theming; the preview caches; sharing a
// picked theme with kelvo.

#include "cmd/dravo/settings/kelvotheme.h"

#include <chrono>
#include <memory>

#include "base/file.h"
#include "base/filepath.h"
#include "base/log.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/kelvoconf.h"
#include "internal/config/loader.h"
#include "internal/config/options.h"
#include "internal/dravo/client/keeper.h"
#include "internal/dravo/roles/roles.h"
#include "internal/theme/omarchy.h"
#include "internal/theme/registry.h"
#include "internal/theme/userthemes.h"
#include "tincta/watcher.h"
#include "vexa/filewatch.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;

// Resolves which theme kelvo uses and re-themes the app when that answer changes. Two sources meet
// in kelvoSrc: a daemon report wins over the file until the file's value for the same slot
// changes. Background tasks update this shared state first and then hand a retheme to the app,
// which does nothing if the looks came out the same. omarchyGen ties the memo, the theme key and
// the preview caches to one palette, so raising it makes each of them stale. kelvoSrc.mu is held
// while the Omarchy memo's lock is taken, so code under the memo's lock must not ask for a kelvo
// theme id.
kelvoSource& kelvoSrc = *new kelvoSource;
std::atomic<uint64_t> omarchyGen{0};
previewCache& previewLooks = *new previewCache;

namespace {

std::atomic<bool> fileWatched{false};
std::atomic<uint64_t> fileChanges{0};

// Whether an Omarchy palette loads. The theme key asks on every frame, and loading reads
// Omarchy's files, so the answer is kept until the palette's generation changes.
struct omarchyMemo {
  std::mutex mu;
  // Empty until the first ask, so that one loads even at generation 0.
  std::optional<uint64_t> gen;  // under mu
  bool loads = false;           // under mu
};

bool omarchyLoads() {
  static omarchyMemo* m = new omarchyMemo;
  // Read before loading: if the generation rises meanwhile, the answer is stored under the older
  // number and the next ask loads again.
  const uint64_t g = omarchyGen.load();
  std::lock_guard lock(m->mu);
  if (m->gen != g) {
    m->loads = kelvo::theme::loadOmarchy().has_value();
    m->gen = g;
  }
  return m->loads;
}

bool followsOmarchy(const std::string& id) { return id == "omarchy" || (id.empty() && omarchyLoads()); }

// A theme id the registry does not know reloads the user's theme files; a setting naming
// one is asked on every frame, so a miss is believed for a short while.
struct missMemo {
  std::mutex mu;
  std::map<std::string, std::chrono::steady_clock::time_point> at;  // under mu
};
constexpr auto missHeld = std::chrono::seconds(2);
constexpr size_t missLimit = 64;

// The weak pointer lets a watcher task outlast the app; the shared one in the callback keeps the
// app alive until the re-theme has run.
void updateRetheme(const std::weak_ptr<App>& weak) {
  auto self = weak.lock();
  if (!self) return;
  self->update([self] { retheme(*self); });
}

// One look at the file: slots whose value changed take it and forget the daemon's report.
void takeFile(const std::weak_ptr<App>& weak) {
  // Read before locking, so that theme lookups do not wait for this file access.
  std::array<std::string, 2> now = readKelvoFile();
  bool changed = false;
  {
    std::lock_guard lock(kelvoSrc.mu);
    // With file {"dusk", ""} and reports {"night", "noon"}, a new file {"dusk", "dawn"} changes
    // slot 1 only: light windows turn to "dawn", dark ones stay on "night".
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i] == kelvoSrc.file[i]) continue;
      kelvoSrc.file[i] = now[i];
      kelvoSrc.told[i].reset();
      changed = true;
    }
  }
  if (!changed) return;
  ++fileChanges;
  updateRetheme(weak);
}

// Blocks its task until the watch ends. A batch's contents are not looked at; it only prompts a
// fresh read, so edits merged into one batch cost one look.
void watchFolder(const std::weak_ptr<App>& weak, const std::string& dir) {
  vexa::FileWatchOptions o;
  o.HintsOnly = true;
  auto w = vexa::WatchFiles({}, dir, o);
  if (!w) {
    base::Logf("dravo: watch %s: %v", dir, w.error());
    return;
  }
  fileWatched = true;
  // What changed between the start-up's read and the watch is caught up at once.
  takeFile(weak);
  while (true) {
    auto batch = (*w)->Next();
    if (!batch) {
      if (!batch.error().Is(vexa::ErrEndOfWatch())) base::Logf("dravo: watch %s: %v", dir, batch.error());
      break;
    }
    takeFile(weak);
  }
  fileWatched = false;
  (*w)->Close();
}

}  // namespace

// --- The sources ---------------------------------------------------------------------------

std::string kelvoSource::resolve(bool dark) {
  // The test is whether a report exists, not whether it has text: a reported "" hides a file's
  // "dusk".
  const std::string& main = told[0] ? *told[0] : file[0];
  const std::string& light = told[1] ? *told[1] : file[1];
  std::string id = main;
  // Only an empty light slot falls back to the main theme. "none" is not empty, so {"dusk",
  // "none"} gives light windows the built-in look and leaves dark ones on "dusk".
  if (!dark && !light.empty()) id = light;
  if (followsOmarchy(id)) id = "omarchy";
  if (id == "none") return {};
  return id;
}

// A closed gate, a missing file and a failed load all give the same two empty strings; callers
// cannot tell them from a file that names no theme.
std::array<std::string, 2> readKelvoFile() {
  std::array<std::string, 2> out;
  withKelvoConfig([&] {
    auto path = kelvo::config::GetConfigPath();
    if (!path || !base::FileExists(*path)) return;
    auto cfg = kelvo::config::LoadUserConfig();
    if (!cfg) return;
    out = {cfg->Appearance.Theme, cfg->Appearance.ThemeLight};
  });
  return out;
}

void fillKelvoFile() {
  std::array<std::string, 2> now = readKelvoFile();
  std::lock_guard lock(kelvoSrc.mu);
  kelvoSrc.file = std::move(now);
}

bool kelvoFileWatched() { return fileWatched.load(); }
uint64_t kelvoFileChanges() { return fileChanges.load(); }

// --- Theme ids and the key -----------------------------------------------------------------

std::string kelvoThemeID(bool dark) {
  std::lock_guard lock(kelvoSrc.mu);
  return kelvoSrc.resolve(dark);
}

// A miss at 0 s is answered from the memo at 1.5 s and looked up again from 2 s on, so a newly
// added theme file is noticed after that short wait. Hits are not remembered here.
bool kelvoThemeExists(const std::string& id) {
  if (id.empty()) return false;
  static missMemo* misses = new missMemo;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(misses->mu);
    auto it = misses->at.find(id);
    if (it != misses->at.end() && now - it->second < missHeld) return false;
  }
  // Runs without the memo's lock, so other askers are not held up by the registry reading files.
  kelvo::theme::EnsureRegistry();
  if (kelvo::theme::Exists(id)) return true;
  std::lock_guard lock(misses->mu);
  // Bounds the memo; forgetting a miss costs no more than another lookup.
  if (misses->at.size() >= missLimit) misses->at.clear();
  misses->at[id] = now;
  return false;
}

std::string themeID(const std::string& setting, bool dark) {
  if (setting != "kelvo" && kelvoThemeExists(setting)) return setting;
  return kelvoThemeID(dark);
}

std::string themeKey(App& a) {
  std::string l = themeID(a.set.LightTheme, false);
  std::string d = themeID(a.set.DarkTheme, true);
  std::string key = l;
  // The separator keeps pairs apart: without it "ab" with "c" and "a" with "bc" would share a key.
  key += '\0';
  key += d;
  // The id "omarchy" stays the same when its colours change, so only the generation can show that
  // the looks are stale.
  if (l == "omarchy" || d == "omarchy") {
    key += '\0';
    key += std::to_string(omarchyGen.load());
  }
  return key;
}

// --- Terminal themes and looks -------------------------------------------------------------

vexa::terminal::ThemeRef kelvoTermTheme(const std::string& id) {
  if (id.empty()) return nullptr;
  auto t = roles::FromTheme(id);
  if (!t) return nullptr;
  return std::make_shared<const vexa::terminal::Theme>(toTerm(*t));
}

lookPtr kelvoLook(const std::string& id) { return ghosttyLook(kelvoTermTheme(id)); }

vexa::terminal::ThemeRef tinctaTheme(const std::string& id) {
  // Held while the theme is built. previewLook holds the same lock and must not call this
  // function, since the mutex is not recursive; it goes through kelvoLook instead.
  std::lock_guard lock(previewLooks.mu);
  const uint64_t g = omarchyGen.load();
  if (previewLooks.termsGen != g) {
    previewLooks.terms.clear();
    previewLooks.termsGen = g;
  }
  auto it = previewLooks.terms.find(id);
  if (it != previewLooks.terms.end()) return it->second;
  vexa::terminal::ThemeRef t = kelvoTermTheme(id);
  previewLooks.terms.emplace(id, t);
  return t;
}

lookPtr previewLook(const std::string& id, bool dark) {
  std::lock_guard lock(previewLooks.mu);
  const uint64_t g = omarchyGen.load();
  if (previewLooks.gen != g) {
    previewLooks.looks.clear();
    previewLooks.gen = g;
  }
  std::string key = id;
  // An empty id means the built-in look, which differs by mode, so it is stored under NUL and "1"
  // for dark or "0" for light.
  if (key.empty()) {
    key.push_back('\0');
    key.push_back(dark ? '1' : '0');
  }
  auto it = previewLooks.looks.find(key);
  if (it != previewLooks.looks.end()) return it->second;
  lookPtr l = kelvoLook(id);
  if (!l) l = ownLook(dark);
  previewLooks.looks.emplace(std::move(key), l);
  return l;
}

// --- Changes -------------------------------------------------------------------------------

void kelvoOptionSet(App& a, const std::string& key, const std::string& value) {
  {
    // Released before retheme, because resolving the theme ids takes this lock again.
    std::lock_guard lock(kelvoSrc.mu);
    kelvoSrc.told[key == "appearance.theme_light" ? 1 : 0] = value;
  }
  retheme(a);
}

base::Status saveKelvoTheme(const std::string& key, const std::string& value) {
  return editKelvoConfigNow(
      [key, value](kelvo::config::UserConfig& cfg) { return kelvo::config::SetOptionValue(cfg, key, value); });
}

void shareTheme(App& a, const std::string& id, bool dark) {
  const std::string key = client::ThemeOptions()[dark ? 0 : 1];
  // Client and key are taken here, before the task starts; the task itself reaches the app only
  // through the weak pointer and update.
  std::shared_ptr<client::Client> cl = a.local()->cl;
  std::weak_ptr<App> weak = a.weak_from_this();
  a.go([weak, cl, key, id] {
    if (cl) {
      // Applied to the viewed session: the daemon's option event re-themes the app.
      auto applied = cl->SetThemeOption(key, id);
      // Only a confirmed true ends here. False, meaning not applied, goes on to the file quietly;
      // an error is logged first.
      if (applied && *applied) return;
      if (!applied) base::Logf("dravo: share the theme with kelvo: %v", applied.error());
    }
    // Else the file: its watcher re-themes the app.
    base::Status st = saveKelvoTheme(key, id);
    auto self = weak.lock();
    if (!self) return;
    if (st) {
      self->update([self] { self->kelvoSaved(); });
      return;
    }
    self->update([self, msg = st.error().Message()] { self->kelvoNotSaved(msg, loc::ToastThemeNotSaved(msg)); });
  });
}

void followKelvoTheme(App& a) {
  std::weak_ptr<App> weak = a.weak_from_this();
  if (auto path = kelvo::config::GetConfigPath()) {
    // Watching the folder rather than the file also catches a file created later or replaced by a
    // rename.
    a.go([weak, dir = base::filepath::Dir(*path)] { watchFolder(weak, dir); });
  }
  if (!kelvo::theme::loadOmarchy()) return;
  auto w = tincta::Watch(kelvo::theme::OmarchySource());
  if (!w) {
    base::Logf("dravo: watch the Omarchy theme: %v", w.error());
    return;
  }
  std::shared_ptr<tincta::Watcher> watcher = std::move(*w);
  a.go([weak, watcher] {
    while (auto p = watcher->Changes().Recv()) {
      bool changed = false;
      // False means the configuration gate has closed as the app ended, so the task stops.
      if (!withKelvoConfig([&] { changed = kelvo::theme::SetOmarchyPalette(*p); })) return;
      if (!changed) continue;
      // Raised only after the palette is registered: the other way round, a reader could cache the
      // old colours under the new generation.
      ++omarchyGen;
      updateRetheme(weak);
    }
  });
}

void retheme(App& a) {
  // Must be read before currentLooksOf, which replaces the loaded looks when the key changed. The
  // same pointer afterwards means the same key, so nothing is redrawn.
  looksPtr before = loadedLooks();
  looksPtr now = currentLooksOf(a);
  if (before == now) return;
  a.rethemeTerms(now->light->term, now->dark->term);
  if (a.win) a.win->Invalidate();
  a.redrawSettings();
  if (a.quick.win) a.quick.win->Invalidate();
}

}  // namespace dravo::app
