// Pointer and wheel input: links, the scrollbar, reports to programs that track the mouse,
// selection with the library's gesture (click series, extending, autoscroll), copy on select,
// and the wheel (scrollback, wheel reports, arrow keys, zoom).

#include <algorithm>
#include <cmath>

#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

constexpr auto kClickInterval = std::chrono::milliseconds(500);
constexpr float kClickDistance = 5;  // points
constexpr float kBarZone = 12;       // points
// A trackpad zoom builds up in zoomed until it is worth a whole step of this size; a notched wheel
// skips the sum and steps once per event.
constexpr float kZoomStep = 40;      // points of a trackpad zoom per step
constexpr float kNotch = 40;         // points of one wheel notch

// Toolkit buttons 0, 1 and 2 become 1, 2 and 3 for the encoder; 0 is left to mean no button, as
// report sends for motion with nothing held.
int libButton(int b) { return b == 0 ? 1 : b == 1 ? 2 : b == 2 ? 3 : 0; }

}  // namespace

ui::Scrollbar view::bar(const vt::Scrollbar& sb) const {
  return ui::Scrollbar{{0, 0, box.W, box.H},
                       false,
                       static_cast<float>(sb.Len),
                       static_cast<float>(sb.Total),
                       static_cast<float>(sb.Offset)};
}

base::MonoTime view::eventTime(const ui::InputEvent& ev) const {
  return ev.Time != base::MonoTime{} ? ev.Time : t.clock_.Now();
}

// A held thumb counts as hovered wherever the pointer goes, so a drag survives leaving the 12
// point zone. With no more rows than fit the viewport there is no bar to hit.
bool view::overScrollbar(vt::Terminal& term, float x, float) {
  if (barHeld) return true;
  vt::Scrollbar sb = term.Scrollbar();
  return sb.Len < sb.Total && x >= box.W - kBarZone;
}

// Takes t.mu_ for everything below it. The position is stored because autoscroll runs later
// without an event of its own. wasMoving is read first, since a scrollbar drag can settle the
// scroll during the dispatch.
bool view::pointerEvent(const ui::InputEvent& ev) {
  std::lock_guard lock(t.mu_);
  pointer = {ev.X, ev.Y};
  bool wasMoving = smooth.moving();
  bool taken = pointerLocked(ev);
  if (ev.Kind == ui::InputPointerDown && wasMoving) settleScroll();
  return taken;
}

