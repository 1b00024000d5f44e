// The router's view: the box, the back and forward keys, the page(s) of a pass with their
// slide or fade, the pages kept alive, focus into the new page and the title announced.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vexa/ui/animstate.h"
#include "vexa/ui/controls.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/router.h"
#include "vexa/ui/transition.h"
#include "vexa/ui/widget_draw.h"

namespace vexa::ui {

namespace {

// Bounds the climb in within(): a state more than 1024 steps up is not looked at.
constexpr int maxFocusHops = 1024;
constexpr int keptPerLevel = 10;

// Growing from a basis of 0% with zero minimum sizes makes the free space, not the content, decide
// the box's size.
node* routerBox(context& c) {
  node* box = c.newElement(kindBox);
  box->ls.grow = 1;
  box->ls.basis = length{0, unitPercent};
  box->ls.self = Stretch;
  box->MinWidth(0).MinHeight(0);
  box->widget.assign("Router");
  return box;
}

// Mixes the page into the box's id, so one page value under two boxes gives two ids. It has to
// agree with the key page() gives its element under the same box, as show() and keep() look pages
// up by this id.
uint64_t pageElementID(const node* box, uint64_t page) { return keyedID(box->id, ElementKey(page)); }

// Whether the state or one of its ancestors (by committed parents) has the id.
bool within(engine& rt, uint64_t from, uint64_t id) {
  int hops = 0;
  for (state* s = rt.stateOf(from); s && hops < maxFocusHops; s = rt.stateOf(s->parent), hops++) {
    if (s->id == id) return true;
    if (s->parent == 0) break;
  }
  return false;
}

// The nearest background up the tree whose alpha is not 0, the box's own included; a translucent
// one also ends the search.
Color backdropOf(context& c, const node* box) {
  for (const node* n = box; n; n = n->parent) {
    if (n->bg.A != 0) return n->bg;
  }
  return themeAt(c).Background;
}

}  // namespace

// Null without an engine or its controls record. While a page that is not leaving builds its
// content, page() points the record at that page's router and puts the outer one back afterwards,
// so nested content finds the innermost.
Router* CurrentRouter(const Context& ctx) {
  engine* rt = ctx.runtime();
  return rt && rt->controls ? rt->controls->router : nullptr;
}

Element Router::View(const Context& ctx, const std::function<void(Route&)>& fn) {
  return publicCall(ctx, [&](context& c) { return coreView(c, fn); });
}

node* Router::coreView(context& c, const std::function<void(Route&)>& fn) {
  engine& rt = *c.rt;
  win_ = rt.self;
  node* box = routerBox(c);
  Element::of(box).Bind(this);
  // Only the first router counted in this context also answers the window-wide shortcuts; later
  // ones answer just those tied to their box.
  bool first = c.routers++ == 0;
  bool back = false, forth = false;
  // The |= form does not short-circuit, so each shortcut call is made even after an earlier one
  // has hit.
  back |= rt.shortcut(box, 0, KeyBack);
  back |= rt.shortcut(box, ModCmd, KeyBracketLeft);
  forth |= rt.shortcut(box, 0, KeyForward);
  forth |= rt.shortcut(box, ModCmd, KeyBracketRight);
  if (first) {
    back |= rt.windowShortcut(0, KeyBack);
    back |= rt.windowShortcut(ModCmd, KeyBracketLeft);
    forth |= rt.windowShortcut(0, KeyForward);
    forth |= rt.windowShortcut(ModCmd, KeyBracketRight);
  }
  // History moves before build() reads current().
  if (back) Go(-1);
  if (forth) Go(1);
  build(c, view_, box, nullptr, fn);
  return box;
}

Element Route::View(const Context& ctx, const std::function<void(Route&)>& fn) {
  return publicCall(ctx, [&](context& c) { return coreView(c, fn); });
}

node* Route::coreView(context& c, const std::function<void(Route&)>& fn) {
  // page() starts rest_ at -1, so a negative value here means that no remainder was matched for a
  // nested view.
  if (rest_ < 0) fail("ui: Route.View with no {name...} in the pattern matched");
  node* box = routerBox(c);
  auto& layouts = entry_->layouts;
  // Levels not yet recorded are filled with -1: level 2 on an empty list makes three slots. The
  // slot then holds the absolute index of the first segment left to the nested view, so offset 1
  // with rest 2 stores 3.
  if (layouts.size() <= static_cast<size_t>(level_)) layouts.resize(static_cast<size_t>(level_) + 1, -1);
  layouts[static_cast<size_t>(level_)] = offset_ + rest_;
  routeView& v = coreLocal<routeView>(box, ElementKey("view"), [] { return routeView{}; });
  router_->build(c, v, box, this, fn);
  return box;
}

// Shared by the outermost view (no parent, level 0) and nested ones. It first settles which entry
// is shown, then builds one page or two, marks pages to keep, and last handles focus and the
// announcement that show() requested.
void Router::build(context& c, routeView& v, node* box, Route* parent, const std::function<void(Route&)>& fn) {
  engine& rt = *c.rt;
  std::shared_ptr<routeEntry> cur = parent ? parent->entry_ : current();
  int level = parent ? parent->level_ + 1 : 0;
  if (!v.shown) {
    v.shown = cur;
  } else if (pageAt(*v.shown, level) == pageAt(*cur, level)) {
    // The page at this level is unchanged, perhaps because only a deeper level moved, so the new
    // entry is taken over without a transition.
    v.shown = cur;
  } else {
    show(c, v, box, parent, cur);
  }

  float p = 1;
  if (v.leaving) {
    v.progress.advance(c.now);
    if (v.progress.busy()) {
      p = static_cast<float>(std::clamp(v.progress.value, 0.0, 1.0));
      rt.animating = true;
    } else {
      // Once progress is no longer busy the old page is dropped at once, and this same pass builds
      // the current page alone.
      v.leaving = nullptr;
    }
  }

  node* saved = c.parent;
  c.parent = box;
  node* made = nullptr;
  std::shared_ptr<routeEntry> slideAway;
  if (!v.leaving) {
    page(c, cur, parent, false, fn, &made);
  } else if (v.dir == 0) {
    // A fade builds only the new page, with progress as its opacity. slideAway stays null, so
    // keep() may still mark the old page.
    page(c, cur, parent, false, fn, &made);
    made->Opacity(std::clamp(p, 0.0f, 1.0f));
  } else {
    box->flags |= flagClip;
    slideAway = v.leaving;
    Color b = backdropOf(c, box);
    node* old = nullptr;
    page(c, v.leaving, parent, true, fn, &old);
    page(c, cur, parent, false, fn, &made);
    // Going forward the new page slides in on top; going back the old one slides off the top, so f
    // runs from 1 to 0. At p = 0.25 forward, f is 0.25: the upper page starts at 75% and the lower
    // at -7.5%. Back, f is 0.75, giving 25% and -22.5%.
    bool newOnTop = v.dir > 0;
    float f = newOnTop ? p : 1 - p;
    node* upper = newOnTop ? made : old;
    node* lower = newOnTop ? old : made;
    // Absolute placement takes the upper page out of the flow; otherwise the two growing pages
    // would share the box.
    upper->Absolute().WidthPercent(100).HeightPercent(100).Top(0);
    upper->StartPercent((1 - f) * 100);
    upper->Background(b);
    upper->Shadow(0, 0, 16, 0, Color{0, 0, 0, 38});
    lower->StartPercent(f * -30);
    lower->Background(b);
    // The lower page darkens as it is covered: alpha 8 at f = 0.5, 15 at f = 1.
    auto shade = static_cast<uint8_t>(std::lround(0.06f * f * 255));
    setDrawAfter(lower, [shade](canvas& cv, Rect r) { cv.fill(r, Color{0, 0, 0, shade}, 0); });
  }
  c.parent = saved;
  keep(c, box, level, slideAway);

  // This waits until the pages are built, because content may have taken focus itself, and a
  // remembered element counts only if its state was seen in this very frame and pass. Otherwise
  // focus goes to the page.
  if (v.focusing) {
    v.focusing = false;
    if (rt.focused == 0) {
      uint64_t f = cur->focus;
      state* st = f ? rt.stateOf(f) : nullptr;
      if (st && st->seen == rt.frame && st->pass == rt.pass) {
        rt.setFocused(f, rt.focusVisible);
        rt.restartBlink();
      } else {
        rt.focusNode(made);
      }
    }
  }
  if (v.announcing) {
    v.announcing = false;
    if (!cur->title.empty() && !c.inert) rt.announcements.push_back(cur->title);
  }
}

// Starts the change to another page at this level. The old page's focus must be stored in its
// entry before focus is cleared below, or going back could not restore it.
void Router::show(context& c, routeView& v, node* box, Route* parent, std::shared_ptr<routeEntry> n) {
  engine& rt = *c.rt;
  int level = parent ? parent->level_ + 1 : 0;
  int offset = parent ? parent->offset_ + parent->rest_ : 0;
  std::shared_ptr<routeEntry> o = v.shown;
  v.shown = n;

  uint64_t oldPage = pageElementID(box, pageAt(*o, level));
  if (rt.focused != 0 && within(rt, rt.focused, oldPage)) o->focus = rt.focused;

  // Focus moves to the new page only if it was nowhere, inside this box or in the overlay. Focus
  // held elsewhere stays put, and the title is announced instead.
  if (rt.focused == 0 || within(rt, rt.focused, box->id) || within(rt, rt.focused, overlayID)) {
    v.focusing = true;
    v.announcing = false;
    rt.setFocused(0, rt.focusVisible);
  } else {
    v.focusing = false;
    v.announcing = true;
  }

  // A change during a running transition abandons that one. Returning early below leaves no
  // leaving page, so the new page appears outright.
  v.leaving = nullptr;
  v.dir = 0;
  if (rt.motion) rt.motion->trans.forEach([](uint64_t, std::shared_ptr<transition>& r) {
    if (r) r->colorSet = false;
  });
  if (Transition == TransitionNone || instantFrame(rt)) return;

  v.leaving = o;
  // The direction stays 0, meaning a fade, unless the transition is automatic and motion is not
  // reduced.
  if (Transition == TransitionAuto && !rt.reduceMotion()) {
    auto a = segmentsOf(o->loc), b = segmentsOf(n->loc);
    auto from = [&](std::vector<std::string>& s) {
      s.erase(s.begin(), s.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(s.size())));
    };
    from(a);
    from(b);
    // A strict prefix: from {inbox} to {inbox, 7} is forward and the reverse is back, while
    // {inbox, 7} to {inbox, 8}, or equal lists, fade.
    auto prefix = [](const std::vector<std::string>& x, const std::vector<std::string>& y) {
      return x.size() < y.size() && std::equal(x.begin(), x.end(), y.begin());
    };
    if (prefix(a, b)) v.dir = 1;
    else if (prefix(b, a)) v.dir = -1;
  }
  ui::Animation a;
  if (Animation) {
    a = *Animation;
  } else {
    a.Duration = v.dir != 0 ? std::chrono::milliseconds(250) : std::chrono::milliseconds(150);
    a.Ease = EaseOut;
  }
  // Progress is put at 0 before it is sent to 1, so a new run does not continue from where an
  // earlier one stood.
  v.progress.restAt(0, c.now);
  v.progress.headFor(1, a, c.now);
}

