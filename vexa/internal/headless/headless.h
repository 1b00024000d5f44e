#pragma once

// A backend without a display: a real event loop on the main thread that records what the
// core asks of it and that tests drive by injecting platform events. The desktop backend
// implements the same contract.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vexa/internal/platform/contract.h"
#include "vexa/internal/headless/window.h"

namespace vexa::headless {

class Backend;

// A tray icon: records what the core set; tests raise clicks through its handler.
class Tray final : public platform::Tray {
 public:
  Tray(Backend& b, int64_t n, platform::TrayHandler* h) : b_(b), n_(n), handler_(h) {}
  platform::TrayHandler* handler() const { return handler_; }
  bool destroyed = false, activatable = false, dark = false;
  std::string id, title, tooltip;
  std::string image;
  std::optional<platform::Menu> menu;
  platform::Rect bounds{100, 0, 22, 22};
  std::optional<base::Error> image_error;

  platform::Rect Bounds() override { return bounds; }
  bool Dark() override { return dark; }
  void Destroy() override;
  void PopUpMenu(const platform::Menu& menu) override;
  void SetActivatable(bool on) override;
  void SetID(const std::string& id) override;
  base::Status SetImage(const std::string& png, bool tmpl) override;
  void SetMenu(const platform::Menu& menu) override;
  void SetTitle(const std::string& title) override;
  void SetToolTip(const std::string& tip) override;

 private:
  void log(const std::string& call);
  Backend& b_;
  int64_t n_;
  platform::TrayHandler* handler_;
};

// A website-data store; Close is logged as "DataStore.Close <name>".
class DataStore final : public platform::DataStore {
 public:
  DataStore(Backend& b, std::string name) : b_(b), name_(std::move(name)) {}
  void Close() override;
  bool closed = false;

