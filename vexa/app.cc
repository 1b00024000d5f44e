/*
 * Runs the application from start to exit on top of a platform backend. Run initialises the
 * backend and enters its loop; the backend calls back through appHandler, which passes events on
 * to the Application, its listeners and the optional hooks. Quitting goes through prepareQuit,
 * where listeners or windows can cancel, then loopStopping, and ends in finish, which does the
 * final cleanup once. Setters can be called from other threads: mu_ guards the stored settings,
 * and backend calls are handed to the main thread.
 */
#include "vexa/app.h"
#include "vexa/filewatch.h"
#include "vexa/update.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/duration.h"
#include "base/filepath.h"
#include "base/timer.h"
#include "vexa/backend.h"
#include "vexa/launch.h"
#include "vexa/mainloop.h"
#include "vexa/modules.h"

extern char** environ;

namespace vexa {

namespace {

std::atomic<bool> clipboardStoppedFlag{false};

// Signal handling: the handler only writes the signal number to a pipe; a task reads it.
int signalPipe[2] = {-1, -1};

// Keeps to write, which is allowed in a signal handler, and restores errno, since the interrupted
// code may be about to read it.
void onSignal(int sig) {
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &b, 1);
  errno = saved;
}

void quitOnSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
  // The handler must never block, even if signals pile up faster than the task reads them.
  ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    // A signal that was already ignored at start stays ignored, as with SIGINT for a background
    // job of a shell.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
  std::thread([] {
    int count = 0;
    for (;;) {
      unsigned char b;
      ssize_t n = ::read(signalPipe[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1) return;
      // The first signal asks for an orderly quit, which a listener can cancel. The second ends
      // the process at once without cleanup, with the usual shell status: SIGINT is 2 and gives
      // 130, SIGTERM is 15 and gives 143.
      if (++count == 1) {
        postMain([] { App().quitClosure(); });
      } else {
        ::_exit(128 + b);
      }
    }
  }).detach();
}

// Translates platform callbacks into events and hook calls. A hook that is not set is skipped, so
// the application also works without the modules that install them.
class appHandler final : public platform::AppHandler {
 public:
  explicit appHandler(Application& app) : app_(app) {}
  void Activated(bool visible) override { app_.onActivate.fire(visible); }
  void DidBecomeActive() override { app_.onDidBecomeActive.fire(); }
  void DidResignActive() override { app_.onDidResignActive.fire(); }
  void Dispatch() override { loop().drain(); }
  void DisplaysChanged() override { Screen().onChanged.fire(); }
  void HotkeyPressed(const std::string& id) override {
    if (appHooks().hotkeyPressed) appHooks().hotkeyPressed(id);
  }
  void LocaleChanged() override {
    postMain([] {
      if (appHooks().updateLocale) appHooks().updateLocale(true);
    });
  }
  void MediaCommand(platform::MediaCommand command, std::chrono::nanoseconds position) override {
    if (appHooks().mediaCommand) appHooks().mediaCommand(command, position);
  }
  void MenuItemClicked(int64_t id) override {
    Window* w = appHooks().focusedWindow ? appHooks().focusedWindow() : nullptr;
    menuItemClicked(id, w);
  }
  void NetworkChanged(platform::NetworkStatus status) override { Network().changed(status); }
  void NotificationClicked(const std::string& id) override {
    if (appHooks().notificationClicked) appHooks().notificationClicked(id);
  }
  void OpenFiles(const std::vector<std::string>& paths) override {
    for (const auto& p : paths) app_.onOpenFile.fire(p);
  }
  void OpenURLs(const std::vector<std::string>& urls) override {
    for (const auto& u : urls) app_.onOpenURL.fire(u);
  }
  void PowerEvent(const std::string& event) override { Power().event(event); }
  bool QuitRequested() override { return app_.quitRequested(); }
  void Ready() override { app_.handleReady(); }
  void Terminating() override { app_.finish(); }
  void ThemeChanged() override {
    if (appHooks().updateBackgrounds) appHooks().updateBackgrounds();
    if (appHooks().contentThemeChanged) appHooks().contentThemeChanged();
    Theme().themeChanged();
    if (appHooks().sendPreferences) appHooks().sendPreferences();
  }

