// The files panel's model: the root of a session, the walk over cached listings that makes the
// tree's rows and fetches stale ones, loading a shown file, and the tree's cursor and keys.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Before the editor's state, whose class "editor" hides the namespace in it.
#include "vexa/ui/editor/languages.h"

#include "base/file.h"
#include "base/log.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/git/git.h"
#include "internal/dravo/preview/format.h"
#include "internal/dravo/preview/kind.h"
#include "vexa/filewatch.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;
using namespace std::chrono_literals;

namespace {

// Builds the tree's rows from cached folder listings and keeps these and the shown file in step
// with the disk. filesRows walks the open folders from the session's root, starts fetches for
// missing or stale listings, and returns the rows with the keys of the folders it visited;
// followFolders takes these keys and watches the local ones. A watch loads nothing itself: it
// marks a listing as changed or empties a file's fetched time, and the next filesRows or
// refreshFile acts on that. Disk and host calls run in tasks that hold the app weakly and hand
// their results to the shared state through update.
bool anyWorking(const proto::Session& s) {
  return std::any_of(s.Panes.begin(), s.Panes.end(), [](const proto::Pane& p) { return p.Status == "working"; });
}

// The result points into s.Panes, so it is good only as long as s is alive and its panes are
// unchanged.
const proto::Pane* paneIn(const proto::Session& s, std::string_view id) {
  for (const auto& p : s.Panes) {
    if (p.ID == id) return &p;
  }
  return nullptr;
}

}  // namespace

std::string filesCutNote(int64_t shown, int64_t total) {
  return loc::FilesListCut(pv::groupDigits(shown), pv::groupDigits(total));
}

// Picks the root in order: the Git root, the folder of the running process, then the pane's own
// folder. A pane working in /w/app/src with the Git root /w/app gives /w/app. The pane returned is
// a copy with its Git data filled in, or nullopt when the focused pane is not in the session.
std::pair<std::optional<proto::Pane>, std::string> App::filesRoot(const proto::Session& s) const {
  const proto::Pane* p = paneIn(s, focusOf(s));
  if (p == nullptr) return {std::nullopt, {}};
  proto::Pane g = withGit(s, *p);
  std::string root = g.Git && !g.Git->Root.empty() ? g.Git->Root : (!g.ProcessDir.empty() ? g.ProcessDir : g.Dir);
  return {std::move(g), std::move(root)};
}

// Starts one listing and returns its cache entry at once, still holding the entries of the listing
// before, so the tree keeps its rows while the new ones are on the way.
std::shared_ptr<dirList> App::fetchDir(const hostPtr& h, const std::string& dir, bool ignored, const std::string& stamp) {
  auto& slot = side.files.dirs[dirKey(h->name, dir)];
  if (!slot) slot = std::make_shared<dirList>();
  // The task shares ownership of the entry, so clearing the cache during the call does no harm:
  // the result then lands in an entry the cache no longer holds.
  std::shared_ptr<dirList> l = slot;
  l->busy = true;
  // Cleared before the call and not after it, so a change reported while the listing runs sets it
  // again and leads to another one.
  l->changed = false;
  // The number at the start of the call is what gets stored. If an operation raises gen meanwhile,
  // the listing arrives already stale and is made again.
  const int64_t gen = side.files.gen;
  client::FSListParams p;
  p.Dir = dir;
  p.Hidden = true;
  p.Ignored = ignored;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), l, gen, stamp] {
    auto got = callFor<client::FSList>(fn, *cl, "fs.list", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, l, gen, stamp, got = std::move(got)]() mutable {
      l->busy = false;
      l->fetched = self->clock().Now();
      l->stamp = stamp;
      l->gen = gen;
      // The time, stamp and gen are set by now, so a failed listing counts as fresh and is not
      // retried on each walk. Entries from an earlier success stay and go on being shown.
      if (!got) {
        l->err = got.error().Message();
        return;
      }
      l->entries = std::move(got->Entries);
      l->total = got->Total;
      l->err.clear();
    });
  });
  return l;
}

