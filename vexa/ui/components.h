#pragma once

// The component constructors an application builds its window with, and the handles of the
// parts of composite controls. Each constructor does nothing outside a live frame; inside one
// it counts itself as an open builder call, so that value edits of controls built inside it
// are applied only once it closes, and turns the node it built into an Element.

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "base/format.h"
#include "vexa/ui/api.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"

namespace vexa::surface {
class WebView;
}

namespace vexa::ui {

// In line: every element's constructor ends here.
inline void engine::endBuild() {
  building = std::max(building - 1, 0);
  // Value edits of controls built so far are due now that this call is closed.
  if (seams.finalizeInputs) seams.finalizeInputs(false);
}

// The constructor rule: nothing outside a live frame; otherwise build as one open builder call.
template <class Build>
Element construct(const Context& ctx, Build&& build) {
  engine* rt = ctx.runtime();
  if (!rt) return Element();
  rt->building++;
  node* n = build(rt->c);
  rt->endBuild();
  return Element::of(n);
}

// A vertical flex box; Column is the same element.
Element Box(const Context& ctx);
Element Column(const Context& ctx);
// A horizontal flex box.
Element Row(const Context& ctx);
Element Text(const Context& ctx, std::string_view s);
template <class... Args>
Element Textf(const Context& ctx, std::string_view format, const Args&... args) {
  return construct(ctx, [&](context& c) {
    node* n = c.newElement(kindText);
    n->ls.text = base::Sprintf(format, args...);
    return n;
  });
}
// A form: a column whose fields' labels take the width of the widest, so that what follows
// them starts on one vertical line.
Element Form(const Context& ctx);
// A field of the form around it (or of none): a row of the label and a column holding what
// control builds, their first baselines on one line. The first element control builds is the
// field's control: the label names it, and Description and Error on the field put their texts
// under it and describe it with them.
Element Field(const Context& ctx, std::string_view label, const std::function<void()>& control);
// Scroll containers: vertical, horizontal (a row), both ways.
Element Scroll(const Context& ctx);
Element ScrollHorizontal(const Context& ctx);
Element ScrollBoth(const Context& ctx);
// An element showing a child web view.
Element WebView(const Context& ctx, vexa::surface::WebView* v);

// Parts records of composite controls are published in the engine's list for the pass that
// made them; a handle names one by its index.
template <class Record>
uint32_t publishParts(engine& rt, std::shared_ptr<Record> record) {
  rt.parts.emplace_back(std::move(record));
  return static_cast<uint32_t>(rt.parts.size() - 1);
}

// The record a handle names, or null when the handle's element is gone or the index is past
// this pass's list. An index naming a record of another kind is misuse and stops the program.
template <class Record>
Record* resolveParts(Element key, uint32_t part) {
  node* n = key.resolve();
  if (!n || !n->c || !n->c->rt) return nullptr;
  engine& rt = *n->c->rt;
  if (part >= rt.parts.size()) return nullptr;
  auto* r = std::any_cast<std::shared_ptr<Record>>(&rt.parts[part]);
  if (!r) fail("ui: a parts handle names parts of another kind");
  return r->get();
}

// A parts handle: the element of the record's key node and the record's index. Records must
// carry their build context (`c`) and key node (`key`).
template <class Record>
struct partsHandle {
  Element key;
  uint32_t part = 0;

  static partsHandle wrap(std::shared_ptr<Record> record) {
    if (!record || !record->c || !record->c->rt) return {};
    partsHandle h;
    h.part = publishParts(*record->c->rt, record);
    h.key = Element::of(record->key);
    return h;
  }
  Record* resolve() const { return resolveParts<Record>(key, part); }
  // Runs a builder of the record under the constructor rule.
  template <class Build>
  Element build(Build&& b) const {
    Record* r = resolve();
    if (!r) return Element();
    engine& rt = *r->c->rt;
    rt.building++;
    node* n = b(*r);
    rt.endBuild();
    return Element::of(n);
  }
};

}  // namespace vexa::ui
