// The toast queue (adding, replacing by id, closing, expiry with pause and resume), the
// viewport, the headless toast parts and the built-in look.

#include "vexa/ui/toasts.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vexa/ui/bind.h"
#include "vexa/ui/widget_draw.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

using std::chrono::milliseconds;

// Limits only what is shown. Older toasts stay queued with their timers running and come back when
// a newer one goes.
constexpr size_t shownToasts = 3;
// Length of both the fade in and the fade out of the built-in look.
constexpr base::Duration fade = milliseconds(200);

// The toast's lifetime; false for one that never expires.
std::pair<base::Duration, bool> life(const Toast& t) {
  if (t.Timeout > base::Duration{0}) return {t.Timeout, true};
  if (t.Timeout == base::Duration{0}) return {std::chrono::seconds(4), true};
  // The zero here is no lifetime; callers test the flag before using the duration.
  return {base::Duration{0}, false};
}

// Time counted against the lifetime. spent holds the finished stretches and at is the start of the
// current one, so while paused only spent counts.
base::Duration ran(const toastRecord& r, const queuedToast& q, base::MonoTime now) {
  return r.paused ? q.spent : q.spent + (now - q.at);
}

// Within a frame this is the frame's own time, the one the viewport measures with, so a toast
// added while building starts at age 0.
base::MonoTime passTime(engine& rt) { return rt.inFrame ? rt.c.now : rt.now(); }

// Toasts without a callback leave empty functions in the list, and calling an empty std::function
// throws.
void runAll(std::vector<std::function<void()>>& fns) {
  for (auto& f : fns) {
    if (f) f();
  }
}

// Climbs the parent links, counting the starting element itself; the hop limit ends the walk even
// if the links form a loop.
bool inside(engine& rt, uint64_t from, uint64_t id) {
  int hops = 0;
  for (state* s = rt.stateOf(from); s && hops < 4096; s = s->parent ? rt.stateOf(s->parent) : nullptr, hops++) {
    if (s->id == id) return true;
  }
  return false;
}

}  // namespace

toastRecord& toastsOf(engine& rt) {
  controlsRecord& r = controlsOf(rt);
  if (!r.toasts) {
    r.toasts = std::make_shared<toastRecord>();
    // Installed with the first use of toasts, and only if the window has no such hook yet.
    if (!rt.hooks.buildToasts) rt.hooks.buildToasts = [](context& c) { buildToasts(c); };
  }
  return *r.toasts;
}

std::string addToast(engine& rt, Toast t) {
  toastRecord& r = toastsOf(rt);
  // Counts up on every add, replacements included, so no two queue entries get the same key.
  r.nextToast++;
  // An empty id means all toasts to closeToast, so a queued toast must have one of its own.
  if (t.ID.empty()) t.ID = "toast-" + std::to_string(r.nextToast);
  queuedToast q;
  q.key = r.nextToast;
  q.at = passTime(rt);
  std::string id = t.ID;
  // An inert build pass announces nothing; between frames the flag is ignored.
  if (!rt.c.inert || !rt.inFrame) {
    if (!t.Title.empty()) rt.announcements.push_back(t.Title);
    if (!t.Description.empty()) rt.announcements.push_back(t.Description);
  }
  q.t = std::move(t);
  auto same = std::find_if(r.toasts.begin(), r.toasts.end(), [&](const queuedToast& o) { return o.t.ID == id; });
  // A toast with the same id takes over the old one's place and key, so its element stays the
  // same. The rest of the record is new, with spent back at 0, which restarts the timer; the old
  // OnClose is dropped without being called.
  if (same != r.toasts.end()) {
    q.key = same->key;
    *same = std::move(q);
  } else {
    r.toasts.push_back(std::move(q));
  }
  if (!rt.inFrame) rt.changed();
  return id;
}

// Splits the queue in two and runs the callbacks last, when the queue is complete again: OnClose
// no longer finds its toast there and may add or close others.
void closeToast(engine& rt, std::string_view id) {
  toastRecord& r = toastsOf(rt);
  std::vector<std::function<void()>> closes;
  std::vector<queuedToast> keep;
  for (auto& q : r.toasts) {
    if (!id.empty() && q.t.ID != id) {
      keep.push_back(std::move(q));
    } else {
      closes.push_back(std::move(q.t.OnClose));
    }
  }
  r.toasts = std::move(keep);
  rt.consumed = true;
  if (!rt.inFrame) rt.changed();
  runAll(closes);
}

