// Focus, split, close and zoom of a session's panes. The local copy of the session changes
// at once and the daemon that owns it is told; a split waits for the daemon's reply.

#include <algorithm>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// The smallest halves a split leaves: columns across, rows down.
constexpr int64_t minHalfCols = 20, minHalfRows = 5;

// Shared by the focus and zoom requests, which both name a session and one of its panes and carry
// nothing else.
client::FocusParams focusParams(const std::string& session, const std::string& pane) {
  client::FocusParams p;
  p.Session = session;
  p.Pane = pane;
  return p;
}

}  // namespace

// --- Focus ---------------------------------------------------------------------------------

const std::string& App::focusOf(const proto::Session& s) const {
  // The result is a reference, so the empty answer needs a static string to refer to. Otherwise it
  // points into the focus map or the session's own records; a caller that goes on to change either
  // must take a copy first, as closeFocused does.
  static const std::string none;
  // The locally remembered pane wins over the session's own focus, but only while the session
  // still has it. With "gone" remembered and the daemon's focus on p3, the answer is p3.
  if (auto it = focus.find(s.ID); it != focus.end() && s.PaneByID(it->second) != nullptr) return it->second;
  if (const proto::Pane* p = s.FocusPane()) return p->ID;
  return none;
}

// Tried in order: a zoomed pane that still exists hides the rest; a tree or an arrangement with
// two or more panes shows them all; otherwise one pane shows. That last pane comes from the
// session's own record, not from the app's focus map.
std::vector<std::string> App::shownPanes(const proto::Session& s) const {
  if (!s.Zoomed.empty() && s.PaneByID(s.Zoomed) != nullptr) return {s.Zoomed};
  if ((s.Layout || s.Arrange) && s.Panes.size() > 1) {
    std::vector<std::string> out;
    for (const auto& p : s.Panes) out.push_back(p.ID);
    return out;
  }
  if (const proto::Pane* p = s.FocusPane()) return {p->ID};
  return {};
}

// The order cyclePane steps through. A tree gives its own leaf order, which can differ from the
// order of the list; once the session is arranged, the list decides even if a tree is still there.
std::vector<std::string> App::paneOrder(const proto::Session& s) const {
  if (s.Layout && !s.Arrange) return proto::Panes(s.Layout);
  std::vector<std::string> out;
  for (const auto& p : s.Panes) out.push_back(p.ID);
  return out;
}

void App::setFocus(const proto::Session& s, const std::string& pane) {
  // s may be the merged session itself, which changes below.
  const std::string id = s.ID, target = pane;
  // The edits below go to the app's stored record and not to s, which may be a caller's copy. An
  // unknown session or a pane it does not have ends the call before anything changes or is sent.
  proto::Session* live = editSession(id);
  if (live == nullptr || live->PaneByID(target) == nullptr) return;
  // Both records must already agree before the request is skipped. If just one names the pane, the
  // call goes on and brings the two together.
  if (auto it = focus.find(id); it != focus.end() && it->second == target && live->Focus == target) return;
  focus[id] = target;
  live->Focus = target;
  // wantFocus names a pane waiting for the keyboard. Moving to another pane cancels that wait, so
  // the earlier pane does not take the keyboard back.
  if (!wantFocus.empty() && wantFocus != target) wantFocus.clear();
  // A zoom follows the focus. If it stayed on the old pane, shownPanes would keep showing that one
  // while the focus sat on a hidden pane.
  if (!live->Zoomed.empty()) live->Zoomed = target;
  const bool scrolling = live->LayoutMode == "scrolling";
  ensureTerm(target);
  touch(target);
  std::weak_ptr<App> weak = weak_from_this();
  // A failed focus is left to the daemon's next state.
  call(id, "focus", paramsOf(focusParams(id, target)), [weak, id, target, scrolling](base::Status st) {
    // Revealing the pane is a second request, sent after the daemon has accepted the focus, and
    // just for the scrolling layout as it was when the call began. The session is looked up again
    // because it may have gone in the meantime.
    if (!st || !scrolling) return;
    auto self = weak.lock();
    if (!self) return;
    if (const proto::Session* now = self->sessionByID(id)) {
      self->arrange(*now, "scroll.reveal", [target](proto::ArrangeParams& p) { p.Pane = target; });
    }
  });
}

// Does nothing while a pane is zoomed, since its neighbours are not on screen. An arranged session
// is asked for its neighbour first; the tree is the fallback when that finds none.
void App::focusDirection(const std::string& direction) {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr || !s->Zoomed.empty()) return;
  const std::string from = focusOf(*s);
  std::string target;
  if (s->Arrange) target = arrangedNeighbour(*s, from, direction);
  if (target.empty() && s->Layout) target = proto::Neighbor(s->Layout, from, direction);
  if (target.empty()) return;
  setFocus(*s, target);
  ref(target).Focus();
}

