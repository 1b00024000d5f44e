// The scanning watcher: a model of every entry below the watched root, re-examined only where
// notices point, with the differences reported through the tree diff. Walks keep their own
// stacks: a deep tree must not deepen the call stack.

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <map>

#include "base/file.h"
#include "base/task.h"
#include "vexa/filewatch_internal.h"

namespace vexa {

namespace {

std::string baseName(const std::string& p) { return fileWatchBaseName(p); }

// An entry with no identity to compare counts as different, so the callers treat the path as
// replaced instead of keeping a stale entry.
bool sameAs(const platform::FileStat& st, const fileWatchEntry& e) {
  auto id = fileWatchIdentity(st);
  return id && id->volume == e.id.volume && id->index == e.id.index;
}

bool rootChanged(const base::Error& e) { return e.Is(errWatchRootChanged()); }

// Keeps the model between updates and changes it in two phases. mark() only notes paths in lists_,
// stats_ and writes_; update() then looks at the disk, saves the old state of what it touches in
// before_, and events() turns the difference into a report. Paths are relative to the root, which
// is "."; the extra target ".." is the folder around a watched file.
class fileWatchScan final : public fileWatchLooker, fileWatchRooted {
 public:
  explicit fileWatchScan(FileWatcher::State& w) : fileWatchRooted(w) {}

  void close() override { root_.reset(); }

  bool gone() override { return rootGone(); }

  // A watched file that an earlier update already removed from the model gives no second remove
  // event.
  std::vector<FileEvent> goneEvents() override {
    auto it = entries_.find(".");
    if (it == entries_.end()) return {};
    return {FileEvent{"remove", ".", "", it->second.isDir()}};
  }

  void lookAll() override { all_ = true; }

  bool pending() override { return all_ || !lists_.empty() || !stats_.empty() || !writes_.empty(); }

  fileWatchGone removedFile() override { return removed_; }

  // The first scan runs while before_ is empty, so saveBefore() keeps nothing and the existing
  // tree is not reported as created. before_ is filled only afterwards, and events() then clears
  // what the walk left behind.
  base::Result<std::vector<FileEvent>> start() override {
    TRY(openRoot());
    TRY(watchParent());
    platform::FileStat first = identity_;
    // In a file watch the root handle belongs to the folder, so identity_ describes that folder;
    // the walk needs the stat of the file itself.
    if (file_) first = TRY(fileWatchStatAt(root_.get(), name_, name_));
    TRY(visit(root_.get(), ".", first));
    before_.emplace();
    return events();
  }

  // Turns one notice into marks without touching the disk. An overflow sets all_ through
  // noticeTarget(), and a notice for a target no longer enrolled is dropped. Marks are sets, so
  // repeated notices for one path cost one look.
  base::Status mark(const platform::FileWatchNotice& n) override {
    const std::string* target = nullptr;
    if (auto st = noticeTarget(n, all_, target); !st || !target) return st;
    // The pointer leads into ids_, and unenroll() erases that very element, so the path is copied
    // before any branch can drop the target.
    const std::string p = *target;
    const bool write = n.Kind == platform::FileWatchWrite;
    if (p == "..") {
      if (n.Kind == platform::FileWatchLost) {
        // Only the target goes; watchParent() adds it again at the start of the next update.
        unenroll("..");
        return base::Ok();
      }
      // In a file watch the folder reports its other entries too, and only the watched name
      // counts. With name_ "f", a notice for "other" or one without a name leaves no mark.
      if (file_ ? n.Name != name_ : !n.Name.empty()) return base::Ok();
      if (file_) {
        stats_.insert(".");
        if (write) writes_.insert(".");
      } else {
        lists_.insert(".");
      }
      return base::Ok();
    }
    if (p == "." && file_) {
      if (n.Kind == platform::FileWatchLost) unenroll(".");
      stats_.insert(".");
      if (write) writes_.insert(".");
      return base::Ok();
    }
    // A copy, because a lost target is removed from targets_ below while directory and subtree are
    // still needed.
    fileWatchTargetRef ref = targets_.at(p);
    bool listable = ref.directory && (p == "." || w_.opts.Recursive);
    std::string name = n.Name;
    if (n.Kind == platform::FileWatchLost) {
      // One subtree target stood for the whole tree, so its loss leaves no single folder to look
      // at and everything is listed again.
      if (p == "." && ref.subtree) all_ = true;
      unenroll(p);
      // A lost target says nothing reliable about one child, so the mark goes to p itself, whose
      // listing or stat also enrolls it again.
      name.clear();
    }
    if (!name.empty() && listable) {
      // A target for one folder may only name direct children; a name with a slash is accepted
      // only from a subtree target. An error here is returned to the caller instead of being
      // skipped.
      if (!validWatchName(name, ref.subtree)) return base::Err(errInvalidWatchName());
      std::string child = fileWatchJoin(p, name);
      if (ignores(child)) return base::Ok();
      stats_.insert(child);
      if (write) writes_.insert(child);
      // The marks are bounded by the entry limit. With MaxEntries 6, one mark in a subfolder and
      // five for other names make 6 and stay; the seventh clears all three sets and leaves a
      // single full rescan, which finds the same changes.
      if (lists_.size() + stats_.size() + writes_.size() > size_t(w_.opts.MaxEntries)) {
        lists_.clear();
        stats_.clear();
        writes_.clear();
        all_ = true;
      }
      return base::Ok();
    }
    // Without a child name, a folder whose contents belong to the model is listed, while a file,
    // or a subfolder of a flat watch, is only examined itself.
    if (listable) {
      lists_.insert(p);
    } else {
      stats_.insert(p);
    }
    if (write) writes_.insert(p);
    return base::Ok();
  }