 private:
  Application& app_;
};

}  // namespace

// Gives the backend's package if there is one, else the one from the build settings, and nothing
// when those have no identifier either.
std::optional<platform::PackageInfo> packageInfo() {
  // The backend's answer, kept for every thread. It is asked on the main thread only, and no
  // lock is held while a thread waits for it, so a main thread asking at the same moment
  // never waits on a thread that waits on the main thread.
  static std::mutex mu;
  static bool asked = false;
  static std::optional<platform::PackageInfo> bundle;
  // Reads both values under one lock, so an empty bundle can be told apart: done is true if the
  // backend said there is none, false if it was not asked yet.
  auto cached = [](bool& done) {
    std::lock_guard lock(mu);
    done = asked;
    return bundle;
  };
  bool done;
  if (auto b = cached(done)) return b;
  // Before the backend is initialised it is not asked and nothing is cached, so a later call can
  // still get its answer.
  if (!done && App().initialized()) {
    onMain([] {
      {
        std::lock_guard lock(mu);
        // Two threads may both have seen asked as false; the one that gets here second keeps the
        // first answer.
        if (asked) return;
      }
      auto pkg = backend().App().Package();
      std::lock_guard lock(mu);
      asked = true;
      bundle = std::move(pkg);
    });
    if (auto b = cached(done)) return b;
  }
  const auto& s = buildSettings();
  if (!s.packageIdentifier.empty()) {
    return platform::PackageInfo{s.packageName, s.packageVersion, s.packageIdentifier};
  }
  return std::nullopt;
}

AppHooks& appHooks() {
  static AppHooks h;
  return h;
}

bool clipboardStopped() { return clipboardStoppedFlag.load(); }

Application& App() {
  // Never deleted, so detached threads can still use it while the process exits.
  static Application* const a = new Application();
  return *a;
}

// Aborts on a call made too early on the main thread. Calls from other threads pass this check
// even before Run.
void requireInitialized(const char* call) {
  if (isMainThread() && !App().initialized()) {
    std::fprintf(stderr,
                 "vexa: %s called before App.Run; call it once the application is ready (App.WhenReady)\n",
                 call);
    std::fflush(stderr);
    std::abort();
  }
}

// Stores done under a new id and returns the id. Once stopAll has run, nothing is stored: done
// gets the error right away, outside the lock so that it may use the table itself, and there is no
// id.
std::optional<int64_t> nativeCallTable::start(Done done) {
  {
    std::lock_guard lock(mu);
    if (!stopped) {
      int64_t id = ++next;
      pending[id] = std::move(done);
      return id;
    }
  }
  done(nativeResult::failed(errLoopStopped()));
  return std::nullopt;
}

// Removes the entry as it hands it out, so a call cannot be completed twice. An unknown or already
// taken id gives null.
nativeCallTable::Done nativeCallTable::take(int64_t id) {
  std::lock_guard lock(mu);
  auto it = pending.find(id);
  if (it == pending.end()) return nullptr;
  Done d = std::move(it->second);
  pending.erase(it);
  return d;
}

void nativeCallTable::stopAll() {
  std::map<int64_t, Done> calls;
  {
    std::lock_guard lock(mu);
    stopped = true;
    // Swapping the map out lets the callbacks run without the lock. It also makes a repeat
    // harmless: prepareQuit and finish both call this, and the second finds nothing pending.
    calls.swap(pending);
  }
  for (auto& [id, done] : calls) done(nativeResult::failed(errLoopStopped()));
}

nativeCallTable& nativeCalls() {
  static nativeCallTable* const t = new nativeCallTable();
  return *t;
}

