// The hint line at the foot of the cockpit card: the keys that apply now, as many as the
// width allows, cut at the first one that does not fit.

#include <functional>
#include <string>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/thread/board.h"
#include "cmd/dravo/thread/reply.h"
#include "internal/dravo/actions/actions.h"
#include "vexa/ui/components.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

// Draws the cockpit's foot row by first picking the one situation that applies, then offering its
// hints in order through a single width budget. hintCost prices a hint from its text widths plus
// fixed gaps, hintBudget subtracts that price, and a hint is drawn only when the subtraction
// succeeds. ckAllHints supplies the hints for the unstacked list view and draws nothing itself; it
// passes each pair to the callback from cockpitHints. Short notices, a question line and a pending
// board prompt each return early, so they replace the hints and the agent count. Since the first
// refusal ends the hints, the order of the calls decides what a narrow window keeps.
float hintCost(ui::Context& c, std::string_view key, std::string_view what) {
  return 10 + natural(c, key, 11, 500) + 6 + natural(c, what, 12, 400) + 12;
}

hintBudget::hintBudget(float room) : room(room) {}

// Once a hint is refused, room stays at -1 and later ones are refused too, even short ones. With
// room 100, a cost of 60 leaves 40, a cost of 50 sets -1, and a following cost of 10 fails
// although 40 would have held it. A cost equal to the room still fits, and a budget that starts
// below zero takes nothing.
bool hintBudget::take(float cost) {
  if (room < 0 || room < cost) {
    room = -1;
    return false;
  }
  room -= cost;
  return true;
}

// Tells whether the selected agent has an item that waits for an answer; callers use it to name
// the send chord as queueing rather than sending now. Session, window and host must all match, so
// an equal window on another host does not count.
bool App::ckDraftAsks() {
  const client::Agent* ag = ckSelectedAgent();
  if (ag == nullptr) return false;
  for (const client::AttentionItem& it : ck.items) {
    if (it.Session == ag->Session && it.Window == ag->Window && it.Host == ag->Host &&
        (it.Kind == "ask" || it.Kind == "plan" || it.Kind == "approval" || it.Kind == "question")) {
      return true;
    }
  }
  return false;
}

void App::ckAllHints(const std::function<void(const std::string&, const std::string&)>& hint) {
  const ckRow* r = ckSelected();
  const client::AttentionItem* it = r != nullptr ? ck.itemOf(*r) : nullptr;
  const client::Agent* ag = r != nullptr ? ck.agentOf(*r) : nullptr;
  // A heading can be selected too, and it gets neither the open, reply nor tab hints.
  const bool row = r != nullptr && (r->kind == ckAgentRow || r->kind == ckItemRow);
  // The allow chord sends a waiting draft first, else answers the selected item.
  if (ckDraftWaiting()) {
    hint(chordName(0), ckDraftAsks() ? loc::CockpitHintQueue() : loc::CockpitHintSendNow());
  } else if (it != nullptr && ckCardAllows(*it)) {
    hint(chordName(0), loc::CockpitHintAllow());
  }
  // The reject hint needs an item with no Host, so an item that carries one never shows it.
  if (it != nullptr && it->Host.empty() && (it->Kind == "approval" || it->Kind == "plan") && ckCanReject()) {
    hint(chordName(2), loc::CockpitHintReject());
  }
  if (row) {
    hint("↵", loc::CockpitHintOpen());
    hint("", loc::CockpitTypeToReply());
  }
  if (ag != nullptr && (ag->Settled || ag->State != "working")) hint(chordName(3), loc::CockpitHintSettle());
  // Held approvals are left out because runChord answers the snooze chord on them with a toast
  // instead of a snooze.
  if (it != nullptr && !heldApproval(*it) && it->Kind != "question" && it->Kind != "ask") {
    hint(chordName(5), loc::CockpitHintSnooze());
  }
  hint(chordName(11), loc::CockpitHintNewAgent());
  hint(chordName(8), loc::CockpitHintFilter());
  if (row) hint(chordName(9) + " " + chordName(10), loc::CockpitHintTabs());
}