  // Looks at the marked paths and returns what changed. The root is checked first, since a handle
  // to a folder that has been moved away would still open and would describe the wrong tree.
  base::Result<std::vector<FileEvent>> update() override {
    if (w_.life.stop_requested()) return base::Err(base::Canceled());
    TRY(checkRoot());
    TRY(watchParent());
    // Starts a fresh record of old states; from here the first change to a path saves what it was.
    before_.emplace();
    if (file_) {
      // all_ is taken before the look, so a file watch after an overflow is examined even with no
      // mark in stats_.
      bool wasAll = std::exchange(all_, false);
      if (!wasAll && stats_.empty()) return events();
      TRY(statFile());
      stats_.clear();
      return events();
    }
    if (std::exchange(all_, false)) {
      // A full rescan lists each known folder. Folders not yet known need no mark, because the
      // listing of their parent finds them and visit() walks them.
      for (const auto& [p, e] : entries_) {
        if (listableDir(p)) lists_.insert(p);
      }
    }
    std::vector<std::string> looks(stats_.begin(), stats_.end());
    std::sort(looks.begin(), looks.end(), fileWatchShallowLess);
    // Stats come before listings because stat() adds to lists_ whenever a path is new, gone or
    // replaced.
    for (const auto& p : looks) TRY(stat(p));
    for (const auto& p : fileWatchShallowFirst(lists_)) {
      // Listing a folder also takes its marked subfolders out of lists_ and may remove entries, so
      // this earlier copy of the order can name paths that are already done or no longer folders.
      if (!lists_.contains(p) || !listableDir(p)) continue;
      lists_.erase(p);
      TRY(list(p));
    }
    lists_.clear();
    stats_.clear();
    return events();
  }

 private:
  // --- paths and the model ------------------------------------------------------------------

  // What a relative path opens as below the handle: in a file watch "." is the file.
  std::string rel(const std::string& p) const { return file_ && p == "." ? name_ : p; }
  // The path errors show: relative to the root, the file's name in a file watch.
  std::string shown(const std::string& p) const { return rel(p); }

  bool listableDir(const std::string& p) const {
    if (file_) return false;
    auto it = entries_.find(p);
    if (it == entries_.end() || !it->second.isDir()) return false;
    return p == "." || w_.opts.Recursive;
  }

  base::Result<platform::FileStat> statPath(const std::string& p) {
    // The lookup goes through the root handle, not through an absolute path, so it stays with the
    // folder that was opened even if its name is given to another one.
    return fileWatchStatBeneath(root_.get(), rel(p));
  }

  // Keeps only the first state of a path in an update; later changes in the same update must not
  // overwrite it, or the diff would compare against a halfway state. A path that was not in the
  // model is saved as absent, which is how a creation is told from a change.
  void saveBefore(const std::string& p) {
    if (!before_ || before_->contains(p)) return;
    auto it = entries_.find(p);
    if (it == entries_.end()) {
      (*before_)[p] = fileWatchBefore{};
    } else {
      (*before_)[p] = fileWatchBefore{it->second, true};
    }
  }

