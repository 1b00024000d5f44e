// The agent list's keys. One order holds everywhere keys reach the list, live or replayed:
// the chords that act on the selected row (each with the command key, or a tab step) first,
// then the keys that type to the selected agent, then the list keys. Plain Enter is the
// list's own (open the pane, fold a group) and never allows: no key that opens a pane or
// types can answer a held call from the list; Super+Enter allows.

#include <string>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/thread/review.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

// Routes the cockpit list's keys, either acting on them at once or keeping them for later.
// cockpitKeys is the entry: it lets the lightbox, another key owner and a pending question go
// first, then checks whether earlier keys are still held or queued. If so, ownListKey stores the
// press behind them; if not, ckChordKeys, ckProse and listKey act directly. Typed text ends in
// toReply, which writes into the draft or sets up a hold until the right reply field is there. The
// shared state is ko for held keys and ck for the view and selection, and ko.queue is read under
// ko.mu.
const std::vector<keyChord>& listKeys() {
  static const std::vector<keyChord> keys = {
      {0, ui::KeyTab},    {ui::ModShift, ui::KeyTab}, {0, ui::KeyDown},     {0, ui::KeyUp},
      {0, ui::KeyPageDown}, {0, ui::KeyPageUp},      {0, ui::KeyHome},     {0, ui::KeyEnd},
      {0, ui::KeyEnter},  {0, ui::KeyLeft},          {0, ui::KeyRight},    {0, ui::KeyEscape},
  };
  return keys;
}

bool listChord(const chord& ch) { return ch.list; }

// --- Typing to the selected agent --------------------------------------------------------------

bool App::ckProse(const std::string& text) {
  // Text goes only to an agent that has a window and no Host. On false nothing was typed, and the
  // caller decides: cockpitKeys shows a toast, ownListKey keeps the text.
  const client::Agent* ag = ckSelectedAgent();
  if (ag == nullptr || ag->Window.empty() || !ag->Host.empty()) return false;
  // In the stacked layout the focus moves to the card, where the reply is being written.
  if (ck.stacked) ck.stackFocus = true;
  toReply("", text);
  return true;
}

bool App::replyNow(const std::string& key, const std::string& text) {
  // Writes straight into the draft only when no earlier key is held, queued or being acted on.
  // Otherwise new text would overtake older keys and the letters would land out of order.
  std::string* draft = replyText();
  if (!ck.open || draft == nullptr || replyRef() == nullptr || !ko.holds.empty() || ko.acting > 0 ||
      ko.phase != koPhase::idle) {
    return false;
  }
  {
    std::lock_guard lock(ko.mu);
    if (!ko.queue.empty()) return false;
  }
  // An empty key stands for the selected agent. If the reply field still belongs to another agent,
  // appending would put the text in the wrong draft, so this refuses.
  const std::string want = key.empty() ? ck.selAgt : key;
  if (replyAgent() != want) return false;
  *draft += text;
  replyToEnd();
  return true;
}

void App::toReply(const std::string& key, const std::string& text) {
  if (replyNow(key, text)) return;
  ko.reply = true;
  // The hold looks at the reply field only after two more passes: set at pass 7, it answers false
  // until pass 9.
  const int64_t pass = ko.pass;
  // A weak pointer keeps the stored callback from prolonging the App's life; once the App is gone,
  // the callback just returns false.
  std::weak_ptr<App> weak = weak_from_this();
  holdKeys("reply", 1s, [weak, key, pass] {
    auto self = weak.lock();
    if (!self || self->ko.pass < pass + 2) return false;
    // The selection is read when the check runs, not when the key was typed. With nobody selected
    // the hold reports done, as there is no field to wait for.
    const std::string want = key.empty() ? self->ck.selAgt : key;
    if (want.empty()) return true;
    return self->replyText() != nullptr && self->replyAgent() == want;
  });
  // The hold is set up before the text is kept, so the text has something to wait behind.
  keepKey(keptKey(0, ui::KeyUnknown, text, 0));
}

