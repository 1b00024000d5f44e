// The allow chord and the confirmation question of the hint line: a waiting reply goes
// first, a risky prompt asks before it is allowed, and a prompt that changed since the
// question was asked is never sent. Also the line that offers to turn approvals on.

#include <algorithm>

#include "base/textutil.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/thread/reply.h"
#include "internal/dravo/cli/cli.h"
#include "vexa/ui/components.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// Tells whether something lies over the cockpit or its window is hidden. An app with no window at
// all does not count as covered on that ground.
bool App::ckCovered() {
  return pal.open || help.open || confirm.open || prompt || worktreeOpen() || (win && !win->IsVisible());
}

// Returns the selected agent's draft when it has something to send, else null. Agents on another
// host or without a window have none, nor does one whose reply is set to go as mail. White space
// alone is nothing to send, but an image without text is. The pointer is shared with the draft
// map, so changes to it reach the reply box's draft.
std::shared_ptr<ckDraft> App::ckWaitingDraft() {
  const client::Agent* ag = ckSelectedAgent();
  if (ag == nullptr || ag->Window.empty() || !ag->Host.empty()) return nullptr;
  ckReply& r = replyState();
  const std::string key = ag->Key();
  if (auto m = r.asMail.find(key); m != r.asMail.end() && m->second) return nullptr;
  // The reference is to the map's own slot, so a first look stores an empty draft there, even when
  // the result is null.
  std::shared_ptr<ckDraft>& d = r.drafts[key];
  if (!d) d = std::make_shared<ckDraft>();
  if (base::text::TrimSpace(d->text).empty() && d->images.empty()) return nullptr;
  return d;
}

bool App::ckDraftWaiting() { return ckWaitingDraft() != nullptr; }

void App::ckAllowChord() {
  if (std::shared_ptr<ckDraft> d = ckWaitingDraft()) {
    // The agent is copied, so a change to the agent list during the send cannot leave sendReply
    // with a dangling reference.
    const client::Agent ag = *ckSelectedAgent();
    sendReply(ag, d, true);
    return;
  }
  const ckRow* r = ckSelected();
  const client::AttentionItem* it = r != nullptr ? ck.itemOf(*r) : nullptr;
  // A question is turned away even when it is answerable, since it needs a choice and not an
  // allow. The fields set here tell the hint line when the chord found nothing and whether a
  // question was the cause.
  if (it == nullptr || !ckAnswerable(*it) || it->Kind == "question") {
    ck.nothingAt = clock().Now();
    ck.nothingOff = false;
    ck.nothingQuestion = it != nullptr && (it->Kind == "question" || it->Kind == "ask");
    return;
  }
  const client::Agent* ag = ck.agentOf(*r);
  const std::string harness = ag != nullptr ? ag->Harness : it->Harness;
  // An item without a request ID is not held by the daemon. For claude-code with approvals
  // switched off, the chord points to that setting and sends no answer.
  if (it->RequestID.empty() && !set.Approvals && harness == "claude-code") {
    ck.nothingAt = clock().Now();
    ck.nothingQuestion = false;
    ck.nothingOff = true;
    return;
  }
  // The condition covers both tests before the "?": without a request ID and with a screen prompt
  // read, the prompt's risk decides; in every other case the item's own risk does.
  const bool risky = it->RequestID.empty() && ck.peek ? !ck.peek->risk.empty() : !it->Risk.empty();
  // What a click allows only at the second press, the chord asks about first.
  const bool hidden = ckHidesText(it->Summary) || ckCommandCut(ckShownKey(*it)) ||
                      (it->RequestID.empty() && ck.peek && std::ranges::any_of(ck.peek->lines, ckHidesText));
  if (risky || hidden) {
    ckAskFor(0);
    return;
  }
  // The flag is up only during this one call, so that a later answer cannot pass as confirmed.
  ck.confirmed = true;
  ckAnswer("once");
  ck.confirmed = false;
}

// Takes 0 for once, 1 for always and 2 for deny. It stores the row and the item's shown key with
// the question, which ckQuestionRun compares before sending. With no answerable item, or a number
// out of range, it returns before touching an open question.
void App::ckAskFor(int what) {
  const ckRow* r = ckSelected();
  if (r == nullptr) return;
  ckQuestion q;
  q.what = what;
  q.row = r->key;
  const client::AttentionItem* it = ck.itemOf(*r);
  std::string shortText;
  if (it != nullptr) {
    q.item = ckShownKey(*it);
    std::string text = it->Summary, tool, target;
    // For a summary that names the tool Bash and the target "make test", the question shows just
    // "make test"; a summary that does not split this way is used whole.
    if (ckAsk(it->Summary, tool, target) && !target.empty()) text = target;
    shortText = ckShortCommand(flat(text));
  }
  if (it == nullptr || !ckAnswerable(*it) || what < 0 || what > 2) return;
  if (what == 2 && !ckCanReject()) return;
  static const char* const decisions[] = {"once", "always", "deny"};
  q.target = shortText;
  q.mono = true;
  q.decision = decisions[what];
  q.word = ckDecisionWords(q.decision);
  // A NUL stands in for the command in the translated sentence, wherever the language puts it.
  // ckQuestionLine splits there to draw the command in the code font.
  const std::string hole(1, '\0');
  q.ask = what == 0 ? loc::CockpitAskAllow(hole) : what == 1 ? loc::CockpitAskAllowAlways(hole) : loc::CockpitAskReject(hole);
  ck.question = std::move(q);
  ck.armed.reset();
}

