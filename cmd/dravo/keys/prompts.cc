// The small prompts that ask for one line of text in place of kelvo's own: the pane's name,
// the workspace's name and the session's note. Saving sends the text, empty included, to the
// daemon that owns the session.

#include <algorithm>
#include <string>

#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "internal/dravo/client/methods.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

void App::renamePane() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  const proto::Pane* p = s->PaneByID(focusOf(*s));
  // Only a tiled pane: a scratch pane is not one of the session's panes.
  if (p == nullptr) return;
  const std::string id = p->ID;
  prompt = promptState{.open = true,
                       .title = loc::PromptRenamePane(),
                       .detail = loc::PromptRenamePaneDetail(),
                       .value = p->PaneName(),
                       .placeholder = p->PaneName(),
                       .run = [this, id](const std::string& text) {
                         client::RenameParams r;
                         r.ID = id;
                         r.Name = text;
                         call(id, "pane.rename", paramsOf(r));
                       }};
}

void App::renameWorkspace() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  const int n = s->Workspace;
  std::string name;
  for (const auto& w : s->Workspaces) {
    if (w.N == n) name = w.Name;
  }
  const std::string sid = s->ID;
  prompt = promptState{.open = true,
                       .title = loc::PromptRenameWorkspace(std::to_string(n)),
                       .detail = loc::PromptRenameWorkspaceDetail(),
                       .value = name,
                       .placeholder = std::to_string(n),
                       .run = [this, sid, n](const std::string& text) {
                         client::NameWorkspaceParams r;
                         r.Session = sid;
                         r.Workspace = n;
                         r.Name = text;
                         call(sid, "workspace.rename", paramsOf(r));
                       }};
}

void App::setNote() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  const std::string sid = s->ID;
  prompt = promptState{.open = true,
                       .title = loc::PromptNote(),
                       .detail = loc::PromptNoteDetail(),
                       .value = "",
                       .placeholder = loc::PromptNotePlaceholder(),
                       .note = true,
                       .run = [this, sid](const std::string& text) {
                         client::NoteParams r;
                         r.Session = sid;
                         r.Note = text;
                         call(sid, "note", paramsOf(r));
                       }};
}

void App::promptView(ui::Context& c, const palette& pal) {
  if (!prompt) return;
  promptState& q = *prompt;
  // Saving runs the action once, out of the record, which it may replace.
  auto save = [this] {
    if (!prompt || !prompt->open) return;
    auto run = std::move(prompt->run);
    const std::string text = prompt->value;
    prompt.reset();
    if (run) run(text);
    defer_([this] { focusTerminal(); });
  };
  bool done = false;
  c.Key("prompt");
  ui::DialogBase(c, &q.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pal.overlay);
    backdrop.Column().Justify(ui::Start).AlignItems(ui::Center).Padding(120, 0, 0, 0);
    floating(panel.Column().Width(440).Padding(20).Gap(8).Radius(18).Background(pal.popover), pal).Label(q.title);
    panel.Children([&] {
      oneLine(c, q.title, 15, 650).TextColor(pal.text);
      ui::Text(c, q.detail).FontSize(12.5f).TextColor(pal.textMuted).LineHeight(1.4f);
      c.Key("field");
      ui::Element row = ui::Row(c).Margin(8, 0, 0, 0);
      ui::Element in;
      row.Children([&] {
        c.Key("in");
        in = c.TextInputBase(&q.value).Grow(1).MinWidth(0).FontSize(14).AutoFocus();
        in.Placeholder(q.placeholder).Label(q.placeholder);
        capPaste(in, q.note ? lineKind::note : lineKind::name, toaster());
      });
      field(c, row, in.Focused(), pal);
      const int n = static_cast<int>(base::utf8::RuneCount(q.value));
      // The initial value stays preselected until a letter replaces it or the person moves
      // the selection.
      if (q.selected && !q.typed && in.TextSelection() != std::pair{0, n}) q.typed = true;
      if (in.Focused() && !q.selected) {
        q.selected = true;
        in.SetTextSelection(0, n);
      }
      // Enter reaches the field between frames: its text has what was typed before it, and
      // what replayed keys wrote into the bound value since the last build.
      in.OnTextKey([this, save](const ui::TextKey& k) {
        if (k.Key != ui::KeyEnter || k.Mods != 0) return false;
        if (prompt) prompt->value = k.Text();
        save();
        return true;
      });
      if (sheetInput("prompt", in) || in.Submitted()) done = true;
      ui::Row(c).Gap(8).Justify(ui::End).Margin(12, 0, 0, 0).Children([&] {
        if (kindButtonEl(c, "cancel", loc::CommonCancel(), "Esc", kindPlain, 28, 8, pal, false, nullptr)) {
          q.open = false;
        }
        if (kindButtonEl(c, "ok", loc::PromptSave(), "↵", kindPrimary, 28, 8, pal, false, nullptr)) done = true;
      });
    });
  });
  if (done && q.open) {
    save();
    return;
  }
  if (q.open) return;
  prompt.reset();
  defer_([this] { focusTerminal(); });
}

}  // namespace dravo::app
