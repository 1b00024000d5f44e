// The state keeper's small operations and the saved-layouts file.

#include <cerrno>
#include <chrono>

#include "base/file.h"
#include "base/filepath.h"
#include "base/stored.h"
#include "internal/dravo/client/keeper.h"

namespace dravo::client {

namespace {

// Far above what any number of sessions writes; a larger file is no layouts file of ours.
constexpr size_t kMaxLayoutsFileBytes = 16 << 20;

// Every keeper of the process merges into the same file; one at a time.
std::mutex& layoutsFileMu() {
  static auto* mu = new std::mutex();
  return *mu;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

bool lowerHex8(std::string_view s) {
  if (s.size() != 8) return false;
  for (char ch : s) {
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  }
  return true;
}

// The entries of a saved-layouts text; an entry that does not decode is left out.
// nullopt when the text is not a JSON object at all.
std::optional<std::map<std::string, proto::LayoutPtr>> decodeLayouts(std::string_view text) {
  std::map<std::string, proto::LayoutPtr> out;
  base::json::Value v;
  if (!base::json::Unmarshal(text, v) || !v.IsObject()) return std::nullopt;
  for (const auto& [sid, entry] : v.object()) {
    auto l = std::make_shared<proto::Layout>();
    if (!proto::FromJSON(entry, *l)) continue;
    out[sid] = std::move(l);
  }
  return out;
}

}  // namespace

std::string userName(std::string_view name) {
  constexpr std::string_view prefix = "session-";
  if (!name.starts_with(prefix)) return std::string(name);
  std::string_view rest = name.substr(prefix.size());
  if (allDigits(rest) || lowerHex8(rest)) return "";
  return std::string(name);
}

std::string expandHome(std::string_view path, std::string_view home) {
  if (path == "~") return std::string(home);
  if (path.starts_with("~/")) return base::filepath::Join({home, path.substr(2)});
  return std::string(path);
}

std::string layoutsPath() {
  std::string dir = proto::Dir();
  if (dir.empty()) return "";
  return base::filepath::Join({dir, "layouts.json"});
}

std::unique_ptr<stateKeeper> newStateKeeper(Client* c) {
  auto st = std::make_unique<stateKeeper>();
  st->c = c;
  st->started = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  st->loadLayouts();
  return st;
}

stateKeeper::found stateKeeper::lookup(std::string_view id) {
  std::lock_guard lock(mu);
  std::string key(id);
  if (auto it = paneSession.find(key); it != paneSession.end()) {
    auto n = sessionName.find(it->second);
    return {it->second, n == sessionName.end() ? "" : n->second, true};
  }
  if (auto n = sessionName.find(key); n != sessionName.end()) return {key, n->second, true};
  return {};
}

std::string stateKeeper::nameOf(std::string_view id) {
  std::lock_guard lock(mu);
  auto it = sessionName.find(std::string(id));
  return it == sessionName.end() ? std::string(id) : it->second;
}

std::string stateKeeper::sessionOf(std::string_view name) {
  std::lock_guard lock(mu);
  // Several ids with one name: the smallest id, so the answer does not depend on map order.
  for (const auto& [sid, n] : sessionName) {
    if (n == name) return sid;
  }
  return std::string(name);
}

void stateKeeper::seen(std::string_view sid) {
  std::lock_guard lock(mu);
  viewed = std::string(sid);
  for (auto& [pane, on] : unread) {
    if (!on) continue;
    auto it = paneSession.find(pane);
    if (it != paneSession.end() && it->second == sid) on = false;
  }
}

void stateKeeper::setLayout(const std::string& sid, proto::LayoutPtr l) {
  {
    std::lock_guard lock(mu);
    layouts[sid] = std::move(l);
    layoutsMine.insert(sid);
  }
  saveLayouts();
}

void stateKeeper::loadLayouts() {
  std::string path = layoutsPath();
  if (path.empty()) return;
  // A pipe or device in its place must not hold the start, nor fill memory; a file that is
  // no layouts is kept aside and said, and the saves start a new one.
  base::StoredFile file(path, kMaxLayoutsFileBytes);
  auto text = file.Read();
  if (!text) return;
  auto m = decodeLayouts(*text);
  if (!m) {
    file.Unreadable(base::Error("not an object of layouts"));
    return;
  }
  std::lock_guard lock(mu);
  layouts = std::move(*m);
}

void stateKeeper::saveLayouts() {
  std::string path = layoutsPath();
  if (path.empty()) return;
  std::map<std::string, proto::LayoutPtr> mine;
  {
    std::lock_guard lock(mu);
    for (const std::string& sid : layoutsMine) {
      auto it = layouts.find(sid);
      if (it != layouts.end()) mine[sid] = it->second;
    }
  }
  // Another client may have written since this one loaded: its entries are kept and only
  // this keeper's sessions are laid over them. The write replaces the file whole, so a crash
  // leaves either the old file or the new one.
  std::lock_guard fileLock(layoutsFileMu());
  std::map<std::string, proto::LayoutPtr> merged;
  base::StoredFile file(path, kMaxLayoutsFileBytes);
  if (auto old = file.Read()) {
    // A file this client cannot read as layouts is not its to overwrite: it goes aside first.
    if (auto m = decodeLayouts(*old)) merged = std::move(*m);
    else file.Unreadable(base::Error("not an object of layouts"));
  }
  if (!file.MayReplace()) return;
  for (auto& [sid, l] : mine) merged[sid] = l;
  auto text = base::json::Marshal(merged);
  if (!text) return;
  (void)base::WritePrivateFile(path, *text);
}

std::string Client::viewing() {
  std::lock_guard lock(viewMu_);
  return viewing_;
}

void Client::setViewing(std::string sid) {
  std::lock_guard lock(viewMu_);
  viewing_ = std::move(sid);
}

}  // namespace dravo::client
