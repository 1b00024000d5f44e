// The text field elements: the builders bound to a string or a document, the per-build
// options and their setters, the selection queries, and the value input that writes a
// field's edits back to its string, merging them with a change the program made meanwhile.

#include <algorithm>
#include <memory>
#include <optional>

#include "base/sha256.h"
#include "base/utf8.h"
#include "vexa/ui/api.h"
#include "vexa/ui/area.h"
#include "vexa/ui/bind.h"
#include "vexa/ui/controls.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/form.h"
#include "vexa/ui/imeclient.h"
#include "vexa/ui/textparts.h"

namespace vexa::ui {

namespace {

bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The editor of a text input element; null for any other element.
editor* fieldOf(node* n) {
  if (!n || n->ls.kind != kindInput) return nullptr;
  return editorOf(n->st);
}

// The editor of an element, or of a text input one: the element or the one it forwards
// focus to.
editor* ownOrForwarded(node* n) {
  if (editor* ed = fieldOf(n)) return ed;
  return n && n->rare().focusTo ? fieldOf(n->rare().focusTo) : nullptr;
}

void resetOptions(editor& ed) {
  ed.shown = ed.opts;
  ed.opts = editorOptions{};
  ed.linesMin = ed.linesMax = 0;
  ed.placeholderColorSet = false;
  ed.caretWidth = 1;
  ed.ranges.clear();
  ed.apart = true;
}

editor& fieldEditorOf(node* n, bool fresh) {
  engine& rt = *n->c->rt;
  state* st = n->st;
  editor* ed = editorOf(st);
  if (!ed || fresh) {
    auto made = std::make_unique<editor>(&rt, n->id);
    ed = made.get();
    st->editor = std::move(made);
  }
  return *ed;
}

void setUp(node* n, editor& ed, bool multiline) {
  n->flags |= flagFocusable | flagEditable;
  n->widget = multiline ? "TextArea" : "TextInput";
  if (!ed.client) ed.client = std::make_unique<widgetTextInput>(&ed, ed.rt, n->id);
  n->setRare().textClient = ed.client.get();
  ed.multiline = multiline;
  if (multiline) {
    n->flags |= flagScrollY | flagClipY;
    if (!ed.area) ed.area = std::make_unique<area>();
  }
}

}  // namespace

void raiseChange(engine& rt, state* st) {
  if (!st) return;
  st->changed = true;
  rt.queueNotice(st);
  rt.consumed = true;
}

strEditResult strEdit(std::string_view before, std::string_view after) {
  size_t start = 0;
  while (start < before.size() && start < after.size() && before[start] == after[start]) start++;
  while (start > 0 && start < before.size() && continuation(static_cast<unsigned char>(before[start]))) start--;
  size_t j = 0;
  while (j < before.size() - start && j < after.size() - start &&
         before[before.size() - 1 - j] == after[after.size() - 1 - j]) {
    j++;
  }
  while (j > 0 && continuation(static_cast<unsigned char>(before[before.size() - j]))) j--;
  return {start, before.size() - j, std::string(after.substr(start, after.size() - j - start))};
}

mergeResult mergeEdits(std::string_view before, std::string_view app, std::string_view native) {
  strEditResult a = strEdit(before, app), n = strEdit(before, native);
  mergeResult out;
  if (n.start < a.end && a.start < n.end) return out;
  std::string prefix;
  if (n.start < a.end) {
    prefix = std::string(before.substr(0, n.start)) + n.ins;
    out.merged = prefix + std::string(before.substr(n.end, a.start - n.end)) + a.ins + std::string(before.substr(a.end));
  } else {
    prefix = std::string(before.substr(0, a.start)) + a.ins + std::string(before.substr(a.end, n.start - a.end)) + n.ins;
    out.merged = prefix + std::string(before.substr(n.end));
  }
  out.caret = runeCount(prefix);
  out.ok = true;
  return out;
}

namespace {

// The bound string against the value kept at the first change from outside a pass.
bool unchangedSince(const editor& ed, const std::string& before, const std::string& current) {
  return ed.opts.password ? base::Sha256Hex(current) == before : before == current;
}

// Merges the person's edits since the bound string was last written with a change the
// program made to it meanwhile; where they overlap, or the field cannot take it now, the
// program's value wins. Whether the bound string holds the buffer's text afterwards.
bool mergeBound(engine& rt, state* st, editor& ed, bool live) {
  bool inSync = false;
  if (ed.nativeDirty && ed.value) {
    // The kept value is read in place and emptied after, so that its storage serves the next
    // change: a big bound text is not allocated afresh on every key.
    const std::string& before = ed.nativeValue;
    ed.nativeDirty = false;
    std::string& current = *ed.value;
    bool reset = false;
    if (unchangedSince(ed, before, current)) {
      if (live && !ed.opts.readOnly) {
        const std::string& text = ed.buf.string();
        if (text != current) {
          current = text;
          giveBackRoom(current);
          raiseChange(rt, st);
        }
        inSync = true;
      } else {
        reset = true;
      }
    } else {
      mergeResult m;
      // A password field keeps no plain copy of an earlier value, only its digest: without the
      // old text there is nothing to merge against, so the program's value wins, as it does
      // for edits that overlap.
      if (!ed.opts.password) m = mergeEdits(before, current, ed.buf.string());
      if (m.ok && live && !ed.opts.readOnly && ed.compose.empty() && !ed.compositionActive) {
        ed.setText(m.merged);
        ed.caret = ed.anchor = std::clamp(m.caret, 0, ed.buf.n);
        current = std::move(m.merged);
        raiseChange(rt, st);
      } else {
        reset = true;
      }
    }
    ed.nativeValue.clear();
    if (current.size() < ed.nativeValue.capacity() / 4) giveBackRoom(ed.nativeValue);
    if (reset) {
      ed.setText(current);
      ed.dropCompose();
    }
  }
  return inSync;
}

void applyString(node* e, editor& ed) {
  engine& rt = *e->c->rt;
  state* st = e->st;
  bool live = st && !rt.closed && !e->IsDisabled() && !st->disabled();
  // Whether the bound string is known to hold the buffer's text at version syncedAt: nothing
  // but this function writes it while it runs unless an edit event runs a hook.
  bool inSync = mergeBound(rt, st, ed, live);
  uint64_t syncedAt = inSync ? ed.buf.version : 0;
  if (!live) {
    ed.events.clear();
    ed.dropCompose();
    if (st) st->pendingSubmit = false;
    return;
  }
  bool focused = rt.focused == e->id;
  if (focused || !ed.events.empty()) {
    uint64_t v = ed.buf.version;
    if (!ed.events.empty()) inSync = false;
    ed.process(st);
    if (ed.buf.version != v) {
      if (ed.document) {
        ed.client->publish();
      } else if (ed.value) {
        const std::string& text = ed.buf.string();
        if (text != *ed.value) {
          *ed.value = text;
          giveBackRoom(*ed.value);
          raiseChange(rt, st);
        }
        inSync = true;
        syncedAt = ed.buf.version;
      }
    }
    // What processing published is written back now.
    if (ed.value && ((inSync && syncedAt == ed.buf.version) || *ed.value == ed.buf.string())) {
      ed.nativeDirty = false;
      ed.nativeValue.clear();
      if (ed.value->size() < ed.nativeValue.capacity() / 4) giveBackRoom(ed.nativeValue);
    }
  }
  // A Return handled before this frame is seen by this one.
  if (st->pendingSubmit) {
    st->pendingSubmit = false;
    raiseSubmit(st);
    rt.consumed = true;
  }
  if (!focused) ed.dropCompose();
}

}  // namespace

void takeBound(editor& ed) {
  if (!ed.value || ed.document) return;
  if (ed.nativeDirty) {
    // Only what was typed since: the next build writes it back, as before.
    if (unchangedSince(ed, ed.nativeValue, *ed.value)) return;
    state* st = ed.rt->stateOf(ed.id);
    mergeBound(*ed.rt, st, ed, st && !ed.rt->closed && !st->disabled());
  } else if (*ed.value != ed.buf.string()) {
    // The caret keeps its place against the text around it, after what the program put at
    // it: letters typed next follow the program's.
    const std::string before = ed.buf.string();
    const strEditResult d = strEdit(before, *ed.value);
    const int a = runeCount(std::string_view(before).substr(0, d.start));
    const int z = runeCount(std::string_view(before).substr(0, d.end));
    const int n = runeCount(d.ins);
    auto moved = [&](int p) { return p < a ? p : std::max(p, z) + n - (z - a); };
    const int caret = moved(ed.caret), anchor = moved(ed.anchor);
    ed.setText(*ed.value);
    ed.dropCompose();
    ed.caret = std::clamp(caret, 0, ed.buf.n);
    ed.anchor = std::clamp(anchor, 0, ed.buf.n);
  }
}

void stringInput(node* e) {
  editor* ed = editorOf(e->st);
  if (!ed) return;
  ed->swapShown();
  applyString(e, *ed);
  ed->swapShown();
}

void addValueInput(node* e) {
  // A field has no children: its build is closed once its builder returns, so its edits are
  // due at the next application even inside the call that built it.
  engine& rt = *e->c->rt;
  rt.building++;
  registerInput(e, stringInput);
  rt.building--;
}

// The builders.

node* textInputBase(context& c, std::string* value, bool multiline) {
  node* n = c.newElement(kindInput);
  editor* had = editorOf(n->st);
  editor& ed = fieldEditorOf(n, !had || had->document);
  if (!had || had->document) {
    ed.setText(value ? *value : std::string());
    ed.caret = ed.anchor = ed.buf.n;
  }
  ed.value = value;
  ed.document = nullptr;
  setUp(n, ed, multiline);
  if (!ed.nativeDirty && value && *value != ed.buf.string()) {
    ed.setText(*value);
    ed.dropCompose();
  }
  resetOptions(ed);
  addValueInput(n);
  return n;
}

node* textInputBase(context& c, TextBuffer* doc, bool multiline) {
  node* n = c.newElement(kindInput);
  editor* had = editorOf(n->st);
  bool fresh = !had || had->document != doc;
  editor& ed = fieldEditorOf(n, fresh);
  ed.value = nullptr;
  ed.document = doc;
  setUp(n, ed, multiline);
  if (doc) {
    if (fresh) {
      ed.loadBuffer(doc->Snapshot());
      ed.caret = ed.anchor = ed.buf.n;
    } else {
      ed.syncBuffer();
    }
  }
  resetOptions(ed);
  addValueInput(n);
  return n;
}

node* styledInput(context& c, node* n, bool multiline) {
  const Theme& t = *c.theme;
  float s = t.Spacing > 0 ? t.Spacing : 4;
  n->PaddingY(1.5f * s).PaddingX(2.5f * s);
  n->Radius(t.Radius);
  n->Background(t.Surface);
  n->Border(1, t.Border);
  if (multiline) n->MinHeight(20 * s);
  // Chosen when the field is painted, once the setters after the builder (an Error) have run;
  // a repaint starts again from the builder's colour.
  nodeMore& m = n->setMore();
  m.styleFn = [prev = std::move(m.styleFn), t, built = std::make_shared<std::optional<Color>>()](node* e) {
    if (prev) prev(e);
    if (!*built) *built = e->borderC;
    e->borderC = **built;
    inputBorder(t, e, e);
  };
  return n;
}

Element Context::TextInputBase(std::string* value) const {
  engine* rt = runtime();
  return rt ? Element::of(textInputBase(rt->c, value, false)) : Element();
}

Element Context::TextAreaBase(std::string* value) const {
  engine* rt = runtime();
  return rt ? Element::of(textInputBase(rt->c, value, true)) : Element();
}

Element Context::TextInputBase(TextBuffer* doc) const {
  engine* rt = runtime();
  return rt ? Element::of(textInputBase(rt->c, doc, false)) : Element();
}

Element Context::TextAreaBase(TextBuffer* doc) const {
  engine* rt = runtime();
  return rt ? Element::of(textInputBase(rt->c, doc, true)) : Element();
}

Element Context::TextInput(std::string* value) const {
  engine* rt = runtime();
  return rt ? Element::of(styledInput(rt->c, textInputBase(rt->c, value, false), false)) : Element();
}

Element Context::TextArea(std::string* value) const {
  engine* rt = runtime();
  return rt ? Element::of(styledInput(rt->c, textInputBase(rt->c, value, true), true)) : Element();
}

// The setters and queries.

Element Element::Placeholder(std::string_view s) const {
  node* n = resolve();
  if (editor* ed = ownOrForwarded(n)) ed->placeholder.assign(s);
  return *this;
}

Element Element::PlaceholderColor(ui::Color c) const {
  if (editor* ed = fieldOf(resolve())) {
    ed->placeholderColor = c;
    ed->placeholderColorSet = true;
  }
  return *this;
}

Element Element::CaretWidth(float w) const {
  if (editor* ed = fieldOf(resolve())) ed->caretWidth = w > 0 ? w : 0;
  return *this;
}

Element Element::ReadOnly(bool on) const {
  if (editor* ed = fieldOf(resolve())) {
    ed->opts.readOnly = on;
    if (on) ed->dropCompose();
  }
  return *this;
}

Element Element::OnPaste(std::function<bool(std::string&)> fn) const {
  if (editor* ed = fieldOf(resolve())) ed->opts.onPaste = std::move(fn);
  return *this;
}

Element Element::OnTextKey(std::function<bool(const TextKey&)> fn) const {
  if (editor* ed = fieldOf(resolve())) ed->opts.onTextKey = std::move(fn);
  return *this;
}

Element Element::Lines(int min, int max) const {
  editor* ed = fieldOf(resolve());
  if (ed && ed->multiline) {
    ed->linesMin = min;
    ed->linesMax = max;
  }
  return *this;
}

Element Element::Password() const {
  editor* ed = fieldOf(resolve());
  if (ed && !ed->multiline) {
    ed->opts.password = true;
    // A password field keeps no history, as a secure field of the system keeps none (record
    // adds no step), and drops what it held before it became one: the steps would hold
    // earlier secrets, and an undo would bring back one the program cleared.
    ed->undo.clear();
    ed->redo.clear();
  }
  return *this;
}

Element Element::TextRanges(const std::vector<ui::TextRange>& ranges) const {
  if (editor* ed = fieldOf(resolve())) {
    for (const ui::TextRange& r : ranges) {
      if (r.Start < r.End) ed->ranges.push_back(r);
    }
    ed->apart = false;
  }
  return *this;
}

std::pair<int, int> Element::TextSelection() const {
  node* n = resolve();
  editor* ed = n ? editorOf(n->st) : nullptr;
  if (!ed) return {0, 0};
  runeRange r = ed->span();
  return {r.Start, r.End};
}

std::pair<int, int> Element::TextAnchorCaret() const {
  node* n = resolve();
  editor* ed = n ? editorOf(n->st) : nullptr;
  if (!ed) return {0, 0};
  return {ed->anchor, ed->caret};
}

Element Element::SetTextSelection(int start, int end) const {
  node* n = resolve();
  editor* ed = n ? editorOf(n->st) : nullptr;
  if (!ed) return *this;
  static_cast<editorSelection&>(*ed) = editorSelection{};
  ed->caret = std::clamp(end, 0, ed->buf.n);
  ed->anchor = std::clamp(start, 0, ed->buf.n);
  ed->hasDesired = false;
  if (ed->multiline) ed->reveal();
  ed->rt->requestFrame();
  return *this;
}

bool Element::Composing() const {
  node* n = resolve();
  editor* ed = n ? editorOf(n->st) : nullptr;
  return ed && !ed->compose.empty();
}

}  // namespace vexa::ui