  // Keeps entries_ and children_ in step: each path except "." is also a name in its parent's set,
  // which list() and removeTree() rely on to find what lies below.
  void set(const std::string& p, const platform::FileStat& info) {
    saveBefore(p);
    entries_[p] = fileWatchEntryOf(info);
    if (p != ".") children_[fileWatchParent(p)].insert(baseName(p));
  }

  void removeTree(const std::string& top) {
    // Children before their parents, without recursion.
    std::vector<std::string> order;
    // Parents enter order before what lies below them, so reading it backwards gives children
    // first. For "d" with "x" and "y", order is d, d/y, d/x and the removal runs d/x, d/y, d.
    std::vector<std::string> stack{top};
    while (!stack.empty()) {
      std::string p = std::move(stack.back());
      stack.pop_back();
      order.push_back(p);
      if (auto c = children_.find(p); c != children_.end()) {
        for (const auto& name : c->second) stack.push_back(fileWatchJoin(p, name));
      }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const std::string& p = *it;
      children_.erase(p);
      ignored_.erase(p);
      // The old state has to be saved before the entry is erased, or the diff would take the path
      // for one that never existed.
      saveBefore(p);
      entries_.erase(p);
      if (p != ".") {
        if (auto c = children_.find(fileWatchParent(p)); c != children_.end()) c->second.erase(baseName(p));
      }
      unenroll(p);
    }
  }

  // Asks the caller's filter and remembers ignored folders by parent and name. Ignored files are
  // not remembered, so a notice for one still costs a look in stat(), where the filter is asked
  // again.
  bool skip(const std::string& p, bool isDir) {
    if (!w_.opts.Ignore || !w_.opts.Ignore(p, isDir)) return false;
    if (isDir) ignored_[fileWatchParent(p)].insert(baseName(p));
    return true;
  }

  bool ignores(const std::string& path) const {
    if (ignored_.empty()) return false;
    // Climbs from the path to the root, so a deep path below an ignored folder is caught as well.
    // With "node_modules" ignored, "node_modules/x/y" matches on the third step, without calling
    // the filter.
    for (std::string q = path; q != "." && !q.empty(); q = fileWatchParent(q)) {
      auto it = ignored_.find(fileWatchParent(q));
      if (it != ignored_.end() && it->second.contains(baseName(q))) return true;
    }
    return false;
  }

  // --- native targets -----------------------------------------------------------------------

  bool enrolls(const std::string& p, const platform::FileStat& info) const {
    // With a subtree target on the root, separate targets below it would only report the same
    // changes twice.
    if (subtree_ && p != ".") return false;
    if (info.IsRegular()) return !noFiles_;
    if (info.IsDir()) return !file_;
    return false;
  }

  // Brings the native target of a path in line with what it is now. A refusal for lack of
  // permission is accepted below the root, where the entry stays without a target, but it is an
  // error for the root.
  base::Status enroll(const std::string& p, const platform::FileStat& info) {
    if (!enrolls(p, info)) {
      unenroll(p);
      return base::Ok();
    }
    auto st = add(p, info);
    if (!st && isPermission(st.error()) && !isDirRoot(p)) return base::Ok();
    return st;
  }

