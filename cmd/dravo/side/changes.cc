// The changes of the shown session: which repository and scope are shown, the fetched change
// lists cached by scope, the Changes tab with its scope switch and its tree, and the viewer's
// list of changed files with their diffs: loads, folding, diff options, the hunk actions and
// the write-back of a reverted hunk.

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Before the editor's state, whose class "editor" hides the namespace in it.
#include "vexa/ui/editor/languages.h"

#include "base/jsontext.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/side/fileicon.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/editor/patch.h"
#include "vexa/ui/list.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// One working pane of the session is enough, shown or not. changesFrameOf then refetches the list
// on a timer, and diffOptions withholds the hunk actions.
bool anyWorking(const proto::Session& s) {
  return std::any_of(s.Panes.begin(), s.Panes.end(), [](const proto::Pane& p) { return p.Status == "working"; });
}

// A changed file's repository path, shown as text: outside input, so control characters are
// made visible.
std::string shownPath(std::string_view p) {
  // Goes byte by byte, so bytes from 0x80 up pass untouched and multi-byte characters stay whole;
  // "a\nb" becomes "a?b". The result is for display only: keys, requests and opened paths use the
  // raw path.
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

// A submodule's move as git words it, with one id where a side has no commit.
std::string subprojectNote(const std::string& from, const std::string& to) {
  // An added submodule has no old commit and shows the new one; a removed one shows the old.
  if (from.empty() || to.empty()) return "Subproject commit " + (from.empty() ? to : from);
  return "Subproject commit " + from + " \u2192 " + to;
}

}  // namespace

// Returns the pane that answers for the git bases, then the pane that answers for the turn. The
// focused pane serves as both when it has a turn; otherwise the turn comes from the pane whose
// turn is latest, the first listed winning a tie. Both are empty when the focus names no pane of
// the session.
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

// Builds the record once and then hands out the same one, so the Changes tab and the viewer agree
// on scope, list and rows. A non-empty title means there is nothing to list, and callers must stop
// there. Building it may also start a fetch and ask for later frames.
changesFrame& App::changesFrameOf(ui::Context& c, const proto::Session& s) {
  if (side.cf) return *side.cf;
  // Stored before it is filled, so the early returns below leave a cached record too.
  side.cf = std::make_shared<changesFrame>();
  changesFrame& f = *side.cf;
  changesState& ch = side.changes;
  if (!set.GitStatus) {
    f.title = loc::ChangesGitOff();
    f.detail = loc::ChangesGitOffDetail();
    return f;
  }
  auto [here, turn] = changesPanes(s);
  // A focused pane outside any repository is still enough when some pane of the session has a turn
  // to show.
  if (!here || (!here->Git && !turn)) {
    f.title = loc::ChangesNoRepo();
    f.detail = loc::ChangesNoRepoDetail();
    return f;
  }
  // bases, labels and tips run in parallel: changesSide finds the tip by the index of the base.
  // The check above guarantees a turn or a repository, so at least one base is pushed.
  if (turn) {
    f.bases.push_back("turn");
    f.labels.push_back(loc::ChangesTurn());
    f.tips.push_back(loc::ChangesTurnTip());
  }
  if (here->Git) {
    f.bases.push_back("head");
    f.labels.push_back(loc::ChangesUncommitted());
    f.tips.push_back(loc::ChangesUncommittedTip());
    // Without a known default branch there is nothing to compare the branch with, so the choice is
    // not offered.
    if (!here->Git->Default.empty()) {
      f.bases.push_back("branch");
      f.labels.push_back(loc::ChangesBranch());
      f.tips.push_back(loc::ChangesBranchTip(here->Git->Default));
    }
  }
  // The base is shared by all sessions, so the one picked earlier may not exist here. With
  // "branch" picked and only "turn" and "head" offered, it falls back to "turn".
  if (std::find(f.bases.begin(), f.bases.end(), ch.base) == f.bases.end()) ch.base = f.bases.front();
  const bool isTurn = ch.base == "turn";
  f.pane = isTurn ? turn : here;
  const proto::Pane& pane = *f.pane;
  // The scope keys the cached lists, scroll places, folded files and side files. A git scope is
  // root and base, such as "/w/app|head", so panes in one repository share it; a turn scope also
  // holds the tree, so a turn with another tree starts with fresh state.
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
  // A list is refetched when its scope or stamp differs from the last answer, and, while a pane
  // works, once it is more than 5 s old even if the stamp stood still.
  const bool stale = f.scope != ch.scope || f.stamp != ch.stamp || (working && now - ch.fetched > 5s);
  // Only one list request runs at a time. If the scope changes meanwhile, the answer is stored
  // under its own scope, and the next record built finds it stale and asks again.
  if (stale && !ch.busy && hostOf(pane.ID)->cl) fetchChanges(f.scope, f.stamp, pane.ID, ch.base);
  // The age check above runs only when a frame is built, so one is asked for even if nothing else
  // redraws.
  if (working) c.After(5s);
  // Both the 400 ms hold of the old list below and the delay of the spinner in changesNone count
  // from this moment.
  if (f.scope != ch.shown) {
    ch.shown = f.scope;
    ch.switched = now;
  }
  // The last answer is used when it is for this scope, then the cached list of the scope. Failing
  // both, the previous scope's list stays up, marked held, for 400 ms after the switch: 150 ms in,
  // a frame is asked for in 250 ms. After that the list is null and changesNone takes over.
  if (ch.scope == f.scope && ch.res) {
    f.list = ch.res;
  } else if (auto it = ch.lists.find(f.scope); it != ch.lists.end()) {
    f.list = it->second;
  } else if (ch.res && now - ch.switched < 400ms) {
    f.list = ch.res;
    f.held = true;
    c.After(400ms - (now - ch.switched));
  }
  // Rows and scroll state are set only while the viewer shows the changes. The tree reads a null
  // ls as "no list to scroll" and opens the viewer instead.
  auto v = side.views.find(s.ID);
  if (f.list && !f.list->Files.empty() && v != side.views.end() && v->second.kind == "changes") {
    auto& place = ch.places[f.scope];
    if (!place) place = std::make_shared<ui::ListState>();
    f.ls = place;
    changeRows(f);
  }
  return f;
}