// Offers the event in a fixed order: a link press in progress, the scrollbar, a new link press,
// reports to the program, then selection. The caller must hold t.mu_.
bool view::pointerLocked(const ui::InputEvent& ev) {
  vt::Terminal* term = t.term_.get();
  if (term == nullptr || cellW == 0) return false;
  // After a press on a link everything up to the release is swallowed, so neither the program nor
  // the selection sees half a click.
  if (linkPress) {
    if (ev.Kind == ui::InputPointerUp) linkPress = false;
    return true;
  }
  if (scrollbarEvent(*term, ev)) return true;

  auto link = linkUnder(*term, ev.Mods, ev.X, ev.Y);
  linkSpan span = link ? link->span : linkSpan{};
  if (span.row != hover.row || span.x0 != hover.x0 || span.x1 != hover.x1) {
    setHover(link);
    t.requestFrame();
  }
  if (link && ev.Kind == ui::InputPointerDown && ev.Button == 0) {
    setHover(link);
    opening = link->target;
    openingPath = link->path;
    linkPress = true;
    return true;
  }

  // Whoever got the press keeps the drag: selecting holds off reports if tracking is turned on
  // midway, and reporting holds off the selection if Shift comes down midway.
  if ((term->MouseTracking() && !(ev.Mods & ui::ModShift) && !selecting) || reporting) return report(*term, ev);

  // Made on first use and kept, because it carries the click series between events. The distance
  // is in pixels like px and py: 5 points at scale 2 are 10.
  if (!gesture) {
    auto made = vt::NewGesture(static_cast<uint64_t>(std::chrono::nanoseconds(kClickInterval).count()),
                               kClickDistance * scale);
    if (!made) return false;
    gesture = std::move(*made);
  }
  auto [col, row] = cellUnder(ev.X, ev.Y);
  std::optional<vt::GridRef> ref = term->CellAt(col, row);
  const double px = ev.X * scale, py = ev.Y * scale;
  const int gridBottom = oy + rows * cellH;
  vt::Geometry geo{cols, cellW, ox, gridBottom};

  switch (ev.Kind) {
    case ui::InputPointerDown: {
      // The action is only noted here, with the lock held. Under RightClickMenu the press falls
      // through and is returned as not taken.
      if (ev.Button == 1 && t.opts_.RightClick != RightClickMenu) {
        rightClick = t.opts_.RightClick;
        return true;
      }
      if (ev.Button != 0 || !ref) return false;
      selecting = true;
      // When there is nothing to extend, the press goes on as an ordinary one. Resetting the
      // gesture keeps the next click from counting as part of the earlier series.
      if ((ev.Mods & ui::ModShift) && term->ExtendSelection(*ref)) {
        extending = true;
        gesture->Reset();
        t.requestFrame();
        return true;
      }
      auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(eventTime(ev).time_since_epoch()).count();
      std::optional<vt::Selection> sel = gesture->Press(*term, *ref, static_cast<uint64_t>(nanos), px, py);
      term->SetSelection(sel ? &*sel : nullptr);
      t.requestFrame();
      return true;
    }
    case ui::InputPointerUp: {
      if (!selecting || ev.Button != 0) return false;
      selecting = false;
      ticking = false;
      if (extending) {
        extending = false;
      } else {
        gesture->Release(*term, ref ? &*ref : nullptr);
      }
      // The text is parked in copying rather than handed out under the lock. Empty text is
      // dropped, so a plain click copies nothing.
      if (t.opts_.CopyOnSelect == CopyOnSelectClipboard) {
        std::optional<std::string> text = term->SelectionText();
        if (text && !text->empty()) copying = std::move(*text);
      }
      return true;
    }
    case ui::InputPointerMove: {
      if (!selecting) return false;
      if (!ref) return true;
      if (extending) {
        term->ExtendSelection(*ref);
        // The gesture was reset when the extension began and can't tell about autoscroll, so the
        // grid's edges are tested by hand.
        ticking = py < oy || py >= gridBottom;
      } else {
        std::optional<vt::Selection> sel = gesture->Drag(*term, *ref, geo, (ev.Mods & ui::ModAlt) != 0, px, py);
        if (sel) term->SetSelection(&*sel);
        ticking = gesture->Autoscroll() != 0;
      }
      t.requestFrame();
      return true;
    }
    default: return true;
  }
}

// Moves one row per call toward the side the pointer is held past, using the last stored position.
// It clears ticking once the pointer is back inside or the button is up.
void view::autoscroll(vt::Terminal& term) {
  if (!gesture) return;
  const double px = pointer.X * scale, py = pointer.Y * scale;
  const int gridBottom = oy + rows * cellH;
  int dir;
  if (extending) {
    dir = py < oy ? -1 : py >= gridBottom ? 1 : 0;
  } else {
    dir = gesture->Autoscroll();
  }
  if (dir == 0 || !selecting) {
    ticking = false;
    return;
  }
  // Scrolling comes before the cell lookup, so that the selection reaches into the row just
  // brought in.
  term.ScrollBy(dir);
  auto [col, row] = cellUnder(pointer.X, pointer.Y);
  if (extending) {
    if (auto ref = term.CellAt(col, row)) term.ExtendSelection(*ref);
    return;
  }
  std::optional<vt::Selection> sel = gesture->Tick(term, col, row, {cols, cellW, ox, gridBottom}, false, px, py);
  if (sel) term.SetSelection(&*sel);
}

