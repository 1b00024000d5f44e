// Moving scroll offsets by input: wheel and trackpad deltas (immediate or as short glides),
// keyboard scrolling, scroll-bar thumb drags and track clicks, and the magnify gesture.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/list.h"

namespace vexa::ui {

namespace {

// Each wheel step restarts a 150 ms ease-out from the value shown.
const Animation wheelAnimation{std::chrono::milliseconds(150), EaseOut, SpringOptions{}, base::Duration{0}};
constexpr double lineStep = 40;
// Home and End are steps this large, which scrollBy clamps: from 500, Home asks for 500 - 1e9 and
// gets 0.
constexpr double farAway = 1e9;

bool scrolls(const state* s) { return s->flags & (flagScrollX | flagScrollY); }

Rect box(const state* s) { return Rect{s->x, s->y, s->w, s->h}; }

// Must follow each write to scrollX or scrollY: glideWheels takes a difference between the two as
// the application having moved the offsets, and drops the glide.
void mirror(state* s) {
  if (!s->track) return;
  s->track->X = static_cast<float>(s->scrollX);
  s->track->Y = static_cast<float>(s->scrollY);
}

}  // namespace

// Press and drag both get their rectangles here, so they agree on where the thumb is. The result
// is in the coordinates of `b`. A bar needs its flag and content more than half a point over the
// viewport: 100.4 in 100 shows none.
scrollGeometry scrollBars(Rect b, const float inset[4], double w, double h, double x, double y, uint32_t flags,
                          float width, bool rtl) {
  scrollGeometry g;
  g.vertical = (flags & flagScrollY) && b.H + 0.5 < h;
  g.horizontal = (flags & flagScrollX) && b.W + 0.5 < w;
  // With both bars shown each track gives up 9 points at width 6, so that the thumbs cannot meet
  // in the corner.
  float corner = g.vertical && g.horizontal ? 3 + width : 0;
  const float top = inset[sideTop], right = inset[sideRight], bottom = inset[sideBottom], left = inset[sideLeft];
  if (g.vertical) {
    float t = std::max(0.0f, b.H - top - bottom - corner);
    float edge = b.X + b.W - right - width;
    g.vTrack = Rect{edge - 6, b.Y + top, 6 + width, t};
    g.v = Scrollbar{g.vTrack, false, b.H, static_cast<float>(h), static_cast<float>(y)}.ThumbRect(width);
    if (rtl) {
      g.vTrack.X = b.X + left;
      g.v.X = b.X + left + 3;
    }
  }
  if (g.horizontal) {
    float t = std::max(0.0f, b.W - left - right - corner);
    float edge = b.Y + b.H - bottom - width;
    g.hTrack = Rect{b.X + left, edge - 6, t, 6 + width};
    g.h = Scrollbar{g.hTrack, true, b.W, static_cast<float>(w), static_cast<float>(x)}.ThumbRect(width);
    if (rtl) {
      // Mirrored: the thumb travels from the track's far end.
      g.hTrack.X = b.X + left + corner;
      // Reflects the thumb within its track: 200 wide, with a thumb of 98 starting at 2, gives 200
      // - 2 - 98 = 100, so it ends at 198. The offset is taken from b.X + left because ThumbRect
      // ran before the track moved over for the corner.
      g.h.X = g.hTrack.X + t - (g.h.X - b.X - left) - g.h.W;
    }
  }
  return g;
}

// Returns whether an offset changed. Callers walk a chain of scrollers and stop at the first true,
// so false is what passes a delta on to the next one.
bool engine::scrollBy(state* st, double dx, double dy) {
  if (st->rtl) dx = -dx;
  double nx = st->scrollX, ny = st->scrollY;
  // Content smaller than the viewport makes the upper bound negative; taking max last still gives
  // 0, where std::clamp would be undefined with its bounds reversed.
  if (dy != 0 && (st->flags & flagScrollY)) ny = std::max(std::min(ny + dy, st->contentH - st->h), 0.0);
  if (dx != 0 && (st->flags & flagScrollX)) nx = std::max(std::min(nx + dx, st->contentW - st->w), 0.0);
  if (nx == st->scrollX && ny == st->scrollY) return false;
  if (st->track) st->track->glide.reset();
  st->scrollX = nx;
  st->scrollY = ny;
  mirror(st);
  return true;
}

// Input handlers along the whole hit chain come before any scroller. The delta then goes undivided
// to the first scroller that can move: one 50 short of its end takes a step of 100, moves 50, and
// the rest is dropped.
void engine::scroll(Modifiers m, bool precise, bool momentum, float dx, float dy) {
  appendHitChain(hitScratch, pointerX, pointerY);
  for (uint64_t id : hitScratch) {
    state* s = stateOf(id);
    if (!s || !s->input || s->disabled()) continue;
    InputEvent ev;
    ev.Kind = InputScroll;
    ev.DX = dx;
    ev.DY = dy;
    ev.Mods = m;
    ev.Precise = precise;
    ev.Momentum = momentum;
    if (deliver(s, ev)) return;
  }
  bool glide = !precise && !reduceMotion();
  // Shift turns a vertical wheel sideways.
  bool sideways = (m & ModShift) && dx == 0;
  double ddx = sideways ? dy : dx, ddy = sideways ? 0 : dy;
  for (uint64_t id : hitScratch) {
    state* s = stateOf(id);
    if (!s) continue;
    Point v = vector(s, pointerX, pointerY, static_cast<float>(ddx), static_cast<float>(ddy));
    double vx = v.X, vy = v.Y;
    // scrollBy and wheelMoves negate dx in right-to-left content. Negating here cancels that, so a
    // sideways wheel step down raises scrollX in either direction.
    if (sideways && s->rtl) vx = -vx;
    if (glide) {
      if (wheelMoves(s, vx, vy)) {
        wheelScroll(s, vx, vy);
        return;
      }
    } else {
      // A glide left running would add its remaining distance to the direct steps.
      s->wheel.reset();
      if (scrollBy(s, vx, vy)) {
        requestFrame();
        return;
      }
    }
  }
}

void engine::zoom(Modifiers m, float scale) {
  if (scale <= 0 || scale == 1) return;
  appendHitChain(hitScratch, pointerX, pointerY);
  state* h = handlerIn(hitScratch);
  if (!h) return;
  InputEvent ev;
  ev.Kind = InputZoom;
  ev.Scale = scale;
  ev.Mods = m;
  deliver(h, ev);
}

// Returns false for a key that is no scroll key, when no scroller is found, and when none of them
// can move further that way. Modifiers must match exactly, so Shift with Down is not taken.
bool engine::scrollKey(Modifiers m, Key key) {
  enum { none, line, page, pageBack, top, bottom } move = none;
  double lx = 0, ly = 0;
  if (m == 0) {
    switch (key) {
      case KeyDown: move = line, ly = lineStep; break;
      case KeyUp: move = line, ly = -lineStep; break;
      case KeyRight: move = line, lx = lineStep; break;
      case KeyLeft: move = line, lx = -lineStep; break;
      case KeyPageDown:
      case KeySpace: move = page; break;
      case KeyPageUp: move = pageBack; break;
      case KeyHome: move = top; break;
      case KeyEnd: move = bottom; break;
      default: break;
    }
  } else if (m == ModShift && key == KeySpace) {
    move = pageBack;
  } else if (m == ModCmd) {
    if (key == KeyHome || key == KeyUp) move = top;
    else if (key == KeyEnd || key == KeyDown) move = bottom;
  }
  if (move == none) return false;
  // The focused element's scrolling ancestors, else what is under the pointer.
  focusChain(hitScratch, focused);
  // One scroller in the focus chain, even one at its end, rules out the pointer's chain.
  bool any = std::any_of(hitScratch.begin(), hitScratch.end(), [this](uint64_t id) {
    const state* s = stateOf(id);
    return s && scrolls(s);
  });
  if (!any) {
    if (pointerIn) appendHitChain(hitScratch, pointerX, pointerY);
    else hitScratch.clear();
  }
  for (uint64_t id : hitScratch) {
    state* s = stateOf(id);
    if (!s || !scrolls(s)) continue;
    // A page leaves 40 points of overlap but is at least half the viewport: 300 gives max(260,
    // 150) = 260, 60 gives max(20, 30) = 30.
    double pageLen = std::max(static_cast<double>(s->h) - 40, s->h * 0.5);
    double dx = lx, dy = ly;
    if (move == page) dy = pageLen;
    if (move == pageBack) dy = -pageLen;
    if (move == top) dy = -farAway;
    if (move == bottom) dy = farAway;
    if (scrollBy(s, dx, dy)) {
      requestFrame();
      return true;
    }
  }
  return false;
}

bool engine::scrollbarPress(const std::vector<uint64_t>& ids, float x, float y) {
  for (uint64_t id : ids) {
    state* s = stateOf(id);
    if (!s || !scrolls(s) || !s->barsShown || s->hideScrollbars) continue;
    Point l = local(s, x, y);
    Point p{l.X + s->x, l.Y + s->y};
    float width = s->barWidth;
    scrollGeometry g = scrollBars(box(s), s->barInset, s->contentW, s->contentH, s->scrollX, s->scrollY, s->flags,
                                  width, s->rtl);
    s->wheel.reset();
    if (g.vertical && g.vTrack.Contains(p.X, p.Y)) {
      if (g.v.Contains(p.X, p.Y)) {
        // thumbMove works from these values at the press, not from the previous move, so errors do
        // not add up and a pointer coming back from past the end meets the thumb where it left it.
        scrollDrag = ui::scrollDrag{s, p.Y, s->scrollY, s->contentW, s->contentH, false};
        if (s->track) s->track->glide.reset();
      } else if (p.Y < g.v.Y) {
        s->scrollY = std::max(s->scrollY - 0.9 * s->h, 0.0);
      } else {
        s->scrollY = std::min(s->scrollY + 0.9 * s->h, s->contentH - s->h);
      }
      mirror(s);
      requestFrame();
      return true;
    }
    if (g.horizontal && g.hTrack.Contains(p.X, p.Y)) {
      if (g.h.Contains(p.X, p.Y)) {
        scrollDrag = ui::scrollDrag{s, p.X, s->scrollX, s->contentW, s->contentH, true};
        if (s->track) s->track->glide.reset();
      } else {
        // Back is toward offset 0, which lies to the right of the thumb in right-to-left content.
        bool back = s->rtl ? p.X >= g.h.X + g.h.W : p.X < g.h.X;
        if (back) s->scrollX = std::max(s->scrollX - 0.9 * s->w, 0.0);
        else s->scrollX = std::min(s->scrollX + 0.9 * s->w, s->contentW - s->w);
      }
      mirror(s);
      requestFrame();
      return true;
    }
  }
  return false;
}

scrollGeometry engine::bars(const ui::scrollDrag& d, float width) {
  const state* s = d.st;
  return scrollBars(box(s), s->barInset, d.contentW, d.contentH, s->scrollX, s->scrollY, s->flags, width, s->rtl);
}

// Needs a drag under way: scrollDrag.st is used without a check.
void engine::thumbMove(float x, float y) {
  state* s = scrollDrag.st;
  float width = s->barWidth;
  scrollGeometry g = bars(scrollDrag, width);
  Point l = local(s, x, y);
  Point p{l.X + s->x, l.Y + s->y};
  // The captured content size gives the fraction, the current one the offset.
  auto place = [&](float travel, float along, double capturedRange, double currentRange, double& offset) {
    if (travel <= 0) return;
    if (capturedRange <= 0 || currentRange <= 0) {
      offset = 0;
      return;
    }
    // The share of the travel covered since the press plus the share scrolled at the press. From
    // offset 0, half the travel is 0.5: 350 of a range of 700.
    double frac = std::clamp((along - scrollDrag.start) / travel + scrollDrag.from / capturedRange, 0.0, 1.0);
    offset = currentRange * frac;
  };
  if (scrollDrag.horizontal) {
    // Mirrors the pointer about the press point: 10 to the left becomes start + 10.
    float along = s->rtl ? 2 * scrollDrag.start - p.X : p.X;
    // The 4 is the 2 points Scrollbar::Thumb leaves free at each end of the track; the two must
    // agree.
    place(g.hTrack.W - 4 - g.h.W, along, scrollDrag.contentW - s->w, s->contentW - s->w, s->scrollX);
  } else {
    place(g.vTrack.H - 4 - g.v.H, p.Y, scrollDrag.contentH - s->h, s->contentH - s->h, s->scrollY);
  }
  mirror(s);
}

// Asks whether a step changes where the glide will end, not where the content is now. At 260 of
// 300 with 40 pending, another 40 compares 300 with 300 and is refused, so scroll tries the next
// scroller.
bool engine::wheelMoves(state* st, double dx, double dy) {
  double pendX = st->wheel ? st->wheel->x.target - st->wheel->doneX : 0;
  double pendY = st->wheel ? st->wheel->y.target - st->wheel->doneY : 0;
  if (st->rtl) {
    dx = -dx;
    pendX = -pendX;
  }
  double maxX = std::max(st->contentW - st->w, 0.0), maxY = std::max(st->contentH - st->h, 0.0);
  if (dy != 0 && (st->flags & flagScrollY)) {
    double a = std::clamp(st->scrollY + pendY, 0.0, maxY), b = std::clamp(st->scrollY + pendY + dy, 0.0, maxY);
    if (a != b) return true;
  }
  if (dx != 0 && (st->flags & flagScrollX)) {
    double a = std::clamp(st->scrollX + pendX, 0.0, maxX), b = std::clamp(st->scrollX + pendX + dx, 0.0, maxX);
    return a != b;
  }
  return false;
}

void engine::wheelScroll(state* st, double dx, double dy) {
  base::MonoTime t = now();
  if (!st->wheel) {
    st->wheel = std::make_unique<wheelGlide>();
    st->wheel->x.restAt(0, t);
    st->wheel->y.restAt(0, t);
    // An id can still be listed after its glide was reset elsewhere; a second entry would make
    // glideWheels handle it twice.
    if (std::find(wheeling.begin(), wheeling.end(), st->id) == wheeling.end()) wheeling.push_back(st->id);
  }
  if (st->track) st->track->glide.reset();
  if (st->list) st->list->scrolled = false;
  // Fast steps accumulate, each restarting the ease-out from the value shown.
  wheelGlide& w = *st->wheel;
  w.x.advance(t);
  w.y.advance(t);
  // Adding to the target, not to the value shown, keeps the distance still to go: three quick
  // steps of 40 aim at 120.
  if (dx != 0) w.x.retarget(w.x.target + dx, wheelAnimation);
  if (dy != 0) w.y.retarget(w.y.target + dy, wheelAnimation);
  requestFrame();
}

void engine::glideWheels(base::MonoTime t) {
  size_t keep = 0;
  for (size_t i = 0; i < wheeling.size(); i++) {
    uint64_t id = wheeling[i];
    state* s = stateOf(id);
    if (!s || !s->wheel) continue;
    if ((s->track && (s->track->X != static_cast<float>(s->scrollX) || s->track->Y != static_cast<float>(s->scrollY) ||
                      s->track->glide)) ||
        (s->list && s->list->scrolled)) {
      // The application took the offsets over.
      s->wheel.reset();
      continue;
    }
    wheelGlide& w = *s->wheel;
    w.x.advance(t);
    w.y.advance(t);
    double vx = w.x.value, vy = w.y.value;
    // Only the part not yet applied goes to scrollBy, so offsets changed by keys between two
    // frames are kept.
    double sx = vx - w.doneX, sy = vy - w.doneY;
    w.doneX = vx;
    w.doneY = vy;
    bool moved = scrollBy(s, sx, sy);
    // A nonzero step that moves nothing means the end is reached and stops the glide. A zero step
    // proves nothing, so the glide goes on while it is busy.
    if ((moved || (sx == 0 && sy == 0)) && (w.x.busy() || w.y.busy())) {
      wheeling[keep++] = id;
      animating = true;
    } else {
      s->wheel.reset();
    }
  }
  wheeling.resize(keep);
}

}  // namespace vexa::ui
