// The editor element's input handler: the caller's hook first, then keys, typed text, the
// platform's editing commands, pointer gestures, the scrollbars, the wheel and autoscroll.

#include <algorithm>
#include <cmath>
#include <optional>

#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

// Routes events from input through dispatch to a handler for their kind, and turns presses, moves
// and releases into selections. pointerDown or gutterPress records a gesture: its origin, its mode
// (0 by offset, 1 by word, 2 by line, 3 by column) and the selections kept beside it. pointerMove,
// wheel and autoscroll recompute the selection from that record until the release ends it. A
// scrollbar drag has its own state, which pointerMove checks first. Points arrive in element
// coordinates and pass through contentPoint before they are matched to text.
float sign(float v) { return v < 0 ? -1.0f : 1.0f; }

}  // namespace

bool editor::input(const ui::InputEvent& ev) {
  // While a chord is pending, its next key skips the hook, so the caller can't take the second
  // half of a chord the editor has begun.
  if (!(chord.pending && ev.Kind == ui::InputKeyDown) && o.onInput && o.onInput(ev)) return true;
  return retry([&] { return dispatch(ev); });
}

// Goes straight to wheel, past the hook, retry and the update of frameNow.
bool editor::wheelOnly(const ui::InputEvent& ev) { return ev.Kind == ui::InputScroll && wheel(ev); }

bool editor::dispatch(const ui::InputEvent& ev) {
  // Set before any handler runs, because the caret blink and the hover delays are timed from it.
  frameNow = ev.Time;
  switch (ev.Kind) {
    case ui::InputKeyDown: return key(ev);
    case ui::InputText:
      if (o.readOnly) return false;
      insert(ev.Text);
      return true;
    case ui::InputCommand: {
      static const std::pair<std::string_view, Command> names[] = {
          {"copy", Copy},          {"cut", Cut},   {"paste", Paste}, {"pasteAndMatchStyle", Paste},
          {"selectAll", SelectAll}, {"undo", Undo}, {"redo", Redo},   {"delete", Backspace},
      };
      for (const auto& [n, c] : names)
        if (ev.Text == n) {
          // A known name counts as handled whatever run returns, so a paste with an empty
          // clipboard still consumes the event.
          run(c);
          return true;
        }
      return false;
    }
    case ui::InputPointerDown: return pointerDown(ev);
    case ui::InputPointerUp:
      // A release with no drag in progress is left to others.
      if (!gesture.active && !scrollbar.active) return false;
      gesture.active = false;
      scrollbar.active = false;
      endGroup();
      return true;
    case ui::InputPointerMove: return pointerMove(ev);
    case ui::InputScroll: return wheel(ev);
    default: return false;
  }
}

// The order settles overlaps: the vertical bar takes the corner it shares with the horizontal one,
// and both bars win over the gutter.
vexa::editor::region editor::regionAt(float x, float y) {
  auto [v, h] = scrollbars();
  if (v && x >= r.W - scrollbarWidth) return regionVScroll;
  if (h && hbarY <= y && y < hbarY + scrollbarWidth) return regionHScroll;
  if (x < gutterW) return regionGutter;
  return regionText;
}

float editor::maxScrollX() const {
  // Leaves four characters of room past the longest line. With maxLine 1000, charWidth 10 and 560
  // of visible text width, the limit is 480.
  return std::max(0.0f, view.maxLine + 4 * view.charWidth - (r.W - textX));
}

void editor::setScrollShared(double y) {
  if (o.sharedScroll) o.sharedScroll->set(y);
  else setScroll(y);
}

void editor::setScrollXShared(float x) {
  scrollX = std::clamp(x, 0.0f, maxScrollX());
  // Each editor clamps the requested x to its own limit, so one with short lines doesn't hold back
  // one with long lines.
  if (o.sharedScroll)
    for (editor* e : o.sharedScroll->eds) e->scrollX = std::clamp(x, 0.0f, e->maxScrollX());
}

