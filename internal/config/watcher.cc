/*
 * Turns file system events into reloads of the layered configuration, and into a separate notice
 * for asset folders. An event that matters arms a timer; when it fires, reload loads the layers,
 * compares their hashes with the last ones, and calls back unless nothing changed or the change
 * was the program's own write. The mutex mu guards the bookkeeping shared by events and timers and
 * is released before a callback runs. reloadMu is taken before mu and is held through the
 * callback, which keeps reloads in order. Timers hold weak pointers, so a pending one does not
 * keep the state alive.
 */
#include "internal/config/watcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "base/file.h"
#include "base/filepath.h"
#include "base/sha256.h"
#include "base/textutil.h"
#include "base/timer.h"
#include "internal/config/dropkeys.h"
#include "internal/config/loader.h"
#include "internal/config/write.h"
#include "tincta/notifier.h"

namespace kelvo::config {
namespace {

// Each new event restarts the wait: events at 0, 100 and 250 ms lead to one run at about 450 ms.
constexpr auto kQuiet = std::chrono::milliseconds(200);
constexpr auto kRelinkEvery = std::chrono::seconds(2);

// While true, an asset folder that is a link is watched at its target, which is polled.
std::atomic<bool> relinkUnseen{true};

using Hashes = std::map<std::string, base::Sha256::Digest>;

// Hashes cover the loaded bytes, so a save that changes only the file time compares as equal.
Hashes layerHashes(const LayeredConfig& lc) {
  Hashes out;
  for (const auto& l : lc.Layers) out[l.Path] = base::Sha256Sum(l.Data);
  return out;
}

// Empty means either that dir is no link or that its target cannot be resolved; the caller then
// watches dir itself.
std::string linkTarget(const std::string& dir) {
  auto info = base::Lstat(dir);
  if (!info || !info->IsSymlink()) return "";
  char buf[PATH_MAX];
  if (realpath(dir.c_str(), buf) == nullptr) return "";
  return buf;
}

// Whether the reload shows only the program's own writes, and the newest own write seen.
std::pair<bool, uint64_t> onlySelfWrites(const Hashes& before, const Hashes& after, uint64_t seen) {
  // A vanished layer is foreign, and so is a changed one for which selfWriteAfter gives 0. With
  // seen at 4 and one changed layer matching own write 6, the result is {true, 6}. Unchanged
  // layers are looked up too, so the newest number can advance without a change.
  bool foreign = false, changed = false;
  for (const auto& [p, sum] : before) {
    if (!after.contains(p)) foreign = true;
  }
  uint64_t newest = seen;
  for (const auto& [p, sum] : after) {
    uint64_t seq = selfWriteAfter(sum, seen);
    auto it = before.find(p);
    if (it == before.end() || it->second != sum) {
      changed = true;
      if (seq == 0) foreign = true;
    }
    newest = std::max(newest, seq);
  }
  return {changed && !foreign, newest};
}

}  // namespace

// Has to be owned by a shared_ptr, as newWatcherOn does; otherwise weak_from_this() is empty and
// the timers do nothing.
struct Watcher::state : std::enable_shared_from_this<Watcher::state> {
  std::unique_ptr<tincta::Notifier> watcher;
  base::Scheduler* sched = &base::SystemScheduler();
  std::string path;
  std::string dropIn;
  ConfigReloadCallback callback;
  WatcherOptions opts;
  std::atomic<bool> stopped{false};
  std::once_flag once;

  std::mutex mu;
  base::Timer debounceTimer;
  Hashes lastHashes;
  uint64_t selfSeen = 0;
  bool applyAsked = false;
  std::set<std::string> files;
  std::set<std::string> dirs;
  // The flag tells whether a watch is in place for the folder.
  std::map<std::string, bool> assets;
  base::Timer assetsTimer;
  // Asset folder to its resolved target. The target is empty once the folder has stopped being a
  // link.
  std::map<std::string, std::string> links;
  base::Timer relinkTimer;
  bool relinkPending = false;
  uint64_t armed = 0;  // reloads numbered as they are armed

  // One reload at a time, and never one armed before a reload that already ran.
  std::mutex reloadMu;
  // The highest ticket that has started to run; guarded by reloadMu.
  uint64_t done = 0;

  // Watches the folders that hold the files, not the files, so a file that is replaced or does not
  // exist yet is still noticed. The set of files is replaced on each call, while dirs only grows.
  void follow(const LayeredConfig& lc) {
    std::set<std::string> nf = {path};
    for (const auto& l : lc.Layers) {
      nf.insert(l.Path);
      if (!l.Real.empty()) nf.insert(l.Real);
    }
    for (const auto& m : lc.Missing) nf.insert(m);
    std::set<std::string> folders = {dropIn};
    for (const auto& f : nf) folders.insert(base::filepath::Dir(f));
    {
      std::lock_guard lock(mu);
      files = nf;
    }
    for (const auto& d : folders) {
      {
        std::lock_guard lock(mu);
        if (dirs.contains(d)) continue;
      }
      // A failed Add is not recorded, so the next reload tries that folder again.
      if (watcher->Add(d)) {
        std::lock_guard lock(mu);
        dirs.insert(d);
      }
    }
  }

