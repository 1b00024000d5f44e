// The files panel's operations: the inline create and rename, what a rename moves, and
// deleting (the Trash here, for good elsewhere).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "vexa/modules.h"

namespace dravo::app {

namespace loc = dravo::locales;

// Carries a name typed in the tree, or a delete confirmed in a dialog, through to the disk and
// then brings the panel's state in line. startEdit records in side.files.edit where the name
// belongs, and commitName takes that record, builds the target path and sends fs.create or
// fs.rename. Calls to the host run in a task that holds the app weakly, and their results return
// through update. Success raises side.files.gen, which makes the cached listings stale, so the
// next walk of the tree lists the folders again.
void App::startEdit(const proto::Session& s, const std::string& op, const fileItem* row) {
  auto [pane, root] = filesRoot(s);
  if (!pane || root.empty()) return;
  auto e = std::make_shared<nameEdit>();
  e->op = op;
  e->session = s.ID;
  e->pane = pane->ID;
  e->host = hostOf(pane->ID)->name;
  if (row == nullptr) {
    // With no row the new entry goes into the root itself, and rel stays empty.
    e->dir = root;
  } else if (op == "rename") {
    e->dir = row->parent;
    e->rel = row->parentRel;
    e->path = row->path;
    e->oldRel = row->rel;
    e->dirEnt = row->ent.Dir;
    e->name = row->ent.Name;
  } else if (row->ent.Dir) {
    // A folder row takes the new entry inside it, while a file row, below, takes it beside itself.
    e->dir = row->path;
    e->rel = row->rel;
  } else {
    e->dir = row->parent;
    e->rel = row->parentRel;
  }
  // The tree puts the name field among the children of an open folder, so a closed one has to be
  // opened for the field to show.
  if (op != "rename") side.files.open[dirKey(e->host, e->dir)] = true;
  side.files.edit = std::move(e);
}

void App::commitName() {
  // Taken out before the checks, so the field closes however the commit ends, and a second commit
  // finds nothing to do.
  std::shared_ptr<nameEdit> e = std::move(side.files.edit);
  side.files.edit = nullptr;
  if (!e) return;
  const std::string name(base::text::TrimSpace(e->name));
  if (name.empty()) return;
  const bool rename = e->op == "rename";
  if (rename && name == pathBase(e->oldRel)) return;
  auto parts = nameParts(name, rename);
  if (!parts) {
    toast(loc::FilesBadName(name));
    return;
  }
  const hostPtr h = hostOf(e->pane);
  if (!h->cl) return;
  std::string to = e->dir;
  std::string rel = e->rel;
  // Several parts make a nested target: with rel "src" and the parts "a" and "b.txt", rel becomes
  // "src/a/b.txt" and to grows in step with the host's own separator.
  for (const auto& p : *parts) {
    to = h->joinPath(to, p);
    rel = rel.empty() ? p : rel + "/" + p;
  }
  std::string method;
  base::json::Value params;
  if (rename) {
    client::FSRenameParams p;
    p.From = e->path;
    p.To = to;
    method = "fs.rename";
    params = paramsOf(p);
  } else {
    client::FSCreateParams p;
    p.Path = to;
    p.Dir = e->op == "folder";
    method = "fs.create";
    params = paramsOf(p);
  }
  std::weak_ptr<App> weak = weak_from_this();
  // The call is made before weak is locked, so a slow host does not keep the app alive.
  go([weak, cl = h->cl, fn = method_, method, params = std::move(params), e, h, to, rel, name] {
    auto got = fn(*cl, method, params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, got = std::move(got), e, h, to, rel, name] {
      if (!got) {
        self->toast(e->op == "rename" ? loc::FilesRenameFailed(pathBase(e->oldRel), got.error().Message())
                                      : loc::FilesCreateFailed(name, got.error().Message()));
        return;
      }
      self->side.files.gen++;
      if (e->op == "folder") {
        self->side.files.open[dirKey(h->name, to)] = true;
      } else if (e->op == "rename") {
        self->renamed(h, e->path, to, e->oldRel, rel);
      } else if (const proto::Session* s = self->sessionByID(e->session)) {
        // A new file is opened at once. It takes the place of the file shown now, so unsaved edits
        // there are asked about first.
        std::vector<editTarget> ts;
        auto it = self->side.views.find(s->ID);
        if (it != self->side.views.end() && it->second.file && it->second.file->modified()) {
          ts.push_back(self->fileTarget(it->second.file));
        }
        std::weak_ptr<App> weak = self;
        self->askToSave(std::move(ts), [weak, e, to, rel] {
          auto self = weak.lock();
          if (!self) return;
          // Looked up again because the session may have closed while the dialog was open.
          const proto::Session* s = self->sessionByID(e->session);
          if (s == nullptr) return;
          auto fv = std::make_shared<fileView>();
          fv->pane = e->pane;
          fv->path = to;
          fv->rel = rel;
          self->openView(*s, "files", fv);
          self->side.focusNext = true;
          self->ref("side-card").Focus();
        });
      }
    });
  });
}