// --- Who has the keys --------------------------------------------------------------------------

bool App::ownedKeys(const ui::Element& el) {
  // True means the list must not act on this frame's keys, whether or not Escape was among them.
  if (!keysOwned()) return false;
  // Escape reaching the list while the sheet is up (before the sheet took the focus) closes it.
  if (ck.spawn && ck.spawn->open && el.Shortcut(0, ui::KeyEscape)) spawnClose();
  return true;
}

// --- List keys and chords ----------------------------------------------------------------------

bool App::listKey(ui::Modifiers mods, ui::Key key) {
  // Takes plain modifiers and a key instead of an element, so it can run for a press that is no
  // longer live. False means the key is not the list's.
  const ckRow* sel = ckSelected();
  const client::Agent* ag = sel != nullptr ? ck.agentOf(*sel) : nullptr;
  const bool heading = sel != nullptr && sel->kind == ckHeading;
  auto fold = [&] {
    // A group missing from the map counts as unfolded, so its first toggle stores true. Call this
    // only for a heading, since it reads sel without a check.
    const bool f = ck.folded.contains(sel->group) && ck.folded[sel->group];
    ck.folded[sel->group] = !f;
  };
  if (mods == ui::ModShift && key == ui::KeyTab) {
    ckMoveBy(-1, 0);
    return true;
  }
  if (mods != 0) return false;
  switch (key) {
    case ui::KeyTab:
      // Tab goes to the reply field for an agent that can be typed to, and otherwise steps down.
      // It counts as handled even when there is no field yet, so the selection does not jump.
      if (ag != nullptr && !ag->Window.empty() && ag->Host.empty()) {
        if (ui::Handle* box = replyRef()) box->Focus();
        return true;
      }
      ckMoveBy(1, 0);
      return true;
    case ui::KeyDown: ckMoveBy(1, 0); return true;
    case ui::KeyUp: ckMoveBy(-1, 0); return true;
    case ui::KeyPageDown: ckMoveBy(8, 0); return true;
    case ui::KeyPageUp: ckMoveBy(-8, 0); return true;
    case ui::KeyHome: ckMoveBy(0, -1); return true;
    case ui::KeyEnd: ckMoveBy(0, 1); return true;
    case ui::KeyEnter:
      if (heading) {
        fold();
      } else if (ag != nullptr) {
        // ag points at an entry reached through the cockpit's state. The copy stays valid even if
        // goToAgent changes that state.
        const client::Agent copy = *ag;
        goToAgent(copy);
      }
      return true;
    case ui::KeyLeft:
    case ui::KeyRight:
    case ui::KeyEscape:
      // The order of these tests makes Escape back out one level at a time. In a stacked list with
      // the card focused, the first Escape clears stackFocus and the next closes the cockpit; in
      // another view it goes to the list first.
      if (key != ui::KeyRight && ck.stacked && ck.stackFocus) {
        ck.stackFocus = false;
        return true;
      }
      if (key == ui::KeyRight && ck.stacked && !ck.stackFocus && sel != nullptr &&
          (sel->kind == ckAgentRow || sel->kind == ckItemRow)) {
        ck.stackFocus = true;
        return true;
      }
      if (key == ui::KeyEscape) {
        if (ck.view != 0) ckSetView(0);
        else closeCockpit();
        return true;
      }
      // On a heading Left and Right both toggle the fold, like Enter. On other rows the press is
      // swallowed.
      if (heading) fold();
      return true;
    default: return false;
  }
}

bool App::chordKey(ui::Modifiers mods, ui::Key key) {
  // Matches by exact modifiers and key, while ckChordKeys asks a live element; both end in
  // runChord, so a chord acts the same by either way.
  for (const chord& ch : ckChords()) {
    if (!listChord(ch) || ch.mods != mods || ch.key != key) continue;
    runChord(ch.id);
    return true;
  }
  return false;
}