// Builds one page and runs fn on its route. A nested route takes up the segments after the
// parent's offset and rest, and its base gathers the parent's base and parameters.
void Router::page(context& c, const std::shared_ptr<routeEntry>& entry, Route* parent, bool leaving,
                  const std::function<void(Route&)>& fn, node** made) {
  engine& rt = *c.rt;
  routeEntry& e = *entry;
  Route r;
  r.router_ = this;
  r.entry_ = entry;
  r.rest_ = -1;
  if (parent) {
    r.level_ = parent->level_ + 1;
    r.offset_ = parent->offset_ + parent->rest_;
    r.base_ = parent->base_;
    r.base_.insert(r.base_.end(), parent->params_.begin(), parent->params_.end());
  }
  auto segs = segmentsOf(e.loc);
  if (r.offset_ < static_cast<int>(segs.size())) r.segments_.assign(segs.begin() + r.offset_, segs.end());

  // Keying the element by its page keeps its id the same whether it is current or leaving, as long
  // as the box is the same.
  c.nextKey.assign(ElementKey(pageAt(e, r.level_)));
  c.keySet = true;
  node* pg = c.newElement(kindBox);
  pg->ls.grow = 1;
  pg->ls.basis = length{0, unitPercent};
  pg->MinWidth(0).MinHeight(0);
  pg->flags |= flagPage;
  r.page_ = pg;
  r.pageEpoch_ = rt.epoch;
  *made = pg;

  controlsRecord& rec = controlsOf(rt);
  bool inert = c.inert;
  Router* outer = rec.router;
  // A leaving page still runs fn but takes no input, and it does not become the current router.
  if (leaving) {
    c.inert = true;
    pg->ignoreInput = true;
    // Marked as the ghosts of exiting elements are: out of the accessibility tree while it
    // slides away beside the page that replaces it.
    pg->flags |= flagInert;
  } else {
    pg->flags |= flagFocusable | flagFocusTarget | flagOwnRing;
    pg->role = widgetRole::group;
    rec.router = this;
  }
  node* saved = c.parent;
  c.parent = pg;
  fn(r);
  c.parent = saved;
  c.inert = inert;
  rec.router = outer;
  // Read after fn has run, so a title set on the entry while building is the one used.
  pg->label = e.title;
}