// Returns true when the key is used up. Typed text drops the question and goes on to the agent as
// prose, so no keystroke is lost.
bool App::ckQuestionKeys(ui::Context& c, const ui::Element& col) {
  if (!ck.question) return false;
  if (col.Shortcut(0, ui::KeyEnter)) {
    ckQuestionRun();
    c.Invalidate();
    return true;
  }
  if (col.Shortcut(0, ui::KeyEscape)) {
    ck.question.reset();
    c.Invalidate();
    return true;
  }
  if (auto text = typedText(col)) {
    ck.question.reset();
    if (!ckProse(*text)) toast(loc::CockpitKeysNeedAgent());
    c.Invalidate();
    return true;
  }
  // These keys close the question but still return false, so the list moves, or the allow chord
  // runs, on the same press.
  if (col.Shortcut(0, ui::KeyDown) || col.Shortcut(0, ui::KeyUp) || col.Shortcut(ui::ModSuper, ui::KeyEnter)) {
    ck.question.reset();
  }
  return false;
}

void App::ckQuestionRun() {
  if (!ck.question) return;
  // Copied before the reset, which would destroy the original. Clearing it first also means a
  // question runs once at most, whatever the outcome.
  const ckQuestion q = *ck.question;
  ck.question.reset();
  const ckRow* r = ckSelected();
  const client::AttentionItem* it = r != nullptr ? ck.itemOf(*r) : nullptr;
  // The row alone is not enough: if the same row now shows another prompt, ckShownKey differs from
  // the stored one and only the toast appears.
  const bool same = r != nullptr && r->key == q.row && (q.item.empty() || (it != nullptr && ckShownKey(*it) == q.item));
  if (!same) {
    toast(loc::CockpitJustChanged());
    return;
  }
  ck.confirmed = true;
  ckAnswer(q.decision);
  ck.confirmed = false;
}

bool App::ckQuestionLine(ui::Context& c, const palette& pal) {
  if (!ck.question) return false;
  const ckQuestion& q = *ck.question;
  const size_t hole = q.ask.find('\0');
  const std::string before = q.ask.substr(0, hole);
  // Without a NUL, find gives npos: the whole sentence becomes the first part, the last part is
  // empty and the command is drawn at the end.
  const std::string after = hole == std::string::npos ? std::string() : q.ask.substr(hole + 1);
  auto span = [&](const std::string& text, const std::string& font) {
    ui::Span sp;
    sp.Text = text;
    sp.Font = font;
    sp.Size = 12;
    sp.Color = pal.text;
    return sp;
  };
  const std::vector<ui::Span> spans = {span(before, ""), span(q.target, q.mono ? monoFamily() : std::string()),
                                       span(after, "")};
  // Shrinking to zero width lets a long command be cut with an ellipsis, leaving the two key hints
  // their room.
  c.RichText(spans).SingleLine().Ellipsis("…").Shrink(1).MinWidth(0);
  keyHint(c, pal, "↵", q.word);
  keyHint(c, pal, "Esc", loc::CommonCancel());
  return true;
}

void App::ckApprovalsOffLine(ui::Context& c, const palette& pal, const client::AttentionItem& it, const client::Agent& ag) {
  if (set.Approvals || ag.Harness != "claude-code" || (it.Kind != "approval" && it.Kind != "plan")) return;
  ui::Text(c, loc::CockpitApprovalsOff()).FontSize(12).TextColor(pal.textMuted).MaxLines(2).Grow(1).MinWidth(0);
  if (ck.turningOn) {
    spinner(c, pal);
    return;
  }
  if (sizedButtonAt(c, "ans-approvals-on", loc::CockpitApprovalsTurnOn(), "", false, 28, 8, pal, false)) ckTurnOnApprovals();
}

// The command lines run on a task so that the window keeps drawing meanwhile; the spinner in
// the button's place keeps a second run from starting.
void App::ckTurnOnApprovals() {
  if (ck.turningOn) return;
  ck.turningOn = true;
  // The task holds only a weak pointer, so it does not keep the app alive; if the app is gone when
  // the install ends, the result is dropped.
  std::weak_ptr<App> weak = weak_from_this();
  go([weak] {
    std::string failed;
    bool found = false;
    for (const cli::SkillState& s : cli::SkillStates()) {
      if (s.Agent != "claude-code") continue;
      found = true;
      // Only a missing integration is installed. Any other state counts as found and goes straight
      // on to switching the setting.
      if (s.State == "missing") {
        if (base::Status st = cli::run({"integration", "install", "claude-code"}); !st) failed = st.error().Message();
      }
    }
    auto self = weak.lock();
    if (!self) return;
    // The cockpit's state belongs to the UI thread, so the task hands its result back here. The
    // flag is cleared before any early return, or the spinner would stay for good.
    self->update([self, found, failed] {
      self->ck.turningOn = false;
      if (!failed.empty()) {
        self->toast(failed);
        return;
      }
      // Without the integration no prompt would reach the cockpit, and "Approvals are on"
      // would promise one: the setting stays, and the toast names what is missing.
      if (!found) {
        self->toast(loc::CockpitApprovalsNoIntegration());
        return;
      }
      settings::Settings s = self->set;
      s.Approvals = true;
      self->apply(s, true);
      const std::string text = loc::CockpitApprovalsOn();
      self->toast(text);
      // Ties the toast to the card on screen when the install ends, which may differ from the one
      // shown at the click.
      self->promptToasts[text] = self->ck.shown.key;
      refreshSkills(*self);
    });
  });
}

}  // namespace dravo::app