// Makes the rows by a depth-first walk, so a folder's children follow it directly. It does not
// wait for listings: a folder without one adds no rows below it until a later walk finds the
// result.
App::filesWalk App::filesRows(const proto::Session& s, bool working) {
  filesWalk w;
  auto [pane, root] = filesRoot(s);
  if (!pane || root.empty()) return w;
  w.pane = pane;
  w.root = root;
  w.h = hostOf(pane->ID);
  filesState& fs = side.files;
  // Past the cap the whole cache goes, and the folders in view are listed again.
  if (fs.dirs.size() > filesCacheCap) fs.dirs.clear();
  const std::string stamp = gitStamp(pane->Git);
  const bool ignored = pane->Git.has_value();
  const base::MonoTime now = clock().Now();
  // Counts the listings already under way, so the cap on calls holds across walks and not just
  // within this one.
  int asking = 0;
  for (const auto& [k, l] : fs.dirs) asking += l && l->busy ? 1 : 0;
  const hostPtr h = w.h;

  auto lookup = [&](const std::string& dir) -> std::shared_ptr<dirList> {
    const std::string key = dirKey(h->name, dir);
    // Noted even if the folder has no listing yet, since the watches and the seen set are made
    // from these keys.
    w.dirs.push_back(key);
    auto it = fs.dirs.find(key);
    std::shared_ptr<dirList> l = it == fs.dirs.end() ? nullptr : it->second;
    // A folder back in view is listed again: nothing watched it meanwhile.
    if (l && !l->busy && !fs.seen.contains(key)) l->changed = true;
    // A folder that keeps changing waits for its gap since the last listing.
    bool waits = false;
    if (l && l->changed && !l->busy && now - l->fetched < filesFollowGap) {
      waits = true;
      // The time left until the folder may be listed again: with a gap of 1 s and a listing 200 ms
      // old it would be 800 ms. wake keeps the shortest such time among the folders.
      const base::Duration left = filesFollowGap - (now - l->fetched);
      w.wake = w.wake ? std::min(*w.wake, left) : left;
    }
    // A listing is good while it is being fetched. Otherwise its Git stamp and gen must match, it
    // may not be older than 5 s while a pane is working, and it must be unchanged or waiting for
    // its gap. Waiting excuses just the change: a new stamp or gen still fetches at once.
    const bool fresh = l && (l->busy || (l->stamp == stamp && l->gen == fs.gen &&
                                         !(working && now - l->fetched > 5s) && (!l->changed || waits)));
    if (fresh) return l;
    // Over the cap, or without a connection, the old listing is returned as it is, and a later
    // walk tries again.
    if (asking < filesAskCap && h->cl) {
      ++asking;
      return fetchDir(h, dir, ignored, stamp);
    }
    return l;
  };

  const nameEdit* ed = fs.edit.get();
  std::function<void(const std::string&, const std::string&, int)> walk = [&](const std::string& dir,
                                                                               const std::string& rel, int depth) {
    std::shared_ptr<dirList> l = lookup(dir);
    if (depth == 0) w.top = l;
    // Neither entries nor an error means that the first listing has not come back.
    if (!l || (!l->entries && l->err.empty())) return;
    // The folder could not be listed and has no earlier entries, so one row carrying the error
    // stands in for its children.
    if (!l->entries) {
      fileItem e;
      e.path = dir;
      e.rel = rel + "/!";
      e.depth = depth;
      e.err = l->err;
      w.rows.push_back(std::move(e));
      return;
    }
    // The field for a new name comes before the folder's entries. A rename adds no row; its own
    // row below is marked as the field instead.
    if (ed && ed->op != "rename" && ed->host == h->name && ed->dir == dir) {
      fileItem e;
      e.edit = true;
      e.ent.Dir = ed->op == "folder";
      e.rel = rel + "/+";
      e.parent = dir;
      e.parentRel = rel;
      e.depth = depth;
      w.rows.push_back(std::move(e));
    }
    // A copy: a walk below may replace the cache's entry.
    const std::vector<client::FSEntry> entries = *l->entries;
    for (const auto& ent : entries) {
      // Hides the .git folder only. A .git that is a file, as in a linked worktree, keeps its row.
      if (ent.Dir && ent.Name == ".git") continue;
      fileItem r;
      r.ent = ent;
      r.path = h->joinPath(dir, ent.Name);
      r.rel = rel.empty() ? ent.Name : rel + "/" + ent.Name;
      r.parent = dir;
      r.parentRel = rel;
      r.depth = depth;
      // Being in the map is what counts as open, not the bool stored there; closing a folder
      // therefore erases its key.
      r.open = ent.Dir && fs.open.contains(dirKey(h->name, r.path));
      r.edit = ed && ed->op == "rename" && ed->host == h->name && ed->path == r.path;
      // Copied out because r is moved into the rows before the walk goes down.
      const bool down = r.open;
      std::string path = r.path, childRel = r.rel;
      w.rows.push_back(std::move(r));
      if (down) walk(path, childRel, depth + 1);
    }
    // The host cut the listing short. With 1000 entries out of 2500, a last row names both
    // numbers, after the entries and whatever is open below them.
    if (l->total > static_cast<int64_t>(entries.size())) {
      fileItem e;
      e.path = dir;
      e.rel = rel + "/\x01cut";
      e.depth = depth;
      e.note = filesCutNote(static_cast<int64_t>(entries.size()), l->total);
      w.rows.push_back(std::move(e));
    }
  };
  walk(root, "", 0);
  // The next walk compares against this set, so a folder closed for even one walk counts as newly
  // in view when it opens again.
  fs.seen = std::set<std::string>(w.dirs.begin(), w.dirs.end());
  return w;
}