bool App::ckChordKeys(const ui::Element& el) {
  for (const chord& ch : ckChords()) {
    if (!listChord(ch) || !el.Shortcut(ch.mods, ch.key)) continue;
    runChord(ch.id);
    return true;
  }
  return false;
}

void App::runChord(int id) {
  switch (id) {
    case 0: ckAllowChord(); break;
    case 1: ckAskFor(1); break;
    case 2: ckReject(); break;
    case 3: ckSettle(); break;
    case 4: ckUndoSettle(); break;
    case 5: {
      const ckRow* r = ckSelected();
      // Three outcomes: an item that is not held is snoozed, a held approval gets a refusal toast,
      // and a row without an item gets a toast naming the agent.
      const client::AttentionItem* it = r != nullptr ? ck.itemOf(*r) : nullptr;
      if (it != nullptr && !heldApproval(*it)) {
        ckSnooze();
      } else if (it != nullptr) {
        toast(loc::CockpitNoSnoozeHeld());
      } else {
        const client::Agent* ag = ckSelectedAgent();
        toast(loc::CockpitNothingToSnooze(ag != nullptr && !ag->Name.empty() ? ag->Name : loc::CockpitUnnamed()));
      }
      break;
    }
    // The view chords toggle: from view 2 this one goes to 1, and pressed again it goes to 0.
    case 6: ckSetView(ck.view == 1 ? 0 : 1); break;
    case 7: ckSetView(ck.view == 2 ? 0 : 2); break;
    case 8: ck.needsOnly = !ck.needsOnly; break;
    case 9: ckStepTab(-1); break;
    case 10: ckStepTab(1); break;
    default: break;
  }
}

// --- The list column's keys, once per frame ----------------------------------------------------

bool App::ownListKey(ui::Context& c, const ui::Element& list) {
  // Tries the groups in the same order as the direct path in cockpitKeys, so a press means the
  // same whether it is kept or acted on at once.
  for (const chord& ch : ckChords()) {
    if (listChord(ch) && list.Shortcut(ch.mods, ch.key)) {
      keepKey(keptKey(ch.mods, ch.key, "", c.ShortcutSeq()));
      return true;
    }
  }
  if (auto text = typedText(list)) {
    // ckProse already keeps the text through toReply when it cannot be written yet. Keeping it
    // here as well after a success would type it twice.
    if (!ckProse(*text)) keepKey(keptKey(0, ui::KeyUnknown, *text, c.ShortcutSeq()));
    return true;
  }
  for (const keyChord& k : listKeys()) {
    if (list.Shortcut(k.mods, k.key)) {
      keepKey(keptKey(k.mods, k.key, "", c.ShortcutSeq()));
      return true;
    }
  }
  return false;
}

void App::cockpitKeys(ui::Context& c, const ui::Element& list) {
  if (!ck.open) return;
  // While the lightbox is up, Escape closes it and the list gets no other key.
  if (ck.tabs && ck.tabs->lightbox) {
    if (list.Shortcut(0, ui::KeyEscape)) {
      ck.tabs->lightbox.reset();
      c.Invalidate();
    }
    return;
  }
  if (ownedKeys(list)) return;
  if (ckQuestionKeys(c, list)) return;
  // The lock ends with the inner function. ownListKey can reach replyNow, which locks ko.mu again,
  // so it must not be held across that call.
  const bool busy = !ko.holds.empty() || ko.phase != koPhase::idle || ko.acting > 0 || [&] {
    std::lock_guard lock(ko.mu);
    return !ko.queue.empty();
  }();
  if (busy && ownListKey(c, list)) {
    c.Invalidate();
    return;
  }
  if (ckChordKeys(list)) {
    c.Invalidate();
    return;
  }
  if (auto text = typedText(list)) {
    if (!ckProse(*text)) toast(loc::CockpitKeysNeedAgent());
    c.Invalidate();
    return;
  }
  for (const keyChord& k : listKeys()) {
    if (list.Shortcut(k.mods, k.key)) {
      if (listKey(k.mods, k.key)) c.Invalidate();
      return;
    }
  }
}

}  // namespace dravo::app