std::pair<float, double> editor::contentPoint(float x, float y) const { return {x - textX + scrollX, y + scrollY}; }

std::optional<std::pair<const block*, ui::Rect>> editor::blockAt(double y) {
  const int64_t line = view.heights.lineAt(y);
  const lineGeometry g = view.heights.geometry(line);
  // The blocks above the line stack down from its top, those below from the end of its rows.
  double above = g.top, below = g.below;
  // The list's order is the stacking order. With the line's top at 100, blocks of 30 and 20 above
  // it cover 100 to 130 and 130 to 150, the end excluded.
  for (const block& b : view.heights.blocks) {
    if (b.line != line) continue;
    double& at = b.below ? below : above;
    if (y >= at && y < at + b.height) {
      return std::pair{&b, ui::Rect{0, static_cast<float>(at - scrollY), r.W, b.height}};
    }
    at += b.height;
  }
  return std::nullopt;
}

bool editor::pointerDown(const ui::InputEvent& ev) {
  pointer = {ev.X, ev.Y};
  pointerIn = true;
  region = regionAt(ev.X, ev.Y);
  closeHover();
  auto [cx, cy] = contentPoint(ev.X, ev.Y);
  if (ev.Button != 0) {
    if (ev.Button != 1) return false;
    const int64_t at = offsetAt(cx, cy);
    // A secondary press inside a selection, ends included, keeps it; elsewhere it moves the caret
    // there. Either way it returns false, leaving the event to others.
    const bool inside = std::any_of(sels.begin(), sels.end(), [&](const sel& s) { return s.start() <= at && at <= s.end(); });
    if (!inside) setSels({{at, at, -1, ++nextID}}, revealNone);
    return false;
  }
  if (region == regionGutter) return gutterPress(ev);
  if (region == regionVScroll) return scrollbarPress(false, ev);
  if (region == regionHScroll) return scrollbarPress(true, ev);
  if (o.decor && o.decor->diffSide()) {
    if (auto b = blockAt(cy); b && o.decor->blockInput(*this, b->first, b->second, ev)) return true;
  }
  // Tested before the caret is placed, so a press on the placeholder toggles the fold and leaves
  // the selection alone.
  if (auto [line, ok] = foldPlaceholderAt(cx, cy); ok) {
    toggleFoldLine(line);
    return true;
  }
  closeCompletions();
  const int64_t at = offsetAt(cx, cy);
  endGroup();
  wholeWord = false;
  // The defaults of a plain drag. The branches below change them, and those that finish on the
  // press turn active off again, so later moves select nothing.
  gesture.active = true;
  gesture.mode = 0;
  gesture.add = false;
  gesture.others.clear();
  gesture.origin = {at, at, -1, ++nextID};
  const bool single = ev.Clicks <= 1;
  const bool alt = ev.Mods & ui::ModAlt, shift = ev.Mods & ui::ModShift;
  if (alt && shift && single) {
    gesture.mode = 3;
    gesture.colStart = {cx, static_cast<float>(cy)};
    // The start's y is kept apart as a double, because colStart holds floats, which lose precision
    // far down a long text.
    colStartY = cy;
    columnSelect(cx, cy);
    return true;
  }
  // The modifiers must equal ModCmd exactly; with another one held, the press falls through to
  // selecting.
  if (ev.Mods == ui::ModCmd && o.onDefinition && single) {
    gesture.active = false;
    setSels({{at, at, -1, ++nextID}}, revealNone);
    o.onDefinition(at);
    return true;
  }
  if (alt) {
    gesture.add = true;
    gesture.others = sels;
    if (single && sels.size() > 1) {
      // Pressing with Alt on an existing caret removes it, but only while another selection
      // remains, so sels never becomes empty here.
      auto it = std::find_if(sels.begin(), sels.end(), [&](const sel& s) { return s.empty() && s.head == at; });
      if (it != sels.end()) {
        sels.erase(it);
        gesture.active = false;
        return true;
      }
    }
  } else if (shift && single) {
    const sel p = primary();
    // The origin collapses onto the primary's anchor, so a drag that follows keeps extending from
    // there and not from the pressed point.
    gesture.origin = {p.anchor, p.anchor, -1, p.id};
    setSels({{p.anchor, at, -1, p.id}}, revealNone);
    return true;
  }
  const rope::Text& t = view.text;
  if (ev.Clicks == 2) {
    gesture.mode = 1;
    auto [a, z] = wordAt(t, at, wordChars());
    gesture.origin.anchor = a;
    gesture.origin.head = z;
  } else if (ev.Clicks >= 3) {
    gesture.mode = 2;
    const int64_t line = t.LineOf(at);
    gesture.origin.anchor = t.LineStart(line);
    // The line's newline is included; the last line, which has none, ends at the text's length.
    gesture.origin.head = line + 1 < t.LineCount() ? t.LineStart(line + 1) : t.Len();
  }
  extendGesture(at);
  return true;
}

