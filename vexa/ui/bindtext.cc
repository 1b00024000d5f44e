// Value inputs of list rows: the rows' clicks, navigation, drag selection and reordering.
// (Text fields write their edits back in field.cc.)

#include <algorithm>

#include "vexa/ui/bind.h"

namespace vexa::ui {

namespace {

// The climb gives up after 4096 parents, so a parent chain that loops cannot hang the caller.
bool focusInside(engine& rt, uint64_t id) {
  int steps = 0;
  for (state* s = rt.stateOf(rt.focused); s && steps < 4096; s = rt.stateOf(s->parent), steps++) {
    if (s->id == id) return true;
    if (s->parent == 0) break;
  }
  return false;
}

}  // namespace

void listRowValueInput(node* n) {
  listRowInput& b = binding<listRowInput>(n);
  if (!b.f) return;
  node* owner = b.f->owner();
  if (!live(n) || !live(owner)) return;
  engine& rt = *n->c->rt;
  state* st = n->st;
  Point origin{st->pressX, st->pressY};
  if (st->pressPending) {
    b.rowPressed = true;
    b.pressChose = false;
    // When a press has already chosen the row, pressChose keeps the click of the same gesture from
    // choosing again.
    if (rt.pressed == st && rt.pressButton == 0 && b.f->selects() && b.f->selectsOnPress() &&
        !b.f->chosenAt(b.i, origin)) {
      b.f->clickAt(b.i, st->pressMods, origin);
      b.pressChose = true;
    }
  }
  if (rt.clicked(n)) {
    if (!b.pressChose) {
      // Only a click whose press was seen on this row has a press point to pass on.
      if (b.rowPressed) b.f->clickAt(b.i, st->clickMods, origin);
      else b.f->click(b.i, st->clickMods);
    }
    // Focus already inside the list stays where it is, for example in a field within a row.
    if (!focusInside(rt, owner->id)) rt.focusNode(owner);
  }
  if (rt.doubleClicked(n)) raiseSubmit(owner->st);
  // Cleared last, because the click above still reads both flags.
  if (!st->pressed) b.rowPressed = b.pressChose = false;
}

void listInput(node* n, listRows* rows) {
  if (!live(n) || !rows) return;
  if (rows->selected() || rows->selects()) rows->navigate();
  rows->dragSelect();
  rows->reorder();
}

}  // namespace vexa::ui
