// The editor's bars and popups: the find bar, the go-to-line bar, the completion menu and the
// hover card, each with a handle for a caller's renderer and a built-in one.

#include <algorithm>

#include "base/utf8.h"
#include "vexa/ui/components.h"
#include "vexa/ui/editor/bars.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace vexa::editor {
namespace {

// Draws the editor's find bar, go-to-line bar, completion menu and hover card. The overlays method
// picks what is open and calls a build method, which makes the container, wraps the editor in a
// handle and gives both to the caller's renderer or, if none is set, to the Default one. The
// handles refer to the editor and work on its find, goTo, complete and hover state directly, so a
// click or a typed letter takes effect while the tree is still being built. Accepting or closing
// completions and closing the hover card wait until the overlay's build has returned.
const ui::Theme& uiTheme(ui::Context& c) {
  static const ui::Theme light = ui::LightTheme();
  return c.Theme() ? *c.Theme() : light;
}

// Sizes below are multiples of this value, so a theme with zero or negative spacing gets 4 rather
// than a collapsed layout.
float spacing(const ui::Theme& t) { return t.Spacing > 0 ? t.Spacing : 4; }

ui::Color alphaTimes(ui::Color c, float k) { return c.Alpha(k); }

// The overlays take no input of their own; the editor keeps the keys.
bool shield(const ui::InputEvent&) { return false; }

// A find field cuts a longer paste at findPasteMost and tells: each copy of the search (the
// field's, what was searched, what was typed) would otherwise hold all of it.
ui::Element capPaste(ui::Element in, FindField field, std::function<void(FindField)> tell) {
  return in.OnPaste([field, tell = std::move(tell)](std::string& text) {
    if (text.size() <= findPasteMost) return false;
    // Resizes to the length the UTF-8 helper returns, not to findPasteMost itself, so that the cut
    // does not split a multi-byte character.
    text.resize(base::utf8::TruncateBytes(text, findPasteMost).size());
    if (tell) tell(field);
    return false;
  });
}

}  // namespace

// The token kind serves only to pick the icon's colour from the editor theme. The icons are string
// literals, so the returned view stays valid. Kinds not listed get the default entry.
std::pair<std::string_view, TokenKind> completionIcon(CompletionKind k) {
  switch (k) {
    case CompletionKeyword: return {"k", TokenKeyword};
    case CompletionFunction:
    case CompletionMethod: return {"ƒ", TokenFunction};
    case CompletionVariable: return {"x", TokenText};
    case CompletionField: return {"·", TokenProperty};
    case CompletionType: return {"T", TokenType};
    case CompletionModule: return {"{}", TokenType};
    case CompletionConstant: return {"π", TokenConstant};
    case CompletionSnippet: return {"⌘", TokenText};
    default: return {"≡", TokenText};
  }
}

// --- Find bar.

std::pair<int64_t, int64_t> FindBar::Matches() {
  // Searches first, so that the count and the index are read from the same, latest result.
  ed.findSearch();
  if (ed.find.matches.empty()) return {0, -1};
  return {static_cast<int64_t>(ed.find.matches.size()), ed.find.current};
}

std::string FindBar::Status() {
  l10n::Messages m;
  m.locale = c.Locale();
  return ed.findStatus(m);
}

// Only sets flags: the rest of the bar is still built this time, and overlays leaves it out of the
// next build. The query and the options stay as they are.
void FindBar::Close() {
  ed.find.open = false;
  ed.refocus = true;
  ed.needsBuild = true;
}

ui::Element FindBar::QueryInput(ui::Element in) {
  capPaste(in, FindQuery, ed.o.onFindPasteCut);
  // A one-time request, cleared as it is served. If it stayed set, each build would take the focus
  // again and select the whole query under the user's typing.
  if (ed.find.focusQuery) {
    ed.find.focusQuery = false;
    in.Focus();
    // The selection counts runes, not bytes: for "é1", three bytes long, the end is 2.
    in.SetTextSelection(0, static_cast<int>(base::utf8::RuneCount(ed.find.query)));
  }
  // Enter with a modifier also counts as a submit, so the modifiers are told apart in here, and
  // plain Enter is what remains.
  if (in.Submitted()) {
    if (in.Shortcut(ui::ModShift, ui::KeyEnter)) Previous();
    else if (in.Shortcut(ui::ModAlt, ui::KeyEnter)) SelectAll();
    else Next();
  } else if (in.Shortcut(0, ui::KeyEscape)) {
    Close();
  }
  return in;
}

