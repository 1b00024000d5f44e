// What the person does on the task board: its keys, the add-card box, moving a card at once
// and then for the daemon, the card menu, giving a card to the selected agent and going to
// the pane of the agent that holds one. Every change is a verb for the person, and every
// reply is followed by a new fetch, which puts back what the daemon refused.

#include <algorithm>
#include <string>

#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/thread/board.h"
#include "vexa/ui/components.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/textapi.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// Whether the key is the chord's.
bool chordIs(int id, ui::Modifiers mods, ui::Key key) {
  for (const chord& ch : ckChords()) {
    if (ch.id == id) return ch.mods == mods && ch.key == key;
  }
  return false;
}

std::string stageAt(int index) { return std::string(ckStages()[static_cast<size_t>(std::clamp(index, 0, boardStages - 1))]); }

// Selects the card at row r of the column (clamped), or none when it shows none.
void selectIn(ckBoard& b, int index, int r) {
  b.col = std::clamp(index, 0, boardStages - 1);
  if (b.bare(b.col)) {
    b.sel.clear();
    return;
  }
  const std::vector<TaskRow> cs = b.column(stageAt(b.col));
  b.sel = cs[static_cast<size_t>(std::clamp(r, 0, static_cast<int>(cs.size()) - 1))].ID;
}

// The reply of a card verb: its error as the toast, then the board again.
std::function<void(base::Result<base::json::Raw>)> refetch(App* a) {
  return [a](base::Result<base::json::Raw> got) {
    if (!got) a->toast(got.error().Message());
    a->fetchBoard();
  };
}

}  // namespace

bool App::boardKeys(ui::Context& c, const ui::Element& el, ckBoard& b) {
  if (!b.focus.FocusWithin(c)) return false;
  const auto [cc, r] = b.cursor();
  if (!b.ask.empty()) {
    if (el.Shortcut(0, ui::KeyEnter)) {
      const std::string id = std::exchange(b.ask, std::string());
      if (const TaskRow* t = b.card(id); t != nullptr && b.sel == id) {
        const TaskRow copy = *t;
        takeCard(b, copy);
      }
      return true;
    }
    if (el.Shortcut(0, ui::KeyEscape)) {
      b.ask.clear();
      return true;
    }
  }
  // Typing comes first, so that no letter is lost: a plain E types, the give chord has the
  // command key.
  if (auto text = typedText(el)) {
    b.ask.clear();
    b.adding = std::clamp(cc, 0, boardStages - 1);
    b.draft = *text;
    b.caretEnd = true;
    b.addNote = false;
    return true;
  }
  if (auto mv = listMove(el)) {
    const int index = std::clamp(cc, 0, boardStages - 1);
    if (mv->second < 0) selectIn(b, index, 0);
    else if (mv->second > 0) selectIn(b, index, static_cast<int>(b.column(stageAt(index)).size()) - 1);
    else selectIn(b, index, std::max(r + mv->first, 0));
    return true;
  }
  if (chordHit(el, 13)) {
    if (b.card(b.sel) != nullptr && cc > 0) moveCard(b, std::string(b.sel), stageAt(cc - 1));
    return true;
  }
  if (chordHit(el, 14)) {
    if (b.card(b.sel) != nullptr && cc < boardStages - 1) moveCard(b, std::string(b.sel), stageAt(cc + 1));
    return true;
  }
  if (chordHit(el, 12)) {
    if (b.card(b.sel) != nullptr) {
      if (ckSelectedAgent() != nullptr) b.ask = b.sel;
      else toast(loc::CockpitTakeNeedsAgent());
    }
    return true;
  }
  for (int d : {-1, 1}) {
    if (el.Shortcut(0, d < 0 ? ui::KeyLeft : ui::KeyRight)) {
      selectIn(b, cc + d, std::max(r, 0));
      return true;
    }
  }
  if (el.Shortcut(0, ui::KeyEnter)) {
    if (const TaskRow* t = b.card(b.sel)) {
      const TaskRow copy = *t;
      goToHolder(copy);
    }
    return true;
  }
  if (el.Shortcut(0, ui::KeyEscape)) {
    ckSetView(0);
    return true;
  }
  return false;
}

// --- The add-card box -----------------------------------------------------------------------------

