// The selected row and what the person does with it: going to the agent's pane, settling
// (with its undo), snoozing, waking and dismissing, and moving on after an answer; the jump
// to the next thing that needs the person and the count of such things.

#include <algorithm>
#include <string>
#include <utility>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "vexa/plugins/terminal/terminal.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// Keyboard steps stop on agents, items and folded headings; an open heading is passed over, as its
// rows can be reached themselves.
bool selectable(const ckRow& r) { return r.kind == ckAgentRow || r.kind == ckItemRow || (r.kind == ckHeading && r.folded); }

}  // namespace

// --- Selection ---------------------------------------------------------------------------------

const ckRow* App::ckSelected() const {
  // The selection is kept as a key and not an index, so it survives a rebuild of the rows. The
  // pointer returned goes into ck.rows and holds only until those change; a key no longer listed
  // gives null.
  for (const ckRow& r : ck.rows) {
    if (r.key == ck.sel) return &r;
  }
  return nullptr;
}

const client::Agent* App::ckSelectedAgent() const {
  const ckRow* r = ckSelected();
  return r != nullptr ? ck.agentOf(*r) : nullptr;
}

void App::ckSelect(const ckRow& r) {
  // Choosing the row already selected must change nothing, or a reason being typed and an armed
  // decision would be lost.
  if (r.key == ck.sel) return;
  ck.sel = r.key;
  ck.selAgt.clear();
  // A decision armed or a question asked stands for the row it was made on.
  ck.reason.clear();
  ck.armed.reset();
  ck.question.reset();
  // The agent's key is remembered beside the row's, so that ckClamp can find the agent again when
  // its row gets another key.
  if (const client::Agent* ag = ck.agentOf(r)) {
    ck.selAgt = ag->Key();
    fetchThread(*ag, true);
  }
  const std::string tab = ckTabFor(r);
  if (tab != ck.tab) {
    ck.tab = tab;
    ckTabOpened();
  }
}

void App::ckClamp() {
  // Requests to select come first, the name before the key. Each is cleared only when a row
  // matches, so it stays pending over rebuilds until its agent is listed.
  if (!ck.selectName.empty()) {
    for (const ckRow& r : ck.rows) {
      const client::Agent* ag = ck.agentOf(r);
      // A name is matched among local agents only, those with an empty Host.
      if (ag != nullptr && ag->Host.empty() && ag->Name == ck.selectName) {
        ck.selectName.clear();
        ckSelect(r);
        return;
      }
    }
  }
  if (!ck.selectWhenSeen.empty()) {
    for (const ckRow& r : ck.rows) {
      const client::Agent* ag = ck.agentOf(r);
      if (ag != nullptr && ag->Key() == ck.selectWhenSeen) {
        ck.selectWhenSeen.clear();
        ckSelect(r);
        return;
      }
    }
  }
  if (ckSelected() != nullptr) return;
  if (!ck.selAgt.empty()) {
    for (const ckRow& r : ck.rows) {
      const client::Agent* ag = ck.agentOf(r);
      if (ag != nullptr && ag->Key() == ck.selAgt) {
        // The agent is the same and only its row changed, for example from a plain agent row to
        // "i:q1" when a question arrives. Setting the key without ckSelect keeps the typed reason,
        // the armed decision and the tab.
        ck.sel = r.key;
        return;
      }
    }
  }
  // The fallback takes the first agent or item row and leaves out folded headings, which ckMove
  // would accept.
  for (const ckRow& r : ck.rows) {
    if (r.kind == ckAgentRow || r.kind == ckItemRow) {
      ckSelect(r);
      return;
    }
  }
  ck.sel.clear();
  ck.selAgt.clear();
}