// Brings the running watches in line with the folders of the last walk: it stops those no longer
// wanted and starts the missing ones. For a remote host want stays empty, which ends the watches
// left from a local tree.
void App::followFolders(const filesWalk& w) {
  filesState& fs = side.files;
  std::vector<std::pair<std::string, std::string>> want;  // key, folder
  if (w.h && !w.h->remote()) {
    const std::string prefix = dirKey(w.h->name, "");
    for (const std::string& k : w.dirs) {
      // The keys come in walk order, starting with the root, so past the cap it is the folders
      // furthest down the tree that go unwatched.
      if (want.size() == filesWatchCap) break;
      if (std::none_of(want.begin(), want.end(), [&](const auto& p) { return p.first == k; })) {
        want.emplace_back(k, k.substr(prefix.size()));
      }
    }
  }
  std::erase_if(fs.watches, [&](const auto& kv) {
    const bool keep = std::any_of(want.begin(), want.end(), [&](const auto& p) { return p.first == kv.first; });
    // Erasing the entry would not end the task, which holds its own reference; the stop request
    // does.
    if (!keep) kv.second->stop.request_stop();
    return !keep;
  });
  for (const auto& wanted : want) {
    const std::string& key = wanted.first;
    const std::string& dir = wanted.second;
    auto it = fs.watches.find(key);
    if (it != fs.watches.end()) {
      // A watch that ended (its folder went away) starts again once the folder lists again.
      const auto l = fs.dirs.find(key);
      // The listing has to be newer than the watch's end. An older success says nothing about
      // whether the folder is back, and going by it would restart a failing watch again and again.
      const bool back = l != fs.dirs.end() && l->second && !l->second->busy && l->second->entries &&
                        l->second->err.empty() && l->second->fetched > it->second->endedAt;
      if (!it->second->ended || !back) continue;
      fs.watches.erase(it);
    }
    // The new object also serves as the watch's identity: folderChanged compares it to drop
    // reports from a watch that has been replaced.
    auto fw = std::make_shared<folderWatch>();
    fs.watches[key] = fw;
    std::weak_ptr<App> weak = weak_from_this();
    go([weak, fw, key, dir, quit = taskStop()] {
      // Joins the two ways to stop, so that the end of the app's tasks and a stop of this one
      // watch both wake the wait in Next.
      std::stop_callback chain(quit, [fw] { fw->stop.request_stop(); });
      const std::stop_token stop = fw->stop.get_token();
      auto tell = [&](bool ended) {
        if (auto self = weak.lock()) self->update([self, fw, key, ended] { self->folderChanged(key, fw, ended); });
      };
      vexa::FileWatchOptions o;
      o.HintsOnly = true;
      o.Debounce = 100ms;
      o.MaxDelay = 1s;
      auto watcher = vexa::WatchFiles(stop, dir, o);
      if (!watcher) {
        if (!stop.stop_requested()) base::Logf("dravo: watch %s: %v", dir, watcher.error());
        // A watch that could not start is reported like one that ended, so the same rule decides
        // when to try again.
        tell(true);
        return;
      }
      // What changed between the last listing and the watch's start.
      tell(false);
      while ((*watcher)->Next(stop)) tell(false);
      (*watcher)->Close();
      // Tells of an end that came by itself, such as the folder going away. After a requested stop
      // there is no one left to tell.
      if (!stop.stop_requested()) tell(true);
    });
  }
}