MenuPtr AppDock::Menu() {
  std::lock_guard lock(mu_);
  return menu_;
}

// Installed by Run once the backend is initialised.
void AppDock::SetMenu(MenuPtr m) {
  std::lock_guard lock(mu_);
  menu_ = std::move(m);
}

void AppDock::SetBadge(const std::string& text) {
  requireInitialized("App.Dock.SetBadge");
  onMain([&] { backend().App().SetBadge(text); });
}

base::Status AppDock::SetIcon(const std::string& png) {
  requireInitialized("App.Dock.SetIcon");
  return onMainValue<base::Status>([&] { return backend().App().SetDockIcon(png); });
}

int AppDock::Bounce(bool critical) {
  requireInitialized("App.Dock.Bounce");
  return onMainValue<int>([&] { return backend().App().Bounce(critical); });
}

Application::Application() : handler_(std::make_unique<appHandler>(*this)) { installFrameworkHooks(); }

platform::AppHandler& Application::handler() { return *handler_; }

base::Status Application::Run() {
  // With this variable set and not empty, Run writes the client if a hook for it exists and
  // returns without touching the backend.
  if (const char* gen = std::getenv("VEXA_GENERATE"); gen != nullptr && *gen != '\0') {
    if (appHooks().writeClient) return appHooks().writeClient(gen);
    return base::Ok();
  }
  if (!isMainThread()) return base::Err("vexa: App.Run must be called from the main thread");
  {
    std::lock_guard lock(mu_);
    // running_ is never reset, so Run also fails after an earlier Run has returned.
    if (running_) return base::Err("vexa: App.Run called twice");
    running_ = true;
  }
  if (appHooks().cleanUpdateLeftovers) std::thread(appHooks().cleanUpdateLeftovers).detach();
  // initialized_ is still false here, so packageInfo answers Name and Version from the build
  // settings, not from the backend.
  platform::AppOptions opts{Name(), ActivationPolicy(), openedAtLogin(), Version()};
  TRY(backend().Init(handler_.get(), opts));
  initialized_ = true;
  Theme().apply();
  if (appHooks().startLocale) appHooks().startLocale();
  if (auto dm = Dock.Menu()) {
    if (auto copy = snapshot(dm)) backend().App().SetDockMenu(*copy);
  }
  quitOnSignals();
  backend().Signal();
  auto result = backend().Run();
  // Does nothing if Terminating or forceStop got there first; otherwise the cleanup happens here.
  finish();
  return result;
}

// Once the application is ready, fn is posted to the main thread rather than run inside this call.
void Application::WhenReady(std::function<void()> fn) {
  std::unique_lock lock(mu_);
  if (ready_) {
    lock.unlock();
    postMain(std::move(fn));
    return;
  }
  whenReady_.push_back(std::move(fn));
}

bool Application::IsReady() {
  std::lock_guard lock(mu_);
  return ready_;
}

void Application::waitReady() {
  std::unique_lock lock(mu_);
  readyCh_.wait(lock, [&] { return ready_; });
}

void Application::Quit() {
  postMain([this] { quitClosure(); });
}

void Application::Relaunch() {
  postMain([this] { relaunchClosure(); });
}

void Application::handleReady() {
  bool set;
  {
    std::lock_guard lock(mu_);
    set = menuSet_;
  }
  MenuPtr def;
  // Built without holding mu_, because the hook may call methods that lock it. SetMenu can
  // therefore slip in meanwhile, which is why menuSet_ is tested again below.
  if (!set) def = appHooks().defaultMenu ? appHooks().defaultMenu() : NewMenu({});
  std::vector<std::function<void()>> queued;
  MenuPtr m;
  {
    std::lock_guard lock(mu_);
    // ready_ changes under the same lock that empties whenReady_, so a function passed to
    // WhenReady is either in queued or posted, and none is lost between.
    ready_ = true;
    queued.swap(whenReady_);
    if (!menuSet_) menu_ = def;
    m = menu_;
  }
  readyCh_.notify_all();
  if (auto copy = snapshot(m)) backend().SetApplicationMenu(*copy);
  onReady.fire();
  for (auto& fn : queued) fn();
  postMain([] { launchArgs(); });
}