void App::ckMove(int d) {
  // With the selection not listed, i stays -1: a step of 1 then starts at row 0, and a step of -1
  // starts at -2 and moves nothing.
  int i = -1;
  for (size_t k = 0; k < ck.rows.size(); k++) {
    if (ck.rows[k].key == ck.sel) i = static_cast<int>(k);
  }
  for (int k = i + d; k >= 0 && k < static_cast<int>(ck.rows.size()); k += d) {
    if (selectable(ck.rows[static_cast<size_t>(k)])) {
      // A copy, so that the row handed to ckSelect does not depend on ck.rows staying as it is
      // during the call.
      const ckRow r = ck.rows[static_cast<size_t>(k)];
      ckSelect(r);
      return;
    }
  }
}

void App::ckMoveBy(int d, int to) {
  // A nonzero to overrides d: negative goes to the first selectable row, searching down from the
  // top, positive to the last, searching up from the end. With no rows the loop's bounds fail at
  // once.
  if (to != 0) {
    const int n = static_cast<int>(ck.rows.size());
    for (int k = to < 0 ? 0 : n - 1; k >= 0 && k < n; k += to < 0 ? 1 : -1) {
      if (selectable(ck.rows[static_cast<size_t>(k)])) {
        const ckRow r = ck.rows[static_cast<size_t>(k)];
        ckSelect(r);
        return;
      }
    }
    return;
  }
  // Single steps make d count selectable rows, not headings between them: -3 is three moves of -1.
  // Steps past either end do nothing.
  const int step = d < 0 ? -1 : 1;
  for (int k = 0; k < std::abs(d); k++) ckMove(step);
}

// --- Going to an agent -------------------------------------------------------------------------

void App::goToAgent(const client::Agent& ag) {
  const proto::Session* found = nullptr;
  for (const proto::Session& s : st.Sessions) {
    const hostPtr& h = hostOf(s.ID);
    if (h->remote()) continue;
    // The agent's session is named as the daemon names it, and a name the daemon made up
    // is no Name of the session here.
    if (s.Name == ag.Session || s.ID == ag.Session || (h->cl && h->cl->SessionName(s.ID) == ag.Session)) found = &s;
  }
  // An agent of another host is refused even when a local session happens to have the same name.
  if (found == nullptr || !ag.Host.empty()) {
    toast(loc::CockpitNoPane());
    return;
  }
  // Copied before the calls below, so the panes and the zoom are read as they were before the
  // switch.
  const proto::Session s = *found;
  if (ag.Workspace > 0 && ag.Workspace != s.Workspace) {
    call(s.ID, "workspace", base::json::Object{{"session", s.ID}, {"workspace", ag.Workspace}});
  }
  focus[s.ID] = ag.Window;
  selectSession(s.ID);
  ck.open = false;
  reportView();
  int64_t cols = 0, rows = 0;
  // Without a terminal the size stays 0 by 0, and the check of cols below then leaves the pane
  // unzoomed.
  if (auto t = termFor(ag.Window)) std::tie(cols, rows) = t->Size();
  const bool mine = s.PaneByID(ag.Window) != nullptr;
  if (mine && s.Panes.size() > 1) {
    // A pane that was zoomed already returns before ck.zoomed is set, so that zoom is not recorded
    // as one made here.
    if (s.Zoomed == ag.Window) {
      focusTerminal();
      return;
    }
    // Either side being short is enough: 70 by 30 is zoomed, 80 by 24 is not.
    if (cols > 0 && (cols < 80 || rows < 24)) {
      zoomPane(s, ag.Window);
      ck.zoomed = s.ID + '\0' + ag.Window;
    }
  }
  focusTerminal();
}

// --- Settle, snooze, dismiss -------------------------------------------------------------------

void App::ckVerb(std::string verb, base::json::Object args, std::function<void(base::Result<base::json::Raw>)> done) {
  // The request runs through go and its reply comes back through update, where done may change the
  // App's state. Without a client, or with the App gone when the reply arrives, done is not
  // called, so callers that owe the person a message check ckClient first.
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl, verb = std::move(verb), args = std::move(args), done = std::move(done)]() mutable {
    auto got = cl->Verb(verb, std::move(args), true);
    if (auto self = weak.lock()) {
      self->update([got = std::move(got), done = std::move(done)]() mutable {
        if (done) done(std::move(got));
      });
    }
  });
}

