// Typed and composed text, the platform's edit commands and the shortcuts they stand for, and
// the text-input state reported to the platform after every event.

#include <algorithm>

#include "vexa/ui/engine.h"
#include "vexa/ui/imeclient.h"
#include "vexa/ui/input.h"
#include "vexa/ui/menus.h"

namespace vexa::ui {

const std::vector<commandShortcutEntry>& commandKeys() {
  static const std::vector<commandShortcutEntry> table = {
      {"copy", {ModCmd, KeyLetter('c')}},  {"cut", {ModCmd, KeyLetter('x')}},
      {"paste", {ModCmd, KeyLetter('v')}}, {"selectAll", {ModCmd, KeyLetter('a')}},
      {"undo", {ModCmd, KeyLetter('z')}},  {"redo", {ModCmd | ModShift, KeyLetter('z')}},
  };
  return table;
}

std::optional<keyEvent> linuxEditingKey(Modifiers mods, Key key) {
  if (ModCmd == ModCtrl || (mods & ModCtrl) == 0 || (mods & ModCmd) != 0) return std::nullopt;
  const Modifiers asCmd = static_cast<Modifiers>((mods & ~ModCtrl) | ModCmd);
  for (const auto& e : commandKeys()) {
    if (e.key.mods == asCmd && e.key.key == key) return e.key;
  }
  return std::nullopt;
}

namespace {

const commandShortcutEntry* commandEntry(std::string_view name) {
  for (const auto& e : commandKeys()) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

// A read-only editor hands a command on to its shortcut when it does not want that key.
bool toShortcut(const fieldEditor& ed, std::string_view name) {
  const commandShortcutEntry* e = commandEntry(name);
  return ed.readOnly() && e && !ed.wants(e->key.mods, e->key.key);
}

Rect scaled(Rect r, float z) {
  if (z == 0 || z == 1) return r;
  return Rect{r.X * z, r.Y * z, r.W * z, r.H * z};
}

}  // namespace

bool engine::textEvent(const platform::SurfaceEvent& ev) {
  switch (ev.Kind) {
    case surface::TextInserted: {
      uint64_t seq;
      if (pressSeq != 0 && !pressTexted) {
        seq = pressSeq;
        pressTexted = true;
      } else {
        seq = ++keySeq;
      }
      return editEventFor(editText, ev, seq);
    }
    case surface::MarkedText:
      return editEventFor(editMarked, ev, 0);
    case surface::Command:
      if (seams.typingHidesTip) seams.typingHidesTip(false);
      return editEventFor(editCommand, ev, 0);
    default:
      return false;
  }
}

bool engine::editEventFor(editKind kind, const platform::SurfaceEvent& ev, uint64_t seq) {
  state* f = stateOf(focused);
  fieldEditor* ed = f ? f->editor.get() : nullptr;
  bool command = kind == editCommand;
  // The replacement range: as given to an active client, else clamped and offset.
  int from = ev.From, to = ev.To;
  if (ev.Replace && !(ime.sent.Active && ime.sent.Client)) {
    from = std::max(from, 0) + ime.base;
    to = std::max(to, from - ime.base) + ime.base;
  }

  if (!command && textRouteOf(f) == textRoute::client) {
    platform::TextRange range{from, to};
    textInputAdapter* a = adapterOf(*this, f);
    if (kind == editText) {
      a->ReplaceText(ev.Replace ? &range : nullptr, ev.Text);
    } else {
      int caret = unitsOfRunes(ev.Text, ev.Caret);
      a->SetMarkedText(ev.Replace ? &range : nullptr, ev.Text, platform::TextRange{caret, caret});
    }
    return true;
  }

  if (!f || !f->input || ed) {
    if (ed && ((f->flags & flagEditable) || (command && (f->flags & flagSelectable)))) {
      if (command && toShortcut(*ed, ev.Text)) {
        commandKey(ev.Text, seq, ed);
      } else if (command && seams.textSelectionCommand && seams.textSelectionCommand(f, ev.Text)) {
      } else {
        editEvent e;
        e.kind = kind;
        e.text = ev.Text;
        e.caret = ev.Caret;
        e.replace = ev.Replace;
        e.from = from;
        e.to = to;
        e.seq = seq;
        ed->queue(std::move(e));
        restartBlink();
      }
      requestFrame();
      return true;
    }
    return command && commandKey(ev.Text, seq, nullptr);
  }

  InputEvent in;
  in.Kind = kind == editText ? InputText : kind == editMarked ? InputComposition : InputCommand;
  in.Text = ev.Text;
  in.Caret = ev.Caret;
  in.Seq = seq;
  // A command comes from a menu chosen for this window, whose grab took the keyboard from the
  // window while it was open, not from the focused element: that element carries it out.
  bool handled = (windowFocused || command) && deliver(f, in);
  if (!handled && command && ev.Text == "pasteAndMatchStyle") {
    InputEvent again = in;
    again.Text = "paste";
    handled = deliver(f, again);
  }
  if (handled) {
    restartBlink();
    return true;
  }
  return command && commandKey(ev.Text, seq, nullptr);
}

bool engine::commandKey(std::string_view name, uint64_t seq, fieldEditor* editor) {
  const commandShortcutEntry* e = commandEntry(name);
  if (!e || (editor && editor->wants(e->key.mods, e->key.key))) return false;
  queueKey(e->key, seq != 0 ? seq : ++keySeq);
  return true;
}

bool engine::commandShortcut(std::string_view name) {
  const commandShortcutEntry* e = commandEntry(name);
  if (!e) return false;
  focusChain(keyChain, focused);
  return routeKey(regs, keyChain, e->key).second;
}

bool engine::commandEnabled(std::string_view name) {
  state* f = stateOf(focused);
  fieldEditor* ed = f ? f->editor.get() : nullptr;
  if (f && f->input && !ed) return true;
  if (ed && (f->flags & (flagEditable | flagSelectable))) {
    if (toShortcut(*ed, name)) return commandShortcut(name);
    // The same answer the field's edit menu gives.
    return editCommandOn(*this, f, name);
  }
  return commandShortcut(name);
}

engine::textRoute engine::textRouteOf(state* f) {
  if (!f || !windowFocused) return textRoute::none;
  fieldEditor* ed = f->editor.get();
  if (f->textClient() && !f->disabled() && !(ed && ed->readOnly())) return textRoute::client;
  return f->input && !ed && f->takesText ? textRoute::events : textRoute::none;
}

void engine::updateTextInput() {
  TextInputState s;
  state* f = stateOf(focused);
  const textRoute route = textRouteOf(f);
  if (route == textRoute::client) {
    s.Active = true;
    s.Client = f->textClient();
    textInputAdapter* a = adapterOf(*this, f);
    s.Adapter = f->textAdapter;
    s.NoInputMethod = f->noIME;
    platform::TextSelection sel = a->Selection();
    int end = sel.Reversed ? sel.Range.Start : sel.Range.End;
    platform::RectF b;
    platform::TextRange covered;
    platform::TextRange marked;
    if (!inFrame && ime.sent.Active && ime.sent.Client == s.Client && ime.sent.Adapter == s.Adapter &&
        !a->MarkedRange(marked)) {
      // Between frames the caret's place waits for the frame asked for here, which asks
      // again: finding it lays the caret's line out, and on a long line every key of a
      // burst would lay the whole line out anew. A composition's candidates follow it at
      // once.
      s.Caret = ime.sent.Caret;
      requestFrame();
    } else if (a->BoundsForRange(platform::TextRange{end, end}, b, covered)) {
      s.Caret = Rect{static_cast<float>(b.X), static_cast<float>(b.Y), static_cast<float>(b.W), static_cast<float>(b.H)};
    } else {
      s.Caret = scaled(Rect{f->x, f->y, 1, f->h}, contentZoom);
    }
  } else if (route == textRoute::events) {
    s.Active = true;
    s.NoInputMethod = f->noIME;
    s.Caret = scaled(Rect{f->x + f->caret.X, f->y + f->caret.Y, f->caret.W, f->caret.H}, contentZoom);
  }
  if (s == ime.sent) return;
  // Leaving a client commits its composition.
  if (ime.sent.Adapter && ime.sent.Adapter != s.Adapter) static_cast<textInputAdapter*>(ime.sent.Adapter.get())->release();
  ime.sent = s;
  ime.base = 0;
  if (host) host->setTextInput(s);
}

}  // namespace vexa::ui