void Application::quitClosure() {
  // The quit was already agreed, so listeners are not asked again; the backend is just told once
  // more to end.
  if (stopping_) {
    backend().Quit();
    return;
  }
  if (prepareQuit()) stopLoop();
}

// Asks everyone who may object and returns true if the quit goes ahead. onBeforeQuit, closeWindows
// and onWillQuit can each cancel it, and a cancel clears quitting_ so that a later try starts
// over. After success quitting_ stays true and further calls return false, which is why callers
// test stopping_ first.
bool Application::prepareQuit() {
  if (quitting_) return false;
  QuitEvent before;
  onBeforeQuit.fire(before);
  if (before.DefaultPrevented()) return false;
  // Set before the windows close, so that lastWindowClosed does not start a second quit.
  quitting_ = true;
  if (appHooks().closeWindows && !appHooks().closeWindows()) {
    quitting_ = false;
    return false;
  }
  QuitEvent will;
  onWillQuit.fire(will);
  if (will.DefaultPrevented()) {
    quitting_ = false;
    return false;
  }
  (void)Clipboard().Flush();
  nativeCalls().stopAll();
  return true;
}

void Application::stopLoop() {
  loopStopping();
  backend().Quit();
}

void Application::loopStopping() {
  stopping_ = true;
  // Gives the loop a limited time to end before forceStop steps in. A grace of zero or less turns
  // this off.
  if (stopGrace.count() > 0) {
    base::AfterFunc(std::chrono::duration_cast<base::Duration>(stopGrace),
                    [this] { postMain([this] { forceStop(); }); });
  }
}

void Application::forceStop() {
  if (ended_) return;
  finish();
  // _exit does not flush stdio buffers, so it is done by hand.
  std::fflush(nullptr);
  ::_exit(0);
}

// Here the platform itself wants to end the application. True lets it go on, so the grace timer is
// started but backend().Quit() is not called.
bool Application::quitRequested() {
  if (stopping_) return true;
  if (!prepareQuit()) return false;
  loopStopping();
  return true;
}

void Application::relaunchClosure() {
  if (stopping_) {
    // finish reads relaunch_ near its end, so a quit already under way can still become a
    // relaunch.
    relaunch_ = true;
    backend().Quit();
    return;
  }
  relaunch_ = true;
  backend().App().AllowForeground();
  if (prepareQuit()) {
    stopLoop();
  } else {
    // The quit was cancelled; a left-over flag would turn the next plain quit into a relaunch.
    relaunch_ = false;
  }
}

void Application::finish() {
  std::call_once(finished_, [this] {
    // Set first, so that a forceStop arriving while the steps below run returns instead of
    // entering call_once again.
    ended_ = true;
    nativeCalls().stopAll();
    stopFileWatches();
    // Raised before the clipboard closes, so clipboardStopped already answers true by then.
    clipboardStoppedFlag = true;
    backend().Clipboard().Close();
    if (appHooks().saveWindowStates) appHooks().saveWindowStates();
    onQuit.fire();
    // Comes after the window states are saved and onQuit has fired, so the new process starts with
    // that work done.
    if (relaunch_) relaunchNow();
    loop().shutdown();
  });
}

void Application::lastWindowClosed() {
  if (quitting_) return;
  // A listener replaces the default: with at least one, the application stays open unless the
  // listener quits it.
  if (onWindowAllClosed.len() > 0) {
    onWindowAllClosed.fire();
    return;
  }
  Quit();
}