ui::Element FindBar::ReplacementInput(ui::Element in) {
  capPaste(in, FindReplacement, ed.o.onFindPasteCut);
  if (in.Submitted()) {
    if (in.Shortcut(ui::ModCmd, ui::KeyEnter)) ReplaceAll();
    else Replace();
  } else if (in.Shortcut(0, ui::KeyEscape)) {
    Close();
  }
  return in;
}

// Buttons report their click as they are built, so their actions run in the middle of the layout.
// What was built before a click, such as the status text, still shows the earlier state.
void DefaultFindBar(ui::Context& c, ui::Element& bar, FindBar& f) {
  const ui::Theme& t = uiTheme(c);
  const float sp = spacing(t);
  l10n::Messages m;
  m.locale = c.Locale();
  bar.Column().Gap(sp).Padding(1.5f * sp).Background(t.Surface).Border(1, t.Border).Radius(t.Radius)
      .Shadow(0, 2, 8, 0, ui::Color{0, 0, 0, 46});
  // A field starts from its least width and grows to its full one: in an editor too narrow
  // for the whole bar it gives up width first, and only then does its row wrap, so the
  // field and the status always show whole.
  auto input = [&](std::string* value, const std::string& label) {
    // With a spacing of 4 a field starts from 25 * 4 = 100 wide and grows to at most 50 * 4 = 200.
    return c.TextInput(value)
        .Basis(findFieldLeast * sp)
        .Grow(1)
        .MaxWidth(50 * sp)
        .Placeholder(label)
        .Label(label)
        .Padding(sp, 2 * sp)
        .Background(t.Background)
        .Border(1, t.Border)
        .Radius(t.Radius - 2)
        .FontSize(t.FontSize - 1);
  };
  auto iconButton = [&](std::string_view glyph, const std::string& tip) {
    ui::Element b = ui::ButtonBase(c).Padding(0.5f * sp, 1.5f * sp).Radius(t.Radius - 2).Label(tip).KeepFocus();
    b.Children([&] { ui::Text(c, glyph).FontSize(t.FontSize - 1); });
    ui::Tooltip(b, tip);
    return b.Clicked();
  };
  bar.Children([&] {
    ui::Row(c).Wrap().Gap(sp).AlignItems(ui::Center).Children([&] {
      f.QueryInput(input(f.Query(), m.Find()));
      // Each entry points at the editor's own search flag, so a toggle needs no callback; the
      // findUpdate after the renderer follows up the change.
      const std::pair<const char*, std::pair<std::string, bool*>> toggles[] = {
          {"Aa", {m.MatchCase(), f.CaseSensitive()}},
          {"ab", {m.MatchWholeWord(), f.WholeWord()}},
          {".*", {m.UseRegularExpression(), f.Regexp()}},
          {"[ ]", {m.FindInSelection(), f.InSelection()}},
      };
      for (const auto& toggle : toggles) {
        const char* glyph = toggle.first;
        const auto& tip = toggle.second;
        ui::Element tg = ui::ToggleBase(c, tip.second).Padding(0.5f * sp, 1.5f * sp).Radius(t.Radius - 2)
                             .Label(tip.first).KeepFocus();
        if (*tip.second) tg.Background(alphaTimes(t.Accent, 0.2f)).TextColor(t.Accent);
        tg.Children([&] { ui::Text(c, glyph).FontSize(t.FontSize - 1); });
        ui::Tooltip(tg, tip.first);
      }
      // The least width and the equal-width digits keep the buttons after it from moving as the
      // count changes.
      ui::Text(c, f.Status()).FontSize(t.FontSize - 2).TextColor(t.TextMuted).FontFeatures("tnum").MinWidth(16 * sp)
          .SingleLine().Shrink(0).Role(ui::Role::Status);
      if (iconButton("↑", m.PreviousMatch())) f.Previous();
      if (iconButton("↓", m.NextMatch())) f.Next();
      // CanReplace is tested first, so a read-only editor does not even build the button. A click
      // changes the flag before Replacing is read below, so the second row comes or goes in this
      // same build.
      if (f.CanReplace() && iconButton("⇄", m.Replace())) f.SetReplacing(!f.Replacing());
      if (iconButton("✕", m.Close())) f.Close();
    });
    if (!f.Replacing()) return;
    ui::Row(c).Wrap().Gap(sp).AlignItems(ui::Center).Children([&] {
      f.ReplacementInput(input(f.Replacement(), m.Replace()));
      auto button = [&](const std::string& label) {
        ui::Element b = ui::ButtonBase(c).Padding(0.5f * sp, 2 * sp).Radius(t.Radius - 2).Label(label);
        b.Children([&] { ui::Text(c, label).FontSize(t.FontSize - 1); });
        return b.Clicked();
      };
      if (button(m.Replace())) f.Replace();
      if (button(m.ReplaceAll())) f.ReplaceAll();
    });
  });
}