// Presses and releases count as taken even when the encoder gives no bytes; motion counts only
// when something was sent.
bool view::report(vt::Terminal& term, const ui::InputEvent& ev) {
  if (!mouse) {
    auto made = vt::NewMouseEncoder();
    if (!made) return false;
    mouse = std::move(*made);
  }
  int32_t action = vt::MouseMotion;
  if (ev.Kind == ui::InputPointerDown) {
    reporting = true;
    action = vt::MousePress;
  } else if (ev.Kind == ui::InputPointerUp) {
    reporting = false;
    action = vt::MouseRelease;
  }
  int button = ev.Kind == ui::InputPointerMove && !reporting ? 0 : libButton(ev.Button);
  // Motion during a drag is sent with the button that was pressed, not with the one in the move
  // event.
  if (ev.Kind == ui::InputPointerMove && reporting) button = libButton(pressedButton);
  if (ev.Kind == ui::InputPointerDown) pressedButton = ev.Button;
  syncMouse(term, reporting);
  std::string_view bytes = mouse->Encode(action, button, static_cast<uint16_t>(ev.Mods), ev.X * scale, ev.Y * scale);
  if (!bytes.empty()) t.in_.push(std::string(bytes));
  return !bytes.empty() || action != vt::MouseMotion;
}

// The size given is the grid with its padding on both sides: 80 columns of 10 pixels with ox 8
// make 816.
void view::syncMouse(vt::Terminal& term, bool pressed) {
  mouse->Sync(term, 2 * ox + cols * cellW, 2 * oy + rows * cellH, cellW, cellH, ox, oy, pressed);
}

bool view::scrollbarEvent(vt::Terminal& term, const ui::InputEvent& ev) {
  bool over = overScrollbar(term, ev.X, ev.Y);
  if (over != barHover) {
    barHover = over;
    t.requestFrame();
  }
  if (barHeld) {
    if (ev.Kind == ui::InputPointerUp && ev.Button == 0) {
      barHeld = false;
      t.requestFrame();
    } else {
      dragScrollbar(term, ev.Y);
    }
    return true;
  }
  if (ev.Kind != ui::InputPointerDown || ev.Button != 0 || !over) return false;
  // The thumb as drawn, inset from the track's ends.
  auto [start, len] = bar(term.Scrollbar()).Thumb();
  // With the thumb from 20 to 60, a press at 30 grabs it 10 from its start and it stays put; a
  // press at 100 grabs it at 20, so its middle jumps to the pointer.
  barGrab = ev.Y >= start && ev.Y < start + len ? ev.Y - start : len / 2;
  barHeld = true;
  dragScrollbar(term, ev.Y);
  return true;
}

// The smooth scroll is settled before the offset is read, so the delta starts from the final
// position. Both sides are signed: going from row 3 to row 1 gives -2.
void view::dragScrollbar(vt::Terminal& term, float y) {
  settleScroll();
  vt::Scrollbar sb = term.Scrollbar();
  if (sb.Len >= sb.Total) return;
  float want = bar(sb).OffsetAt(y - barGrab);
  int64_t to = static_cast<int64_t>(std::lround(want));
  int64_t delta = to - static_cast<int64_t>(sb.Offset);
  if (delta != 0) {
    term.ScrollBy(delta);
    t.requestFrame();
  }
}

bool view::wheelTracked(vt::Terminal& term, ui::Modifiers mods) {
  return term.MouseTracking() && !(mods & ui::ModShift);
}

bool view::wheelArrows(vt::Terminal& term) { return term.AltScreen() && term.Mode(1007); }

bool view::wheelScrollsBack(vt::Terminal& term, ui::Modifiers mods) {
  return !wheelTracked(term, mods) && !wheelArrows(term);
}