// Rebuilds the selection from the origin and the offset now under the pointer, so dragging back
// shrinks it again. In word and line modes the origin stays covered: a drag before it anchors at
// its end, otherwise at its start. With the word 11 to 16 as origin, a drag to offset 7 in the
// word 6 to 10 gives anchor 16 and head 6.
void editor::extendGesture(int64_t at) {
  const rope::Text& t = view.text;
  const sel& g = gesture.origin;
  const int64_t lo = g.start(), hi = g.end();
  sel s{g.anchor, at, -1, g.id};
  if (gesture.mode == 1) {
    auto [a, z] = wordAt(t, at, wordChars());
    if (at < lo) s = {hi, a, -1, g.id};
    else s = {lo, std::max(z, hi), -1, g.id};
  } else if (gesture.mode == 2) {
    const int64_t line = t.LineOf(std::clamp<int64_t>(at, 0, t.Len()));
    if (at < lo) {
      s = {hi, t.LineStart(line), -1, g.id};
    } else {
      const int64_t next = line + 1 < t.LineCount() ? t.LineStart(line + 1) : t.Len();
      s = {lo, std::max(next, hi), -1, g.id};
    }
  }
  // Starts from the selections saved at the press, not from sels, so one that was merged on the
  // way comes back when the drag retreats.
  std::vector<sel> list = gesture.add ? gesture.others : std::vector<sel>{};
  list.push_back(s);
  sels = mergeSels(std::move(list));
  blinkStart = frameNow;
}

void editor::columnSelect(float cx, double cy) {
  const int64_t from = view.heights.lineAt(colStartY), to = view.heights.lineAt(cy);
  const float x0 = gesture.colStart.X;
  std::vector<sel> list;
  const int64_t step = from <= to ? 1 : -1;
  // Runs up or down and stops only after handling the last line, so both ends are included and a
  // single line works too.
  for (int64_t line = from;; line += step) {
    if (!view.heights.isHidden(line)) {
      lineLayout& l = view.line(line);
      rowLayout& row = l.rows.front();
      const int64_t a = l.start + l.fromDisp(view.dispAt(l, row, x0));
      const int64_t h = l.start + l.fromDisp(view.dispAt(l, row, cx));
      const float w = view.xOf(l, row, row.to);
      // Lines that end more than half a character before the column's left edge are skipped,
      // except the line first pressed. For columns 4 to 5, "ab" gets no caret.
      if (line == from || w >= std::min(cx, x0) - 0.5f * view.charWidth) list.push_back({a, h, cx, ++nextID});
    }
    if (line == to) break;
  }
  if (!list.empty()) sels = mergeSels(std::move(list));
}

