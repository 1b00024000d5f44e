// Focus scopes: every focusable element belongs to the modal it lies in, the anchor of the
// popover it lies in and the group it lies in. A modal confines focus to itself; the fields of
// a popover follow their anchor in the Tab order wherever the popover was declared.

#include <algorithm>

#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

constexpr int maxOutsideHops = 1000;
constexpr uint32_t none = UINT32_MAX;

}  // namespace

focusScope engine::enterScope(node* e) {
  focusScope saved = commitScope;
  bool modalHere = (e->flags & flagModal) && !commitHidden;
  if (modalHere) {
    commitScope = focusScope{e->id, 0, 0};
    modal = e->id;
    modalLayer = 0;
    for (const node* n = e; n; n = n->parent) {
      if (n->parent && n->parent->id == overlayID) modalLayer = n->id;
    }
  }
  if (node* a = e->rare().popover) {
    // A modal popover keeps its own scope; others join their anchor's.
    uint64_t m = modalHere ? e->id : (a->st ? a->st->scope : 0);
    commitScope = focusScope{m, a->id, 0};
  }
  if (e->rare().focusGroup != 0 && commitScope.group == 0) {
    commitScope.group = e->id;
    groups[e->id] = groupInfo{e->rare().focusGroup, e->rtl(), e->rare().groupSelects, 0};
  }
  e->st->scope = commitScope.modal;
  return saved;
}

void engine::arrangeFocus() {
  if (std::any_of(focusScopes.begin(), focusScopes.end(), [](const focusScope& s) { return s.anchor != 0; })) {
    placePopovers();
  }
  if (modal == 0) return;
  const state* f = stateOf(focused);
  if (f && f->scope == modal) return;
  for (size_t i = 0; i < focusOrder.size(); i++) {
    if (focusScopes[i].modal != modal) continue;
    focused = focusOrder[i];
    restartBlink();
    // The view of this frame saw the old focus; the next one shows the new.
    animating = true;
    return;
  }
}

void engine::placePopovers() {
  size_t n = focusOrder.size();
  idMap<uint32_t> at;
  for (size_t i = 0; i < n; i++) at[focusOrder[i]] = static_cast<uint32_t>(i);
  // Positions listed under their anchor's position, in order: head, tail and next links.
  std::vector<uint32_t> head(n, none), tail(n, none), next(n, none);
  bool listed = false;
  for (size_t i = 0; i < n; i++) {
    uint64_t a = focusScopes[i].anchor;
    const uint32_t* ap = a != 0 ? at.find(a) : nullptr;
    if (!ap) continue;
    uint32_t p = *ap;
    if (head[p] == none) head[p] = static_cast<uint32_t>(i);
    else next[tail[p]] = static_cast<uint32_t>(i);
    tail[p] = static_cast<uint32_t>(i);
    listed = true;
  }
  if (!listed) return;
  std::vector<uint64_t> order;
  std::vector<focusScope> scopes;
  order.reserve(n);
  scopes.reserve(n);
  std::vector<bool> placed(n, false);
  auto placeAt = [&](auto& self, uint32_t i) -> void {
    if (placed[i]) return;
    placed[i] = true;
    order.push_back(focusOrder[i]);
    scopes.push_back(focusScopes[i]);
    for (uint32_t j = head[i]; j != none; j = next[j]) self(self, j);
  };
  for (size_t i = 0; i < n; i++) {
    uint64_t a = focusScopes[i].anchor;
    if (a == 0 || !at.find(a)) placeAt(placeAt, static_cast<uint32_t>(i));
  }
  for (size_t i = 0; i < n; i++) placeAt(placeAt, static_cast<uint32_t>(i));
  focusOrder.swap(order);
  focusScopes.swap(scopes);
}

bool engine::pressedOutside(node* n) {
  state* st = n->st;
  if (!st || closed || downs.empty() || st->born == frame) return false;
  uint64_t target = n->rare().popover ? n->rare().popover->id : 0;
  uint64_t id = downs.back();
  for (int hop = 0; id != 0 && hop < maxOutsideHops; hop++) {
    if (id == n->id || (target != 0 && id == target)) return false;
    const state* s = stateOf(id);
    if (!s) break;
    id = s->anchor != 0 ? s->anchor : s->parent;
  }
  consumed = true;
  return true;
}

}  // namespace vexa::ui
