// Workspaces of a session: switching by number, by step or to a new one, moving panes
// between them, the hold that keeps the old view on screen until the new one's terminals
// are attached, and the workspace pills of the sidebar's bar and the top-left header's strip.

#include "cmd/dravo/panes/workspaces.h"

#include <algorithm>
#include <chrono>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/panes/terms.h"
#include "internal/dravo/client/methods.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/media.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

std::string leftKey(const std::string& session, int n) {
  std::string k = session;
  // push_back adds the NUL as a real byte. Appending the literal "\0" would add nothing, and
  // without a separator session "a" with 12 and session "a1" with 2 would share the key "a12".
  k.push_back('\0');
  k += std::to_string(n);
  return k;
}

proto::Session deepCopy(const proto::Session& s) {
  proto::Session out = s;
  // The layout tree is cloned apart from the member copy above, so a kept snapshot owns its own
  // tree and does not follow later changes to the session's.
  out.Layout = proto::Clone(s.Layout);
  return out;
}

int stepTarget(const proto::Session& s, int d) {
  const auto& ws = s.Workspaces;
  // The count is signed so that a negative step stays negative in the arithmetic below instead of
  // wrapping as an unsigned size.
  const auto n = static_cast<int64_t>(ws.size());
  if (n < 2) return 0;
  auto at = std::find_if(ws.begin(), ws.end(), [&](const proto::Workspace& w) { return w.N == s.Workspace; });
  if (at == ws.end()) return 0;
  const int64_t i = at - ws.begin();
  // The remainder of a negative number is negative in C++, hence the second + n and % n. With
  // three workspaces, stepping -1 from index 0 gives -1, then 2, the last one; stepping +1 from
  // index 2 gives 0.
  return ws[static_cast<size_t>(((i + d) % n + n) % n)].N;
}

int freeWorkspace(const proto::Session& s) {
  // The range matches the one showWorkspace and movePaneTo accept. A listed workspace without
  // panes counts as free: with 1 current, 2 listed empty and 3 holding a pane, the result is 2.
  for (int n = 1; n <= 9; ++n) {
    if (n == s.Workspace) continue;
    const bool used = std::any_of(s.Workspaces.begin(), s.Workspaces.end(),
                                  [n](const proto::Workspace& w) { return w.N == n && w.Panes > 0; });
    if (!used) return n;
  }
  return 0;
}

namespace {

std::string wsLabel(const proto::Workspace& w) { return w.Name.empty() ? std::to_string(w.N) : w.Name; }

// The pane count the strip shows: the current workspace's as listed, else the session's.
int64_t currentPanes(const proto::Session& s) {
  for (const auto& w : s.Workspaces) {
    if (w.N == s.Workspace && w.Panes > 0) return w.Panes;
  }
  return static_cast<int64_t>(s.Panes.size());
}

}  // namespace

// --- Switching -------------------------------------------------------------------------------

void App::showWorkspace(const proto::Session& s, int n) {
  if (n < 1 || n > 9 || n == s.Workspace) return;
  // s may be the merged session itself; nothing here changes the state.
  const std::string id = s.ID;
  // The slide starts before the request goes out, so the view can move without waiting for the
  // answer. The state itself changes later, and holdSwitches picks that up.
  slideNow(s, n);
  switchStarted(id);
  client::WorkspaceParams p;
  p.Session = id;
  p.Workspace = n;
  call(id, "workspace", paramsOf(p));
}

void App::stepWorkspace(const proto::Session& s, int d) {
  if (const int n = stepTarget(s, d); n > 0) showWorkspace(s, n);
}

void App::newWorkspace(const proto::Session& s) {
  if (const int n = freeWorkspace(s); n > 0) showWorkspace(s, n);
}

// Uses the same "workspace" call as showWorkspace, but with a pane set. An empty pane means the
// session's focused one. A target of 0, which freeWorkspace returns when nothing is free, ends at
// the range check, so callers may pass its result straight in.
void App::movePaneTo(const proto::Session& s, const std::string& pane, int n) {
  if (n < 1 || n > 9 || n == s.Workspace) return;
  const std::string target = pane.empty() ? focusOf(s) : pane;
  if (target.empty()) return;
  client::WorkspaceParams p;
  p.Session = s.ID;
  p.Pane = target;
  p.Workspace = n;
  call(s.ID, "workspace", paramsOf(p));
}

