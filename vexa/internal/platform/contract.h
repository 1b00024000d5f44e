#pragma once

// The contract between the framework core and a platform backend, application side. The core
// never calls the operating system itself: it talks to one Backend and is called back through
// AppHandler. Only IsMainThread, Signal and Wake of Backend may be called from any thread;
// everything else is called on the main thread. The window side (Window, WindowHandler,
// Surface, WebView) is in window.h and surface.h.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/filewatch.h"
#include "vexa/internal/platform/types.h"
#include "vexa/transfer/transfer.h"

namespace vexa::platform {

// The window layer's side of the contract; declared here so the application side can name it.
class Window;
class WindowHandler;
struct WindowOptions;
class Secrets;
class DataStore;
struct DataStoreOptions;

struct AppOptions {
  std::string Name;
  std::string ActivationPolicy;
  bool OpenedAtLogin = false;  // the launch carried the framework's login flag
  std::string Version{};       // the application's own, for a system without bundles
};

struct PackageInfo {
  std::string Name;
  std::string Version;
  std::string Identifier;
};

struct Region {
  std::string Locale;
  int FirstWeekday = -1;
  int HourCycle = 0;
};

struct Color {
  uint8_t R = 0, G = 0, B = 0, A = 0;
  bool operator==(const Color&) const = default;
};

struct Preferences {
  Color Accent;
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  double TextScale = 0;
  std::chrono::nanoseconds CaretBlinkTimeout{0};
};

struct FontRendering {
  std::string Antialias;
  std::string Hinting;
  std::string Subpixels;
};

struct NetworkStatus {
  bool Online = false;
  bool Metered = false;
};

struct NotificationSender {
  std::string ID;
  std::string Name;
  std::string Avatar;
};

// Title, subtitle and body may come from programs in panes: a backend whose notification
// server reads markup sends them through EscapeMarkup.
struct Notification {
  std::string ID, Title, Subtitle, Body;
  bool Silent = false;
  std::string Group;
  std::optional<NotificationSender> Sender;
};

struct FileFilter {
  std::string Name;
  std::vector<std::string> Extensions;
};

struct OpenDialogOptions {
  std::string Title, DefaultPath, ButtonLabel, Message;
  std::vector<FileFilter> Filters;
  bool OpenFiles = false, OpenDirectories = false, Multiple = false, ShowHiddenFiles = false,
       CreateDirectories = false, TreatPackagesAsDirectories = false;
};

struct SaveDialogOptions {
  std::string Title, DefaultPath, ButtonLabel, Message, NameFieldLabel;
  std::vector<FileFilter> Filters;
  bool ShowHiddenFiles = false, CreateDirectories = false, TreatPackagesAsDirectories = false;
};

struct MessageBoxOptions {
  std::string Type, Title, Message, Detail;
  std::vector<std::string> Buttons;
  int DefaultID = 0;
  int CancelID = 0;
  std::vector<int> DestructiveIDs;
  std::string CheckboxLabel;
  bool CheckboxChecked = false;
};

struct MessageBoxResult {
  int Response = 0;
  bool CheckboxChecked = false;
};

using MediaCommand = uint32_t;

struct NowPlayingInfo {
  std::string Title, Artist, Album;
  std::string Artwork;
  std::chrono::nanoseconds Duration{0}, Position{0};
  double Rate = 0;
  std::string State;
  MediaCommand Commands = 0;
};

struct AboutPanelOptions {
  std::string ApplicationName, ApplicationVersion, Version, Copyright, Credits;
};

// An installed application.
struct Application {
  std::string Name, ID, Path;
};

struct JumpListTask {
  std::string Title, Description, Program, Args, IconPath;
};

struct JumpList {
  std::vector<JumpListTask> Tasks;
};

class Shell {
 public:
  virtual ~Shell() = default;
  virtual void Beep() = 0;
  virtual base::Result<std::string> FileIcon(const std::string& path, int size) = 0;
  // Opening may first ask the person (a program or launcher from a download or a
  // repository): the call then answers ErrOpenAsked at once, and `asked`, when given, gets
  // the outcome on the main thread once they have chosen: success, ErrOpenCancelled or the
  // failure of the open. Otherwise the answer is the outcome and `asked` is not called.
  using Asked = std::function<void(base::Status)>;
  virtual base::Status OpenApplication(const std::string& path, Asked asked = {}) = 0;
  // Opens the URL with the default handler: the opener gets it as one argument, no shell.
  virtual base::Status OpenExternal(const std::string& url, Asked asked = {}) = 0;
  virtual base::Status OpenPath(const std::string& path, Asked asked = {}) = 0;
  // Opens the file in the default application for plain text, as a file, never run.
  virtual base::Status OpenTextFile(const std::string& path) = 0;
  // The shown name of the default application for a content type; empty when none.
  virtual std::string DefaultApplicationName(const std::string& contentType) = 0;
  virtual void ShowItemInFolder(const std::string& path) = 0;
  virtual base::Status TrashItem(const std::string& path) = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual Point CursorPoint() = 0;
  virtual std::vector<Display> Displays() = 0;
};

class Theme {
 public:
  virtual ~Theme() = default;
  virtual platform::FontRendering FontRendering() = 0;
  virtual bool IsDark() = 0;
  virtual platform::Preferences Preferences() = 0;
  virtual void SetSource(const std::string& source) = 0;
  virtual std::string UIFont() = 0;
};

class Power {
 public:
  virtual ~Power() = default;
  virtual std::chrono::nanoseconds IdleTime() = 0;
  // The returned function releases the assertion.
  virtual std::function<void()> KeepAwake(bool display, const std::string& reason) = 0;
  virtual bool OnBattery() = 0;
  virtual void Watch() = 0;
};

class Network {
 public:
  virtual ~Network() = default;
  virtual NetworkStatus Status() = 0;
  virtual void Watch() = 0;
};

// Small secrets (tokens, passwords) of the application, named by a service and an account.
// A missing one reads as ErrSecretNotFound; deleting a missing one succeeds. Any thread; the
// calls block until the store answers.
class Secrets {
 public:
  virtual ~Secrets() = default;
  virtual base::Status DeleteSecret(const std::string& service, const std::string& account) = 0;
  virtual base::Result<std::string> Secret(const std::string& service, const std::string& account) = 0;
  virtual base::Status SetSecret(const std::string& service, const std::string& account, const std::string& bytes) = 0;
};

class NowPlaying {
 public:
  virtual ~NowPlaying() = default;
  virtual void Set(const std::optional<NowPlayingInfo>& info) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::vector<std::string> AvailableFormats() = 0;
  virtual void Clear() = 0;
  virtual void Close() = 0;
  virtual base::Status Flush() = 0;
  virtual std::vector<transfer::Format> Formats() = 0;
  virtual base::Result<transfer::Data> ReadData(const std::vector<transfer::Format>& formats) = 0;
  virtual std::string ReadHTML() = 0;
  virtual std::string ReadImage() = 0;
  virtual std::string ReadText() = 0;
  virtual base::Status WriteData(const transfer::Data& data, std::function<void()> released) = 0;
  virtual base::Status WriteHTML(const std::string& html) = 0;
  virtual base::Status WriteImage(const std::string& png) = 0;
  virtual base::Status WriteText(const std::string& text) = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void ShowMessageBox(Window* parent, const MessageBoxOptions& opts,
                              std::function<void(MessageBoxResult, std::optional<base::Error>)> done) = 0;
  virtual void ShowOpenDialog(Window* parent, const OpenDialogOptions& opts,
                              std::function<void(std::vector<std::string>, std::optional<base::Error>)> done) = 0;
  virtual void ShowSaveDialog(Window* parent, const SaveDialogOptions& opts,
                              std::function<void(std::string, std::optional<base::Error>)> done) = 0;
};

class TrayHandler {
 public:
  virtual ~TrayHandler() = default;
  virtual void AppearanceChanged() = 0;
  virtual void Clicked() = 0;
  virtual void RightClicked() = 0;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual Rect Bounds() = 0;
  virtual bool Dark() = 0;
  virtual void Destroy() = 0;
  virtual void PopUpMenu(const Menu& menu) = 0;
  virtual void SetActivatable(bool activatable) = 0;
  virtual void SetID(const std::string& id) = 0;
  virtual base::Status SetImage(const std::string& png, bool tmpl) = 0;
  virtual void SetMenu(const Menu& menu) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetToolTip(const std::string& tip) = 0;
};

// The application-level controller; every method runs on the main thread.
class AppController {
 public:
  virtual ~AppController() = default;
  virtual void Activate() = 0;
  virtual base::Status AddRecentDocument(const std::string& path) = 0;
  virtual void AllowForeground() = 0;
  virtual std::string Badge() = 0;
  virtual int Bounce(bool critical) = 0;
  virtual void CancelBounce(int id) = 0;
  virtual void ClearBrowsingData(DataStore* store, uint32_t kinds, std::function<void(std::optional<base::Error>)> done) = 0;
  virtual void ClearCookies(DataStore* store, std::function<void(std::optional<base::Error>)> done) = 0;
  virtual base::Status ClearRecentDocuments() = 0;
  virtual void CompileContentRules(const std::string& id, const std::string& identifier, const std::string& rules,
                                   std::function<void(std::shared_ptr<void>, std::optional<base::Error>)> done) = 0;
  virtual void DeleteCookie(DataStore* store, const Cookie& key, std::function<void(std::optional<base::Error>)> done) = 0;
  virtual void Hide() = 0;
  virtual bool IsActive() = 0;
  virtual bool IsHidden() = 0;
  virtual bool IsURLSchemeRegistered(const std::string& scheme, const std::string& id, const std::string& name) = 0;
  virtual void ListCookies(DataStore* store, const std::string& url,
                           std::function<void(std::vector<Cookie>, std::optional<base::Error>)> done) = 0;
  virtual base::Result<std::shared_ptr<DataStore>> NewDataStore(const DataStoreOptions& opts) = 0;
  virtual bool OpenAtLogin(const std::string& app_id, const std::string& name, const std::string& login_arg) = 0;
  virtual bool OpenedAtLogin() = 0;
  // The arguments of a launch (without the program and the login flag) that the framework did
  // not take as open events itself, and the folder the launch started in. A desktop that hands
  // the files and links it opens an app with to the app's command line has them opened here
  // (OpenFiles, then OpenURLs); one that sends them by other means leaves them alone.
  virtual void OpenArguments(const std::vector<std::string>& args, const std::string& wd) = 0;
  virtual std::optional<PackageInfo> Package() = 0;
  virtual std::vector<std::string> PreferredLanguages() = 0;
  virtual platform::Region Region() = 0;
  virtual base::Status RegisterURLScheme(const std::string& scheme, const std::string& id, const std::string& name) = 0;
  virtual bool SaveLocale(const std::string& tag) = 0;
  virtual std::optional<std::string> SavedLocale() = 0;
  virtual void SetActivationPolicy(const std::string& policy) = 0;
  virtual void SetBadge(const std::string& text) = 0;
  virtual void SetCookie(DataStore* store, const Cookie& cookie, std::function<void(std::optional<base::Error>)> done) = 0;
  virtual base::Status SetDockIcon(const std::string& png) = 0;
  virtual void SetDockMenu(const Menu& menu) = 0;
  virtual base::Status SetJumpList(const platform::JumpList& list) = 0;
  virtual void SetLanguages(const std::vector<std::string>& languages, bool rtl) = 0;
  virtual base::Status SetOpenAtLogin(bool open, const std::string& app_id, const std::string& name,
                                      const std::string& login_arg) = 0;
  virtual void ShowAboutPanel(const AboutPanelOptions& opts) = 0;
  virtual void Unhide() = 0;
  virtual base::Status UnregisterURLScheme(const std::string& scheme, const std::string& id, const std::string& name) = 0;
  virtual void WithActivationToken(const std::string& token, const std::function<void()>& fn) = 0;
};

// The core's side: the backend calls every method on the main thread.
class AppHandler {
 public:
  virtual ~AppHandler() = default;
  virtual void Activated(bool visible) = 0;
  virtual void DidBecomeActive() = 0;
  virtual void DidResignActive() = 0;
  virtual void Dispatch() = 0;
  virtual void DisplaysChanged() = 0;
  virtual void HotkeyPressed(const std::string& id) = 0;
  virtual void LocaleChanged() = 0;
  virtual void MediaCommand(platform::MediaCommand command, std::chrono::nanoseconds position) = 0;
  virtual void MenuItemClicked(int64_t id) = 0;
  virtual void NetworkChanged(NetworkStatus status) = 0;
  virtual void NotificationClicked(const std::string& id) = 0;
  virtual void OpenFiles(const std::vector<std::string>& paths) = 0;
  virtual void OpenURLs(const std::vector<std::string>& urls) = 0;
  virtual void PowerEvent(const std::string& event) = 0;
  virtual bool QuitRequested() = 0;
  virtual void Ready() = 0;
  virtual void Terminating() = 0;
  virtual void ThemeChanged() = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual AppController& App() = 0;
  virtual base::Result<std::vector<Application>> Applications() = 0;
  virtual platform::Clipboard& Clipboard() = 0;
  virtual platform::Dialogs& Dialogs() = 0;
  virtual base::Status Init(AppHandler* handler, const AppOptions& opts) = 0;
  virtual bool IsMainThread() = 0;
  virtual std::string Name() = 0;
  virtual platform::Network& Network() = 0;
  virtual base::Result<std::shared_ptr<FileWatch>> NewFileWatch(FileWatchNotify notify) = 0;
  virtual base::Result<std::shared_ptr<platform::Tray>> NewTray(TrayHandler* handler) = 0;
  // A native window reporting to the handler (kept by the backend for the window's life).
  virtual base::Result<std::shared_ptr<Window>> NewWindow(const WindowOptions& opts,
                                                          std::shared_ptr<WindowHandler> handler) = 0;
  virtual bool NotificationsSupported() = 0;
  virtual platform::NowPlaying& NowPlaying() = 0;
  virtual void PopupMenu(const Menu& menu, Window* parent, std::optional<Point> position) = 0;
  virtual platform::Power& Power() = 0;
  virtual void Quit() = 0;
  // Which unified ideograph the font of this PostScript name draws with the same glyph as
  // each radical: none when the system has no font of exactly that name. Any thread.
  virtual std::optional<std::map<char32_t, char32_t>> RadicalIdeographs(const std::string& font,
                                                                         const std::vector<char32_t>& radicals) = 0;
  virtual base::Status RegisterHotkey(const std::string& id, const std::string& accelerator) = 0;
  virtual void RemoveAllNotifications() = 0;
  virtual void RemoveNotification(const std::string& id) = 0;
  virtual base::Status ReplaceFile(const std::string& target, const std::string& replacement) = 0;
  virtual base::Status Run() = 0;
  virtual platform::Screen& Screen() = 0;
  virtual platform::Secrets* Secrets() = 0;
  virtual void SetApplicationMenu(const Menu& menu) = 0;
  virtual platform::Shell& Shell() = 0;
  virtual void ShowNotification(const Notification& n, std::function<void(std::optional<base::Error>)> done) = 0;
  virtual void Signal() = 0;
  virtual void Step() = 0;
  virtual platform::Theme& Theme() = 0;
  virtual void UnregisterHotkey(const std::string& id) = 0;
  virtual void UpdateMenuItem(const MenuItem& item) = 0;
  virtual void Wake() = 0;
  virtual bool WebViewAvailable() = 0;
};

}  // namespace vexa::platform