void App::ckSettle() {
  const client::Agent* sel = ckSelectedAgent();
  if (sel == nullptr || !ckClient()) {
    toast(loc::CockpitSettleOnlyAgent());
    return;
  }
  // The reply comes later, when the agents may have been fetched anew, so the callback holds its
  // own copy and not the pointer.
  const client::Agent ag = *sel;
  const bool settle = !ag.Settled;
  ckVerb("mark-attention",
         base::json::Object{{"session", ag.Session}, {"window", ag.Window}, {"action", settle ? "settle" : "unsettle"}},
         [this, ag, settle](base::Result<base::json::Raw> got) {
           if (!got) {
             toast(got.error().Message());
             return;
           }
           if (settle) {
             // Stays empty when the reply is no object with a string id; the undo then names only
             // the session and window.
             std::string id;
             if (base::json::Value v; base::json::Unmarshal(got->text, v) && v.IsObject()) {
               if (const base::json::Value* f = v.Find("id"); f != nullptr && f->IsString()) id = f->string_value();
             }
             // The ten seconds run from the daemon's reply, not from the key press, and a newer
             // settle replaces the older undo.
             ck.undo = std::make_unique<ckUndo>(ckUndo{ag, id, clock().Now() + 10s});
             toast(loc::CockpitSettled(ag.Name));
           }
           refreshCockpit();
         });
}

void App::ckUndoSettle() {
  if (!ck.undo || clock().Now() > ck.undo->until || !ckClient()) {
    ck.undo.reset();
    toast(loc::CockpitNothingToUndo());
    return;
  }
  const ckUndo u = *ck.undo;
  // Dropped before the request goes out, so a second press cannot send the same undo again, even
  // if this one fails.
  ck.undo.reset();
  base::json::Object args{{"session", u.agent.Session}, {"window", u.agent.Window}, {"action", "unsettle"}};
  if (!u.id.empty()) args.emplace("id", u.id);
  ckVerb("mark-attention", std::move(args), [this](base::Result<base::json::Raw> got) {
    if (!got) toast(got.error().Message());
    refreshCockpit();
  });
}

void App::ckSnooze() {
  const ckRow* r = ckSelected();
  const client::AttentionItem* it = r != nullptr ? ck.itemOf(*r) : nullptr;
  if (it == nullptr || !ckClient()) {
    toast(loc::CockpitSnoozeOnlyItem());
    return;
  }
  base::json::Object args{{"id", it->ID}};
  // One action serves both ways: zero means not snoozed, and any other value wakes the item. An
  // item with a window sleeps until something changes there; one without has nothing to watch and
  // sleeps 3600000 ms, one hour.
  if (it->SnoozedUntil == 0) {
    args.emplace("action", "snooze");
    if (!it->Window.empty()) args.emplace("until_change", true);
    else args.emplace("for_ms", int64_t{3600000});
  } else {
    args.emplace("action", "wake");
  }
  ckVerb("mark-attention", std::move(args), [this](base::Result<base::json::Raw> got) {
    if (!got) toast(got.error().Message());
    refreshCockpit();
  });
}

void App::ckDismiss() {
  const ckRow* r = ckSelected();
  const client::AttentionItem* it = r != nullptr ? ck.itemOf(*r) : nullptr;
  if (it == nullptr || !ckClient()) return;
  ckVerb("dismiss-attention", base::json::Object{{"id", it->ID}}, [this](base::Result<base::json::Raw> got) {
    if (!got) toast(got.error().Message());
    refreshCockpit();
  });
}

// --- Moving on after an answer -----------------------------------------------------------------

void App::ckAdvanceAfter(const client::Agent& ag) {
  const ckRow* r = ckSelected();
  const client::Agent* sel = r != nullptr ? ck.agentOf(*r) : nullptr;
  // The wait starts only if the answered agent is the selected one and its row is in group 0; an
  // answer given elsewhere must not move the selection.
  if (r != nullptr && r->group == 0 && sel != nullptr && sel->Key() == ag.Key()) {
    ck.advance = ag.Key();
    ck.advanceAt = clock().Now();
  }
}

