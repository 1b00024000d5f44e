// File identity and the diff that turns the records of a rescan into FileEvents, with
// renames paired by identity.

#include <algorithm>

#include "vexa/filewatch_internal.h"

namespace vexa {

namespace {
// Source of made-up identities for entries whose stat carries no system identity.
std::atomic<uint64_t> fileWatchUnknown{0};
}

// The type is left at 0 here; fileWatchEntryOf fills it in.
std::optional<fileWatchID> fileWatchIdentity(const platform::FileStat& info) {
  if (!info.system) return std::nullopt;
  return fileWatchID{info.dev, info.ino, 0};
}

fileWatchEntry fileWatchEntryOf(const platform::FileStat& info) {
  fileWatchEntry e;
  if (auto id = fileWatchIdentity(info)) {
    e.id = *id;
  } else {
    // Each such entry gets a fresh index, so two records of one file compare as different, and no
    // rename can be paired from them.
    e.id.volume = ~uint64_t{0};
    e.id.index = ++fileWatchUnknown;
  }
  mode_t typ = info.mode & S_IFMT;
  // Regular files are stored as type 0, which is what regular tests for.
  e.id.typ = typ == S_IFREG ? 0 : typ;
  e.size = info.size;
  e.mtime = info.mtimeNs;
  e.mode = info.mode;
  return e;
}

// Counts how often each identity occurs before and after among the changed paths. Two hard links
// to one file give a count of 2, and path then holds just the last one seen, so it is usable only
// at a count of 1.
fileWatchIDs newFileWatchIDs(const fileWatchChanged& changed, const fileWatchEntries& entries) {
  fileWatchIDs ids;
  ids.before.reserve(changed.size());
  ids.after.reserve(changed.size());
  for (const auto& [path, before] : changed) {
    if (before.ok) {
      auto& seen = ids.before[before.entry.id];
      seen.path = path;
      seen.count++;
    }
    if (auto it = entries.find(path); it != entries.end()) {
      auto& seen = ids.after[it->second.id];
      seen.path = path;
      seen.count++;
    }
  }
  return ids;
}

namespace {

bool regular(const fileWatchEntry& e) { return e.id.typ == 0; }

// Compares size and modification time only; a change of mode alone is not a write.
bool contentChanged(const fileWatchEntry& a, const fileWatchEntry& b) {
  return a.size != b.size || a.mtime != b.mtime;
}

// Events that belong to one path, kept together so that sorting by path leaves their order alone.
struct group {
  std::string path;
  std::vector<FileEvent> events;
};

}  // namespace

// Splits the changed paths into replaced, removed and created, pairs removed with created ones
// into renames, and reports the rest as they are. writes names paths to report as written even if
// size and time look the same.
std::vector<FileEvent> fileWatchDiff(const fileWatchChanged& changed, const fileWatchEntries& entries,
                                     const fileWatchPaths& writes) {
  fileWatchPaths replaced;
  std::unordered_map<std::string, fileWatchEntry> removed, created;
  for (const auto& [path, before] : changed) {
    auto now = entries.find(path);
    bool exists = now != entries.end();
    bool same = exists && before.ok && before.entry.id == now->second.id;
    if (before.ok && exists && !same && regular(before.entry) && regular(now->second)) {
      // Saved through a temporary file and a rename: a write, not a remove and a create.
      replaced.insert(path);
      continue;
    }
    if (before.ok && !same) removed.emplace(path, before.entry);
    if (exists && !same) created.emplace(path, now->second);
  }

  std::vector<std::string> removedPaths;
  removedPaths.reserve(removed.size());
  for (const auto& [p, _] : removed) removedPaths.push_back(p);
  // Puts a directory before its contents, "a" before "a/x", which the check for moved parents
  // below relies on.
  std::sort(removedPaths.begin(), removedPaths.end());

  std::vector<group> groups;
  if (!removed.empty() && !created.empty()) {
    fileWatchIDs ids = newFileWatchIDs(changed, entries);
    std::vector<std::pair<std::string, std::string>> moved;  // old -> new, directories first seen
    for (const auto& old : removedPaths) {
      // A copy, because the entry is erased from removed before its last use.
      const fileWatchEntry oldEntry = removed.at(old);
      auto b = ids.before.find(oldEntry.id);
      auto a = ids.after.find(oldEntry.id);
      // Only an identity seen once on each side is paired; with hard links it would be unclear
      // which name moved.
      if (b == ids.before.end() || a == ids.after.end() || b->second.count != 1 || a->second.count != 1) continue;
      const std::string& cand = a->second.path;
      // The old path must be gone and the new one must not have existed before. Otherwise the
      // change stays a remove and a create.
      if (!created.contains(cand) || entries.contains(old)) continue;
      if (auto c = changed.find(cand); c != changed.end() && c->second.ok) continue;

      group g{cand, {}};
      bool consequence = false;
      for (const auto& [from, to] : moved) {
        // After "a" moved to "b", "a/x" to "b/x" follows from it and gets no event of its own. The
        // slash test keeps "ab" from counting as below "a".
        if (old.size() > from.size() && old.compare(0, from.size(), from) == 0 && old[from.size()] == '/' &&
            cand == to + old.substr(from.size())) {
          consequence = true;
          break;
        }
      }
      if (!consequence) g.events.push_back(FileEvent{"rename", cand, old, oldEntry.isDir()});
      moved.emplace_back(old, cand);
      const fileWatchEntry newEntry = created.at(cand);
      removed.erase(old);
      created.erase(cand);
      // A file both moved and changed gives a rename and then a write under the new path.
      if (!newEntry.isDir() &&
          (writes.contains(old) || writes.contains(cand) || contentChanged(oldEntry, newEntry))) {
        g.events.push_back(FileEvent{"write", cand, "", false});
      }
      if (!g.events.empty()) groups.push_back(std::move(g));
    }
  }

  // Handles what was not paired. A file replaced by a directory gives a remove and then a create
  // for the same path.
  for (const auto& [path, before] : changed) {
    group g{path, {}};
    if (auto r = removed.find(path); r != removed.end()) g.events.push_back(FileEvent{"remove", path, "", r->second.isDir()});
    if (auto c = created.find(path); c != created.end()) g.events.push_back(FileEvent{"create", path, "", c->second.isDir()});
    bool write = replaced.contains(path);
    if (!write && before.ok) {
      auto now = entries.find(path);
      if (now != entries.end() && before.entry.id == now->second.id && !now->second.isDir()) {
        write = writes.contains(path) || contentChanged(before.entry, now->second);
      }
    }
    if (write) g.events.push_back(FileEvent{"write", path, "", false});
    if (!g.events.empty()) groups.push_back(std::move(g));
  }

  // Groups come out in path order, a rename standing under its new path.
  std::stable_sort(groups.begin(), groups.end(), [](const group& a, const group& b) { return a.path < b.path; });
  std::vector<FileEvent> out;
  for (auto& g : groups) {
    for (auto& e : g.events) out.push_back(std::move(e));
  }
  return out;
}

// Checks a name relative to a watched directory. Empty, "." and ".." elements are refused, so
// "a//b", "/a", "a/" and "a/../b" all fail; a slash is accepted only with subtree.
bool validWatchName(std::string_view name, bool subtree) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (!subtree && name.find('/') != std::string_view::npos) return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    std::string_view el = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (el.empty() || el == "." || el == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Orders by number of slashes, then by text: "b" comes before "a/c", so a named directory precedes
// everything below it.
bool fileWatchShallowLess(const std::string& a, const std::string& b) {
  auto da = std::count(a.begin(), a.end(), '/');
  auto db = std::count(b.begin(), b.end(), '/');
  if (da != db) return da < db;
  return a < b;
}

std::vector<std::string> fileWatchShallowFirst(const fileWatchPaths& set) {
  std::vector<std::string> out(set.begin(), set.end());
  std::sort(out.begin(), out.end(), fileWatchShallowLess);
  return out;
}

std::string fileWatchJoin(const std::string& dir, const std::string& name) {
  // Both "." and the empty string mean the root, so joined paths never start with "./".
  if (dir == "." || dir.empty()) return name;
  return dir + "/" + name;
}

std::string fileWatchParent(const std::string& p) {
  auto slash = p.rfind('/');
  // A path without a slash lies directly in the root: "a/b" gives "a", and "a" gives ".".
  if (slash == std::string::npos) return ".";
  return p.substr(0, slash);
}

std::string fileWatchAbs(const std::string& root, const std::string& rel) {
  if (rel == "." || rel.empty()) return root;
  // Avoids a double slash when the root is "/": "etc" gives "/etc".
  if (!root.empty() && root.back() == '/') return root + rel;
  return root + "/" + rel;
}

}  // namespace vexa
