#pragma once

// Follows a palette source: watches the folders it names and delivers each changed palette,
// debounced, through a one-slot queue that always holds the newest.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/chan.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/once.h"
#include "base/timer.h"
#include "tincta/notifier.h"
#include "tincta/palette.h"

namespace tincta {

struct options {
  base::Duration debounce = std::chrono::milliseconds(50);
  // For tests: where the debounce timer runs, and how the notifier is made.
  base::Scheduler* scheduler = nullptr;
  std::function<base::Result<std::unique_ptr<Notifier>>()> notifier;
};
using Option = std::function<void(options&)>;

Option WithDebounce(base::Duration d);
Option WithScheduler(base::Scheduler& s);
Option WithNotifier(std::function<base::Result<std::unique_ptr<Notifier>>()> make);

class Watcher {
 public:
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // The queue of changed palettes; closed when the watcher stops.
  base::Chan<Palette>& Changes() { return changes_; }
  std::pair<Palette, std::optional<base::Error>> Current() const;
  // Stops the task and the notifier; the changes queue is closed. Idempotent.
  base::Status Close();

  // Watched folders, for tests.
  std::set<std::string> Watched() const;

 private:
  friend base::Result<std::unique_ptr<Watcher>> Watch(std::shared_ptr<const Source> src,
                                                      std::vector<Option> opts);
  struct fired {};
  struct closed {};
  using message = std::variant<FsEvent, base::Error, fired, closed>;

  Watcher() = default;
  void arm();
  void forget(const std::string& path);
  void schedule();
  void reload();
  void run(std::stop_token st);
  bool onChain(const std::string& path) const;

  std::shared_ptr<const Source> src_;
  base::Duration debounce_{};
  base::Scheduler* scheduler_ = nullptr;
  std::unique_ptr<Notifier> fsw_;
  base::Chan<Palette> changes_{1};
  // Shared with the notifier's and the timer's callbacks, which may outlive a closing watcher.
  std::shared_ptr<base::Chan<message>> inbox_ = std::make_shared<base::Chan<message>>();
  base::Once stop_;
  std::jthread task_;
  base::Timer timer_;
  mutable std::mutex mu_;
  Palette current_;
  std::optional<base::Error> err_;
  std::set<std::string> watched_;
};

base::Result<std::unique_ptr<Watcher>> Watch(std::shared_ptr<const Source> src,
                                             std::vector<Option> opts = {});

// The nearest existing folder at or above dir; empty when none.
std::string nearestExisting(const std::string& dir);

}  // namespace tincta