void App::ckTakeAdvance(ui::Context& c) {
  if (ck.advance.empty()) return;
  const base::MonoTime now = c.Now();
  // The answered row stays selected for at least 450 ms. A frame at 300 ms asks for another after
  // the remaining 150 ms.
  if (now < ck.advanceAt + 450ms) {
    c.After(ck.advanceAt + 450ms - now);
    return;
  }
  // Until five seconds have passed, and while the same agent is selected, this looks again every
  // 100 ms for its row to leave group 0. Another choice or the timeout falls through to the end,
  // which drops the wait and leaves the selection.
  if (now <= ck.advanceAt + 5s && ck.advance == ck.selAgt) {
    const ckRow* r = ckSelected();
    if (r != nullptr && r->group == 0) {
      c.After(100ms);
      return;
    }
    ck.advance.clear();
    for (const ckRow& row : ck.rows) {
      if (row.group == 0 && (row.kind == ckAgentRow || row.kind == ckItemRow)) {
        const ckRow pick = row;
        ckSelect(pick);
        break;
      }
    }
    return;
  }
  ck.advance.clear();
}

void App::ckAnswered(const client::AttentionItem& it, const client::Agent& ag) {
  const std::string agKey = ag.Key();
  // Copies of the nearest candidate below the selection and of the topmost one above it. With q1,
  // q2 and q3 listed, answering q2 goes to q3, and answering q3 goes to q1.
  std::optional<ckRow> before, after;
  bool past = false;
  for (const ckRow& r : ck.rows) {
    if (r.key == ck.sel) {
      past = true;
      continue;
    }
    if (r.group != 0 || !selectable(r)) continue;
    const client::Agent* a = ck.agentOf(r);
    // Other rows of the answered agent are no candidates, so the selection moves on to a different
    // agent or item.
    if (a != nullptr && a->Key() == agKey) continue;
    if (!past && !before) before = r;
    if (past && !after) after = r;
  }
  if (ck.answered.size() >= ckMapCap) ck.answered.clear();
  // The argument may refer into ck.items, from which ckKeepAnswered erases, so its ID is stored
  // before that call.
  ck.answered[it.ID] = {agKey, clock().Now()};
  ckKeepAnswered();
  ck.advance.clear();
  if (after) ckSelect(*after);
  else if (before) ckSelect(*before);
}

void App::ckKeepAnswered() {
  if (ck.answered.empty()) return;
  const base::MonoTime now = clock().Now();
  // Collected before the answered items are hidden; afterwards they would look unlisted and their
  // entries would be dropped at once.
  std::set<std::string> listed;
  for (const auto& it : ck.items) listed.insert(it.ID);
  // An entry ends when the daemon no longer lists the item or after ten seconds, when an item
  // still listed shows again.
  std::erase_if(ck.answered, [&](const auto& e) { return !listed.contains(e.first) || now - e.second.at > 10s; });
  std::erase_if(ck.items, [&](const client::AttentionItem& it) { return ck.answered.contains(it.ID); });
  std::set<std::string> asking;
  for (const auto& it : ck.items) {
    if (it.Kind == "ask" || it.Kind == "approval" || it.Kind == "question" || it.Kind == "plan") {
      // Compared with the stored agent keys below, so it must keep the form of Agent::Key().
      asking.insert(it.Host + '\0' + it.Session + '\0' + it.Window);
    }
  }
  for (const auto& [_, a] : ck.answered) {
    if (ck.placedFree.size() >= ckMapCap) ck.placedFree.clear();
    ck.placedFree[a.agent] = true;
    // An agent with another question open still needs input; otherwise its state is set to working
    // here, ahead of what the daemon reports.
    if (asking.contains(a.agent)) continue;
    for (client::Agent& ag : ck.agents) {
      if (ag.Key() == a.agent && ag.State == "needs_input") ag.State = "working";
    }
  }
}

