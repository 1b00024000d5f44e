// The editor's core: the history-aware edit, insertion, deletion, the composition, the queue
// of edits, the commands, undo and redo, and the application's whole-text replacements.

#include <algorithm>
#include <chrono>

#include "base/utf8.h"
#include "vexa/ui/area.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/imeclient.h"

namespace vexa::ui {

namespace {

// The oldest step is dropped beyond this many.
constexpr size_t maxSteps = 200;
// Measured from the last edit, not from the start of the step, so steady typing keeps extending
// one step.
constexpr auto joinWithin = std::chrono::seconds(1);

}  // namespace

// Positions in the editor count runes, not bytes; use this and not size() when moving a position
// by the length of a string.
int runeCount(std::string_view s) { return static_cast<int>(base::utf8::RuneCount(s)); }

// Gives null for a null state, for a state without an editor and for an editor of another type.
editor* editorOf(const state* st) { return st ? dynamic_cast<editor*>(st->editor.get()) : nullptr; }

editor::editor(engine* e, uint64_t elementID) : rt(e), id(elementID) {
  // The lambda keeps the raw engine pointer, so the engine must outlive the editor.
  now = [e] { return e->now(); };
  buf.set("");
}

editor::~editor() = default;

// Rebuilds the text as it was before this step, given the text after it. Changes are taken back
// last to first, because each position is counted in the text that the earlier changes left.
// Example: with the text "aXYc" and a change at 1 that removed "b" and inserted "XY", the result
// is "a" + "b" + "c". An application change holds the whole earlier text, so that is returned
// directly.
std::string undoStep::before(const std::string& text) const {
  if (!changes.empty() && changes.front().app) return changes.front().removed;
  std::string out = text;
  for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
    size_t at = 0;
    int k = 0;
    while (at < out.size() && k < c->at) {
      auto d = base::utf8::Decode(std::string_view(out).substr(at));
      // at counts bytes while c->at counts runes, hence the walk. A decoded size of 0 still
      // advances by one byte, so the loop ends.
      at += d.size ? d.size : 1;
      k++;
    }
    // The min keeps substr from throwing when the text is shorter than the change expects.
    out = out.substr(0, at) + c->removed + out.substr(std::min(out.size(), at + c->inserted.size()));
  }
  return out;
}

void editor::reveal() {
  if (area) area->reveal = true;
}

// Changes the text without touching the history or the caret; replace and takeBack add those.
// Positions are runes, and a z below a is raised to a, which makes the edit a pure insertion. The
// area is told after the buffer has changed.
void editor::edit(int a, int z, std::string_view s) {
  a = std::clamp(a, 0, buf.n);
  z = std::clamp(z, a, buf.n);
  replaced r = buf.replace(a, z, s);
  if (area) area->edited(buf, r.first, r.old, r.after, a, z, s);
}

// Edits the text and notes the change in the newest undo step. It opens no step itself, so insert
// and deleteRange call record first; with an empty history nothing is noted.
void editor::replace(int start, int end, std::string s) {
  // One space for each line break byte, so the length of the text stays the same.
  if (!multiline) std::replace_if(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  start = std::clamp(start, 0, buf.n);
  end = std::clamp(end, start, buf.n);
  if (!undo.empty()) {
    std::string removed = buf.slice(start, end);
    undoStep& step = undo.back();
    change* last = step.changes.empty() ? nullptr : &step.changes.back();
    // Text typed right behind the last change extends it: after "ab" inserted at 3, an insertion
    // at 5 makes that change "abc" at 3. An application change is never extended, since it stands
    // for the whole text.
    if (removed.empty() && last && !last->app && start == last->at + runeCount(last->inserted)) {
      last->inserted += s;
    } else {
      step.changes.push_back(change{start, std::move(removed), s, false});
    }
  }
  int runes = runeCount(s);
  edit(start, end, s);
  caret = anchor = start + runes;
  caretAffinity = anchorAffinity = TextDownstream;
  visualSelection = false;
  selected.clear();
  if (!undo.empty()) {
    undoStep& step = undo.back();
    step.caretAfter = step.anchorAfter = caret;
    step.selectionAfter = *this;
  }
}

// Must run before the text changes, because it saves the caret and selection that undo brings
// back.
void editor::record(bool typing) {
  base::MonoTime t = now();
  // A password field keeps no history: its steps would hold copies of the secret.
  if (!keepsHistory()) {
    undo.clear();
    redo.clear();
    lastEdit = t;
    return;
  }
  // Example: single letters typed at 0, 0.8 and 1.6 seconds share one step, while a pause of a
  // full second starts another. Moving the caret clears coalesce and so ends the step too.
  bool join = typing && coalesce && t - lastEdit < joinWithin && !undo.empty();
  if (!join) {
    undoStep& step = undo.emplace_back();
    step.caret = caret;
    step.anchor = anchor;
    step.selectionBefore = *this;
    if (undo.size() > maxSteps) undo.erase(undo.begin());
    // A joined edit skips this, which is sound because takeBack clears coalesce: the first edit
    // after an undo opens a new step and drops the redo list here.
    redo.clear();
    coalesce = typing;
  }
  lastEdit = t;
}

// Replaces the selection, or inserts at the caret when there is none. An empty string deletes the
// selection, which is how cut and delete use it.
void editor::insert(std::string s) {
  if (opts.readOnly) return;
  for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at)) s.erase(at, 1);
  runeRange sp = span();
  // Only a single rune typed without a selection may join the previous step; a paste or a
  // replacement gets its own.
  record(runeCount(s) == 1 && sp.Start == sp.End);
  std::vector<runeRange> rs = selectedRanges();
  if (!rs.empty()) {
    // Runs from the last range to the first, so the positions of those still to come stay valid.
    // The text goes into the first range, which is handled last and so leaves the caret behind the
    // new text.
    for (size_t i = rs.size(); i-- > 0;) replace(rs[i].Start, rs[i].End, i == 0 ? s : std::string());
  } else {
    replace(caret, caret, std::move(s));
  }
  hasDesired = false;
}

