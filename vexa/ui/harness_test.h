#pragma once

// A headless window for driving the engine in tests and benchmarks: a fake host that records
// what the engine asks of it, a fake clock, scripted surface events, and a frame driver that
// runs a full frame's steps in the frame loop's order (keys, build passes, layout, commit,
// pruning, key settling, cursor, replay of held events). Of painting it does only what
// routing reads: which scroll bars show.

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

  bool occ = false;
  void requestFrame() override { frameRequests++; }
  void invalidate() override { invalidations++; }
  bool occluded() override { return occ; }
  std::string locale() override { return localeTag; }
  bool rightToLeft() override { return rtl; }
  bool isDark() override { return dark; }
  platform::Preferences preferences() override { return prefs; }
  void escape() override { escapes++; }
  void startDrag() override { windowDrags++; }
  void titleBarDoubleClicked() override { titleDoubleClicks++; }
  void setTextInput(const TextInputState& s) override { textInputs.push_back(s); }
  int keyboardTaken = 0;
  void takeKeyboard() override { keyboardTaken++; }
  std::vector<Cursor> cursors;
  void setCursor(Cursor c) override { cursors.push_back(c); }
  std::vector<std::string> opened;
  std::function<void(std::optional<base::Error>)> openDone;
  void openURL(std::string_view url, std::function<void(std::optional<base::Error>)> done) override {
    opened.emplace_back(url);
    openDone = std::move(done);
  }
  std::vector<platform::Menu> menus;
  std::vector<Point> menuPoints;
  std::function<void(int64_t)> menuChosen;
  // When set, also shows the menu (on a real desktop).
  std::function<void(const platform::Menu&, float, float)> showMenu;
  void popupMenu(const platform::Menu& m, float x, float y, std::function<void(int64_t)> chosen) override {
    menus.push_back(m);
    menuPoints.push_back(Point{x, y});
    menuChosen = std::move(chosen);
    if (showMenu) showMenu(m, x, y);
  }
  // The application menu asked of the platform: by key or not, each time.
  std::vector<bool> appMenuOpens;
  void openAppMenu(bool byKey) override { appMenuOpens.push_back(byKey); }
  // Keyboard focus handed into web views: the view and whether from its end.
  std::vector<std::pair<vexa::surface::WebView*, bool>> tabbedInto;
  void tabIntoWebView(vexa::surface::WebView* v, bool back) override { tabbedInto.emplace_back(v, back); }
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

// A box placed by its Left and Top insets against its parent, as wide and tall as the parent's
// padding box unless sized (an out-of-flow element filling its parent).
inline Element Box(Context& ctx) {
  node* n = ctx.runtime()->c.newElement(kindBox);
  n->Absolute().Fill().Left(0).Top(0);
  return Element::of(n);
}
// An element in the parent's flex flow.
inline Element Flex(Context& ctx) { return Element::of(ctx.runtime()->c.newElement(kindBox)); }
inline Element TextElement(Context& ctx) { return Element::of(ctx.runtime()->c.newElement(kindText)); }
inline Element Text(Context& ctx, std::string_view s) {
  node* n = ctx.runtime()->c.newElement(kindText);
  n->ls.text.assign(s);
  return Element::of(n);
}

// Role values the commit reads for radio groups and tabs.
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
  // Paints the committed tree in place of the stand-in record of which bars show.
  std::function<void()> paint;
  // Time spent building, laying out and committing, summed over frames.
  std::chrono::nanoseconds built{}, laidOut{}, committed{};

  // One full frame.
  void frame() {
    auto t0 = std::chrono::steady_clock::now();
    rt.inFrame = true;
    rt.frame++;
    rt.input = false;
    rt.wholeAsked = false;
    rt.focusRead = false;
    rt.animating = false;
    base::MonoTime t = rt.now();
    rt.gen = rt.text->generation();
    rt.routeKeys();
    rt.keyActs = false;
    rt.glideWheels(t);
    if (rt.listDrag) rt.listDrag();
    passes = 0;
    for (int p = 0; p < 3; p++) {
      rt.pass = p;
      rt.consumed = false;
      rt.nextRegs.clear();
      rt.kept.clear();
      rt.c.reset(t, w, h);
      rt.view(rt.publicCtx);
      if (rt.hooks.buildToasts) rt.hooks.buildToasts(rt.c);
      if (rt.c.overlay) rt.c.root->add(rt.c.overlay);
      if (rt.seams.finalizeInputs) rt.seams.finalizeInputs(true);
      for (state* s : rt.typedInputs) s->typing = false;
      rt.typedInputs.clear();
      rt.runNoticeActions();
      rt.applyFocusRequests();
      rt.runActions();
      if (rt.hooks.resolveMenu) rt.hooks.resolveMenu();
      rt.endPass();
      passes++;
      if (!rt.consumed && !rt.zoomChanged) break;
    }
    auto t1 = std::chrono::steady_clock::now();
    rt.layoutTree(rt.c.root, w, h);
    auto t2 = std::chrono::steady_clock::now();
    rt.commit(rt.c.root, w, h);
    auto t3 = std::chrono::steady_clock::now();
    built += t1 - t0;
    laidOut += t2 - t1;
    committed += t3 - t2;
    if (paint) paint();
    else showBars(rt.c.root);
    rt.handKeyboard();
    for (auto& f : rt.focusFields) f.second->commitMembers();
    rt.prune();
    rt.settleKeys();
    std::swap(rt.regs, rt.nextRegs);
    rt.updateTextInput();
    rt.updateCursor();
    if (!rt.keys.empty() || !rt.retried.empty()) rt.changed();
    rt.rehover();
    if (rt.hooks.showMenu) rt.hooks.showMenu();
    rt.c.finish(false);
    rt.inFrame = false;
    rt.replayBehind(false);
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
  // The painter's record of which scroll containers show their bars.
  void showBars(node* n) {
    if (n->flags & (flagScrollX | flagScrollY)) n->st->barsShown = !n->hideScrollbars;
    for (node* c = n->first; c; c = c->next) showBars(c);
  }
};

}  // namespace vexa::ui::testing