// --- Jump to attention -------------------------------------------------------------------------

int App::needsCount() {
  // Before the first load the count comes from the panes of local sessions: two waiting and one in
  // error give 3.
  if (ck.loaded) return static_cast<int>(ck.needs().size());
  int n = 0;
  for (const proto::Session& s : st.Sessions) {
    if (hostOf(s.ID)->remote()) continue;
    for (const auto* list : {&s.Panes, &s.Others}) {
      for (const proto::Pane& p : *list) {
        if (p.Status == proto::kWaiting || p.Status == proto::kError) n++;
      }
    }
  }
  return n;
}

void App::jumpToAttention() {
  if (ck.loaded) {
    const std::vector<ckNeed> needs = ck.needs();
    if (!needs.empty()) {
      int pos = -1;
      if (ck.open) {
        if (const ckRow* r = ckSelected()) {
          const client::AttentionItem* it = ck.itemOf(*r);
          for (size_t i = 0; i < needs.size() && pos < 0; i++) {
            // A row with an agent is matched by the agent's index, one without by its item's ID.
            if (r->agent >= 0 ? needs[i].agent == r->agent : (it != nullptr && needs[i].item && needs[i].item->ID == it->ID)) {
              pos = static_cast<int>(i);
            }
          }
        }
      } else if (const proto::Session* s = sessionByID(selected)) {
        const std::string pane = focusOf(*s);
        for (size_t i = 0; i < needs.size() && pos < 0; i++) {
          const int a = needs[i].agent;
          if (a >= 0 && ck.agents[static_cast<size_t>(a)].Window == pane) pos = static_cast<int>(i);
        }
      }
      // The position wraps: with three needs, 2 leads to 0. When the current place is none of
      // them, -1 leads to the first.
      goToNeed(needs[static_cast<size_t>(pos + 1) % needs.size()]);
      return;
    }
    if (jumpTo([](const proto::Session& s) { return s.Unread; })) return;
  } else {
    refreshCockpit();
    if (jumpTo([](const proto::Session& s) { return s.Status == proto::kWaiting; })) return;
  }
  toast(loc::ToastNothingNeedsYou());
}

void App::goToNeed(const ckNeed& n) {
  const client::Agent* ag =
      n.agent >= 0 && static_cast<size_t>(n.agent) < ck.agents.size() ? &ck.agents[static_cast<size_t>(n.agent)] : nullptr;
  // A null ag makes this true, which is what allows ag to be dereferenced in the branch below.
  const bool inCockpit = ck.open || ag == nullptr || n.tier == 1 || (n.item && heldApproval(*n.item));
  if (!inCockpit) {
    const client::Agent copy = *ag;
    goToAgent(copy);
    return;
  }
  if (!ck.open) toggleCockpit();
  ck.view = 0;
  auto j = std::make_unique<ckJump>();
  if (ag != nullptr) j->agent = ag->Key();
  else if (n.item) j->item = n.item->ID;
  // The rows may not show the target yet, so the jump is left pending for ckTakeJump. The agent's
  // key is preferred, and the item's ID serves only when there is no agent.
  ck.jumpTo = std::move(j);
}

void App::ckTakeJump() {
  if (!ck.jumpTo) return;
  const ckJump j = *ck.jumpTo;
  // Taken once, before the search: a target no longer listed drops the jump and leaves the
  // selection as it was.
  ck.jumpTo.reset();
  for (const ckRow& r : ck.rows) {
    if (r.kind != ckAgentRow && r.kind != ckItemRow) continue;
    const client::AttentionItem* it = ck.itemOf(r);
    const client::Agent* ag = ck.agentOf(r);
    if ((!j.item.empty() && it != nullptr && it->ID == j.item) || (!j.agent.empty() && ag != nullptr && ag->Key() == j.agent)) {
      const ckRow pick = r;
      ckSelect(pick);
      ck.fleetFocus.Focus();
      return;
    }
  }
}

}  // namespace dravo::app
