// Sessions in a worktree of their own: the dialog that names the new branch and makes the
// session, and on closing, the check on its host, then the question of what removing the
// worktree loses, or the close at once when the check cannot tell.

#include "cmd/dravo/cockpit/worktree.h"

#include <string>
#include <utility>

#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

std::optional<worktreeQuestion> closeQuestion(const proto::WorktreeCheck* check, const std::string& name,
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

void App::newWorktreeSession() {
  hostPtr h = hostOf(selected);
  if (!h) h = local();
  if (!h->cl) {
    toast(loc::HostNotConnected(h->label()));
    return;
  }
  client::CreateParams p;
  if (const proto::Session* sel = sessionByID(selected); sel != nullptr && hostOf(sel->ID) == h) {
    p.Project = sel->Project;
    p.After = sel->ID;
    p.Dir = sel->WorkDir();
    p.Cols = sel->LeadPane().Cols;
    p.Rows = sel->LeadPane().Rows;
  }
  // "HEAD" starts the branch from the one the person is on; empty leaves it to the daemon's
  // default branch.
  if (set.WorktreeBase == "current") p.Base = "HEAD";
  wtAsk = worktreeAsk{true, "", h, std::move(p)};
}

void App::worktreeView(ui::Context& c, const palette& pal) {
  if (!wtAsk) return;
  worktreeAsk& w = *wtAsk;
  const float width = std::min(c.Size().first - 32, 420.0f);
  bool asked = false;
  // Creating runs once, out of the record; a blank branch changes nothing.
  const auto submit = [this] {
    if (!wtAsk || !wtAsk->open) return;
    const std::string branch{base::text::TrimSpace(wtAsk->branch)};
    if (branch.empty()) return;
    worktreeAsk w = std::move(*wtAsk);
    wtAsk.reset();
    w.p.Worktree = branch;
    const std::string expand = w.p.Project;
    create(w.host, std::move(w.p), expand);
    defer_([this] { focusTerminal(); });
  };
  c.Key("worktree");
  ui::DialogBase(c, &w.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pal.overlay);
    floating(panel.Column().Width(width).Padding(20).Gap(8).Radius(18).Background(pal.popover), pal)
        .Label(loc::WorktreeTitle());
    panel.Children([&] {
      oneLine(c, loc::WorktreeTitle(), 15, 600).TextColor(pal.text);
      ui::Text(c, w.p.Base == "HEAD" ? loc::WorktreeDetailCurrent() : loc::WorktreeDetailDefault())
          .FontSize(13)
          .TextColor(pal.textMuted)
          .LineHeight(1.4f);
      ui::Row(c).Margin(8, 0, 0, 0).Children([&] {
        ui::Element in = textField(c, "branch", &w.branch, loc::WorktreeBranch(), pal, 0).AutoFocus();
        capPaste(in, lineKind::name, toaster());
        // Return reaches the field between frames, with the text typed before it: the field
        // has that text, the bound value only from the next build on.
        in.OnTextKey([this, submit](const ui::TextKey& k) {
          if (k.Key != ui::KeyEnter || k.Mods != 0) return false;
          if (wtAsk) wtAsk->branch = k.Text();
          submit();
          return true;
        });
        if (sheetInput("branch", in) || in.Submitted()) asked = true;
      });
      ui::Row(c).Gap(8).Justify(ui::End).Margin(14, 0, 0, 0).Children([&] {
        if (sizedButtonAt(c, "cancel", loc::CommonCancel(), "Esc", false, 28, 8, pal, false)) w.open = false;
        if (sizedButtonAt(c, "ok", loc::WorktreeCreate(), "↵", true, 28, 8, pal, false)) asked = true;
      });
    });
  });
  if (asked) submit();
  if (!wtAsk || wtAsk->open) return;
  wtAsk.reset();
  defer_([this] { focusTerminal(); });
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
      auto q = closeQuestion(ok ? &check : nullptr, name, h->shortDir(check.Path));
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
