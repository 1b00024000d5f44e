// Applying settings to the running app, saving them, and following the settings file.

#include <atomic>
#include <thread>

#include "base/file.h"
#include "base/filepath.h"
#include "base/log.h"
#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/settings/kelvoset.h"
#include "internal/dravo/client/methods.h"
#include "vexa/app.h"
#include "vexa/filewatch.h"
#include "vexa/modules.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace vt = vexa::terminal;

namespace {

bool fontChanged(const settings::Settings& a, const settings::Settings& b) {
  return a.FontFamily != b.FontFamily || a.FontSize != b.FontSize || a.FontWeight != b.FontWeight ||
         a.LineHeight != b.LineHeight || a.Ligatures != b.Ligatures || a.Thicken != b.Thicken;
}

// Options a terminal takes only when it is made.
bool rebuilds(const settings::Settings& a, const settings::Settings& b) {
  return a.Cursor != b.Cursor || a.CursorBlink != b.CursorBlink || a.OptionAsAlt != b.OptionAsAlt ||
         a.Clipboard != b.Clipboard || a.RightClick != b.RightClick;
}

// Changes of the settings file are hints about its folder.
vexa::FileWatchOptions folderHints() {
  vexa::FileWatchOptions o;
  o.HintsOnly = true;
  return o;
}

std::atomic<int> watches{0};

// Writes what has settled, on the timer's task, until nothing settled waits; a write that
// is running takes up what settles meanwhile.
void writeSettled(const std::shared_ptr<App::settingsSave>& sv, const std::weak_ptr<App>& weak) {
  std::unique_lock lock(sv->mu);
  sv->due = true;
  if (sv->writing) return;
  while (sv->due && sv->pending) {
    sv->due = false;
    settings::Settings s = std::move(*sv->pending);
    sv->pending.reset();
    sv->writing = true;
    lock.unlock();
    auto st = settings::Save(s);
    // Told only when it changes: a failure, or the first success after one.
    const bool told = !st || sv->failed;
    sv->failed = !st;
    if (auto self = told ? weak.lock() : nullptr) {
      if (!st) {
        self->update([self, why = st.error().Message(), disk = settings::Load()]() mutable {
          self->settingsNotSaved(why, std::move(disk));
        });
      } else {
        self->update([self] { self->settingsSaved(); });
      }
    }
    lock.lock();
    sv->writing = false;
    ++sv->writes;
    sv->idle.notify_all();
  }
}

}  // namespace

void App::saveSettings(const settings::Settings& s) {
  std::shared_ptr<settingsSave> sv = saver;
  std::lock_guard lock(sv->mu);
  sv->pending = s.Clone();
  sv->due = false;
  if (sv->timer) {
    sv->timer.Reset(settleSave);
    return;
  }
  sv->timer = scheduler().After(settleSave, [sv, weak = weak_from_this()] { writeSettled(sv, weak); });
}

void App::flushSettings() {
  std::shared_ptr<settingsSave> sv = saver;
  sv->timer.Stop();
  std::unique_lock lock(sv->mu);
  sv->idle.wait(lock, [&] { return !sv->writing; });
  if (!sv->pending) return;
  settings::Settings s = std::move(*sv->pending);
  sv->pending.reset();
  sv->due = false;
  sv->writing = true;
  lock.unlock();
  auto st = settings::Save(s);
  if (!st) base::Logf("dravo: save the settings: %v", st.error());
  lock.lock();
  sv->writing = false;
  ++sv->writes;
  sv->idle.notify_all();
}

bool App::settingsUnsaved() {
  std::lock_guard lock(saver->mu);
  return saver->pending.has_value() || saver->writing;
}

int settingsWatches() { return watches.load(); }

void App::applySettings(settings::Settings s) { apply(std::move(s), true); }

void App::apply(settings::Settings s, bool save) {
  const settings::Settings old = std::move(applied);
  set = s;
  applied = s.Clone();
  scrollbackMiB = s.Scrollback;

  if (save) {
    saveSettings(s);
    if (kelvoChanged(old, s)) {
      std::weak_ptr<App> weak = weak_from_this();
      go([weak, old, s] {
        auto st = saveKelvoSettings(old, s);
        auto self = weak.lock();
        if (!self) return;
        if (st) {
          self->update([self] { self->kelvoSaved(); });
          return;
        }
        self->update([self, old, s, why = st.error().Message()] {
          kelvoUndo(old, s, self->set);
          kelvoUndo(old, s, self->applied);
          self->kelvoNotSaved(why);
        });
      });
    }
  }
  client::SetPaneEnv(s.Env);

  if (rebuilds(old, s)) {
    for (const auto& id : termPanes()) {
      if (terms[id]->term) dropTerm(id);
    }
    dropQuick();
    if (quick.shown) attachQuick();
  } else {
    const bool font = fontChanged(old, s);
    const bool themes = old.LightTheme != s.LightTheme || old.DarkTheme != s.DarkTheme;
    looksPtr lk = themes ? currentLooksOf(*this) : nullptr;
    auto restyle = [&](vt::Terminal& t) {
      if (font) t.SetFont(termFont());
      if (lk) t.SetTheme(lk->light->term, lk->dark->term);
      if (old.MinContrast != s.MinContrast) t.SetMinimumContrast(s.MinContrast);
      if (old.ScrollPrecision != s.ScrollPrecision || old.ScrollDiscrete != s.ScrollDiscrete) {
        t.SetScrollMultiplier({s.ScrollPrecision, s.ScrollDiscrete});
      }
      if (old.CopyOnSelect != s.CopyOnSelect) {
        t.SetCopyOnSelect(s.CopyOnSelect ? vt::CopyOnSelectClipboard : vt::CopyOnSelectOff);
      }
    };
    for (const auto& [id, e] : terms) {
      if (e->term) restyle(*e->term);
    }
    if (quick.e && quick.e->term) restyle(*quick.e->term);
  }

  if (win) {
    if (old.Appearance != s.Appearance) vexa::Theme().SetSource(s.Appearance);
    if (old.Language != s.Language) vexa::App().SetLocale(localeTag(s.Language));
    if (old.Vibrancy != s.Vibrancy) win->SetVibrancy(s.Vibrancy ? "sidebar" : "");
    if (old.Shortcuts != s.Shortcuts) {
      vexa::App().SetMenu(menu());
      applyGlobalShortcuts();
    }
    if (old.AppIcon != s.AppIcon) changeAppIcon();
    if (old.Hosts != s.Hosts) syncHosts();
  }
  if (old.DockBadge != s.DockBadge) notify(true);
  if ((old.BlockAds != s.BlockAds || old.AdLists != s.AdLists) &&
      (ads.started || !webs.empty())) {
    applyAdBlock();
  }

  if (win) win->Invalidate();
  redrawSettings();
  if (quick.win) quick.win->Invalidate();
}

