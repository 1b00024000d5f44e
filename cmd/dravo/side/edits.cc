// Edit targets and saving: a buffer written with the hash it was shown with, so a file changed
// behind the person's back is never overwritten silently; the conflict and the ask-to-save
// dialogs.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/jsontext.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/git/git.h"

namespace dravo::app {

namespace loc = dravo::locales;

// Gathers what a save needs from a file view. hash and edits point into the view itself, so a save
// that succeeds updates the view's own hash without looking the view up again.
editTarget App::fileTarget(const fileViewPtr& fv) {
  editTarget t;
  t.kind = "files";
  // The relative path is preferred for the name shown in dialogs; with an empty rel the full path
  // serves, so "/home/a/notes.txt" still yields "notes.txt".
  t.name = pathBase(fv->rel.empty() ? fv->path : fv->rel);
  t.pane = fv->pane;
  t.path = fv->path;
  t.hash = &fv->hash;
  if (fv->st) t.buf = fv->st->Buffer;
  t.edits = &fv->edits;
  // Weak, so a copy of these callbacks alone does not prolong the view's life; they do nothing
  // once it is gone.
  std::weak_ptr<fileView> weak = fv;
  t.reload = [weak] {
    if (auto v = weak.lock()) v->fetched = {};
  };
  // The card's header tells the file's size: the saved text's, at once.
  t.wrote = [weak](int64_t size) {
    if (auto v = weak.lock()) lookWrote(v->look, size);
  };
  // Holds the view for as long as the target exists. Without it the raw hash and edits pointers
  // could dangle while a write is under way or a dialog waits for an answer.
  t.keep = fv;
  return t;
}

// The counterpart for a changed file in a diff. Its path is relative to the root, so it is joined
// by the host that owns the pane.
editTarget App::diffTarget(const std::shared_ptr<sideFile>& sf) {
  editTarget t;
  t.kind = "changes";
  t.name = pathBase(sf->file.Path);
  t.pane = sf->pane;
  t.path = hostOf(sf->pane)->joinPath(sf->root, sf->file.Path);
  t.hash = &sf->hash;
  // Only the new side of a full diff can be edited and saved. For a patch buf stays null, and
  // saveText then reports false without writing.
  if (sf->diff && !sf->patch) t.buf = sf->diff->New;
  t.edits = &sf->edits;
  std::weak_ptr<App> app = weak_from_this();
  std::weak_ptr<sideFile> weak = sf;
  t.reload = [app, weak] {
    auto self = app.lock();
    auto f = weak.lock();
    // A fetch already running is left alone, so no second one is started beside it.
    if (self && f && !f->busy) self->fetchFile(f, "");
  };
  t.keep = sf;
  return t;
}

// A "files" view yields at most its one open file. For another kind the modified files come from
// side.changes, which is shared and not kept per view.
std::vector<editTarget> App::viewTargets(const sideView& v) {
  std::vector<editTarget> out;
  if (v.kind == "files") {
    if (v.file && v.file->modified()) out.push_back(fileTarget(v.file));
    return out;
  }
  for (const auto& [k, f] : side.changes.files) {
    if (f && f->modified()) out.push_back(diffTarget(f));
  }
  return out;
}

std::vector<editTarget> App::sessionTargets(const proto::Session& s) {
  std::vector<editTarget> out;
  auto it = side.views.find(s.ID);
  if (it != side.views.end() && it->second.file && it->second.file->modified()) out.push_back(fileTarget(it->second.file));
  for (const auto& [k, f] : side.changes.files) {
    // The changes list is not split by session, so a file counts here only if its pane belongs to
    // this session.
    if (f && f->modified() && s.PaneByID(f->pane) != nullptr) out.push_back(diffTarget(f));
  }
  return out;
}

std::vector<editTarget> App::allTargets() {
  std::vector<editTarget> out;
  for (auto& [id, v] : side.views) {
    if (v.file && v.file->modified()) out.push_back(fileTarget(v.file));
  }
  for (const auto& [k, f] : side.changes.files) {
    if (f && f->modified()) out.push_back(diffTarget(f));
  }
  return out;
}

void App::saveFocused(const sideView& v) {
  editTarget t;
  if (v.kind == "files" && v.file) {
    t = fileTarget(v.file);
  } else {
    auto it = side.changes.files.find(side.changes.focus);
    if (it == side.changes.files.end() || !it->second) return;
    t = diffTarget(it->second);
  }
  // While a write is in flight a second save is ignored; it would carry the old hash, which the
  // first write is about to replace.
  if (!t.modified() || t.edits->saving) return;
  saveText(std::move(t), false, nullptr);
}

// Saves all targets and runs then once, only if every save succeeded. With three targets and one
// failure, left goes 3, 2, 1, 0 but failed is set, so then does not run.
void App::saveTargets(std::vector<editTarget> ts, std::function<void()> then) {
  struct tally {
    size_t left = 0;
    bool failed = false;
    std::function<void()> then;
  };
  auto n = std::make_shared<tally>();
  // The full count is set before the loop because saveText may call back at once, as it does when
  // the host has no client; counting up in the loop could reach zero too early.
  n->left = ts.size();
  n->then = std::move(then);
  if (ts.empty()) {
    if (n->then) n->then();
    return;
  }
  for (auto& t : ts) {
    saveText(std::move(t), false, [n](bool ok) {
      if (!ok) n->failed = true;
      if (--n->left == 0 && !n->failed && n->then) n->then();
    });
  }
}

// Writes the buffer through the host's client in the background, then applies the result inside
// update. A conflict or a vanished file hands target and done on to a dialog, so done waits for
// the answer there.
void App::saveText(editTarget t, bool force, std::function<void(bool)> done) {
  const hostPtr h = hostOf(t.pane);
  if (!h->cl || !t.buf) {
    if (done) done(false);
    return;
  }
  client::FSWriteParams p;
  p.Path = t.path;
  p.Hash = *t.hash;
  const std::string text = bufferText(*t.buf);
  const auto size = static_cast<int64_t>(text.size());
  base::json::PutText(text, p.Text, p.Data);
  p.Force = force;
  // Remembered to notice typing during the write. If version 7 was sent and the buffer is at 8
  // when the reply comes, the buffer is not marked saved and the newer edits still count as
  // unsaved.
  const uint64_t version = t.buf->Version();
  t.edits->saving = true;
  // Files of another machine are never written from here, so never made again either.
  const bool mine = h == local();
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), t = std::move(t), version, size, mine,
      done = std::move(done)]() mutable {
    auto got = callFor<std::string>(fn, *cl, "fs.write", params);
    // The conflict is recognised by its message text, so the wording of git::ErrChanged must stay
    // contained in what fs.write reports.
    const bool changed = !got && got.error().Message().find(git::ErrChanged().Message()) != std::string::npos;
    bool gone = false;
    if (!got && mine && !changed) {
      client::FSStatParams sp;
      sp.Path = t.path;
      auto there = callFor<client::FSStat>(fn, *cl, "fs.stat", paramsOf(sp));
      // A failed stat proves nothing, so gone stays false and the original write error is shown.
      gone = there && !there->Exists;
    }
    auto self = weak.lock();
    if (!self) return;
    self->update([self, got = std::move(got), t = std::move(t), version, size, changed, gone,
                  done = std::move(done)]() mutable {
      t.edits->saving = false;
      if (!got) {
        const std::string msg = got.error().Message();
        if (changed) {
          self->askOverwrite(std::move(t), std::move(done));
          return;
        }
        if (gone) {
          self->askRecreate(std::move(t), std::move(done));
          return;
        }
        // The edits stay in the buffer, unsaved; a read-only file's refusal says why in msg.
        self->toast(loc::ViewerSaveFailed(t.name, msg));
        if (done) done(false);
        return;
      }
      *t.hash = *got;
      if (t.wrote) t.wrote(size);
      if (t.buf->Version() == version) t.buf->MarkSaved();
      if (done) done(true);
    });
  });
}

