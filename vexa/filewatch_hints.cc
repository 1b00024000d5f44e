// The hinted watcher: no model of files, only native targets on directories, and for each
// batch the directories that may have changed ("hint" events). For callers that reload whole
// files or folders on any change.

#include <dirent.h>

#include <algorithm>

#include "base/file.h"
#include "base/task.h"
#include "vexa/filewatch_internal.h"

namespace vexa {

namespace {

// Collects what notices imply and settles it in update(). mark() puts directories to report in
// hints_, paths that may be new directories in walks_ and enrolled directories that may have been
// replaced in checks_; all_ stands for everything at once. update() verifies the root, drops stale
// targets, enrols new trees and returns the hints. start() has to come first, since it opens the
// root handle that lookups go through. Where one whole-tree target is supported it serves a
// recursive watch; otherwise each directory gets its own target, and walks_ and checks_ keep that
// table current.
class fileWatchHints final : public fileWatchLooker, fileWatchRooted {
 public:
  explicit fileWatchHints(FileWatcher::State& w) : fileWatchRooted(w) {}

  void close() override { root_.reset(); }
  bool gone() override { return rootGone(); }
  std::vector<FileEvent> goneEvents() override { return {FileEvent{"remove", ".", "", !file_}}; }
  void lookAll() override { all_ = true; }
  bool pending() override { return all_ || check_ || !hints_.empty() || !walks_.empty() || !checks_.empty(); }
  fileWatchGone removedFile() override { return {}; }

  base::Result<std::vector<FileEvent>> start() override {
    TRY(openRoot());
    TRY(watchParent());
    if (file_) return std::vector<FileEvent>{};
    TRY(enrollTree(".", &identity_, nullptr));
    return std::vector<FileEvent>{};
  }

  base::Status mark(const platform::FileWatchNotice& n) override {
    const std::string* target = nullptr;
    if (auto st = noticeTarget(n, all_, target); !st || !target) return st;
    // A copy, so that the path outlives the changes made to the target tables below.
    const std::string p = *target;
    if (p == "..") {
      if (n.Kind == platform::FileWatchLost) {
        unenroll("..");
        return base::Ok();
      }
      // The directory reports on its other entries too; for a watched file only notices bearing
      // its name count.
      if (file_ ? n.Name != name_ : !n.Name.empty()) return base::Ok();
      if (file_) hints_.insert(".");
      check_ = true;
      return base::Ok();
    }
    if (n.Kind == platform::FileWatchLost) {
      // Read before unenroll drops the entry. Without the whole-tree target no directory below is
      // covered, so everything is looked at again.
      if (p == "." && targets_.at(p).subtree) all_ = true;
      unenroll(p);
      // update() enrols the directory again if it still exists; the hint goes to its parent, where
      // a removal would show.
      walks_.insert(p);
      hints_.insert(fileWatchParent(p));
      return base::Ok();
    }
    if (!n.Name.empty()) {
      bool slashOk = p == "." && subtree_;
      if (!validWatchName(n.Name, slashOk)) return base::Err(errInvalidWatchName());
      // A whole-tree target may report "a/b/c", which hints a/b. A target on a that reports "b"
      // gives the child a/b and hints a.
      std::string child = fileWatchJoin(p, n.Name);
      std::string dir = fileWatchParent(child);
      if ((w_.opts.Recursive || dir == ".") && !ignores(dir)) hints_.insert(dir);
      // The name may be a new directory, or a new object in place of an enrolled one. It is only
      // noted here; update() asks the file system.
      if (w_.opts.Recursive && !subtree_) {
        walks_.insert(child);
        if (targets_.contains(child)) checks_.insert(child);
      }
      // Bounds the memory a burst of names can take: past MaxEntries the single paths give way to
      // one full look.
      if (walks_.size() + checks_.size() > size_t(w_.opts.MaxEntries)) {
        walks_.clear();
        checks_.clear();
        all_ = true;
      }
      return base::Ok();
    }
    // A notice without a name concerns the directory itself, which may have been moved or
    // replaced.
    checks_.insert(p);
    hints_.insert(p);
    return base::Ok();
  }

