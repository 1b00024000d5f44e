// Tooltips: the once-per-pass decision of which anchor's tip shows (hover delay, the warm
// grace period, keyboard focus, typing, presses and Escape), the tip builder and the built-in
// look.

#include <algorithm>
#include <chrono>

#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

using std::chrono::milliseconds;

constexpr base::Duration hoverDelay = milliseconds(600);
constexpr base::Duration warmFor = milliseconds(400);
// Bounds the walk from a pressed element up its chain, so that it ends even if the links form a
// loop.
constexpr int maxPressHops = 1000;

bool anchorOf(const state* st) { return st && st->tip && !(st->flags & flagDisabled); }

}  // namespace

// Creates the record on first use and hooks it to the engine's seams, leaving a seam that is
// already set alone. The hooks hold a plain pointer to the engine.
tipRecord& tipsOf(engine& rt) {
  controlsRecord& r = controlsOf(rt);
  if (!r.tips) {
    r.tips = std::make_shared<tipRecord>();
    engine* e = &rt;
    if (!rt.seams.typingHidesTip) rt.seams.typingHidesTip = [e](bool escape) { typingHidesTip(*e, escape); };
    // Moving the pointer ends the suppression by typing, so hovering counts again.
    if (!rt.seams.pointerMovedTips) rt.seams.pointerMovedTips = [e] { tipsOf(*e).typed = false; };
  }
  return *r.tips;
}

// The first call in a pass decides and later calls get the same answer, so anchors in one pass
// agree on a single tip. The result is the id of the anchor, or 0 for none.
uint64_t showTooltip(context& c) {
  engine& rt = *c.rt;
  tipRecord& t = tipsOf(rt);
  if (t.frame == rt.frame && t.pass == rt.pass) return t.shown;
  t.frame = rt.frame;
  t.pass = rt.pass;
  base::MonoTime now = c.now;
  // Runs before shown is reset below: a tip left from the previous decision counts as seen until
  // now, which is what the warm period is measured from.
  if (t.shown != 0) {
    t.lastShown = now;
    t.everShown = true;
  }
  uint64_t raw = 0;
  for (uint64_t id : rt.hover) {
    if (anchorOf(rt.stateOf(id))) {
      raw = id;
      break;
    }
  }
  // Typing hides the hover but raw keeps the real anchor, so that a dismissal below is not
  // forgotten merely because the user types.
  uint64_t hover = t.typed ? 0 : raw;
  // A change of anchor, including to none and back, restarts the delay.
  if (hover != t.hover) {
    t.hover = hover;
    t.hoverSince = now;
  }
  uint64_t focus = 0;
  // The answer depends on the window's focus: losing it must bring a frame that takes the tip.
  rt.focusRead = true;
  if (rt.focusVisible && rt.windowFocused && anchorOf(rt.stateOf(rt.focused))) focus = rt.focused;
  if (focus != t.focus) {
    t.focus = focus;
    t.focusSince = now;
  }
  // A dismissal lasts while its anchor is still hovered or focused; leaving it makes the tip
  // available again.
  if (t.dismissed != raw && t.dismissed != focus) t.dismissed = 0;
  if (rt.pressed && hover != 0) t.dismissed = hover;
  t.shown = 0;
  t.byFocus = false;
  uint64_t counting = focus != t.dismissed ? focus : 0;
  bool otherHover = hover != 0 && hover != t.dismissed;
  // The more recent of focus and hover wins, and a tie goes to focus. Focus gained at 1000 ms
  // gives way to a hover begun at 1200 ms, even while that hover still waits.
  if (counting != 0 && (!otherHover || t.focusSince >= t.hoverSince)) {
    t.shown = counting;
    t.byFocus = true;
  } else if (otherHover) {
    // With a tip last seen at 1000 ms, a hover begun at 1300 ms shows at once, while one begun at
    // 1500 ms waits until 2100 ms. everShown keeps the initial lastShown from counting as a tip.
    bool warm = t.everShown && t.hoverSince - t.lastShown <= warmFor;
    base::Duration waited = now - t.hoverSince;
    if (waited >= hoverDelay || warm) t.shown = hover;
    else rt.scheduleAt(now + (hoverDelay - waited));
  }
  return t.shown;
}

