/*
 * Turns a pin into the word or line around it, and grows a selection from presses, drags and
 * ticks. The word and line searches work on row indexes from pinIndex and go back to pins through
 * pinAt. Gesture::event keeps the click count, anchor and current selection between calls, and
 * span uses that count to choose cells, words or lines. A drag or tick without a press before it
 * returns the current selection unchanged.
 */
#include "standin/vt/select.h"

#include <algorithm>
#include <cmath>

#include "standin/vt/format.h"

namespace standin::vt {
namespace {

// The second half of a wide letter answers with the letter itself, so both halves fall in the same
// class. A column past the row's cells reads as 0, like a blank.
uint32_t cpAt(Terminal& t, uint64_t idx, uint16_t x) {
  Row* r = t.rowAt(idx);
  if (!r || x >= r->cells.size()) return 0;
  Cell c = r->cells[x];
  if (cellWide(c) == GHOSTTY_CELL_WIDE_SPACER_TAIL && x > 0) c = r->cells[x - 1];
  return cellCp(c);
}

}  // namespace

SelectionPins wordAt(Terminal& t, const Pin& p) {
  int64_t idx = t.pinIndex(p);
  SelectionPins s{p, p, false};
  if (idx < 0) return s;
  bool word = isWordCp(cpAt(t, uint64_t(idx), p.x));
  auto same = [&](uint64_t i, uint16_t x) {
    uint32_t cp = cpAt(t, i, x);
    // Three classes: word characters, blanks (0 or a space) and the rest. Starting on the first
    // bracket of "a((  b" takes "((" and stops at the blanks.
    return word ? isWordCp(cp) : (!isWordCp(cp) && (cp == 0 || cp == ' ') == (cpAt(t, uint64_t(idx), p.x) == 0 || cpAt(t, uint64_t(idx), p.x) == ' '));
  };
  uint64_t si = uint64_t(idx), ei = uint64_t(idx);
  uint16_t sx = p.x, ex = p.x;
  uint16_t last = uint16_t(t.cols() - 1);
  for (;;) {
    if (sx > 0) {
      if (!same(si, uint16_t(sx - 1))) break;
      --sx;
    } else {
      // Only a row that wraps continues into the next one, so a word never crosses a hard line
      // end.
      Row* prev = si > 0 ? t.rowAt(si - 1) : nullptr;
      if (!prev || !prev->wrap || !same(si - 1, last)) break;
      --si, sx = last;
    }
  }
  for (;;) {
    if (ex < last) {
      if (!same(ei, uint16_t(ex + 1))) break;
      ++ex;
    } else {
      Row* r = t.rowAt(ei);
      if (!r || !r->wrap || !same(ei + 1, 0)) break;
      ++ei, ex = 0;
    }
  }
  s.start = t.pinAt(si, sx);
  s.end = t.pinAt(ei, ex);
  return s;
}

SelectionPins lineAt(Terminal& t, const Pin& p) {
  int64_t idx = t.pinIndex(p);
  SelectionPins s{p, p, false};
  if (idx < 0) return s;
  uint64_t si = uint64_t(idx), ei = uint64_t(idx);
  while (si > 0 && t.rowAt(si - 1) && t.rowAt(si - 1)->wrap) --si;
  while (t.rowAt(ei) && t.rowAt(ei)->wrap && t.rowAt(ei + 1)) ++ei;
  // The line ends at its last character.
  Row* er = t.rowAt(ei);
  // The walk stops at column 0, so a blank line still gives one cell.
  uint16_t ex = uint16_t(t.cols() - 1);
  while (ex > 0 && er && !cellHasText(er->cells[ex])) --ex;
  s.start = t.pinAt(si, 0);
  s.end = t.pinAt(ei, ex);
  return s;
}

// With a double or triple click, dragging backwards swaps the roles, so the whole word or line at
// the anchor stays selected. Plain cells keep the order a, b.
std::optional<SelectionPins> Gesture::span(Terminal& t, const Pin& a, const Pin& b, bool rect) const {
  int64_t ai = t.pinIndex(a), bi = t.pinIndex(b);
  if (ai < 0 || bi < 0) return std::nullopt;
  if (clicks >= 3) {
    SelectionPins la = lineAt(t, a), lb = lineAt(t, b);
    return ai <= bi ? SelectionPins{la.start, lb.end, false} : SelectionPins{lb.start, la.end, false};
  }
  if (clicks == 2) {
    SelectionPins wa = wordAt(t, a), wb = wordAt(t, b);
    bool fwd = ai < bi || (ai == bi && a.x <= b.x);
    return fwd ? SelectionPins{wa.start, wb.end, false} : SelectionPins{wb.start, wa.end, false};
  }
  return SelectionPins{a, b, rect};
}

std::optional<SelectionPins> Gesture::event(Terminal& t, const GestureEvent& ev) {
  switch (ev.type) {
    case GHOSTTY_SELECTION_GESTURE_PRESS: {
      bool series = clicks > 0 && ev.time >= last_time_ && ev.time - last_time_ <= ev.interval &&
                    std::hypot(ev.x - last_x_, ev.y - last_y_) <= ev.distance;
      // Quick presses count 1, 2, 3, then 1 again: (3 % 3) + 1 = 1.
      clicks = series ? (clicks % 3) + 1 : 1;
      last_time_ = ev.time;
      last_x_ = ev.x, last_y_ = ev.y;
      pressed_ = true;
      dragged = false;
      autoscroll = 0;
      current_.reset();
      if (!ev.ref || !ev.ref->valid()) return std::nullopt;
      anchor_ = *ev.ref;
      if (clicks == 1) return std::nullopt;
      current_ = span(t, anchor_, anchor_, false);
      return current_;
    }
    case GHOSTTY_SELECTION_GESTURE_DRAG:
    case GHOSTTY_SELECTION_GESTURE_TICK: {
      if (!pressed_) return current_;
      Pin at;
      if (ev.type == GHOSTTY_SELECTION_GESTURE_TICK && ev.has_point) {
        // Taken from the viewport's present top, so a still pointer reaches new rows as the view
        // scrolls.
        at = t.pinAt(t.viewportTop() + ev.py, std::min<uint16_t>(ev.px, uint16_t(t.cols() - 1)));
      } else if (ev.ref) {
        at = *ev.ref;
      }
      double h = ev.geometry.screen_height;
      // With a height of 800, y = 799 gives 0 and y = 800 gives 2.
      autoscroll = ev.y < 0 ? 1 : (h > 0 && ev.y >= h) ? 2 : 0;
      if (!at.valid() || !anchor_.valid()) return current_;
      if (clicks == 1 && !dragged) {
        // A drag starts once it leaves the pressed cell or moves past the distance.
        if (at.row == anchor_.row && at.x == anchor_.x && std::hypot(ev.x - last_x_, ev.y - last_y_) < ev.distance)
          return current_;
      }
      dragged = true;
      current_ = span(t, anchor_, at, ev.rectangle && ev.type == GHOSTTY_SELECTION_GESTURE_DRAG);
      return current_;
    }
    // The click count stays, so the next press can continue the series.
    case GHOSTTY_SELECTION_GESTURE_RELEASE:
      pressed_ = false;
      autoscroll = 0;
      return current_;
    default:
      return std::nullopt;
  }
}

}  // namespace standin::vt