  void onEvent(const tincta::FsEvent& ev) {
    if (stopped) return;
    std::string name = base::filepath::Clean(ev.path);
    if (assetEvent(name, ev)) {
      armAssets();
    } else if (applyEvent(name)) {
      arm();
    } else if (relevant(name) &&
               (ev.ops & (tincta::kCreate | tincta::kWrite | tincta::kRemove | tincta::kRename))) {
      arm();
    }
  }

  // An event on this marker file makes the next reload deliver its result even if the hashes are
  // unchanged or the write was the program's own.
  bool applyEvent(const std::string& name) {
    if (opts.DeliverUnchanged) return false;
    if (name != base::filepath::Join({base::filepath::Dir(path), ".apply-config"})) return false;
    std::lock_guard lock(mu);
    applyAsked = true;
    return true;
  }

  bool relevant(const std::string& name) {
    if (name == dropIn) return true;
    if (base::filepath::Dir(name) == dropIn && name.ends_with(".toml")) return true;
    std::lock_guard lock(mu);
    return files.contains(name);
  }

  void arm() {
    std::lock_guard lock(mu);
    debounceTimer.Stop();
    uint64_t ticket = ++armed;
    std::weak_ptr<state> weak = weak_from_this();
    debounceTimer = sched->After(kQuiet, [weak, ticket] {
      if (auto s = weak.lock()) s->reload(ticket);
    });
  }

  void reload(uint64_t ticket) {
    if (stopped) return;
    std::lock_guard order(reloadMu);
    // If tickets 7 and 8 are both waiting and 8 gets the lock first, done is 8 and 7 returns here.
    // stopped is read again because the wait may have been long.
    if (ticket < done || stopped) return;
    done = ticket;
    // Read before loading, so an own write made during the load has a higher number and is not
    // marked as seen by mistake.
    uint64_t newest = lastSelfWrite();
    auto lc = loadLayered(path, false);
    // A missing configuration is not reported, and applyAsked stays set for the next reload.
    if (!lc && base::IsNotExist(lc.error())) return;
    bool asked;
    {
      std::lock_guard lock(mu);
      asked = applyAsked;
      applyAsked = false;
    }
    if (!lc) {
      callback(base::Err(lc.error()));
      return;
    }
    // Done before the comparison, so new layers are watched even if this reload is skipped or
    // fails validation.
    follow(*lc);
    Hashes sums = layerHashes(*lc);
    bool same, self;
    uint64_t seen;
    {
      std::lock_guard lock(mu);
      same = sums == lastHashes && !opts.DeliverUnchanged;
      auto [own, s] = onlySelfWrites(lastHashes, sums, selfSeen);
      seen = s;
      self = own && !opts.DeliverSelfWrites;
    }
    if (!(same || self) || asked) {
      auto cfg = validateLayered(*lc);
      if (!cfg) {
        callback(base::Err(cfg.error()));
        return;
      }
      {
        std::lock_guard lock(mu);
        lastHashes = std::move(sums);
        selfSeen = std::max(selfSeen, newest);
      }
      callback(std::move(*cfg));
      return;
    }
    std::lock_guard lock(mu);
    // A skipped reload still moves the baseline, so the next edit is compared with the own write
    // and not with the text before it.
    lastHashes = std::move(sums);
    selfSeen = std::max(selfSeen, seen);
  }

  bool assetEvent(const std::string& name, const tincta::FsEvent& ev) {
    if (!opts.OnAssets) return false;
    if (name == base::filepath::Join({base::filepath::Dir(path), ".reload-themes"})) return true;
    std::lock_guard lock(mu);
    if (assets.contains(name)) {
      if (ev.ops & tincta::kCreate) watchAsset(name);
      if (ev.ops & (tincta::kRemove | tincta::kRename)) {
        (void)watcher->Remove(name);
        assets[name] = false;
      }
      return true;
    }
    std::string dir = base::filepath::Dir(name);
    bool inAsset = false;
    if (auto it = assets.find(dir); it != assets.end() && it->second) inAsset = true;
    // Events inside a linked folder arrive under the target's path, so the targets are compared as
    // well.
    for (const auto& [from, to] : links) {
      if (!to.empty() && to == dir) inAsset = true;
    }
    return inAsset && base::text::ToLowerASCII(name).ends_with(".json");
  }

  void armAssets() {
    std::lock_guard lock(mu);
    assetsTimer.Stop();
    std::weak_ptr<state> weak = weak_from_this();
    assetsTimer = sched->After(kQuiet, [weak] {
      auto s = weak.lock();
      if (!s || s->stopped) return;
      s->opts.OnAssets();
    });
  }

