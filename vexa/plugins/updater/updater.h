#pragma once

// The updater plugin: checks for a newer version on a schedule and on request, leads the
// person through the update in a prompt shown by a front end, and keeps their choices in
// "updater.json" in the user-data folder.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/timer.h"
#include "vexa/menu.h"
#include "vexa/plugins.h"
#include "vexa/plugins/updater/internal/frontend/frontend.h"
#include "vexa/plugins/updater/strings.h"

namespace vexa::updater {

class promptWindow;

struct Options {
  base::Duration Interval{};  // zero or negative: 24 hours
  bool DisableAutomaticChecks = false;
  std::string Icon;      // PNG; empty: "icon.png" in the resources folder
  std::string Language;  // empty: the application's locale
  std::map<std::string, ::vexa::updater::Strings> Strings;
};

// Public operations; each stops the program when no updater plugin is in use.
void CheckForUpdates();
vexa::MenuItemPtr MenuItem();
bool AutomaticChecks();
void SetAutomaticChecks(bool on);
bool AutomaticDownloads();
void SetAutomaticDownloads(bool on);
base::WallTime LastCheck();
std::function<void()> OnChange(std::function<void()> fn);

// An update a check found.
struct release {
  std::string version, notes;
  std::function<base::Status(std::stop_token, std::function<void(int64_t, int64_t)>)> install;
};

// What the updater asks of the framework; replaced by tests.
struct services {
  std::function<bool()> enabled;
  std::function<base::Result<std::optional<release>>(std::stop_token)> check;
  std::function<void()> relaunch;
  std::function<std::string()> appName, appVersion, locale;
  std::function<bool()> production;
  base::Clock* clock = nullptr;
  base::Scheduler* scheduler = nullptr;
  std::function<base::Result<std::string>()> stateDir, resourcesDir;
  std::function<void(std::function<void()>)> runOnMain;
  // Starts fn on a background task of its own.
  std::function<void(std::function<void()>)> go;
  std::function<std::function<void()>(std::function<void()>)> onResume;
  std::function<void(std::function<void()>)> whenReady;
  // Opens a release-notes link in the person's default handler.
  std::function<void(const std::string&)> openExternal;
  // The prompt window around content (none: a web page).
  std::function<std::shared_ptr<promptWindow>(const vexa::WindowOptions&)> newWindow;
};
services& ops();
// The framework's defaults.
services defaultServices();

inline constexpr base::Duration firstCheckWait = std::chrono::seconds(10);

// The saved choices.
struct state {
  std::optional<bool> AutomaticChecks;
  bool AutomaticDownloads = false;
  std::string SkippedVersion;
  base::WallTime LastCheck{};
  bool operator==(const state&) const = default;
};
// The file's bytes, and reading them over what is there (false when they are no JSON object).
std::string encodeState(const state& s);
bool decodeState(std::string_view text, state& s);

base::WallTime nextCheck(base::WallTime last, base::WallTime failed, base::Duration interval, base::WallTime now);

class session;

class updater : public std::enable_shared_from_this<updater> {
 public:
  updater(Options opts, std::function<void(std::shared_ptr<session>)> open);

  base::Status setup();
  void start();
  void schedule();
  void begin(bool user);
  void run(const std::shared_ptr<session>& s);
  void install(const std::shared_ptr<session>& s, const release& r);
  void offerRelaunch(const std::shared_ptr<session>& s, const std::string& version);
  void checked(const std::optional<base::Error>& err, const std::string& version, bool user);
  void end(const std::shared_ptr<session>& s);
  void update(const std::function<void(state&, std::string& available)>& fn);
  text texts();
  void load();
  bool automaticChecks();

  // For the public operations.
  state current();
  std::function<void()> onChange(std::function<void()> fn);
  std::string available();
  bool timerPending();
  std::shared_ptr<session> currentSession();

  const Options opts;
  const std::function<void(std::shared_ptr<session>)> open;

 private:
  void save();
  void scheduleLocked();

  std::mutex textMu_;
  std::optional<text> txt_;
  std::string txtLang_;

  std::once_flag loadOnce_;
  std::mutex mu_;
  std::string file_;
  bool mayReplace_ = true;  // false: a file it could not read stays in the place
  state state_;
  std::vector<std::shared_ptr<std::function<void()>>> changes_;
  bool running_ = false;
  base::Timer timer_;
  base::WallTime failed_{};
  bool launchChecked_ = false;
  std::shared_ptr<session> session_;
  std::optional<release> installed_;
  std::string available_;
};

// The plugin in use, or none.
extern std::atomic<std::shared_ptr<updater>> active;

// The plugin around a front end's opener; the native front end makes it with default options.
vexa::Plugin makePlugin(const Options& opts, frontend::Open open);

}  // namespace vexa::updater