void editor::buildFindBar(ui::Context& c) {
  // Brings the search up to date before the renderer reads matches and status.
  findUpdate();
  const float sp = spacing(uiTheme(c));
  c.Key("code find");
  // The margin keeps the bar sp clear of the editor's left edge: it is as wide as its
  // content, but never wider than the editor less its inset and the margin.
  ui::Element bar = ui::Box(c).Absolute().Top(sp).Right(4 * sp).Margin(0, 0, 0, 5 * sp).Role(ui::Role::Toolbar)
                        .Label(texts.Find()).Cursor(0).HandleInput(shield);
  FindBar f{c, *this};
  if (o.renderFindBar) o.renderFindBar(c, bar, f);
  else DefaultFindBar(c, bar, f);
  // Runs again because the renderer's fields and toggles may have just changed the query or its
  // options; the shortcuts below then step through the new matches.
  findUpdate();
  // The command modifier tells the platform: Cmd+G on a Mac, F3 elsewhere, with Shift to go
  // backwards.
  const bool mac = ui::ModCmd == ui::ModSuper;
  if (c.Shortcut(mac ? ui::ModSuper : 0, mac ? ui::KeyLetter('g') : ui::KeyF(3))) findStep(1);
  if (c.Shortcut(mac ? ui::ModSuper | ui::ModShift : ui::ModShift, mac ? ui::KeyLetter('g') : ui::KeyF(3))) findStep(-1);
}

// --- Go to line.

Pos GoToLineBar::Cursor() const { return posOf(ed.view.text, ed.primary().head); }

// Check the flag, not the position: without a target the position is just the default one.
std::pair<Pos, bool> GoToLineBar::Target() {
  auto t = ed.goToTarget();
  return {t.value_or(Pos{}), t.has_value()};
}

// Enter and Escape act during the build, so the bar may already be closed when this returns.
// Escape also puts back the scroll offsets from before the preview.
ui::Element GoToLineBar::Input(ui::Element in) {
  if (ed.goTo.focus) {
    ed.goTo.focus = false;
    in.Focus();
  }
  if (in.Submitted()) Go();
  else if (in.Shortcut(0, ui::KeyEscape)) Close();
  return in;
}

void DefaultGoToLine(ui::Context& c, ui::Element& bar, GoToLineBar& g) {
  const ui::Theme& t = uiTheme(c);
  const float sp = spacing(t);
  l10n::Messages m;
  m.locale = c.Locale();
  bar.Row().Gap(2 * sp).AlignItems(ui::Center).Padding(1.5f * sp, 2 * sp).Background(t.Surface)
      .Border(1, t.Border).Radius(t.Radius).Shadow(0, 2, 8, 0, ui::Color{0, 0, 0, 46});
  bar.Children([&] {
    g.Input(c.TextInput(g.Text())
                .Width(60 * sp)
                .Padding(sp, 2 * sp)
                .Background(t.Background)
                .Border(1, t.Border)
                .Radius(t.Radius - 2)
                .Label(m.GoToLine())
                .Placeholder(m.LineRange(g.LineCount())));
    const Pos p = g.Cursor();
    ui::Text(c, m.CurrentLine(p.Line + 1, g.LineCount(), p.Col + 1)).FontSize(t.FontSize - 2).TextColor(t.TextMuted);
  });
}

void editor::buildGoToLine(ui::Context& c) {
  const float sp = spacing(uiTheme(c));
  c.Key("code go to line");
  // The row spans the editor only to centre the box; it lets the pointer through, so the text on
  // either side of the box can still be clicked.
  ui::Row(c).Absolute().Top(sp).Left(0).Right(0).Justify(ui::Center).PassThrough().Children([&] {
    ui::Element box = ui::Box(c).Role(ui::Role::Dialog).Label(texts.GoToLine()).Cursor(0).HandleInput(shield);
    GoToLineBar g{c, *this};
    if (o.renderGoToLine) o.renderGoToLine(c, box, g);
    else DefaultGoToLine(c, box, g);
  });
  // The field's Escape or Enter may have closed the bar in this build: a preview now would
  // scroll away from the place just restored or revealed.
  if (goTo.open) goToPreview();
}

