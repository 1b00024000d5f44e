// The scratch drop-down over the main window's centre area, and moving the daemon's focus onto
// a session's scratch pane and back, which both the drop-down and the quick terminal follow.

#include <algorithm>
#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/icons.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/tools/quick.h"
#include "internal/config/registry.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/media.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

namespace {

// Moves the daemon's focus onto a session's scratch pane and back, and draws the drop-down that
// follows it. Opening goes from showDrop through openScratch, which focuses the pane or asks for a
// new one, to holdScratch, which holds the keyboard until the terminal can be shown. Closing goes
// from hideDrop through leaveScratch to the tiled pane kept in quick.back. quickChanged reconciles
// the shared quick state with what the daemon reports, so a focus change made elsewhere opens or
// closes the drop-down too. dropView and dropPanel only read that state when drawing.
bool tiledHas(const proto::Session& s, const std::string& id) { return !id.empty() && s.PaneByID(id) != nullptr; }

}  // namespace

// --- The daemon's focus ----------------------------------------------------------------------

std::string App::keysPane(const proto::Session& s) {
  // The session's focus may name the scratch pane, which is not among the tiled ones; then focusOf
  // picks the pane instead.
  if (tiledHas(s, s.Focus)) return s.Focus;
  return focusOf(s);
}

// The pane to return to. quick.back can be stale, because its pane was closed or belongs to
// another session, so it counts only while this session still tiles it.
std::string App::backPane(const proto::Session& s) {
  if (tiledHas(s, quick.back)) return quick.back;
  return keysPane(s);
}

// Focuses the session's scratch pane, or has the daemon make one when there is none. The result
// shows up through later session state, which quickChanged reads.
void App::openScratch(const proto::Session& s) {
  // Remembered only while the focus is off the scratch pane, so opening again from the scratch
  // pane keeps the pane first left.
  if (!onScratch(s)) quick.back = keysPane(s);
  if (const proto::Pane* p = scratchPane(s)) {
    client::FocusParams f;
    f.Session = s.ID;
    f.Pane = p->ID;
    call(s.ID, "focus", paramsOf(f));
    return;
  }
  // One request at a time: a second press before the new pane appears in the session must not ask
  // for another scratch pane.
  if (quick.creating) return;
  quick.creating = true;
  client::ScratchParams sp;
  sp.Session = s.ID;
  const std::string from = backPane(s);
  // The new pane starts in the directory of the pane it was opened from, or in the session's own
  // when no tiled pane is found.
  if (const proto::Pane* p = tiledHas(s, from) ? s.PaneByID(from) : nullptr) {
    sp.From = p->ID;
    sp.Dir = p->Dir;
  } else {
    sp.Dir = s.WorkDir();
  }
  // The answer may come after the app is gone, so the callback holds only a weak pointer.
  std::weak_ptr<App> weak = weak_from_this();
  call(s.ID, "scratch", paramsOf(sp), [weak](base::Status st) {
    auto self = weak.lock();
    // Success leaves creating set: quickChanged clears it once the session lists the pane. Only a
    // failure undoes the opening here.
    if (!self || st) return;
    self->quick.creating = false;
    self->quick.drop = false;
    self->hidePanel();
    self->toast(st.error().Message());
  });
}

// Sends the focus back to a tiled pane. Does nothing when the focus is not on the scratch pane, so
// it never pulls the focus from a pane chosen meanwhile.
void App::leaveScratch(const proto::Session& s) {
  if (!onScratch(s)) return;
  const std::string p = backPane(s);
  if (!p.empty()) {
    setFocus(s, p);
    return;
  }
  // With no pane to name, selecting the session's current workspace is what moves the focus.
  client::WorkspaceParams w;
  w.Session = s.ID;
  w.Workspace = s.Workspace;
  call(s.ID, "workspace", paramsOf(w));
}

// --- The drop-down ---------------------------------------------------------------------------

void App::toggleScratch() {
  const proto::Session* s = sessionByID(selected);
  // Either sign of an open scratch, the local flag or the daemon's focus, makes the toggle hide
  // it.
  if (!quick.drop && (s == nullptr || !onScratch(*s))) {
    showDrop();
  } else {
    hideDrop();
  }
}

void App::showDrop() {
  proto::Session* s = editSession(selected);
  if (s == nullptr) {
    toast(loc::ScratchNoSession());
    return;
  }
  // The drop-down and the quick window follow the same scratch focus, so the window is hidden
  // before the drop-down takes over.
  if (quick.shown) hideQuick();
  quick.drop = true;
  // Set before holdScratch, whose test looks the scratch pane up in this session.
  quick.session = s->ID;
  openScratch(*s);
  holdScratch();
  if (win) win->Invalidate();
}

void App::hideDrop() {
  const proto::Session* s = sessionByID(selected);
  if (!quick.drop && (s == nullptr || !onScratch(*s))) return;
  quick.drop = false;
  if (s != nullptr) leaveScratch(*s);
  moveKeys("scratch");
  if (win) win->Invalidate();
}

// Holds the keys until the scratch terminal is attached or has failed. The test also ends once the
// drop-down closes, and it calls ensureTerm itself, so attaching does not wait for a frame to draw
// the panel.
void App::holdScratch() {
  holdKeys("scratch", scratchWait, [this] {
    if (!quick.drop) return true;
    const proto::Session* s = sessionByID(quick.session);
    const proto::Pane* p = s ? scratchPane(*s) : nullptr;
    if (p == nullptr) return false;
    ensureTerm(p->ID);
    auto it = terms.find(p->ID);
    return it != terms.end() && (it->second->term || !it->second->err.empty());
  });
}