// --- The switch hold -------------------------------------------------------------------------

std::map<std::string, proto::Session> App::snapshotSessions() const {
  // Holds at most the selected session. holdSwitches skips sessions it does not find here, so a
  // workspace change in another session starts neither a hold nor a slide.
  std::map<std::string, proto::Session> out;
  if (const proto::Session* s = sessionByID(selected)) out.emplace(s->ID, deepCopy(*s));
  return out;
}

// Compares the snapshot taken before a state change with the sessions now in the state. For each
// one whose workspace number differs, it keeps the old view, records the workspace left and starts
// the slide.
void App::holdSwitches(const std::map<std::string, proto::Session>& before) {
  for (const auto& s : st.Sessions) {
    auto it = before.find(s.ID);
    if (it == before.end() || it->second.Workspace == 0 || it->second.Workspace == s.Workspace) continue;
    const proto::Session& old = it->second;
    // try_emplace leaves an existing hold alone. On a quick 1 to 2 to 3, the view of 1 stays held
    // and its time limit still runs from the first switch.
    holds.try_emplace(s.ID, wsHold{.s = old, .since = clock().Now()});
    if (sw.sid == s.ID) sw.landed = true;
    leaveWorkspace(old);
    startSlide(old, s.Workspace);
    // The new view's streams open now rather than when its cards are first drawn.
    for (const auto& p : shownPanes(s)) ensureTerm(p);
  }
}

// Adds panes that must stay live though the current view may no longer list them: those of held
// views, running slides and left copies, plus the selected session's scratch panes. It also drops
// left copies of sessions that are not selected, so calling it changes wsLeft.
void App::heldPanes(std::set<std::string>& live) {
  for (const auto& [id, h] : holds) {
    for (const auto& p : h.s.Panes) live.insert(p.ID);
  }
  for (const auto& [id, sl] : slides) {
    for (const auto& p : sl.from.Panes) live.insert(p.ID);
  }
  for (auto it = wsLeft.begin(); it != wsLeft.end();) {
    if (it->second.s.ID != selected) {
      // erase returns the next entry, so the loop goes on without advancing the iterator again.
      it = wsLeft.erase(it);
      continue;
    }
    for (const auto& p : it->second.s.Panes) live.insert(p.ID);
    ++it;
  }
  if (const proto::Session* s = sessionByID(selected)) {
    for (const auto& p : s->Scratch) live.insert(p.ID);
  }
}

std::set<std::string> App::livePanes() {
  std::set<std::string> live;
  for (const auto& s : st.Sessions) {
    for (const auto& p : s.Panes) live.insert(p.ID);
    for (const auto& p : s.Scratch) live.insert(p.ID);
  }
  heldPanes(live);
  return live;
}

// Picks the view to draw: the held copy while the new one is still attaching, otherwise s. The
// returned reference may point into holds, so it is good only until that entry is erased.
const proto::Session& App::shownSession(ui::Context& c, const proto::Session& s) {
  auto it = holds.find(s.ID);
  if (it == holds.end()) return s;
  bool ready = true;
  for (const auto& p : shownPanes(s)) {
    ensureTerm(p);
    auto e = terms.find(p);
    // A terminal that failed with an error counts as ready, since waiting longer would not attach
    // it. One with neither a terminal nor an error keeps the hold going.
    if (e == terms.end() || (!e->second->term && e->second->err.empty())) ready = false;
  }
  const base::Duration age = clock().Now() - it->second.since;
  // The hold ends when all terminals are ready, when holdMax has passed, or when the session is
  // back on the held workspace.
  if (!ready && age < holdMax && it->second.s.Workspace != s.Workspace) {
    // Passes the time left so the limit takes effect even if nothing else happens: at an age of
    // 300 ms, that is 500 ms.
    c.After(holdMax - age);
    return it->second.s;
  }
  holds.erase(it);
  defer_([this] { focusTerminal(); });
  return s;
}

