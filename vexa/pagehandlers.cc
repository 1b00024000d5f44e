/*
 * Stores per-window answers to page questions and connects them to the engine's page hooks.
 * Setters and listener calls find the page's window, install the hooks if needed and change that
 * window's table entry under one mutex. When the engine asks something, a hook copies the entry
 * out, releases the mutex and then runs the application's code, so that code may itself call a
 * setter. Two helpers turn a server's suggested name into a plain one that is free in its folder.
 */
#include "vexa/pagehandlers.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "base/file.h"
#include "base/filepath.h"
#include "vexa/paths.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {

// One window's answers and download listeners.
struct handlers {
  std::weak_ptr<Window> window;
  std::function<AuthResponse(const AuthRequest&)> auth;
  std::function<bool(const CertificateError&)> certificate;
  std::function<bool(const PermissionRequest&)> permission;
  // Held by shared pointer so that a copied entry still refers to the same list: a listener added
  // later through the table is seen by both.
  std::shared_ptr<listeners<DownloadEvent&>> willDownload = std::make_shared<listeners<DownloadEvent&>>();
  std::shared_ptr<listeners<Download&>> downloadDone = std::make_shared<listeners<Download&>>();
};

std::mutex tableMu;
// By window id; entries of windows that are gone are dropped as others are made.
std::map<int64_t, handlers>& table() {
  static std::map<int64_t, handlers> t;
  return t;
}

// The page's window's entry, made on first use; under tableMu.
handlers& entryLocked(Window* w) {
  // The returned reference points into the map, so the caller must keep tableMu for as long as it
  // uses it.
  auto& t = table();
  auto it = t.find(w->ID());
  if (it != t.end()) return it->second;
  // Runs only when a window gets its first entry, so setting more handlers on a known window costs
  // one lookup.
  std::erase_if(t, [](const auto& e) { return e.second.window.expired(); });
  handlers& h = t[w->ID()];
  h.window = w->weak_from_this();
  return h;
}

// A copy of the window's entry; empty when it has none.
handlers entryOf(Window& w) {
  std::lock_guard lock(tableMu);
  auto it = table().find(w.ID());
  // The empty entry still owns two fresh, empty listener lists, so callers can use them without a
  // null check.
  if (it == table().end()) return {};
  return it->second;
}

Window* windowOf(Page* p) {
  if (p == nullptr || p->w == nullptr) throw std::logic_error("vexa: page handler set on no page");
  // Done before anything is stored, so a handler in the table has hooks that lead to it.
  installPageHandlers();
  return p->w;
}

platform::AuthResponse authRequested(Window& w, const platform::AuthRequest& req) {
  auto fn = entryOf(w).auth;
  if (!fn) return {};
  AuthResponse a = fn(AuthRequest{req.Host, req.Port, req.Realm, req.Scheme, req.IsProxy});
  // The leading false marks this as the application's answer, so two empty strings refuse the
  // challenge instead of falling back to the engine.
  return platform::AuthResponse{false, a.Username, a.Password};
}

bool certificateError(Window& w, const platform::CertificateError& err) {
  auto fn = entryOf(w).certificate;
  return fn && fn(CertificateError{err.URL, err.Host, err.Error, err.Certificate});
}

bool permissionRequested(Window& w, const std::vector<std::string>& kinds, const std::string& origin) {
  auto fn = entryOf(w).permission;
  if (!fn) return w.isTrusted(origin);
  return fn(PermissionRequest{kinds, origin});
}

std::string downloadStarted(Window& w, const std::string& url, const std::string& suggested) {
  handlers h = entryOf(w);
  // An empty result refuses the download; this comes before the folder is made, so a refused one
  // creates nothing.
  if (w.untrusted_ && h.willDownload->len() == 0) return {};
  DownloadEvent ev;
  ev.URL = url;
  ev.SuggestedName = downloadName(suggested);
  // If the folder is unknown or can't be made, Path stays empty and the download is refused unless
  // a listener fills it in.
  if (auto dir = Path("downloads"); dir && base::MkdirAll(*dir, 0755)) {
    ev.Path = uniquePath(base::filepath::Join({*dir, ev.SuggestedName}));
  }
  h.willDownload->fire(ev);
  if (ev.DefaultPrevented()) return {};
  return ev.Path;
}

void downloadFinished(Window& w, const std::string& url, const std::string& path,
                      const std::optional<base::Error>& err) {
  Download d{url, path, err};
  entryOf(w).downloadDone->fire(d);
}

}  // namespace

void installPageHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    PageHooks& h = pageHooks();
    h.authRequested = authRequested;
    h.certificateError = certificateError;
    h.handlesCertificateErrors = [](Window& w) { return static_cast<bool>(entryOf(w).certificate); };
    h.permissionRequested = permissionRequested;
    h.downloadStarted = downloadStarted;
    h.downloadFinished = downloadFinished;
  });
}

void SetAuthHandler(Page* p, std::function<AuthResponse(const AuthRequest&)> fn) {
  Window* w = windowOf(p);
  std::lock_guard lock(tableMu);
  entryLocked(w).auth = std::move(fn);
}

void SetCertificateErrorHandler(Page* p, std::function<bool(const CertificateError&)> fn) {
  Window* w = windowOf(p);
  std::lock_guard lock(tableMu);
  entryLocked(w).certificate = std::move(fn);
}

void SetPermissionHandler(Page* p, std::function<bool(const PermissionRequest&)> fn) {
  Window* w = windowOf(p);
  std::lock_guard lock(tableMu);
  entryLocked(w).permission = std::move(fn);
}

std::function<void()> OnWillDownload(Page* p, std::function<void(DownloadEvent&)> fn) {
  Window* w = windowOf(p);
  std::shared_ptr<listeners<DownloadEvent&>> l;
  {
    std::lock_guard lock(tableMu);
    l = entryLocked(w).willDownload;
  }
  return l->add(std::move(fn));
}

std::function<void()> OnDownloadDone(Page* p, std::function<void(Download&)> fn) {
  Window* w = windowOf(p);
  std::shared_ptr<listeners<Download&>> l;
  {
    std::lock_guard lock(tableMu);
    l = entryLocked(w).downloadDone;
  }
  return l->add(std::move(fn));
}

std::string downloadName(std::string_view suggested) {
  std::string s(suggested);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  // The leading slash makes the path rooted, so ".." can't climb out: "../../etc/notes.txt" cleans
  // to "/etc/notes.txt" and yields "notes.txt", while ".." cleans to "/" and yields "download".
  const std::string clean = base::filepath::Clean("/" + s);
  const std::string last = clean.substr(clean.rfind('/') + 1);
  if (last.empty() || last == ".") return "download";
  return last;
}

std::string uniquePath(const std::string& path) {
  if (!base::Lstat(path)) return path;
  // The extension is sought in the last element alone, so a dot in a folder name doesn't count:
  // "/a.b/notes" becomes "/a.b/notes (2)".
  const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  std::string base = path, ext;
  if (size_t dot = name.rfind('.'); dot != std::string::npos) {
    ext = name.substr(dot);
    base = path.substr(0, path.size() - ext.size());
  }
  for (int n = 2;; n++) {
    std::string p = base + " (" + std::to_string(n) + ")" + ext;
    // The local string named base doesn't hide the namespace, since lookup before "::" ignores
    // variables.
    if (!base::Lstat(p)) return p;
  }
}

}  // namespace vexa
