#pragma once

// Focus bound to an application value: each element bound to a field with a value takes focus
// when the field holds that value, and focus moving by the user writes the field.

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "vexa/ui/api.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

// One bound field of a window, whatever its type.
struct focusField {
  virtual ~focusField() = default;
  virtual const std::type_info& type() const = 0;
  // The members of this pass empty at every pass start.
  virtual void beginPass() = 0;
  // After the frame's last pass the members become the committed ones.
  virtual void commitMembers() = 0;
  virtual void apply(engine& rt) = 0;
};

template <class T>
struct focusFieldOf final : focusField {
  struct member {
    T value;
    Element element;
    uint64_t id = 0;
  };

  T* field = nullptr;
  T zero{};
  T last{};
  T wanted{};
  bool pending = false;
  std::vector<member> members, committed;

  const std::type_info& type() const override { return typeid(T); }
  void beginPass() override { members.clear(); }
  void commitMembers() override { committed = members; }

  // The member that holds focus: the focused element, else its nearest ancestor among them.
  const member* holder(engine& rt, const std::vector<member>& list) const {
    for (uint64_t id = rt.focused; id != 0;) {
      for (const member& m : list) {
        if (m.id == id) return &m;
      }
      state* st = rt.stateOf(id);
      if (!st) break;
      id = st->parent;
    }
    return nullptr;
  }

  void apply(engine& rt) override {
    if (!(*field == last)) {
      // The application changed the field.
      wanted = last = *field;
      pending = !(wanted == zero);
      if (wanted == zero) {
        const member* m = holder(rt, committed);
        if (m && !(m->value == zero)) {
          rt.setFocused(0, false);
          rt.consumed = true;
        }
      }
    }
    if (pending) {
      for (const member& m : members) {
        if (!(m.value == wanted)) continue;
        node* n = m.element.resolve();
        if (n && !n->IsDisabled()) {
          if (rt.focused != n->id) {
            rt.setFocused(n->id, rt.focusVisible);
            rt.consumed = true;
          }
          pending = false;
        }
        break;
      }
      if (pending) return;
    }
    const member* m = holder(rt, members);
    T actual = m ? m->value : zero;
    if (actual == zero && !(wanted == zero)) {
      bool built = false;
      for (const member& mm : members) built = built || mm.value == wanted;
      if (!built) {
        pending = true;
        return;
      }
    }
    if (actual == last) return;
    *field = actual;
    last = wanted = actual;
    rt.consumed = true;
  }
};

template <class T>
Element Element::FocusBind(T* field, const T& value) const {
  node* n = resolve();
  if (!n) return Element();
  if (!field) fail("ui: FocusBind needs a non-nil pointer to a comparable value");
  engine& rt = *n->c->rt;
  focusField* rec = nullptr;
  for (auto& [key, f] : rt.focusFields) {
    if (key == field) rec = f.get();
  }
  if (rec && rec->type() != typeid(T)) fail("ui: FocusBind value must match the field type");
  if (!rec) {
    auto made = std::make_unique<focusFieldOf<T>>();
    made->field = field;
    made->last = made->wanted = *field;
    made->pending = !(*field == made->zero);
    rec = made.get();
    rt.focusFields.emplace_back(field, std::move(made));
  }
  auto* f = static_cast<focusFieldOf<T>*>(rec);
  for (const auto& m : f->members) {
    if (m.value == value) fail("ui: FocusBind value bound twice in one window");
  }
  n->Focusable();
  f->members.push_back({value, *this, n->id});
  return *this;
}

}  // namespace vexa::ui