// --- The workspace bar and strip -------------------------------------------------------------

void App::workspaceBar(ui::Context& c, const palette& pal, const proto::Session& s) {
  const bool sel = s.ID == selected;
  // A lone workspace gets a bar only in the selected session, where the button for a new one is
  // useful. An empty list gets none.
  if (s.Workspaces.size() < 2 && !(sel && !s.Workspaces.empty())) return;
  c.Key("ws-" + s.ID);
  ui::Row(c)
      .Height(28)
      .Padding(0, 10, 2, pal.dark ? 5 : 4)
      .Gap(2)
      .AlignItems(ui::Center)
      .Margin(0, 0, 2, 0)
      .Children([&] {
        for (const auto& w : s.Workspaces) workspacePill(c, pal, s, w);
        if (sel && freeWorkspace(s) > 0) newWorkspaceButton(c, pal, s);
      });
}

void App::workspaceStrip(ui::Context& c, const palette& pal, const proto::Session& s, bool compact) {
  c.Key("ws-strip");
  ui::Row(c).AlignItems(ui::Center).Gap(2).Margin(0, 0, 0, 4).Shrink(0).Children([&] {
    for (const auto& w : s.Workspaces) workspacePill(c, pal, s, w);
    if (!compact) {
      if (freeWorkspace(s) > 0) newWorkspaceButton(c, pal, s);
      c.Key("ws-count");
      ui::Text(c, loc::SidebarPanes(currentPanes(s)))
          .FontSize(12)
          .TextColor(pal.textFaint)
          .FontFeatures("tnum")
          .SingleLine()
          .Shrink(0)
          .Margin(0, 0, 0, 4);
    }
    c.Key("ws-rule");
    ui::Box(c).Size(1, 14).Background(pal.kbdBorder).Shrink(0).Margin(0, 0, 0, 12);
  });
}

// Returns the strip's width and whether to draw it compact; width 0 means no room or nothing to
// show. The figures mirror workspaceStrip and workspacePill, so a change to sizes, gaps or fonts
// there must be made here too.
std::pair<float, bool> App::wsStripW(ui::Context& c, const proto::Session* s, float card) {
  if (s == nullptr || s->Workspaces.empty()) return {0, false};
  float pills = 6;
  bool first = true;
  for (const auto& w : s->Workspaces) {
    const float label = natural(c, wsLabel(w), 12, w.N == s->Workspace ? 600 : 500);
    // Label, 16 of padding, the gap of 5 and the dot of 6. A label 30 wide gives 57, and one 150
    // wide is capped at 96 and gives 123.
    pills += std::max(26.0f, std::min(label, 96.0f) + 16 + 5 + 6);
    if (!first) pills += 2;
    first = false;
  }
  float full = pills;
  // The new-workspace button is 22 wide, plus the row's gap of 2.
  if (freeWorkspace(*s) > 0) full += 24;
  full += natural(c, loc::SidebarPanes(currentPanes(*s)), 12, 0) + 6 + 15;
  const float compact = pills + 15;
  if (card <= 0) return {full, false};
  // If headerPad were 20, full 150 and compact 100, the full strip would need a card of 386 and
  // the compact one 240, so a card of 300 gets the compact strip.
  if (chrome.headerPad + full + 96 + 120 <= card) return {full, false};
  if (chrome.headerPad + compact + 120 <= card) return {compact, true};
  return {0, false};
}