  base::Result<std::vector<FileEvent>> update() override {
    if (w_.life.stop_requested()) return base::Err(base::Canceled());
    // Both steps run before any set is emptied, so a failure here leaves the marks in place.
    TRY(checkRoot());
    TRY(watchParent());
    check_ = false;
    if (file_) {
      bool wasAll = std::exchange(all_, false);
      if (!wasAll && hints_.empty()) return std::vector<FileEvent>{};
      hints_.clear();
      return std::vector<FileEvent>{FileEvent{"hint", ".", "", false}};
    }
    if (std::exchange(all_, false)) {
      walks_.clear();
      checks_.clear();
      hints_.clear();
      hints_.insert(".");
      // With the root target lost, a leftover true would stop enrollTree at the root even when
      // add() falls back to single directories.
      if (!targets_.contains(".")) subtree_ = false;
      fileWatchPaths seen;
      TRY(enrollTree(".", &identity_, &seen));
      // Gathered first, because unenroll changes the table being iterated.
      std::vector<std::string> stale;
      for (const auto& [q, _] : targets_) {
        if (q != ".." && !seen.contains(q)) stale.push_back(q);
      }
      for (const auto& q : stale) unenroll(q);
    } else {
      if (!targets_.contains(".")) TRY(enroll(".", identity_));
      // Parents come first: if both a and a/b are marked and a was replaced, a/b is dropped along
      // with it and then skipped. Checks precede walks, since a walk passes over paths that still
      // have a target.
      for (const auto& p : fileWatchShallowFirst(checks_)) {
        auto t = targets_.find(p);
        if (t == targets_.end()) continue;
        auto st = fileWatchStatBeneath(root_.get(), p);
        bool stale = !st || !st->IsDir() || !st->system || st->dev != t->second.identity.volume ||
                     st->ino != t->second.identity.index;
        if (stale) {
          unenrollTree(p);
          walks_.insert(p);
        }
      }
      checks_.clear();
      for (const auto& p : fileWatchShallowFirst(walks_)) {
        // Walking a also enrols a/b, so a later entry for a/b ends here.
        if (targets_.contains(p) || ignores(p)) continue;
        auto st = fileWatchStatBeneath(root_.get(), p);
        if (st && st->IsDir()) TRY(enrollTree(p, &*st, nullptr));
      }
      walks_.clear();
    }
    auto events = hintEvents();
    hints_.clear();
    return events;
  }

 private:
  bool ignores(const std::string& path) const {
    if (!w_.opts.Ignore) return false;
    // A path is ignored with any of its ancestors: for "a/b/c" the filter is asked about a/b/c,
    // a/b and a, but never about ".".
    for (std::string q = path; q != "." && !q.empty(); q = fileWatchParent(q)) {
      if (w_.opts.Ignore(q, true)) return true;
    }
    return false;
  }

  std::vector<FileEvent> hintEvents() const {
    if (hints_.contains(".")) return {FileEvent{"hint", ".", "", true}};
    std::vector<std::string> top;
    for (const auto& p : hints_) {
      bool covered = false;
      // A hint covers everything below it: {a, a/b/c, d} is reported as a and d.
      for (std::string q = fileWatchParent(p); q != "."; q = fileWatchParent(q)) {
        if (hints_.contains(q)) {
          covered = true;
          break;
        }
      }
      if (!covered) top.push_back(p);
    }
    std::sort(top.begin(), top.end());
    std::vector<FileEvent> out;
    for (auto& p : top) out.push_back(FileEvent{"hint", p, "", true});
    return out;
  }

  base::Status watchParent() {
    if (!file_ || dir_ == w_.root || targets_.contains("..")) return base::Ok();
    auto st = TRY(fileWatchLstat(dir_, dir_));
    platform::FileWatchTarget t;
    t.ID = ++next_;
    t.Path = dir_;
    t.Directory = true;
    t.Info = st;
    if (auto en = w_.native->Add(t); !en) {
      // Cancellation is passed on unwrapped, apart from failures of the path.
      if (en.error().HasCode("canceled")) return en;
      return base::Err(watchPathErr(t.Path, en.error()));
    }
    record("..", t);
    return base::Ok();
  }

  void unenrollTree(const std::string& p) {
    std::vector<std::string> below;
    for (const auto& [q, _] : targets_) {
      // The slash test keeps "ab" out when "a" is dropped. For "." everything goes except the
      // parent's target.
      if (q == p || (q.size() > p.size() && q.compare(0, p.size(), p) == 0 && q[p.size()] == '/') ||
          (p == "." && q != "..")) {
        below.push_back(q);
      }
    }
    for (const auto& q : below) unenroll(q);
  }

