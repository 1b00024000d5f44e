// The code editor element: one box that draws text, gutter and scrollbars itself, with its
// focus, sizing, accessibility entry and hover-card ageing.

#include <algorithm>

#include "base/utf8.h"
#include "vexa/ui/access.h"
#include "vexa/ui/components.h"
#include "vexa/ui/editor/changebars.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/menus.h"

namespace vexa::editor {

// The buffer made on first use is kept in the state, so later frames go on with the same text.
// Options are taken from the state anew on each call.
ui::Element View(ui::Context& c, State& st) {
  if (!st.Buffer) st.Buffer = NewBuffer("");
  return st.ed.build(c, st.Buffer, st.options());
}

// A label from the caller wins over the built-in ones. Those depend on the locale, which build
// sets before it asks for the label.
std::string editor::label() const {
  if (!o.label.empty()) return o.label;
  if (o.diffSide == 1) return texts.NewText();
  if (o.diffSide == 2) return texts.OldText();
  return texts.CodeEditor();
}

// Up to accessWholeText bytes the whole text is given with its selection. A longer text gives just
// a stretch of lines and leaves the selection unset, since offsets into the whole would not fit
// that stretch.
void editor::accessibility(platform::AccessNode& n) const {
  n.States |= ui::accessMultiLine;
  if (o.readOnly) n.States |= ui::accessReadOnly;
  const rope::Text& t = view.text;
  if (t.Len() <= accessWholeText) {
    n.Value = t.String();
    const sel& p = primary();
    // Turns a byte offset into a count of characters: in "héllo\nworld" byte 8 is character 7, as
    // "é" takes two bytes. It copies and counts from the start of the text, which the size limit
    // above keeps affordable.
    auto chars = [&](int64_t off) {
      return static_cast<int>(base::utf8::RuneCount(t.Slice(0, std::clamp<int64_t>(off, 0, t.Len()))));
    };
    n.SelStart = chars(p.start());
    n.SelEnd = chars(p.end());
    if (n.Placeholder.empty()) n.Placeholder = o.placeholder;
    return;
  }
  const int64_t first = std::clamp<int64_t>(anchorLine, 0, t.LineCount() - 1);
  // Both ends are included, so this makes up to 201 lines; the slice stops before the last one's
  // line feed.
  const int64_t last = std::min(first + 200, t.LineCount() - 1);
  n.Value = t.Slice(t.LineStart(first), t.LineEnd(last));
}

// Finds the diagnostics at the offset and asks the caller for more. Both ends of a range count as
// hits, and an empty range is widened by one: a diagnostic at 4 to 4 is found from 4 and 5. The
// result says whether a card is shown or may still come, so it is true whenever there is a
// handler.
bool editor::requestHover(int64_t offset) {
  hover.diags.clear();
  for (const Diagnostic& d : diags)
    if (d.Start <= offset && offset <= std::max(d.End, d.Start + 1)) hover.diags.push_back(d);
  // A pointer resting at one offset asks once. The version goes along because the offset means
  // something in that text alone.
  if (o.onHover && offset != hover.asked) {
    hover.asked = offset;
    o.onHover({offset, view.version});
  }
  // Diagnostics are already at hand, so the card opens without waiting for the handler's answer
  // and sits at the first one found.
  if (!hover.diags.empty()) {
    hover.shown = true;
    hover.start = hover.diags.front().Start;
    hover.end = hover.diags.front().End;
    needsBuild = true;
  }
  return o.onHover || !hover.diags.empty();
}

// Makes a one-pixel box on the caret's place for popups to hang on. An offset without a caret
// rectangle, such as one on a folded line, gives an empty element.
ui::Element editor::anchor(ui::Context& c, std::string_view key, int64_t off) {
  auto [cr, ok] = caretRect(off);
  if (!ok) return {};
  c.Key(key);
  // The vertical position is narrowed to float after subtracting the scroll offset, which keeps
  // precision far down a long text.
  return ui::Box(c)
      .Absolute()
      .Left(textX + cr.X - scrollX)
      .Top(static_cast<float>(cr.Y - scrollY))
      .Size(1, cr.H)
      .PassThrough();
}

// Runs to show the menu and again in the next frame, where the chosen item is found by its place.
// Both runs must therefore produce the same items in the same order.
void editor::menu(ui::Menu& m) {
  const bool editable = !o.readOnly;
  auto item = [this](ui::Menu& in, const std::string& text, Command cmd, bool enabled, ui::Modifiers mods = 0,
                     ui::Key key = ui::KeyUnknown) {
    ui::MenuItem it = in.Item(text);
    it.Disabled(!enabled);
    if (key != ui::KeyUnknown) it.Shortcut(mods, key);
    // The enabled state is checked again, so a command that became unavailable while the menu was
    // open does not run.
    if (it.Chosen() && enabled) run(cmd);
  };
  if (o.onDefinition) {
    item(m, texts.GoToDefinition(), GoToDefinition, true, 0, ui::KeyF12);
    m.Separator();
  }
  // Cut and Paste stay visible but disabled in a read-only editor, whereas commenting and the
  // transforms are left out.
  item(m, texts.Cut(), Cut, editable, ui::ModCmd, ui::KeyLetter('x'));
  item(m, texts.Copy(), Copy, true, ui::ModCmd, ui::KeyLetter('c'));
  item(m, texts.Paste(), Paste, editable, ui::ModCmd, ui::KeyLetter('v'));
  m.Separator();
  item(m, texts.SelectAll(), SelectAll, true, ui::ModCmd, ui::KeyLetter('a'));
  if (editable) item(m, texts.ToggleComment(), ToggleComment, true, ui::ModCmd, ui::KeySlash);
  m.Submenu(texts.Selection(), [&](ui::Menu& sub) {
    // Splitting needs at least one selection with text in it; carets alone leave the item
    // disabled.
    const bool someText = std::any_of(sels.begin(), sels.end(), [](const sel& s) { return !s.empty(); });
    item(sub, texts.SelectNextOccurrence(), SelectNext, true, ui::ModCmd, ui::KeyLetter('d'));
    item(sub, texts.SelectAllOccurrences(), SelectAllMatches, true, ui::ModCmd | ui::ModShift, ui::KeyLetter('l'));
    item(sub, texts.ExpandSelection(), SelectLarger, true);
    item(sub, texts.SplitIntoLines(), SplitSelectionIntoLines, someText);
  });
  if (editable) {
    m.Submenu(texts.Transform(), [&](ui::Menu& sub) {
      item(sub, texts.UpperCase(), Uppercase, true);
      item(sub, texts.LowerCase(), Lowercase, true);
      item(sub, texts.TitleCase(), TitleCase, true);
      item(sub, texts.SnakeCase(), SnakeCase, true);
      item(sub, texts.KebabCase(), KebabCase, true);
      item(sub, texts.CamelCase(), CamelCase, true);
      item(sub, texts.PascalCase(), PascalCase, true);
      sub.Separator();
      item(sub, texts.SortLines(), SortLines, true);
      item(sub, texts.ReverseLines(), ReverseLines, true);
      item(sub, texts.UniqueLines(), UniqueLines, true);
      item(sub, texts.JoinLines(), JoinLines, true);
      item(sub, texts.TrimTrailingWhitespace(), TrimTrailingWhitespace, true);
    });
  }
  if (o.folding) {
    m.Submenu(texts.Folding(), [&](ui::Menu& sub) {
      item(sub, texts.Fold(), Fold, true);
      item(sub, texts.Unfold(), Unfold, true);
      item(sub, texts.FoldAll(), FoldAll, true);
      item(sub, texts.UnfoldAll(), UnfoldAll, true);
    });
  }
  if (o.contextMenu) {
    m.Separator();
    o.contextMenu(m);
  }
}

// Takes over the frame's options, brings the view up to date with the buffer, then sets up input,
// layout, hover timing and popups. The locale comes first because labels need it, and frameNow is
// fixed once so that all delays below measure from the same moment.
ui::Element editor::build(ui::Context& c, const std::shared_ptr<Buffer>& buf, const options& opts) {
  texts.locale = c.Locale();
  if (ui::engine* rt = c.runtime()) view.setMeasurer(rt->text);
  const ui::Theme* uiTheme = c.Theme();
  init(buf, opts, uiTheme ? *uiTheme : ui::LightTheme());
  services = c.Services();
  // Repeated in each build: a listed window is not added twice, and one pushed out by the limit of
  // eight gets back in.
  buf->watch(services);
  sync();
  syncGitDiff(*this);
  frameNow = c.Now();

  ui::Element el = ui::Box(c).Direction(ui::LeftToRight).Focusable().FocusRing(false).Clip();
  const bool isFocused = el.Focused();
  // Acts on the change alone. Gaining or losing focus restarts the caret's blinking; losing it
  // also closes completion and drops a drag in progress.
  if (isFocused != focused) {
    focused = isFocused;
    blinkStart = frameNow;
    if (!focused) {
      complete.shown = false;
      complete.items.clear();
      complete.filtered.clear();
      complete.request = false;
      gesture.active = false;
    }
  }
  if (refocus) {
    // Cleared first, so one request moves the focus once and does not grab it in every frame.
    refocus = false;
    el.Focus();
  }
  el.Role(ui::Role::TextField).Label(label()).Access([this](platform::AccessNode& n) { accessibility(n); });
  if (!o.readOnly) {
    el.HandleTextInput(textClient()).InputMethod(!o.noInputMethod);
    // Without an input method no composition can finish, so the marked text is dropped. Composed
    // edits merge until endGroup, hence the call.
    if (o.noInputMethod) {
      markedActive = false;
      marked.clear();
      buf->endGroup();
    }
  }
  el.HandleInput([this](const ui::InputEvent& ev) { return input(ev); });
  el.KeysFirst([this](ui::Modifiers m, ui::Key k) { return ownKey(m, k); });
  el.Cursor(static_cast<ui::Cursor>(region == regionText ? 2 : 0));  // text, or the default arrow
  el.Draw([this](ui::Painter& p, ui::Rect rect) { paint(p, rect); });
  ui::ContextMenu(el, [this](ui::Menu& m) { menu(m); });

  if (o.fitContent) {
    // The width is that of the last painted rectangle; before the first paint 600 stands in.
    const float w = r.W > 0 ? r.W : 600;
    layout(w, viewH, std::max(1.0f, view.scale));
    // Wraps must be known before the height is read, because a wrapped line takes several rows.
    view.measureWraps(0, std::chrono::seconds(1));
    el.Height(static_cast<float>(view.heights.top(view.heights.n)));
    scrollY = 0;
  } else if (r.W > 0) {
    // With shared scrolling the stored position is not restored and nothing is scrolled into view
    // here.
    layout(r.W, r.H, std::max(1.0f, view.scale));
    if (!o.sharedScroll) {
      restoreScroll();
      doReveal();
    }
  }

  // A drag or a held scrollbar keeps the pointer counted as inside even when it has moved off the
  // editor.
  const bool outside = !el.Hovered() && !gesture.active && !scrollbar.active;
  if (outside && pointerIn) {
    pointerIn = false;
    hoverLine = -1;
    hover.pending = false;
    hover.restOff = -1;
  }
  if (hover.pending && pointerIn && !gesture.active) {
    const auto elapsed = frameNow - hover.restAt;
    if (elapsed >= hoverRestDelay) {
      // Cleared before asking, so one rest leads to one request.
      hover.pending = false;
      requestHover(hover.restOff);
      hover.byPointer = true;
    } else {
      // A resting pointer sends no events, so a frame is ordered for the moment the remaining time
      // is over.
      c.After(hoverRestDelay - elapsed);
    }
  }
  el.Children([&] {
    ui::Element caret, card;
    if (complete.shown && !complete.filtered.empty()) caret = anchor(c, "code caret", complete.at);
    if (hover.shown) card = anchor(c, "code hover anchor", hover.start);
    if (o.decor && o.decor->diffSide()) o.decor->buildBlocks(c, *this);
    overlays(c, caret, card);
  });
  if (hover.shown) {
    if (hover.over || hover.focused) {
      // Moving onto the card or focusing it cancels a hide already under way.
      hover.hideAt.reset();
    } else if (outside && hover.byPointer && !hover.hideAt) {
      // Set once when the pointer leaves; setting it again in later frames would keep pushing the
      // moment away.
      hover.hideAt = frameNow + hoverHideDelay;
    }
    if (hover.hideAt) {
      if (frameNow >= *hover.hideAt) {
        if (hover.focused) refocus = true;
        hover.shown = false;
        hover.build = nullptr;
        hover.text.clear();
        hover.diags.clear();
        hover.byPointer = false;
        hover.hideAt.reset();
        hover.focused = false;
        // Forgetting the last offset lets the same place be asked about again.
        hover.asked = -1;
        hover.pending = false;
        // This frame's children were already built with the card's anchor, so another frame is
        // needed without it.
        services.Invalidate();
      } else {
        c.After(*hover.hideAt - frameNow);
      }
    }
  }
  // Cleared at the end because a hover request during this build may have set it, and its card is
  // already built.
  needsBuild = false;
  return el;
}

}  // namespace vexa::editor
