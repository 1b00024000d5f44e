#pragma once

// A headless window for driving the engine in tests and benchmarks: a fake host that records
// what the engine asks of it, a fake clock, scripted surface events, and a frame driver that
// runs the build passes in the frame loop's order. Layout is a stand-in: every element's box
// is its Left/Top insets from its parent's box and its Width/Height in points (percent of the
// parent, or the parent's size when unset), and the commit copies what routing reads.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/focus_binding.h"
#include "vexa/ui/input.h"

namespace vexa::ui::testing {

class fakeHost final : public host {
 public:
  int frameRequests = 0;
  int invalidations = 0;
  int escapes = 0;
  int windowDrags = 0;
  int titleDoubleClicks = 0;
  std::string localeTag = "en";
  bool rtl = false;
  bool dark = false;
  platform::Preferences prefs;
  std::vector<TextInputState> textInputs;

  void requestFrame() override { frameRequests++; }
  void invalidate() override { invalidations++; }
  std::string locale() override { return localeTag; }
  bool rightToLeft() override { return rtl; }
  bool isDark() override { return dark; }
  platform::Preferences preferences() override { return prefs; }
  void escape() override { escapes++; }
  void startDrag() override { windowDrags++; }
  void titleBarDoubleClicked() override { titleDoubleClicks++; }
  void setTextInput(const TextInputState& s) override { textInputs.push_back(s); }
  std::vector<Cursor> cursors;
  void setCursor(Cursor c) override { cursors.push_back(c); }
  std::vector<std::string> opened;
  std::function<void(std::optional<base::Error>)> openDone;
  void openURL(std::string_view url, std::function<void(std::optional<base::Error>)> done) override {
    opened.emplace_back(url);
    openDone = std::move(done);
  }
};

// A built-in editor stand-in that records what routing hands it.
class fakeEditor final : public fieldEditor {
 public:
  std::function<bool(Modifiers, Key)> wantsKey = [](Modifiers, Key) { return false; };
  std::function<bool(Modifiers, Key)> onTextKey;  // the field's OnTextKey hook, when set
  bool readOnlyField = false;
  std::vector<editEvent> queued;
  std::vector<int> presses;  // click counts
  int dragEnds = 0;
  int selectAlls = 0;

  bool wants(Modifiers m, Key k) const override { return wantsKey(m, k); }
  bool hasTextKey() const override { return static_cast<bool>(onTextKey); }
  bool textKey(Modifiers m, Key k) override { return onTextKey(m, k); }
  void queue(editEvent ev) override { queued.push_back(std::move(ev)); }
  bool readOnly() const override { return readOnlyField; }
  void press(Modifiers, int clicks, int, float, float) override { presses.push_back(clicks); }
  void endDrag() override { dragEnds++; }
  bool commandOn(std::string_view name) const override { return name == "paste"; }
  void selectAll() override { selectAlls++; }
};

inline Element Box(Context& ctx) { return Element::of(ctx.runtime()->c.newElement(kindBox)); }
inline Element TextElement(Context& ctx) { return Element::of(ctx.runtime()->c.newElement(kindText)); }

// Role values the stand-in commit reads for radio groups and tabs.
inline constexpr uint8_t roleRadio = 7, roleTab = 20;

class window {
 public:
  using View = std::function<void(Context&)>;

  explicit window(View v, float width = 400, float height = 300)
      : rt([this](Context& ctx) {
          if (view) view(ctx);
        }, &fake),
        view(std::move(v)), w(width), h(height) {
    rt.clock = [this] { return clock.Now(); };
  }

  fakeHost fake;
  base::FakeClock clock;
  engine rt;
  View view;
  float w, h;
  int passes = 0;  // build passes of the last frame