void pauseToasts(engine& rt, bool paused, base::MonoTime now) {
  toastRecord& r = toastsOf(rt);
  // Acts only on a change, since the viewport calls this on every build. A toast that ran 1 s
  // before a pause gets spent = 1 s; resuming 10 s later sets at to that moment, so 2 s after that
  // it has run 3 s.
  if (r.paused != paused) {
    for (auto& q : r.toasts) {
      if (paused) q.spent += now - q.at;
      else q.at = now;
    }
  }
  r.paused = paused;
}

node* toastViewport(context& c, bool keep, const std::function<void(node*, const std::vector<Toast>&)>& fn) {
  engine& rt = *c.rt;
  toastRecord& r = toastsOf(rt);
  // The first call in a pass wins and later ones get null, so a viewport built by the view keeps
  // the built-in one out.
  if (r.frame == rt.frame && r.pass == rt.pass) return nullptr;
  r.frame = rt.frame;
  r.pass = rt.pass;
  base::MonoTime now = c.now;

  std::vector<std::function<void()>> closes;
  std::vector<queuedToast> kept;
  for (auto& q : r.toasts) {
    auto [d, has] = life(q.t);
    // A toast expires at exactly its lifetime, before anything is built, so it is not shown in
    // this frame.
    if (has && ran(r, q, now) >= d) closes.push_back(std::move(q.t.OnClose));
    else kept.push_back(std::move(q));
  }
  r.toasts = std::move(kept);
  // Runs after the queue is stored again; a callback that adds a toast earlier would have it
  // overwritten.
  runAll(closes);
  if (r.toasts.empty()) {
    r.paused = false;
    if (!keep) return nullptr;
  }
  // Copies of the newest toasts, oldest first: of four, those from index 1 on. Being copies, they
  // stay valid when the builder closes a toast and so changes the queue.
  r.toastList.clear();
  size_t from = r.toasts.size() > shownToasts ? r.toasts.size() - shownToasts : 0;
  for (size_t i = from; i < r.toasts.size(); i++) r.toastList.push_back(r.toasts[i].t);

  node* vp = nullptr;
  coreOverlay(c, [&] {
    // A fixed key gives the viewport the same id in every frame, which the hover and focus checks
    // below rely on.
    c.nextKey.assign(ElementKey("vexa.toasts"));
    c.keySet = true;
    vp = c.newElement(kindBox);
    vp->Absolute();
    for (auto& in : vp->ls.inset) in = length{0, unitPoints};
    vp->ls.justify = End;
    // The viewport spans the whole overlay, so without this the pointer would count as over it
    // anywhere in the window.
    vp->flags |= flagPassThrough;
    bool hovered = std::find(rt.hover.begin(), rt.hover.end(), vp->id) != rt.hover.end();
    bool focusIn = rt.focused != 0 && inside(rt, rt.focused, vp->id);
    // Set before fn runs, because the built-in look reads the pause state to choose its opacity.
    pauseToasts(rt, hovered || focusIn || !rt.windowFocused, now);
    node* saved = c.parent;
    c.parent = vp;
    if (fn) fn(vp, r.toastList);
    c.parent = saved;
  });
  // Asks for one frame at the next expiry, looking at the whole queue, hidden toasts included.
  // Paused timers need none. TimeAfter copes with lifetimes so long that adding them to now would
  // overflow.
  if (!r.paused) {
    bool any = false;
    base::Duration soonest{0};
    for (const auto& q : r.toasts) {
      auto [d, has] = life(q.t);
      if (!has) continue;
      base::Duration left = d - ran(r, q, now);
      if (!any || left < soonest) soonest = left;
      any = true;
    }
    if (any && soonest > base::Duration{0}) rt.scheduleAt(base::TimeAfter(now, soonest));
  }
  return vp;
}

