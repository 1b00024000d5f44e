#pragma once

// Follows the configuration files and applies a person's edits at once: after a quiet period
// the layers are loaded again, validated and handed to a callback, unless they only show the
// program's own saves.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/timer.h"
#include "internal/config/layered.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

// Gets the new record, or the error that kept the files from being applied.
using ConfigReloadCallback = std::function<void(base::Result<UserConfig>)>;

struct WatcherOptions {
  bool DeliverSelfWrites = false;
  bool DeliverUnchanged = false;
  std::vector<std::string> AssetDirs;
  std::function<void()> OnAssets;
};

class Watcher {
 public:
  struct state;
  explicit Watcher(std::shared_ptr<state> s) : s_(std::move(s)) {}
  ~Watcher() { Stop(); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Stops following; later calls do nothing.
  void Stop();
  // How many events have armed a reload so far; lets tests step a manual clock past them.
  uint64_t armedReloads() const;

 private:
  std::shared_ptr<state> s_;
};

base::Result<std::unique_ptr<Watcher>> NewWatcherWithOptions(const std::string& configPath,
                                                             ConfigReloadCallback callback,
                                                             WatcherOptions opts = {});

// The same, with the quiet periods and link polls timed by sched rather than the system
// timers (tests drive a ManualScheduler). sched must outlive the watcher.
base::Result<std::unique_ptr<Watcher>> newWatcherOn(base::Scheduler& sched,
                                                    const std::string& configPath,
                                                    ConfigReloadCallback callback,
                                                    WatcherOptions opts = {});

// The merged layers parsed into a record, with the load warnings and dropped keys.
base::Result<UserConfig> validateLayered(LayeredConfig& lc);

}  // namespace kelvo::config