// --- Saves that failed ----------------------------------------------------------------------

// Said where the change was made: in the settings window while it has the keyboard, else by
// the main window's toast; the settings window says it whenever it shows, until a save works.
void App::settingsNotSaved(const std::string& why, settings::Settings onDisk) {
  // What is in force differs from the file only where kelvo's configuration is the home (and
  // the file's own values are ignored): no change is lost here, and none is said to be.
  settings::Settings kept = onDisk.Clone();
  kelvoHeld(set, kept);
  if (kept == set) {
    base::Logf("dravo: save the settings: %s", why);
    settingsSaved();
    return;
  }
  unsaved.app = why;
  unsaved.onDisk = std::move(onDisk);
  if (!settingsFocused()) toast(loc::ToastSaveSettingsFailed(why));
  redrawSettings();
}

void App::settingsSaved() {
  unsaved.app.clear();
  unsaved.onDisk.reset();
  redrawSettings();
}

void App::kelvoNotSaved(const std::string& why, std::string told) {
  unsaved.kelvo = why;
  if (!settingsFocused()) toast(told.empty() ? loc::ToastSaveSettingsFailed(why) : std::move(told));
  redrawSettings();
}

void App::kelvoSaved() {
  if (unsaved.kelvo.empty()) return;
  unsaved.kelvo.clear();
  redrawSettings();
}

// --- The settings file ---------------------------------------------------------------------

void App::reloadConfig() {
  settings::Settings s = settings::Load();
  std::vector<std::string> found = settings::Problems();
  if (auto self = weak_from_this().lock()) {
    self->update([self, s = std::move(s), found = std::move(found)]() mutable {
      self->reloaded(std::move(s), std::move(found));
    });
  }
}

void App::reloaded(settings::Settings s, std::vector<std::string> found) {
  const bool changed = base::text::Join(found, "\n") != base::text::Join(problems, "\n");
  problems = found;
  // Changes a failed save keeps in force hold until the file itself changes.
  const bool kept = unsaved.onDisk && s == *unsaved.onDisk;
  if (unsaved.onDisk && !kept) {
    unsaved.onDisk.reset();
    unsaved.app.clear();
  }
  // These four live in kelvo's configuration; the file's own values of them are ignored.
  kelvoHeld(applied, s);
  // A change of ours still to be written is newer than the file, which it will replace.
  if (!kept && s != applied && !settingsUnsaved()) apply(std::move(s), false);
  if (changed && !problems.empty()) toast(loc::ToastConfigProblems(static_cast<int64_t>(problems.size())));
  redrawSettings();
}

void App::watchLinkedConfig(std::stop_token stop, const std::string& folder) {
  auto w = vexa::WatchFiles(stop, folder, folderHints());
  if (!w) {
    base::Logf("dravo: watch %s: %v", folder, w.error());
    return;
  }
  ++watches;
  while ((*w)->Next(stop)) reloadConfig();
  (*w)->Close();
}

void App::watchConfig(std::stop_token stop) {
  const std::string dir = base::filepath::Dir(settings::ConfigPath());
  while (!stop.stop_requested() && base::MkdirAll(dir, 0700)) {
    std::stop_source cycle;
    std::stop_callback chain(stop, [&cycle] { cycle.request_stop(); });
    auto w = vexa::WatchFiles(cycle.get_token(), dir, folderHints());
    if (!w) {
      base::Logf("dravo: watch %s: %v", dir, w.error());
      return;
    }
    const std::string linked = base::filepath::Dir(settings::Target());
    std::thread second;
    if (linked != dir) {
      second = std::thread([this, token = cycle.get_token(), linked] { watchLinkedConfig(token, linked); });
    }
    ++watches;
    while ((*w)->Next(cycle.get_token())) {
      reloadConfig();
      if (base::filepath::Dir(settings::Target()) != linked) break;
    }
    cycle.request_stop();
    (*w)->Close();
    if (second.joinable()) second.join();
  }
}

}  // namespace dravo::app