void typingHidesTip(engine& rt, bool escape) {
  tipRecord& t = tipsOf(rt);
  // Comes before the early return so that Escape still dismisses a focus tip after typing has
  // already been noted.
  if (escape && t.shown != 0) t.dismissed = t.shown;
  if (t.typed) return;
  t.typed = true;
  // Only a tip shown by hover needs the frame, because typing does not suppress one shown by
  // focus.
  if (t.shown != 0 && !t.byFocus && !rt.inFrame) rt.requestFrame();
}

namespace {

// Whether the anchor's tip shows in this pass, after noting the clicks and presses that
// dismiss it. Kept apart from building the tip, which most anchors do not show in a pass.
bool tipShows(context& c, node* anchor) {
  if (!anchor || !anchor->st || c.inert) return false;
  engine& rt = *c.rt;
  tipRecord& t = tipsOf(rt);
  anchor->flags |= flagHover;
  anchor->tip = true;
  if (anchor->st->clicks > 0) {
    t.dismissed = anchor->id;
  } else {
    for (uint64_t id : rt.downs) {
      int hops = 0;
      for (state* s = rt.stateOf(id); s && hops < maxPressHops; hops++) {
        if (s->id == anchor->id) {
          t.dismissed = anchor->id;
          break;
        }
        // An anchor link is followed in preference to the parent, so a press inside something
        // anchored to this element, such as a popover, dismisses its tip too.
        uint64_t next = s->anchor != 0 ? s->anchor : s->parent;
        s = next ? rt.stateOf(next) : nullptr;
      }
    }
  }
  // The answer may have been settled by an earlier anchor in this pass, before the dismissal above
  // was noted, so the dismissal is tested again.
  return showTooltip(c) == anchor->id && t.dismissed != anchor->id;
}

// The tip of an anchor whose tip shows, filled by fn.
template <class Fill>
node* buildTip(context& c, node* anchor, const Fill& fn) {
  engine& rt = *c.rt;
  tipRecord& t = tipsOf(rt);
  node* tip = nullptr;
  coreOverlay(c, [&] {
    tip = c.newElement(kindBox);
    tip->Absolute();
    tip->flags |= flagPassThrough;
    tip->role = widgetRole::helpTag;
    // Elements made by fn become children of the tip; the old parent must be put back or later
    // siblings would land inside it.
    node* saved = c.parent;
    c.parent = tip;
    fn(tip);
    c.parent = saved;
    // Only a fallback: an attachment chosen by fn stays.
    if (tip->attach == 0) tip->AttachTo(anchor, AnchorTop, AnchorBottom);
    if (rt.overlayShortcut(tip, 0, KeyEscape)) t.dismissed = anchor->id;
  });
  return tip;
}

}  // namespace

Element Tooltip(Element e, std::string_view text) {
  node* n = e.resolve();
  if (!n || !n->c) return e;
  if (text.empty()) return e;
  // Set whether or not the tip shows, and an earlier description is kept.
  if (n->description.empty()) n->description.assign(text);
  context& c = *n->c;
  if (!tipShows(c, n)) return e;
  const Theme& th = themeAt(c);
  float s = th.Space(1);
  // A theme colour with alpha 0 counts as unset and falls back to the swapped text and background
  // colours.
  Color fill = th.Inverse.A != 0 ? th.Inverse : th.Text;
  Color ink = th.InverseText.A != 0 ? th.InverseText : th.Background;
  buildTip(c, n, [&](node* tip) {
    tip->MaxWidth(80 * s);
    tip->Padding(1.25f * s, 2 * s, 1.25f * s, 2 * s);
    tip->Radius(1.25f * s);
    tip->Background(fill);
    tip->TextColor(ink);
    tip->FontSize(th.FontSize - 1);
    tip->Shadow(0, 2, 8, 0, Color{0, 0, 0, 51});
    coreText(c, text);
    tip->AttachTo(n, AnchorTop, AnchorBottom);
    // The tip's bottom edge sits on the anchor's top edge, so this margin is the gap between them.
    tip->ls.margin[sideBottom] = 1.5f * s;
  });
  return e;
}

Element TooltipBase(const Context& ctx, Element anchor, const std::function<void(Element tip)>& fn) {
  engine* rt = ctx.runtime();
  if (!rt) return Element();
  // Once building is raised, control has to reach endCall below, also when there is no anchor or
  // its tip does not show.
  rt->building++;
  node* a = nodeIn(*rt, anchor);
  node* tip = a && tipShows(rt->c, a) ? buildTip(rt->c, a, [&](node* t) {
                                         if (fn) fn(Element::of(t));
                                       })
                                     : nullptr;
  endCall(*rt);
  return Element::of(tip);
}

}  // namespace vexa::ui
