// Value inputs of text fields and list rows: a field's queued and platform edits written back
// into the bound string (merged with a program change made meanwhile), and the rows' clicks.

#include <algorithm>

#include "vexa/ui/bind.h"

namespace vexa::ui {

namespace {

bool continuation(unsigned char b) { return b >= 0x80 && b <= 0xbf; }

int codePoints(std::string_view s) {
  int n = 0;
  for (unsigned char b : s) n += !continuation(b);
  return n;
}

bool focusInside(engine& rt, uint64_t id) {
  int steps = 0;
  for (state* s = rt.stateOf(rt.focused); s && steps < 4096; s = rt.stateOf(s->parent), steps++) {
    if (s->id == id) return true;
    if (s->parent == 0) break;
  }
  return false;
}

}  // namespace

textEdit strEdit(std::string_view before, std::string_view after) {
  size_t start = 0;
  while (start < before.size() && start < after.size() && before[start] == after[start]) start++;
  while (start > 0 && start < before.size() && continuation(static_cast<unsigned char>(before[start]))) start--;
  size_t j = 0;
  while (j < before.size() - start && j < after.size() - start &&
         before[before.size() - 1 - j] == after[after.size() - 1 - j]) {
    j++;
  }
  while (j > 0 && continuation(static_cast<unsigned char>(before[before.size() - j]))) j--;
  textEdit e;
  e.start = static_cast<int>(start);
  e.end = static_cast<int>(before.size() - j);
  e.ins.assign(after.substr(start, after.size() - j - start));
  return e;
}

std::tuple<std::string, int, bool> mergeEdits(std::string_view before, std::string_view app, std::string_view native) {
  textEdit a = strEdit(before, app), f = strEdit(before, native);
  if (f.start < a.end && a.start < f.end) return {std::string(), 0, false};
  auto cut = [&](int from, int to) { return before.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)); };
  std::string merged;
  int caret = 0;
  if (f.start < a.end) {
    merged.append(cut(0, f.start)).append(f.ins);
    caret = codePoints(merged);
    merged.append(cut(f.end, a.start)).append(a.ins).append(before.substr(static_cast<size_t>(a.end)));
  } else {
    merged.append(cut(0, a.start)).append(a.ins).append(cut(a.end, f.start)).append(f.ins);
    caret = codePoints(merged);
    merged.append(before.substr(static_cast<size_t>(f.end)));
  }
  return {std::move(merged), caret, true};
}

void stringInput(node* n) {
  stringValue& b = binding<stringValue>(n);
  if (!b.editor) return;
  b.editor->useShown(true);
  applyString(n);
  b.editor->useShown(false);
}

void applyString(node* n) {
  stringValue& b = binding<stringValue>(n);
  boundEditor* ed = b.editor;
  if (!ed || !b.value) return;
  std::string& bound = *b.value;
  bool ok = live(n);
  if (ed->nativeDirty) {
    std::string before = std::move(ed->nativeValue);
    ed->nativeDirty = false;
    ed->nativeValue.clear();
    bool reset = false;
    if (before == bound) {
      if (ok && !ed->readOnly()) {
        if (ed->text() != bound) {
          bound = ed->text();
          raiseChange(n->st);
        }
      } else {
        reset = true;
      }
    } else {
      auto [merged, caret, fits] = mergeEdits(before, bound, ed->text());
      if (fits && ok && !ed->readOnly() && !ed->composing()) {
        ed->setBuffer(merged);
        ed->place(caret);
        bound = std::move(merged);
        raiseChange(n->st);
      } else {
        reset = true;
      }
    }
    if (reset) {
      ed->reset(bound);
      ed->dropComposition();
    }
  }
  if (!ok) {
    ed->clearQueue();
    ed->dropComposition();
    return;
  }
  engine& rt = *n->c->rt;
  bool focused = rt.focused == n->id;
  if (focused || ed->queued()) {
    uint64_t v = ed->version();
    ed->process();
    if (ed->version() != v && ed->text() != bound) {
      bound = ed->text();
      raiseChange(n->st);
    }
  }
  if (!focused) ed->dropComposition();
}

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
    if (rt.pressed == st && rt.pressButton == 0 && b.f->selects() && b.f->selectsOnPress() &&
        !b.f->chosenAt(b.i, origin)) {
      b.f->clickAt(b.i, st->pressMods, origin);
      b.pressChose = true;
    }
  }
  if (rt.clicked(n)) {
    if (!b.pressChose) {
      if (b.rowPressed) b.f->clickAt(b.i, st->clickMods, origin);
      else b.f->click(b.i, st->clickMods);
    }
    if (!focusInside(rt, owner->id)) rt.focusNode(owner);
  }
  if (rt.doubleClicked(n)) raiseSubmit(owner->st);
  if (!st->pressed) b.rowPressed = b.pressChose = false;
}

void listInput(node* n, listRows* rows) {
  if (!live(n) || !rows) return;
  if (rows->selected() || rows->selects()) rows->navigate();
  rows->dragSelect();
  rows->reorder();
}

}  // namespace vexa::ui
