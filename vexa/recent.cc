/*
 * Keeps one process-wide list of paths behind a mutex, read from its JSON file on first use and
 * written back whole on each change. A save also posts a rebuild to the main thread, which gives
 * every openRecent item in the application and window menus a fresh submenu. The menus show a copy
 * of the list without missing documents, which stay stored.
 */
#include "vexa/recent.h"

#include <filesystem>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/filepath.h"
#include "base/json.h"
#include "base/log.h"
#include "vexa/app.h"
#include "vexa/app_file.h"
#include "vexa/app_locale.h"
#include "vexa/backend.h"
#include "vexa/internal/l10n/l10n.h"
#include "vexa/mainloop.h"
#include "vexa/menu_roles.h"
#include "vexa/paths.h"
#include "vexa/window.h"

namespace vexa {

namespace {

// A list of paths; anything far larger is not ours.
constexpr int64_t kMaxRecentFile = 4 << 20;

struct recentDocs {
  std::mutex mu;
  bool loaded = false;
  std::vector<std::string> paths;
};
// Never freed, so a detached thread can still lock it while the process exits.
recentDocs& recent() {
  static auto* r = new recentDocs();
  return *r;
}

base::Result<std::string> recentPath() {
  auto dir = Path("userData");
  if (!dir) return base::Err(dir.error());
  return base::filepath::Join({*dir, "recent-documents.json"});
}

// Under mu.
void loadLocked(recentDocs& r) {
  if (r.loaded) return;
  // Set before the read: a missing, oversized or malformed file counts as an empty list and is not
  // tried again.
  r.loaded = true;
  auto p = recentPath();
  if (!p) return;
  auto info = base::Lstat(*p);
  if (!info || !info->IsRegular() || info->size > kMaxRecentFile) return;
  auto text = base::ReadFile(*p);
  if (!text) return;
  std::vector<std::string> paths;
  if (base::json::Unmarshal(*text, paths)) r.paths = std::move(paths);
}

// Under mu.
base::Status saveLocked(recentDocs& r) {
  // Posted rather than called, because the rebuild takes mu, which the caller still holds.
  postMain([] { updateRecentMenus(); });
  auto p = recentPath();
  if (!p) return base::Err(p.error());
  auto text = base::json::Marshal(r.paths);
  if (!text) return base::Err(text.error());
  return writeAppFile(*p, [&](int fd) -> base::Status {
    if (int e = base::WriteAllFd(fd, *text); e != 0) return base::Err(base::ErrnoErr(e));
    return base::Ok();
  });
}

}  // namespace

std::vector<std::string> Application::RecentDocuments() {
  std::vector<std::string> paths;
  {
    auto& r = recent();
    std::lock_guard lock(r.mu);
    loadLocked(r);
    paths = r.paths;
  }
  std::erase_if(paths, [](const std::string& p) {
    auto st = base::Stat(p);
    // Only a path known not to exist is dropped; one that fails otherwise, such as by denied
    // access, still shows.
    return !st && base::IsNotExist(st.error());
  });
  return paths;
}

base::Status Application::ClearRecentDocuments() {
  requireInitialized("App.ClearRecentDocuments");
  base::Status fileErr;
  {
    auto& r = recent();
    std::lock_guard lock(r.mu);
    // Without this a later load would bring the old paths back from the file.
    r.loaded = true;
    r.paths.clear();
    fileErr = saveLocked(r);
  }
  // Runs after mu is released: this waits for the main thread, which may itself want mu for a menu
  // rebuild. The system's list is cleared even when the file could not be written.
  base::Status sysErr = onMainValue<base::Status>([] { return backend().App().ClearRecentDocuments(); });
  if (fileErr && sysErr) return base::Ok();
  std::string msg;
  if (!fileErr) msg = fileErr.error().Message();
  if (!sysErr) msg += (msg.empty() ? "" : "\n") + sysErr.error().Message();
  return base::Err(msg);
}

std::vector<std::string> storedRecentDocuments() {
  auto& r = recent();
  std::lock_guard lock(r.mu);
  loadLocked(r);
  return r.paths;
}

base::Status setRecentDocumentsForTest(std::vector<std::string> paths) {
  auto& r = recent();
  std::lock_guard lock(r.mu);
  r.loaded = true;
  r.paths = std::move(paths);
  return saveLocked(r);
}

std::vector<MenuItemPtr> recentMenuItems() {
  std::vector<MenuItemPtr> out;
  auto paths = App().RecentDocuments();
  for (const auto& p : paths) {
    MenuItem it;
    it.Label = std::filesystem::path(p).filename().string();
    it.ToolTip = p;
    it.Click = [p](MenuItem&, Window*) { openRecentDocument(p); };
    out.push_back(NewItem(std::move(it)));
  }
  if (!paths.empty()) {
    MenuItem sep;
    sep.Type = "separator";
    out.push_back(NewItem(std::move(sep)));
  }
  MenuItem clear;
  clear.Label = l10n::Catalog()->Format(shownLocaleTag(), "menuClearRecent");
  clear.Disabled = paths.empty();
  clear.Click = [](MenuItem&, Window*) {
    // Clearing writes the file and waits for the main thread, so the click does not do it in
    // place.
    std::thread([] {
      if (auto st = App().ClearRecentDocuments(); !st) base::Logf("vexa: recent documents: %v", st.error());
    }).detach();
  };
  out.push_back(NewItem(std::move(clear)));
  return out;
}

void walkMenu(const MenuPtr& m, const std::function<void(const MenuItemPtr&)>& visit) {
  if (!m) return;
  for (const auto& it : m->Items()) {
    visit(it);
    walkMenu(it->subMenu(), visit);
  }
}

void updateRecentMenus() {
  if (!App().IsReady()) return;
  std::vector<MenuPtr> menus = {App().Menu()};
  for (const auto& w : Windows()) menus.push_back(w->menu_);
  bool changed = false;
  for (const auto& m : menus) {
    // Gathered first, since walkMenu reads a submenu only after the visit and would descend into
    // items replaced during the walk.
    std::vector<MenuItemPtr> targets;
    walkMenu(m, [&](const MenuItemPtr& it) {
      if (it->role() == "openRecent") targets.push_back(it);
    });
    for (const auto& it : targets) {
      replaceSubmenu(it, recentMenuItems());
      changed = true;
    }
  }
  if (changed) refreshMenus();
}

void openRecentDocument(const std::string& path) {
  // A linked document system opens the path on a thread of its own; otherwise the open-file event
  // fires on the caller's.
  if (auto d = linkedDocuments(); d && d->open) {
    std::thread([open = d->open, path] { open(path); }).detach();
    return;
  }
  App().onOpenFile.fire(path);
}

}  // namespace vexa