void editor::deleteRange(int a, int z) {
  // Returning before record keeps an empty deletion from adding an undo step that does nothing.
  if (a == z || opts.readOnly) return;
  record(false);
  replace(a, z, "");
  hasDesired = false;
}

void editor::commitCompose() {
  if (!compose.empty()) {
    std::string t = std::move(compose);
    // The composition must be empty before the text enters the buffer, or it would be counted
    // twice; a moved-from string is not certain to be empty.
    compose.clear();
    replace(caret, caret, std::move(t));
    if (client) client->publish();
  }
  composeCaret = 0;
  composeSelected = {};
  compositionActive = false;
}

// Unlike commitCompose, this throws the composed text away and leaves the buffer alone.
void editor::dropCompose() {
  compose.clear();
  composeCaret = 0;
  composeSelected = {};
  compositionActive = false;
}

void editor::process(state* st) {
  // The queue is taken over first, so events added by a hook while these are handled land in a
  // fresh list and wait for the next call.
  std::vector<editEvent> evs = std::move(events);
  events.clear();
  for (editEvent& ev : evs) {
    // The event names its own range to act on, which becomes the selection before the event is
    // handled.
    if (ev.replace) {
      caret = std::clamp(ev.to, 0, buf.n);
      anchor = std::clamp(ev.from, 0, buf.n);
    }
    switch (ev.kind) {
      case editKey:
        // A key must act on text that already includes what was being composed.
        commitCompose();
        key(st, ev.mods, ev.key);
        break;
      case editText:
        // The final text takes the place of the composition, so that is dropped here and not
        // committed first.
        compose.clear();
        insert(std::move(ev.text));
        break;
      case editMarked:
        if (opts.readOnly) break;
        reveal();
        compose = ev.text;
        composeCaret = std::clamp(ev.caret, 0, runeCount(ev.text));
        // Marked text stays out of the buffer, but it takes the selection's place, so the
        // selection is deleted as soon as there is some.
        if (!ev.text.empty()) {
          runeRange sp = span();
          deleteRange(sp.Start, sp.End);
        }
        break;
      case editCommand:
        commitCompose();
        command(st, ev.text);
        break;
    }
  }
  evs.clear();
  // Gives the emptied list back to reuse its storage, unless new events have arrived meanwhile.
  if (events.empty()) events = std::move(evs);
  if (!st) st = rt->stateOf(id);
  // Comes after the queue, so the pointer is matched against the edited text.
  if (dragging && st && st->pressed) {
    Point p = rt->local(st, rt->pointerX, rt->pointerY);
    drag(p.X, p.Y);
  }
}

void editor::command(state* st, std::string_view name) {
  runeRange sp = span();
  bool some = sp.Start != sp.End;
  if (opts.readOnly && name != "copy" && name != "selectAll") return;
  if (name == "cut" || name == "copy") {
    if (!some || opts.password) return;
    rt->host->writeClipboard(selectedText());
    if (name == "cut") insert("");
  } else if (name == "paste" || name == "pasteAndMatchStyle") {
    std::string t = rt->host->readClipboard();
    if (opts.onPaste) {
      // The hook sees the clipboard text even when it is empty; returning true means that nothing
      // is inserted.
      rt->consumed = true;
      if (opts.onPaste(t)) return;
    }
    if (!t.empty()) insert(std::move(t));
  } else if (name == "delete") {
    if (some) insert("");
  } else if (name == "selectAll") {
    selectAll();
  } else if (name == "undo") {
    takeBack(false);
  } else if (name == "redo") {
    takeBack(true);
  }
  (void)st;
}

void editor::selectAll() {
  caret = buf.n;
  anchor = 0;
  caretAffinity = anchorAffinity = TextDownstream;
  visualSelection = false;
  selected.clear();
}