// Brings the quick state in line with the selected session after its state changed.
void App::quickChanged() {
  const proto::Session* s = sessionByID(selected);
  const bool f = s != nullptr && onScratch(*s);
  const bool has = s != nullptr && scratchPane(*s) != nullptr;
  if (has) quick.creating = false;
  const std::string id = s ? s->ID : std::string();
  if (s != nullptr && id == quick.seen) {
    // Only a change of focus moves the drop-down. Right after showDrop, drop is true while the
    // daemon still reports the tiled pane; an unrelated update then finds false equal to seenFocus
    // and leaves the panel open.
    if (f != quick.seenFocus) {
      quick.seenFocus = f;
      if (!quick.shown && f != quick.drop) {
        quick.drop = f;
        quick.session = id;
        holdScratch();
      }
    }
  } else {
    // Another session was selected: its focus is taken as it stands, with no earlier value to
    // compare against.
    quick.seen = id;
    quick.seenFocus = f;
    if (!quick.shown && f != quick.drop) {
      quick.drop = f;
      holdScratch();
    }
    if (s != nullptr) quick.session = id;
  }
  // The scratch pane is gone and none is on its way, as when its shell exits: close the drop-down
  // and let the keys move on.
  if (quick.drop && !has && !quick.creating) {
    quick.drop = false;
    moveKeys("scratch");
  }
  if (quick.shown) attachQuick();
}

// The hint for the panel's head: the leader and the first key bound to toggle_scratch, or empty
// when those keys are off or unbound.
std::string App::scratchKeys() {
  if (!set.KelvoKeys || !tk.reg) return {};
  const std::vector<std::string> keys = tk.reg->GetKeys("toggle_scratch");
  if (keys.empty()) return {};
  return chordLabel(tk.leader) + " " + keys.front();
}

void App::dropView(ui::Context& c, const palette& pal, ui::Element stack, float height) {
  const float k = stack.AnimateTo("scratch", quick.drop ? 1 : 0, motionBase().anim());
  // Drawing goes on while k falls to 0 after closing, so the panel can slide out; at 0 nothing is
  // built.
  if (k <= 0) return;
  const float d = dropHeight(height);
  c.Key("scratch-clip");
  // The clip box reaches 48 beyond the stack on both sides and below the panel; the panel's own
  // insets of 48 line it up with the stack again.
  ui::Box(c).Absolute().Left(-48).Top(0).Right(-48).Height(d + 48).Clip().PassThrough().Children([&] {
    dropPanel(c, pal, k, d);
  });
}

void App::dropPanel(ui::Context& c, const palette& pal, float k, float d) {
  const proto::Session* s = sessionByID(quick.session);
  const proto::Pane* p = s ? scratchPane(*s) : nullptr;
  const lookPtr lk = lookFor(c);
  c.Key("scratch");
  ui::Element panel = floating(ui::Column(c)
                                   .Absolute()
                                   .Left(48)
                                   .Top(0)
                                   .Right(48)
                                   .Height(d)
                                   .Radius(12)
                                   .Clip()
                                   .Background(lk->term->Background)
                                   .AlignItems(ui::Stretch)
                                   .Label(loc::ScratchTerminal()),
                               pal);
  // At k = 0 the panel sits a full clip height up, out of view. With d = 300 and k = 0.25 it is
  // moved by -348 * 0.75 = -261.
  if (k < 1) panel.Cache().Translate(0, -(d + 48) * (1 - k));
  // While sliding out it must not catch the pointer meant for the panes beneath.
  if (!quick.drop) panel.PassThrough();
  panel.Children([&] {
    c.Key("scratch-head");
    ui::Row(c).Height(44).Shrink(0).AlignItems(ui::Center).Gap(8).Padding(0, 10, 0, 16).Children([&] {
      ui::Icon(c, terminalIcon()).Size(14, 14).TextColor(pal.textMuted).Shrink(0);
      ui::Text(c, loc::ScratchTerminal()).FontSize(12).FontWeight(600).TextColor(pal.text).SingleLine();
      if (p != nullptr && !p->Dir.empty()) {
        ui::Text(c, proto::ShortDir(p->Dir))
            .FontSize(12)
            .TextColor(pal.textMuted)
            .SingleLine()
            .Ellipsis("…")
            .MinWidth(0)
            .Shrink(2);
      }
      if (const std::string keys = scratchKeys(); !keys.empty()) keyHint(c, pal, keys, loc::ScratchHide());
      ui::Box(c).Grow(1);
      controlsRoom(c, 8);
    });
    c.Key("scratch-body");
    ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Children([&] {
      std::shared_ptr<termEntry> e;
      if (p != nullptr) {
        ensureTerm(p->ID);
        if (auto it = terms.find(p->ID); it != terms.end()) e = it->second;
      }
      // The terminal wins over an error; with neither, the spinner shows until the attach ends.
      if (e && e->term) {
        c.Key("term-" + p->ID);
        vexa::terminal::View(c, e->term).Grow(1).MinHeight(0).Bind(&ref(p->ID));
        return;
      }
      if (e && !e->err.empty()) {
        message(c, pal, loc::PaneCantShow(), e->err, "", nullptr);
        return;
      }
      ui::Column(c).Grow(1).Center().Children([&] { ui::Spinner(c).Size(16, 16).TextColor(pal.textFaint); });
    });
  });
}

}  // namespace dravo::app