bool view::scroll(const ui::InputEvent& ev) {
  if (cellH == 0) return false;
  // Momentum events keep the choice made while the fingers were down, so letting go of Super does
  // not turn a zoom into a scroll. Any other event chooses anew.
  if (!ev.Momentum || !scrollZoom) scrollZoom = (ev.Mods & ui::ModSuper) != 0;
  if (*scrollZoom) {
    int steps = 0;
    if (ev.Precise) {
      zoomed -= ev.DY;
      steps = static_cast<int>(std::trunc(zoomed / kZoomStep));
      zoomed -= static_cast<float>(steps) * kZoomStep;
    } else if (ev.DY != 0) {
      steps = ev.DY < 0 ? 1 : -1;
    }
    if (steps != 0) zoom(steps, false);
    return true;
  }
  ScrollMultiplier mul;
  {
    std::lock_guard lock(t.mu_);
    mul = t.opts_.ScrollMultiplier;
  }
  if (ev.DY == 0 && ev.DX == 0) return true;
  float rowH = static_cast<float>(cellH) / scale;
  float dist;  // rows
  if (ev.Precise) {
    dist = ev.DY * (mul.Precision > 0 ? mul.Precision : 1) / rowH;
  } else {
    // One notch of 40 points is 3 rows by default; a Discrete of 5 gives 3 * 5 / 3, so 5 rows.
    dist = ev.DY / kNotch * 3 * (mul.Discrete > 0 ? mul.Discrete / 3 : 1);
  }
  scrolled += dist;
  // Only whole rows are acted on and the rest is carried over: 2.6 moves 2 and keeps 0.6.
  // Truncating toward zero treats both directions alike.
  int n = static_cast<int>(std::trunc(scrolled));
  scrolled -= static_cast<float>(n);

  bool back;
  {
    std::lock_guard lock(t.mu_);
    vt::Terminal* term = t.term_.get();
    back = term != nullptr && wheelScrollsBack(*term, ev.Mods);
  }
  if (back) {
    // The owner's callback runs with t.mu_ released and can claim the scroll by returning true.
    // Otherwise smoothInput gets the unrounded distance, so moves of less than a row still count.
    if (t.opts_.OnScroll && n != 0 && t.opts_.OnScroll(n)) return true;
    std::lock_guard lock(t.mu_);
    if (t.term_) smoothInput(ev, dist * rowH, reduceMotion);
    return true;
  }
  if (n == 0) return true;
  std::lock_guard lock(t.mu_);
  // Fetched again because the lock was let go since the last look.
  vt::Terminal* term = t.term_.get();
  if (term == nullptr) return false;
  int count = std::abs(n);
  if (wheelTracked(*term, ev.Mods)) {
    if (!mouse) {
      auto made = vt::NewMouseEncoder();
      if (!made) return false;
      mouse = std::move(*made);
    }
    syncMouse(*term, false);
    // Each row is a separate press of button 4 (up) or 5 (down), so one default notch sends three
    // reports.
    for (int i = 0; i < count; ++i) {
      std::string_view b =
          mouse->Encode(vt::MousePress, n < 0 ? 4 : 5, static_cast<uint16_t>(ev.Mods), ev.X * scale, ev.Y * scale);
      if (!b.empty()) t.in_.push(std::string(b));
    }
  } else if (wheelArrows(*term)) {
    if (!keys) {
      auto made = vt::NewKeyEncoder();
      if (!made) return false;
      keys = std::move(*made);
    }
    keys->Sync(*term, false);
    libKey k = keyOf(n < 0 ? ui::KeyUp : ui::KeyDown);
    for (int i = 0; i < count; ++i) {
      std::string_view b = keys->Encode(vt::KeyPress, k.key, 0, 0, {}, k.unshifted, false);
      if (!b.empty()) t.in_.push(std::string(b));
    }
  } else {
    // Reached only if the terminal or its modes changed between the two locks, since back was
    // false a moment ago.
    term->ScrollBy(n);
    t.requestFrame();
  }
  return true;
}

}  // namespace vexa::terminal
