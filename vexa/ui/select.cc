// The select base: its trigger with the keys and clicks that open, move and choose, the popup,
// the items, and the parts registry of composite controls.

#include "vexa/ui/select.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "vexa/ui/bases.h"
#include "vexa/ui/bind.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

// There is no general definition, so a value type without its own name below does not link.
// partsAt compares these names and prints them on a mismatch.
template <class T>
std::string_view kindName();
template <>
std::string_view kindName<int>() {
  return "SelectParts[int]";
}
template <>
std::string_view kindName<float>() {
  return "SelectParts[float32]";
}
template <>
std::string_view kindName<std::string>() {
  return "SelectParts[string]";
}
template <>
std::string_view kindName<int64_t>() {
  return "SelectParts[int64]";
}

Point pointerOf(const engine& rt) { return Point{rt.pointerX, rt.pointerY}; }

}  // namespace

uint32_t publishParts(engine& rt, std::shared_ptr<partsRecord> r) {
  rt.parts.emplace_back(std::move(r));
  return static_cast<uint32_t>(rt.parts.size() - 1);
}

uint32_t publishParts(engine& rt, partsRecord* r) {
  rt.parts.emplace_back(r);
  return static_cast<uint32_t>(rt.parts.size() - 1);
}

// A handle is checked in order: its element must still resolve, its index must lie in the engine's
// list, and the record there must be of the wanted kind. The first two failures return null, the
// last calls fail, so a caller may downcast what it gets back.
partsRecord* partsAt(Element key, uint32_t part, std::string_view want) {
  if (!key.Valid()) return nullptr;
  node* n = key.resolve();
  if (!n || !n->c || !n->c->rt) return nullptr;
  engine& rt = *n->c->rt;
  if (part >= rt.parts.size()) return nullptr;
  const std::any& a = rt.parts[part];
  partsRecord* r = nullptr;
  if (auto* const* kept = std::any_cast<partsRecord*>(&a)) r = *kept;
  else if (auto* shared = std::any_cast<std::shared_ptr<partsRecord>>(&a)) r = shared->get();
  std::string_view got = r ? r->kind() : std::string_view(a.type().name());
  if (got != want) fail("ui: a " + std::string(want) + " handle names the parts of a " + std::string(got));
  return r;
}

std::string valueText(const std::string& v) { return v; }
std::string valueText(int v) { return std::to_string(v); }
std::string valueText(int64_t v) { return std::to_string(v); }

