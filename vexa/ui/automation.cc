// Assistive technology's side: turning the tree on, carrying out the actions it sends back,
// and the automation view a test driver may attach.

#include <limits>

#include "base/utf8.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/list.h"

namespace vexa::ui {

namespace {

std::any keyValue(const ElementKey& k) {
  switch (k.kind()) {
    case ElementKey::kText:
      return std::string(k.text());
    case ElementKey::kWord:
    case ElementKey::kInt64:
      return k.integer();
    case ElementKey::kUint64:
      return static_cast<uint64_t>(k.integer());
    default:
      return k.literal();
  }
}

void collectKeys(const node* e, std::map<uint64_t, std::any>& out) {
  if (!e->key.empty()) out[e->id] = keyValue(e->key.view());
  for (const node* c = e->first; c; c = c->next) collectKeys(c, out);
}

bool takesText(const state* st) { return (st->flags & flagEditable) || st->takesText; }

int clampRune(int v, int n) { return std::clamp(v, 0, n); }

void queueEdit(fieldEditor* ed, editKind kind, std::string text, uint64_t& seq) {
  editEvent ev;
  ev.kind = kind;
  ev.text = std::move(text);
  ev.seq = ++seq;
  ed->queue(std::move(ev));
}

void scaleBounds(platform::AccessTree& t, float zoom) {
  if (zoom == 0 || zoom == 1) return;
  for (platform::AccessNode& n : t.Nodes) {
    n.Bounds.X *= zoom;
    n.Bounds.Y *= zoom;
    n.Bounds.W *= zoom;
    n.Bounds.H *= zoom;
  }
}

}  // namespace

void engine::sendAccessTree() {
  platform::AccessTree t = accessTree();
  scaleBounds(t, contentZoom);
  if (abilities.updateAccessibility) abilities.updateAccessibility(t);
}

void engine::accessibilityOn() {
  if (!access) {
    access = true;
    if ((frame == 0 || held) && !inFrame) changed();
  }
  sendAccessTree();
}

void engine::focusOn(state* st) {
  if (!((st->flags & flagFocusable) || takesText(st)) || st->ignoreInput) return;
  if (focused != st->id) {
    focused = st->id;
    restartBlink();
  }
  focusVisible = true;
  reveal(st->id);
}

// In access.cc: the list element and row of an unbuilt row's node under n.
std::pair<node*, int> unbuiltRowAt(node* n, uint64_t id);

void engine::accessAction(const platform::SurfaceEvent& ev) {
  state* st = stateOf(ev.ID);
  if (!st && ev.Action == doScrollIntoView) {
    // A row its list has not built: the list brings it in, and the lists around it the list.
    auto [list, row] = unbuiltRowAt(c.root, ev.ID);
    if (!list || !list->list) return;
    list->list->s->ScrollIntoView(row);
    st = list->st;
    if (!st) return;
  }
  if (!st || st->disabled()) return;
  auto click = [&] {
    st->clicks++;
    st->clickMods = 0;
    touch(st);
  };
  fieldEditor* ed = takesText(st) ? st->editor.get() : nullptr;
  // Text put in through the field's editor, or through the element's own client.
  auto putText = [&](bool whole) {
    if (ed) {
      if (ed->readOnly()) return false;
      focusOn(st);
      if (whole) queueEdit(ed, editCommand, "selectAll", keySeq);
      queueEdit(ed, editText, ev.Text, keySeq);
      return true;
    }
    TextInputClient* client = st->textClient();
    if (!client) return false;
    focusOn(st);
    if (whole) client->ReplaceText(platform::TextRange{0, std::numeric_limits<int>::max()}, ev.Text);
    else client->ReplaceText(std::nullopt, ev.Text);
    return true;
  };
  switch (ev.Action) {
    case doPress:
      if (st->flags & flagMenuButton) {
        // Assistive technology works the menu by keys: it opens as from the keyboard.
        if (seams.openMenuButton) seams.openMenuButton(st, true);
      } else if (st->flags & flagClickable) {
        click();
      } else {
        focusOn(st);
      }
      break;
    case doFocus:
      if (st->ignoreInput) return;
      if (st->flags & flagChoosable) click();
      else focusOn(st);
      break;
    case doIncrement:
    case doDecrement: {
      if (st->ignoreInput) return;
      focusOn(st);
      bool up = ev.Action == doIncrement;
      bool vertical = st->role == static_cast<uint8_t>(Role::Stepper) || st->rtl;
      Key k = vertical ? (up ? KeyUp : KeyDown) : (up ? KeyRight : KeyLeft);
      queueKey(keyEvent{0, k}, ++keySeq);
      break;
    }
    case doSetValue:
      if (!putText(true)) return;
      break;
    case doScrollIntoView:
      // Lists build only the rows near their view: each list on the way up brings its row in.
      for (state* s = st; s && s->parent; s = stateOf(s->parent)) {
        state* p = stateOf(s->parent);
        if (!p || !p->list) continue;
        if (const listRowID* r = p->list->rows.find(s->id)) p->list->ScrollIntoView(r->row);
      }
      reveal(st->id);
      break;
    case doExpand:
    case doCollapse:
      st->expandRequest = ev.Action == doExpand ? 1 : -1;
      break;
    case doSetSelection:
      if (ed) {
        int n = static_cast<int>(base::utf8::RuneCount(ed->access().text));
        ed->setSelection(clampRune(ev.From, n), clampRune(ev.To, n));
      } else if (st->input) {
        InputEvent in;
        in.Kind = InputSelect;
        in.Start = ev.From;
        in.End = ev.To;
        in.Time = now();
        deliver(st, in);
      } else {
        return;
      }
      break;
    case doReplaceSelection:
      if (!putText(false)) return;
      break;
    default:
      return;
  }
  if (!inFrame) changed();
}

std::pair<platform::AccessTree, std::map<uint64_t, std::any>> engine::automationTree() {
  std::map<uint64_t, std::any> keys;
  if (c.root) collectKeys(c.root, keys);
  platform::AccessTree t = accessTree();
  scaleBounds(t, contentZoom);
  return {std::move(t), std::move(keys)};
}

bool engine::framePending() { return abilities.framePending && abilities.framePending(); }

}  // namespace vexa::ui