  // One full frame.
  void frame() {
    rt.inFrame = true;
    rt.frame++;
    rt.input = false;
    rt.focusRead = false;
    rt.animating = false;
    base::MonoTime t = rt.now();
    rt.routeKeys();
    rt.glideWheels(t);
    passes = 0;
    for (int p = 0; p < 3; p++) {
      rt.pass = p;
      rt.consumed = false;
      rt.nextRegs.clear();
      rt.kept.clear();
      rt.c.reset(t, w, h);
      rt.view(rt.publicCtx);
      if (rt.c.overlay) rt.c.root->add(rt.c.overlay);
      if (rt.seams.finalizeInputs) rt.seams.finalizeInputs(true);
      for (state* s : rt.typedInputs) s->typing = false;
      rt.typedInputs.clear();
      rt.runNoticeActions();
      rt.applyFocusRequests();
      rt.runActions();
      rt.endPass();
      passes++;
      if (!rt.consumed && !rt.zoomChanged) break;
    }
    place(rt.c.root, 0, 0, w, h);
    commit();
    for (auto& f : rt.focusFields) f.second->commitMembers();
    rt.prune();
    rt.settleKeys();
    std::swap(rt.regs, rt.nextRegs);
    rt.updateTextInput();
    rt.rehover();
    rt.c.finish(false);
    rt.inFrame = false;
  }

  // Frames until nothing more is asked for, at most n.
  void settle(int n = 4) {
    for (int i = 0; i < n; i++) {
      int before = fake.frameRequests;
      bool keysWaiting = !rt.keys.empty() || !rt.retried.empty();
      frame();
      if (fake.frameRequests == before && !keysWaiting && !rt.animating) return;
    }
  }

  state* st(uint64_t id) { return rt.stateOf(id); }

  bool send(const platform::SurfaceEvent& ev) { return rt.event(ev); }
  void move(float x, float y, Modifiers m = 0) { send(pointer(surface::PointerMove, x, y, 0, 0, m)); }
  void press(float x, float y, int button = 0, int clicks = 1, Modifiers m = 0) {
    send(pointer(surface::PointerDown, x, y, button, clicks, m));
  }
  void release(float x, float y, int button = 0, int clicks = 1, Modifiers m = 0) {
    send(pointer(surface::PointerUp, x, y, button, clicks, m));
  }
  void click(float x, float y, int clicks = 1) {
    press(x, y, 0, clicks);
    release(x, y, 0, clicks);
  }
  bool key(Key k, Modifiers m = 0, Key physical = KeyUnknown, bool repeat = false) {
    platform::SurfaceEvent ev;
    ev.Kind = surface::KeyDown;
    ev.Key = k;
    ev.PhysicalKey = physical;
    ev.Mods = m;
    ev.Repeat = repeat;
    return send(ev);
  }
  void keyUp(Key k, Modifiers m = 0, Key physical = KeyUnknown) {
    platform::SurfaceEvent ev;
    ev.Kind = surface::KeyUp;
    ev.Key = k;
    ev.PhysicalKey = physical;
    ev.Mods = m;
    send(ev);
  }
  bool text(int kind, std::string s, int caret = 0) {
    platform::SurfaceEvent ev;
    ev.Kind = kind;
    ev.Text = std::move(s);
    ev.Caret = caret;
    return send(ev);
  }
  bool command(std::string name) { return text(surface::Command, std::move(name)); }
  bool commandEnabled(std::string name) { return text(surface::CommandQuery, std::move(name)); }
  void wheel(float x, float y, float dx, float dy, bool precise = false, Modifiers m = 0) {
    platform::SurfaceEvent ev = pointer(surface::Scroll, x, y, 0, 0, m);
    ev.DX = dx;
    ev.DY = dy;
    ev.Precise = precise;
    send(ev);
  }
  void windowKey(bool key) {
    platform::SurfaceEvent ev;
    ev.Kind = key ? surface::BecameKey : surface::ResignedKey;
    send(ev);
  }

  static platform::SurfaceEvent pointer(int kind, float x, float y, int button, int clicks, Modifiers m) {
    platform::SurfaceEvent ev;
    ev.Kind = kind;
    ev.X = x;
    ev.Y = y;
    ev.Button = button;
    ev.Clicks = clicks;
    ev.Mods = m;
    return ev;
  }

 private:
  static float along(const length& l, float parent) {
    if (l.u == unitPoints) return l.v;
    if (l.u == unitPercent) return parent * l.v / 100;
    return parent;
  }

  void place(node* n, float px, float py, float pw, float ph) {
    float ox = n->ls.inset[sideLeft].u == unitPoints ? n->ls.inset[sideLeft].v : 0;
    float oy = n->ls.inset[sideTop].u == unitPoints ? n->ls.inset[sideTop].v : 0;
    n->x = px + ox;
    n->y = py + oy;
    n->w = along(n->ls.width, pw);
    n->h = along(n->ls.height, ph);
    for (node* ch = n->first; ch; ch = ch->next) place(ch, n->x, n->y, n->w, n->h);
  }

