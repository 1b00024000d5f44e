// The "New agent" sheet as a modal dialog over the window: header, task field, the choice
// groups (agent, model, where, branch, base, machine, attempts), the foot, the sheet-wide
// keys and the focus request. Everything it keeps lives in the sheet.

#include <algorithm>
#include <string>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/thread/reply.h"
#include "internal/dravo/actions/actions.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/combobox.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

constexpr ui::Cursor cursorHand = 1;

// Both modifiers are accepted on every platform, so the sheet needs no check of the system it runs
// on.
bool cmdEnter(const ui::Element& e) {
  return e.Shortcut(ui::ModCtrl, ui::KeyEnter) || e.Shortcut(ui::ModCmd, ui::KeyEnter);
}

// The label shows the state of its field. A notice about the field wins over focus, so a refused
// field stays marked while the person is typing in it.
ui::Element spawnLabel(ui::Context& c, const palette& pal, const spawnSheet& s, spawnField f, std::string_view text,
                       bool focused) {
  const ui::Color col = !s.notice.empty() && s.noticeAt == f ? pal.attention : focused ? pal.text : pal.textMuted;
  return oneLine(c, text, 12, 500).TextColor(col);
}

// The toolkit's combobox in the sheet's field face: its suggestions float under it, follow
// typing and take the arrow keys; whether Enter was pressed in it (a start request). Enter on
// a highlighted suggestion chooses it instead. It holds a name (a model, a branch): a longer
// paste is cut and say tells so.
bool spawnCombo(ui::Context& c, const palette& pal, const std::string& key, std::string* value,
                std::string_view placeholder, const std::vector<std::string>& suggestions, ui::Handle* h,
                float width, std::function<void(std::string)> say) {
  // The sheet draws this control twice, for the model and for the base; the key keeps their state
  // in the toolkit apart.
  c.Key(key);
  ui::Element row = ui::Row(c).Width(width).Height(26);
  ui::ComboboxParts box;
  row.Children([&] {
    c.Key("in");
    box = ui::ComboboxBase(c, value);
    box.Input.Grow(1).MinWidth(0).FontSize(13).Padding(0, 8, 0, 8).Bind(h);
    box.Input.Placeholder(placeholder).Label(placeholder);
    capPaste(box.Input, lineKind::name, std::move(say));
  });
  // The frame is drawn after the input has been made, because it depends on the input's focus.
  field(c, row, box.Input.Focused(), pal);
  // The toolkit hides a popup with no rows, so a filter that matches nothing shows none.
  const std::vector<std::string> rows = spawnComboRows(*value, suggestions);
  c.Key("list");
  box.Popup([&](ui::Element panel) {
    // The list is at least 220 wide whatever the field is: the base field of 200 gets a list of
    // 220, the model field of 240 one of 240.
    menuPanel(panel, pal).Margin(4, 0, 0, 0).Width(std::max(width, 220.0f)).MaxHeight(240);
    panel.Children([&] {
      c.Key("items");
      // The panel's padding above and below is taken off, so the scrolled rows stay within its
      // height of 240.
      ui::Scroll(c).MaxHeight(240 - 2 * menuPad).Children([&] {
        for (const std::string& r : rows) {
          ui::Element item = box.Item(r);
          menuRowWith(c, item, r, r == *value, ui::Highlighted(item), pal);
        }
      });
    });
  });
  // A choice is written back after the popup was drawn, so the rows above were still filtered by
  // the old text.
  if (const auto [chosen, ok] = box.Chosen(); ok) *value = chosen;
  return box.Input.Submitted();
}

void spawnRadio(ui::Context& c, const palette& pal, bool on) {
  ui::Element dot = ui::Box(c).Width(12).Height(12).Radius(6).Center();
  if (on) {
    dot.Background(pal.accentFill).Children([&] { ui::Box(c).Width(4).Height(4).Radius(2).Background(pal.accentInk); });
  } else {
    dot.InsetShadow(0, 0, 0, 1.2f, pal.textFaint);
  }
}

// A share of 0.5 fills 28 of the 56 units. Very small shares keep a mark 2 wide, so that a little
// load can still be seen, and anything above 0.8 takes the attention colour.
void spawnBar(ui::Context& c, const palette& pal, double f) {
  ui::Box(c).Width(56).Height(4).Radius(2).Background(pal.chip).Children([&] {
    ui::Box(c).Width(std::max(56.0f * static_cast<float>(f), 2.0f)).Height(4).Radius(2).Background(
        f > 0.8 ? pal.attention : pal.work);
  });
}

}  // namespace