// Flattens the files into list rows: a header each, followed by a diff row when the file is open.
// heads maps a file to its header's row. With three files and only the first open, the rows are
// header 0, diff 0, header 1, header 2, and heads is 0, 2, 3.
void App::changeRows(changesFrame& f) {
  const auto& list = f.list->Files;
  f.rows.clear();
  f.heads.assign(list.size(), 0);
  for (size_t j = 0; j < list.size(); ++j) {
    const std::string key = f.scope + "|" + list[j].Path;
    f.heads[j] = static_cast<int>(f.rows.size());
    f.rows.push_back(changeRow{static_cast<int>(j), false});
    // A file gets its diff row only once syncFiles has made its side file, which is why
    // changesViewer lays the rows out again after that call.
    if (side.changes.files.contains(key) && !collapsedFile(key, list[j]))
      f.rows.push_back(changeRow{static_cast<int>(j), true});
  }
}

// The call itself is made in the function given to go, and its answer is applied in the one given
// to update. The caller checks busy first; this method only sets it.
void App::fetchChanges(const std::string& scope, const std::string& stamp, const std::string& pane,
                       const std::string& base) {
  changesState& ch = side.changes;
  ch.busy = true;
  ch.since = clock().Now();
  // An error of another scope must not show under this one. For the same scope it stays until the
  // answer replaces it.
  if (scope != ch.scope) ch.err.clear();
  const hostPtr h = hostOf(pane);
  if (!h->cl) {
    ch.busy = false;
    return;
  }
  client::GitParams p;
  p.Pane = pane;
  p.Base = base;
  // The request does not keep the app alive: an answer that arrives after the app is gone is
  // dropped.
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), scope, stamp] {
    auto got = callFor<proto::GitChanges>(fn, *cl, "git.changes", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, got = std::move(got), scope, stamp]() mutable {
      changesState& ch = self->side.changes;
      // Time, scope and stamp are recorded before the result is looked at. A failure therefore
      // counts as an answer too, and changesFrameOf does not ask again on every frame.
      ch.busy = false;
      ch.fetched = self->clock().Now();
      ch.scope = scope;
      ch.stamp = stamp;
      if (!got) {
        ch.res = nullptr;
        ch.err = got.error().Message();
        // With the cached list gone as well, changesFrameOf finds no list for the scope and
        // changesNone can show the error in place of outdated files.
        ch.lists.erase(scope);
        return;
      }
      ch.res = std::make_shared<proto::GitChanges>(std::move(*got));
      ch.err.clear();
      // The whole cache is emptied rather than its oldest entry, so it holds at most
      // changesCacheCap + 1 lists. The shown list survives, since ch.res holds it too.
      if (ch.lists.size() > changesCacheCap) ch.lists.clear();
      ch.lists[scope] = ch.res;
    });
  });
}

// Draws whatever stands in for the list and returns true. False means f.list is set and has files,
// which the callers rely on when they dereference it afterwards.
bool App::changesNone(ui::Context& c, const palette& pal, const changesFrame& f) {
  if (!f.title.empty()) {
    emptyBlock(c, pal, &branchIcon(), f.title, f.detail, false, nullptr);
    return true;
  }
  const changesState& ch = side.changes;
  if (f.list) {
    if (!f.list->Files.empty()) return false;
    // A held list belongs to the previous scope, so its being empty says nothing about this one;
    // the space stays blank until the answer or the end of the hold.
    if (f.held) return true;
    const std::string detail = ch.base == "turn"   ? loc::ChangesNoneTurn()
                               : ch.base == "head" ? loc::ChangesNoneUncommitted()
                                                   : loc::ChangesNoneBranch(f.list->BaseName);
    emptyBlock(c, pal, &branchIcon(), loc::ChangesNone(), detail, false, nullptr);
    return true;
  }
  // Shown only when the failure is this scope's and no new request runs; during a retry the
  // spinner is drawn instead.
  if (!ch.err.empty() && !ch.busy && ch.scope == f.scope) {
    emptyBlock(c, pal, nullptr, loc::ChangesCantRead(), ch.err, false, nullptr);
    return true;
  }
  // Nothing is drawn for the first 250 ms after a switch, so a quick answer brings no flash of a
  // spinner. The frame is asked for 10 ms past the limit so that it lands beyond it: 100 ms in, it
  // comes after 160 ms.
  const base::Duration since = clock().Now() - ch.switched;
  if (since < 250ms) {
    c.After(260ms - since);
    return true;
  }
  ui::Column(c).Grow(1).Justify(ui::Center).AlignItems(ui::Center).Children([&] { ui::Spinner(c); });
  return true;
}

