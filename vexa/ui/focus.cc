// Focus: asking about it, giving it, Tab order and the window's key status.

#include <algorithm>

#include "vexa/ui/engine.h"
#include "vexa/ui/handle.h"

namespace vexa::ui {

namespace {

constexpr int maxForwards = 16;  // focus forwarding hops

}  // namespace

node* engine::focusTarget(node* n) const {
  for (int i = 0; n->rare().focusTo && i < maxForwards; i++) n = n->rare().focusTo;
  return n;
}

bool engine::focusedQuery(node* n) {
  focusRead = true;
  if (closed || !n->st) return false;
  node* t = focusTarget(n);
  return focused != 0 && t->id == focused && windowFocused;
}

bool engine::focusVisibleQuery(node* n) { return focusedQuery(n) && focusVisible; }

bool engine::focusWithin(uint64_t id) const {
  for (uint64_t f = focused; f != 0;) {
    if (f == id) return true;
    const state* s = const_cast<engine*>(this)->stateOf(f);
    if (!s) break;
    f = s->parent;
  }
  return false;
}

bool engine::takesKeys(const state* st) const {
  if (st->disabled() || st->ignoreInput) return false;
  // Fields and editors, selectable text, lists and menus, and controls that act on Return or
  // Space.
  constexpr uint32_t acts = flagEditable | flagSelectable | flagClickable | flagToggle | flagMenuButton |
                            flagTypeSelect | flagChoosable;
  if (st->flags & acts) return true;
  return st->input || st->editor || st->takesText || st->textClient() || st->list || st->webView;
}

bool engine::keysHeld() {
  // Keys outside a modal reach nothing: its own keys are all there is.
  if (modal != 0) return true;
  // An element asked for the focus in this pass gets it as the pass ends: a click's action
  // that focuses its view keeps the keyboard it moved.
  for (const auto& b : refs) {
    if (requestedFocus(*b)) return true;
  }
  if (focused == 0) return false;
  const state* f = stateOf(focused);
  if (!f) return false;
  // Focused as it was made, or given the focus in this frame: the next frame, which places it
  // and registers its keys, tells what it is.
  if (!f->placed || focusGiven == frame) return true;
  if (takesKeys(f)) return true;
  // A card, bar, sheet or panel whose keys are the shortcuts registered on it or around it.
  for (uint64_t id = focused; id != 0;) {
    if (std::any_of(regs.begin(), regs.end(), [id](const shortcutReg& r) { return r.id == id && !r.overlay; })) {
      return true;
    }
    const state* s = stateOf(id);
    if (!s) break;
    id = s->parent;
  }
  return false;
}

bool engine::keyFirst(Modifiers m, Key key) {
  if (!windowFocused) return false;
  state* f = stateOf(focused);
  return f && f->input && f->keysFirst && !f->disabled() && !f->ignoreInput && f->keysFirst(m, key);
}

void engine::focusNode(node* n) {
  if (closed || !n->st) return;
  node* t = focusTarget(n);
  t->flags |= flagFocusable;
  if (focused != t->id) {
    focused = t->id;
    focusMoved = true;
    focusGiven = frame;
    restartBlink();
  }
}

void engine::autoFocus(node* n) {
  if (!n->st || n->st->born != frame) return;
  uint64_t before = focused;
  focusNode(n);
  // What this frame already built saw the old focus (an element reads its own focus before the
  // chained call), and a frame asked for inside a frame is dropped: the next one follows at once.
  // Not another pass: what the view builds before the element may take the focus back, and
  // pass after pass would hand it to and fro.
  if (focused != before && focusRead) animating = true;
}

void engine::setFocused(uint64_t id, bool visible) {
  if (focused != id) {
    focused = id;
    restartBlink();
  }
  focusVisible = visible;
}

bool engine::tabStop(uint64_t id) {
  const state* s = stateOf(id);
  if (s && (s->flags & flagFocusTarget)) return false;
  const uint64_t* g = memberOf.find(id);
  if (!g || *g == 0) return true;
  // A group is one stop: its last focused member, else its checked one, else its first.
  const uint64_t* last = groupLast.find(*g);
  if (last) {
    const uint64_t* lg = memberOf.find(*last);
    if (lg && *lg == *g) return id == *last;
  }
  if (const groupInfo* info = groups.find(*g); info && info->checked != 0) return id == info->checked;
  for (uint64_t o : focusOrder) {
    const uint64_t* og = memberOf.find(o);
    if (og && *og == *g) return id == o;
  }
  return false;
}

void engine::moveFocus(bool backwards) {
  std::vector<uint64_t>& order = scratchIDs;
  order.clear();
  for (size_t i = 0; i < focusOrder.size(); i++) {
    if (modal == 0 || (i < focusScopes.size() && focusScopes[i].modal == modal)) order.push_back(focusOrder[i]);
  }
  if (order.empty()) return;
  long len = static_cast<long>(order.size());
  auto at = std::find(order.begin(), order.end(), focused);
  long d = at == order.end() ? -1 : at - order.begin();
  long step = backwards ? -1 : 1;
  const uint64_t* gp = memberOf.find(focused);
  uint64_t g = gp ? *gp : 0;
  uint64_t winner = 0;
  for (long h = 1; h <= len; h++) {
    long idx = d >= 0 ? (((d + h * step) % len) + len) % len : (backwards ? len - h : h - 1);
    uint64_t id = order[static_cast<size_t>(idx)];
    const uint64_t* ig = memberOf.find(id);
    if (g != 0 && ig && *ig == g) continue;
    if (tabStop(id)) {
      winner = id;
      break;
    }
  }
  if (winner == 0) return;
  focused = winner;
  focusVisible = true;
  restartBlink();
  state* s = stateOf(winner);
  if (s && (s->flags & flagEditable) && s->editor) s->editor->selectAll();
  reveal(winner);
  // The page's own controls take the keyboard next, from its end when tabbing backwards.
  if (s && s->webView && host) host->tabIntoWebView(s->webView, backwards);
}

void engine::windowKey(bool key) {
  if (key) {
    windowFocused = true;
    restartBlink();
  } else {
    windowFocused = false;
    mods = 0;
    pressSeqs.clear();
    byPosition.clear();
    if (seams.selectingText && seams.selectingText() && seams.endTextSelection) seams.endTextSelection();
    cancelPress();
  }
  if (focusRead) requestFrame();
}

void engine::reveal(uint64_t id) {
  if (std::find(revealIDs.begin(), revealIDs.end(), id) == revealIDs.end()) revealIDs.push_back(id);
  requestFrame();
}

}  // namespace vexa::ui