void App::boardAddBox(ui::Context& c, const palette& pal, ckBoard& b) {
  ui::Element in;
  ui::Row(c).Shrink(0).Children([&] {
    in = textField(c, "new-card", &b.draft, loc::CockpitCardPlaceholder(), pal, 0).AutoFocus().Bind(&b.field);
    capPaste(in, lineKind::title, toaster());
  });
  if (b.caretEnd) {
    b.caretEnd = false;
    b.field.Focus();
    const int n = static_cast<int>(base::utf8::RuneCount(b.draft));
    in.SetTextSelection(n, n);
  }
  // The add chord reaches the field between frames, with the text typed before it: it adds
  // the card there; a blank draft stays. Plain Return is the field's submit, which says how.
  std::weak_ptr<App> weak = weak_from_this();
  in.OnTextKey([weak](const ui::TextKey& k) {
    if (!chordIs(15, k.Mods, k.Key)) return false;
    auto self = weak.lock();
    if (self && self->ck.board && self->ck.board->adding >= 0) {
      self->ck.board->draft = k.Text();
      self->boardAddDraft(*self->ck.board);
    }
    return true;
  });
  if (chordHit(in, 15)) {
    boardAddDraft(b);
  } else if (in.Submitted()) {
    b.addNote = true;
  } else if (in.Shortcut(0, ui::KeyEscape)) {
    boardCloseBox(b);
  }
  if (b.adding < 0) return;
  bool add = false;
  ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
    if (b.addNote) {
      ui::Text(c, loc::CockpitAddCardChord(chordName(15))).FontSize(12).TextColor(pal.textMuted).Grow(1).MinWidth(0).MaxLines(2);
    } else {
      ui::Spacer(c);
    }
    add = sizedButtonAt(c, "add-card", loc::CommonAdd(), chordName(15), true, 24, 8, pal, false);
  });
  if (add) {
    c.Invalidate();
    boardAddDraft(b);
  }
}

bool App::boardAddDraft(ckBoard& b) {
  if (b.adding < 0 || base::text::TrimSpace(b.draft).empty()) return false;
  const std::string stage = stageAt(b.adding);
  const std::string title = b.draft;
  addCard(b, stage, title);
  boardCloseBox(b);
  return true;
}

void App::boardCloseBox(ckBoard& b) {
  b.adding = -1;
  b.addNote = false;
  b.focus.Focus();
}

// --- Card actions ---------------------------------------------------------------------------------

void App::addCard(ckBoard& b, const std::string& stage, const std::string& title) {
  std::shared_ptr<client::Client> cl = ckClient();
  std::string session = b.session;
  if (session.empty()) {
    if (const client::Agent* ag = ckSelectedAgent()) session = ag->Session;
  }
  if (!cl || session.empty()) return;
  ckVerb("add-task", base::json::Object{{"session", session}, {"title", title}, {"stage", stage}}, refetch(this));
}

void App::moveCard(ckBoard& b, const std::string& id, const std::string& stage) {
  std::shared_ptr<client::Client> cl = ckClient();
  const TaskRow* t = b.card(id);
  if (!cl || t == nullptr || t->Stage == stage) return;
  const std::string session = t->Session;
  for (TaskRow& x : b.cards) {
    if (x.ID == id && x.Session == session) x.Stage = stage;
  }
  b.sel = id;
  ckVerb("set-task-stage", base::json::Object{{"session", session}, {"id", id}, {"stage", stage}}, refetch(this));
}

void App::takeCard(ckBoard& b, const TaskRow& t) {
  (void)b;
  std::shared_ptr<client::Client> cl = ckClient();
  const client::Agent* ag = ckSelectedAgent();
  if (!cl || ag == nullptr || ag->Session != t.Session) {
    toast(loc::CockpitTakeNeedsAgent());
    return;
  }
  ckVerb("claim-task", base::json::Object{{"session", t.Session}, {"id", t.ID}, {"window", ag->Window}}, refetch(this));
}

void App::goToHolder(const TaskRow& t) {
  if (!t.Holder) {
    toast(loc::CockpitCardFree());
    return;
  }
  for (const client::Agent& ag : ck.agents) {
    if (ag.Session == t.Session && ag.Window == t.Holder->Window) {
      const client::Agent copy = ag;
      goToAgent(copy);
      return;
    }
  }
  toast(loc::CockpitNoPane());
}

void App::boardCardMenu(ui::Menu& m, const TaskRow& t) {
  for (std::string_view st : ckStages()) {
    if (st == t.Stage) continue;
    if (m.Item(loc::CockpitMoveTo(ckStageTitle(st))).Chosen()) {
      defer_([this, id = t.ID, stage = std::string(st)] {
        if (ck.board) moveCard(*ck.board, id, stage);
      });
    }
  }
  if (t.Holder) return;
  m.Separator();
  if (m.Item(loc::CockpitStartOnCard()).Chosen()) {
    defer_([this, t] { newAgentFor(t.Session, t.ID, t.Title); });
  }
  if (m.Item(loc::CockpitTakeCard()).Chosen()) {
    defer_([this, t] {
      if (ck.board) takeCard(*ck.board, t);
    });
  }
}

}  // namespace dravo::app