// Moves one step between the two lists and applies it with edit, so nothing new is recorded. Undo
// goes through the changes backwards and redo forwards, since each position depends on the changes
// before it. Example: "ab" inserted at 3 is undone by replacing 3..5 with nothing.
void editor::takeBack(bool again) {
  std::vector<undoStep>& from = again ? redo : undo;
  if (from.empty()) return;
  undoStep step = std::move(from.back());
  from.pop_back();
  if (!again) {
    for (auto c = step.changes.rbegin(); c != step.changes.rend(); ++c) {
      edit(c->at, c->at + runeCount(c->inserted), c->removed);
    }
    static_cast<editorSelection&>(*this) = step.selectionBefore;
  } else {
    for (const change& c : step.changes) edit(c.at, c.at + runeCount(c.removed), c.inserted);
    static_cast<editorSelection&>(*this) = step.selectionAfter;
  }
  caret = std::clamp(caret, 0, buf.n);
  anchor = std::clamp(anchor, 0, buf.n);
  (again ? undo : redo).push_back(std::move(step));
  // Typing after an undo must open a new step and not extend the one now on top.
  coalesce = false;
  reveal();
}

// Folds the application's text into the newest undo step, so it is undone together with the edit
// that led to it. Example: the user types "a" into an empty field and the application sets "A";
// the step becomes one change from "" to "A", and a single undo gives "". Without a step, nothing
// is recorded.
void editor::setText(std::string_view s) {
  compositionActive = false;
  if (!undo.empty()) {
    undoStep& step = undo.back();
    // Must be worked out before buf.set, as it starts from the current text.
    std::string was = step.before(buf.string());
    step.changes.clear();
    step.changes.push_back(change{0, std::move(was), std::string(s), true});
  }
  redo.clear();
  buf.set(s);
  visualSelection = false;
  selected.clear();
  caret = std::clamp(caret, 0, buf.n);
  anchor = std::clamp(anchor, 0, buf.n);
  if (!undo.empty()) {
    undoStep& step = undo.back();
    step.caretAfter = caret;
    step.anchorAfter = anchor;
    step.selectionAfter = *this;
  }
}

// What a screen reader or an automation client reads of the field: its text (never a
// password's), its placeholder and where the caret and selection are.
fieldEditor::accessView editor::access() const {
  accessView v;
  v.multiLine = multiline;
  v.password = opts.password;
  v.placeholder = placeholder;
  if (!opts.password) v.text = buf.string();
  v.anchor = anchor;
  v.caret = caret;
  // A single range is already described by the anchor and caret.
  if (visualSelection && selected.size() > 1) {
    for (const runeRange& r : selected) v.ranges.push_back({r.Start, r.End});
  }
  return v;
}

// The ranges are in text order, whichever way the selection was made. A visual selection across
// bidirectional text can have several.
std::vector<runeRange> editor::selectedRanges() const {
  if (visualSelection) return selected;
  if (caret == anchor) return {};
  return {runeRange{std::min(caret, anchor), std::max(caret, anchor)}};
}

std::string editor::selectedText() const {
  std::string out;
  for (const runeRange& r : selectedRanges()) out += buf.slice(r.Start, r.End);
  return out;
}

// The smallest single range around the selection, gaps included: ranges 2..4 and 7..9 give 2..9.
// It relies on selected being sorted, which visualRanges sees to.
runeRange editor::span() const {
  if (visualSelection) {
    if (selected.empty()) return {caret, caret};
    return {selected.front().Start, selected.back().End};
  }
  return {std::min(caret, anchor), std::max(caret, anchor)};
}

// Mirrors the conditions in command, so the two must change together. Paste counts as available
// without reading the clipboard.
bool editor::commandOn(std::string_view name) const {
  runeRange sp = span();
  bool some = sp.Start != sp.End;
  if (name == "copy") return some && !opts.password;
  if (name == "selectAll") return buf.n > 0;
  if (opts.readOnly) return false;
  if (name == "cut") return some && !opts.password;
  if (name == "delete") return some;
  if (name == "paste" || name == "pasteAndMatchStyle") return true;
  if (name == "undo") return !undo.empty();
  if (name == "redo") return !redo.empty();
  return false;
}

void editor::loadBuffer(const TextSnapshot& snap) {
  // Undo steps and queued events hold positions in the old text, so they cannot outlive it.
  undo.clear();
  redo.clear();
  events.clear();
  dropCompose();
  buf.setSnapshot(snap);
  // Remembered so that syncBuffer does not load the same snapshot again and wipe the history.
  published = snap;
  caret = std::clamp(caret, 0, buf.n);
  anchor = std::clamp(anchor, 0, buf.n);
  visualSelection = false;
  selected.clear();
  coalesce = false;
  reveal();
}

void editor::syncBuffer() {
  if (!document) return;
  TextSnapshot s = document->Snapshot();
  if (s.root() != published.root() || s.Version() != published.Version()) loadBuffer(s);
}

}  // namespace vexa::ui
