// Toolbar overflow: the controls of a row that do not fit are taken out from the end and
// listed behind the row's last child, the overflow button; when everything fits, the button
// itself is taken out. Every layout starts by bringing back what an earlier one took out.

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {

namespace {

constexpr uint32_t takenOut = flagInvisible | flagAbsolute;
constexpr float fitSlack = 0.5f;

void takeOut(node* c) {
  c->flags |= takenOut;
  c->setRare().collapsed = true;
  invalidateIntrinsic(c->parent);
}

}  // namespace

void invalidateIntrinsic(node* e) {
  for (node* n = e; n; n = n->parent) n->measured.intrOK = 0;
}

void appendToolbarItems(std::vector<toolbarItem>& list, const node* e) {
  if (e->flags & (flagClickable | flagMenuButton)) {
    toolbarItem it;
    it.id = e->id;
    it.label = e->label.empty() ? innerText(e) : e->label;
    it.toggle = e->flags & flagToggle;
    it.checked = e->checked == 2;
    it.menu = e->flags & flagMenuButton;
    it.disabled = e->IsDisabled();
    list.push_back(std::move(it));
    return;
  }
  for (const node* c = e->first; c; c = c->next) appendToolbarItems(list, c);
}

void layoutToolbar(node* e, float cw) {
  bool restored = false;
  for (node* c = e->first; c; c = c->next) {
    if (!c->rare().collapsed) continue;
    c->flags &= ~takenOut;
    c->setRare().collapsed = false;
    restored = true;
  }
  if (restored) invalidateIntrinsic(e);
  std::vector<node*> shown;
  for (node* c = e->first; c; c = c->next) {
    if (!(c->flags & flagAbsolute) && !c->hidden) shown.push_back(c);
  }
  if (shown.empty()) return;
  node* button = shown.back();
  size_t items = shown.size() - 1;
  float gap = e->ls.gapX;
  float total = 0;
  for (size_t i = 0; i < items; i++) total += intrinsic(shown[i], true) + marginX(shown[i]) + (i > 0 ? gap : 0);
  size_t fit = items;
  if (total > cw + fitSlack) {
    float room = cw - (intrinsic(button, true) + marginX(button)) - gap + fitSlack;
    float used = 0;
    for (fit = 0; fit < items; fit++) {
      used += intrinsic(shown[fit], true) + marginX(shown[fit]) + (fit > 0 ? gap : 0);
      if (used > room) break;
    }
  }
  e->rare().overflow->clear();
  size_t prevAdded = 0;
  for (size_t i = fit; i < items; i++) {
    size_t before = e->rare().overflow->size();
    appendToolbarItems(*e->rare().overflow, shown[i]);
    size_t added = e->rare().overflow->size() - before;
    takeOut(shown[i]);
    // A control that contributes several items is set off by separators on both sides.
    if (added > 0 && (added > 1 || prevAdded > 1)) (*e->rare().overflow)[before].startsGroup = true;
    prevAdded = added;
  }
  if (fit == items) takeOut(button);
}

}  // namespace vexa::ui