// There is one confirm slot. If a dialog is already open, the conflict becomes a toast and done
// gets false, leaving the edits in the buffer.
void App::askOverwrite(editTarget t, std::function<void(bool)> done) {
  if (confirm.open) {
    toast(loc::ViewerConflictTitle(t.name));
    if (done) done(false);
    return;
  }
  confirmation c;
  c.open = true;
  c.title = loc::ViewerConflictTitle(t.name);
  c.detail = loc::ViewerConflictDetail();
  c.action = loc::ViewerOverwrite();
  c.destroy = true;
  c.alt = loc::ViewerDiscard();
  c.altDestroy = true;
  std::weak_ptr<App> weak = weak_from_this();
  // Both buttons need the same target and callback, so the two closures share one pair.
  auto shared = std::make_shared<std::pair<editTarget, std::function<void(bool)>>>(std::move(t), std::move(done));
  c.run = [weak, shared] {
    if (auto self = weak.lock()) self->saveText(shared->first, true, shared->second);
  };
  c.altRun = [weak, shared] {
    auto self = weak.lock();
    if (!self) return;
    self->discard(shared->first);
    // Discarding counts as not saved, so a saveTargets run waiting on this file does not go on to
    // its then.
    if (shared->second) shared->second(false);
  };
  confirm = std::move(c);
}