void App::unfollowFolders() {
  filesState& fs = side.files;
  for (auto& [k, fw] : fs.watches) fw->stop.request_stop();
  fs.watches.clear();
  // With seen empty, the next walk takes each folder as newly in view and lists it again, which
  // makes up for the time without watches.
  fs.seen.clear();
}

void App::folderChanged(const std::string& key, const std::shared_ptr<folderWatch>& fw, bool ended) {
  filesState& fs = side.files;
  auto it = fs.watches.find(key);
  // Reports come through update and may arrive after the watch was stopped or replaced, so one
  // whose watch is no longer in the map is ignored.
  if (it == fs.watches.end() || it->second != fw) return;
  if (ended) {
    fw->ended = true;
    fw->endedAt = clock().Now();
  }
  // Marks the listing and leaves the fetch to the next filesRows, which applies the gap and the
  // cap on calls.
  auto l = fs.dirs.find(key);
  if (l != fs.dirs.end() && l->second) l->second->changed = true;
}

// Keeps one watch, on the file shown now. Calling it again for the same view changes nothing while
// that watch runs; another view stops the old watch and starts its own.
void App::followShownFile(const fileViewPtr& fv) {
  filesState& fs = side.files;
  if (fs.shownWatch && fs.watched.lock() == fv) {
    // A watch that ended (the file went away) starts again once the file loads again.
    const std::shared_ptr<folderWatch>& was = fs.shownWatch;
    // An ended watch is replaced only after a load that finished later than its end and found the
    // file, or else a missing file would be watched over and over.
    if (!was->ended || fv->busy || fv->gone || fv->fetched <= was->endedAt) return;
  }
  if (fs.shownWatch) fs.shownWatch->stop.request_stop();
  auto fw = std::make_shared<folderWatch>();
  fs.shownWatch = fw;
  fs.watched = fv;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, fw, path = fv->path, quit = taskStop()] {
    std::stop_callback chain(quit, [fw] { fw->stop.request_stop(); });
    const std::stop_token stop = fw->stop.get_token();
    auto tell = [&](bool ended) {
      if (auto self = weak.lock()) self->update([self, fw, ended] { self->shownFileChanged(fw, ended); });
    };
    vexa::FileWatchOptions o;
    o.Debounce = 100ms;
    o.MaxDelay = 1s;
    auto watcher = vexa::WatchFiles(stop, path, o);
    if (!watcher) {
      if (!stop.stop_requested()) tell(true);
      return;
    }
    while ((*watcher)->Next(stop)) tell(false);
    (*watcher)->Close();
    if (!stop.stop_requested()) tell(true);
  });
}

