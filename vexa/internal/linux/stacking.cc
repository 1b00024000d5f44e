#include "vexa/internal/linux/stacking.h"

#include <algorithm>

namespace vexa::gtkb {

std::vector<stackNode*> childOrder(const std::vector<stackNode*>& front, const std::function<bool(stackNode*)>& shows,
                                   std::vector<stackNode*> hidden, const std::function<int(stackNode*)>& rank) {
  std::vector<stackNode*> out;
  for (auto* w : front) {
    if (shows(w)) out.push_back(w);
  }
  // Insertion sort: equal ranks keep their order.
  for (size_t i = 1; i < hidden.size(); i++) {
    for (size_t j = i; j > 0 && rank(hidden[j]) < rank(hidden[j - 1]); j--) std::swap(hidden[j], hidden[j - 1]);
  }
  for (auto* w : hidden) {
    if (std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
  }
  return out;
}

bool stacker::isChild(const stackNode* c) const {
  const stackNode* p = c->parent;
  return p != nullptr && !p->closed && !c->closed && !c->hosted && !c->flyout && !c->modal && !c->sheet;
}

std::vector<stackNode*> stacker::kidsOf(stackNode* p) {
  std::vector<stackNode*> out;
  for (auto* w : h_.windows()) {
    if (w->parent == p && isChild(w)) out.push_back(w);
  }
  return out;
}

stackNode* stacker::byID(uint64_t id) {
  for (auto* w : h_.windows()) {
    if (w->id == id) return w;
  }
  return nullptr;
}

std::vector<stackNode*> stacker::children(stackNode* p, bool withHidden) {
  auto shows = [&](stackNode* w) { return w->parent == p && isChild(w) && h_.onScreen(w); };
  std::vector<stackNode*> hiddenOnes;
  if (withHidden) {
    for (auto* w : kidsOf(p)) {
      if (w->hiddenWithParent && !h_.onScreen(w)) hiddenOnes.push_back(w);
    }
  }
  return childOrder(h_.frontToBack(), shows, hiddenOnes, [](stackNode* w) { return w->hiddenRank; });
}

stackNode* stacker::frontmost(stackNode* p, stackNode* skip) {
  // The chain of child links upwards from x: whether it reaches `to`.
  auto reaches = [&](stackNode* x, stackNode* to) {
    for (stackNode* c = x; c != nullptr && isChild(c); c = c->parent) {
      if (c->parent == to) return true;
    }
    return false;
  };
  for (auto* x : h_.frontToBack()) {
    if (x == p) break;
    if (x == skip || !h_.onScreen(x)) continue;
    if (!reaches(x, p)) continue;
    if (skip != nullptr && reaches(x, skip)) continue;  // skip's own family
    return x;
  }
  return p;
}

void stacker::showAboveParent(stackNode* w, bool key) {
  w->hiddenWithParent = false;
  if (isChild(w) && h_.onScreen(w->parent)) {
    ordering_ = true;
    h_.orderAbove(w, frontmost(w->parent, w));
    ordering_ = false;
    if (key) h_.makeKey(w);
  } else {
    h_.orderFront(w, key);
  }
  attach(w);
  orderChildrenLater(w);
}

void stacker::hidden(stackNode* w) {
  w->hiddenWithParent = false;
  detach(w);
  h_.orderOut(w);
  hideChildren(w);
}

void stacker::orderChildrenLater(stackNode* p) {
  if (p->orderPending || p->closed || kidsOf(p).empty()) return;
  p->orderPending = true;
  uint64_t id = p->id;
  h_.post([this, id] {
    stackNode* p = byID(id);
    if (p == nullptr) return;
    p->orderPending = false;
    if (p->closed || ordering_ || !h_.onScreen(p) || children(p, true).empty()) return;
    ordering_ = true;
    orderChildren(p);
    ordering_ = false;
  });
}

stackNode* stacker::orderChildren(stackNode* p) {
  stackNode* top = p;
  auto kids = children(p, true);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    stackNode* c = *it;
    c->hiddenWithParent = false;
    h_.orderAbove(c, top);
    attach(c);
    top = orderChildren(c);
  }
  return top;
}

void stacker::hideChildren(stackNode* p) {
  if (ordering_ || children(p, false).empty()) return;
  ordering_ = true;
  hideNow(p);
  ordering_ = false;
}

void stacker::hideNow(stackNode* p) {
  auto kids = children(p, false);
  for (size_t i = 0; i < kids.size(); i++) {
    stackNode* c = kids[i];
    c->hiddenWithParent = true;
    c->hiddenRank = static_cast<int>(i);
    h_.orderOut(c);
    hideNow(c);
  }
}

void stacker::ordered(stackNode* w) {
  if (!ordering_) orderChildrenLater(w);
}

void stacker::applyLevel(stackNode* w) {
  if (w->closed || w->hosted || w->flyout) return;
  int level = w->onTop ? 3 : 0;
  stackNode* p = w->parent;
  if (p != nullptr && !p->closed && !w->modal && !w->sheet) level = std::max(level, h_.level(p));
  if (h_.level(w) != level) h_.setLevel(w, level);
  for (auto* c : kidsOf(w)) applyLevel(c);
}

void stacker::setAlwaysOnTop(stackNode* w, bool on) {
  w->onTop = on;
  if (w->hosted || w->flyout) {
    h_.setLevel(w, on ? 3 : 0);
    return;
  }
  applyLevel(w);
  if (h_.onScreen(w)) orderChildrenLater(w);
}

bool stacker::isAlwaysOnTop(stackNode* w) { return isChild(w) ? w->onTop : h_.level(w) != 0; }

void stacker::attach(stackNode* c) {
  if (c->attached || !isChild(c)) return;
  stackNode* p = c->parent;
  if (!(p->childrenAttached || p->attached) || !h_.onScreen(c) || !h_.onScreen(p)) return;
  bool was = ordering_;
  ordering_ = true;
  h_.attachNative(c, p);
  c->attached = true;
  attachChildren(c);
  ordering_ = was;
}

void stacker::attachChildren(stackNode* p) {
  auto kids = children(p, false);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) attach(*it);
}

void stacker::enterFullScreen(stackNode* p) {
  p->childrenAttached = true;
  attachChildren(p);
}

void stacker::leftFullScreen(stackNode* p) {
  p->childrenAttached = false;
  if (!p->attached) {
    for (auto* c : kidsOf(p)) {
      if (c->attached) detach(c);
    }
  }
  orderChildrenLater(p);
}

void stacker::detach(stackNode* w) {
  if (!w->attached) return;
  if (w->parent != nullptr) h_.detachNative(w, w->parent);
  w->attached = false;
  if (!w->childrenAttached) {
    for (auto* c : kidsOf(w)) {
      if (c->attached) detach(c);
    }
  }
  applyLevel(w);
}

void stacker::releaseChildren(stackNode* p) {
  for (auto* w : h_.windows()) {
    if (w->parent != p || w->closed) continue;
    detach(w);
    applyLevel(w);
  }
}

}  // namespace vexa::gtkb
