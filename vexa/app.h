#pragma once

// The process-wide application object: starts the backend and its native loop, tracks
// readiness, runs the quit sequence with its vetoes and grace timer, and turns the backend's
// application callbacks into listener lists.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"
#include "vexa/listeners.h"
#include "vexa/menu.h"

namespace vexa {

class Window;
using ActivationPolicy = std::string;  // "regular", "accessory", "prohibited"
using PathName = std::string;

// Where window states are kept (window_state.h); the application's own store replaces the
// framework's file.
class WindowStateStore;

// The quit grace period: a stuck loop is ended this long after it was asked to stop.
inline constexpr std::chrono::seconds stopGrace{3};

class AppDock {
 public:
  MenuPtr Menu();
  void SetMenu(MenuPtr m);
  void SetBadge(const std::string& text);
  int Bounce(bool critical);
  // The application's icon as PNG bytes (none: the bundle's again); where the system has no
  // dock, its windows' and about panel's icon.
  base::Status SetIcon(const std::string& png);

 private:
  std::mutex mu_;
  MenuPtr menu_;
};

struct JumpListTask {
  std::string Title, Description, Program, Args, IconPath;
};

class AppJumpList {
 public:
  void SetTasks(std::vector<JumpListTask> t) {
    std::lock_guard lock(mu_);
    tasks_ = std::move(t);
  }

 private:
  std::mutex mu_;
  std::vector<JumpListTask> tasks_;
};

class Application {
 public:
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  base::Status Run();
  void WhenReady(std::function<void()> fn);
  bool IsReady();
  // Blocks until the application is ready (the ready signal is raised). For threads other
  // than the main thread: the main thread raises it, so waiting there before ready never ends.
  void waitReady();
  void Quit();
  void Relaunch();
  std::string Name();
  std::string Version();
  void SetName(const std::string& name);
  void SetVersion(const std::string& version);
  void SetMenu(MenuPtr m);
  MenuPtr Menu();
  vexa::ActivationPolicy ActivationPolicy();
  void SetActivationPolicy(const vexa::ActivationPolicy& p);
  void Focus();
  bool IsActive();
  void SetBadgeCount(int n);
  // The interface language: empty follows the system; a text that is no language tag stops
  // the program.
  void SetLocale(const std::string& tag);
  std::string Locale();
  std::function<void()> OnLocaleChanged(std::function<void(const std::string&)> fn);
  // The remembered documents that still exist, and clearing them (the system's list too).
  std::vector<std::string> RecentDocuments();
  base::Status ClearRecentDocuments();
  // The region of the shown locale, and whether it is written right to left.
  platform::Region Region();
  bool rightToLeft();
  void SetWindowStateStore(std::shared_ptr<WindowStateStore> s);
  std::shared_ptr<WindowStateStore> windowStateStore();
  // Per-name folder overrides.
  void SetPath(const PathName& name, const std::string& dir);
  std::optional<std::string> pathOverride(const PathName& name);

  std::function<void()> OnReady(std::function<void()> fn) { return onReady.add(std::move(fn)); }
  std::function<void()> OnWindowAllClosed(std::function<void()> fn) { return onWindowAllClosed.add(std::move(fn)); }
  std::function<void()> OnBeforeQuit(std::function<void(QuitEvent&)> fn) { return onBeforeQuit.add(std::move(fn)); }
  std::function<void()> OnWillQuit(std::function<void(QuitEvent&)> fn) { return onWillQuit.add(std::move(fn)); }
  std::function<void()> OnQuit(std::function<void()> fn) { return onQuit.add(std::move(fn)); }
  std::function<void()> OnActivate(std::function<void(bool)> fn) { return onActivate.add(std::move(fn)); }
  std::function<void()> OnDidBecomeActive(std::function<void()> fn) { return onDidBecomeActive.add(std::move(fn)); }
  std::function<void()> OnDidResignActive(std::function<void()> fn) { return onDidResignActive.add(std::move(fn)); }
  std::function<void()> OnOpenURL(std::function<void(const std::string&)> fn) { return onOpenURL.add(std::move(fn)); }
  std::function<void()> OnOpenFile(std::function<void(const std::string&)> fn) { return onOpenFile.add(std::move(fn)); }
  std::function<void()> OnNotificationClick(std::function<void(const std::string&)> fn) {
    return onNotificationClick.add(std::move(fn));
  }
  // A second launch of the application handed over its arguments and working folder.
  std::function<void()> OnSecondInstance(std::function<void(const std::vector<std::string>&, const std::string&)> fn) {
    return onSecondInstance.add(std::move(fn));
  }
  // True: go on running (this is the running instance, or no lock can be had). False: another
  // instance runs and has taken this launch's command line; exit now.
  bool RequestSingleInstanceLock();