// Takes the first that is not empty: the name set by SetName, the package's name, the executable's
// file name without .exe, then "Vexa". An executable /opt/notes.exe gives "notes".
std::string Application::Name() {
  {
    // Released before packageInfo, which may wait for the main thread while that thread needs mu_.
    std::lock_guard lock(mu_);
    if (!name_.empty()) return name_;
  }
  if (auto pkg = packageInfo(); pkg && !pkg->Name.empty()) return pkg->Name;
  const std::string exe = startExe();
  if (exe.empty()) return "Vexa";
  std::string base = std::filesystem::path(exe).filename().string();
  if (base.ends_with(".exe")) base.resize(base.size() - 4);
  return base;
}

std::string Application::Version() {
  {
    std::lock_guard lock(mu_);
    if (!version_.empty()) return version_;
  }
  if (auto pkg = packageInfo()) return pkg->Version;
  return "";
}

void Application::SetName(const std::string& name) {
  std::lock_guard lock(mu_);
  name_ = name;
}

void Application::SetVersion(const std::string& version) {
  std::lock_guard lock(mu_);
  version_ = version;
}

void Application::SetMenu(MenuPtr m) {
  bool ready;
  {
    std::lock_guard lock(mu_);
    menu_ = m;
    // Set even for a null menu, so handleReady does not put the default in its place.
    menuSet_ = true;
    // Read together with the store: if not ready yet, handleReady will find the new menu and
    // install it, otherwise it is installed here.
    ready = ready_;
  }
  if (ready) {
    // Without a snapshot an empty menu is installed, which replaces the one shown before.
    auto copy = snapshot(m).value_or(platform::Menu{});
    onMain([&] { backend().SetApplicationMenu(copy); });
  }
}

MenuPtr Application::Menu() {
  std::lock_guard lock(mu_);
  return menu_;
}

vexa::ActivationPolicy Application::ActivationPolicy() {
  std::lock_guard lock(mu_);
  return policy_.empty() ? "regular" : policy_;
}

void Application::SetActivationPolicy(const vexa::ActivationPolicy& p) {
  bool running;
  {
    std::lock_guard lock(mu_);
    policy_ = p;
    running = running_;
  }
  // Before Run the policy is just stored, and Run passes it on in its options.
  if (running) onMain([&] { backend().App().SetActivationPolicy(p); });
}

void Application::Focus() {
  requireInitialized("App.Focus");
  onMain([] { backend().App().Activate(); });
}

bool Application::IsActive() {
  requireInitialized("App.IsActive");
  return onMainValue<bool>([] { return backend().App().IsActive(); });
}

void Application::SetBadgeCount(int n) {
  requireInitialized("App.SetBadgeCount");
  // Zero and negative counts clear the badge; 12 shows "12".
  std::string text = n <= 0 ? "" : std::to_string(n);
  onMain([&] { backend().App().SetBadge(text); });
}

std::string Application::Locale() { return appHooks().shownLocale ? appHooks().shownLocale() : ""; }

platform::Region Application::Region() {
  if (appHooks().shownRegion) return appHooks().shownRegion();
  return onMainValue<platform::Region>([] { return backend().App().Region(); });
}

bool Application::rightToLeft() { return appHooks().rightToLeft && appHooks().rightToLeft(); }

void Application::SetWindowStateStore(std::shared_ptr<WindowStateStore> s) {
  std::lock_guard lock(mu_);
  stateStore_ = std::move(s);
}

std::shared_ptr<WindowStateStore> Application::windowStateStore() {
  std::lock_guard lock(mu_);
  return stateStore_;
}

void Application::SetPath(const PathName& name, const std::string& dir) {
  std::lock_guard lock(mu_);
  paths_[name] = dir;
}

std::optional<std::string> Application::pathOverride(const PathName& name) {
  std::lock_guard lock(mu_);
  auto it = paths_.find(name);
  // Nothing means that SetPath was never called for this name; an empty folder that was set is
  // returned as it is.
  if (it == paths_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vexa