bool editor::pointerMove(const ui::InputEvent& ev) {
  // Stored even when outside the element, since autoscroll works from how far out the pointer is.
  pointer = {ev.X, ev.Y};
  pointerIn = ev.X >= 0 && ev.X < r.W && ev.Y >= 0 && ev.Y < viewH;
  if (scrollbar.active) {
    dragScrollbar(ev);
    return true;
  }
  auto [cx, cy] = contentPoint(ev.X, ev.Y);
  if (gesture.active && ev.Button == 0) {
    if (gesture.mode == 3) columnSelect(cx, cy);
    else extendGesture(offsetAt(cx, cy));
    return true;
  }
  const vexa::editor::region was = region;
  region = regionAt(ev.X, ev.Y);
  const int64_t hl = region == regionGutter || o.decor ? view.heights.lineAt(cy) : -1;
  const bool lineChanged = hl != hoverLine;
  hoverLine = hl;
  int64_t at = -1;
  if (region == regionText) {
    at = offsetAt(cx, cy);
    auto [rc, ok] = caretRect(at);
    // Below the row's text, or more than half a character past the line's end, the pointer rests
    // on nothing and no hover is asked for.
    if (!ok || cy > rc.Y + rc.H) at = -1;
    else if (at == view.text.LineEnd(view.text.LineOf(at)) && cx > rc.X + 0.5f * view.charWidth) at = -1;
  }
  if (at < 0) {
    hover.pending = false;
    hover.restOff = -1;
  }
  bool hideChanged = false;
  if (hover.shown) {
    // Leaving the hovered range starts a delay before hiding; coming back within it cancels the
    // hide.
    if (at >= hover.start && at <= hover.end) {
      hideChanged = hover.hideAt.has_value();
      hover.hideAt.reset();
    } else if (!hover.hideAt) {
      hover.hideAt = frameNow + hoverHideDelay;
      hideChanged = true;
    }
  }
  // Moving within the same offset doesn't restart the rest time. The result is true only if the
  // region, hovered line or hide time changed.
  if (at < 0 || (!o.onHover && diags.empty()) || at == hover.restOff) return was != region || lineChanged || hideChanged;
  hover.restOff = at;
  hover.restAt = frameNow;
  hover.pending = true;
  return true;
}

bool editor::wheel(const ui::InputEvent& ev) {
  closeHover();
  bool moved = false;
  if (ev.DY != 0 && !o.fitContent) {
    const double before = scrollY;
    setScrollShared(scrollY + ev.DY);
    moved = scrollY != before;
  }
  if (ev.DX != 0 && !wrapOn()) {
    const float before = scrollX;
    setScrollXShared(scrollX + ev.DX);
    moved = moved || scrollX != before;
  }
  // The pointer stands still while the text moves under it, so the selection is extended to the
  // offset now there.
  if (moved && gesture.active) {
    auto [cx, cy] = contentPoint(pointer.X, pointer.Y);
    extendGesture(offsetAt(cx, cy));
  }
  // False at the end of the scroll range, or for sideways motion in a wrapping editor, so others
  // can use the event.
  return moved;
}

bool editor::scrollbarPress(bool horizontal, const ui::InputEvent& ev) {
  const ui::Scrollbar b = bar(horizontal);
  auto [start, len] = b.Thumb();
  const float p = horizontal ? ev.X : ev.Y;
  scrollbar.active = true;
  scrollbar.horizontal = horizontal;
  if (start <= p && p <= start + len) {
    scrollbar.grab = p - start;
  } else {
    // A press beside the thumb grabs it by its middle, and the drag step at once brings that
    // middle under the pointer.
    scrollbar.grab = len * 0.5f;
    dragScrollbar(ev);
  }
  return true;
}

bool editor::dragScrollbar(const ui::InputEvent& ev) {
  const ui::Scrollbar b = bar(scrollbar.horizontal);
  const float off = b.OffsetAt((scrollbar.horizontal ? ev.X : ev.Y) - scrollbar.grab);
  if (scrollbar.horizontal) setScrollXShared(off);
  else setScrollShared(off);
  return true;
}