// The scope switch is drawn before changesNone is asked, so another base can still be picked while
// this one is empty, loading or failed.
void App::changesSide(ui::Context& c, const palette& pal, const proto::Session& s) {
  changesFrame& f = changesFrameOf(c, s);
  if (!f.title.empty()) {
    emptyBlock(c, pal, nullptr, f.title, f.detail, false, nullptr);
    return;
  }
  changesState& ch = side.changes;
  c.Key("bases");
  ui::Column(c).Shrink(0).Padding(0, 12, 6, 12).Gap(6).AlignItems(ui::Stretch).Children([&] {
    // The switch works on ch.base directly; the next record built checks the value and derives the
    // scope from it.
    if (f.bases.size() > 1) segmentedIn(c, pal, "base", &ch.base, f.bases, f.labels, true);
    ui::Row(c).Height(28).Gap(8).AlignItems(ui::Center).Children([&] {
      if (f.list && !f.list->Files.empty()) {
        int64_t added = 0, removed = 0;
        for (const auto& g : f.list->Files) {
          added += g.Added;
          removed += g.Removed;
        }
        oneLine(c, loc::ChangesFiles(static_cast<int64_t>(f.list->Files.size())), 12, 400)
            .TextColor(pal.textMuted)
            .Shrink(0);
        lineCounts(*this, c, pal, added, removed, 12.5f);
        if (ch.base == "branch" && !f.list->BaseName.empty()) {
          oneLine(c, loc::ChangesSince(f.list->BaseName), 12, 400).TextColor(pal.textFaint).MinWidth(0);
        }
        ui::Spacer(c);
        auto it = side.views.find(s.ID);
        if (it == side.views.end() || it->second.kind != "changes") {
          // The click keeps the session's ID and looks it up again, because the session may be
          // gone by the time the button is pressed.
          iconButton(c, "show-diffs", diffIcon(), loc::ChangesShowDiffs(), pal, [this, id = s.ID] {
            if (const proto::Session* now = sessionByID(id)) {
              openView(*now, "changes", nullptr);
              focusViewer();
            }
          });
        }
      } else {
        // changesFrameOf made sure that ch.base is one of f.bases, so the index is within tips.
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
  // A held list is dimmed to show that it belongs to the scope just left.
  col.Opacity(col.AnimateTo("held", f.held ? 0.55f : 1.0f, ui::Animation{.Duration = 120ms}));
  col.Children([&] { changesTree(c, pal, s, f); });
}

// The row shows only the file's own name, so the tooltip carries the whole path, and for a renamed
// file the old and the new one.
ui::Element App::treeFile(ui::Context& c, const palette& pal, const treeItem& it, const proto::GitFile& g, bool current,
                          const std::function<void()>& pick) {
  ui::Element r = treeRow(c, pal, it.depth, current);
  ui::Tooltip(r, shownPath(g.OldPath.empty() ? g.Path : g.OldPath + " \u2192 " + g.Path));
  if (r.Clicked()) pick();
  const std::pair<std::string, ui::Color> badge = statusLetter(diffColors(*this, pal), g.Status);
  r.Children([&] {
    ui::Box(c).Size(9, 9).Shrink(0);
    app::fileIconImage(c, pal, it.node->name, false, false);
    oneLine(c, shownPath(it.node->name), 13, 400)
        .TextColor(g.Status == "deleted" ? pal.textMuted : pal.text)
        .MinWidth(0)
        .Grow(1);
    oneLine(c, badge.first, 11, 600).TextColor(badge.second).Shrink(0);
  });
  return r;
}

// Call it only after changesNone returned false: the list must be set and hold files.
void App::changesTree(ui::Context& c, const palette& pal, const proto::Session& s, changesFrame& f) {
  changesState& ch = side.changes;
  const std::string scope = f.scope;
  // Comparing pointers is enough, because every successful fetch makes a new list object, and
  // treeOf keeps the old one alive so that its address is not reused.
  if (ch.treeOf != f.list) {
    ch.tree = fileTree(f.list->Files);
    ch.treeOf = f.list;
  }
  // Only folders that were toggled have an entry, and a folder without one is open. The scope in
  // the key lets each scope keep its own closed folders.
  auto items = std::make_shared<std::vector<treeItem>>(treeItems(ch.tree, [&](const std::string& path) {
    auto it = ch.treeClosed.find(scope + "|" + path);
    return it != ch.treeClosed.end() && it->second;
  }));
  // The file at the top of the viewer's list; the picked one while its header shows at the end.
  std::string cur;
  if (f.ls) {
    const auto [first, last] = f.ls->Visible();
    // The visible range comes from the last layout, while f.rows may have been rebuilt from a
    // shorter list since.
    if (first >= 0 && static_cast<size_t>(first) < f.rows.size()) {
      cur = f.list->Files[static_cast<size_t>(f.rows[static_cast<size_t>(first)].file)].Path;
    }
    // Near the end the list cannot scroll a picked file to the top, so the file at the top would
    // be marked instead. With rows 8 to 12 visible and the picked header at row 11, the picked
    // file wins.
    if (!ch.picked.empty() && f.ls->AtEnd()) {
      for (size_t j = 0; j < f.list->Files.size() && j < f.heads.size(); ++j) {
        if (f.list->Files[j].Path == ch.picked && f.heads[j] >= first && f.heads[j] <= last) cur = ch.picked;
      }
    }
  }
  auto& place = ch.treePlaces[scope];
  if (!place) place = std::make_shared<ui::ListState>();
  place->Key = [items](int i) {
    const treeNode& n = *(*items)[static_cast<size_t>(i)].node;
    // The slash keeps a folder apart from a file of the same path, as when the file "lib" was
    // deleted and "lib/a.c" added.
    return ui::RowKey(n.path + (n.file < 0 ? "/" : ""));
  };
  // The tree scrolls only when the current file changes; doing so on every frame would pull it
  // back whenever the person scrolls it.
  if (cur != ch.current) {
    ch.current = cur;
    for (size_t i = 0; i < items->size(); ++i) {
      const treeNode& n = *(*items)[i].node;
      if (n.file >= 0 && n.path == cur) place->ScrollIntoView(static_cast<int>(i));
    }
  }
  const std::string sid = s.ID;
  c.Key("tree");
  // Rows are built at layout too, after this returns: the builder holds copies of its locals
  // (the frame record lives until the next frame is built).
  ui::List(c, place.get(), static_cast<int>(items->size()),
           [this, &c, pal, &f, items, scope, cur, sid](int i) {
             const treeItem& it = (*items)[static_cast<size_t>(i)];
             const treeNode& n = *it.node;
             // A negative file index marks a folder; for a file it is the position in
             // f.list->Files.
             if (n.file < 0) {
               // Storing the present open state as "closed" is the toggle: an open folder stores
               // true and is closed in the next frame.
               treeFolder(c, pal, shownPath(n.name), shownPath(n.path), it.depth, it.open, false,
                          [this, k = scope + "|" + n.path, open = it.open] { side.changes.treeClosed[k] = open; });
               return;
             }
             const proto::GitFile& g = f.list->Files[static_cast<size_t>(n.file)];
             const int file = n.file;
             const int head = static_cast<size_t>(file) < f.heads.size() ? f.heads[static_cast<size_t>(file)] : -1;
             // With the viewer's list at hand a click scrolls it to the file's header. Otherwise
             // the path is left in reveal and the viewer is opened; changesViewer scrolls there
             // once it has laid out the rows.
             treeFile(c, pal, it, g, !cur.empty() && n.path == cur, [this, sid, path = n.path, ls = f.ls, head] {
               changesState& ch = side.changes;
               ch.picked = path;
               focusViewer();
               if (ls && head >= 0) {
                 ls->ScrollTo(head, ui::Start);
                 return;
               }
               ch.reveal = path;
               if (const proto::Session* now = sessionByID(sid)) openView(*now, "changes", nullptr);
             });
           })
      .Grow(1)
      .MinHeight(0)
      .Padding(0, 10, 16, 10);
}

// The person's own choice wins over the default. Untouched files start folded when binary or when
// added and removed lines together exceed foldLines; a file with exactly foldLines stays open.
bool App::collapsedFile(const std::string& key, const proto::GitFile& g) const {
  auto it = side.changes.collapsed.find(key);
  if (it != side.changes.collapsed.end()) return it->second;
  return g.Binary || g.Added + g.Removed > foldLines;
}

// Gives each listed file its side file and starts the loads that are due, with at most diffAskCap
// in flight. It runs on every frame the viewer shows a list that is not held, so a settled file
// must cost no request.
void App::syncFiles(ui::Context& c, const std::string& scope, const proto::Pane& pane, const std::string& root,
                    const std::vector<proto::GitFile>& files, std::pair<int, int> shown) {
  changesState& ch = side.changes;
  // Side files of other lists go once the map outgrows this list by the cap; unsaved edits
  // and the loads and writes in flight stay.
  if (ch.files.size() > files.size() + sideFilesCap) {
    // The map is measured against the list's length plus the cap, so a long list alone does not
    // set off the clearing.
    std::set<std::string> listed;
    for (const auto& g : files) listed.insert(scope + "|" + g.Path);
    std::erase_if(ch.files, [&](const auto& kv) {
      const std::shared_ptr<sideFile>& f = kv.second;
      return !listed.contains(kv.first) && (!f || (!f->modified() && !f->busy && !f->writing));
    });
  }
  const std::string stamp = gitStamp(pane.Git);
  // Counts loads of the whole map, so those still running for a scope just left use up the limit
  // as well.
  int asking = static_cast<int>(
      std::count_if(ch.files.begin(), ch.files.end(), [](const auto& kv) { return kv.second && kv.second->busy; }));
  const bool client = hostOf(pane.ID)->cl != nullptr;
  // Every file of the list has its side file; those holding a diff, or loading one, count
  // against the cap.
  std::vector<std::shared_ptr<sideFile>> sfs(files.size());
  size_t holding = 0;
  for (size_t j = 0; j < files.size(); ++j) {
    const proto::GitFile& g = files[j];
    const std::string key = scope + "|" + g.Path;
    // Pane, base and key are fixed when the side file is made, and the root follows each call. The
    // list entry and the stamp are updated only when a load starts; that is how visit notices that
    // they have changed.
    auto& slot = ch.files[key];
    if (!slot) {
      slot = std::make_shared<sideFile>();
      slot->pane = pane.ID;
      slot->base = ch.base;
      slot->file = g;
      slot->key = key;
    }
    slot->root = root;
    sfs[j] = slot;
    if (slot->diff || slot->busy) ++holding;
  }
  // The files in view, one more on either side; none before the list was laid out.
  const int n = static_cast<int>(files.size());
  // With files 4 to 6 shown out of 20, lo is 3 and hi is 7.
  const int lo = std::max(shown.first - 1, 0), hi = std::min(shown.second + 1, n - 1);
  auto inView = [&](int j) { return j >= lo && j <= hi; };
  // Makes room for a diff in view: the loaded one farthest from view lets go of its texts.
  auto evict = [&]() {
    int far = -1, farthest = -1;
    for (int k = 0; k < n; ++k) {
      const sideFile& f = *sfs[static_cast<size_t>(k)];
      // Passed over are files in view, without a diff, with unsaved edits, loading or being
      // written, and the one last focused. With 3 to 7 in view, file 0 is 3 away and file 12 is 5
      // away, so 12 goes.
      if (inView(k) || !f.diff || f.modified() || f.busy || f.writing || f.key == ch.focus) continue;
      const int d = k < lo ? lo - k : k - hi;
      if (d > farthest) {
        farthest = d;
        far = k;
      }
    }
    if (far < 0) return false;
    sideFile& f = *sfs[static_cast<size_t>(far)];
    // All marks of a finished load are reset together, so visit takes the file for one never
    // loaded and fetches it again once it comes into view.
    f.diff = nullptr;
    f.patch = false;
    f.binary = f.large = false;
    f.subproject.clear();
    f.err.clear();
    return true;
  };
  bool full = false;
  auto visit = [&](int j) {
    const proto::GitFile& g = files[static_cast<size_t>(j)];
    const std::shared_ptr<sideFile>& f = sfs[static_cast<size_t>(j)];
    // A folded file costs no request until it is opened.
    if (collapsedFile(f->key, g) || f->busy || f->writing || !client) return;
    std::string known = f->hash;
    // A binary, too large, submodule or failed file also counts as loaded although it has no diff.
    // A failed one is thus not asked for again on every frame, only when its list entry changes
    // or, outside a turn, the stamp moves.
    const bool never = !f->diff && !f->binary && !f->large && f->subproject.empty() && f->err.empty();
    // An empty known hash asks for the full texts. A moved stamp needs that because the base text
    // may have changed while the file did not. A turn ignores the stamp, since its tree is already
    // part of the scope.
    if (never || (f->stamp != stamp && f->base != "turn")) {
      known.clear();
    } else if (f->file == g) {
      return;
    }
    // Once the limit is reached the remaining files would meet it too, so full ends both loops and
    // a frame in 50 ms carries on.
    if (asking >= diffAskCap) {
      c.After(50ms);
      full = true;
      return;
    }
    // Past the cap a new diff loads only in view, in place of one far from it: a list
    // longer than the cap settles rather than loading round and round.
    if (never && holding >= sideFilesCap) {
      // Order matters here: a file out of view returns before evict is called, so it never pushes
      // out another's diff.
      if (!inView(j) || !evict()) return;
      --holding;
    }
    // Reloading a diff that is already held must not count it twice.
    if (!f->diff) ++holding;
    // Recorded before the answer is in, so the next frames find the entry and the stamp unchanged.
    f->file = g;
    f->stamp = stamp;
    fetchFile(f, known);
    ++asking;
  };
  // The files in view first, then the rest in list order.
  for (int j = lo; j <= hi && !full; ++j) visit(j);
  // Passes over the files in view again, but those just asked for are busy and return at once.
  for (int j = 0; j < n && !full; ++j) visit(j);
}

// Pass the hash of the held text as known to get only a "same" when nothing changed, or an empty
// one to get the full texts. The request shares ownership of the side file, so the answer has a
// place to land even if the map has let it go.
void App::fetchFile(const std::shared_ptr<sideFile>& f, const std::string& known) {
  const hostPtr h = hostOf(f->pane);
  if (!h->cl) return;
  f->busy = true;
  client::GitParams p;
  p.Pane = f->pane;
  p.Base = f->base;
  p.Path = f->file.Path;
  p.OldPath = f->file.OldPath;
  p.Known = known;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), f] {
    auto got = callFor<proto::GitText>(fn, *cl, "git.file", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, got = std::move(got), f]() mutable {
      f->busy = false;
      if (!got) {
        // The diff loaded before is left in place; fileDiff shows the error only when there is
        // none.
        f->err = got.error().Message();
        return;
      }
      f->err.clear();
      if (!got->Same) self->showText(*f, std::move(*got));
    });
  });
}

// Takes in a loaded answer, in order of precedence: a text with edits or a save under way keeps
// its new side, a binary or submodule drops the diff, a large file shows a patch, a first load
// makes buffers, and a reload updates them in place.
void App::showText(sideFile& f, proto::GitText t) {
  // The texts as the files hold them, bytes that are not UTF-8 included.
  const std::string& oldText = base::json::TextOf(t.Old, t.OldData);
  const std::string& newText = base::json::TextOf(t.New, t.NewData);
  f.binary = t.Binary;
  f.large = t.Large;
  f.subproject = t.Submodule ? subprojectNote(t.OldCommit, t.NewCommit) : std::string();
  if (f.diff && !f.patch && !t.Binary && !t.Large && !t.Submodule && (f.diff->New->Modified() || f.edits.saving)) {
    // The person's edits and the hash they were made against stay; only the base moves.
    replaceText(*f.diff->Old, oldText);
    return;
  }
  // From here on the loaded text replaces what was shown, so its hash does too. The branch above
  // returns earlier on purpose: writeBack must send the hash the edits started from.
  f.hash = t.Hash;
  // A submodule has no text to show or edit: only the commits it moved between.
  if (t.Binary || t.Submodule) {
    f.diff = nullptr;
    f.patch = false;
    return;
  }
  if (t.Large) {
    f.diff = nullptr;
    f.patch = false;
    // large without a diff makes fileDiff show the "too large" note.
    if (t.Patch.empty()) return;
    f.diff = std::make_shared<vexa::editor::DiffState>();
    f.patch = true;
    auto [patches, err] = vexa::editor::ParsePatch(t.Patch);
    if (!err && !patches.empty()) f.diff->SetPatch(patches.front());
    return;
  }
  // A patch view has no full texts to update, so a file that is no longer large gets new buffers
  // as well.
  if (!f.diff || f.patch) {
    const auto* lang = vexa::editor::LanguageFor(pathBase(f.file.Path));
    auto d = std::make_shared<vexa::editor::DiffState>();
    d->Old = vexa::editor::NewBuffer(oldText, clock());
    d->Old->SetLanguage(lang);
    d->New = vexa::editor::NewBuffer(newText, clock());
    d->New->SetLanguage(lang);
    f.diff = d;
    f.patch = false;
    const hostPtr h = hostOf(f.pane);
    // Offered only to a newly made buffer, after it holds the loaded text and f.hash belongs to
    // that text. A reload further down keeps its buffers and needs no restoring.
    restoreEdit("changes", h->name, h->joinPath(f.root, f.file.Path), *d->New, f.hash);
    return;
  }
  replaceText(*f.diff->Old, oldText);
  replaceText(*f.diff->New, newText);
  // The text taken in becomes the saved state; otherwise the reload itself would count as an
  // unsaved edit.
  f.diff->New->MarkSavedAs(newText);
}

namespace {

// Side by side when the setting says so, or when it is automatic and the card is wide.
bool sideBySide(const std::string& layout, float width) {
  // Any setting other than "split" and "unified" counts as automatic, and a width of exactly 760
  // is already wide.
  return layout == "split" || (layout != "unified" && width >= 760);
}

// The sum is computed as int, so 255 and 255 give 511 / 2 = 255 without wrapping. The added 1
// rounds halves up: 10 and 13 give 12.
ui::Color halfway(ui::Color a, ui::Color b) {
  auto mid = [](uint8_t x, uint8_t y) { return static_cast<uint8_t>((x + y + 1) / 2); };
  return ui::Color{mid(a.R, b.R), mid(a.G, b.G), mid(a.B, b.B), mid(a.A, b.A)};
}

// A small labelled button; true when clicked in this frame.
bool hunkButton(ui::Context& c, std::string_view key, const ui::SVG& icon, const std::string& label,
                const std::string& tip, const palette& pal) {
  c.Key(std::string(key));
  ui::Element b = ui::ButtonBase(c)
                      .Height(24)
                      .Padding(0, 8)
                      .Gap(5)
                      .Radius(6)
                      .AlignItems(ui::Center)
                      .Justify(ui::Center)
                      .Label(label);
  ui::Tooltip(b, tip);
  ui::Color fg = pal.textMuted;
  if (b.Hovered() || b.Pressed()) {
    b.Background(pal.rowHover);
    fg = pal.text;
  }
  b.Children([&] {
    ui::Icon(c, icon).Size(14, 14).TextColor(fg).Shrink(0);
    oneLine(c, label, 12, 500).TextColor(fg);
  });
  return b.Clicked();
}

// A separator's row: expand buttons and the count of hidden lines, or a patch's header.
void separatorRow(ui::Context& c, const palette& pal, vexa::editor::DiffSeparator& sep) {
  ui::Row(c).Grow(1).AlignSelf(ui::Stretch).AlignItems(ui::Center).Gap(2).Padding(0, 12, 0, 5).Children([&] {
    // A separator without hidden lines has nothing to expand, so it shows only its header text.
    if (sep.Lines == 0) {
      ui::Element t = oneLine(c, sep.Header, sep.Font().Size - 1, 400).TextColor(pal.textFaint).Shrink(1).Padding(0, 7);
      t.Font(sep.Font().Family);
      return;
    }
    // fn is the step for a plain click; with Shift held, either button opens the whole gap.
    auto expand = [&](const char* key, const ui::SVG& icon, const std::string& text,
                      void (vexa::editor::DiffSeparator::*fn)()) {
      c.Key(key);
      ui::Element b = ui::ButtonBase(c).Size(24, 24).Radius(6).Justify(ui::Center).AlignItems(ui::Center).Label(text);
      ui::Tooltip(b, text);
      ui::Color fg = pal.textMuted;
      if (b.Hovered() || b.Pressed()) {
        b.Background(pal.rowHover);
        fg = pal.text;
      }
      b.Children([&] { ui::Icon(c, icon).Size(12, 12).TextColor(fg); });
      if (b.Clicked()) {
        if (b.ClickModifiers() & ui::ModShift) {
          sep.ExpandAll();
        } else {
          (sep.*fn)();
        }
      }
    };
    using S = vexa::editor::DiffSeparator;
    // The first and the last separator expand in one direction only. Between hunks there are two
    // buttons, unless one step covers the gap: with a step of 20, 15 hidden lines get the single
    // "all" button.
    if (sep.First) {
      expand("up", chevronUpIcon(), loc::ChangesExpandUp(), &S::ExpandUp);
    } else if (sep.Last) {
      expand("down", chevronDownIcon(), loc::ChangesExpandDown(), &S::ExpandDown);
    } else if (sep.Step < sep.Lines) {
      expand("down", chevronDownIcon(), loc::ChangesExpandDown(), &S::ExpandDown);
      expand("up", chevronUpIcon(), loc::ChangesExpandUp(), &S::ExpandUp);
    } else {
      expand("all", chevronIcon(), loc::ChangesExpandAll(), &S::ExpandAll);
    }
    const std::string count = loc::ChangesUnmodified(sep.Lines);
    c.Key("lines");
    ui::Element b =
        ui::ButtonBase(c).Height(24).Padding(0, 4).Radius(6).AlignItems(ui::Center).Justify(ui::Center).Label(count);
    ui::Tooltip(b, loc::ChangesExpandAll());
    b.Children([&] { oneLine(c, count, 12, 400).TextColor(b.Hovered() ? pal.textMuted : pal.textFaint); });
    if (b.Clicked()) sep.ExpandAll();
  });
}

}  // namespace

// Runs on each frame just before the diff is drawn, so a changed font, theme, layout or pane
// status takes effect at once.
void App::diffOptions(ui::Context& c, const palette& pal, const proto::Session& s, const std::shared_ptr<sideFile>& sf,
                      float width) {
  vexa::editor::DiffState& d = *sf->diff;
  d.FitContent = true;
  if (!d.OnFindPasteCut) d.OnFindPasteCut = findPasteTeller(*this);
  std::string family = usableFamily(set.FontFamily);
  if (family.empty()) family = fontsLoaded() ? "JetBrainsMono Nerd Font Mono" : "monospace";
  d.Font = ui::Font{};
  d.Font.Family = family;
  // One less than the set size but not under 10: 14 gives 13, and 10 stays 10.
  d.Font.Size = std::max(10.0f, set.FontSize - 1);
  d.Theme = &codeTheme(*this, c, pal);
  d.Layout = sideBySide(set.DiffLayout, width) ? vexa::editor::DiffSplit : vexa::editor::DiffUnified;
  // A patch holds only excerpts, a deleted file has nothing to write to, and during a write the
  // text must stay the one that was sent.
  d.Editable = !sf->patch && !sf->writing && sf->file.Status != "deleted";
  // Reverting and keeping hunks belongs to the turn's changes, and waits until no pane of the
  // session is working.
  d.HunkActions = sf->base == "turn" && !sf->patch && !anyWorking(s) && !sf->writing;
  d.RenderSeparator = [pal](ui::Context& c, ui::Element& e, vexa::editor::DiffSeparator& sep) {
    e.Children([&] { separatorRow(c, pal, sep); });
  };
  // The callback is stored in the diff, which the side file owns; a strong pointer in it would
  // keep both alive forever.
  std::weak_ptr<sideFile> weak = sf;
  d.RenderHunkActions = [this, pal, weak](ui::Context& c, ui::Element& bar, vexa::editor::DiffHunkActions& a) {
    bar.Row().Gap(2).Padding(3).Radius(8).Background(pal.popover).AlignItems(ui::Center);
    floating(bar, pal);
    bar.Children([&] {
      if (hunkButton(c, "revert", revertIcon(), loc::ChangesRevert(), loc::ChangesRevertTip(), pal)) {
        // Revert has to come first, because writeBack sends the text of the new side as it stands.
        // Keep changes no file and so writes nothing.
        a.Revert();
        if (auto f = weak.lock()) writeBack(f);
      }
      if (hunkButton(c, "keep", checkIcon(), loc::ChangesKeep(), loc::ChangesKeepTip(), pal)) a.Keep();
    });
  };
}

// Sends the whole text of the new side, with the hash it is based on, to the pane's host. It does
// nothing without a connection or for a patch view, which has no full text.
void App::writeBack(const std::shared_ptr<sideFile>& sf) {
  const hostPtr h = hostOf(sf->pane);
  if (!h->cl || !sf->diff || sf->patch || !sf->diff->New) return;
  client::GitWriteParams p;
  p.Pane = sf->pane;
  p.Base = sf->base;
  p.Path = sf->file.Path;
  p.Hash = sf->hash;
  base::json::PutText(bufferText(*sf->diff->New), p.Text, p.Data);
  // Remembered so that the answer can tell whether the buffer still holds the text that was sent.
  const uint64_t version = sf->diff->New->Version();
  // writing locks the diff and keeps syncFiles from reloading or dropping the file; edits.saving
  // makes showText keep the new side if an earlier load lands during the write.
  sf->writing = true;
  sf->edits.saving = true;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), sf, version] {
    auto got = callFor<std::string>(fn, *cl, "git.revert", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, got = std::move(got), sf, version]() mutable {
      sf->writing = false;
      sf->edits.saving = false;
      const bool two = sf->diff && !sf->patch && sf->diff->New;
      if (!got) {
        self->toast(loc::ChangesRevertFailed(got.error().Message()));
        // The diff shows the file as it is: the reverted lines are not kept as an edit.
        if (two) sf->diff->New->MarkSaved();
        // The empty hash forces the full texts, and since the buffer was just marked saved,
        // showText replaces it with the file's real content. A load already under way does the
        // same when it lands.
        if (!sf->busy) self->fetchFile(sf, "");
        return;
      }
      // The next write is based on this content, even if the buffer has moved on since. In that
      // case it is not marked saved and keeps its unsaved state.
      sf->hash = *got;
      if (two && sf->diff->New->Version() == version) sf->diff->New->MarkSaved();
    });
  });
}