// Moves what the app remembers by path after a rename, covering the renamed entry and, for a
// folder, what lies in it: shown files, and the open folders of the tree. Without this the view
// would go on using a path that is gone, and the renamed folder would appear closed.
void App::renamed(const hostPtr& h, const std::string& from, const std::string& to, const std::string& fromRel,
                  const std::string& toRel) {
  for (auto& [id, v] : side.views) {
    if (!v.file || hostOf(v.file->pane) != h) continue;
    auto moved = movedPath(v.file->path, from, to);
    if (!moved) continue;
    v.file->path = *moved;
    // The preview read the old path: the next showing opens one of the new.
    dropLook(*v.file);
    const std::string& r = v.file->rel;
    // Swaps the front of the relative path: renaming "src" to "lib" turns "src/a.cc" into "lib" +
    // "/a.cc".
    v.file->rel = toRel + (r.starts_with(fromRel) ? r.substr(fromRel.size()) : r);
  }
  const std::string prefix = dirKey(h->name, "");
  // Built anew since a map's keys cannot be changed in place. Folders of other hosts, and those
  // outside the rename, keep their keys.
  std::map<std::string, bool> open;
  for (const auto& [k, on] : side.files.open) {
    if (!k.starts_with(prefix)) {
      open[k] = on;
      continue;
    }
    auto moved = movedPath(std::string_view(k).substr(prefix.size()), from, to);
    open[moved ? dirKey(h->name, *moved) : k] = on;
  }
  side.files.open = std::move(open);
}

void App::askDelete(const std::string& pane, const fileItem& row) {
  const hostPtr h = hostOf(pane);
  confirmation c;
  c.open = true;
  c.destroy = true;
  const std::string name = row.ent.Name;
  c.title = row.ent.Dir ? loc::FilesDeleteFolderTitle(name) : loc::FilesDeleteFileTitle(name);
  if (h->remote()) {
    c.detail = loc::FilesDeleteForGoodDetail();
    c.action = loc::FilesDelete();
  } else {
    c.detail = loc::FilesDeleteTrashDetail();
    c.action = loc::FilesMoveToTrash();
  }
  std::weak_ptr<App> weak = weak_from_this();
  // Holds a copy of the row, as the tree's rows are made afresh while the dialog waits.
  c.run = [weak, h, row] {
    if (auto self = weak.lock()) self->deleteEntry(h, row);
  };
  confirm = std::move(c);
}

void App::deleteEntry(const hostPtr& h, const fileItem& row) {
  // Only a remote delete needs the connection; the Trash works without it.
  if (h->remote() && !h->cl) return;
  std::weak_ptr<App> weak = weak_from_this();
  auto done = [weak, h, row](base::Status st) {
    auto self = weak.lock();
    if (!self) return;
    if (!st) {
      self->toast(loc::FilesDeleteFailed(row.ent.Name, st.error().Message()));
      return;
    }
    self->side.files.gen++;
    for (auto& [id, v] : self->side.views) {
      // An empty fetched time makes a shown file stale if it was the deleted entry or lay inside
      // it, so its next refresh looks at the disk again.
      if (v.file && self->hostOf(v.file->pane) == h && withinDir(v.file->path, row.path)) v.file->fetched = {};
    }
  };
  if (!h->remote()) {
    // The Trash is the desktop's, reached on the UI thread.
    const base::Status st = trashItem ? trashItem(row.path) : vexa::Shell().TrashItem(row.path);
    done(st);
    return;
  }
  client::FSDeleteParams p;
  p.Path = row.path;
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), done] {
    auto got = fn(*cl, "fs.delete", params);
    auto self = weak.lock();
    if (!self) return;
    // A status made this way means success; it is replaced only when the call failed.
    base::Status st;
    if (!got) st = base::Err(got.error());
    self->update([done, st] { done(st); });
  });
}

}  // namespace dravo::app