bool editor::gutterPress(const ui::InputEvent& ev) {
  auto [cx, cy] = contentPoint(ev.X, ev.Y);
  (void)cx;
  const int64_t line = view.heights.lineAt(cy);
  const lineGeometry g = view.heights.geometry(line);
  if (cy < g.rows || cy >= g.below) {  // on a block: the decoration's business
    if (!o.decor || !o.decor->diffSide()) return false;
    auto b = blockAt(cy);
    return b && o.decor->blockInput(*this, b->first, b->second, ev);
  }
  if (o.decor && o.decor->diffSide() &&
      o.decor->blockInput(*this, nullptr, {0, static_cast<float>(g.rows - scrollY), gutterW, view.lineHeight}, ev)) {
    return true;
  }
  // The fold control is the gutter's right edge, 0.8 of a line height plus 4 wide: 28 for a line
  // height of 30. A press there is consumed even if the line can't fold.
  if (o.folding && !o.decor && ev.X >= gutterW - 0.8f * view.lineHeight - 4) {
    if (foldable(line) || std::any_of(folds.begin(), folds.end(), [&](const fold& f) { return f.start == line; }))
      toggleFoldLine(line);
    return true;
  }
  if (o.onGutterClick) {
    o.onGutterClick(line);
    return true;
  }
  const rope::Text& t = view.text;
  const int64_t ls = t.LineStart(line);
  const int64_t next = line + 1 < t.LineCount() ? t.LineStart(line + 1) : t.Len();
  gesture.active = true;
  gesture.mode = 2;
  gesture.add = false;
  gesture.others.clear();
  // The origin spans the whole line with its newline: in "one\ntwo\nthree", pressing the second
  // line selects 4 to 8.
  gesture.origin = {ls, next, -1, ++nextID};
  if (ev.Mods & ui::ModShift) {
    const sel& p = primary();
    gesture.origin = {p.anchor, p.anchor, -1, gesture.origin.id};
  }
  extendGesture(ls);
  return true;
}

std::pair<int64_t, bool> editor::foldPlaceholderAt(float cx, double cy) {
  const int64_t line = view.heights.lineAt(cy);
  if (std::none_of(folds.begin(), folds.end(), [&](const fold& f) { return f.start == line; })) return {0, false};
  lineLayout& l = view.line(line);
  const double top = view.heights.geometry(line).rows;
  const auto rows = static_cast<double>(l.rows.size());
  // The placeholder follows the text of the line's last wrapped row, so other rows don't count.
  if (cy < top + view.lineHeight * (rows - 1) || cy >= top + view.lineHeight * rows) return {0, false};
  const rowLayout& last = l.rows.back();
  const float x0 = last.width + last.indent + 4;
  if (cx >= x0 && cx < x0 + 3 * view.charWidth + 8) return {line, true};
  return {0, false};
}

bool editor::autoscroll() {
  if (!gesture.active) return false;
  const float y = pointer.Y, x = pointer.X;
  // The distance past the top or bottom edge, zero between them. Each call scrolls a quarter of
  // it, capped at 300: 40 below moves 10, 500 below moves 75.
  const float d = y < 0 ? y : y > viewH ? y - viewH : 0;
  const float before = scrollX;
  if (!wrapOn()) {
    const float right = o.fitContent ? r.W : r.W - scrollbarWidth;
    const float e = x < textX ? x - textX : x > right ? x - right : 0;
    if (e != 0) setScrollXShared(scrollX + sign(e) * std::min(std::abs(e), 300.0f) * 0.25f);
  }
  // Nothing scrolled and the pointer is level with the view, so the selection needs no update.
  if (d == 0 && scrollX == before) return false;
  if (d != 0) setScrollShared(scrollY + sign(d) * std::min(std::abs(d), 300.0f) * 0.25f);
  auto [cx, cy] = contentPoint(pointer.X, pointer.Y);
  if (gesture.mode == 3) columnSelect(cx, cy);
  else extendGesture(offsetAt(cx, cy));
  return true;
}

}  // namespace vexa::editor