void App::shownFileChanged(const std::shared_ptr<folderWatch>& fw, bool ended) {
  filesState& fs = side.files;
  // A late report from the watch of a file shown earlier must not make the present one stale.
  if (fs.shownWatch != fw) return;
  if (ended) {
    fw->ended = true;
    fw->endedAt = clock().Now();
  }
  // Stale: an unedited card loads the file again; edits stay, and their save asks.
  if (auto fv = fs.watched.lock()) fv->fetched = {};
}

// Marks the cached listings as changed without fetching them. The next walk lists those in view,
// and closed folders wait until they are opened.
void App::filesRefocused() {
  for (auto& [k, l] : side.files.dirs) {
    if (l) l->changed = true;
  }
}

// Looks the file up, reads it if it is small enough to show, and sorts the result into error,
// gone, large, binary or text. The caller must see to it that the host is connected and no load is
// under way; busy is set here, before the task starts, to keep a second one from starting.
void App::loadFile(const hostPtr& h, const fileViewPtr& fv, const std::string& stamp) {
  fv->busy = true;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, fv, stamp, path = fv->path, local = !h->remote()] {
    client::FSStatParams sp;
    sp.Path = path;
    auto stat = callFor<client::FSStat>(fn, *cl, "fs.stat", paramsOf(sp));
    std::optional<base::Error> err;
    std::string bytes;
    if (!stat) {
      err = stat.error();
    } else if (!stat->Exists && local) {
      // The look-up says only that the path leads to no file; opening it says why, when
      // that is no missing file (a link that leads round in a loop).
      client::FSReadParams rp;
      rp.Path = path;
      // One byte is enough, as the point is whether the file opens and not what it holds.
      rp.Max = 1;
      auto got = callFor<client::FSRead>(fn, *cl, "fs.read", paramsOf(rp));
      const int why = got ? 0 : base::ErrnoOf(got.error());
      // ENOENT and ENOTDIR are plain absence and leave the view to say that the file is gone.
      // Another cause, such as ELOOP for a link that leads round to itself, is shown as an error.
      if (why != 0 && why != ENOENT && why != ENOTDIR) err = got.error();
    } else if (stat->Exists && !stat->Dir && stat->Size <= fileShowCap) {
      client::FSReadParams rp;
      rp.Path = path;
      rp.Max = fileShowCap;
      auto got = callFor<client::FSRead>(fn, *cl, "fs.read", paramsOf(rp));
      if (got) {
        bytes = std::move(got->Data.data);
      } else {
        err = got.error();
      }
    }
    // Decoded in the task, so a large file does not hold up the UI thread.
    std::optional<std::string> utf16 = pv::FromUTF16(bytes);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, fv, stamp, err = std::move(err), stat = std::move(stat), bytes = std::move(bytes),
                  utf16 = std::move(utf16)]() mutable {
      fv->busy = false;
      // Set on failure too, or the view would stay stale and load again on each refresh.
      fv->fetched = self->clock().Now();
      fv->stamp = stamp;
      if (err) {
        fv->err = err->Message();
        return;
      }
      fv->err.clear();
      // A folder where the file used to be counts as gone, as there is no text to show.
      fv->gone = !stat->Exists || stat->Dir;
      fv->large = !fv->gone && stat->Size > fileShowCap;
      // UTF-16 text is full of zero bytes, as in "A" stored as 41 00, so text that decoded is
      // exempt from the binary check.
      fv->binary = !fv->gone && !fv->large && !utf16 && looksBinary(bytes);
      if (fv->gone || fv->large || fv->binary) return;
      // Edits may have begun while the read was under way. Both the buffer and the old hash stay,
      // so a later save still sees that the file on disk is a different one.
      if (fv->modified() || fv->edits.saving) return;
      self->showFile(*fv, bytes, std::move(utf16));
      // The card's header tells the size of the text it shows.
      lookWrote(fv->look, stat->Size);
      if (fv->look && fv->look->look) fv->look->look->mark(*self, "text shown");
    });
  });
}

