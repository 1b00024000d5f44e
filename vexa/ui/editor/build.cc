// The code editor element: one box that draws text, gutter and scrollbars itself, with its
// focus, sizing, accessibility entry and hover-card ageing.

#include <algorithm>

#include "base/utf8.h"
#include "vexa/ui/access.h"
#include "vexa/ui/components.h"
#include "vexa/ui/editor/changebars.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {

ui::Element View(ui::Context& c, State& st) {
  if (!st.Buffer) st.Buffer = NewBuffer("");
  return st.ed.build(c, st.Buffer, st.options());
}

std::string editor::label() const {
  if (!o.label.empty()) return o.label;
  if (o.diffSide == 1) return texts.NewText();
  if (o.diffSide == 2) return texts.OldText();
  return texts.CodeEditor();
}

void editor::accessibility(platform::AccessNode& n) const {
  n.States |= ui::accessMultiLine;
  if (o.readOnly) n.States |= ui::accessReadOnly;
  const rope::Text& t = view.text;
  if (t.Len() <= accessWholeText) {
    n.Value = t.String();
    const sel& p = primary();
    auto chars = [&](int64_t off) {
      return static_cast<int>(base::utf8::RuneCount(t.Slice(0, std::clamp<int64_t>(off, 0, t.Len()))));
    };
    n.SelStart = chars(p.start());
    n.SelEnd = chars(p.end());
    if (n.Placeholder.empty()) n.Placeholder = o.placeholder;
    return;
  }
  const int64_t first = std::clamp<int64_t>(anchorLine, 0, t.LineCount() - 1);
  const int64_t last = std::min(first + 200, t.LineCount() - 1);
  n.Value = t.Slice(t.LineStart(first), t.LineEnd(last));
}

bool editor::requestHover(int64_t offset) {
  hover.diags.clear();
  for (const Diagnostic& d : diags)
    if (d.Start <= offset && offset <= std::max(d.End, d.Start + 1)) hover.diags.push_back(d);
  if (o.onHover && offset != hover.asked) {
    hover.asked = offset;
    o.onHover({offset, view.version});
  }
  if (!hover.diags.empty()) {
    hover.shown = true;
    hover.start = hover.diags.front().Start;
    hover.end = hover.diags.front().End;
    needsBuild = true;
  }
  return o.onHover || !hover.diags.empty();
}

ui::Element editor::build(ui::Context& c, const std::shared_ptr<Buffer>& buf, const options& opts) {
  texts.locale = c.Locale();
  const ui::Theme* uiTheme = c.Theme();
  init(buf, opts, uiTheme ? *uiTheme : ui::LightTheme());
  services = c.Services();
  buf->watch(services);
  sync();
  syncGitDiff(*this);
  frameNow = c.Now();

  ui::Element el = ui::Box(c).Direction(ui::LeftToRight).Focusable().FocusRing(false).Clip();
  const bool isFocused = el.Focused();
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
    refocus = false;
    el.Focus();
  }
  el.Role(ui::Role::TextField).Label(label()).Access([this](platform::AccessNode& n) { accessibility(n); });
  if (!o.readOnly && o.noInputMethod) {
    markedActive = false;
    marked.clear();
    buf->endGroup();
  }
  el.Cursor(static_cast<ui::Cursor>(region == regionText ? 2 : 0));  // text, or the default arrow
  el.Draw([this](ui::Painter& p, ui::Rect rect) { paint(p, rect); });

  if (o.fitContent) {
    const float w = r.W > 0 ? r.W : 600;
    layout(w, viewH, std::max(1.0f, view.scale));
    view.measureWraps(0, std::chrono::seconds(1));
    el.Height(static_cast<float>(view.heights.top(view.heights.n)));
    scrollY = 0;
  } else if (r.W > 0) {
    layout(r.W, r.H, std::max(1.0f, view.scale));
    if (!o.sharedScroll) {
      restoreScroll();
      doReveal();
    }
  }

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
      hover.pending = false;
      requestHover(hover.restOff);
      hover.byPointer = true;
    } else {
      c.After(hoverRestDelay - elapsed);
    }
  }
  if (hover.shown) {
    if (hover.over || hover.focused) {
      hover.hideAt.reset();
    } else if (outside && hover.byPointer && !hover.hideAt) {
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
        hover.asked = -1;
        hover.pending = false;
        services.Invalidate();
      } else {
        c.After(*hover.hideAt - frameNow);
      }
    }
  }
  if (o.decor) el.Children([&] { o.decor->buildBlocks(c, *this); });
  needsBuild = false;
  return el;
}

}  // namespace vexa::editor
