// The changes of the shown session: which repository and scope are shown, the fetched change
// lists cached by scope, the Changes tab with its scope switch and list, and the viewer's
// diffs of each changed file.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Before the editor's state, whose class "editor" hides the namespace in it.
#include "vexa/ui/editor/languages.h"

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/widgets.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

bool anyWorking(const proto::Session& s) {
  return std::any_of(s.Panes.begin(), s.Panes.end(), [](const proto::Pane& p) { return p.Status == "working"; });
}

// A changed file's repository path, shown as text: outside input, so control characters are
// made visible.
std::string shownPath(std::string_view p) {
  std::string out;
  for (unsigned char ch : p) {
    if (ch < 0x20 || ch == 0x7f) {
      out += '?';
    } else {
      out.push_back(static_cast<char>(ch));
    }
  }
  return out;
}

}  // namespace

std::pair<std::optional<proto::Pane>, std::optional<proto::Pane>> App::changesPanes(const proto::Session& s) const {
  const std::string focus = focusOf(s);
  const proto::Pane* p = s.PaneByID(focus);
  if (p == nullptr) return {std::nullopt, std::nullopt};
  proto::Pane here = withGit(s, *p);
  if (here.Turn) return {here, here};
  const proto::Pane* turn = nullptr;
  for (const auto& o : s.Panes) {
    if (o.Turn && (turn == nullptr || o.Turn->At > turn->Turn->At)) turn = &o;
  }
  if (turn == nullptr) return {here, std::nullopt};
  return {here, withGit(s, *turn)};
}

changesFrame& App::changesFrameOf(ui::Context& c, const proto::Session& s) {
  if (side.cf) return *side.cf;
  side.cf = std::make_shared<changesFrame>();
  changesFrame& f = *side.cf;
  changesState& ch = side.changes;
  if (!set.GitStatus) {
    f.title = loc::ChangesGitOff();
    f.detail = loc::ChangesGitOffDetail();
    return f;
  }
  auto [here, turn] = changesPanes(s);
  if (!here || (!here->Git && !turn)) {
    f.title = loc::ChangesNoRepo();
    f.detail = loc::ChangesNoRepoDetail();
    return f;
  }
  if (turn) {
    f.bases.push_back("turn");
    f.labels.push_back(loc::ChangesTurn());
    f.tips.push_back(loc::ChangesTurnTip());
  }
  if (here->Git) {
    f.bases.push_back("head");
    f.labels.push_back(loc::ChangesUncommitted());
    f.tips.push_back(loc::ChangesUncommittedTip());
    if (!here->Git->Default.empty()) {
      f.bases.push_back("branch");
      f.labels.push_back(loc::ChangesBranch());
      f.tips.push_back(loc::ChangesBranchTip(here->Git->Default));
    }
  }
  if (std::find(f.bases.begin(), f.bases.end(), ch.base) == f.bases.end()) ch.base = f.bases.front();
  const bool isTurn = ch.base == "turn";
  f.pane = isTurn ? turn : here;
  const proto::Pane& pane = *f.pane;
  if (isTurn && pane.Turn) {
    f.scope = pane.Turn->Root + "|" + pane.Turn->Tree + "|turn";
  } else if (pane.Git) {
    f.scope = pane.Git->Root + "|" + ch.base;
  } else {
    f.scope = pane.ID + "|" + ch.base;
  }
  f.stamp = gitStamp(pane.Git);
  if (isTurn && pane.Turn) f.stamp += "|" + pane.Turn->Tree;
  const bool working = anyWorking(s);
  const base::MonoTime now = clock().Now();
  const bool stale = f.scope != ch.scope || f.stamp != ch.stamp || (working && now - ch.fetched > 5s);
  if (stale && !ch.busy && hostOf(pane.ID)->cl) fetchChanges(f.scope, f.stamp, pane.ID, ch.base);
  if (working) c.After(5s);
  if (f.scope != ch.shown) {
    ch.shown = f.scope;
    ch.switched = now;
  }
  if (ch.scope == f.scope && ch.res) {
    f.list = ch.res;
  } else if (auto it = ch.lists.find(f.scope); it != ch.lists.end()) {
    f.list = it->second;
  } else if (ch.res && now - ch.switched < 400ms) {
    f.list = ch.res;
    f.held = true;
    c.After(400ms - (now - ch.switched));
  }
  return f;
}