// --- Completion menu.

std::vector<Completion> CompletionMenu::Items() const {
  // Entries of filtered are indexes into items. With filtered {4, 9}, row 1 is items[9]. Rows,
  // Selected and Choose all count in filtered order. Each call copies the whole list, so call it
  // once per build.
  std::vector<Completion> out;
  for (int i : ed.complete.filtered) out.push_back(ed.complete.items[static_cast<size_t>(i)]);
  return out;
}

// Only notes the row, since accepting now could change the list while the renderer is still
// walking it. An index out of range is ignored and leaves an earlier choice in place.
void CompletionMenu::Choose(int i) {
  if (i >= 0 && i < static_cast<int>(ed.complete.filtered.size())) chosen = i;
}

ui::Element CompletionMenu::Item(int i) {
  c.Key(ui::ElementKey(static_cast<int64_t>(i)));
  ui::Element b = ui::ButtonBase(c).FocusRing(false).Role(ui::Role::ListItem);
  const auto& list = ed.complete.filtered;
  // An index out of range gives a row without a label instead of reading past the list.
  if (i >= 0 && i < static_cast<int>(list.size())) b.Label(ed.complete.items[static_cast<size_t>(list[static_cast<size_t>(i)])].Label);
  if (i == ed.complete.selected) {
    b.Selected(true);
    // Scrolls only when asked; doing so in each build would undo the user's own scrolling.
    if (ed.complete.scrollTo) b.ScrollIntoView();
  }
  if (b.Clicked()) Choose(i);
  return b;
}

void DefaultCompletions(ui::Context& c, ui::Element& panel, CompletionMenu& menu) {
  const ui::Theme& t = uiTheme(c);
  const float s = spacing(t), lh = menu.LineHeight();
  // Two themes meet here: the panel, its tint and muted text use the interface theme, while icons
  // and labels use the editor's, to match the code.
  const Theme& ct = menu.Theme();
  panel.Column().Background(t.Surface).Border(1, t.Border).Radius(t.Radius)
      .Shadow(0, 4, 16, 0, ui::Color{0, 0, 0, 51}).Padding(s).MaxHeight(9 * lh + 2 * s).MinWidth(60 * s)
      .MaxWidth(150 * s);
  const auto items = menu.Items();
  panel.Children([&] {
    c.Key("rows");
    ui::Scroll(c).MaxHeight(9 * lh).Children([&] {
      // Bounds the cost of a build: of 250 matches, the first 200 get rows.
      const int n = std::min<int>(static_cast<int>(items.size()), maxCompletionRows);
      for (int i = 0; i < n; ++i) {
        const Completion& it = items[static_cast<size_t>(i)];
        ui::Element row = menu.Item(i).Row().Justify(ui::Start).Gap(2 * s).AlignItems(ui::Center)
                              .Padding(0.5f * s, 1.5f * s).Radius(t.Radius - 2).Height(lh + 2);
        if (i == menu.Selected()) row.Background(alphaTimes(t.Accent, 0.18f));
        row.Children([&] {
          auto [icon, kind] = completionIcon(it.Kind);
          const ui::Color ink = ct.TokenColor(kind);
          ui::Text(c, icon).Font("monospace").FontSize(menu.Font().Size - 1).TextColor(ink).Width(3 * s);
          ui::Text(c, it.Label).Font(menu.Font().Family).FontSize(menu.Font().Size).TextColor(ct.Text).SingleLine()
              .Shrink(1);
          if (!it.Detail.empty())
            ui::Text(c, it.Detail).FontSize(menu.Font().Size - 1).TextColor(t.TextMuted).SingleLine().Shrink(1).Grow(1)
                .TextAlign(ui::End);
        });
      }
    });
    // The selected entry's documentation stands outside the scroller, so it stays put while the
    // rows scroll. The index is checked because the selection is kept apart from the list.
    const int sel = menu.Selected();
    if (sel >= 0 && sel < static_cast<int>(items.size()) && !items[static_cast<size_t>(sel)].Documentation.empty()) {
      ui::Divider(c).Height(1).Background(t.Border).Margin(s, 0);
      ui::Text(c, items[static_cast<size_t>(sel)].Documentation).FontSize(t.FontSize - 1).TextColor(t.TextMuted)
          .MaxWidth(140 * s).Padding(0.5f * s, 1.5f * s);
    }
  });
}