// Starts one toast's element and reads its times from the queue. A toast that is not queued still
// gets an element, keyed by its id, with age and left at 0.
toastParts coreToastBase(context& c, const Toast& t) {
  engine& rt = *c.rt;
  toastRecord& r = toastsOf(rt);
  toastParts p;
  p.c = &c;
  p.id = t.ID;
  auto q = std::find_if(r.toasts.begin(), r.toasts.end(), [&](const queuedToast& o) { return o.t.ID == t.ID; });
  if (q != r.toasts.end()) {
    p.age = ran(r, *q, c.now);
    auto [d, has] = life(q->t);
    p.left = has ? d - p.age : base::Duration{0};
    // The queue key outlasts a replacement with the same id, so hover and focus stay with the
    // element.
    c.nextKey.assign(ElementKey(q->key));
  } else {
    c.nextKey.assign(ElementKey(t.ID));
  }
  c.keySet = true;
  node* root = c.newElement(kindBox);
  root->role = widgetRole::status;
  root->flags |= flagHover;
  p.Root = root;
  std::string id = t.ID;
  if (rt.shortcut(root, 0, KeyEscape)) closeToast(rt, id);
  return p;
}

node* toastParts::actionButton() {
  engine& rt = *c->rt;
  node* b = coreButtonBase(*c);
  std::string toastID = id;
  // Captures the id rather than the toast, which may have been replaced or closed by the time the
  // input is handled.
  afterInput(b, [b, toastID, &rt] {
    if (!rt.clicked(b)) return;
    toastRecord& r = toastsOf(rt);
    auto q = std::find_if(r.toasts.begin(), r.toasts.end(), [&](const queuedToast& o) { return o.t.ID == toastID; });
    if (q != r.toasts.end() && q->t.OnAction) {
      // Called through a copy, since the action may change the queue and destroy the stored
      // function while it runs.
      auto act = q->t.OnAction;
      act();
    }
    // Closes even without an action, and after it, so OnAction still finds the toast queued and
    // OnClose does not.
    closeToast(rt, toastID);
  });
  return b;
}

node* toastParts::closeButton() {
  engine& rt = *c->rt;
  node* b = coreButtonBase(*c);
  std::string toastID = id;
  afterInput(b, [b, toastID, &rt] {
    if (rt.clicked(b)) closeToast(rt, toastID);
  });
  return b;
}

void buildToasts(context& c) {
  engine& rt = *c.rt;
  if (rt.closing || rt.closed) return;
  const Theme& t = *c.window;
  // A zero alpha marks an inverse colour the theme leaves unset; text and background then swap
  // roles.
  Color fill = t.Inverse.A != 0 ? t.Inverse : t.Text;
  Color ink = t.InverseText.A != 0 ? t.InverseText : t.Background;
  float s = t.Space(1);
  toastViewport(c, false, [&](node* vp, const std::vector<Toast>& list) {
    vp->ls.inset[sideBottom] = length{6 * s, unitPoints};
    vp->ls.align = Center;
    vp->Gap(2 * s);
    toastRecord& r = toastsOf(rt);
    for (const Toast& toast : list) {
      toastParts p = coreToastBase(c, toast);
      node* root = p.Root;
      root->Row();
      root->ls.align = Center;
      root->Gap(4 * s);
      root->Padding(2.5f * s, 4 * s, 2.5f * s, 4 * s);
      root->Radius(2 * s);
      root->MaxWidth(c.w - 12 * s);
      root->Background(fill);
      root->TextColor(ink);
      root->Shadow(0, 6, 20, 0, Color{0, 0, 0, 64});
      float opacity = 1;
      // While paused a toast is fully opaque, even in the middle of a fade.
      if (!r.paused) {
        // Age 100 ms gives 100 / 200 = 0.5 and 150 ms left gives 0.75. A toast that never expires
        // has left 0 and so skips the fade out.
        if (p.age < fade) {
          opacity = std::chrono::duration<float>(p.age) / std::chrono::duration<float>(fade);
        } else if (p.left > base::Duration{0} && p.left < fade) {
          opacity = std::chrono::duration<float>(p.left) / std::chrono::duration<float>(fade);
        }
        opacity = std::clamp(opacity, 0.0f, 1.0f);
        // A fade needs continuous frames. In between one wake-up is enough, at the start of the
        // fade out: with 3.8 s left, in 3.6 s.
        if (opacity < 1) rt.animating = true;
        else if (p.left > base::Duration{0}) rt.scheduleAt(base::TimeAfter(c.now, p.left - fade));
      }
      root->Opacity(opacity);
      node* saved = c.parent;
      c.parent = root;
      if (!toast.Description.empty()) {
        node* col = c.newElement(kindBox);
        col->Gap(0.5f * s);
        c.parent = col;
        coreText(c, toast.Title)->FontWeight(600);
        coreText(c, toast.Description)->TextColor(ink.Alpha(0.75f));
        c.parent = root;
      } else {
        coreText(c, toast.Title);
      }
      if (!toast.Action.empty()) {
        node* b = p.actionButton();
        b->Padding(s, 2.5f * s, s, 2.5f * s);
        b->Radius(t.Radius);
        // Mixes 65% accent with 35% ink per channel: accent 200 and ink 100 give 130 + 35 = 165.
        Color label{static_cast<uint8_t>(std::lround(t.Accent.R * 0.65 + ink.R * 0.35)),
                    static_cast<uint8_t>(std::lround(t.Accent.G * 0.65 + ink.G * 0.35)),
                    static_cast<uint8_t>(std::lround(t.Accent.B * 0.65 + ink.B * 0.35)),
                    static_cast<uint8_t>(std::lround(t.Accent.A * 0.65 + ink.A * 0.35))};
        b->TextColor(label);
        Color hover = ink.Alpha(0.12f);
        setStyle(b, [hover](node* e) {
          if (e->c->rt->hovered(e)) e->Background(hover);
        });
        c.parent = b;
        coreText(c, toast.Action)->FontWeight(600);
      }
      c.parent = saved;
    }
  });
}

