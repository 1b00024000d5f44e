// The settings kept in kelvo's configuration: read, written back field by field, followed.

#include "cmd/dravo/settings/kelvoset.h"

#include <algorithm>

#include "base/file.h"
#include "base/log.h"
#include "base/stored.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/settings/kelvoconf.h"
#include "internal/config/loader.h"
#include "internal/config/watcher.h"
#include "vexa/window.h"

namespace dravo::app {

namespace {

// Translates four settings between kelvo's configuration and the app's Settings. Startup-style
// loads and the file watcher both go through kelvoFields, so they share its defaults. Saving
// compares two snapshots and sends only the differences through the queued writer.
constexpr std::string_view approver = "claude-code";

}  // namespace

// Unset history counts as on, and a resume value other than exactly "auto" or "off", such as
// "Auto", becomes "ask". One entry of whatever name in the approvals list reads as on.
void kelvoFields(const kelvo::config::UserConfig& c, settings::Settings& s) {
  s.KeepHistory = c.Daemon.PersistScrollback.value_or(true);
  const std::string& resume = c.Daemon.ResumeAgents;
  s.ResumeAgents = resume == "auto" || resume == "off" ? resume : "ask";
  s.Shell = c.Appearance.PreferredShell;
  s.Approvals = !c.Agents.Approvals.Enabled.empty();
}

void kelvoHeld(const settings::Settings& from, settings::Settings& into) {
  into.KeepHistory = from.KeepHistory;
  into.ResumeAgents = from.ResumeAgents;
  into.Shell = from.Shell;
  into.Approvals = from.Approvals;
}

// Takes back a change only where s still holds its result. If Shell went from "" to "/bin/zsh", an
// s with "/bin/zsh" returns to "", while one that has since become "/bin/fish" keeps it.
void kelvoUndo(const settings::Settings& before, const settings::Settings& after, settings::Settings& s) {
  auto undo = [](const auto& was, const auto& to, auto& now) {
    if (was != to && now == to) now = was;
  };
  undo(before.KeepHistory, after.KeepHistory, s.KeepHistory);
  undo(before.ResumeAgents, after.ResumeAgents, s.ResumeAgents);
  undo(before.Shell, after.Shell, s.Shell);
  undo(before.Approvals, after.Approvals, s.Approvals);
}

bool kelvoChanged(const settings::Settings& a, const settings::Settings& b) {
  return a.KeepHistory != b.KeepHistory || a.ResumeAgents != b.ResumeAgents || a.Shell != b.Shell ||
         a.Approvals != b.Approvals;
}

void loadKelvoSettings(settings::Settings& s) {
  // Reading makes no file: without one the fields read as unset, which is what loading would
  // make of kelvo's defaults.
  auto path = kelvo::config::GetConfigPath();
  if (!path || !base::Lstat(*path)) {
    kelvoFields(kelvo::config::UserConfig{}, s);
    return;
  }
  auto cfg = kelvo::config::LoadUserConfig();
  if (cfg) {
    kelvoFields(*cfg, s);
  } else {
    // kelvo reads the file too: it stays in place, and the person is told.
    base::LeaveUnreadable(*path, cfg.error());
  }
}

base::Status saveKelvoSettings(const settings::Settings& old, const settings::Settings& now) {
  if (!kelvoChanged(old, now)) return base::Ok();
  // Capturing old and now by reference relies on this call blocking until the edit has finished.
  return editKelvoConfigNow([&](kelvo::config::UserConfig& c) {
    // Only what changed is set: the file's other values stay, even where they differ from
    // what the app shows.
    if (old.KeepHistory != now.KeepHistory) c.Daemon.PersistScrollback = now.KeepHistory;
    if (old.ResumeAgents != now.ResumeAgents) c.Daemon.ResumeAgents = now.ResumeAgents;
    if (old.Shell != now.Shell) c.Appearance.PreferredShell = now.Shell;
    // Off must drop every entry, since one left over would read back as on. On adds to the list:
    // ["codex"] becomes ["codex", "claude-code"], and an entry already there is not doubled.
    if (old.Approvals != now.Approvals) {
      auto& list = c.Agents.Approvals.Enabled;
      if (!now.Approvals) {
        list.clear();
      } else if (std::find(list.begin(), list.end(), approver) == list.end()) {
        list.emplace_back(approver);
      }
    }
    return base::Ok();
  });
}

void followKelvoConfig(App& a) {
  auto path = kelvo::config::GetConfigPath();
  if (!path) return;
  // The app owns the watcher, so a strong pointer in its callback would form a cycle and keep the
  // app alive.
  std::weak_ptr<App> weak = a.weak_from_this();
  auto w = kelvo::config::NewWatcherWithOptions(*path, [weak, path = *path](base::Result<kelvo::config::UserConfig> cfg) {
    if (!cfg) {
      // A file that is gone is not reported, and the fields keep their last values.
      if (base::Lstat(path)) base::LeaveUnreadable(path, cfg.error());
      return;
    }
    auto self = weak.lock();
    if (!self) return;
    settings::Settings got;
    kelvoFields(*cfg, got);
    // Capturing self keeps the app alive until the queued update runs.
    self->update([self, got] {
      kelvoHeld(got, self->set);
      kelvoHeld(got, self->applied);
      if (self->win) self->win->Invalidate();
    });
  });
  if (!w) {
    base::Logf("Warning: dravo cannot follow config.toml, its kelvo settings change at the next start: %v", w.error());
    return;
  }
  a.cfgWatch = std::move(*w);
}

}  // namespace dravo::app