  // Enrols a directory and, in a recursive watch without a whole-tree target, every directory
  // below it. Passes over what vanishes or cannot be read on the way.
  base::Status enrollTree(const std::string& top, const platform::FileStat* want, fileWatchPaths* seen) {
    struct job {
      std::shared_ptr<fileWatchFd> parent;  // null for the top
      std::string path;
      bool expect;  // only the top is checked against `want`
    };
    // A stack, so the walk goes depth first without recursion. Jobs share their parent's handle,
    // which closes once the last child using it is done.
    std::vector<job> jobs{{nullptr, top, want != nullptr}};
    while (!jobs.empty()) {
      if (w_.life.stop_requested()) return base::Err(base::Canceled());
      std::shared_ptr<fileWatchFd> parent = std::move(jobs.back().parent);
      const std::string p = jobs.back().path;
      const bool expect = jobs.back().expect;
      jobs.pop_back();
      const bool atRoot = p == ".";
      std::shared_ptr<fileWatchFd> handle;
      if (atRoot) {
        auto fd = fileWatchOpenDirBeneath(root_.get(), ".");
        if (!fd) return base::Err(fd.error());
        handle = std::make_shared<fileWatchFd>(std::move(*fd));
      } else {
        // A child is opened by its bare name from the parent's handle, so renames higher up do not
        // matter.
        auto fd = parent ? fileWatchOpenDirAt(parent->get(), fileWatchBaseName(p), p)
                           : fileWatchOpenDirBeneath(root_.get(), p);
        if (!fd) {
          int e = base::ErrnoOf(fd.error());
          if (isNotFound(fd.error()) || isPermission(fd.error()) || e == ENOTDIR || e == ELOOP) continue;
          return base::Err(fd.error());
        }
        handle = std::make_shared<fileWatchFd>(std::move(*fd));
      }
      auto st = fileWatchFstat(handle->get(), p);
      if (!st) {
        if (!atRoot && (isNotFound(st.error()) || isPermission(st.error()))) continue;
        return base::Err(st.error());
      }
      // The path was given to another object between the caller's status call and this open; it is
      // passed over.
      if (expect && !platform::SameObject(*st, *want)) continue;
      if (seen) seen->insert(p);
      // Enrolled before its entries are read: a subdirectory made in between is then either listed
      // or announced by a notice.
      TRY(enroll(p, *st));
      // Tested after enroll, since enrolling "." may just have set subtree_.
      if (!w_.opts.Recursive || subtree_) continue;
      auto subdirs = readSubdirs(handle->get(), p);
      if (!subdirs) {
        if (!atRoot && (isNotFound(subdirs.error()) || isPermission(subdirs.error()))) continue;
        return base::Err(subdirs.error());
      }
      for (auto& name : *subdirs) {
        std::string child = fileWatchJoin(p, name);
        if (w_.opts.Ignore && w_.opts.Ignore(child, true)) continue;
        jobs.push_back({handle, child, false});
      }
    }
    return base::Ok();
  }

  // The names of a directory's subdirectories, by their own type (links are not followed).
  base::Result<std::vector<std::string>> readSubdirs(int fd, const std::string& p) {
    std::vector<std::string> out;
    fileWatchDirReader reader(fd);
    for (;;) {
      auto slice = TRY(reader.next(1024, p));
      if (slice.empty()) return out;
      for (auto& d : slice) {
        bool dir = d.type == DT_DIR;
        // Some file systems leave the type out of the listing, so the entry's own status decides;
        // if that fails, it is not taken for a directory.
        if (d.type == DT_UNKNOWN) {
          auto st = fileWatchStatAt(fd, d.name, fileWatchJoin(p, d.name));
          dir = st && st->IsDir();
        }
        if (dir) out.push_back(std::move(d.name));
      }
    }
  }

  base::Status enroll(const std::string& p, const platform::FileStat& info) {
    if (auto t = targets_.find(p); t != targets_.end()) {
      // The same path with the same device and inode is already covered. A different object needs
      // a new target, as the old one belongs to its predecessor.
      if (info.system && info.dev == t->second.identity.volume && info.ino == t->second.identity.index) {
        return base::Ok();
      }
      unenroll(p);
    }
    if (targets_.size() >= size_t(w_.opts.MaxEntries)) return base::Err(ErrWatchLimit());
    auto added = add(p, info);
    if (added) return base::Ok();
    const base::Error& e = added.error();
    if (e.HasCode("canceled")) return added;
    // Tells a real failure from a race. If the directory vanished, was replaced or may not be
    // read, the watch goes on with a hint for its parent; otherwise the error is returned.
    auto now = fileWatchStatBeneath(root_.get(), p);
    bool stillThere = !now ? !isNotFound(now.error()) : platform::SameObject(*now, info);
    if (stillThere && !isPermission(e)) return added;
    if (p == ".") return base::Err(watchPathErr(dir_, errWatchRootChanged()));
    hints_.insert(fileWatchParent(p));
    return base::Ok();
  }

  base::Status add(const std::string& p, const platform::FileStat& info) {
    platform::FileWatchTarget t;
    t.Path = targetPath(p);
    t.Directory = true;
    t.Info = info;
    // Whole-tree support is tried until the driver reports it unsupported; noSubtree_ then keeps
    // later calls from asking again. The fallback takes a fresh ID, so the refused one is not
    // reused.
    if (p == "." && w_.opts.Recursive && !noSubtree_) {
      t.ID = ++next_;
      t.Subtree = true;
      auto st = w_.native->Add(t);
      if (st) {
        subtree_ = true;
        record(p, t);
        return base::Ok();
      }
      if (!st.error().Is(platform::ErrUnsupported())) return base::Err(watchPathErr(t.Path, st.error()));
      noSubtree_ = true;
      t.Subtree = false;
    }
    t.ID = ++next_;
    auto st = w_.native->Add(t);
    if (!st) {
      if (st.error().HasCode("canceled")) return st;
      return base::Err(watchPathErr(t.Path, st.error()));
    }
    record(p, t);
    return base::Ok();
  }

  fileWatchPaths hints_, walks_, checks_;
  // Keeps pending() true until update() has verified the root again.
  bool check_ = false;
  bool all_ = false;
};

}  // namespace

std::unique_ptr<fileWatchLooker> newFileWatchHints(FileWatcher::State& w) {
  return std::make_unique<fileWatchHints>(w);
}

}  // namespace vexa