toastParts* ToastParts::resolve() const { return static_cast<toastParts*>(partsAt(Root, part, "ToastParts")); }

Element ToastParts::ActionButton() const {
  return partsCall(resolve(), [](toastParts& p) { return p.actionButton(); });
}

Element ToastParts::CloseButton() const {
  return partsCall(resolve(), [](toastParts& p) { return p.closeButton(); });
}

base::Duration ToastParts::Left() const {
  toastParts* p = resolve();
  return p ? p->left : base::Duration{0};
}

std::string AddToast(const Context& ctx, Toast t) {
  engine* rt = ctx.rtOpen();
  return rt ? addToast(*rt, std::move(t)) : std::string();
}

void ShowToast(const Context& ctx, std::string_view message) {
  Toast t;
  // With the message as id, showing it again while it is queued restarts its timer instead of
  // adding a second toast.
  t.ID = t.Title = std::string(message);
  AddToast(ctx, std::move(t));
}

void ToastAction(const Context& ctx, std::string_view message, std::string_view label, std::function<void()> action) {
  Toast t;
  t.ID = t.Title = std::string(message);
  t.Action = std::string(label);
  t.OnAction = std::move(action);
  t.Timeout = std::chrono::seconds(8);
  AddToast(ctx, std::move(t));
}

void CloseToast(const Context& ctx, std::string_view id) {
  if (engine* rt = ctx.rtOpen()) closeToast(*rt, id);
}

Element ToastViewportBase(const Context& ctx, const std::function<void(Element, const std::vector<Toast>&)>& fn) {
  return publicCall(ctx, [&](context& c) {
    // Passing true keeps the viewport even with an empty queue, so fn is then called with an empty
    // list.
    return toastViewport(c, true, [&](node* vp, const std::vector<Toast>& list) {
      if (fn) fn(Element::of(vp), list);
    });
  });
}

ToastParts ToastBase(const Context& ctx, const Toast& t) {
  engine* rt = ctx.runtime();
  if (!rt) return {};
  rt->building++;
  auto p = std::make_shared<toastParts>(coreToastBase(rt->c, t));
  endCall(*rt);
  ToastParts h;
  h.Root = Element::of(p->Root);
  // The handle carries a number, not a pointer; resolve looks the parts up again on each use.
  h.part = publishParts(*rt, p);
  return h;
}

}  // namespace vexa::ui
