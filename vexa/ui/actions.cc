// Callbacks declared while building (OnClick, OnChange, OnSubmit, OnShortcut), run after the
// view function returns, within the same pass.

#include "vexa/ui/engine.h"
#include "vexa/ui/handle.h"

namespace vexa::ui {

void engine::queueAction(node* n, actionKind kind, Modifiers m, Key key, std::function<void()> fn) {
  action a;
  a.element = Element::of(n);
  a.kind = kind;
  a.mods = m;
  a.key = key;
  a.fn = std::move(fn);
  actions.push_back(std::move(a));
}

// Resolves the element at the time of running, through the handle if there is one. Null means the
// handle or its window is closed, the element is gone, or it belongs to another engine.
node* engine::actionNode(const action& a) {
  Element e = a.element;
  if (a.handle) {
    if (a.handle->closed || !a.handle->window.open()) return nullptr;
    e = a.handle->element;
  }
  if (!e.Valid()) return nullptr;
  node* n = e.resolve();
  return n && n->c && n->c->rt == this ? n : nullptr;
}

// Works in three passes: choose, mark delivered, run. Two OnChange callbacks on one element are
// thus both chosen before the first marks the change delivered. The count is taken once, so
// actions queued by a callback are left out.
void engine::runNoticeActions() {
  size_t count = actions.size();
  for (size_t i = 0; i < count; i++) {
    action& a = actions[i];
    a.ready = false;
    if (closing) return;
    if (a.kind != actionChange && a.kind != actionSubmit) continue;
    node* n = actionNode(a);
    if (!n || !n->st || n->IsDisabled()) continue;
    state* st = n->st;
    a.ready = a.kind == actionChange ? st->changed && !st->changeDelivered : st->submitted && !st->submitDelivered;
  }
  // A change is delivered once, however many passes the frame runs.
  for (size_t i = 0; i < count; i++) {
    if (!actions[i].ready) continue;
    state* st = actionNode(actions[i])->st;
    if (actions[i].kind == actionChange) st->changeDelivered = true;
    else st->submitDelivered = true;
  }
  for (size_t i = 0; i < count; i++) {
    if (closing) return;
    if (!actions[i].ready) continue;
    consumed = true;
    // Moved out first, because a callback that queues an action can reallocate the vector while it
    // runs.
    auto fn = std::move(actions[i].fn);
    fn();
  }
}

void engine::runActions() {
  // The size is read again on each turn, so actions queued by a callback are reached in this same
  // loop.
  for (size_t i = 0; i < actions.size(); i++) {
    if (closing) return;
    action& a = actions[i];
    if (a.kind == actionChange || a.kind == actionSubmit) continue;
    bool fired = false;
    if (a.kind == actionWindowShortcut) {
      fired = windowShortcut(a.mods, a.key);
    } else {
      node* n = actionNode(a);
      if (!n || !n->st || closed || n->IsDisabled()) continue;
      fired = a.kind == actionClick ? clicked(n) : shortcut(n, a.mods, a.key);
    }
    if (!fired) continue;
    consumed = true;
    auto fn = std::move(actions[i].fn);
    fn();
  }
}

bool engine::changedQuery(node* n) {
  // Runs before changed is read, so whatever it settles is seen by this query.
  if (seams.finalizeInputs) seams.finalizeInputs(false);
  if (!n->st || !n->st->changed) return false;
  consumed = true;
  return true;
}

bool engine::submittedQuery(node* n) {
  if (seams.finalizeInputs) seams.finalizeInputs(false);
  return n->st && n->st->submitted;
}

}  // namespace vexa::ui