// Marks up to ten distinct pages of this level, nearest history entries first: from position 4 it
// looks at 3, 5, 2, 6 and so on.
void Router::keep(context& c, node* box, int level, const std::shared_ptr<routeEntry>& leavingSlide) {
  engine& rt = *c.rt;
  if (entries_.empty()) return;
  routeEntry& cur = *entries_[static_cast<size_t>(at_)];
  auto lvl = static_cast<size_t>(level);
  uint64_t here = lvl < cur.pages.size() ? cur.pages[lvl] : 0;
  uint64_t above = level > 0 && lvl - 1 < cur.pages.size() ? cur.pages[lvl - 1] : 0;
  uint64_t away = leavingSlide && lvl < leavingSlide->pages.size() ? leavingSlide->pages[lvl] : 0;
  int marked = 0;
  int n = static_cast<int>(entries_.size());
  std::vector<uint64_t> done;
  for (int d = 1; marked < keptPerLevel && (at_ - d >= 0 || at_ + d < n); d++) {
    for (int i : {at_ - d, at_ + d}) {
      if (i < 0 || i >= n || marked >= keptPerLevel) continue;
      const routeEntry& e = *entries_[static_cast<size_t>(i)];
      if (e.pages.size() <= lvl) continue;
      uint64_t pg = e.pages[lvl];
      // A page under a different parent page belongs to another box, so it is skipped.
      if (level > 0 && (e.pages[lvl - 1] != above)) continue;
      // The current page and the one sliding away are already built in this pass and must not use
      // up the limit.
      if (pg == here || (away != 0 && pg == away)) continue;
      if (std::find(done.begin(), done.end(), pg) != done.end()) continue;
      done.push_back(pg);
      rt.kept[pageElementID(box, pg)] = true;
      marked++;
    }
  }
}

}  // namespace vexa::ui
