#pragma once

// The system's services as process-wide modules: each call, from any thread, becomes a call
// of the backend's service on the main thread, and its result is handed back.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"
#include "vexa/internal/platform/window.h"
#include "vexa/listeners.h"
#include "vexa/transfer/transfer.h"

namespace vexa {

class Window;

class ShellModule {
 public:
  // Opens the URL in the person's default handler. Only URLs of the allowed schemes are
  // opened, and never a value that could be read as an option. When the system first asks
  // the person, the answer is platform::ErrOpenAsked and `asked` gets the outcome on the main
  // thread (platform::ErrOpenCancelled when they declined).
  base::Status OpenExternal(const std::string& url, platform::Shell::Asked asked = {});
  base::Status OpenPath(const std::string& path, platform::Shell::Asked asked = {});
  // Opens the file in the person's default text editor.
  base::Status OpenTextFile(const std::string& path);
  // The name of the default application for a content type ("inode/directory" for the file
  // manager); empty when there is none.
  std::string DefaultApplicationName(const std::string& contentType);
  void ShowItemInFolder(const std::string& path);
  base::Status TrashItem(const std::string& path);
  // The schemes OpenExternal accepts (lower case); "http", "https" and "mailto" by default.
  void SetAllowedSchemes(std::set<std::string> schemes);
  std::set<std::string> AllowedSchemes();

 private:
  std::mutex mu_;
  std::set<std::string> allowed_ = {"http", "https", "mailto"};
};

class ScreenModule {
 public:
  std::vector<platform::Display> Displays();
  platform::Point CursorScreenPoint();
  platform::Display DisplayNearestPoint(platform::Point p);
  std::function<void()> OnChanged(std::function<void()> fn) { return onChanged.add(std::move(fn)); }
  listeners<> onChanged;
};

struct ThemePreferences {
  platform::Color Accent;
  bool ReduceMotion = false;
  bool ReduceTransparency = false;
  bool HighContrast = false;
  double TextScale = 1;

  std::string MarshalJSON() const;
  static base::Result<ThemePreferences> UnmarshalJSON(const std::string& json);
  bool operator==(const ThemePreferences&) const = default;
};

using ThemeSource = std::string;  // "system", "light", "dark"

class ThemeModule {
 public:
  ThemePreferences Preferences();
  void SetSource(const ThemeSource& source);
  ThemeSource Source();
  std::function<void()> OnUpdated(std::function<void()> fn) { return onUpdated.add(std::move(fn)); }
  // Passes the stored source to the backend (Run, after Init).
  void apply();
  // The cached preferences, asked of the backend on first use; main thread.
  ThemePreferences preferences();
  // The system appearance changed: forget the cache and tell listeners; main thread.
  void themeChanged();
  listeners<> onUpdated;

 private:
  std::mutex mu_;
  ThemeSource source_;
  ThemePreferences prefs_;
  bool prefsOK_ = false;
};

class NetworkModule {
 public:
  std::function<void()> OnChanged(std::function<void(platform::NetworkStatus)> fn);
  void changed(platform::NetworkStatus status);
  listeners<platform::NetworkStatus> onChanged;

 private:
  std::mutex mu_;
  bool watching_ = false;
  platform::NetworkStatus last_;
};

class PowerModule {
 public:
  std::function<void()> OnSuspend(std::function<void()> fn) { return add(onSuspend, std::move(fn)); }
  std::function<void()> OnResume(std::function<void()> fn) { return add(onResume, std::move(fn)); }
  std::function<void()> OnLockScreen(std::function<void()> fn) { return add(onLockScreen, std::move(fn)); }
  std::function<void()> OnUnlockScreen(std::function<void()> fn) { return add(onUnlockScreen, std::move(fn)); }
  void event(const std::string& name);
  listeners<> onSuspend, onResume, onLockScreen, onUnlockScreen;

 private:
  std::function<void()> add(listeners<>& l, std::function<void()> fn);
  std::mutex mu_;
  bool watching_ = false;
};

class ClipboardModule {
 public:
  // Fails with ErrClipboardReentrant when called from a provider of data on the clipboard.
  base::Result<transfer::Data> Read(const std::vector<transfer::Format>& formats);
  // Puts data on the clipboard; released runs on the main thread once other data replaced it.
  base::Status Write(const transfer::Data& data, std::function<void()> released = nullptr);
  base::Status Flush();
};

// Runs fn on the main thread inside a clipboard operation; "the event loop has stopped" when
// it never ran or the clipboard was released at the end of the run.
base::Status clipboardOnMain(const std::function<base::Status()>& fn);
void withClipboardOperation(const std::function<void()>& fn);
// Runs a release callback on the main thread once no clipboard operation is running.
void queueClipboardRelease(std::function<void()> fn);

struct FileFilter {
  std::string Name;
  std::vector<std::string> Extensions;
};

struct OpenDialogOptions {
  Window* Parent = nullptr;
  std::string Title, DefaultPath, ButtonLabel, Message;
  std::vector<FileFilter> Filters;
  bool Directory = false, Multiple = false, ShowHiddenFiles = false, CreateDirectories = false,
       TreatPackagesAsDirectories = false;
};

class DialogModule {
 public:
  base::Result<std::vector<std::string>> Open(const OpenDialogOptions& opts);
};

// Custom URL schemes served by the framework to pages (their request handling is the page
// bridge's): registered schemes count as trusted page origins.
class ProtocolModule {
 public:
  using Handler = std::function<void(std::shared_ptr<platform::SchemeRequest>)>;
  base::Status Handle(const std::string& scheme, Handler h);
  void Unhandle(const std::string& scheme);
  bool IsHandled(const std::string& scheme);
  std::vector<std::string> schemes();
  Handler handler(const std::string& scheme);

 private:
  std::shared_mutex mu_;
  std::map<std::string, Handler> handlers_;
};

ShellModule& Shell();
ProtocolModule& Protocol();
ScreenModule& Screen();
ThemeModule& Theme();
NetworkModule& Network();
PowerModule& Power();
ClipboardModule& Clipboard();
DialogModule& Dialog();

// How many clipboard operations run on the main thread (nested); main thread only.
int clipboardOperations();

// The native window of a framework window; filled by the window layer.
extern std::function<platform::Window*(Window*)> nativeWindowOf;

}  // namespace vexa