// Puts loaded text into the view. The first load makes the buffer and may restore kept edits;
// later ones refill the same buffer, so whatever holds it stays attached.
void App::showFile(fileView& fv, std::string_view bytes, std::optional<std::string> utf16) {
  // Taken from the raw bytes and not the decoded text, because it is compared with the file on
  // disk.
  fv.hash = git::Hash(bytes);
  // UTF-16 text shows as text, and read-only: a save would write it back as UTF-8.
  fv.utf16 = utf16.has_value();
  const std::string_view shown = utf16 ? std::string_view(*utf16) : bytes;
  if (fv.st && fv.st->Buffer) {
    replaceText(*fv.st->Buffer, shown);
    // The replaced text is what the disk holds, so it becomes the saved state; otherwise a reload
    // would look like an unsaved edit.
    fv.st->Buffer->MarkSavedAs(shown);
    fv.st->ReadOnly = fv.utf16;
    return;
  }
  auto buf = vexa::editor::NewBuffer(shown, clock());
  buf->SetLanguage(vexa::editor::LanguageFor(fv.rel.empty() ? std::string(".") : pathBase(fv.rel)));
  fv.st = std::make_shared<vexa::editor::State>();
  fv.st->Buffer = buf;
  fv.st->ReadOnly = fv.utf16;
  // Needs the hash set above. UTF-16 text is left out, being read-only.
  if (!fv.utf16) restoreEdit("files", hostOf(fv.pane)->name, fv.path, *buf, fv.hash);
}

// Decides whether the shown file needs another look, and by which way: the text side loads it
// again through loadFile, and the preview side has its preview checked. It is cheap to call often,
// since fetched and stamp hold it back.
void App::refreshFile(const proto::Session& s, const fileViewPtr& fv, bool text) {
  const hostPtr h = hostOf(fv->pane);
  const proto::Pane* p = paneIn(s, fv->pane);
  const std::string stamp = p ? gitStamp(withGit(s, *p).Git) : std::string();
  const bool working = anyWorking(s);
  const bool editing = fv->modified() || fv->edits.saving;
  const base::MonoTime now = clock().Now();
  // Stale means not loaded yet or reset by a watch or an operation, a changed Git stamp, or an age
  // above 3 s while a pane is working.
  bool stale = fv->fetched == base::MonoTime{} || fv->stamp != stamp || (working && now - fv->fetched > 3s);
  // Back from the editor, whose save may have changed the file, the preview is checked again.
  bool fromText = false;
  if (fv->look) {
    fromText = fv->look->wasText && !text;
    fv->look->wasText = text;
  }
  if (text) {
    // A preview's re-checks also stamp the view: a text first shown after them still loads.
    if (!fv->st && fv->err.empty() && !fv->gone && !fv->large && !fv->binary) stale = true;
    // Unsaved edits and a running save block the load, so the buffer is not replaced under the
    // user. The view stays stale and loads once they are settled.
    if (!fv->busy && !editing && stale && h->cl) loadFile(h, fv, stamp);
    return;
  }
  if (fv->look && fv->look->look && fv->look->look->detected && (stale || fromText)) {
    // Noted before the check, so the refreshes that follow do not ask for it again straight away.
    fv->fetched = now;
    fv->stamp = stamp;
    checkLook(*this, fv->look);
  }
}

void dropLook(fileView& fv) {
  if (!fv.look) return;
  // Closed before it is let go, because dropping this pointer would not by itself stop work that
  // still shares the preview.
  if (fv.look->look) fv.look->look->close();
  fv.look = nullptr;
}

// Switches the session's side view to kind, making the view if there is none. A null file keeps
// the one already there, so coming back to it costs no load and loses no edits.
void App::openView(const proto::Session& s, const std::string& kind, fileViewPtr file) {
  sideView& v = side.views[s.ID];
  v.kind = kind;
  if (!file) return;
  // The preview of the file shown before lets go of its file and its background work.
  if (v.file && v.file != file) dropLook(*v.file);
  v.file = std::move(file);
}