  static Rect intersect(Rect a, Rect b) {
    float l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
    float r = std::min(a.X + a.W, b.X + b.W), bt = std::min(a.Y + a.H, b.Y + b.H);
    if (r <= l || bt <= t) return Rect{l, t, 0, 0};
    return Rect{l, t, r - l, bt - t};
  }

  void commit() {
    rt.hits.clear();
    rt.focusOrder.clear();
    rt.focusScopes.clear();
    rt.modal = 0;
    rt.groups.clear();
    commitElement(rt.c.root, Rect{0, 0, w, h}, false, focusScope{});
    rt.noteGroups();
  }

  void commitElement(node* n, Rect clip, bool hidden, focusScope scope) {
    state* s = n->st;
    state* parent = n->parent ? n->parent->st : nullptr;
    s->parent = n->parent ? n->parent->id : 0;
    s->flags = n->flags | (parent && parent->disabled() ? flagDisabled : 0);
    s->rtl = n->rtl();
    s->anchor = n->popover ? n->popover->id : 0;
    s->ignoreInput = n->ignoreInput || (parent && parent->ignoreInput);
    s->cursor = n->cursor;
    s->input = n->inputFn;
    s->caret = n->caret;
    s->takesText = n->takesText;
    s->noIME = n->noIME;
    s->textClient = n->textClient;
    s->track = n->track;
    Rect b{n->x, n->y, n->w, n->h};
    s->x = b.X;
    s->y = b.Y;
    s->w = b.W;
    s->h = b.H;
    Rect v = intersect(b, clip);
    s->vx = v.X;
    s->vy = v.Y;
    s->vw = v.W;
    s->vh = v.H;
    s->cx = b.X + n->ls.pad[sideLeft] + n->ls.border[sideLeft];
    s->cy = b.Y + n->ls.pad[sideTop] + n->ls.border[sideTop];
    s->cw = std::max(0.0f, b.W - n->ls.pad[sideLeft] - n->ls.pad[sideRight]);
    s->ch = std::max(0.0f, b.H - n->ls.pad[sideTop] - n->ls.pad[sideBottom]);
    s->clips = n->flags & (flagScrollX | flagScrollY | flagClipX | flagClipY);
    if (n->flags & (flagScrollX | flagScrollY)) {
      s->contentW = n->contentW;
      s->contentH = n->contentH;
      std::copy(n->barInset, n->barInset + 4, s->barInset);
      s->barWidth = 6;
      s->hideScrollbars = n->hideScrollbars;
      s->barsShown = !n->hideScrollbars;
    }
    if (n->flags & flagModal) {
      scope.modal = n->id;
      rt.modal = n->id;
    }
    if (n->popover) scope.anchor = n->popover->id;
    if (n->focusGroup && scope.group == 0) {
      scope.group = n->id;
      rt.groups[n->id] = groupInfo{n->focusGroup, n->rtl(), n->groupSelects, 0};
    }
    s->scope = scope.modal;
    bool invisible = (n->flags & (flagInvisible | flagInert)) || hidden || n->hidden;
    bool noInput = invisible || s->ignoreInput;
    if (noInput && rt.focused == n->id) rt.focused = 0;
    if (!(n->flags & flagPassThrough) && !noInput) rt.hits.push_back(hit{s, b, s->flags});
    if ((n->flags & flagFocusable) && !n->IsDisabled() && !noInput) {
      rt.focusOrder.push_back(n->id);
      rt.focusScopes.push_back(scope);
      if (scope.group != 0 && (n->role == roleRadio || n->role == roleTab) && n->checked == 2) {
        groupInfo& g = rt.groups[scope.group];
        if (g.checked == 0) g.checked = n->id;
      }
    }
    Rect inner = s->clips ? intersect(b, clip) : clip;
    if (s->clips) s->clipRect = inner;
    for (node* ch = n->first; ch; ch = ch->next) {
      if (!(ch->flags & flagAbsolute)) commitElement(ch, inner, invisible, scope);
    }
    for (node* ch = n->first; ch; ch = ch->next) {
      if (ch->flags & flagAbsolute) commitElement(ch, inner, invisible, scope);
    }
  }
};

}  // namespace vexa::ui::testing