void App::fetchChanges(const std::string& scope, const std::string& stamp, const std::string& pane,
                       const std::string& base) {
  changesState& ch = side.changes;
  ch.busy = true;
  ch.since = clock().Now();
  if (scope != ch.scope) ch.err.clear();
  const hostPtr h = hostOf(pane);
  if (!h->cl) {
    ch.busy = false;
    return;
  }
  client::GitParams p;
  p.Pane = pane;
  p.Base = base;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), scope, stamp] {
    auto got = callFor<proto::GitChanges>(fn, *cl, "git.changes", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, got = std::move(got), scope, stamp]() mutable {
      changesState& ch = self->side.changes;
      ch.busy = false;
      ch.fetched = self->clock().Now();
      ch.scope = scope;
      ch.stamp = stamp;
      if (!got) {
        ch.res = nullptr;
        ch.err = got.error().Message();
        ch.lists.erase(scope);
        return;
      }
      ch.res = std::make_shared<proto::GitChanges>(std::move(*got));
      ch.err.clear();
      if (ch.lists.size() > changesCacheCap) ch.lists.clear();
      ch.lists[scope] = ch.res;
    });
  });
}

bool App::changesNone(ui::Context& c, const palette& pal, const changesFrame& f) {
  if (!f.title.empty()) {
    emptyBlock(c, pal, &branchIcon(), f.title, f.detail, false, nullptr);
    return true;
  }
  const changesState& ch = side.changes;
  if (f.list) {
    if (!f.list->Files.empty()) return false;
    if (f.held) return true;
    const std::string detail = ch.base == "turn"   ? loc::ChangesNoneTurn()
                               : ch.base == "head" ? loc::ChangesNoneUncommitted()
                                                   : loc::ChangesNoneBranch(f.list->BaseName);
    emptyBlock(c, pal, &branchIcon(), loc::ChangesNone(), detail, false, nullptr);
    return true;
  }
  if (!ch.err.empty() && !ch.busy && ch.scope == f.scope) {
    emptyBlock(c, pal, nullptr, loc::ChangesCantRead(), ch.err, false, nullptr);
    return true;
  }
  const base::Duration since = clock().Now() - ch.switched;
  if (since < 250ms) {
    c.After(260ms - since);
    return true;
  }
  ui::Column(c).Grow(1).Justify(ui::Center).AlignItems(ui::Center).Children([&] { ui::Spinner(c); });
  return true;
}