void App::closeSide(const proto::Session* s) {
  if (s == nullptr) return;
  auto it = side.views.find(s->ID);
  // An empty kind means the side is closed already.
  if (it == side.views.end() || it->second.kind.empty()) return;
  std::weak_ptr<App> weak = weak_from_this();
  askToSave(viewTargets(it->second), [weak, id = s->ID] {
    auto self = weak.lock();
    if (!self) return;
    // Looked up again rather than kept from above: the views may have changed while the dialog was
    // open.
    auto it = self->side.views.find(id);
    if (it == self->side.views.end()) return;
    // Clears the kind but keeps the file, so the view can be shown again with the same one.
    it->second.kind.clear();
    it->second.full = false;
    if (it->second.file) dropLook(*it->second.file);
    if (self->side.focused) {
      self->side.focused = false;
      self->focusTerminal();
    }
  });
}

void App::openRow(const std::string& session, const std::string& rootPane, const fileItem& row, bool focus) {
  const proto::Session* s = sessionByID(session);
  if (s == nullptr) return;
  sideView& v = side.views[s->ID];
  // The row is already the shown file: the view is brought back as it is, and there is nothing to
  // ask, since its edits stay.
  if (v.file && v.file->path == row.path) {
    openView(*s, "files", nullptr);
    if (focus) {
      side.focusNext = true;
      ref("side-card").Focus();
    }
    return;
  }
  std::vector<editTarget> ts;
  if (v.file && v.file->modified()) ts.push_back(fileTarget(v.file));
  std::weak_ptr<App> weak = weak_from_this();
  // Takes copies of the row's path and rel, because the rows belong to one walk and may be gone
  // when the answer comes.
  askToSave(std::move(ts), [weak, session, rootPane, path = row.path, rel = row.rel, focus] {
    auto self = weak.lock();
    if (!self) return;
    const proto::Session* s = self->sessionByID(session);
    if (s == nullptr) return;
    auto fv = std::make_shared<fileView>();
    fv->pane = rootPane;
    fv->path = path;
    fv->rel = rel;
    self->openView(*s, "files", fv);
    if (focus) {
      self->side.focusNext = true;
      self->ref("side-card").Focus();
    }
  });
}

void App::filesMove(const proto::Session& s, const filesWalk& w, int d) {
  filesState& fs = side.files;
  int cur = -1;
  for (size_t i = 0; i < w.rows.size(); ++i) {
    const fileItem& r = w.rows[i];
    // The cursor is kept as a path and turned into an index here, so it stays on its entry when
    // rows come and go above it. Error rows, notes and name fields cannot hold it.
    if (r.path == fs.cursor && !r.textRow() && !r.edit) cur = static_cast<int>(i);
  }
  const int i = moveCursor(w.rows, cur, d);
  if (i < 0) return;
  const fileItem& r = w.rows[static_cast<size_t>(i)];
  fs.cursor = r.path;
  auto& place = fs.places[dirKey(w.h->name, w.root)];
  if (place) place->ScrollIntoView(i);
  auto it = side.views.find(s.ID);
  if (it == side.views.end() || it->second.kind != "files" || !it->second.file) return;
  // With a file shown, moving the cursor shows the file it lands on. Unsaved edits switch this
  // off, so stepping through the tree does not raise the save question.
  if (it->second.file->modified() || r.ent.Dir || r.textRow() || r.edit || r.path == it->second.file->path) return;
  openRow(s.ID, w.pane->ID, r, false);
}