void App::cyclePane(int step) {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr || s->Panes.size() <= 1) return;
  const std::vector<std::string> order = paneOrder(*s);
  if (order.empty()) return;
  const auto n = static_cast<int64_t>(order.size());
  auto at = std::find(order.begin(), order.end(), focusOf(*s));
  const int64_t i = at == order.end() ? 0 : at - order.begin();
  // In C++ the remainder of a negative number is negative, so n is added and the remainder taken
  // again. From the first of three panes with step -1: -1 % 3 is -1, plus 3 is 2, the last pane.
  const std::string target = order[static_cast<size_t>(((i + step) % n + n) % n)];
  setFocus(*s, target);
  ref(target).Focus();
}

// --- Split ---------------------------------------------------------------------------------

std::pair<bool, bool> host::autoSplitDown(const std::string& session, const std::string& pane) const {
  if (!cl) return {false, false};
  const client::Client::splitHint h = cl->AutoSplitDown(session, pane);
  return {h.down, h.ok};
}

// Estimates the grid of the new pane from the old pane's grid and its card. With 80x24 in an
// 800x600 card, a split down has cells of 544 / 24 = 22.67 points and 240 points for text, so 10
// rows; a split across has cells of 9.75 points and 376 points, so 38 columns. Fractions are cut
// off, and the result never drops below 4 rows or 10 columns.
std::pair<int64_t, int64_t> splitGrid(int64_t cols, int64_t rows, bool down, const ui::Rect& box) {
  if (box.W > 0 && box.H > 0 && cols > 0 && rows > 0) {
    // The halves share the card less 8 points; each card keeps 44 + 12 points of its height
    // and 20 of its width for itself.
    if (down) {
      const double cellH = (box.H - 44.0 - 12.0) / static_cast<double>(rows);
      return {cols, std::max<int64_t>(static_cast<int64_t>(((box.H - 8.0) / 2 - 44 - 12) / cellH), 4)};
    }
    const double cellW = (box.W - 20.0) / static_cast<double>(cols);
    return {std::max<int64_t>(static_cast<int64_t>(((box.W - 8.0) / 2 - 20) / cellW), 10), rows};
  }
  // Without a drawn card or a known grid the cells are simply halved, with the same lower limits:
  // 24 rows give 12, while 6 rows give 4 and not 3.
  if (down) return {cols, std::max<int64_t>(rows / 2, 4)};
  return {std::max<int64_t>(cols / 2, 10), rows};
}

void App::splitPane(const proto::Session& s, const std::string& pane, const std::string& direction) {
  const std::string id = s.ID;
  const proto::Session* live = sessionByID(id);
  if (live == nullptr) return;
  if (pane.empty()) {
    // Only a split that names no pane waits its turn, because its target depends on where the
    // reply in flight puts the focus. A named pane is split at once.
    if (auto it = splitting.find(id); it != splitting.end() && it->second) {
      // Runs after the split in flight, on the pane focused then.
      splitQueue[id].push_back([this, id, direction] {
        if (const proto::Session* now = sessionByID(id)) splitPane(*now, "", direction);
      });
      return;
    }
  }
  const std::string target = pane.empty() ? focusOf(*live) : pane;
  client::CreateParams p;
  p.Direction = direction;
  // An empty target means the session has no pane to focus. The session's own ID then stands in
  // for the pane, and the folder is sent along for the first pane to start in.
  if (!target.empty()) {
    p.Split = target;
  } else {
    p.Split = id;
    p.Dir = live->WorkDir();
  }
  split(*live, std::move(p));
}

