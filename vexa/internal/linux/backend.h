#pragma once

// The desktop backend on GTK 3 over X11: the backend object, its run loop on GLib's main
// context, application events, and the services the framework asks for. Windows and their
// drawing surfaces are window.h and surface.h. Services another part of the backend brings
// (clipboard, dialogs, tray, notifications, hot keys, menus) answer
// "unsupported" or nothing here, never a failed start.

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "vexa/internal/linux/clipboard.h"
#include "vexa/internal/linux/dialogs.h"
#include "vexa/internal/linux/flyrules.h"
#include "vexa/internal/linux/hotkeys.h"
#include "vexa/internal/linux/loop.h"
#include "vexa/internal/linux/menus.h"
#include "vexa/internal/linux/notify.h"
#include "vexa/internal/linux/power.h"
#include "vexa/internal/linux/queue.h"
#include "vexa/internal/linux/secrets.h"
#include "vexa/internal/linux/shell.h"
#include "vexa/internal/linux/stacking.h"
#include "vexa/internal/linux/windrag.h"
#include "vexa/internal/platform/contract.h"
#include "vexa/internal/platform/window.h"

namespace vexa::gtkb {

class tray;
class window;

// Opens the display (GDK on X11) when one can be reached. Main thread.
bool OpenDisplay();

// The backend for this process: the desktop one when a display can be opened, else the
// headless one. Main thread.
std::unique_ptr<platform::Backend> NewBackend();

// Files and links opened with the application, in their order: file URLs and paths are
// files, anything else with a scheme is a link.
struct openedItems {
  std::vector<std::string> files, links;
};
openedItems splitOpened(const std::vector<std::string>& items);
// What a launch's arguments ask to open, as the desktop hands files and links to an app's
// command line (its entries' "%u" and "%F"): options (anything starting with "-", up to a
// "--") are not items, nor is the value after an option that has no "="; addresses stay as
// they are; a path is made absolute against wd.
std::vector<std::string> launchItems(const std::vector<std::string>& args, const std::string& wd);

class Backend final : public platform::Backend,
                      platform::AppController,
                      platform::Screen,
                      platform::Theme,
                      platform::NowPlaying,
                      stackHost {
 public:
  // The display must be open (OpenDisplay).
  Backend();
  ~Backend() override;

  // --- platform::Backend --------------------------------------------------------------
  platform::AppController& App() override { return *this; }
  base::Result<std::vector<platform::Application>> Applications() override;
  platform::Clipboard& Clipboard() override { return *clip_; }
  platform::Dialogs& Dialogs() override { return dialogs_; }
  dialogs& dialogBoxes() { return dialogs_; }
  base::Status Init(platform::AppHandler* handler, const platform::AppOptions& opts) override;
  bool IsMainThread() override { return onMainThread(); }
  std::string Name() override { return "linux/gtk"; }
  platform::Network& Network() override { return net_; }
  base::Result<std::shared_ptr<platform::FileWatch>> NewFileWatch(platform::FileWatchNotify notify) override;
  base::Result<std::shared_ptr<platform::Tray>> NewTray(platform::TrayHandler* handler) override;
  base::Result<std::shared_ptr<platform::Window>> NewWindow(const platform::WindowOptions& opts,
                                                            std::shared_ptr<platform::WindowHandler> handler) override;
  bool NotificationsSupported() override { return notes_ && notes_->supported(); }
  platform::NowPlaying& NowPlaying() override { return *this; }
  void PopupMenu(const platform::Menu& menu, platform::Window* parent, std::optional<platform::Point> at) override {
    menus_.PopupMenu(menu, parent, at);
  }
  platform::Power& Power() override { return power_; }
  void Quit() override { quit_.quit(); }
  base::Status RegisterHotkey(const std::string& id, const std::string& accelerator) override;
  void RemoveAllNotifications() override {
    if (notes_) notes_->removeAll();
  }
  void RemoveNotification(const std::string& id) override {
    if (notes_) notes_->remove(id);
  }
  base::Status ReplaceFile(const std::string& target, const std::string& replacement) override;
  // The installed font of that PostScript name, read through fontconfig and FreeType.
  std::optional<std::map<char32_t, char32_t>> RadicalIdeographs(const std::string& font,
                                                                const std::vector<char32_t>& radicals) override;
  base::Status Run() override;
  platform::Screen& Screen() override { return *this; }
  platform::Secrets* Secrets() override { return &secrets_; }
  void SetApplicationMenu(const platform::Menu& menu) override { menus_.SetApplicationMenu(menu); }
  platform::Shell& Shell() override { return shell_; }
  void ShowNotification(const platform::Notification& n, std::function<void(std::optional<base::Error>)> done) override;
  void Signal() override { loop_.signal(); }
  void Step() override { loop_.step(); }
  platform::Theme& Theme() override { return *this; }
  void UnregisterHotkey(const std::string& id) override {
    if (hotkeys_) hotkeys_->remove(id);
  }
  void UpdateMenuItem(const platform::MenuItem& item) override { menus_.UpdateMenuItem(item); }
  void Wake() override { runLoop::wake(); }
  bool WebViewAvailable() override { return true; }

  // --- for the rest of the backend (main thread unless said) --------------------------
  // Any thread.
  void post(std::function<void()> fn) override { queue_.post(std::move(fn)); }
  void runOnMain(std::function<void()> fn);
  platform::AppHandler* handler() const { return handler_; }
  const base::Clock& clock() const { return *clock_; }
  stacker& stack() { return stack_; }
  windowDrag& drag() { return drag_; }
  GdkDisplay* display() const { return display_; }
  // The origin of the primary display in root coordinates.
  platform::Point primaryOrigin();
  std::vector<platform::Display> displays() { return Displays(); }
  bool windowManager();
  // Whether a pointer button is down on this backend's tray icon t now.
  bool trayPressed(const platform::Tray* t);
  // A modal session (a dialog) starts or ends; Quit meanwhile ends the newest still open
  // first through its abort. Sessions may end in any order: endModal ends the one named.
  uint64_t beginModal(std::function<void()> abort);
  void endModal(uint64_t session);
  // A quit asked for by the user (a quit menu item, the session): quits when the handler
  // agrees.
  void RequestQuit();
  // Files and links the application was asked to open: OpenFiles, then OpenURLs.
  void Open(const std::vector<std::string>& items);
  // "accessory" keeps the windows out of the task bar.
  bool accessory() const { return policy_ == "accessory"; }
  // The startup token of the window shown now (WithActivationToken), or empty.
  const std::string& activationToken() const { return token_; }
  // The folder of the compiled content rule lists.
  base::Result<std::string> contentRulesHome() const;
  std::vector<window*> windowList() const;
  void unregisterWindow(window* w);
  // Numbers windows and child web views alike.
  uint64_t newWindowID();
  void windowFocused(window* w, bool in);
  // The backend's record of a toolkit window.
  window* windowOf(GtkWidget* toplevel) const;
  // The application menu's shortcuts, asked before a surface gets a key.
  menus& menuService() { return menus_; }

 private:
  // --- platform::AppController ---------------------------------------------------------
  void Activate() override;
  base::Status AddRecentDocument(const std::string& path) override;
  void AllowForeground() override {}
  std::string Badge() override { return badge_; }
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
  bool IsHidden() override { return hidden_; }
  bool IsURLSchemeRegistered(const std::string& scheme, const std::string& id, const std::string&) override {
    return urlSchemeRegistered(scheme, id);
  }
  void ListCookies(platform::DataStore*, const std::string&,
                   std::function<void(std::vector<platform::Cookie>, std::optional<base::Error>)> done) override;
  base::Result<std::shared_ptr<platform::DataStore>> NewDataStore(const platform::DataStoreOptions&) override;
  bool OpenAtLogin(const std::string& id, const std::string&, const std::string&) override { return openAtLogin(id); }
  bool OpenedAtLogin() override { return openedAtLogin_; }
  void OpenArguments(const std::vector<std::string>& args, const std::string& wd) override;
  std::optional<platform::PackageInfo> Package() override { return std::nullopt; }
  std::vector<std::string> PreferredLanguages() override;
  platform::Region Region() override;
  base::Status RegisterURLScheme(const std::string&, const std::string&, const std::string&) override;
  bool SaveLocale(const std::string&) override { return false; }
  std::optional<std::string> SavedLocale() override { return std::nullopt; }
  void SetActivationPolicy(const std::string& policy) override;
  void SetBadge(const std::string& text) override { badge_ = text; }
  void SetCookie(platform::DataStore*, const platform::Cookie&, std::function<void(std::optional<base::Error>)> done) override;
  base::Status SetDockIcon(const std::string& png) override;
  void SetDockMenu(const platform::Menu& menu) override { dock_menu_ = menu; }
  base::Status SetJumpList(const platform::JumpList&) override { return base::Ok(); }
  void SetLanguages(const std::vector<std::string>&, bool) override {}
  base::Status SetOpenAtLogin(bool, const std::string&, const std::string&, const std::string&) override;
  void ShowAboutPanel(const platform::AboutPanelOptions& opts) override;
  void Unhide() override;
  base::Status UnregisterURLScheme(const std::string&, const std::string&, const std::string&) override;
  void WithActivationToken(const std::string& token, const std::function<void()>& fn) override;

  // --- services --------------------------------------------------------------------------
  platform::Point CursorPoint() override;
  std::vector<platform::Display> Displays() override;
  platform::FontRendering FontRendering() override;
  bool IsDark() override;
  platform::Preferences Preferences() override;
  void SetSource(const std::string& source) override;
  std::string UIFont() override;
  void Set(const std::optional<platform::NowPlayingInfo>&) override {}

  // --- stackHost ------------------------------------------------------------------------
  std::vector<stackNode*> windows() override;
  std::vector<stackNode*> frontToBack() override;
  bool onScreen(stackNode* w) override;
  void orderAbove(stackNode* w, stackNode* rel) override;
  void orderFront(stackNode* w, bool key) override;
  void makeKey(stackNode* w) override;
  void orderOut(stackNode* w) override;
  int level(stackNode* w) override;
  void setLevel(stackNode* w, int level) override;
  void attachNative(stackNode* child, stackNode* parent) override;
  void detachNative(stackNode* child, stackNode* parent) override;

  void dispatch();
  void themeChanged();
  static void onEvent(GdkEvent* ev, gpointer self);
  bool filterEvent(GdkEvent* ev);
  std::vector<flyoutView> flyoutViews();

  GdkDisplay* display_ = nullptr;
  // The services of the desktop, made once the display is open.
  std::unique_ptr<clipboard> clip_;
  menus menus_{*this};
  dialogs dialogs_{*this};
  shell shell_{display_, dialogs_};
  const base::Clock* clock_ = &base::SystemClock();
  platform::AppHandler* handler_ = nullptr;
  std::unique_ptr<hotkeys> hotkeys_;  // made with the first hot key
  runLoop loop_;
  mainQueue queue_{[this] { loop_.signal(); }};
  quitGate quit_{[this] { loop_.quit(); }, [this] { abortModal(); }};
  std::vector<std::pair<uint64_t, std::function<void()>>> modal_aborts_;  // oldest first
  uint64_t modal_next_ = 0;
  void abortModal();
  stacker stack_{*this};
  windowDrag drag_;
  anchorPresses anchors_;
  std::vector<std::shared_ptr<window>> windows_;
  window* last_focused_ = nullptr;
  bool active_ = false, hidden_ = false, theme_pending_ = false, inited_ = false;
  // The appearance was chosen by SetSource (dark when forced_dark_), over the desktop's
  // preference, which was desktop_dark_ then.
  bool source_forced_ = false, desktop_dark_ = false, forced_dark_ = false;
  // Whether the desktop itself is dark, whatever the application chose: what tray icons,
  // shown in the desktop's panel, follow.
  bool desktopDark();
  std::vector<std::weak_ptr<tray>> trays_;
  std::string policy_, badge_, token_;
  std::string app_;  // the application's name: its web sessions' and rule lists' folders
  std::string version_;  // the application's version, for the about panel's fallback
  bool openedAtLogin_ = false;
  std::optional<platform::Menu> dock_menu_;
  int bounces_ = 0;
  guint ready_ = 0;
  // Attention asked for while the person was elsewhere, by request: the urgent windows.
  std::map<int, std::vector<window*>> bounced_;
  void endBounces();
  // Power and network state, heard of from Init on.
  powerWatch power_;
  networkWatch net_;
  // Desktop notifications, from Init on.
  std::unique_ptr<notifier> notes_;
  secretStore secrets_;
};

}  // namespace vexa::gtkb