void App::cockpitHints(ui::Context& c, const palette& pal) {
  c.Key("ck-hints");
  ui::Row(c)
      .Height(32)
      .Shrink(0)
      .AlignItems(ui::Center)
      .Gap(12)
      .Padding(0, 14, 0, 14)
      .Clip()
      .Children([&] {
        // The row's own side padding takes 28 of the width (14 on each side); another 100 is kept
        // back from the hints.
        hintBudget budget(ckCentreW() - 28 - 100);
        // An empty key means plain words with no key cap. They are still charged through hintCost,
        // so they use up room like the others.
        auto hint = [&](const std::string& key, const std::string& what) {
          if (!budget.take(hintCost(c, key, what))) return;
          if (key.empty()) ui::Text(c, what).FontSize(12).TextColor(pal.textMuted).SingleLine();
          else keyHint(c, pal, key, what);
        };
        auto notice = [&](const std::string& text) {
          ui::Text(c, text).FontSize(12).FontWeight(600).TextColor(pal.text).SingleLine();
        };
        const base::MonoTime now = c.Now();
        const bool list = ck.view == 0;
        // The reply field takes Enter while it has the keys: its own keys are the ones named.
        const bool replyFocused = ck.reply && c.Focused(ck.reply->box);
        // A default nothingAt means no notice was asked for. Which text appears goes by
        // nothingQuestion first, then nothingOff, then the general one.
        if (list && ck.nothingAt != base::MonoTime{} && now < ck.nothingAt + 1500ms) {
          notice(ck.nothingQuestion ? loc::CockpitQuestionTypeReply()
                 : ck.nothingOff    ? loc::CockpitApprovalsFirst()
                                    : loc::CockpitNothingWaits());
          // Passes on the time left, so the notice can go without waiting for another key: 400ms
          // after nothingAt, that is 1100ms.
          c.After(ck.nothingAt + 1500ms - now);
          return;
        }
        if (list && ckQuestionLine(c, pal)) return;
        if (ck.view == 1 && ck.board && !ck.board->ask.empty()) {
          // The card or the agent may have gone since the prompt began; the null checks then put
          // an empty name in the text.
          const TaskRow* t = ck.board->card(ck.board->ask);
          const client::Agent* ag = ckSelectedAgent();
          ui::Text(c, loc::CockpitAskGive(t != nullptr ? t->Title : std::string(), ag != nullptr ? ag->Name : std::string()))
              .FontSize(12)
              .FontWeight(600)
              .TextColor(pal.text)
              .SingleLine()
              .Ellipsis("…")
              .Shrink(1)
              .MinWidth(0);
          // These two caps skip the budget. The text before them may shrink to nothing with an
          // ellipsis, so a long card title gives way before the keys do.
          keyHint(c, pal, "↵", loc::CockpitGiveWord());
          keyHint(c, pal, "Esc", loc::CommonCancel());
          return;
        }
        if (ck.view == 1) {
          hint("← →", loc::CockpitHintColumns());
          hint(chordName(13) + " " + chordName(14), loc::CockpitHintMoveCard());
          hint(chordName(12), loc::CockpitHintClaim());
          hint(chordName(11), loc::CockpitHintNewAgent());
          hint("", loc::CockpitTypeToAddCard());
          hint("Esc", loc::CockpitHintList());
        } else if (ck.view == 2 && replyFocused) {
          hint("↵", loc::CockpitHintSend());
          hint("Esc", loc::CockpitHintBack());
        } else if (ck.view == 2) {
          hint("↑ ↓", loc::CockpitHintMove());
          hint("", loc::CockpitTypeToReply());
          hint("Esc", loc::CockpitHintList());
        } else if (replyFocused) {
          hint("↵", loc::CockpitHintSend());
          hint(actions::Label("Shift+Enter"), loc::CockpitHintNewLine());
          if (ckDraftWaiting()) {
            hint(keyName("CmdOrCtrl+Enter"), ckDraftAsks() ? loc::CockpitHintQueue() : loc::CockpitHintSendNow());
          }
          hint("Esc", loc::CockpitHintList());
        } else if (!ck.stacked) {
          ckAllHints(hint);
        } else if (ck.stackFocus) {
          hint("Esc", loc::CockpitHintBack());
          hint(chordName(0), loc::CockpitHintAllow());
          hint("", loc::CockpitTypeToReply());
        } else {
          hint("↵", loc::CockpitHintOpen());
          hint("→", loc::CockpitHintDetails());
        }
        ui::Spacer(c);
        if (!ck.narrow) {
          int64_t n = 0;
          // Agents without a window are left out, so the number can be lower than the size of
          // ck.agents.
          for (const client::Agent& ag : ck.agents) n += ag.Window.empty() ? 0 : 1;
          ui::Text(c, loc::CockpitAgentCount(n))
              .FontSize(12)
              .TextColor(pal.textFaint)
              .FontFeatures("tnum")
              .SingleLine()
              .Shrink(0);
        }
      });
}

}  // namespace dravo::app
