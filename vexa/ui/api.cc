// The public facade: Element resolves its handle and forwards to the node or the engine;
// Context checks that the window is in a frame first.

#include "vexa/ui/api.h"

#include <mutex>
#include <vector>

#include "base/format.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/effects.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/handle.h"

namespace vexa::ui {

// Each call adds an owner of its own, starting at generation 0, and the lock lets engines on
// several threads call this at once.
elementOwner* elementOwner::make(engine* rt) {
  // Handles may outlive their window, so owners stay for the life of the process.
  static std::mutex mu;
  // The vector is allocated and never deleted, so no static destructor frees the owners while the
  // process exits and handles to them may remain.
  static std::vector<std::unique_ptr<elementOwner>>* owners = new std::vector<std::unique_ptr<elementOwner>>;
  std::lock_guard<std::mutex> lock(mu);
  owners->push_back(std::make_unique<elementOwner>());
  owners->back()->rt = rt;
  // The raw pointer stays good after the lock is released: a later push_back may move the
  // unique_ptrs, not the owners they point to.
  return owners->back().get();
}

Element Element::of(const node* n) {
  // Serials count from 1 and slots from 0, so serial 5 becomes slot 4. A serial of 0 or less, or a
  // node without a container or engine, gives the zero Element.
  if (!n || !n->c || !n->c->rt || n->serial <= 0) return Element();
  Element e;
  e.owner_ = n->c->rt->arena;
  e.slot_ = static_cast<uint32_t>(n->serial - 1);
  e.gen_ = static_cast<uint32_t>(n->epoch);
  return e;
}

namespace {

// Whether a handle names a node of this pass. Every setter asks, so it is kept in line; what to
// do with any other handle is stale's.
[[gnu::always_inline]] inline bool live(const elementOwner* owner, uint32_t slot, uint32_t gen) {
  // The zero Element has a null owner, so this test has to come before anything is read through
  // it.
  if (!owner || !owner->rt) return false;
  const engine* rt = owner->rt;
  // All three must hold: the generation matches, a frame is running, and the slot is below the
  // used count. With used at 3, slots 0 to 2 pass and slot 3 does not.
  return gen == owner->generation && rt->inFrame && slot < static_cast<uint32_t>(rt->c.used);
}

// Checks nothing itself. Call it only after live() has said yes for the same owner and slot, since
// it reads through both pointers.
[[gnu::always_inline]] inline node* liveAt(const elementOwner* owner, uint32_t slot) {
  return owner->rt->c.at(static_cast<int>(slot));
}

// A handle of another pass: null, or the misuse stopped. Out of line, so that the setters'
// check needs no frame of its own.
[[gnu::noinline, gnu::cold]] node* stale(const elementOwner* owner, uint32_t gen) {
  // The zero Element, an owner without an engine and an engine with handleChecks off all get null;
  // what remains ends in fail(). No return follows that call, so fail() must not come back.
  // Matching generations can lead here too, when no frame is running; the message then names the
  // same pass twice.
  if (!owner || !owner->rt || !owner->rt->handleChecks) return nullptr;
  fail(base::Sprintf("ui: element from pass %d used in pass %d; keep a ui.Handle instead", gen, owner->generation));
}

// Gives the setters an Element to return. The result of stale() can be dropped because it is null
// whenever it returns, and the rest of the chain then runs on the zero Element and does nothing.
[[gnu::noinline, gnu::cold]] Element staleHandle(const elementOwner* owner, uint32_t gen) {
  stale(owner, gen);
  return Element();
}

}  // namespace

// Not a harmless query: with handleChecks on, a handle of another pass stops the program here. Ask
// Valid() first where such a handle is acceptable.
node* Element::resolve() const { return live(owner_, slot_, gen_) ? liveAt(owner_, slot_) : stale(owner_, gen_); }

// Uses live() alone and never stale(), so an outdated handle can be tested without stopping the
// program.
bool Element::Valid() const { return live(owner_, slot_, gen_); }

// Params and args arrive with their parentheses, so they paste straight in as lists. The entry
// BorderStyle, SetBorderStyle, (ui::BorderStyle s), (s) becomes Element::BorderStyle, which calls
// SetBorderStyle(s) on the node and returns the same handle for chaining.
#define VEXA_UI_DEFINE(name, op, params, args)                                     \
  Element Element::name params const {                                             \
    if (!live(owner_, slot_, gen_)) [[unlikely]] return staleHandle(owner_, gen_); \
    liveAt(owner_, slot_)->op args;                                                \
    return *this;                                                                  \
  }
VEXA_UI_ELEMENT_SETTERS(VEXA_UI_DEFINE)
#undef VEXA_UI_DEFINE

Element Element::Material(std::shared_ptr<const ui::Material> m) const {
  // A null m casts to null and passes through unchanged. The recipe is built only for a live
  // element. Assigning to m may release the builder, so b must not be used after this line.
  if (auto* b = dynamic_cast<const MaterialBuilder*>(m.get()); b && resolve()) m = b->BuildMaterial(*this);
  return apply([&](node& n) { n.Material(std::move(m)); });
}

// The two handles are treated differently: an outdated element goes through stale(), while an
// outdated target is tested with Valid() first and becomes null.
Element Element::AttachTo(Element target, Anchor at, Anchor self) const {
  node* n = resolve();
  if (!n) return Element();
  // A handle of another window or an earlier owner counts as none.
  node* t = target.owner_ == owner_ && target.Valid() ? target.resolve() : nullptr;
  n->AttachTo(t, at, self);
  return *this;
}

Element Element::Children(const std::function<void()>& fn) const {
  node* n = resolve();
  if (n && fn && n->c) n->c->children(n, fn);
  // An empty fn still returns the handle; only a missing node breaks the chain.
  return n ? *this : Element();
}

Element Element::Key(const ElementKey& key, const char* file, unsigned line) const {
  node* n = resolve();
  if (!n) return Element();
  // The call site is stored before n->Key runs, so it is in place while the key is being set. The
  // default arguments in the header are evaluated at the call, so they name the caller's file and
  // line.
  n->c->siteFile = file;
  n->c->siteLine = line;
  n->Key(key);
  return *this;
}

Element Element::Modal() const {
  return apply([](node& n) { n.flags |= flagModal; });
}

// 0 stands for no element.
uint64_t Element::ID() const {
  node* n = resolve();
  return n ? n->id : 0;
}

Rect Element::Bounds() const {
  node* n = resolve();
  return n ? n->Bounds() : Rect{};
}

Rect Element::LayoutBounds() const {
  node* n = resolve();
  return n ? n->LayoutBounds() : Rect{};
}

Point Element::LocalToWindow(float x, float y) const {
  node* n = resolve();
  return n ? n->LocalToWindow(x, y) : Point{};
}

// False also comes back when there is no node, so it does not by itself mean that the transform
// has no inverse.
std::pair<bool, Point> Element::WindowToLocal(float x, float y) const {
  node* n = resolve();
  return n ? n->WindowToLocal(x, y) : std::pair<bool, Point>{};
}

bool Element::IsDisabled() const {
  node* n = resolve();
  return n && n->IsDisabled();
}

namespace {

// Accepts null, which lets applyInputs run before its callers have tested the node.
engine* rtOf(node* n) { return n && n->c ? n->c->rt : nullptr; }

// Queries that report clicks and shortcuts see the bound values built so far applied.
void applyInputs(node* n) {
  // The hook is optional, and a null node skips it.
  engine* rt = rtOf(n);
  if (rt && rt->seams.finalizeInputs) rt->seams.finalizeInputs(false);
}

}  // namespace

// The order matters: inputs are applied before the engine is asked, or the answer could miss
// values bound earlier in this build.
bool Element::Clicked() const {
  node* n = resolve();
  applyInputs(n);
  return n && rtOf(n)->clicked(n);
}

int Element::Clicks() const {
  node* n = resolve();
  applyInputs(n);
  return n ? rtOf(n)->clickCount(n) : 0;
}

// Read straight from the node's state, without applying inputs first; a node without state answers
// 0.
Modifiers Element::ClickModifiers() const {
  node* n = resolve();
  return n && n->st ? n->st->clickMods : 0;
}

bool Element::DoubleClicked() const {
  node* n = resolve();
  applyInputs(n);
  return n && rtOf(n)->doubleClicked(n);
}

bool Element::RightClicked() const {
  node* n = resolve();
  applyInputs(n);
  return n && rtOf(n)->rightClicked(n);
}

bool Element::Hovered() const {
  node* n = resolve();
  return n && rtOf(n)->hovered(n);
}

bool Element::Pressed() const {
  node* n = resolve();
  return n && rtOf(n)->pressedQuery(n);
}

bool Element::PressedOutside() const {
  node* n = resolve();
  return n && rtOf(n)->pressedOutside(n);
}

// The point comes first and the flag second, the reverse of WindowToLocal.
std::pair<Point, bool> Element::PointerPosition() const {
  node* n = resolve();
  return n ? rtOf(n)->pointerPosition(n) : std::pair<Point, bool>{};
}

std::pair<Point, bool> Element::Dragged() const {
  node* n = resolve();
  return n ? rtOf(n)->dragged(n) : std::pair<Point, bool>{};
}

Point Element::DragVelocity() const {
  node* n = resolve();
  return n ? rtOf(n)->dragVelocity(n) : Point{};
}

std::pair<Point, bool> Element::DragEnded() const {
  node* n = resolve();
  return n ? rtOf(n)->dragEnded(n) : std::pair<Point, bool>{};
}

bool Element::Shortcut(Modifiers m, ui::Key key) const {
  node* n = resolve();
  applyInputs(n);
  return n && rtOf(n)->shortcut(n, m, key);
}

bool Element::OverlayShortcut(Modifiers m, ui::Key key) const {
  node* n = resolve();
  applyInputs(n);
  return n && rtOf(n)->overlayShortcut(n, m, key);
}

Element Element::OnClick(std::function<void()> fn) const {
  node* n = resolve();
  if (!n) return Element();
  // An empty fn leaves the element as it was, not even clickable. Otherwise the callback is
  // queued, not run here; 0 and KeyUnknown fill the shortcut fields, which a click does not use.
  if (fn) {
    n->flags |= flagClickable;
    rtOf(n)->queueAction(n, actionClick, 0, KeyUnknown, std::move(fn));
  }
  return *this;
}

Element Element::OnChange(std::function<void()> fn) const {
  node* n = resolve();
  if (!n) return Element();
  if (fn) rtOf(n)->queueAction(n, actionChange, 0, KeyUnknown, std::move(fn));
  return *this;
}

Element Element::OnSubmit(std::function<void()> fn) const {
  node* n = resolve();
  if (!n) return Element();
  if (fn) rtOf(n)->queueAction(n, actionSubmit, 0, KeyUnknown, std::move(fn));
  return *this;
}

Element Element::OnShortcut(Modifiers m, ui::Key key, std::function<void()> fn) const {
  node* n = resolve();
  if (!n) return Element();
  if (fn) rtOf(n)->queueAction(n, actionShortcut, m, key, std::move(fn));
  return *this;
}

bool Element::Changed() const {
  node* n = resolve();
  return n && rtOf(n)->changedQuery(n);
}

bool Element::Submitted() const {
  node* n = resolve();
  return n && rtOf(n)->submittedQuery(n);
}

bool Element::Dismissed() const {
  node* n = resolve();
  return n && n->rare().dismissed;
}

Element Element::HandleInput(std::function<bool(const InputEvent&)> fn) const {
  // Capturing fn by reference and moving from it is sound because apply calls the lambda at most
  // once, before it returns.
  return apply([&](node& n) { n.setMore().inputFn = std::move(fn); });
}

Element Element::KeysFirst(std::function<bool(Modifiers, ui::Key)> wants) const {
  return apply([&](node& n) { n.setMore().keysFirstFn = std::move(wants); });
}

Element Element::TextCaret(Rect r) const {
  return apply([&](node& n) {
    n.caret = r;
    n.takesText = true;
  });
}

Element Element::InputMethod(bool on) const {
  // Stored inverted: InputMethod(false) sets noIME to true.
  return apply([&](node& n) { n.noIME = !on; });
}

Element Element::Focus() const {
  node* n = resolve();
  if (!n) return Element();
  rtOf(n)->focusNode(n);
  return *this;
}

Element Element::AutoFocus() const {
  node* n = resolve();
  if (!n) return Element();
  rtOf(n)->autoFocus(n);
  return *this;
}

bool Element::Focused() const {
  node* n = resolve();
  return n && rtOf(n)->focusedQuery(n);
}

bool Element::FocusVisible() const {
  node* n = resolve();
  return n && rtOf(n)->focusVisibleQuery(n);
}

bool Element::FocusWithin() const {
  node* n = resolve();
  return n && rtOf(n)->focusWithin(n->id);
}

Element Element::FocusGroup(Orientation o) const {
  return apply([&](node& n) { n.setRare().focusGroup = o; });
}

// Works from any thread: the weak pointer is locked first, then the mutex that guards rt. The
// guard is declared after ref, so it unlocks before ref lets go; if ref is the last owner, the
// mutex is not destroyed while held.
void Services::Invalidate() const {
  auto ref = owner_.lock();
  if (!ref) return;
  std::lock_guard<std::mutex> lock(ref->mu);
  if (!ref->rt || !ref->rt->host) return;
  // Set before the host is asked, so the request for a whole frame is already recorded when that
  // frame comes.
  ref->rt->wholeAsked = true;
  ref->rt->host->invalidate();
}

void Services::Repaint(uint64_t element, std::function<bool()> pending) const {
  auto ref = owner_.lock();
  if (!ref) return;
  std::lock_guard<std::mutex> lock(ref->mu);
  if (!ref->rt || !ref->rt->host) return;
  // Leaves wholeAsked alone, so a partial request does not cancel a full one made earlier.
  ref->rt->askPart(element, std::move(pending));
  ref->rt->host->invalidate();
}

Context::Context(std::shared_ptr<engineRef> ref) : ref_(std::move(ref)) {}

// Reads rt without taking the mutex, so it belongs on the window's thread; other threads go
// through Services.
bool Context::open() const { return ref_ && ref_->rt && !ref_->rt->closed; }

engine* Context::rtOpen() const { return open() ? ref_->rt : nullptr; }

// The gate for build operations: outside a frame it is null even while the window is open, and
// callers then answer their zero values.
engine* Context::runtime() const { return open() && ref_->rt->inFrame ? ref_->rt : nullptr; }

bool Context::Valid() const { return runtime() != nullptr; }

// Does not go through runtime(), so it works between frames too. Services() here is the method
// below, not a constructor, which is why the type is spelled ui::Services.
void Context::Invalidate() const { Services().Invalidate(); }

ui::Services Context::Services() const { return ref_ ? ui::Services(ref_) : ui::Services(); }

Context& Context::Key(const ElementKey& key, const char* file, unsigned line) {
  if (engine* rt = runtime()) {
    // One slot holds the pending key, so a second call before the next element is made replaces
    // the first.
    rt->c.nextKey.assign(key);
    rt->c.keySet = true;
    rt->c.siteFile = file;
    rt->c.siteLine = line;
  }
  return *this;
}

ui::Direction Context::Direction() const {
  engine* rt = runtime();
  return rt ? rt->c.Direction() : LeftToRight;
}

ui::Modifiers Context::Modifiers() const {
  engine* rt = runtime();
  return rt ? rt->mods : 0;
}

base::MonoTime Context::Now() const {
  engine* rt = runtime();
  return rt ? rt->c.now : base::MonoTime{};
}

Element Context::Root() const {
  engine* rt = runtime();
  return rt ? Element::of(rt->c.root) : Element();
}

std::pair<float, float> Context::Size() const {
  engine* rt = runtime();
  return rt ? std::pair<float, float>{rt->c.w, rt->c.h} : std::pair<float, float>{};
}

bool Context::Shortcut(ui::Modifiers m, ui::Key key) const {
  engine* rt = runtime();
  if (!rt) return false;
  // As applyInputs does for elements, bound values are applied before the shortcut is asked about.
  if (rt->seams.finalizeInputs) rt->seams.finalizeInputs(false);
  return rt->windowShortcut(m, key);
}

uint64_t Context::ShortcutSeq() const {
  engine* rt = runtime();
  return rt ? rt->shortcutSeq : 0;
}

void Context::OnShortcut(ui::Modifiers m, ui::Key key, std::function<void()> fn) const {
  engine* rt = runtime();
  if (!rt || !fn) return;
  // At the top level the shortcut is the window's; inside a container it is the container's.
  node* p = rt->c.parent;
  // A window shortcut belongs to no node, so the action is filled in and pushed directly instead
  // of going through queueAction.
  if (!p || p == rt->c.root) {
    action a;
    a.kind = actionWindowShortcut;
    a.mods = m;
    a.key = key;
    a.fn = std::move(fn);
    rt->actions.push_back(std::move(a));
    return;
  }
  rt->queueAction(p, actionShortcut, m, key, std::move(fn));
}

Element Context::Resolve(const Handle& h) const {
  engine* rt = runtime();
  auto b = binding(h, rt, false);
  // Tested with Valid(), so a binding left from an earlier pass gives the zero Element instead of
  // stopping the program.
  return b && b->element.Valid() ? b->element : Element();
}

bool Context::Focused(const Handle& h) const { return h.Focused(*this); }

bool Context::FocusWithin(const Handle& h) const { return h.FocusWithin(*this); }

bool Context::KeysHeld() const {
  engine* rt = runtime();
  return rt && rt->keysHeld();
}

}  // namespace vexa::ui
