#pragma once

// Element locals and typed drag values. A local keeps a typed value per element and key for
// as long as the element is built; a value of another type under the same key replaces it.
// Drop and DragOver let an element read, by type, a value dragged over it or dropped on it.

#include <any>
#include <memory>
#include <typeinfo>
#include <utility>

#include "vexa/ui/api.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

bool sameKey(const ElementKey& a, const ElementKey& b);

template <class T, class Init>
T& coreLocal(node* e, const ElementKey& key, Init&& init) {
  state* st = e->st;
  for (auto& le : st->locals) {
    if (!sameKey(le->key.view(), key)) continue;
    if (auto* p = std::any_cast<std::shared_ptr<T>>(&le->value)) return **p;
    le->value = std::make_shared<T>(init());
    return **std::any_cast<std::shared_ptr<T>>(&le->value);
  }
  auto le = std::make_unique<localEntry>();
  le->key.assign(key);
  le->value = std::make_shared<T>(init());
  T& v = **std::any_cast<std::shared_ptr<T>>(&le->value);
  st->locals.push_back(std::move(le));
  return v;
}

// Null when e names no element of the running build.
template <class T, class Init>
T* Local(Element e, const ElementKey& key, Init&& init) {
  if (!e.Valid()) return nullptr;
  node* n = e.resolve();
  if (!n || !n->st) return nullptr;
  return &coreLocal<T>(n, key, std::forward<Init>(init));
}

namespace dropdetail {

template <class T>
void markTarget(node* n) {
  n->flags |= flagValueDrop;
  n->st->takeDrops().accepts = [](const std::any& v) { return v.type() == typeid(T); };
}

template <class T>
std::pair<T, bool> typed(const std::any& v) {
  if (const T* p = std::any_cast<T>(&v)) return {*p, true};
  return {T{}, false};
}

inline node* target(Element e) {
  if (!e.Valid()) return nullptr;
  node* n = e.resolve();
  return n && n->st ? n : nullptr;
}

}  // namespace dropdetail

// The value of type T dropped on the element in this pass.
template <class T>
std::pair<T, bool> Drop(Element e) {
  node* n = dropdetail::target(e);
  if (!n) return {T{}, false};
  dropdetail::markTarget<T>(n);
  state* st = n->st;
  const dropRecord& d = st->dropsOf();
  if (!d.hasDropped) return {T{}, false};
  auto got = dropdetail::typed<T>(d.droppedValue);
  if (got.second) n->c->rt->consumed = true;
  return got;
}

// The value of type T being dragged over the element.
template <class T>
std::pair<T, bool> DragOver(Element e) {
  node* n = dropdetail::target(e);
  if (!n) return {T{}, false};
  dropdetail::markTarget<T>(n);
  engine* rt = n->c->rt;
  if (rt->incoming && rt->dataOver == n->id) return dropdetail::typed<T>(rt->incoming->Local);
  if (rt->drag && !rt->drag->canceled && rt->drag->over == n->id) return dropdetail::typed<T>(rt->drag->value);
  return {T{}, false};
}

}  // namespace vexa::ui