  base::Status add(const std::string& p, const platform::FileStat& info) {
    if (auto it = targets_.find(p); it != targets_.end()) {
      // A target stands for an object, not for a name. If the path now leads to another object,
      // the old target is dropped and a new one is added below.
      if (auto id = fileWatchIdentity(info); id && id->volume == it->second.identity.volume &&
                                                 id->index == it->second.identity.index) {
        return base::Ok();
      }
      unenroll(p);
    }
    platform::FileWatchTarget t;
    t.Path = targetPath(p);
    t.Directory = info.IsDir();
    t.Info = info;
    // A recursive root first asks for one target over the whole tree. If the driver does not
    // support that, noSubtree_ remembers it, so later calls go straight to one target per entry.
    if (p == "." && !file_ && w_.opts.Recursive && !noSubtree_) {
      t.ID = ++next_;
      t.Subtree = true;
      auto st = w_.native->Add(t);
      if (st) {
        // The paths are gathered first because unenroll() erases from targets_, which would upset
        // the loop over it. The target ".." is left alone, as it lies outside the subtree.
        std::vector<std::string> others;
        for (const auto& [q, _] : targets_) {
          if (q != "..") others.push_back(q);
        }
        for (const auto& q : others) unenroll(q);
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
    if (st) {
      record(p, t);
      return base::Ok();
    }
    if (!t.Directory && st.error().Is(platform::ErrUnsupported())) {
      // The driver cannot watch single files, which is no failure: enrolls() now turns them away,
      // and the target of their folder has to report their changes.
      noFiles_ = true;
      return base::Ok();
    }
    // Cancellation is passed on as it is, without a path wrapped around it.
    if (st.error().HasCode("canceled")) return st;
    return base::Err(watchPathErr(t.Path, st.error()));
  }

  base::Status watchParent() {
    if (!file_ || dir_ == w_.root) return base::Ok();
    auto st = TRY(fileWatchLstat(dir_, dir_));
    return add("..", st);
  }

  // --- looking ------------------------------------------------------------------------------

  base::Status stat(const std::string& p) {
    // Climbs to the nearest ancestor the model knows, since only a known folder can be listed to
    // find the rest. With only "a" known, a mark for "a/b/c" ends at "a", and listing "a" then
    // walks the new "b" in full.
    std::string known = p;
    while (known != "." && !entries_.contains(known)) known = fileWatchParent(known);
    if (!entries_.contains(known)) known = ".";
    const bool unknown = !entries_.contains(p);
    // A new direct child is offered to the filter first, so notices for ignored names do not make
    // the whole parent be listed.
    if (unknown && fileWatchParent(p) == known && w_.opts.Ignore && listableDir(known)) {
      if (auto st = statPath(p); st && skip(p, st->IsDir())) return base::Ok();
    }
    if (known == ".") {
      lists_.insert(".");
      return base::Ok();
    }
    if (unknown && listableDir(known)) {
      lists_.insert(known);
      return base::Ok();
    }
    // What remains is a known path, or one below an entry that is not listed, such as a subfolder
    // of a flat watch. The same object gets its new stat and keeps its target.
    auto st = statPath(known);
    if (st && sameAs(*st, entries_.at(known))) {
      set(known, *st);
      return enroll(known, *st);
    }
    if (!st) {
      if (isPermission(st.error())) return base::Ok();
      if (!isNotFound(st.error())) return base::Err(st.error());
    }
    // Gone or replaced: the parent's listing decides, because it sees the old name missing and any
    // new name in one pass, which the diff needs to pair a rename.
    lists_.insert(fileWatchParent(known));
    return base::Ok();
  }

  // The file watch's counterpart of list(). A missing file empties the model but does not fail, so
  // the same name can appear again later as a creation.
  base::Status statFile() {
    auto st = fileWatchStatAt(root_.get(), name_, name_);
    if (!st) {
      if (isNotFound(st.error())) {
        if (entries_.contains(".")) removeTree(".");
        return base::Ok();
      }
      if (isPermission(st.error())) return base::Ok();
      return base::Err(st.error());
    }
    if (auto it = entries_.find("."); it != entries_.end() && sameAs(*st, it->second)) {
      set(".", *st);
      return enroll(".", *st);
    }
    // A different object under the name is removed and visited anew, so it gets its own target;
    // events() later reduces this to one write.
    if (entries_.contains(".")) removeTree(".");
    return visit(root_.get(), ".", *st);
  }

  // Opens directory p for reading: through dirfd by its last element, "." through the root
  // handle, or (dirfd < 0) through the root handle by its whole path; it must still be `want`.
  base::Result<fileWatchFd> openDir(int dirfd, const std::string& p, const platform::FileStat* want,
                                    const fileWatchEntry* wantEntry) {
    base::Result<fileWatchFd> fd = p == "."    ? fileWatchOpenDirBeneath(root_.get(), ".")
                                   : dirfd < 0 ? fileWatchOpenDirBeneath(root_.get(), p)
                                               : fileWatchOpenDirAt(dirfd, baseName(p), p);
    if (!fd) {
      const base::Error& e = fd.error();
      // These failures are for the callers to judge: a vanished or unreadable subfolder is
      // ordinary, while the same on "." ends the scan.
      if (p == "." || isNotFound(e) || (isPermission(e) && !isDirRoot(p))) return fd;
      // Other failures are looked at once more. If the name now leads to something else, for
      // instance a link in place of the folder, the error becomes the root-changed one, which
      // callers treat as a race below the root; otherwise the first error stands.
      auto st = dirfd < 0 ? statPath(p) : fileWatchStatAt(dirfd, baseName(p), p);
      if (!st) return base::Err(st.error());
      bool same = want ? platform::SameObject(*st, *want) : wantEntry && sameAs(*st, *wantEntry);
      if (!st->IsDir() || !same) return base::Err(watchPathErr(p, errWatchRootChanged()));
      return fd;
    }
    // The name may have changed hands between the earlier stat and the open, so the handle itself
    // is compared with what was expected before a single name is read from it.
    auto st = fileWatchFstat(fd->get(), p);
    if (!st) return base::Err(st.error());
    bool same = want ? platform::SameObject(*st, *want) : wantEntry && sameAs(*st, *wantEntry);
    if (!st->IsDir() || !same) return base::Err(watchPathErr(p, errWatchRootChanged()));
    return fd;
  }

  // Lists a known directory and, through its handle, its subdirectories waiting in lists_.
  base::Status list(const std::string& top) {
    struct job {
      std::shared_ptr<fileWatchFd> parent;  // null: open through the root handle
      std::string path;
    };
    std::vector<job> jobs{{nullptr, top}};
    while (!jobs.empty()) {
      std::shared_ptr<fileWatchFd> parent = std::move(jobs.back().parent);
      const std::string p = jobs.back().path;
      jobs.pop_back();
      auto known = entries_.find(p);
      if (known == entries_.end()) continue;
      // A copy, since the listing below changes entries_.
      const fileWatchEntry want = known->second;
      auto opened = openDir(parent ? parent->get() : -1, p, nullptr, &want);
      if (!opened) {
        const base::Error& e = opened.error();
        if (p == ".") return base::Err(e);
        if (isNotFound(e) || rootChanged(e)) {
          // The folder went away or was replaced, so its parent is listed again through the root
          // handle; that listing removes the old entry or visits the new one. The climb ends at
          // ".", whose failure is returned above.
          jobs.push_back({nullptr, fileWatchParent(p)});
          continue;
        }
        if (isPermission(e)) continue;
        return base::Err(e);
      }
      auto handle = std::make_shared<fileWatchFd>(std::move(*opened));
      auto info = TRY(fileWatchFstat(handle->get(), p));
      // Enrolled before it is read: a change during the reading then brings a notice, and an
      // earlier one is already in the listing. The other way round, a change in between would be
      // lost.
      TRY(enroll(p, info));
      set(p, info);
      // The listing fills this again through skip(), so a folder that is no longer ignored, or no
      // longer there, drops out.
      ignored_.erase(p);

      std::unordered_set<std::string> seen;
      fileWatchDirReader reader(handle->get());
      bool quiet = false;
      for (;;) {
        auto slice = reader.next(128, p);
        if (!slice) {
          if (isPermission(slice.error()) && !isDirRoot(p)) {
            quiet = true;
            break;
          }
          return base::Err(slice.error());
        }
        if (slice->empty()) break;
        for (const auto& d : *slice) {
          std::string child = fileWatchJoin(p, d.name);
          std::optional<platform::FileStat> st;
          bool isDir = d.type == DT_DIR;
          // Some file systems do not give the type in the directory entry, and the filter has to
          // be told whether the name is a folder, so it is looked up first.
          if (d.type == DT_UNKNOWN) {
            auto s = fileWatchStatAt(handle->get(), d.name, child);
            if (s) {
              st = *s;
              isDir = s->IsDir();
            }
          }
          if (skip(child, isDir)) continue;
          // Marked as seen before the stat, so a child that exists but cannot be examined keeps
          // its entry instead of being reported as removed.
          seen.insert(d.name);
          if (!st) {
            auto s = fileWatchStatAt(handle->get(), d.name, child);
            if (!s) {
              if (isNotFound(s.error())) {
                races_.insert(p);
                seen.erase(d.name);
                continue;
              }
              if (isPermission(s.error())) continue;
              return base::Err(s.error());
            }
            st = *s;
          }
          auto e = entries_.find(child);
          if (e != entries_.end() && sameAs(*st, e->second)) {
            set(child, *st);
            TRY(enroll(child, *st));
          } else {
            // The old entry and all below it are saved and removed first; otherwise children of a
            // replaced folder would stay in the model.
            if (e != entries_.end()) removeTree(child);
            TRY(visit(handle->get(), child, *st));
          }
        }
      }
      // A listing cut short by missing permission proves nothing about absent names, so no child
      // is removed on its account.
      if (quiet) continue;
      std::vector<std::string> gone, subdirs;
      if (auto c = children_.find(p); c != children_.end()) {
        for (const auto& name : c->second) {
          if (!seen.contains(name)) gone.push_back(name);
        }
      }
      // The names were copied beforehand because removeTree() erases them from the set that was
      // being read.
      for (const auto& name : gone) removeTree(fileWatchJoin(p, name));
      if (auto c = children_.find(p); c != children_.end()) {
        for (const auto& name : c->second) {
          std::string child = fileWatchJoin(p, name);
          if (lists_.contains(child)) subdirs.push_back(child);
        }
      }
      for (const auto& child : subdirs) {
        lists_.erase(child);
        // The job shares this folder's handle, which stays open until the last waiting subfolder
        // has been opened through it.
        if (listableDir(child)) jobs.push_back({handle, child});
      }
    }
    return base::Ok();
  }

  // Records a new or re-identified path and everything below it.
  base::Status visit(int topDir, const std::string& topPath, const platform::FileStat& topInfo) {
    struct frame {
      std::shared_ptr<fileWatchFd> fd;
      std::string path;
      fileWatchDirReader reader;
      std::vector<fileWatchDirent> slice;
      size_t at = 0;
      bool done = false;
    };
    std::vector<frame> stack;
    // One path: the attempts of the visit; an opened directory becomes a frame to read.
    auto one = [&](int dirfd, const std::string& p, platform::FileStat info) -> base::Status {
      if (w_.life.stop_requested()) return base::Err(base::Canceled());
      // The limit counts the root as well. With MaxEntries 3, the root and two children fit, and
      // the next path fails with ErrWatchLimit.
      if (entries_.size() >= size_t(w_.opts.MaxEntries) || races_.size() > size_t(w_.opts.MaxEntries)) {
        return base::Err(ErrWatchLimit());
      }
      auto restat = [&]() -> base::Result<platform::FileStat> {
        if (p == ".") return file_ ? fileWatchStatAt(root_.get(), name_, name_) : fileWatchFstat(root_.get(), ".");
        return fileWatchStatAt(dirfd, baseName(p), p);
      };
      bool vanished = false;
      // Three attempts at most, so a path that keeps being replaced cannot hold the scan for ever.
      for (int attempt = 0; attempt < 3; attempt++) {
        bool retry = false;
        if (enrolls(p, info)) {
          std::optional<base::Error> enErr;
          if (auto en = add(p, info); !en) {
            const base::Error& e = en.error();
            if (isPermission(e) && !isDirRoot(p)) {
              // inotify needs read access to what it watches, so a folder that cannot be read
              // fails here before its listing would: kept in the model without a target (its
              // parent's watch still sees it come and go), not the end of the whole watch.
            } else if (isPermission(e) || e.Is(platform::ErrUnsupported()) || e.HasCode("canceled")) {
              return en;
            } else {
              // The failure is kept, not returned yet: the look after it may show that the path
              // vanished or became another object, which explains it.
              enErr = e;
            }
          }
          // The target was added by path, so a second look confirms that the path still leads to
          // the object described by info. If not, the next attempt starts with the new object.
          auto st = restat();
          bool notFound = (!st && isNotFound(st.error())) || (enErr && isNotFound(*enErr));
          if (notFound && !isDirRoot(p)) {
            vanished = true;
            break;
          }
          if (!st) return base::Err(st.error());
          if (!platform::SameObject(*st, info)) {
            if (isDirRoot(p)) return base::Err(watchPathErr(p, errWatchRootChanged()));
            races_.insert(p);
            info = *st;
            continue;
          }
          if (enErr) return base::Err(*enErr);
        } else {
          unenroll(p);
        }
        std::shared_ptr<fileWatchFd> opened;
        if (info.IsDir() && !file_ && (p == "." || w_.opts.Recursive)) {
          auto fd = openDir(dirfd, p, &info, nullptr);
          if (!fd) {
            const base::Error& e = fd.error();
            if (isPermission(e) && !isDirRoot(p)) {
              // Recorded without listing.
            } else if (!isDirRoot(p) && isNotFound(e)) {
              vanished = true;
              break;
            } else if (!isDirRoot(p) && rootChanged(e)) {
              races_.insert(p);
              auto st = restat();
              if (!st) {
                if (isNotFound(st.error())) {
                  vanished = true;
                  break;
                }
                return base::Err(st.error());
              }
              info = *st;
              retry = true;
            } else {
              return base::Err(e);
            }
          } else {
            opened = std::make_shared<fileWatchFd>(std::move(*fd));
          }
        }
        if (retry) continue;
        set(p, info);
        if (opened) {
          // The descriptor is read before the pointer is moved into the frame, since opened is
          // null afterwards.
          int raw = opened->get();
          stack.push_back(frame{std::move(opened), p, fileWatchDirReader(raw), {}, 0, false});
        }
        return base::Ok();
      }
      (void)vanished;
      // Vanished, or changing under every attempt.
      unenroll(p);
      // The parent is noted as changing under the scan, and the path itself stays out of the
      // model.
      races_.insert(fileWatchParent(p));
      return base::Ok();
    };

    TRY(one(topDir, topPath, topInfo));
    while (!stack.empty()) {
      frame& f = stack.back();
      if (f.at >= f.slice.size()) {
        auto slice = f.reader.next(128, f.path);
        if (!slice) {
          if (isPermission(slice.error()) && !isDirRoot(f.path)) {
            stack.pop_back();
            continue;
          }
          return base::Err(slice.error());
        }
        if (slice->empty()) {
          stack.pop_back();
          continue;
        }
        f.slice = std::move(*slice);
        f.at = 0;
      }
      // A copy of the name, because the slice it comes from lives in a frame that may move.
      fileWatchDirent d = f.slice[f.at++];
      std::string child = fileWatchJoin(f.path, d.name);
      int dirfd = f.fd->get();
      std::string parentPath = f.path;
      auto st = fileWatchStatAt(dirfd, d.name, child);
      if (!st) {
        if (isNotFound(st.error())) {
          races_.insert(parentPath);
          continue;
        }
        if (isPermission(st.error())) continue;
        return base::Err(st.error());
      }
      if (skip(child, st->IsDir())) continue;
      // `one` may push a frame, which moves the stack: f is not used after this.
      TRY(one(dirfd, child, *st));
    }
    return base::Ok();
  }

  std::vector<FileEvent> events() {
    // A file that changed hands during the walk counts as written, since its contents may differ
    // from what was seen first.
    for (const auto& p : races_) writes_.insert(p);
    for (const auto& p : writes_) {
      // A write can leave size and time as they were. Adding the unchanged entry here puts the
      // path among those the diff examines, so the write is still reported.
      if (auto it = entries_.find(p); it != entries_.end() && before_ && !before_->contains(p)) {
        (*before_)[p] = fileWatchBefore{it->second, true};
      }
    }
    std::vector<FileEvent> out;
    if (before_) out = fileWatchDiff(*before_, entries_, writes_);
    removed_ = {};
    if (file_ && before_) {
      auto b = before_->find(".");
      auto now = entries_.find(".");
      bool existed = b != before_->end() && b->second.ok;
      // A watched file replaced by another under the same name, as editors do when saving, is one
      // write and not a removal with a creation.
      if (existed && now != entries_.end() && !b->second.entry.isDir() && !now->second.isDir() &&
          !(b->second.entry.id == now->second.id)) {
        out = {FileEvent{"write", ".", "", false}};
      }
      // The identity of a file that has just gone is kept for removedFile() until the next report,
      // which resets it first.
      if (existed && now == entries_.end()) removed_ = fileWatchGone{b->second.entry.id, true};
    }
    if (before_) before_->clear();
    writes_.clear();
    races_.clear();
    return out;
  }

  fileWatchEntries entries_;
  // Names, not paths, by parent. The set is ordered, so walks over it take the children in the
  // same order each time.
  std::unordered_map<std::string, std::set<std::string>> children_;
  bool noFiles_ = false;
  fileWatchPaths lists_, stats_, writes_;
  bool all_ = false;
  // Paths that vanished or changed hands while the scan looked at them; events() merges them into
  // writes_.
  fileWatchPaths races_;
  std::unordered_map<std::string, std::unordered_set<std::string>> ignored_;
  // Empty only before the first scan is complete; after that it holds the state each touched path
  // had when the update began, and events() clears it.
  std::optional<fileWatchChanged> before_;
  fileWatchGone removed_;
};

}  // namespace

// Takes what follows the last slash: "a/b" gives "b", and "." or any name without a slash gives
// itself.
std::string fileWatchBaseName(const std::string& p) {
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

base::Status fileWatchRooted::openRoot() {
  auto st = TRY(fileWatchLstat(w_.root, w_.root));
  dir_ = w_.root;
  if (!st.IsDir()) {
    // Anything but a folder is watched as one name within its folder: "/tmp/f" gives dir_ "/tmp"
    // and name_ "f". A slash at position 0 is the case "/f", where the part before it would be
    // empty.
    file_ = true;
    auto slash = w_.root.rfind('/');
    dir_ = slash == 0 ? "/" : w_.root.substr(0, slash);
    name_ = w_.root.substr(slash + 1);
  }
  int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return base::Err(base::PathErr("open", dir_, errno));
  root_ = fileWatchFd(fd);
  identity_ = TRY(fileWatchFstat(root_.get(), dir_));
  platform::FileStat byPath = st;
  if (file_) byPath = TRY(fileWatchLstat(dir_, dir_));
  // The path was examined and opened in two steps. If it led to different objects, the watch fails
  // here instead of following a folder the caller did not name.
  if (!platform::SameObject(byPath, identity_)) return base::Err(watchPathErr(dir_, errWatchRootChanged()));
  return base::Ok();
}

// The open handle keeps its folder through a rename, so only a new look at the path shows whether
// the root is still in its place.
base::Status fileWatchRooted::checkRoot() {
  auto st = TRY(fileWatchLstat(dir_, dir_));
  if (!st.IsDir() || !platform::SameObject(st, identity_)) return base::Err(watchPathErr(dir_, errWatchRootChanged()));
  return base::Ok();
}

bool fileWatchRooted::rootGone() {
  auto st = fileWatchLstat(dir_, dir_);
  // Only a missing path means gone. Another failure, such as missing permission, leaves the
  // question open and answers false.
  if (!st) return isNotFound(st.error());
  return !st->IsDir() || !platform::SameObject(*st, identity_);
}

base::Status fileWatchRooted::noticeTarget(const platform::FileWatchNotice& n, bool& all,
                                           const std::string*& target) const {
  target = nullptr;
  if (n.Err) {
    if (n.Err->Is(platform::ErrFileWatchOverflow())) {
      all = true;
      return base::Ok();
    }
    // An error for target 0 concerns the driver as a whole and an error for an enrolled target
    // concerns the watch, so both are returned. One for a target already dropped is late news and
    // is ignored.
    if (n.Target == 0 || ids_.contains(n.Target)) return base::Err(*n.Err);
    return base::Ok();
  }
  if (auto it = ids_.find(n.Target); it != ids_.end()) target = &it->second;
  return base::Ok();
}

// targets_ finds a target by path and ids_ finds the path by the id in a notice. Both are written
// here and erased together in unenroll(), and mark() depends on their agreement.
void fileWatchRooted::record(const std::string& p, const platform::FileWatchTarget& t) {
  fileWatchTargetRef ref;
  ref.id = t.ID;
  if (auto id = fileWatchIdentity(t.Info)) ref.identity = *id;
  ref.directory = t.Directory;
  ref.subtree = t.Subtree;
  targets_[p] = ref;
  ids_[t.ID] = p;
}

void fileWatchRooted::unenroll(const std::string& p) {
  auto it = targets_.find(p);
  if (it == targets_.end()) return;
  uint64_t id = it->second.id;
  // The id leaves ids_ before the driver is told, so a notice still on its way finds no target and
  // is dropped. The argument must not refer into ids_ or targets_, as it is read again after both
  // are erased.
  ids_.erase(id);
  targets_.erase(it);
  w_.native->Remove(id);
  if (p == ".") subtree_ = false;
}

std::string fileWatchRooted::targetPath(const std::string& p) const {
  return p == ".." ? dir_ : fileWatchAbs(w_.root, p);
}

std::unique_ptr<fileWatchLooker> newFileWatchScan(FileWatcher::State& w) { return std::make_unique<fileWatchScan>(w); }

}  // namespace vexa