void App::askRecreate(editTarget t, std::function<void(bool)> done) {
  if (confirm.open) {
    toast(loc::ViewerGoneTitle(t.name));
    if (done) done(false);
    return;
  }
  confirmation c;
  c.open = true;
  c.title = loc::ViewerGoneTitle(t.name);
  c.detail = loc::ViewerGoneDetail();
  c.action = loc::ViewerCreateAgain();
  std::weak_ptr<App> weak = weak_from_this();
  auto shared = std::make_shared<std::pair<editTarget, std::function<void(bool)>>>(std::move(t), std::move(done));
  c.run = [weak, shared] {
    if (auto self = weak.lock()) self->recreate(shared->first, shared->second);
  };
  confirm = std::move(c);
}

// Works in two steps: fs.create, then an ordinary unforced saveText. If the create fails, the text
// stays in the buffer and done gets false.
void App::recreate(editTarget t, std::function<void(bool)> done) {
  const hostPtr h = hostOf(t.pane);
  if (!h->cl || !t.buf) {
    if (done) done(false);
    return;
  }
  // Made empty, never over something that came meanwhile, then saved as any save is: against
  // the empty file's hash, so a file another program writes in between is not overwritten.
  client::FSCreateParams p;
  p.Path = t.path;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), t = std::move(t), done = std::move(done)]() mutable {
    auto made = fn(*cl, "fs.create", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, made = std::move(made), t = std::move(t), done = std::move(done)]() mutable {
      if (!made) {
        self->toast(loc::ViewerSaveFailed(t.name, made.error().Message()));
        if (done) done(false);
        return;
      }
      *t.hash = git::Hash("");
      self->saveText(std::move(t), false, std::move(done));
    });
  });
}

// The backup entry is found by kind, host name and path, so the kind strings set in fileTarget and
// diffTarget must match those the entries were stored under.
void App::discard(const editTarget& t) {
  if (t.buf) t.buf->MarkSaved();
  // Edits thrown away must not come back from the backup at the next start, nor after a
  // crash before the next quiet second.
  side.backup.unsaved.erase(unsavedKey(t.kind, hostOf(t.pane)->name, t.path));
  backupWrite();
  if (t.reload) t.reload();
}

void App::askToLeave(std::vector<editTarget> ts, std::function<void()> then) {
  // Taken before ts is moved away. With no targets askToSave has opened no dialog, and confirm
  // must not be altered.
  const bool asks = !ts.empty();
  askToSave(std::move(ts), std::move(then));
  // The backup cannot keep them either: that is said where the choice is made.
  if (asks && !side.backup.failed.empty()) confirm.detail += " " + loc::ViewerBackupFailed(side.backup.failed);
}

void App::askToSave(std::vector<editTarget> ts, std::function<void()> then) {
  if (ts.empty()) {
    if (then) then();
    return;
  }
  confirmation c;
  c.open = true;
  // One target is asked about by name, several by their number.
  c.title = ts.size() == 1 ? loc::ViewerSaveOne(ts.front().name) : loc::ViewerSaveMany(static_cast<int64_t>(ts.size()));
  c.detail = loc::ViewerSaveDetail();
  c.action = loc::ViewerSave();
  c.alt = loc::ViewerDontSave();
  c.altDestroy = true;
  std::weak_ptr<App> weak = weak_from_this();
  // The dialog owns the targets until it is answered, and through keep also the views they point
  // into.
  auto shared =
      std::make_shared<std::pair<std::vector<editTarget>, std::function<void()>>>(std::move(ts), std::move(then));
  c.run = [weak, shared] {
    if (auto self = weak.lock()) self->saveTargets(shared->first, shared->second);
  };
  c.altRun = [weak, shared] {
    auto self = weak.lock();
    if (!self) return;
    // Every target is discarded before then runs, so the follow-up finds no leftover edits among
    // them.
    for (const auto& t : shared->first) self->discard(t);
    if (shared->second) shared->second();
  };
  confirm = std::move(c);
}

}  // namespace dravo::app