void App::changesSide(ui::Context& c, const palette& pal, const proto::Session& s) {
  changesFrame& f = changesFrameOf(c, s);
  if (!f.title.empty()) {
    emptyBlock(c, pal, nullptr, f.title, f.detail, false, nullptr);
    return;
  }
  changesState& ch = side.changes;
  c.Key("bases");
  ui::Column(c).Shrink(0).Padding(0, 12, 6, 12).Gap(6).AlignItems(ui::Stretch).Children([&] {
    if (f.bases.size() > 1) {
      c.Key("base");
      ui::Row(c).Gap(2).Children([&] {
        for (size_t i = 0; i < f.bases.size(); ++i) {
          const std::string id = f.bases[i];
          c.Key("base-" + id);
          ui::Element b = ui::ButtonBase(c).Height(24).Padding(0, 8).Radius(6).Grow(1).Justify(ui::Center).Label(f.labels[i]);
          ui::Tooltip(b, f.tips[i]);
          if (id == ch.base) {
            b.Background(pal.rowSelected);
            chosen(b, pal);
          } else if (b.Hovered()) {
            b.Background(pal.rowHover);
          }
          b.Children([&] { oneLine(c, f.labels[i], 12, 500).TextColor(id == ch.base ? pal.text : pal.textMuted); });
          if (b.Clicked()) ch.base = id;
        }
      });
    }
    ui::Row(c).Height(28).Gap(8).AlignItems(ui::Center).Children([&] {
      if (f.list && !f.list->Files.empty()) {
        int added = 0, removed = 0;
        for (const auto& g : f.list->Files) {
          added += g.Added;
          removed += g.Removed;
        }
        oneLine(c, loc::ChangesFiles(static_cast<int64_t>(f.list->Files.size())), 12, 400).TextColor(pal.textMuted).Shrink(0);
        oneLine(c, "+" + std::to_string(added), 12.5f, 400).TextColor(pal.onDone).Shrink(0);
        oneLine(c, "-" + std::to_string(removed), 12.5f, 400).TextColor(pal.dangerText).Shrink(0);
        if (ch.base == "branch" && !f.list->BaseName.empty()) {
          oneLine(c, loc::ChangesSince(f.list->BaseName), 12, 400).TextColor(pal.textFaint).MinWidth(0);
        }
        ui::Spacer(c);
        auto it = side.views.find(s.ID);
        if (it == side.views.end() || it->second.kind != "changes") {
          iconButton(c, "show-diffs", diffIcon(), loc::ChangesShowDiffs(), pal, [this, id = s.ID] {
            if (const proto::Session* now = sessionByID(id)) {
              openView(*now, "changes", nullptr);
              focusViewer();
            }
          });
        }
      } else {
        const auto at = std::find(f.bases.begin(), f.bases.end(), ch.base) - f.bases.begin();
        const std::string tip = f.tips[static_cast<size_t>(at)];
        ui::Element t = oneLine(c, tip, 12, 400).TextColor(pal.textFaint).MinWidth(0);
        ui::Tooltip(t, tip);
      }
    });
  });
  if (changesNone(c, pal, f)) return;
  c.Key("tree-" + f.scope);
  ui::Element col = ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch);
  col.Opacity(col.AnimateTo("held", f.held ? 0.55f : 1.0f, ui::Animation{}));
  col.Children([&] {
    c.Key("changed");
    ui::Scroll(c).Grow(1).MinHeight(0).Padding(0, 10, 16, 10).Children([&] {
      for (const auto& g : f.list->Files) {
        c.Key(g.Path);
        ui::Element r = treeRow(c, pal, 0, false);
        ui::Tooltip(r, shownPath(g.Path));
        if (r.Clicked()) {
          side.changes.collapsed.erase(f.scope + "|" + g.Path);
          openView(s, "changes", nullptr);
          focusViewer();
        }
        r.Children([&] {
          ui::Icon(c, fileIconImage(pathBase(g.Path), false, false)).Size(14, 14).TextColor(pal.textFaint).Shrink(0);
          oneLine(c, shownPath(g.Path), 13, 400).TextColor(pal.text).MinWidth(0).Grow(1);
          if (!g.Binary) {
            oneLine(c, "+" + std::to_string(g.Added), 11.5f, 400).TextColor(pal.onDone).Shrink(0);
            oneLine(c, "-" + std::to_string(g.Removed), 11.5f, 400).TextColor(pal.dangerText).Shrink(0);
          }
        });
      }
    });
  });
}

void App::loadDiff(const hostPtr& h, const std::shared_ptr<sideFile>& f, const std::string& pane,
                   const std::string& base) {
  f->busy = true;
  client::GitParams p;
  p.Pane = pane;
  p.Base = base;
  p.Path = f->file.Path;
  p.OldPath = f->file.OldPath;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), f] {
    auto got = callFor<proto::GitText>(fn, *cl, "git.file", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, got = std::move(got), f]() mutable {
      f->busy = false;
      if (!got) {
        f->err = got.error().Message();
        return;
      }
      f->err.clear();
      f->binary = got->Binary;
      f->large = got->Large;
      f->hash = got->Hash;
      if (f->binary || f->large) return;
      const auto* lang = vexa::editor::LanguageFor(pathBase(f->file.Path));
      if (!f->diff) f->diff = std::make_shared<vexa::editor::DiffState>();
      f->diff->Old = vexa::editor::NewBuffer(got->Old, self->clock());
      f->diff->Old->SetLanguage(lang);
      f->diff->New = vexa::editor::NewBuffer(got->New, self->clock());
      f->diff->New->SetLanguage(lang);
    });
  });
}