 private:
  Backend& b_;
  std::string name_;
};

// The backend's record of the calls the core made, in order, as short texts such as
// "SetBadge 12" or "Quit".
class CallLog {
 public:
  void Add(std::string call);
  std::vector<std::string> Calls() const;
  size_t Count(std::string_view prefix) const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

class Backend final : public platform::Backend,
                      platform::AppController,
                      platform::Shell,
                      platform::Screen,
                      platform::Theme,
                      platform::Power,
                      platform::Network,
                      platform::NowPlaying,
                      platform::Clipboard,
                      platform::Dialogs {
 public:
  Backend();
  ~Backend() override;

  // --- driving the backend from tests -------------------------------------------------
  // Queues a platform event: fn runs on the main thread inside Run or Step, with the handler.
  // Callable from any thread.
  void Inject(std::function<void(platform::AppHandler&)> fn);
  // Whether Run calls Ready of the handler as its first event (the default), as a platform
  // does when launching finishes.
  void SetReadyOnRun(bool ready) { ready_on_run_ = ready; }
  // Whether Quit ends Run (the default). Off, Run keeps going as a stuck native loop would.
  void SetQuitStops(bool stops) { quit_stops_ = stops; }
  // Runs the events and dispatches that are due, without waiting; main thread. For tests that
  // drive the loop from inside a closure.
  void Settle();
  size_t SignalCount() const { return signals_.load(); }
  size_t WakeCount() const { return wakes_.load(); }
  CallLog& Log() { return log_; }
  platform::AppHandler* Handler() const { return handler_; }
  bool Initialized() const { return initialized_.load(); }

  // State the core set, for tests to read on any thread.
  struct State {
    std::string badge;
    std::string policy;
    std::optional<platform::Menu> app_menu;
    std::optional<platform::Menu> dock_menu;
    std::vector<platform::MenuItem> updated_items;
    std::vector<std::pair<platform::Menu, std::optional<platform::Point>>> popups;
    std::vector<std::string> opened_external;
    std::vector<std::string> languages;
    std::map<std::string, std::string> hotkeys;
    bool open_at_login = false;
    std::string theme_source;
    std::optional<transfer::Data> clipboard;
    bool clipboard_closed = false;
    std::vector<platform::Notification> notifications;
  };
  State Snapshot() const;

  // What the platform answers, set by tests.
  struct Answers {
    std::optional<platform::PackageInfo> package;
    std::vector<std::string> preferred_languages = {"en-US"};
    platform::Region region{"en-US", 0, 12};
    std::optional<std::string> saved_locale;
    bool save_locale_handled = false;
    std::vector<platform::Display> displays;
    bool dark = false;
    platform::Preferences preferences;
    bool active = false;
    std::optional<base::Error> init_error;
    std::optional<base::Error> open_external_error;
    std::optional<base::Error> open_path_error, open_text_error;
    // OpenPath or OpenExternal asks first: it answers ErrOpenAsked and hands this outcome to
    // the caller's asked as the person's choice.
    std::optional<base::Status> open_path_asked, open_external_asked;
    std::map<std::string, std::string> default_apps;  // content type to application name
    std::optional<base::Error> flush_error;
    bool notifications_supported = true;
    platform::MessageBoxResult message_box;
    std::vector<std::string> open_paths;
    std::string save_path;
    std::optional<base::Error> window_error;
    std::optional<base::Error> data_store_error;
    std::optional<base::Error> tray_error;
    std::optional<base::Error> tray_image_error;
    std::optional<base::Error> hotkey_error;
    // Notification results wait for DeliverNotifications instead of answering at once.
    bool hold_notifications = false;
    std::optional<base::Error> notification_error;
  };
  void SetAnswers(Answers a);
  Answers GetAnswers() const;

  // The content-rule store: identifier to its compiled list (a copy of the rules text), and
  // how many lists were compiled rather than found in it.
  std::map<std::string, std::shared_ptr<void>> ContentRuleStore() const;
  int ContentRulesCompiled() const;

  // Windows and trays made so far, in creation order (main thread).
  std::vector<std::shared_ptr<Window>> Windows() const;
  std::shared_ptr<Window> LastWindow() const;
  std::vector<std::shared_ptr<Tray>> Trays() const;
  // Answers the held notifications, oldest first (from the calling thread).
  void DeliverNotifications();
  size_t HeldNotifications() const;
  // The primary display's work area, or a 1440 x 900 area at 0, 0 without displays.
  platform::Rect centerArea() const;

  // --- platform::Backend --------------------------------------------------------------
  platform::AppController& App() override { return *this; }
  base::Result<std::vector<platform::Application>> Applications() override;
  platform::Clipboard& Clipboard() override { return *this; }
  platform::Dialogs& Dialogs() override { return *this; }
  base::Status Init(platform::AppHandler* handler, const platform::AppOptions& opts) override;
  bool IsMainThread() override;
  std::string Name() override { return "headless"; }
  platform::Network& Network() override { return *this; }
  base::Result<std::shared_ptr<platform::FileWatch>> NewFileWatch(platform::FileWatchNotify notify) override;
  base::Result<std::shared_ptr<platform::Tray>> NewTray(platform::TrayHandler* handler) override;
  base::Result<std::shared_ptr<platform::Window>> NewWindow(const platform::WindowOptions& opts,
                                                            std::shared_ptr<platform::WindowHandler> handler) override;
  bool NotificationsSupported() override;
  platform::NowPlaying& NowPlaying() override { return *this; }
  void PopupMenu(const platform::Menu& menu, platform::Window* parent, std::optional<platform::Point> pos) override;
  platform::Power& Power() override { return *this; }
  void Quit() override;
  base::Status RegisterHotkey(const std::string& id, const std::string& accelerator) override;
  void RemoveAllNotifications() override;
  void RemoveNotification(const std::string& id) override;
  base::Status ReplaceFile(const std::string& target, const std::string& replacement) override;
  // Knows no fonts.
  std::optional<std::map<char32_t, char32_t>> RadicalIdeographs(const std::string& font,
                                                                const std::vector<char32_t>& radicals) override;
  base::Status Run() override;
  platform::Screen& Screen() override { return *this; }
  platform::Secrets* Secrets() override { return nullptr; }
  void SetApplicationMenu(const platform::Menu& menu) override;
  platform::Shell& Shell() override { return *this; }
  void ShowNotification(const platform::Notification& n, std::function<void(std::optional<base::Error>)> done) override;
  void Signal() override;
  void Step() override;
  platform::Theme& Theme() override { return *this; }
  void UnregisterHotkey(const std::string& id) override;
  void UpdateMenuItem(const platform::MenuItem& item) override;
  void Wake() override;
  bool WebViewAvailable() override { return false; }

 private:
  // --- platform::AppController ---------------------------------------------------------
  void Activate() override;
  base::Status AddRecentDocument(const std::string& path) override;
  void AllowForeground() override;
  std::string Badge() override;
  int Bounce(bool critical) override;
  void CancelBounce(int id) override;
  void ClearBrowsingData(platform::DataStore*, uint32_t, std::function<void(std::optional<base::Error>)> done) override;
  void ClearCookies(platform::DataStore*, std::function<void(std::optional<base::Error>)> done) override;
  base::Status ClearRecentDocuments() override;
  void CompileContentRules(const std::string&, const std::string&, const std::string&,
                           std::function<void(std::shared_ptr<void>, std::optional<base::Error>)> done) override;
  void DeleteCookie(platform::DataStore*, const platform::Cookie&,
                    std::function<void(std::optional<base::Error>)> done) override;
  void Hide() override;
  bool IsActive() override;
  bool IsHidden() override;
  bool IsURLSchemeRegistered(const std::string&, const std::string&, const std::string&) override;
  void ListCookies(platform::DataStore*, const std::string&,
                   std::function<void(std::vector<platform::Cookie>, std::optional<base::Error>)> done) override;
  base::Result<std::shared_ptr<platform::DataStore>> NewDataStore(const platform::DataStoreOptions&) override;
  bool OpenAtLogin(const std::string&, const std::string&, const std::string&) override;
  bool OpenedAtLogin() override { return false; }
  // Without a desktop nothing hands the app files or links.
  void OpenArguments(const std::vector<std::string>&, const std::string&) override {}
  std::optional<platform::PackageInfo> Package() override;
  std::vector<std::string> PreferredLanguages() override;
  platform::Region Region() override;
  base::Status RegisterURLScheme(const std::string&, const std::string&, const std::string&) override;
  bool SaveLocale(const std::string& tag) override;
  std::optional<std::string> SavedLocale() override;
  void SetActivationPolicy(const std::string& policy) override;
  void SetBadge(const std::string& text) override;
  void SetCookie(platform::DataStore*, const platform::Cookie&, std::function<void(std::optional<base::Error>)> done) override;
  base::Status SetDockIcon(const std::string& png) override;
  void SetDockMenu(const platform::Menu& menu) override;
  base::Status SetJumpList(const platform::JumpList& list) override;
  void SetLanguages(const std::vector<std::string>& languages, bool rtl) override;
  base::Status SetOpenAtLogin(bool open, const std::string& app_id, const std::string& name,
                              const std::string& login_arg) override;
  void ShowAboutPanel(const platform::AboutPanelOptions& opts) override;
  void Unhide() override;
  base::Status UnregisterURLScheme(const std::string&, const std::string&, const std::string&) override;
  void WithActivationToken(const std::string& token, const std::function<void()>& fn) override;

  // --- services --------------------------------------------------------------------------
  void Beep() override;
  base::Result<std::string> FileIcon(const std::string& path, int size) override;
  base::Status OpenApplication(const std::string& path, Asked asked = {}) override;
  base::Status OpenExternal(const std::string& url, Asked asked = {}) override;
  base::Status OpenPath(const std::string& path, Asked asked = {}) override;
  base::Status OpenTextFile(const std::string& path) override;
  std::string DefaultApplicationName(const std::string& contentType) override;
  void ShowItemInFolder(const std::string& path) override;
  base::Status TrashItem(const std::string& path) override;
  platform::Point CursorPoint() override { return {}; }
  std::vector<platform::Display> Displays() override;
  platform::FontRendering FontRendering() override { return {"subpixel", "slight", "rgb"}; }
  bool IsDark() override;
  platform::Preferences Preferences() override;
  void SetSource(const std::string& source) override;
  std::string UIFont() override { return "Sans"; }
  std::chrono::nanoseconds IdleTime() override { return {}; }
  std::function<void()> KeepAwake(bool display, const std::string& reason) override;
  bool OnBattery() override { return false; }
  void Watch() override;
  platform::NetworkStatus Status() override { return {true, false}; }
  void Set(const std::optional<platform::NowPlayingInfo>& info) override;
  std::vector<std::string> AvailableFormats() override;
  void Clear() override;
  void Close() override;
  base::Status Flush() override;
  std::vector<transfer::Format> Formats() override;
  base::Result<transfer::Data> ReadData(const std::vector<transfer::Format>& formats) override;
  std::string ReadHTML() override;
  std::string ReadImage() override;
  std::string ReadText() override;
  base::Status WriteData(const transfer::Data& data, std::function<void()> released) override;
  base::Status WriteHTML(const std::string& html) override;
  base::Status WriteImage(const std::string& png) override;
  base::Status WriteText(const std::string& text) override;
  void ShowMessageBox(platform::Window*, const platform::MessageBoxOptions& opts,
                      std::function<void(platform::MessageBoxResult, std::optional<base::Error>)> done) override;
  void ShowOpenDialog(platform::Window*, const platform::OpenDialogOptions& opts,
                      std::function<void(std::vector<std::string>, std::optional<base::Error>)> done) override;
  void ShowSaveDialog(platform::Window*, const platform::SaveDialogOptions& opts,
                      std::function<void(std::string, std::optional<base::Error>)> done) override;

  // Runs one queued event; waits up to `wait` for one. False when none came.
  bool runOne(std::chrono::milliseconds wait, bool forever);
  std::string clipText(std::string_view format);
  void replaceClipboard(std::optional<transfer::Data> d);

  CallLog log_;
  std::atomic<bool> initialized_{false};
  platform::AppHandler* handler_ = nullptr;
  std::atomic<bool> ready_on_run_{true};
  std::atomic<bool> quit_stops_{true};
  std::atomic<size_t> signals_{0};
  std::atomic<size_t> wakes_{0};

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void(platform::AppHandler&)>> events_;
  bool dispatch_pending_ = false;  // a signalled Dispatch not yet delivered (signals coalesce)
  bool woken_ = false;
  bool stop_ = false;
  int bounces_ = 0;
  State state_;
  Answers answers_;
  std::function<void()> released_;
  std::vector<std::shared_ptr<Window>> windows_;
  std::vector<std::shared_ptr<Tray>> trays_;
  std::map<std::string, std::shared_ptr<void>> ruleStore_;
  int rulesCompiled_ = 0;
  std::deque<std::function<void(std::optional<base::Error>)>> held_notifications_;
};

}  // namespace vexa::headless