void App::split(const proto::Session& s, client::CreateParams p) {
  const std::string id = s.ID;
  const proto::Session* live = sessionByID(id);
  if (live == nullptr) return;
  const proto::Pane* pane = live->PaneByID(p.Split);
  // The size check and the grid estimate need a terminal pane. A browser pane, or a session ID in
  // p.Split, skips both and the request goes out without a grid from here.
  if (pane != nullptr && !pane->Browser()) {
    int64_t cols = 0, rows = 0;
    if (auto t = termFor(pane->ID)) std::tie(cols, rows) = t->Size();
    // The live terminal knows the current size best; the size in the session's record serves while
    // no terminal is attached or it reports none.
    if (cols <= 0 || rows <= 0) {
      cols = pane->Cols;
      rows = pane->Rows;
    }
    bool down = p.Direction == "down" || p.Direction == "up";
    // Whole-number halves: 40 columns give 20 and may split across, 39 give 19 and may not.
    // Likewise 10 rows may split down and 9 may not.
    const bool across = cols / 2 >= minHalfCols, tall = rows / 2 >= minHalfRows;
    bool fits = down ? tall : across;
    if (p.Direction.empty()) {
      // With no direction asked for, the host's hint picks one and that direction must fit.
      // Without a hint it is enough that one of the two fits.
      auto [autoDown, known] = hostOf(id)->autoSplitDown(id, pane->ID);
      if (known) {
        down = autoDown;
        fits = down ? tall : across;
      } else {
        fits = across || tall;
      }
    }
    // A pane whose size is not known yet always splits.
    if (cols > 0 && rows > 0 && !fits) {
      toast(loc::ToastPaneTooSmall());
      return;
    }
    ui::Rect box;
    if (auto it = cardBox.find(pane->ID); it != cardBox.end()) box = it->second;
    std::tie(p.Cols, p.Rows) = splitGrid(cols, rows, down, box);
  }
  const hostPtr h = hostOf(id);
  if (!h->cl) return;
  // Set only once the request is certain to go out, because the reply handler is what clears it.
  // An earlier return with the mark set would leave later splits waiting in the queue.
  splitting[id] = true;
  // Keys typed while the daemon makes the pane are meant for it: they wait until the reply
  // has moved the focus there, or the split failed.
  holdKeys("split", std::chrono::seconds(2), [this, id] { return !splitting.contains(id); });
  guessSplit(*live, p);
  std::weak_ptr<App> weak = weak_from_this();
  // The task holds the app weakly, so a slow reply does not keep it alive, but it holds the client
  // itself, which must last as long as the call.
  go([weak, h, id, cl = h->cl, fn = method_, params = paramsOf(p)] {
    auto got = callFor<proto::Session>(fn, *cl, "split", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, h, id, got = std::move(got)] {
      // Cleared before the queued split runs at the end. With the mark still set, that split would
      // put itself back in the queue instead of being sent.
      self->splitting.erase(id);
      self->guesses.erase(id);
      std::function<void()> next;
      // One waiting split is taken per reply, so they go out one at a time. It is moved out first,
      // since running it may change the queue.
      if (auto q = self->splitQueue.find(id); q != self->splitQueue.end()) {
        if (!q->second.empty()) {
          next = std::move(q->second.front());
          q->second.erase(q->second.begin());
        }
        if (q->second.empty()) self->splitQueue.erase(q);
      }
      if (!got) {
        self->toast(got.error().Message());
      } else {
        self->replaceSession(h, *got);
        if (self->sessionByID(id) != nullptr && !got->Focus.empty()) {
          const std::string f = got->Focus;
          self->focus[id] = f;
          self->ensureTerm(f);
          self->touch(f);
          if (!self->isBrowser(f)) {
            self->ref(f).Focus();
            self->wantFocus = f;
          }
        }
      }
      // Runs last and after a failure too. By now the focus has moved to the new pane, so three
      // quick presses on p1 split p1, then p2, then p3.
      if (next) next();
    });
  });
}

// Records the host as owner of the session, its project and its panes before storing the session,
// so hostOf can find the daemon for them. A session the app does not hold yet goes through
// addPending.
void App::replaceSession(const hostPtr& h, const proto::Session& s) {
  owner[s.ID] = h;
  if (!s.Project.empty()) owner[s.Project] = h;
  for (const auto& p : s.Panes) owner[p.ID] = h;
  if (proto::Session* cur = editSession(s.ID)) {
    *cur = s;
  } else {
    addPending(h, s);
  }
}

// --- Close ---------------------------------------------------------------------------------