// One open file is enough to make the button fold them all; only when every file is folded does it
// open them.
void App::foldAllButton(ui::Context& c, const palette& pal, const changesFrame& f) {
  bool anyOpen = false;
  for (const auto& g : f.list->Files) {
    if (!collapsedFile(f.scope + "|" + g.Path, g)) anyOpen = true;
  }
  iconButton(c, "fold-all", anyOpen ? collapseIcon() : expandIcon(),
             anyOpen ? loc::ChangesCollapseFiles() : loc::ChangesExpandFiles(), pal,
             [this, anyOpen, scope = f.scope, list = f.list, ls = f.ls] {
               changesState& ch = side.changes;
               // Folding everything shrinks the list, so the file being read is found first. With
               // A and B open, A has rows 0 and 1 and B has 2 and 3; a first visible row of 3
               // gives B, file 1.
               int reading = -1;
               if (anyOpen && ls) {
                 // The file holding the first visible row, counting rows as the viewer lays
                 // them.
                 const int first = ls->Visible().first;
                 int row = 0;
                 for (size_t j = 0; j < list->Files.size(); ++j) {
                   const std::string key = scope + "|" + list->Files[j].Path;
                   const int n = ch.files.contains(key) && !collapsedFile(key, list->Files[j]) ? 2 : 1;
                   if (first < row + n) {
                     reading = static_cast<int>(j);
                     break;
                   }
                   row += n;
                 }
               }
               // Writes an entry for each listed file, which from then on overrides the default of
               // collapsedFile, for binary and long files too.
               for (const auto& g : list->Files) ch.collapsed[scope + "|" + g.Path] = anyOpen;
               // With all files folded each has exactly one row, so the file's index is also its
               // row.
               if (reading >= 0 && ls) ls->ScrollTo(reading, ui::Start);
             });
}