void editor::buildCompletions(ui::Context& c, ui::Element anchor) {
  CompletionMenu menu{c, *this};
  ui::Overlay(c, [&] {
    c.Key("code completions");
    l10n::Messages m;
    m.locale = c.Locale();
    ui::Element panel = ui::Box(c).AttachTo(anchor, ui::AnchorBottomLeft, ui::AnchorTopLeft).Role(ui::Role::List)
                            .Label(m.Completions()).Cursor(0).KeepFocus().HandleInput(shield);
    if (o.renderCompletions) o.renderCompletions(c, panel, menu);
    else DefaultCompletions(c, panel, menu);
  });
  // The renderer is done, so the list may change now. A choice wins over a close. The selection is
  // set first because acceptCompletion takes no row and works from the state. The tree just built
  // still shows the menu, hence the request for another frame.
  if (menu.chosen >= 0) {
    complete.selected = menu.chosen;
    acceptCompletion();
    c.Invalidate();
  } else if (menu.closing) {
    closeCompletions();
    c.Invalidate();
  }
  // Ends the one-time scroll request, which the selected row has seen by now.
  complete.scrollTo = false;
}

// --- Hover card.

void DefaultHover(ui::Context& c, ui::Element& panel, HoverCard& h) {
  const ui::Theme& t = uiTheme(c);
  const float s = spacing(t);
  const Theme& ct = h.Theme();
  // The bottom margin keeps the card one spacing unit clear of the word when it stands above it.
  panel.Column().Background(t.Surface).Border(1, t.Border).Radius(t.Radius)
      .Shadow(0, 4, 16, 0, ui::Color{0, 0, 0, 51}).Padding(2 * s).Gap(1.5f * s).MaxWidth(150 * s)
      .Margin(0, 0, s, 0).Selectable();
  panel.Children([&] {
    for (const Diagnostic& d : h.Diagnostics()) {
      ui::Row(c).Gap(1.5f * s).Children([&] {
        const ui::Color bar = ct.SeverityColor(d.Severity);
        ui::Box(c).Width(3).Radius(1.5f).AlignSelf(ui::Stretch).Background(bar);
        // A message "unused" from the source "lint" reads "unused (lint)"; without a source it
        // stands alone.
        ui::Text(c, d.Source.empty() ? d.Message : d.Message + " (" + d.Source + ")").FontSize(t.FontSize - 1).Shrink(1);
      });
    }
    if (!h.Text().empty()) ui::Text(c, h.Text()).Font(h.Font().Family).FontSize(h.Font().Size).TextColor(ct.Text);
    h.Content();
  });
}

void editor::buildHover(ui::Context& c, ui::Element anchor) {
  // A hover with no builder, text or diagnostics would show as an empty card, so none is built.
  if (!hover.shown || (!hover.build && hover.text.empty() && hover.diags.empty())) return;
  HoverCard card{c, *this};
  bool closeNow = false;
  ui::Overlay(c, [&] {
    c.Key("code hover");
    // A card taller than the room above its line scrolls, as a menu does.
    ui::Element panel = ui::Scroll(c).AttachTo(anchor, ui::AnchorTopLeft, ui::AnchorBottomLeft).Role(ui::Role::Tooltip)
                            .HandleInput(shield);
    hover.over = panel.Hovered();
    hover.focused = panel.FocusWithin();
    // Closing waits until the overlay returns, because the renderer still reads the hover's text
    // and diagnostics through references.
    if (panel.Shortcut(0, ui::KeyEscape)) closeNow = true;
    if (o.renderHover) o.renderHover(c, panel, card);
    else DefaultHover(c, panel, card);
  });
  if (closeNow) {
    // The keys go back to the editor only if the card held them. This is read before closeHover,
    // which may change the hover state.
    if (hover.focused) refocus = true;
    closeHover();
    c.Invalidate();
  }
}

ui::TextInputClient* editor::textClient() { return this; }

// The four are independent and can show together. The bars are placed within the editor, while the
// menu and the card hang from an anchor and are skipped when it is not valid. An empty filtered
// list shows no menu, even while completion is on.
void editor::overlays(ui::Context& c, ui::Element caret, ui::Element hoverAnchor) {
  if (find.open) buildFindBar(c);
  if (goTo.open) buildGoToLine(c);
  if (complete.shown && !complete.filtered.empty() && caret.Valid()) buildCompletions(c, caret);
  if (hover.shown && hoverAnchor.Valid()) buildHover(c, hoverAnchor);
}

}  // namespace vexa::editor