  // Called with mu held.
  void watchAsset(const std::string& dir) {
    if (!relinkUnseen) {
      (void)watcher->Remove(dir);
      assets[dir] = watcher->Add(dir).has_value();
      return;
    }
    std::string to = linkTarget(dir);
    std::string old = links.contains(dir) ? links[dir] : "";
    // The old target's watch may be shared, so it is dropped only if no configuration folder,
    // watched asset folder or other link relies on it.
    if (!old.empty()) {
      bool needed = dirs.contains(old);
      if (auto it = assets.find(old); it != assets.end() && it->second) needed = true;
      for (const auto& [from, target] : links) {
        if (from != dir && target == old) needed = true;
      }
      if (!needed) (void)watcher->Remove(old);
    }
    assets[dir] = watcher->Add(to.empty() ? dir : to).has_value();
    // The entry stays even when the target is now empty, so polling notices if the folder becomes
    // a link again.
    if (links.contains(dir) || !to.empty()) links[dir] = to;
    if (!links.empty() && !relinkPending) scheduleRelink();
  }

  // Called with mu held.
  void scheduleRelink() {
    relinkPending = true;
    std::weak_ptr<state> weak = weak_from_this();
    relinkTimer = sched->After(kRelinkEvery, [weak] {
      if (auto s = weak.lock()) s->relink();
    });
  }

  void relink() {
    if (stopped) return;
    bool moved = false;
    {
      std::lock_guard lock(mu);
      relinkPending = false;
      // Works on a copy, since watchAsset writes to links inside the loop.
      auto current = links;
      for (const auto& [dir, to] : current) {
        if (linkTarget(dir) == to) continue;
        watchAsset(dir);
        moved = true;
      }
      if (!relinkPending) scheduleRelink();
    }
    // armAssets locks mu itself, so it can only be called after the block above has released it.
    if (moved) armAssets();
  }

  void stop() {
    std::call_once(once, [this] {
      // Set before the timers are stopped, so an event or timer that gets through returns early.
      stopped = true;
      {
        std::lock_guard lock(mu);
        debounceTimer.Stop();
        assetsTimer.Stop();
        relinkTimer.Stop();
      }
      watcher->Close();
    });
  }
};

void Watcher::Stop() {
  if (s_) s_->stop();
}

uint64_t Watcher::armedReloads() const {
  std::lock_guard lock(s_->mu);
  return s_->armed;
}

// An unreadable key does not fail the load: it is dropped from cfg and its warning follows those
// of the layers.
base::Result<UserConfig> validateLayered(LayeredConfig& lc) {
  UserConfig cfg = TRY(parseLayered(lc));
  cfg.LoadWarnings = lc.Warnings;
  for (const auto& d : DropUnreadableKeys(&cfg, &lc)) cfg.LoadWarnings.push_back(d.Warning());
  return cfg;
}

base::Result<std::unique_ptr<Watcher>> NewWatcherWithOptions(const std::string& configPath,
                                                             ConfigReloadCallback callback,
                                                             WatcherOptions opts) {
  return newWatcherOn(base::SystemScheduler(), configPath, std::move(callback), std::move(opts));
}

base::Result<std::unique_ptr<Watcher>> newWatcherOn(base::Scheduler& sched,
                                                    const std::string& configPath,
                                                    ConfigReloadCallback callback,
                                                    WatcherOptions opts) {
  auto s = std::make_shared<Watcher::state>();
  s->sched = &sched;
  s->watcher = TRY(tincta::NewNotifier());
  s->path = absPath(configPath);
  s->dropIn = base::filepath::Join({base::filepath::Dir(s->path), "config.d"});
  s->callback = std::move(callback);
  s->opts = std::move(opts);
  s->files = {s->path};
  std::string dir = base::filepath::Dir(s->path);
  // The main folder is the one watch that must succeed; without it no watcher is returned.
  TRY(s->watcher->Add(dir));
  s->dirs.insert(dir);
  if (s->opts.OnAssets) {
    std::lock_guard lock(s->mu);
    for (const auto& d : s->opts.AssetDirs) s->watchAsset(absPath(d));
  }
  s->selfSeen = lastSelfWrite();
  if (auto lc = loadLayered(s->path, false)) {
    s->lastHashes = layerHashes(*lc);
    s->follow(*lc);
  } else if (auto data = readConfigFile(s->path)) {
    // When the layers do not load, the main file alone gives the baseline.
    s->lastHashes[s->path] = base::Sha256Sum(*data);
  }
  // A raw pointer, because the state owns the notifier: a shared pointer in the handler would make
  // the two keep each other alive.
  Watcher::state* raw = s.get();
  s->watcher->Start([raw](tincta::FsEvent ev) { raw->onEvent(ev); }, [](base::Error) {}, [] {});
  return std::make_unique<Watcher>(std::move(s));
}

}  // namespace kelvo::config
