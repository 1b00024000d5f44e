/*
 * Implements the application-wide modules that stand between callers and the platform backend.
 * Calls for shell, screen, clipboard and dialogs check that the application is initialised, then
 * move to the main thread and mostly wait there for the backend's answer. In the other direction,
 * changes of theme, network and power enter through the modules and go out to listeners. Settings
 * that several threads may touch sit behind each module's mutex, while clipboard counters and
 * cached theme preferences have no lock and belong to the main thread.
 */
#include "vexa/modules.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/format.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/color.h"
#include "vexa/errors.h"
#include "vexa/mainloop.h"

namespace vexa {

// Translates a window into its native counterpart. While it is empty, dialogs open without a
// parent.
std::function<platform::Window*(Window*)> nativeWindowOf;

namespace {
// Main-thread clipboard state: running operations, providers answering the clipboard now, and
// release callbacks held until the last operation ends.
int clipboardOps = 0;
// Above zero while a provider is producing data. It is a count, not a flag, because one provider's
// read can lead to another's.
int providerDepth = 0;
// Grows only while an operation is running and is emptied when the outermost one ends.
std::vector<std::function<void()>> deferredReleases;

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The scheme of an absolute URL, or empty.
std::string schemeOf(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  // The first character must be a letter; digits, plus, minus and dot are accepted after it. So
  // "Git+ssh:x" gives "git+ssh", while "1a:x" and ":x" give nothing.
  for (size_t i = 0; i < colon; i++) {
    char c = url[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
  }
  return lower(url.substr(0, colon));
}
}  // namespace

int clipboardOperations() { return clipboardOps; }

// Built on first use, which the language makes thread-safe, and never deleted, so a reference
// stays valid until the process ends. The accessors below follow the same pattern.
ShellModule& Shell() {
  static ShellModule* const m = new ShellModule();
  return *m;
}
ScreenModule& Screen() {
  static ScreenModule* const m = new ScreenModule();
  return *m;
}
ThemeModule& Theme() {
  static ThemeModule* const m = new ThemeModule();
  return *m;
}
NetworkModule& Network() {
  static NetworkModule* const m = new NetworkModule();
  return *m;
}
PowerModule& Power() {
  static PowerModule* const m = new PowerModule();
  return *m;
}
ClipboardModule& Clipboard() {
  static ClipboardModule* const m = new ClipboardModule();
  return *m;
}
DialogModule& Dialog() {
  static DialogModule* const m = new DialogModule();
  return *m;
}

ProtocolModule& Protocol() {
  static ProtocolModule* const m = new ProtocolModule();
  return *m;
}

// Scheme names are stored in lower case, so "App" and "app" are one entry, and a second call for
// the same scheme replaces the first handler.
base::Status ProtocolModule::Handle(const std::string& scheme, Handler h) {
  std::string s = lower(scheme);
  static const std::set<std::string> reserved = {"http", "https", "file", "about", "blob", "data", "javascript",
                                                 "vexa", "ws", "wss", "ftp", "mailto"};
  // The added colon lets schemeOf judge the bare name; an empty name or one that starts with a
  // digit comes back empty and is refused.
  if (schemeOf(s + ":").empty() || reserved.contains(s)) {
    return base::Err(base::Errorf("vexa: cannot handle the scheme %q", scheme));
  }
  std::unique_lock lock(mu_);
  handlers_[s] = std::move(h);
  return base::Ok();
}

// Removing a scheme that has no handler does nothing.
void ProtocolModule::Unhandle(const std::string& scheme) {
  std::unique_lock lock(mu_);
  handlers_.erase(lower(scheme));
}

// Looks at registered handlers only, so the framework's own scheme, which Handle refuses, can be
// listed by schemes() without being reported here.
bool ProtocolModule::IsHandled(const std::string& scheme) {
  std::shared_lock lock(mu_);
  return handlers_.contains(lower(scheme));
}

std::vector<std::string> ProtocolModule::schemes() {
  std::shared_lock lock(mu_);
  std::vector<std::string> out;
  for (const auto& [s, h] : handlers_) out.push_back(s);
  // The framework's own scheme is always served, so web views must route it to us.
  if (!handlers_.contains("vexa")) out.push_back("vexa");
  return out;
}

// Returns a copy of the handler, or a null function. The caller runs it without the lock, and it
// stays valid if Unhandle is called meanwhile.
ProtocolModule::Handler ProtocolModule::handler(const std::string& scheme) {
  std::shared_lock lock(mu_);
  auto it = handlers_.find(lower(scheme));
  return it == handlers_.end() ? nullptr : it->second;
}

// --- Shell -------------------------------------------------------------------------------

void ShellModule::SetAllowedSchemes(std::set<std::string> schemes) {
  // Entries are put into lower case because schemeOf returns lower case; "HTTPS" would otherwise
  // never match. The new set replaces the old one instead of adding to it.
  std::set<std::string> l;
  for (const auto& s : schemes) l.insert(lower(s));
  std::lock_guard lock(mu_);
  allowed_ = std::move(l);
}

std::set<std::string> ShellModule::AllowedSchemes() {
  std::lock_guard lock(mu_);
  return allowed_;
}

// The checks run on the calling thread, and a refused URL never reaches the backend. Text without
// a scheme, such as a relative path, is refused like a scheme outside the allowed set.
base::Status ShellModule::OpenExternal(const std::string& url, platform::Shell::Asked asked) {
  requireInitialized("Shell.OpenExternal");
  if (url.starts_with("-")) return base::Err(base::Errorf("vexa: refusing to open %q", url));
  std::string scheme = schemeOf(url);
  bool allowed;
  {
    // The lock covers just the lookup. Held during the move to the main thread, it could deadlock
    // with code there that asks for the allowed schemes.
    std::lock_guard lock(mu_);
    allowed = !scheme.empty() && allowed_.contains(scheme);
  }
  if (!allowed) return base::Err(base::Errorf("vexa: refusing to open %q: its scheme is not allowed", url));
  // The references captured here stay valid because the call does not return before the result is
  // there.
  return onMainValue<base::Status>([&] { return backend().Shell().OpenExternal(url, std::move(asked)); });
}

base::Status ShellModule::OpenPath(const std::string& path, platform::Shell::Asked asked) {
  requireInitialized("Shell.OpenPath");
  return onMainValue<base::Status>([&] { return backend().Shell().OpenPath(path, std::move(asked)); });
}

base::Status ShellModule::OpenTextFile(const std::string& path) {
  requireInitialized("Shell.OpenTextFile");
  return onMainValue<base::Status>([&] { return backend().Shell().OpenTextFile(path); });
}

std::string ShellModule::DefaultApplicationName(const std::string& contentType) {
  requireInitialized("Shell.DefaultApplicationName");
  return onMainValue<std::string>([&] { return backend().Shell().DefaultApplicationName(contentType); });
}

void ShellModule::ShowItemInFolder(const std::string& path) {
  requireInitialized("Shell.ShowItemInFolder");
  onMain([&] { backend().Shell().ShowItemInFolder(path); });
}

base::Status ShellModule::TrashItem(const std::string& path) {
  requireInitialized("Shell.TrashItem");
  std::error_code ec;
  // The path is resolved against the current directory before the call moves to the main thread,
  // so the backend gets the full path.
  auto abs = std::filesystem::absolute(path, ec);
  // The empty path is tested separately, because absolute() may succeed for it and name the
  // current directory.
  if (ec || path.empty()) {
    return base::Err(base::Errorf("vexa: trash %q: %s", path, ec ? ec.message() : std::string("empty path")));
  }
  std::string p = abs.string();
  return onMainValue<base::Status>([&] { return backend().Shell().TrashItem(p); });
}

// --- Screen ------------------------------------------------------------------------------

std::vector<platform::Display> ScreenModule::Displays() {
  requireInitialized("Screen.Displays");
  return onMainValue<std::vector<platform::Display>>([] { return backend().Screen().Displays(); });
}

platform::Point ScreenModule::CursorScreenPoint() {
  requireInitialized("Screen.CursorScreenPoint");
  return onMainValue<platform::Point>([] { return backend().Screen().CursorPoint(); });
}

// Measures from the point to the nearest edge of each display, with zero for a point inside, and
// keeps the smallest distance.
platform::Display ScreenModule::DisplayNearestPoint(platform::Point p) {
  requireInitialized("Screen.DisplayNearestPoint");
  auto ds = Displays();
  const platform::Display* best = nullptr;
  long bestd = 0;
  for (const auto& d : ds) {
    const auto& b = d.Bounds;
    // At most one of the outer terms is positive. For a display from 0 with width 1920, a point at
    // 2000 gives max(-2000, 0, 80) = 80, and a point at 500 gives 0.
    long dx = std::max({static_cast<long>(b.X) - p.X, 0L, static_cast<long>(p.X) - (b.X + b.Width)});
    long dy = std::max({static_cast<long>(b.Y) - p.Y, 0L, static_cast<long>(p.Y) - (b.Y + b.Height)});
    // The square orders distances just as the root would and stays in whole numbers.
    long dist = dx * dx + dy * dy;
    // Strictly smaller, so with equal distances the display listed first is kept.
    if (best == nullptr || dist < bestd) {
      best = &d;
      bestd = dist;
    }
  }
  // With no displays at all the result is a default Display, not an error.
  return best ? *best : platform::Display{};
}

// --- Theme -------------------------------------------------------------------------------

std::string ThemePreferences::MarshalJSON() const {
  std::string accent = "null";
  // An alpha of 0 means that there is no accent colour, written as null.
  if (Accent.A != 0) {
    accent = fmt::format("\"#{:02x}{:02x}{:02x}", Accent.R, Accent.G, Accent.B);
    // Alpha is added only when the colour is not opaque: red 255, green 0, blue 128 gives
    // "#ff0080", and with alpha 128 "#ff008080".
    if (Accent.A != 255) accent += fmt::format("{:02x}", Accent.A);
    accent += "\"";
  }
  auto b = [](bool v) { return v ? "true" : "false"; };
  // The doubled braces are fmt's way of writing a literal one. JSON has no infinity or NaN, so a
  // text scale that is not finite is written as 1.
  return fmt::format(R"({{"accent":{},"reduceMotion":{},"reduceTransparency":{},"highContrast":{},"textScale":{}}})",
                     accent, b(ReduceMotion), b(ReduceTransparency), b(HighContrast),
                     std::isfinite(TextScale) ? fmt::format("{}", TextScale) : std::string("1"));
}

// Keys that are absent or null leave their field at its starting value, and unknown keys are
// ignored. A value of the wrong type makes the whole call fail, so no half-filled result is
// returned.
base::Result<ThemePreferences> ThemePreferences::UnmarshalJSON(const std::string& json) {
  // With exceptions turned off, broken text gives a discarded value, which the next line turns
  // into an error.
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return base::Err("vexa: theme preferences: not a JSON object");
  ThemePreferences p;
  // Zero marks a text scale that was not given, so a caller can tell it from an explicit 1.
  p.TextScale = 0;
  try {
    if (auto it = j.find("accent"); it != j.end() && !it->is_null()) {
      if (!it->is_string()) return base::Err("vexa: theme preferences: accent is not a text");
      auto c = parseColor(it->get<std::string>());
      if (!c) return base::Err(c.error());
      p.Accent = *c;
    }
    auto flag = [&](const char* key, bool& out) {
      // Asking for a bool throws when the value is, say, a number or a text; the catch below turns
      // that into an error.
      if (auto it = j.find(key); it != j.end() && !it->is_null()) out = it->get<bool>();
    };
    flag("reduceMotion", p.ReduceMotion);
    flag("reduceTransparency", p.ReduceTransparency);
    flag("highContrast", p.HighContrast);
    if (auto it = j.find("textScale"); it != j.end() && !it->is_null()) p.TextScale = it->get<double>();
  } catch (const nlohmann::json::exception& e) {
    return base::Err(base::Errorf("vexa: theme preferences: %s", std::string(e.what())));
  }
  return p;
}

// Asks the backend once and answers from the cache until themeChanged clears it. The cache has no
// lock, so this runs on the main thread; other threads go through Preferences().
ThemePreferences ThemeModule::preferences() {
  if (!prefsOK_) {
    auto bp = backend().Theme().Preferences();
    prefs_.Accent = bp.Accent;
    prefs_.ReduceMotion = bp.ReduceMotion;
    prefs_.ReduceTransparency = bp.ReduceTransparency;
    prefs_.HighContrast = bp.HighContrast;
    // A backend that reports no usable scale counts as normal size, so readers can multiply by the
    // value.
    prefs_.TextScale = bp.TextScale <= 0 ? 1 : bp.TextScale;
    prefsOK_ = true;
  }
  return prefs_;
}

ThemePreferences ThemeModule::Preferences() {
  requireInitialized("Theme.Preferences");
  auto p = onMainValue<ThemePreferences>([this] { return preferences(); });
  if (p.TextScale <= 0) p.TextScale = 1;
  return p;
}

void ThemeModule::themeChanged() {
  prefs_ = ThemePreferences{};
  // The cache is dropped before the listeners run; otherwise a listener asking for the preferences
  // would get the old ones.
  prefsOK_ = false;
  onUpdated.fire();
}

void ThemeModule::SetSource(const ThemeSource& source) {
  {
    std::lock_guard lock(mu_);
    // Source is set back to "system" by an empty text.
    source_ = source.empty() ? "system" : source;
  }
  // The lock must be released by now, because apply() reads the source through Source(), which
  // takes the same mutex.
  onMain([this] {
    // Before initialisation the choice is only stored.
    if (!App().initialized()) return;
    // The backend learns of the new source first, so that the hooks after it work with the new
    // appearance.
    apply();
    if (appHooks().updateBackgrounds) appHooks().updateBackgrounds();
    if (appHooks().contentThemeChanged) appHooks().contentThemeChanged();
  });
}

ThemeSource ThemeModule::Source() {
  std::lock_guard lock(mu_);
  return source_;
}

void ThemeModule::apply() {
  std::string s = Source();
  if (!s.empty()) backend().Theme().SetSource(s);
}

// --- Network and power -------------------------------------------------------------------

// The backend reports changes only after Watch, so the first registration starts it, as the
// power listeners do; without one the module's listeners could never fire.
std::function<void()> NetworkModule::OnChanged(std::function<void(platform::NetworkStatus)> fn) {
  // The listener is added before watching begins, so it cannot miss the first report.
  auto remove = onChanged.add(std::move(fn));
  bool first;
  {
    std::lock_guard lock(mu_);
    // Test and set happen under one lock, so of several threads registering at once exactly one
    // starts the watch. The flag is not reset when a listener is removed.
    first = !watching_;
    watching_ = true;
  }
  // Watching waits until the application is ready, so listeners may be registered before that.
  if (first) App().WhenReady([] { backend().Network().Watch(); });
  return remove;
}

void NetworkModule::changed(platform::NetworkStatus status) {
  bool differs;
  {
    std::lock_guard lock(mu_);
    // Only these two fields decide whether listeners hear of it; a report that repeats both is
    // stored and goes no further.
    differs = status.Online != last_.Online || status.Metered != last_.Metered;
    last_ = status;
  }
  // Fired after the lock is released, so a listener may call back into this module.
  if (differs) onChanged.fire(status);
}

// Shared by the power events: whichever list gets the first listener starts the one watch that
// serves them all.
std::function<void()> PowerModule::add(listeners<>& l, std::function<void()> fn) {
  auto remove = l.add(std::move(fn));
  bool first;
  {
    std::lock_guard lock(mu_);
    first = !watching_;
    watching_ = true;
  }
  if (first) App().WhenReady([] { backend().Power().Watch(); });
  return remove;
}

// Maps the backend's event names to listener lists; a name not handled here is ignored.
void PowerModule::event(const std::string& name) {
  if (name == "suspend") {
    onSuspend.fire();
  } else if (name == "resume") {
    onResume.fire();
  } else if (name == "lock-screen") {
    onLockScreen.fire();
  } else if (name == "unlock-screen") {
    onUnlockScreen.fire();
  }
}

// --- Clipboard and dialog ----------------------------------------------------------------

void queueClipboardRelease(std::function<void()> fn) {
  // A release callback is application code and must not run in the middle of a clipboard
  // operation, so it waits until the last one has ended.
  if (clipboardOps > 0) {
    deferredReleases.push_back(std::move(fn));
    return;
  }
  postMain(std::move(fn));
}

void withClipboardOperation(const std::function<void()>& fn) {
  clipboardOps++;
  // A destructor does the closing work, so the count also goes down when fn throws.
  struct done {
    ~done() {
      // Operations can nest. With two running, the inner end brings the count to 1 and returns
      // here; the outer end brings it to 0 and lets the callbacks go.
      if (--clipboardOps > 0) return;
      // The list is swapped for an empty one before the loop, so it can be refilled without
      // disturbing the walk. With the count at 0, each callback is posted to the main loop.
      for (auto& r : std::exchange(deferredReleases, {})) queueClipboardRelease(std::move(r));
    }
  } d;
  fn();
}

base::Status clipboardOnMain(const std::function<base::Status()>& fn) {
  // This remains the answer when the function below does not run, either because the loop has
  // ended or because the clipboard has stopped.
  base::Status r = base::Err(errLoopStopped());
  onMain([&] {
    if (clipboardStopped()) return;
    withClipboardOperation([&] { r = fn(); });
  });
  return r;
}

base::Result<transfer::Data> ClipboardModule::Read(const std::vector<transfer::Format>& formats) {
  requireInitialized("Clipboard.Read");
  base::Result<transfer::Data> out = base::Err(errLoopStopped());
  auto st = clipboardOnMain([&]() -> base::Status {
    // A provider answering the clipboard must not read it again: that would wait on itself.
    if (providerDepth > 0) return base::Err(ErrClipboardReentrant());
    out = backend().Clipboard().ReadData(std::vector<transfer::Format>(formats));
    return base::Ok();
  });
  // Two errors are kept apart: st says that the read was refused or never ran, while out carries
  // the backend's own result.
  if (!st) return base::Err(st.error());
  return out;
}

// The data is rebuilt with the same items and formats, and content is still fetched only when the
// clipboard asks for it.
base::Status ClipboardModule::Write(const transfer::Data& data, std::function<void()> released) {
  requireInitialized("Clipboard.Write");
  // Each representation is read through a wrapper, so a provider that runs is known to be
  // running while the backend asks for it.
  std::vector<transfer::Item> items;
  for (const auto& item : data.Items()) {
    std::vector<transfer::Representation> reps;
    for (const auto& f : item.Formats()) {
      // Item and format are captured by value because the clipboard may ask long after this call
      // has returned.
      reps.push_back(transfer::FromProvider(f, [item, f]() -> base::Result<std::string> {
        // While this is raised, reading, writing and flushing the clipboard are refused with the
        // reentrancy error.
        providerDepth++;
        auto r = item.Read(f);
        providerDepth--;
        return r;
      }));
    }
    items.push_back(transfer::NewItem(std::move(reps)));
  }
  auto wrapped = transfer::New(std::move(items));
  return clipboardOnMain([&]() -> base::Status {
    // Tested on the main thread, where providerDepth is changed, and not earlier on the caller's
    // thread.
    if (providerDepth > 0) return base::Err(ErrClipboardReentrant());
    std::function<void()> onRelease;
    // The callback is queued instead of run directly, because the backend may release old data
    // while an operation is still going on. Without a callback the backend gets an empty function.
    if (released) onRelease = [released] { queueClipboardRelease(released); };
    return backend().Clipboard().WriteData(wrapped, onRelease);
  });
}

base::Status ClipboardModule::Flush() {
  requireInitialized("Clipboard.Flush");
  return clipboardOnMain([]() -> base::Status {
    if (providerDepth > 0) return base::Err(ErrClipboardReentrant());
    return backend().Clipboard().Flush();
  });
}

// Shows the dialog on the main thread while the calling thread waits for the answer.
base::Result<std::vector<std::string>> DialogModule::Open(const OpenDialogOptions& o) {
  requireInitialized("Dialog.Open");
  platform::OpenDialogOptions p;
  p.Title = o.Title;
  p.DefaultPath = o.DefaultPath;
  p.ButtonLabel = o.ButtonLabel;
  p.Message = o.Message;
  for (const auto& f : o.Filters) p.Filters.push_back({f.Name, f.Extensions});
  // A dialog picks either files or directories, never both; Directory decides which.
  p.OpenFiles = !o.Directory;
  p.OpenDirectories = o.Directory;
  p.Multiple = o.Multiple;
  p.ShowHiddenFiles = o.ShowHiddenFiles;
  p.CreateDirectories = o.CreateDirectories;
  p.TreatPackagesAsDirectories = o.TreatPackagesAsDirectories;
  using answer = std::pair<std::vector<std::string>, std::optional<base::Error>>;
  // Shared between this call and the dialog's callback, so the slot exists for as long as either
  // still needs it.
  auto slot = std::make_shared<resultSlot<answer>>();
  Window* parent = o.Parent;
  bool ok = postMain([slot, p, parent] {
    platform::Window* native = (parent != nullptr && nativeWindowOf) ? nativeWindowOf(parent) : nullptr;
    backend().Dialogs().ShowOpenDialog(native, p, [slot](std::vector<std::string> paths, std::optional<base::Error> e) {
      deliver(slot, answer{std::move(paths), std::move(e)});
    });
  });
  // If posting fails, the callback will never come, and waiting for the slot would not end.
  if (!ok) return base::Err(errLoopStopped());
  auto [paths, err] = await(slot);
  if (err) return base::Err(*err);
  return paths;
}

}  // namespace vexa