void App::workspacePill(ui::Context& c, const palette& pal, const proto::Session& s, const proto::Workspace& w) {
  const bool current = w.N == s.Workspace;
  // The id and number are copied because the deferred handlers below must not rely on s or w still
  // being there when they run.
  const std::string sid = s.ID;
  const int n = w.N;
  c.Key("ws-" + std::to_string(n));
  ui::Element pill =
      ui::Row(c).Height(22).MinWidth(26).Padding(0, 8, 0, 8).Gap(5).Radius(6).AlignItems(ui::Center).Justify(
          ui::Center);

  bool over = false;
  if (!current) {
    if (auto [got, ok] = ui::DragOver<paneDrag>(pill); ok && got.session == sid) over = true;
  }
  // A pane dragged over the pill outranks the current look, which outranks hover.
  ui::Color bg = ui::Color{}, fg = pal.textMuted;
  if (over) {
    bg = pal.rowSelected;
    fg = pal.text;
    pill.Border(1, pal.accent);
  } else if (current) {
    bg = pal.dark ? pal.rowSelected : pal.accent.Alpha(0.16f);
    fg = pal.dark ? pal.text : pal.accentText;
  } else if (pill.Hovered()) {
    bg = pal.rowHover;
    fg = pal.text;
  }
  pill.Background(pill.AnimateColor("bg", bg, ui::Animation{.Duration = 120ms}));
  pointerTooltip(c, pill, "ws-tip-" + std::to_string(n), loc::WorkspaceTip(w.Panes, wsLabel(w)));

  // The first match wins, so waiting and error hide unread, and unread hides working. With no
  // match the dot keeps its space without a colour, so the pill's width does not depend on status.
  ui::Color dot = ui::Color{};
  if (w.Status == proto::kWaiting) {
    dot = pal.attention;
  } else if (w.Status == proto::kError) {
    dot = pal.danger;
  } else if (w.Unread) {
    dot = pal.done;
  } else if (w.Status == proto::kWorking) {
    dot = pal.textFaint;
  }
  pill.Children([&] {
    c.Key("label");
    ui::Text(c, wsLabel(w))
        .FontSize(12)
        .FontWeight(current ? 600 : 500)
        .FontFeatures("tnum")
        .SingleLine()
        .Ellipsis("…")
        .MaxWidth(96)
        .TextColor(fg);
    c.Key("dot");
    ui::Box(c).Size(6, 6).Radius(3).Shrink(0).Background(dot);
  });

  if (current) return;
  if (auto [got, dropped] = ui::Drop<paneDrag>(pill); dropped && got.session == sid) {
    defer_([this, sid, pane = got.pane, n] {
      if (const proto::Session* now = sessionByID(sid)) movePaneTo(*now, pane, n);
    });
  }
  if (pill.Clicked()) {
    defer_([this, sid, n] {
      if (sessionByID(sid) == nullptr) return;
      if (selected != sid) selectSession(sid);
      // The session is looked up again because selecting it may have changed what the earlier
      // pointer referred to.
      if (const proto::Session* now = sessionByID(sid)) showWorkspace(*now, n);
    });
  }
}

void App::newWorkspaceButton(ui::Context& c, const palette& pal, const proto::Session& s) {
  const std::string sid = s.ID;
  c.Key("ws-new");
  ui::Element b = ui::ButtonBase(c).Size(22, 22).Radius(6).Center().TextColor(pal.textFaint).Label(loc::WorkspaceNew());
  pointerTooltip(c, b, "ws-new-tip", loc::WorkspaceNewTip());
  if (auto [got, ok] = ui::DragOver<paneDrag>(b); ok && got.session == sid) {
    b.Background(pal.rowSelected).Border(1, pal.accent).TextColor(pal.text);
  } else if (b.Hovered()) {
    b.Background(pal.rowHover).TextColor(pal.text);
  }
  b.Children([&] { ui::Icon(c, plusIcon()).Size(12, 12); });
  if (auto [got, dropped] = ui::Drop<paneDrag>(b); dropped && got.session == sid) {
    defer_([this, sid, pane = got.pane] {
      // The free number is worked out when the deferred move runs, from the session as it is then,
      // not as it was when drawn.
      if (const proto::Session* now = sessionByID(sid)) movePaneTo(*now, pane, freeWorkspace(*now));
    });
  }
  if (b.Clicked()) {
    defer_([this, sid] {
      if (const proto::Session* now = sessionByID(sid)) newWorkspace(*now);
    });
  }
}

}  // namespace dravo::app
