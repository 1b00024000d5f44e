// Value inputs and after-input actions: registration, the due rule, notices, and the value
// behaviours of toggles and sliders.

#include "vexa/ui/bind.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>


namespace vexa::ui {

namespace {

// Empties the record on its first use in a new epoch and leaves it alone afterwards, so entries
// registered earlier in the same pass survive. inputOf must be zeroed along with inputs, or its
// old positions would point into a list that no longer holds them.
void startPass(engine& rt, controlsRecord& r) {
  if (r.epoch == rt.epoch) return;
  r.epoch = rt.epoch;
  r.inputs.clear();
  r.afterInputs.clear();
  r.inputAt = r.afterInputAt = 0;
  r.waitingInputs.clear();
  r.waitingActions.clear();
  std::fill(r.inputOf.begin(), r.inputOf.end(), 0);
}

// An entry carries the call depth at which it was registered and is due once the current depth has
// dropped below it. One registered at depth 2 is due at depth 1, while one from depth 1 waits for
// 0; depth 0 has no call to wait for.
bool due(const engine& rt, int32_t b, bool all) { return all || b == 0 || rt.building < b; }

// Turns notices parked outside a frame into real ones before running the behaviour. A parked
// submit is dropped when the control is no longer live; a parked change is raised either way.
void applyInput(valueInput& in) {
  node* n = in.n;
  if (!in.fn) return;
  state* st = n->st;
  if (st && st->pendingSubmit) {
    st->pendingSubmit = false;
    if (live(n)) raiseSubmit(st);
  }
  if (st && st->pendingChange) {
    st->pendingChange = false;
    raiseChange(st);
  }
  // The behaviour may register more entries; keep a copy of the function.
  auto fn = in.fn;
  // A registration made in here can reallocate the list that holds in, so in must not be used
  // after this call.
  fn(n);
}

// Takes an index and copies the function because an action may register further actions and move
// the list. Actions of a disabled or stateless node are dropped.
void runAction(controlsRecord& r, size_t i) {
  node* n = r.afterInputs[i].n;
  if (!n || !live(n)) return;
  auto fn = r.afterInputs[i].fn;
  if (fn) fn();
}

}  // namespace

// Access to the record goes through here so that it exists and belongs to the current pass. A
// finalizeInputs hook that is already set is kept.
controlsRecord& controlsOf(engine& rt) {
  if (!rt.controls) {
    rt.controls = std::make_shared<controlsRecord>();
    if (!rt.seams.finalizeInputs) rt.seams.finalizeInputs = [&rt](bool all) { finalizeInputs(rt, all); };
  }
  controlsRecord& r = *rt.controls;
  startPass(rt, r);
  return r;
}

bool live(const node* n) {
  if (!n || !n->c || !n->c->rt || n->c->rt->closed || !n->st) return false;
  if (n->IsDisabled()) return false;
  return !(n->st->flags & flagDisabled);
}

// Inside a frame, or without a runtime, the change is marked at once, and a runtime also queues
// its notice. Outside a frame it is parked in pendingChange until the element's value input is
// next applied.
void raiseChange(state* st) {
  engine* rt = st->rt;
  if (!rt || rt->inFrame) {
    st->changed = true;
    st->changeDelivered = false;
    if (rt) rt->queueNotice(st);
    return;
  }
  st->pendingChange = true;
}

void raiseSubmit(state* st) {
  engine* rt = st->rt;
  if (!rt || rt->inFrame) {
    st->submitted = true;
    st->submitDelivered = false;
    if (rt) rt->queueNotice(st);
    return;
  }
  st->pendingSubmit = true;
}

// The depth must drop first: an entry registered at depth 1 becomes due only when building is 0.
void endCall(engine& rt) {
  if (rt.building > 0) rt.building--;
  if (rt.seams.finalizeInputs) rt.seams.finalizeInputs(false);
}

node* nodeIn(engine& rt, Element e) {
  if (!e.Valid()) return nullptr;
  node* n = e.resolve();
  return n && n->c && n->c->rt == &rt ? n : nullptr;
}

void registerInput(node* n, std::function<void(node*)> fn) {
  if (!n || !n->c || !n->c->rt) return;
  engine& rt = *n->c->rt;
  controlsRecord& r = controlsOf(rt);
  size_t slot = static_cast<size_t>(std::max(n->serial, 0));
  if (r.inputOf.size() <= slot) r.inputOf.resize(slot + 1, 0);
  // inputOf holds positions plus one, so 0 means none. The node is compared too, since negative
  // serials share slot 0. A replaced behaviour keeps its place and its depth.
  if (int32_t at = r.inputOf[slot]; at > 0 && r.inputs[static_cast<size_t>(at - 1)].n == n) {
    r.inputs[static_cast<size_t>(at - 1)].fn = std::move(fn);
    return;
  }
  r.inputs.push_back(valueInput{n, rt.building, std::move(fn)});
  r.inputOf[slot] = static_cast<int32_t>(r.inputs.size());
}

void afterInput(node* n, std::function<void()> fn) {
  if (!n || !n->c || !n->c->rt) return;
  engine& rt = *n->c->rt;
  controlsOf(rt).afterInputs.push_back(inputAction{n, std::move(fn), rt.building});
}

namespace {

// Waiting entries go before new ones, and inputs before actions, so actions see the written
// values. While applying is set, a nested finalizeInputs returns at once; the guard clears it also
// when a behaviour throws.
[[gnu::noinline]] void applyQueued(engine& rt, controlsRecord& r, bool all) {
  r.applying = true;
  struct guard {
    controlsRecord& r;
    ~guard() { r.applying = false; }
  } g{r};

  size_t keep = 0;
  // Compacts in place: keep never passes k, so no unread index is overwritten.
  for (size_t k = 0; k < r.waitingInputs.size(); k++) {
    size_t i = r.waitingInputs[k];
    if (due(rt, r.inputs[i].building, all)) {
      applyInput(r.inputs[i]);
    } else {
      r.waitingInputs[keep++] = i;
    }
  }
  r.waitingInputs.resize(keep);
  // The size is read again on each turn, so inputs registered by a running behaviour are picked up
  // in this same loop.
  while (r.inputAt < r.inputs.size()) {
    size_t i = r.inputAt++;
    if (due(rt, r.inputs[i].building, all)) applyInput(r.inputs[i]);
    else r.waitingInputs.push_back(i);
  }
  keep = 0;
  for (size_t k = 0; k < r.waitingActions.size(); k++) {
    size_t i = r.waitingActions[k];
    if (due(rt, r.afterInputs[i].building, all)) runAction(r, i);
    else r.waitingActions[keep++] = i;
  }
  r.waitingActions.resize(keep);
  while (r.afterInputAt < r.afterInputs.size()) {
    size_t i = r.afterInputAt++;
    if (due(rt, r.afterInputs[i].building, all)) runAction(r, i);
    else r.waitingActions.push_back(i);
  }
  if (!rt.notices.empty()) rt.consumed = true;
}

}  // namespace

void finalizeInputs(engine& rt, bool all) {
  // Every element's constructor ends here and most find nothing queued: this pass's record
  // is read without the call, and the work is out of line.
  controlsRecord* r = rt.controls.get();
  // A record left from an earlier pass has to be reset first, or its old counters would be taken
  // for this pass's queue.
  if (!r || r->epoch != rt.epoch) r = &controlsOf(rt);
  if (r->applying) return;
  if (r->waitingInputs.empty() && r->inputAt == r->inputs.size() && r->waitingActions.empty() &&
      r->afterInputAt == r->afterInputs.size()) {
    if (!rt.notices.empty()) rt.consumed = true;
    return;
  }
  applyQueued(rt, *r, all);
}

Element SetChanged(Element e) {
  if (!e.Valid()) return e;
  node* n = e.resolve();
  if (!n || !n->c || !n->c->rt || !n->st || n->c->rt->closed) return e;
  raiseChange(n->st);
  return e;
}

void toggleInput(node* n) {
  if (!live(n)) return;
  bool* v = binding<bool*>(n);
  if (!v || !n->c->rt->clicked(n)) return;
  *v = !*v;
  raiseChange(n->st);
}

sliderSettings& sliderSettingsOf(node* n) {
  return coreLocal<sliderSettings>(n, ElementKey("vexa.slider"), [] { return sliderSettings{}; });
}

// Applies a drag first and then at most one key, which starts from the value the drag left. Both
// read the shown settings, and a step set there wins over the one in the binding.
void sliderInput(node* n) {
  if (!live(n)) return;
  engine& rt = *n->c->rt;
  state* st = n->st;
  const sliderValue& b = binding<sliderValue>(n);
  if (!b.value) return;
  const sliderSettings& set = sliderSettingsOf(n);
  double step = set.shown.step > 0 ? set.shown.step : b.step;
  auto store = [&](double v) {
    if (v == *b.value) return;
    *b.value = v;
    raiseChange(st);
    rt.consumed = true;
  };

  if (st->pressed) {
    // The pointer is brought into the element's own coordinates. If the transform cannot be
    // inverted, the element's corner stands in for it.
    auto [inv, ok] = st->world.Inverse();
    Point p = ok ? inv.Map(rt.pointerX, rt.pointerY) : Point{st->x, st->y};
    float t = -1;
    // Vertical sliders grow upwards and right-to-left ones leftwards, hence the 1 - t. On a track
    // 400 wide a pointer 100 from its left edge gives 0.25, or 0.75 right to left.
    if (set.shown.vertical) {
      if (st->ch > 0) t = 1 - (p.Y - st->cy) / st->ch;
    } else if (st->cw > 0) {
      t = (p.X - st->cx) / st->cw;
      if (n->rtl()) t = 1 - t;
    }
    bool usable = set.shown.vertical ? st->ch > 0 : st->cw > 0;
    if (usable) {
      t = std::clamp(t, 0.0f, 1.0f);
      double v = b.lo + (b.hi - b.lo) * static_cast<double>(t);
      // std::clamp requires ordered bounds, which the max provides even when hi is below lo.
      v = std::clamp(v, b.lo, std::max(b.lo, b.hi));
      store(snap(v, b.lo, b.hi, step));
    }
  }

  // This fallback comes after the drag on purpose: without a step dragging stays continuous, while
  // keys move by a hundredth. For 0 to 1 that is 0.01, with pages of 0.1; a step of 0.25 makes the
  // page 0.25 as well.
  if (step <= 0) step = (b.hi - b.lo) / 100;
  Key back = KeyLeft, forth = KeyRight;
  if (!set.shown.vertical && n->rtl()) std::swap(back, forth);
  double cur = *b.value, page = std::max(step, (b.hi - b.lo) / 10);
  double v;
  auto key = [&](Key k) { return rt.shortcut(n, 0, k); };
  if (key(back) || key(KeyDown)) v = cur - step;
  else if (key(forth) || key(KeyUp)) v = cur + step;
  else if (key(KeyPageDown)) v = cur - page;
  else if (key(KeyPageUp)) v = cur + page;
  else if (key(KeyHome)) v = b.lo;
  else if (key(KeyEnd)) v = b.hi;
  else return;
  v = std::max(std::min(v, b.hi), b.lo);
  store(snap(v, b.lo, b.hi, step));
}

// Counts from the shortest scientific form: 0.25 is 2.5e-01, so 1 mantissa digit minus -1 gives 2;
// 1500 is 1.5e+03, so 1 - 3 is raised to 0. Infinity and NaN have no exponent and give 0.
int decimals(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = s.find('e');
  if (e == std::string_view::npos) return 0;
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  std::string_view mant = s.substr(0, e);
  size_t dot = mant.find('.');
  int d = dot == std::string_view::npos ? -exp : static_cast<int>(mant.size() - dot - 1) - exp;
  return std::max(d, 0);
}

double snap(double v, double lo, double hi, double step) {
  if (step <= 0) return v;
  double r = lo + step * std::round((v - lo) / step);
  // Rounding can pass the top: for 1 in 0 to 1 with step 0.4, 2.5 rounds to 3 and gives 1.2, so
  // one step back yields 0.8.
  if (r > hi) r -= step;
  // Printing with just the digits that step and lo need and parsing the text again removes noise:
  // 3 * 0.1 is 0.30000000000000004 and comes back as 0.3.
  int d = std::max(decimals(step), decimals(lo));
  if (d >= 15) return r;
  char buf[512];
  int len = std::snprintf(buf, sizeof buf, "%.*f", d, r);
  if (len <= 0 || static_cast<size_t>(len) >= sizeof buf) return r;
  double back = 0;
  auto res = std::from_chars(buf, buf + len, back);
  // Text that does not parse to its end, as with a locale that prints a decimal comma, leaves the
  // unpolished value.
  if (res.ec != std::errc() || res.ptr != buf + len) return r;
  return back;
}

}  // namespace vexa::ui