// Turns a stored session label into the name shown elsewhere in the app. It matches either the
// name the host's client knows or the session's own name; a label that matches neither is shown as
// it is.
std::string App::spawnSessionLabel(const std::string& label) {
  if (label.empty()) return {};
  for (const proto::Session& ss : st.Sessions) {
    const hostPtr h = hostOf(ss.ID);
    const std::string known = h && h->cl ? h->cl->SessionName(ss.ID) : std::string();
    if ((!known.empty() && known == label) || ss.Name == label) return ss.DisplayName(set.SessionName);
  }
  return label;
}

// Draws one frame of the sheet and handles its input. Closing and starting are merely noted while
// the parts are drawn and carried out at the end, because the parts refer to the sheet until then.
void App::spawnView(ui::Context& c, const palette& pal) {
  if (!ck.open || !ck.spawn) return;
  spawnSheet& s = *ck.spawn;
  spawnHandles& h = ck.spawnUI;
  // A start asked for between frames is taken once. Clearing the flag at once keeps a refused
  // start from being tried again in the next frame.
  bool start = s.wantStart;
  s.wantStart = false;
  const float winW = c.Size().first, winH = c.Size().second;
  // A margin of 16 stays on both sides of a narrow window: at a width of 600 the panel is 568, and
  // from 792 on it keeps to 760.
  const float panelW = std::min(winW - 32, 760.0f);
  c.Key("spawn");
  ui::DialogBase(c, &s.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pal.overlay);
    floating(panel.Column().Width(panelW).MaxHeight(winH - 32).Padding(20).Gap(16).Radius(18).Background(pal.popover),
             pal)
        .Label(loc::SpawnTitle());
    // Enter on the panel starts as the button does. The fields report their own Enter, and all of
    // these set the same flag, so one frame starts the sheet once at most.
    if (cmdEnter(panel) || panel.Shortcut(0, ui::KeyEnter)) start = true;
    if (panel.Shortcut(ui::ModCtrl, ui::KeyLetter('s')) || panel.Shortcut(ui::ModCmd, ui::KeyLetter('s'))) {
      // Saving by hand passes true and is confirmed by a toast; the save that goes with a start
      // passes false.
      spawnSavePreset(s, true);
    }
    panel.Children([&] {
      // Header.
      ui::Row(c).Gap(12).AlignItems(ui::Center).Shrink(0).Children([&] {
        oneLine(c, loc::SpawnTitle(), 15, 600).TextColor(pal.text);
        // The subtitle grows with what is known: the folder at first, then the session, the
        // repository with its branch, and the card, each left out while empty.
        std::string sub = loc::SpawnIn(local()->shortDir(s.folder));
        if (const std::string name = spawnSessionLabel(s.session); !name.empty()) sub += " · " + name;
        if (!s.repo.empty() && !s.head.empty()) sub += " · " + loc::SpawnFromBranch(s.repo, s.head);
        if (s.card) sub += " · " + loc::SpawnForCard(s.card->id);
        oneLine(c, sub, 12, 0).TextColor(pal.textFaint).Shrink(1).MinWidth(0);
        ui::Spacer(c);
        c.Key("spawn-close");
        ui::Element close = ui::ButtonBase(c).Size(24, 24).Radius(6).Center().Shrink(0).Label(loc::SpawnClose());
        ui::Tooltip(close, loc::SpawnClose() + " (Esc)");
        if (close.Hovered()) close.Background(pal.rowHover);
        close.Children([&] { ui::Icon(c, closeIcon()).Size(12, 12).TextColor(pal.textMuted); });
        // Clearing the flag is enough: the sheet is still being drawn here, and spawnClose runs at
        // the end of the frame.
        if (close.Clicked()) s.open = false;
      });
      c.Key("body");
      ui::Scroll(c).Grow(1).Shrink(1).MinHeight(0).Children([&] {
        ui::Column(c).Gap(16).Padding(2).Children([&] {
          // Task.
          ui::Column(c).Gap(6).Children([&] {
            spawnLabel(c, pal, s, sfTask, loc::SpawnTask(), h.task.FocusWithin(c));
            c.Key("task-box");
            ui::Element box = ui::Column(c).Radius(8).Padding(8, 10, 6, 10).Gap(6);
            fieldFace(box, h.task.FocusWithin(c), pal);
            if (std::vector<std::string> files = box.DroppedFiles(); !files.empty()) addImageFiles(s.task, files);
            if (box.FileDragOver()) box.Background(pal.accent.Alpha(0.08f));
            box.Children([&] {
              if (!s.task.images.empty()) {
                c.Key("images");
                ui::Row(c).Wrap().Gap(8).Children([&] {
                  for (size_t i = 0; i < s.task.images.size(); i++) imageChip(c, pal, s.task, i);
                });
              }
              c.Key("task");
              ui::Element area = c.TextAreaBase(&s.task.text).MinHeight(66).MaxHeight(176).FontSize(14).LineHeight(
                  1.5f).TextColor(pal.text).Bind(&h.task);
              area.Placeholder(loc::SpawnTaskPlaceholder()).Label(loc::SpawnTask());
              if (area.Changed()) {
                // Editing the task lets the branch name follow it, and a complaint about the task
                // goes away as soon as the text changes.
                s.followTask();
                if (s.noticeAt == sfTask) s.notice.clear();
              }
              // The handler can run after this frame, when the sheet may be closed or replaced. It
              // therefore looks the sheet up again and compares the generation instead of keeping
              // a reference.
              area.OnPaste([this, gen = s.gen](const std::string& text) {
                spawnSheet* sh = ck.spawn.get();
                // Text on the clipboard is left to the field's normal paste; an image is tried
                // when there is no text.
                if (sh == nullptr || sh->gen != gen || !text.empty()) return false;
                return pasteImageInto(sh->task);
              });
              // Keys are caught before the text area uses them, with the same lookup of the sheet
              // as for a paste. Shift+Enter is not matched, so it still makes a new line.
              area.OnTextKey([this, gen = s.gen](const ui::TextKey& k) {
                spawnSheet* sh = ck.spawn.get();
                if (sh == nullptr || sh->gen != gen) return false;
                if (k.Key == ui::KeyEscape && k.Mods == 0) {
                  sh->open = false;
                  return true;
                }
                if (k.Key == ui::KeyEnter && (k.Mods == 0 || k.Mods == ui::ModCtrl || k.Mods == ui::ModCmd)) {
                  // Text typed since the last frame has not passed the check for changes above, so
                  // the branch is brought up to date before the start reads it.
                  sh->followTask();
                  sh->wantStart = true;
                  // The key reaches the field between frames; the start waits for the next.
                  if (win) win->Invalidate();
                  return true;
                }
                return false;
              });
            });
            ui::Row(c).Gap(12).Clip().Children([&] {
              keyHint(c, pal, keyName("CmdOrCtrl+V"), loc::CockpitHintImage());
              keyHint(c, pal, actions::Label("Shift+Enter"), loc::CockpitHintNewLine());
            });
          });
          // The choices and the machines, side by side or stacked.
          const bool stacked = panelW < spawnStackBelow;
          ui::Element cols = ui::Row(c).Gap(20);
          if (stacked) cols.Column();
          cols.Children([&] {
            ui::Column(c).Gap(14).Grow(1).MinWidth(0).Children([&] {
              // Agent.
              ui::Column(c).Gap(6).Children([&] {
                spawnLabel(c, pal, s, sfAgent, loc::SpawnAgent(), h.agent.FocusWithin(c));
                c.Key("agents");
                ui::Element row = ui::Row(c).Gap(6).AlignItems(ui::Center).Wrap().Focusable().Radius(8).Bind(&h.agent);
                row.Label(loc::SpawnAgent());
                if (!s.agents.empty()) {
                  // The step is not limited here: at either end spawnChoose is handed -1 or the
                  // number of agents and has to deal with it.
                  if (row.Shortcut(0, ui::KeyLeft) || row.Shortcut(0, ui::KeyLetter('h'))) spawnChoose(s, s.agent - 1);
                  if (row.Shortcut(0, ui::KeyRight) || row.Shortcut(0, ui::KeyLetter('l'))) spawnChoose(s, s.agent + 1);
                  if (row.Shortcut(0, ui::KeyDown) || row.Shortcut(0, ui::KeySpace)) s.listOpen = true;
                }
                row.Children([&] {
                  if (s.agents.empty()) {
                    // An empty list means two things: before the probe has been read it is still
                    // loading, afterwards there is nothing to offer.
                    if (s.read) {
                      ui::Text(c, loc::SpawnNoAgentFound()).FontSize(12).TextColor(pal.attention);
                    } else {
                      ui::Spinner(c);
                    }
                    return;
                  }
                  // A row of chips has room for a few agents, picked by spawnChips from the count
                  // and the current choice. The list behind the last button holds them all.
                  for (size_t i : spawnChips(s.agents.size(), s.agent)) {
                    const spawnAgent& a = s.agents[i];
                    const bool on = static_cast<int64_t>(i) == s.agent;
                    // The key is the agent's id and not its position, since the list can be
                    // reordered by the agents seen running.
                    c.Key("ag-" + a.id);
                    ui::Element chipEl = ui::Row(c).Height(24).Padding(0, 10, 0, 10).Gap(6).Radius(6).AlignItems(
                        ui::Center).Cursor(cursorHand);
                    chipEl.Label(a.cmd);
                    // An agent that is neither installed nor seen running is drawn faint and does
                    // not light up under the pointer, yet it can still be chosen.
                    const bool live = a.seen > 0 || a.installed;
                    const ui::Color fg = on ? pal.accentInk : live ? pal.text : pal.textFaint;
                    chipEl.Background(on ? pal.accentFill : live && chipEl.Hovered() ? pal.rowHover : pal.chip);
                    chipEl.Children([&] {
                      ui::Icon(c, harnessIcon(a.id)).Size(12, 12).TextColor(fg);
                      ui::Text(c, a.cmd).FontSize(12).FontWeight(500).TextColor(fg);
                    });
                    rowTooltip(c, chipEl, spawnAgentNote(a));
                    if (chipEl.Clicked()) {
                      spawnChoose(s, static_cast<int64_t>(i));
                      // Focus moves to the row after a click, so the arrow keys go on from the
                      // chip just chosen.
                      h.agent.Focus();
                    }
                  }
                  c.Key("ag-more");
                  ui::Element more = ui::Row(c).Height(24).Padding(0, 8, 0, 8).Gap(4).Radius(6).AlignItems(ui::Center)
                                         .Cursor(cursorHand);
                  more.Label(loc::SpawnMoreAgents());
                  if (more.Hovered()) more.Background(pal.rowHover);
                  more.Children([&] {
                    ui::Text(c, loc::SpawnMoreAgents()).FontSize(12).TextColor(pal.textMuted);
                    ui::Icon(c, chevronDownIcon()).Size(12, 12).TextColor(pal.textFaint);
                  });
                  if (more.Clicked()) s.listOpen = !s.listOpen;
                  // Every agent, in a list that takes the keys while open.
                  const bool opening = s.listOpen && !s.listWas;
                  c.Key("ag-list");
                  ui::PopoverBase(c, more, &s.listOpen, [&](ui::Element panel) {
                    menuPanel(panel, pal).Margin(4, 0, 0, 0).Width(280).MaxHeight(300);
                    panel.Children([&] {
                      c.Key("ag-items");
                      ui::Scroll(c).MaxHeight(290).FocusGroup(ui::Vertical).AlignItems(ui::Stretch).Children([&] {
                        for (size_t i = 0; i < s.agents.size(); i++) {
                          const spawnAgent& a = s.agents[i];
                          const bool on = static_cast<int64_t>(i) == s.agent;
                          c.Key("li-" + a.id);
                          ui::Element b = ui::ButtonBase(c).Row().Height(24).Padding(0, 8, 0, 8).Gap(8).Radius(6)
                                              .AlignItems(ui::Center).Label(a.cmd).FocusRing(false);
                          if (on && opening) b.Focus();
                          const bool lit = b.Hovered() || b.Focused();
                          if (lit) b.Background(pal.accentFill);
                          const ui::Color fg = lit ? pal.accentInk : pal.text;
                          b.Children([&] {
                            ui::Icon(c, checkIcon()).Size(12, 12).TextColor(fg).Opacity(on ? 1 : 0).Shrink(0);
                            ui::Icon(c, harnessIcon(a.id)).Size(12, 12).TextColor(fg).Shrink(0);
                            ui::Text(c, a.cmd).FontSize(13).TextColor(fg).SingleLine();
                            ui::Spacer(c);
                            ui::Text(c, spawnAgentNote(a)).FontSize(12).TextColor(lit ? fg : pal.textFaint).SingleLine();
                          });
                          if (b.Clicked()) {
                            // The chips were drawn earlier in this frame with the old choice, so
                            // another frame is asked for to show the new one.
                            c.Invalidate();
                            spawnChoose(s, static_cast<int64_t>(i));
                            s.listOpen = false;
                          }
                        }
                      });
                    });
                  });
                });
              });
              // Model.
              ui::Column(c).Gap(6).Children([&] {
                spawnLabel(c, pal, s, sfModel, loc::SpawnModel(), h.model.FocusWithin(c));
                ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
                  // The suggestions are the models seen with the chosen agent's id; an agent
                  // without any gets an empty list and the field still takes free text.
                  std::vector<std::string> seen;
                  if (const spawnAgent* a = s.chosen()) {
                    if (auto m = s.models.find(a->id); m != s.models.end()) seen = m->second;
                  }
                  if (spawnCombo(c, pal, "model", &s.model, loc::SpawnModelDefault(), seen, &h.model, 240, toaster())) start = true;
                  if (!spawnTrim(s.model).empty()) {
                    ui::Text(c, loc::SpawnModelPassed()).FontSize(12).TextColor(pal.textFaint);
                  }
                });
              });
              // Where.
              ui::Column(c).Gap(6).Children([&] {
                // The place has no handle of its own, so its label changes colour for a notice and
                // not for focus.
                spawnLabel(c, pal, s, sfWhere, loc::SpawnWhere(), false);
                c.Key("where");
                ui::Row(c).Gap(2).Padding(2).Radius(8).Background(pal.chip).Children([&] {
                  for (const auto& choice : {std::pair<std::string, std::string>{"worktree", loc::SpawnNewWorktree()},
                                             {"folder", loc::SpawnThisFolder()}}) {
                    const std::string& val = choice.first;
                    const std::string& text = choice.second;
                    c.Key("w-" + val);
                    ui::Element seg = ui::Row(c).Height(24).Padding(0, 10, 0, 10).Radius(6).AlignItems(ui::Center)
                                          .Cursor(cursorHand);
                    seg.Label(text);
                    const bool on = s.where == val;
                    if (on) chosen(seg, pal);
                    seg.Children([&] { ui::Text(c, text).FontSize(12).TextColor(on ? pal.text : pal.textMuted); });
                    // The click writes the value directly; the check below the row then sends the
                    // change through the setter.
                    if (seg.Clicked() && !on) s.where = val;
                  }
                });
                // Compares with the place of the last frame, so a change runs through the setter's
                // rules. With 3 attempts a click on "folder" is seen as a change from "worktree",
                // and the setter brings the count to 1. The empty value of the first frame is no
                // change.
                if (!s.whereSeen.empty() && s.whereSeen != s.where) spawnSetWhere(s, s.where);
                // Stored after the setter, which may have put the old place back, as it does for
                // another machine. Stored earlier, that correction would look like a new change in
                // the next frame.
                s.whereSeen = s.where;
              });
              // Leaves just this column: without a worktree there is no branch or base to ask for,
              // while the machines and the attempts are still drawn.
              if (!s.worktree()) return;
              // Branch.
              ui::Column(c).Gap(6).Children([&] {
                spawnLabel(c, pal, s, sfBranch, loc::SpawnBranch(), h.branch.FocusWithin(c));
                ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
                  c.Key("branch");
                  ui::Element row = ui::Row(c).Grow(1).MaxWidth(320).Height(26);
                  ui::Element in;
                  row.Children([&] {
                    c.Key("in");
                    in = c.TextInputBase(&s.branch).Grow(1).MinWidth(0).FontSize(13).Padding(0, 8, 0, 8).Bind(&h.branch);
                    in.Placeholder("agent/name").Label(loc::SpawnBranch());
                    capPaste(in, lineKind::name, toaster());
                  });
                  field(c, row, in.Focused(), pal);
                  if (in.Changed() && s.noticeAt == sfBranch) s.notice.clear();
                  if (in.Submitted()) start = true;
                  // The hint stays while the field holds the name derived from the task and goes
                  // away once the person types another.
                  if (!spawnTrim(s.branch).empty() && spawnTrim(s.branch) == s.branchAuto) {
                    ui::Text(c, loc::SpawnFromTask()).FontSize(12).TextColor(pal.textFaint);
                  }
                });
              });
              // Base.
              ui::Column(c).Gap(6).Children([&] {
                spawnLabel(c, pal, s, sfBase, loc::SpawnBase(), h.base.FocusWithin(c));
                ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
                  // An empty base is allowed and shows HEAD as its placeholder.
                  if (spawnCombo(c, pal, "base", &s.base, "HEAD", s.branches, &h.base, 200, toaster())) start = true;
                  // The count of changed files was read on this computer, so it is hidden when
                  // another machine is the target.
                  if (s.dirty > 0 && s.targetHost().empty()) {
                    ui::Text(c, loc::SpawnDirty(s.dirty)).FontSize(12).TextColor(pal.textFaint);
                  }
                });
              });
            });
            // Machines.
            ui::Column(c).Gap(6).Width(stacked ? -1.0f : 260.0f).Children([&] {
              ui::Row(c).AlignItems(ui::Center).Children([&] {
                spawnLabel(c, pal, s, sfMachine, loc::SpawnMachine(), h.machine.FocusWithin(c));
                ui::Spacer(c);
                ui::Text(c, loc::SpawnBestFit()).FontSize(12).TextColor(pal.textFaint);
              });
              c.Key("machines");
              ui::Element list = ui::Column(c).Gap(4).Focusable().Radius(8).Bind(&h.machine);
              list.Label(loc::SpawnMachine());
              // As with the agents, the index passed may lie outside the list, and
              // spawnPickMachine also decides about machines that are down.
              if (list.Shortcut(0, ui::KeyUp) || list.Shortcut(0, ui::KeyLetter('k'))) spawnPickMachine(s, s.machine - 1);
              if (list.Shortcut(0, ui::KeyDown) || list.Shortcut(0, ui::KeyLetter('j'))) spawnPickMachine(s, s.machine + 1);
              list.Children([&] {
                for (size_t i = 0; i < s.machines.size(); i++) {
                  const spawnMachine& m = s.machines[i];
                  const bool on = static_cast<int64_t>(i) == s.machine;
                  c.Key("m-" + m.host);
                  ui::Element e = ui::Column(c).Padding(7, 10, 7, 10).Gap(3).Radius(8).Cursor(cursorHand);
                  e.Label(m.name);
                  // A machine that is down is faded but still takes the click; spawnPickMachine
                  // then refuses it and the choice stays where it was.
                  if (!m.up) e.Opacity(0.55f);
                  if (on) {
                    chosen(e.Background(pal.rowSelected), pal).InsetShadow(0, 0, 0, 1, pal.accent.Alpha(0.55f));
                  } else if (m.up && e.Hovered()) {
                    e.Background(pal.rowHover);
                  }
                  e.Children([&] {
                    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
                      spawnRadio(c, pal, on);
                      oneLine(c, m.name, 13, 500).TextColor(pal.text).MaxWidth(150).Shrink(0);
                      if (m.host.empty()) ui::Text(c, loc::SpawnThisMachine()).FontSize(12).TextColor(pal.textFaint);
                      ui::Spacer(c);
                      // The load is shown when it was read and the number of cores is known;
                      // otherwise the row goes without a bar.
                      if (m.loadOK && m.cores > 0) {
                        const double f = spawnShare(m);
                        spawnBar(c, pal, f);
                        ui::Text(c, spawnPercent(f)).FontSize(12).TextColor(pal.textMuted).FontFeatures("tnum");
                      }
                    });
                    ui::Row(c).Gap(8).Padding(0, 0, 0, 20).Children([&] {
                      // A lost connection hides the figures. A connected machine tells its cores
                      // with the agents working, or just the agents when the cores are unknown.
                      std::string line = !m.up                ? loc::SpawnNotConnected()
                                         : m.cores > 0 ? loc::SpawnCoresWorking(m.cores, m.working)
                                                            : loc::SpawnWorking(m.working);
                      ui::Text(c, line).FontSize(12).TextColor(pal.textFaint);
                      ui::Spacer(c);
                      // The note stands on the chosen machine alone. The installed flag describes
                      // this computer, so the missing agent is reported for the empty host and not
                      // for another machine.
                      if (const spawnAgent* a = s.chosen(); on && a != nullptr) {
                        const std::string ready = m.host.empty() && !a->installed ? loc::SpawnAgentMissing()
                                                                                  : loc::SpawnAgentReady(a->cmd);
                        ui::Text(c, ready).FontSize(12).TextColor(pal.textMuted);
                      }
                    });
                  });
                  if (e.Clicked()) {
                    spawnPickMachine(s, static_cast<int64_t>(i));
                    h.machine.Focus();
                  }
                }
              });
              ui::Text(c, loc::SpawnOrderHolds()).FontSize(12).TextColor(pal.textFaint).MaxLines(2);
            });
          });
          ui::Box(c).Height(1).Background(pal.divider);
          // Attempts.
          c.Key("attempts");
          ui::Element att = ui::Column(c).Gap(8).Focusable().Radius(8).Bind(&h.attempts);
          att.Label(loc::SpawnAttempts());
          if (att.Shortcut(0, ui::KeyLeft) || att.Shortcut(0, ui::KeyMinus) || att.Shortcut(0, ui::KeyLetter('h'))) {
            spawnSetAttempts(s, s.attempts - 1);
          }
          // Plus shares its key with the equals sign on many keyboards, so that key counts with
          // and without Shift.
          if (att.Shortcut(0, ui::KeyRight) || att.Shortcut(0, ui::KeyEqual) || att.Shortcut(ui::ModShift, ui::KeyEqual) ||
              att.Shortcut(0, ui::KeyLetter('l'))) {
            spawnSetAttempts(s, s.attempts + 1);
          }
          // The digits go up to 8, the same limit that presets are cut to.
          for (int d = 1; d <= 8; d++) {
            if (att.Shortcut(0, ui::KeyDigit(d))) spawnSetAttempts(s, d);
          }
          if (att.Shortcut(0, ui::KeyLetter('v'))) spawnVary(s);
          att.Children([&] {
            ui::Row(c).Gap(12).AlignItems(ui::Center).Children([&] {
              ui::Box(c).Width(84).Children(
                  [&] { spawnLabel(c, pal, s, sfAttempts, loc::SpawnAttempts(), h.attempts.FocusWithin(c)); });
              ui::Row(c).Height(24).Radius(8).Background(pal.chip).AlignItems(ui::Center).Children([&] {
                c.Key("fewer");
                ui::Element less = ui::Box(c).Width(24).Height(24).Radius(6).Center().Cursor(cursorHand);
                less.Label(loc::SpawnFewer());
                if (less.Hovered()) less.Background(pal.rowHover);
                less.Children([&] { ui::Text(c, "−").FontSize(13).TextColor(pal.textMuted); });
                ui::Text(c, std::to_string(s.attempts)).FontSize(13).FontWeight(600).TextColor(pal.text).Width(20)
                    .TextAlign(ui::Center).FontFeatures("tnum");
                c.Key("more");
                ui::Element more = ui::Box(c).Width(24).Height(24).Radius(6).Center().Cursor(cursorHand);
                more.Label(loc::SpawnMore());
                if (more.Hovered()) more.Background(pal.rowHover);
                more.Children([&] { ui::Text(c, "+").FontSize(13).TextColor(pal.textMuted); });
                // The clicks are handled after the number and both buttons have been made, so the
                // row shows one consistent count in this frame.
                if (less.Clicked()) {
                  spawnSetAttempts(s, s.attempts - 1);
                  h.attempts.Focus();
                }
                if (more.Clicked()) {
                  spawnSetAttempts(s, s.attempts + 1);
                  h.attempts.Focus();
                }
              });
              ui::Text(c, s.attempts > 1 ? loc::SpawnManyAttempts(s.attempts) : loc::SpawnOneAttempt())
                  .FontSize(12)
                  .TextColor(pal.textMuted);
            });
            // With one attempt there is nothing to vary, so the chips and their button are left
            // out.
            if (s.attempts < 2) return;
            ui::Row(c).Gap(8).Wrap().AlignItems(ui::Center).Padding(0, 0, 0, 96).Children([&] {
              const spawnMachine* m = s.chosenMachine();
              for (size_t i = 0; i < static_cast<size_t>(s.attempts); i++) {
                const std::string letter(1, static_cast<char>('A' + static_cast<int>(i % 26)));
                const spawnAgent* a = s.chosen();
                int64_t idx = s.agent;
                // The first attempt uses the chosen agent. Later ones take their entry in vary
                // when it is a valid index and fall back to the chosen agent otherwise. With agent
                // 0 and vary 0, 1, 0 the chips show the first, second and first agent.
                if (i > 0 && i < s.vary.size() && s.vary[i] >= 0 && static_cast<size_t>(s.vary[i]) < s.agents.size()) {
                  idx = s.vary[i];
                  a = &s.agents[static_cast<size_t>(idx)];
                }
                std::string name = a == nullptr ? std::string() : a->cmd;
                // The model belongs to the chosen agent, so its name is added to the attempts that
                // run that agent and left off the others.
                if (!spawnTrim(s.model).empty() && idx == s.agent) name += " " + spawnTrim(s.model);
                c.Key("chip" + std::to_string(i));
                ui::Element chipEl = ui::Row(c).Height(24).Padding(0, 8, 0, 4).Gap(6).Radius(6).AlignItems(ui::Center)
                                         .Background(pal.chip);
                chipEl.Label(loc::SpawnAttemptChip(letter, name));
                if (i > 0 && chipEl.Hovered()) chipEl.Background(pal.rowHover);
                chipEl.Children([&] {
                  ui::Box(c).Width(16).Height(16).Radius(4).Background(pal.accent.Alpha(0.18f)).Center().Children(
                      [&] { ui::Text(c, letter).FontSize(11).FontWeight(600).TextColor(pal.accent); });
                  oneLine(c, name, 12, 500).TextColor(pal.text).MaxWidth(160);
                  if (m != nullptr) oneLine(c, m->name, 12, 0).TextColor(pal.textFaint).MaxWidth(90);
                });
                if (i > 0) {
                  rowTooltip(c, chipEl, loc::SpawnAttemptNext());
                  if (chipEl.Clicked() && !s.agents.empty() && i < s.vary.size()) {
                    // Steps to the next agent and wraps round: with two agents, 0 goes to 1 and 1
                    // back to 0. The checks before it keep the division from meeting an empty
                    // list.
                    s.vary[i] = (s.vary[i] + 1) % static_cast<int64_t>(s.agents.size());
                  }
                }
              }
              c.Key("vary");
              ui::Element vary = ui::Row(c).Height(24).Padding(0, 8, 0, 8).Radius(6).AlignItems(ui::Center).Cursor(
                  cursorHand);
              vary.Label(loc::SpawnVary());
              if (vary.Hovered()) vary.Background(pal.rowHover);
              vary.Children([&] { ui::Text(c, "+ " + loc::SpawnVary()).FontSize(12).TextColor(pal.textMuted); });
              if (vary.Clicked()) spawnVary(s);
            });
          });
        });
      });
      // Foot.
      if (!s.notice.empty()) {
        ui::Text(c, s.notice).FontSize(12).TextColor(pal.attention).MaxLines(2);
      } else if (!s.read) {
        oneLine(c, loc::SpawnReadingAll(), 12, 0).TextColor(pal.textFaint);
      }
      ui::Row(c).Gap(12).AlignItems(ui::Center).Children([&] {
        ui::Row(c).Gap(12).Grow(1).Clip().Children([&] {
          keyHint(c, pal, "↵", loc::SpawnHintStart());
          keyHint(c, pal, "Tab", loc::SpawnHintNext());
          keyHint(c, pal, keyName("CmdOrCtrl+S"), loc::SpawnHintPreset());
        });
        if (kindButtonEl(c, "spawn-cancel", loc::CommonCancel(), "Esc", kindPlain, 28, 8, pal, false, nullptr)) {
          s.open = false;
        }
        const std::string go = s.attempts > 1 ? loc::SpawnStartMany(s.attempts) : loc::SpawnStartOne();
        if (kindButtonEl(c, "spawn-start", go, "↵", kindPrimary, 28, 8, pal, false, nullptr)) start = true;
      });
    });
  });
  // The focus request lasts at least 4 and at most 10 frames.
  if (s.focusAgain) {
    // The task field is the fallback, so a notice about the whole sheet or about the place, which
    // has no handle here, also leads to it.
    ui::Handle* target = &h.task;
    switch (s.focusField) {
      case sfAgent: target = &h.agent; break;
      case sfModel: target = &h.model; break;
      case sfBranch: target = &h.branch; break;
      case sfBase: target = &h.base; break;
      case sfMachine: target = &h.machine; break;
      case sfAttempts: target = &h.attempts; break;
      default: break;
    }
    s.focusTries++;
    // A field that has the focus from the start is watched until the fourth frame. One that does
    // not take it is asked in frames 1 to 10, and the eleventh gives up, so the sheet does not
    // redraw for ever.
    if (s.focusTries > 10 || (target->Focused(c) && s.focusTries > 3)) {
      s.focusAgain = false;
      s.focusTries = 0;
    } else {
      if (!target->Focused(c)) target->Focus(c);
      // The request counts frames, so it has to ask for the next one itself when nothing else
      // moves.
      c.Invalidate();
    }
  }
  // However the list was closed, by a choice, the button or the popover itself, the keys return to
  // the agent row.
  if (s.listWas && !s.listOpen) h.agent.Focus(c);
  s.listWas = s.listOpen;
  // A close in the same frame wins over a start. spawnStart may take the sheet away from the app,
  // so the reference is not used after this call.
  if (start && s.open) {
    spawnStart();
    // The answer (a notice and the field it names, or the sheet gone) is drawn in the next
    // frame, which nothing else may ask for: a click brings frames of its own, a key not.
    c.Invalidate();
  } else if (!s.open && ck.spawn.get() == &s) {
    spawnClose();
  }
}

}  // namespace dravo::app