void App::fileHeader(ui::Context& c, const palette& pal, const changesFrame& f, const proto::GitFile& g,
                     const std::function<void()>& folding) {
  changesState& ch = side.changes;
  const std::string key = f.scope + "|" + g.Path;
  const bool open = !collapsedFile(key, g);
  const bool deleted = g.Status == "deleted";
  c.Key("hdr");
  ui::Element r =
      ui::Row(c).Height(32).Shrink(0).Padding(0, 10, 0, 12).Gap(8).AlignItems(ui::Center).Background(pal.chip);
  if (r.Hovered()) r.Background(halfway(pal.rowHover, pal.chip));
  ui::Tooltip(r, shownPath(g.OldPath.empty() ? g.Path : g.OldPath + " \u2192 " + g.Path));
  if (r.Clicked()) {
    // Called before the state changes, while the rows are still those of this frame; the viewer
    // uses it to bring the header into view, since it may only be stuck to the top above a long
    // diff.
    if (folding) folding();
    // open is the state before the click, so storing it as "collapsed" toggles the file.
    ch.collapsed[key] = open;
  }
  auto it = ch.files.find(key);
  const bool dirty = it != ch.files.end() && it->second && it->second->modified();
  const std::string path = shownPath(g.Path);
  // Name and folder are drawn apart, the name first: "src/a/b.cc" shows "b.cc" and then "src/a". A
  // file at the root leaves the folder empty.
  const size_t slash = path.rfind('/');
  r.Children([&] {
    c.Key("chev");
    ui::Element chev = ui::Icon(c, chevronIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
    chev.Rotate(chev.AnimateTo("turn", open ? 90 : 0, ui::Snappy));
    statusBadge(*this, c, pal, g.Status);
    oneLine(c, slash == std::string::npos ? path : path.substr(slash + 1), 13, 600)
        .TextColor(deleted ? pal.textMuted : pal.text)
        .Shrink(0)
        .MaxWidth(260);
    if (dirty) {
      ui::Box(c)
          .Key("dot")
          .Size(7, 7)
          .Radius(3.5f)
          .Background(pal.textMuted)
          .Shrink(0)
          .Description(loc::ViewerUnsaved());
    }
    oneLine(c, slash == std::string::npos ? std::string() : path.substr(0, slash), 12, 400)
        .TextColor(pal.textFaint)
        .Grow(1)
        .MinWidth(0);
    if (g.Binary) {
      oneLine(c, loc::ChangesBinary(), 12, 400).TextColor(pal.textFaint).Shrink(0);
    } else {
      lineCounts(*this, c, pal, g.Added, g.Removed, 12);
    }
    const hostPtr h = f.pane ? hostOf(f.pane->ID) : local();
    // Only a file that exists on this machine can be opened from here, so deleted files and those
    // of a remote host get no button.
    if (!deleted && !h->remote() && f.list) {
      const std::string full = h->joinPath(f.list->Root, g.Path);
      iconButton(c, "open", openFileIcon(), loc::ChangesOpenFile(), pal,
                 [this, full] { openPath(*this, full, openFrom::pane); });
    }
  });
}

void App::fileDiff(ui::Context& c, const palette& pal, const proto::Session& s, const changesFrame&,
                   const std::shared_ptr<sideFile>& sf, float width) {
  auto note = [&](const std::string& text) {
    ui::Text(c, text).FontSize(12).TextColor(pal.textMuted).Padding(10, 12).LineHeight(1.4f);
  };
  ui::Column(c).AlignItems(ui::Stretch).Padding(4, 0, 6, 0).Children([&] {
    // The order decides what shows. An error yields to a diff loaded earlier, the binary mark of
    // the list counts before any load is done, and a large file that came with a patch goes on to
    // the diff. The spinner is left for a file with nothing loaded yet.
    if (!sf->err.empty() && !sf->diff) {
      note(loc::ChangesCantRead() + ": " + sf->err);
    } else if (!sf->subproject.empty()) {
      note(sf->subproject);
    } else if (sf->binary || sf->file.Binary) {
      note(loc::ChangesBinary());
    } else if (sf->large && !sf->diff) {
      note(loc::ChangesTooLarge());
    } else if (sf->diff) {
      diffOptions(c, pal, s, sf, width);
      c.Key("diff");
      ui::Element d = vexa::editor::DiffView(c, *sf->diff).Shrink(0);
      // Stays set after the focus moves elsewhere, so syncFiles keeps the diff last worked in when
      // it makes room.
      if (d.FocusWithin()) side.changes.focus = sf->key;
    } else {
      c.Key("loading");
      ui::Column(c).Height(48).Justify(ui::Center).AlignItems(ui::Center).Children([&] { ui::Spinner(c); });
    }
  });
}

// The steps build on each other: changesNone guarantees a list, syncFiles makes the side files,
// changeRows needs those for the diff rows, and the jump to a revealed file needs the new row
// numbers.
void App::changesViewer(ui::Context& c, const palette& pal, const proto::Session& s, float width) {
  changesFrame& f = changesFrameOf(c, s);
  changesState& ch = side.changes;
  const bool files = f.list && !f.list->Files.empty();
  bool dirty = false;
  // Looks at the side files of all scopes, so edits made under another base still show as unsaved
  // here.
  for (const auto& [k, sf] : ch.files) {
    if (sf && sf->modified()) dirty = true;
  }
  // The record may have been built earlier in this frame, before the changes view was opened, and
  // then has no scroll state yet.
  if (files && !f.ls) {
    auto& place = ch.places[f.scope];
    if (!place) place = std::make_shared<ui::ListState>();
    f.ls = place;
  }
  std::string dir = f.list ? f.list->Root : std::string();
  if (dir.empty() && f.pane && f.pane->Git) dir = f.pane->Git->Root;
  viewerHeader(
      c, pal, s, diffIcon(), loc::SideChanges(), dirty,
      [&] {
        if (dir.empty()) return;
        ui::Element t = oneLine(c, hostOf(s.ID)->shortDir(dir), 13, 400).TextColor(pal.textFaint).Shrink(2).MinWidth(0);
        ui::Tooltip(t, dir);
      },
      [&] {
        if (files) foldAllButton(c, pal, f);
        const bool split = sideBySide(set.DiffLayout, width);
        iconButton(c, "layout", split ? splitDownIcon() : splitRightIcon(),
                   split ? loc::ChangesUnified() : loc::ChangesSplit(), pal, [this, split] {
                     // The button flips what is on screen, not the stored value: an automatic
                     // layout that shows split at 900 wide is stored as "unified" and is no longer
                     // automatic.
                     settings::Settings next = set;
                     next.DiffLayout = split ? "unified" : "split";
                     apply(std::move(next), true);
                   });
      });
  if (changesNone(c, pal, f)) return;
  std::shared_ptr<ui::ListState> ls = f.ls;
  // A held list is the previous scope's while f.scope is already the new one; syncing it would
  // file its entries under the wrong keys.
  if (!f.held) {
    // The files whose rows the list showed when last laid out.
    std::pair<int, int> shown{0, -1};
    const auto [first, last] = ls->Visible();
    if (first >= 0 && first <= last && !f.rows.empty()) {
      // The visible rows are those of the last layout and may lie past the end of a list that
      // shrank: with 6 rows left, row 9 is read as row 5.
      const int top = static_cast<int>(f.rows.size()) - 1;
      shown = {f.rows[static_cast<size_t>(std::min(first, top))].file, f.rows[static_cast<size_t>(std::min(last, top))].file};
    }
    syncFiles(c, f.scope, *f.pane, f.list->Root, f.list->Files, shown);
  }
  const auto& list = f.list->Files;
  changeRows(f);
  if (!ch.reveal.empty()) {
    for (size_t j = 0; j < list.size(); ++j) {
      if (list[j].Path == ch.reveal) {
        ls->ScrollTo(f.heads[j], ui::Start);
        break;
      }
    }
    // Cleared even when no file matched, so an old request cannot make the list jump later.
    ch.reveal.clear();
  }
  // Key and Header stay in the list state, which outlives this frame's record, so they own copies
  // of the rows and the list.
  auto rows = std::make_shared<std::vector<changeRow>>(f.rows);
  auto names = f.list;
  ls->Key = [rows, names](int i) {
    const changeRow& r = (*rows)[static_cast<size_t>(i)];
    // A file's header and diff share its path, so the line break gives the diff row a key of its
    // own.
    return ui::RowKey(names->Files[static_cast<size_t>(r.file)].Path + (r.diff ? "\n" : ""));
  };
  ls->Header = [rows](int i) { return !(*rows)[static_cast<size_t>(i)].diff; };
  c.Key("files-" + f.scope);
  ui::Element box = ui::Row(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch);
  box.Opacity(box.AnimateTo("held", f.held ? 0.55f : 1.0f, ui::Animation{.Duration = 120ms}));
  box.Children([&] {
    c.Key("rows");
    // Built at layout too, after this returns (see the tree).
    ui::List(c, ls.get(), static_cast<int>(f.rows.size()),
             [this, &c, pal, &s, &f, names, wls = std::weak_ptr<ui::ListState>(ls), width](int i) {
               // The list holds this builder: a strong hold on it would keep both forever.
               const std::shared_ptr<ui::ListState> ls = wls.lock();
               changesState& ch = side.changes;
               const std::vector<proto::GitFile>& list = names->Files;
               const changeRow& r = f.rows[static_cast<size_t>(i)];
               const proto::GitFile& g = list[static_cast<size_t>(r.file)];
               const std::string key = f.scope + "|" + g.Path;
               if (r.diff) {
                 auto it = ch.files.find(key);
                 if (it != ch.files.end() && it->second) fileDiff(c, pal, s, f, it->second, width);
                 return;
               }
               // The gap under a header is left out when its diff follows, so the two read as one
               // card.
               const bool next = static_cast<size_t>(i + 1) < f.rows.size() && f.rows[static_cast<size_t>(i + 1)].diff;
               ui::Column(c).AlignItems(ui::Stretch).Background(pal.card).Padding(0, 0, next ? 0 : 6, 0).Children([&] {
                 // Folding a file changes only rows after its header, so the index i still points
                 // at the header afterwards.
                 fileHeader(c, pal, f, g, [ls, i] {
                   if (ls) ls->ScrollIntoView(i);
                 });
               });
             })
        .Grow(1)
        .MinWidth(0)
        .MinHeight(0)
        .Padding(0, 0, 16, 0)
        // The bar starts below the file header that sticks to the top of the list.
        .ScrollbarInsets(32, 0, 0, 0);
  });
}

}  // namespace dravo::app