// The shortest scientific form is made first, to learn the decimal exponent. Exponents from -4 to
// 20 are then printed as plain digits, others as mantissa and exponent: 0.3 is 3e-01 and gives
// 0.3, while 1e-5 has exponent -5 and gives 1e-05.
std::string valueText(float v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  size_t e = sci.find('e');
  int exp = std::atoi(sci.c_str() + e + 1);
  if (exp < -4 || exp >= 21) {
    // Mantissa, then the exponent with a sign and at least two digits.
    std::string mant = sci.substr(0, e);
    int a = std::abs(exp);
    std::string digits = (a < 10 ? "0" : "") + std::to_string(a);
    return mant + "e" + (exp < 0 ? "-" : "+") + digits;
  }
  res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

template <class T>
std::string_view selectParts<T>::kind() const {
  return kindName<T>();
}

template <class T>
void selectParts<T>::choose(const T& v) {
  // Choosing the value already selected raises no change notice but still closes the popup.
  if (!(v == *selected)) {
    *selected = v;
    raiseChange(Trigger->st);
  }
  open = false;
  c->rt->consumed = true;
}

template <class T>
node* selectParts<T>::popup(const std::function<void(node* panel)>& fn) {
  float width = Trigger->st ? Trigger->st->w : 0;
  return popover(*c, Trigger, &open, true, [&](node* panel) {
    panel->MinWidth(width);
    next.clear();
    if (fn) fn(panel);
    // values is replaced only when the panel is built, after fn has offered everything, so the
    // trigger's keys work on a complete list.
    values.assign(next.begin(), next.end());
  });
}

template <class T>
node* selectParts<T>::item(const T& v) {
  engine& rt = *c->rt;
  int k = static_cast<int>(next.size());
  next.push_back(v);
  node* row = coreRow(*c);
  row->flags |= flagClickable | flagHover;
  // An opening leaves highlight at -1, and the first item equal to the selected value takes it:
  // with 30 selected among 10, 20, 30 it becomes 2. Without an equal item it stays -1.
  if (highlight < 0 && v == *selected) highlight = k;
  // Hovering counts only once the pointer has left the recorded position. Otherwise a popup
  // opening under a resting pointer would take the highlight, and a pointer left on the list would
  // override the arrow keys.
  if (rt.hovered(row) && !(pointerOf(rt) == pointer)) {
    pointer = pointerOf(rt);
    if (highlight != k) {
      highlight = k;
      rt.consumed = true;
    }
  }
  row->setRare().highlighted = k == highlight;
  // A highlighted value is queued for scrolling into view once, not again in each pass that finds
  // it still highlighted.
  if (row->rare().highlighted && (!shows || !(shown == v))) {
    shown = v;
    shows = true;
    c->reveal.push_back(row);
  }
  row->checked = v == *selected ? 2 : 1;
  selectParts<T>* self = this;
  // v is captured by copy because the action runs after item has returned, when the caller's value
  // may be gone.
  afterInput(row, [self, row, v, &rt] {
    if (rt.clicked(row)) self->choose(v);
  });
  return row;
}

template <class T>
void selectParts<T>::highlightValue(const T& v) {
  for (size_t i = 0; i < values.size(); i++) {
    if (!(values[i] == v)) continue;
    if (static_cast<int>(i) != highlight) {
      highlight = static_cast<int>(i);
      c->rt->consumed = true;
    }
    return;
  }
}

template <class T>
selectParts<T>* coreSelectBase(context& c, T* selected) {
  node* t = coreButtonBase(c);
  t->widget.assign("Select");
  t->role = widgetRole::select;
  t->setMore().accValue = valueText(*selected);
  auto& s = coreLocal<selectParts<T>>(t, ElementKey("vexa.select"), [] { return selectParts<T>{}; });
  s.Trigger = t;
  s.c = &c;
  s.selected = selected;
  s.next.clear();
  // The record outlives the pass, so the action holds its address alone and fits the
  // function's own storage.
  selectParts<T>* p = &s;
  afterInput(t, [p] {
    engine& rt = *p->c->rt;
    node* t = p->Trigger;
    // Opening forgets the old highlight and reveal, so item starts again at the selected value,
    // and records where the pointer rests so that only a later move counts as hovering.
    auto openNow = [&] {
      p->open = true;
      p->highlight = -1;
      p->shows = false;
      p->pointer = pointerOf(rt);
      rt.consumed = true;
    };
    if (rt.clicked(t)) {
      // openNow sets open, so the earlier state is saved first to make the click a toggle.
      bool was = p->open;
      openNow();
      p->open = !was;
    }
    auto key = [&](Key k) { return rt.shortcut(t, 0, k); };
    int n = static_cast<int>(p->values.size());
    if (p->open && n > 0) {
      int& h = p->highlight;
      bool down = key(KeyDown), up = key(KeyUp), home = key(KeyHome), end = key(KeyEnd);
      bool enter = key(KeyEnter), space = key(KeySpace);
      if (down) {
        // Without a highlight h is -1 and Down gives 0. The upper limit also pulls in a highlight
        // left past the end by a shorter list: h of 4 with n of 2 becomes 1.
        h = std::max(0, std::min(n - 1, h + 1));
        rt.consumed = true;
      } else if (up) {
        h = std::max(0, std::min(n - 1, h - 1));
        rt.consumed = true;
      } else if (home) {
        h = 0;
        rt.consumed = true;
      } else if (end) {
        h = n - 1;
        rt.consumed = true;
      } else if ((enter || space) && h >= 0 && h < n) {
        // Reached only with h inside the list, so Enter and Space do nothing when no item is
        // highlighted.
        p->choose(p->values[static_cast<size_t>(h)]);
      }
    } else if (!p->open) {
      bool down = key(KeyDown), up = key(KeyUp);
      if (down || up) openNow();
    }
  });
  t->setRare().expanded = s.open;
  return p;
}

template <class T>
selectParts<T>* SelectParts<T>::resolve() const {
  return static_cast<selectParts<T>*>(partsAt(Trigger, part, kindName<T>()));
}

template <class T>
Element SelectParts<T>::Popup(const std::function<void(Element panel)>& fn) const {
  return partsCall(resolve(), [&](selectParts<T>& p) {
    return p.popup([&](node* pn) {
      if (fn) fn(Element::of(pn));
    });
  });
}

template <class T>
bool SelectParts<T>::Open() const {
  selectParts<T>* p = resolve();
  return p && p->open;
}

template <class T>
Element SelectParts<T>::Item(const T& value) const {
  return partsCall(resolve(), [&](selectParts<T>& p) { return p.item(value); });
}

template <class T>
void SelectParts<T>::Highlight(const T& value) const {
  if (selectParts<T>* p = resolve()) p->highlightValue(value);
}

template <class T>
SelectParts<T> SelectBase(const Context& ctx, T* selected) {
  engine* rt = ctx.runtime();
  // A zero handle has no valid trigger, so its methods find no record and do nothing.
  if (!rt || !selected) return {};
  rt->building++;
  selectParts<T>* p = coreSelectBase<T>(rt->c, selected);
  endCall(*rt);
  SelectParts<T> h;
  h.Trigger = Element::of(p->Trigger);
  h.part = publishParts(*rt, static_cast<partsRecord*>(p));
  return h;
}

// The template bodies live in this file, so other files can use only the types instantiated here.
// A new type also needs a kindName and a valueText overload.
template struct selectParts<int>;
template struct selectParts<float>;
template struct selectParts<std::string>;
template class SelectParts<int>;
template class SelectParts<float>;
template class SelectParts<std::string>;
template SelectParts<int> SelectBase(const Context&, int*);
template SelectParts<float> SelectBase(const Context&, float*);
template SelectParts<std::string> SelectBase(const Context&, std::string*);
template struct selectParts<int64_t>;
template class SelectParts<int64_t>;
template SelectParts<int64_t> SelectBase(const Context&, int64_t*);

}  // namespace vexa::ui