// Returns true when the key was used. Keys that move in the tree come first, then those that act
// on the row under the cursor, then those for the side view, and last those passed on to the
// preview.
bool App::filesKey(const proto::Session& s, const filesWalk& w, ui::Modifiers mods, ui::Key key) {
  filesState& fs = side.files;
  const bool plain = mods == 0;
  const bool shift = mods == ui::ModShift;
  if (plain && (key == ui::KeyLetter('j') || key == ui::KeyDown)) return filesMove(s, w, 1), true;
  if (plain && (key == ui::KeyLetter('k') || key == ui::KeyUp)) return filesMove(s, w, -1), true;
  if (plain && key == ui::KeyHome) {
    // Without a cursor the step starts from outside the rows, so one step down serves as Home; the
    // branch below uses a step up for the end of the list.
    fs.cursor.clear();
    return filesMove(s, w, 1), true;
  }
  if ((shift && key == ui::KeyLetter('g')) || (plain && key == ui::KeyEnd)) {
    fs.cursor.clear();
    return filesMove(s, w, -1), true;
  }
  int cur = -1;
  for (size_t i = 0; i < w.rows.size(); ++i) {
    const fileItem& r = w.rows[i];
    if (r.path == fs.cursor && !r.textRow() && !r.edit) cur = static_cast<int>(i);
  }
  auto vit = side.views.find(s.ID);
  if (cur >= 0 && plain) {
    const fileItem& r = w.rows[static_cast<size_t>(cur)];
    const std::string k = dirKey(w.h->name, r.path);
    if (key == ui::KeyLetter('l') || key == ui::KeyRight) {
      if (r.ent.Dir) fs.open[k] = true;
      return true;
    }
    if (key == ui::KeyLetter('h') || key == ui::KeyLeft) {
      // The first press closes an open folder; on a closed folder or a file the cursor goes to the
      // parent.
      if (r.ent.Dir && r.open) {
        fs.open.erase(k);
      } else if (!r.parent.empty()) {
        fs.cursor = r.parent;
      }
      return true;
    }
    if (key == ui::KeySpace || key == ui::KeyEnter) {
      if (r.ent.Dir) {
        if (r.open) {
          fs.open.erase(k);
        } else {
          fs.open[k] = true;
        }
        return true;
      }
      // Enter opens the file and moves the focus to its card. Space, handled below, leaves the
      // focus in the tree and closes the side again if that file is already shown.
      if (key == ui::KeyEnter) return openRow(s.ID, w.pane->ID, r, true), true;
      const bool wasFiles = vit != side.views.end() && vit->second.kind == "files";
      if (wasFiles && vit->second.file && vit->second.file->path == r.path) return closeSide(&s), true;
      openRow(s.ID, w.pane->ID, r, false);
      // When the side was not showing files before, Space opens the file with full set.
      if (!wasFiles) side.views[s.ID].full = true;
      return true;
    }
  }
  vit = side.views.find(s.ID);
  // The keys from here on act on a shown file. Without one they are reported as unused.
  if (vit == side.views.end() || vit->second.kind != "files" || !vit->second.file) return false;
  if (plain && key == ui::KeyTab) {
    side.focusNext = true;
    ref("side-card").Focus();
    return true;
  }
  if (plain && key == ui::KeyEscape) return closeSide(&s), true;
  // The side view's key, not the preview's: before detection too, and for a file of another
  // machine, which has no preview.
  if (plain && key == ui::KeyLetter('f')) {
    vit->second.full = !vit->second.full;
    return true;
  }
  // The tree's own copies of the preview's keys, for a file it can show.
  const fileLookPtr l = vit->second.file->look ? vit->second.file->look->look : nullptr;
  if (!l || !l->detected) return false;
  const bool ctrl = mods == ui::ModCtrl;
  if (shift && (key == ui::KeyLetter('j') || key == ui::KeyDown)) return lookSeek(*this, l, 1), true;
  if (shift && (key == ui::KeyLetter('k') || key == ui::KeyUp)) return lookSeek(*this, l, -1), true;
  if ((ctrl && key == ui::KeyLetter('d')) || (plain && key == ui::KeyPageDown)) return lookHalf(*this, l, 1), true;
  if ((ctrl && key == ui::KeyLetter('u')) || (plain && key == ui::KeyPageUp)) return lookHalf(*this, l, -1), true;
  if (plain && key == ui::KeyLetter('v')) return setView(*this, l, l->view + 1), true;
  if (plain && key == ui::KeyLetter('t') && l->film) {
    l->film->strip = !l->film->strip;
    // The strip's pictures are read when it is turned on, and hiding it costs nothing.
    if (l->film->strip) readStrip(*this, l);
    return true;
  }
  return false;
}

}  // namespace dravo::app
