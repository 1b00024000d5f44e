// Closing a session that has a worktree: the check on its host, then the question of what
// removing the worktree loses, or the close at once when the check cannot tell.

#include "cmd/dravo/cockpit/worktree.h"

#include <string>
#include <utility>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"

namespace dravo::app {

namespace loc = dravo::locales;

std::optional<worktreeQuestion> worktreeAsk(const proto::WorktreeCheck* check, const std::string& name,
                                            const std::string& path) {
  // An empty check says nothing of the worktree: it counts as failed.
  if (check == nullptr || check->Path.empty() || check->Shared) return std::nullopt;
  worktreeQuestion q;
  q.title = loc::WorktreeRemoveTitle(name);
  if (check->Files > 0) {
    q.detail = loc::WorktreeRemoveDirty(check->Files, path, check->Branch);
    q.main = loc::WorktreeKeep();
    q.alt = loc::WorktreeRemoveAnyway();
    q.altDestroy = true;
    q.altRemove = q.altForce = true;
    return q;
  }
  q.detail = check->Merged ? loc::WorktreeRemoveMerged(path, check->Branch)
                           : loc::WorktreeRemoveUnmerged(path, check->Branch);
  q.main = loc::WorktreeRemove();
  q.mainRemove = true;
  q.alt = loc::WorktreeKeep();
  return q;
}

void App::askCloseWorktree(const std::string& id) {
  const proto::Session* s = sessionByID(id);
  if (s == nullptr) return;
  hostPtr h = hostOf(id);
  if (!h) h = local();
  std::shared_ptr<client::Client> cl = h->cl;
  if (!cl) return;
  const std::string name = s->DisplayName(set.SessionName);
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl, fn = method_, id, name, h] {
    proto::WorktreeCheck check;
    auto raw = fn(*cl, "worktree.check", base::json::Value(base::json::Object{{"id", id}}));
    const bool ok = raw && !raw->text.empty() && base::json::Unmarshal(raw->text, check);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, ok, check, id, name, h] {
      if (self->sessionByID(id) == nullptr) return;
      auto q = worktreeAsk(ok ? &check : nullptr, name, h->shortDir(check.Path));
      const auto end = [self, id](bool remove, bool force) {
        client::CloseParams p;
        p.ID = id;
        p.RemoveWorktree = remove;
        p.Force = force;
        self->endSession(id, p);
      };
      if (!q) {
        end(false, false);
        return;
      }
      self->confirm = {};
      self->confirm.open = true;
      self->confirm.title = q->title;
      self->confirm.detail = q->detail;
      self->confirm.action = q->main;
      self->confirm.run = [end, r = q->mainRemove, f = q->mainForce] { end(r, f); };
      self->confirm.alt = q->alt;
      self->confirm.altDestroy = q->altDestroy;
      self->confirm.altRun = [end, r = q->altRemove, f = q->altForce] { end(r, f); };
    });
  });
}

}  // namespace dravo::app
