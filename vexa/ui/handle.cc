// Handles: lasting grips on controls, and focus requests made through them.

#include "vexa/ui/handle.h"

#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

// Scans the handle's bindings for the one made in rt's window. With create, a missing record is
// added to both the handle's list and rt->refs, so a request set through the handle is the one
// applyFocusRequests later reads.
std::shared_ptr<refState> binding(const Handle& h, engine* rt, bool create) {
  if (!rt) return nullptr;
  auto& hs = h.stateRef();
  if (!hs) {
    if (!create) return nullptr;
    hs = std::make_shared<handleState>();
  }
  for (auto& b : hs->bindings) {
    if (b->window.sameWindow(rt->publicCtx)) return b;
  }
  if (!create) return nullptr;
  auto b = std::make_shared<refState>();
  b->window = rt->publicCtx;
  // A request made before any open window was bound moves to this new binding and is then cleared,
  // so a window bound later does not take it too.
  b->requested = hs->pending;
  hs->pending = false;
  hs->bindings.push_back(b);
  rt->refs.push_back(b);
  return b;
}

Element Element::Bind(Handle* h) const {
  node* n = resolve();
  if (!n || !h) return n ? *this : Element();
  auto b = binding(*h, n->c->rt, true);
  // Binding the same control again is allowed; a different one fails while the earlier element is
  // still valid.
  if (b->element.Valid() && b->element != *this) fail("ui: Handle bound to two controls in one build");
  b->element = *this;
  b->id = n->id;
  return *this;
}

namespace {

void askFocus(refState& b) {
  if (b.closed) return;
  b.requested = true;
  if (engine* rt = b.window.rtOpen()) rt->requestFrame();
}

}  // namespace

// Counts the open bindings: with none the request waits in pending, with one it goes to that
// window, and with two or more the call fails.
void Handle::Focus() {
  if (!state_) state_ = std::make_shared<handleState>();
  refState* only = nullptr;
  int open = 0;
  for (auto& b : state_->bindings) {
    if (b->closed || !b->window.open()) continue;
    only = b.get();
    open++;
  }
  if (open > 1) fail("ui: Handle.Focus needs a Context when bound in several windows");
  if (!only) {
    state_->pending = true;
    return;
  }
  askFocus(*only);
}

void Handle::Focus(const Context& window) {
  engine* rt = window.rtOpen();
  if (!rt) return;
  // Creating the binding here lets a request come before Bind: it stays set on a record without an
  // element until a build fills one in.
  askFocus(*binding(*this, rt, true));
}

void Handle::CancelFocus() {
  if (!state_) return;
  state_->pending = false;
  for (auto& b : state_->bindings) b->requested = false;
}

void Handle::CancelFocus(const Context& window) {
  if (!state_) return;
  for (auto& b : state_->bindings) {
    if (b->window.sameWindow(window)) b->requested = false;
  }
}

namespace {

// An id of 0 marks a binding made by Focus or OnShortcut that no control has filled yet, so it
// counts as unbound.
refState* boundIn(const std::shared_ptr<handleState>& hs, const Context& window) {
  if (!hs) return nullptr;
  for (auto& b : hs->bindings) {
    if (b->window.sameWindow(window) && !b->closed && b->id != 0) return b.get();
  }
  return nullptr;
}

}  // namespace

bool Handle::Focused(const Context& window) const {
  engine* rt = window.runtime();
  refState* b = boundIn(state_, window);
  if (!rt || !b) return false;
  rt->focusRead = true;
  return b->id == rt->focused && rt->windowFocused;
}

bool Handle::FocusWithin(const Context& window) const {
  engine* rt = window.runtime();
  refState* b = boundIn(state_, window);
  return rt && b && rt->focusWithin(b->id);
}

Rect Handle::Bounds(const Context& window) const {
  engine* rt = window.runtime();
  refState* b = boundIn(state_, window);
  if (!rt || !b) return Rect{};
  state* st = rt->stateOf(b->id);
  return st ? st->world.Bounds(Rect{st->x, st->y, st->w, st->h}) : Rect{};
}

void Handle::OnShortcut(const Context& window, Modifiers m, ui::Key key, std::function<void()> fn) const {
  engine* rt = window.runtime();
  if (!rt || !fn) return;
  auto b = binding(*this, rt, true);
  action a;
  a.handle = b;
  a.kind = actionShortcut;
  a.mods = m;
  a.key = key;
  a.fn = std::move(fn);
  rt->actions.push_back(std::move(a));
}

node* engine::requestedFocus(const refState& b) const {
  if (b.closed || !b.requested) return nullptr;
  node* n = b.element.Valid() ? b.element.resolve() : nullptr;
  if (!n || !n->st || n->c->rt != this) return nullptr;
  // A disabled control keeps the request for a later frame.
  if (n->IsDisabled() || stateDisabled(n->st)) return nullptr;
  return n;
}

void engine::applyFocusRequests() {
  for (auto& b : refs) {
    if (b->closed) continue;
    // The id is refreshed even without a request, since Focused, FocusWithin and Bounds look the
    // control up by it.
    if (node* seen = b->element.Valid() ? b->element.resolve() : nullptr) b->id = seen->id;
    node* n = requestedFocus(*b);
    if (!n) continue;
    b->requested = false;
    node* target = focusTarget(n);
    // Compares the node that would receive focus, so a request whose target already holds it is
    // spent without another pass.
    if (focused != target->id) {
      focusNode(n);
      consumed = true;
    }
  }
  applyFocusBindings();
}

}  // namespace vexa::ui