  AppDock Dock;
  AppJumpList JumpList;

  listeners<> onReady;
  listeners<> onWindowAllClosed;
  listeners<QuitEvent&> onBeforeQuit;
  listeners<QuitEvent&> onWillQuit;
  listeners<> onQuit;
  listeners<bool> onActivate;
  listeners<> onDidBecomeActive;
  listeners<> onDidResignActive;
  listeners<const std::string&> onOpenURL;
  listeners<const std::string&> onOpenFile;
  listeners<Window*> onWindowCreated;
  listeners<const std::string&> onNotificationClick;
  listeners<const std::vector<std::string>&, const std::string&> onSecondInstance;

  // Internal to the framework.
  bool initialized() const { return initialized_.load(); }
  bool quitting() const { return quitting_; }
  bool stopping() const { return stopping_; }
  bool ended() const { return ended_; }
  void quitClosure();
  bool prepareQuit();
  void stopLoop();
  void loopStopping();
  void forceStop();
  void finish();
  void handleReady();
  bool quitRequested();
  void relaunchClosure();
  void lastWindowClosed();
  platform::AppHandler& handler();

 private:
  std::mutex mu_;
  std::string name_;
  std::string version_;
  vexa::ActivationPolicy policy_;
  bool running_ = false;
  bool ready_ = false;
  // The ready signal: raised once, with ready_, releasing every waiter at once.
  std::condition_variable readyCh_;
  std::vector<std::function<void()>> whenReady_;
  MenuPtr menu_;
  bool menuSet_ = false;
  std::map<PathName, std::string> paths_;
  std::shared_ptr<WindowStateStore> stateStore_;
  std::once_flag finished_;
  // Quit state: written on the main thread only.
  bool quitting_ = false;
  bool stopping_ = false;
  bool ended_ = false;
  bool relaunch_ = false;
  std::atomic<bool> initialized_{false};
  std::unique_ptr<platform::AppHandler> handler_;
};

// The one application object of the process.
Application& App();

// Fills the hooks above with the window side of the framework (once; the application object
// does it when it is made).
void installFrameworkHooks();

// Stops the program with the misuse message when a call that needs the initialised backend
// is made on the main thread before App.Run initialised it.
void requireInitialized(const char* call);

// The answer of an asynchronous native call: listed cookies, a compiled rule list, or an error.
struct nativeResult {
  std::vector<platform::Cookie> cookies;
  std::shared_ptr<void> list;
  std::optional<base::Error> err;
  static nativeResult failed(base::Error e) {
    nativeResult r;
    r.err = std::move(e);
    return r;
  }
};

// The pending asynchronous native calls (web data): failed when the application quits.
struct nativeCallTable {
  using Done = std::function<void(nativeResult)>;
  std::mutex mu;
  bool stopped = false;
  int64_t next = 0;
  std::map<int64_t, Done> pending;
  // A number for a new call; none once stopped (done is then called with the error).
  std::optional<int64_t> start(Done done);
  Done take(int64_t id);
  void stopAll();
};
nativeCallTable& nativeCalls();

// The application bundle's name, version and identifier (asked of the backend once, after
// Init), else the build's link-time package settings when it carries an identifier, else none.
std::optional<platform::PackageInfo> packageInfo();

// Whether the clipboard has been released for the end of the process.
bool clipboardStopped();

// Calls into Parts that come later (locale selection, themes, windows, file watching, page
// bridge, system-service modules). Each does nothing until filled; set once at start-up.
struct AppHooks {
  std::function<base::Status(const std::string& path)> writeClient;
  std::function<void()> cleanUpdateLeftovers;
  std::function<void()> updateBackgrounds;
  std::function<void()> contentThemeChanged;
  std::function<void()> sendPreferences;
  std::function<void()> startLocale;
  std::function<void(bool tell)> updateLocale;
  std::function<std::string()> shownLocale;
  std::function<platform::Region()> shownRegion;
  std::function<bool()> rightToLeft;
  std::function<MenuPtr()> defaultMenu;
  // Closes every window in turn; false as soon as one refuses.
  std::function<bool()> closeWindows;
  std::function<Window*()> focusedWindow;
  std::function<void()> saveWindowStates;
  std::function<void(const std::string& id)> hotkeyPressed;
  std::function<void(const std::string& id)> notificationClicked;
  std::function<void(platform::MediaCommand, std::chrono::nanoseconds)> mediaCommand;
};
AppHooks& appHooks();

}  // namespace vexa