void App::closePane(const proto::Session& s, const std::string& pane, bool ask) {
  const std::string id = s.ID, target = pane;
  proto::Session* live = editSession(id);
  if (live == nullptr || live->Panes.empty()) return;
  if (live->Panes.size() == 1) {
    // The last pane of this workspace takes the whole session with it unless another workspace
    // still has panes. That is why the session-wide questions are asked only on this path.
    const int current = live->Workspace;
    const bool elsewhere = std::any_of(live->Workspaces.begin(), live->Workspaces.end(),
                                       [&](const proto::Workspace& w) { return w.N != current && w.Panes > 0; });
    if (!elsewhere) {
      // A close that asks nothing of the pane (its program has ended) still asks about the
      // session's unsaved edits, which go with it.
      auto ts = ask ? std::vector<editTarget>{} : sessionTargets(*live);
      if (!ts.empty()) {
        std::weak_ptr<App> weak = weak_from_this();
        askToLeave(std::move(ts), [weak, id] {
          if (auto self = weak.lock()) self->closeSession(id, false);
        });
        return;
      }
      closeSession(id, ask);
      return;
    }
  }
  const proto::Pane* p = live->PaneByID(target);
  if (p == nullptr) return;
  // An exited status outweighs the Running mark, so such a pane closes without a question.
  // Confirming comes back here with ask off, after looking the session up again.
  if (ask && set.ConfirmClose && p->Status != "exited" && p->Running) {
    confirm = {};
    confirm.open = true;
    confirm.title = loc::ConfirmClosePaneTitle();
    confirm.detail = loc::ConfirmClosePaneDetail(p->Process);
    confirm.action = loc::PaneClose();
    confirm.destroy = true;
    confirm.run = [this, id, target] {
      if (const proto::Session* now = sessionByID(id)) closePane(*now, target, false);
    };
    return;
  }
  if (live->Layout && focusOf(*live) == target) {
    // The heir must be found while the pane is still in the tree. The first neighbour in this
    // order wins: closing the middle of three side by side goes left, closing the first goes
    // right.
    for (const char* d : {"left", "up", "right", "down"}) {
      if (std::string n = proto::Neighbor(live->Layout, target, d); !n.empty()) {
        focus[id] = n;
        break;
      }
    }
  }
  live->Layout = proto::Remove(live->Layout, target);
  // One remaining pane needs no tree, and the rest of the code reads a null Layout as no split.
  if (live->Layout && proto::Leaf(live->Layout)) live->Layout = nullptr;
  if (live->Zoomed == target) live->Zoomed.clear();
  std::erase_if(live->Panes, [&](const proto::Pane& x) { return x.ID == target; });
  paneGoes(target, true);
  dropTerm(target);
  dropWeb(target);
  client::IDParams ip;
  ip.ID = target;
  call(id, "pane.close", paramsOf(ip));
  // The keyboard move is put off through later, so it happens after this close has finished
  // changing the records.
  later.push_back([this] { focusTerminal(); });
}

void App::closeFocused() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  // An open side view that has the keyboard takes the close for itself, and no pane is touched.
  if (closeSideView(*s)) return;
  // A copy: the close changes the records the focus is read from.
  closePane(*s, std::string(focusOf(*s)), true);
}

// --- Zoom ----------------------------------------------------------------------------------

void App::zoomPane(const proto::Session& s, const std::string& pane) {
  const std::string id = s.ID;
  proto::Session* live = editSession(id);
  if (live == nullptr || live->Panes.size() <= 1) return;
  const std::string target = pane.empty() ? focusOf(*live) : pane;
  if (target.empty()) return;
  // Asking for the pane that is already zoomed ends the zoom; another pane takes it over. The
  // request is the same both ways and names just the pane.
  if (live->Zoomed == target) {
    live->Zoomed.clear();
  } else {
    live->Zoomed = target;
    setFocus(*live, target);
  }
  call(id, "zoom", paramsOf(focusParams(id, target)));
  ref(target).Focus();
}

// --- Empty workspace -----------------------------------------------------------------------

void App::emptyWorkspace(ui::Context& c, const palette& pal, const proto::Session& s, ui::TitleBar bar,
                         float shown) {
  // The button's action runs after this build, when s may no longer be valid, so it keeps the ID
  // and looks the session up again.
  const std::string id = s.ID;
  c.Key("ws-empty");
  ui::Element card = ui::Column(c).Grow(1).MinHeight(0).Radius(12).Background(pal.card).Clip().Bind(&ref("card-ws-empty"));
  paned(card, pal);
  card.Children([&] {
    const std::pair<float, bool> strip = stripRoom(c, s, "ws-empty");
    const float room = strip.first;
    const bool compact = strip.second;
    ui::Row(c)
        .Key("ws-empty-head")
        .Height(44)
        .Shrink(0)
        .AlignItems(ui::Align::Center)
        .Padding(0, 10, 0, chrome.headerPad + room)
        .DragWindow()
        .Children([&] {
          sidebarButtons(c, pal, bar, shown, s, room > 0, compact);
          oneLine(c, s.DisplayName(set.SessionName), 13, 600).TextColor(pal.text);
          ui::Box(c).Grow(1);
          controlsRoom(c, 0);
        });
    ui::Column(c).Grow(1).MinHeight(0).Children([&] {
      emptyBlock(c, pal, &terminalIcon(), loc::WorkspaceEmptyTitle(s.Workspace), loc::WorkspaceEmptyDetail(), false, [&] {
        if (button(c, "ws-empty-new", loc::WorkspaceNewPane(), keys("pane.new"), true, pal)) {
          // Put off until the tree is built, because a split changes the session being drawn. With
          // no panes, splitPane sends the session's ID and folder.
          later.push_back([this, id] {
            if (const proto::Session* now = sessionByID(id)) splitPane(*now, "", "");
          });
        }
      });
    });
  });
}

std::string itoa(int64_t n) { return std::to_string(n); }

}  // namespace dravo::app