void App::changesViewer(ui::Context& c, const palette& pal, const proto::Session& s, float) {
  changesFrame& f = changesFrameOf(c, s);
  std::string title = loc::SideChanges();
  if (f.pane && f.pane->Git) title = pathBase(f.pane->Git->Root);
  viewerHeader(c, pal, s, diffIcon(), title, false, nullptr, nullptr);
  if (changesNone(c, pal, f)) return;
  const hostPtr h = hostOf(f.pane->ID);
  changesState& ch = side.changes;
  c.Key("diffs-" + f.scope);
  ui::Scroll(c).Grow(1).MinHeight(0).Padding(0, 8, 16, 8).Children([&] {
    for (const auto& g : f.list->Files) {
      const std::string key = f.scope + "|" + g.Path;
      auto& slot = ch.files[key];
      if (!slot) slot = std::make_shared<sideFile>();
      std::shared_ptr<sideFile> sf = slot;
      if (sf->file != g) {
        sf->file = g;
        sf->stamp.clear();
      }
      sf->key = key;
      const bool open = !ch.collapsed.contains(key);
      if (open && !sf->busy && sf->stamp != f.stamp && h->cl) {
        sf->stamp = f.stamp;
        loadDiff(h, sf, f.pane->ID, ch.base);
      }
      c.Key("file-" + g.Path);
      ui::Column(c).Shrink(0).AlignItems(ui::Stretch).Children([&] {
        c.Key("fhdr");
        ui::Element r = ui::Row(c).Height(32).Shrink(0).Padding(0, 8).Gap(6).AlignItems(ui::Center).Radius(6);
        if (r.Hovered()) r.Background(pal.rowHover);
        if (r.Clicked()) {
          if (open) {
            ch.collapsed[key] = true;
          } else {
            ch.collapsed.erase(key);
          }
        }
        r.Children([&] {
          c.Key("chev");
          ui::Element chev = ui::Icon(c, chevronIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
          chev.Rotate(chev.AnimateTo("turn", open ? 90 : 0, ui::Snappy));
          oneLine(c, shownPath(g.Path), 13, 500).TextColor(pal.text).MinWidth(0).Grow(1);
          if (!g.Binary) {
            oneLine(c, "+" + std::to_string(g.Added), 12, 400).TextColor(pal.onDone).Shrink(0);
            oneLine(c, "-" + std::to_string(g.Removed), 12, 400).TextColor(pal.dangerText).Shrink(0);
          }
          if (!h->remote() && g.Status != "deleted" && f.pane->Git) {
            const std::string full = h->joinPath(f.pane->Git->Root, g.Path);
            iconButton(c, "open", openFileIcon(), loc::ChangesOpenFile(), pal,
                       [this, full] { openPath(*this, full, openFrom::pane); });
          }
        });
        if (!open) return;
        if (g.Binary || sf->binary) {
          oneLine(c, loc::ChangesBinary(), 12, 400).TextColor(pal.textFaint).Padding(6, 28);
        } else if (sf->large) {
          oneLine(c, loc::ChangesTooLarge(), 12, 400).TextColor(pal.textFaint).Padding(6, 28);
        } else if (!sf->err.empty() && !sf->diff) {
          oneLine(c, sf->err, 12, 400).TextColor(pal.dangerText).Padding(6, 28);
        } else if (!sf->diff) {
          ui::Row(c).Padding(6, 28).Children([&] { ui::Spinner(c); });
        } else {
          vexa::editor::DiffState& d = *sf->diff;
          d.Layout = vexa::editor::DiffUnified;
          d.FitContent = true;
          d.Font.Family = set.FontFamily.empty() ? "monospace" : set.FontFamily;
          d.Font.Size = std::max(10.0f, set.FontSize - 1);
          c.Key("diff");
          vexa::editor::DiffView(c, d).Shrink(0);
        }
      });
    }
  });
}

}  // namespace dravo::app
