/*
 * Binds an editor to a buffer and keeps what it remembers about the text valid while the buffer
 * changes. Edits arrive as change lists in sync, which maps selections, histories, folds,
 * diagnostics and find results from old positions to new ones. The geometry methods translate
 * between byte offsets, lines, wrapped rows and pixels, and scrolling and revealing are built on
 * them. State is the caller's side: its methods that change the editor, and most that read it,
 * first call ensure, which binds the buffer and syncs, so offsets refer to the current text.
 */
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

#include <algorithm>
#include <cmath>

namespace vexa::editor {
namespace {

constexpr size_t selHistory = 1024;
// The selections all history lists may hold together; the oldest lists go first.
constexpr size_t selHistoryTotal = 4'000'000;
constexpr float caretWidth = 2;

// Counts selections, not lists, because one list may hold very many cursors.
size_t historySize(const std::vector<std::vector<sel>>& h) {
  size_t n = 0;
  for (const auto& l : h) n += l.size();
  return n;
}

}  // namespace

int64_t mapLine(int64_t line, const std::vector<change>& changes) {
  int64_t delta = 0;
  for (const change& c : changes) {
    if (c.oldLine > line) break;
    delta = c.newEndLine - c.oldEndLine;
    if (c.oldEndLine < line) continue;
    if (line == c.oldLine) return c.newLine;
    return std::min(c.newEndLine, c.newLine + (line - c.oldLine));
  }
  return line + delta;
}

// The limit is the largest scrollMax of the group, so a shorter editor may stand past its own end;
// that keeps all of them at the same y.
void sharedScroll::set(double to) {
  double mx = 0;
  for (editor* e : eds) mx = std::max(mx, e->scrollMax());
  y = std::clamp(to, 0.0, mx);
  for (editor* e : eds) e->scrollY = y;
}

void editor::init(const std::shared_ptr<Buffer>& buf, const options& opts, const ui::Theme& uiTheme) {
  o = opts;
  theme = resolve(o.theme, uiTheme);
  view.setTheme(theme);
  view.readOnly = o.readOnly;
  // Must run before setBuffer, while view.buf still names the old buffer. A first binding has no
  // old buffer and gets its caret from the block below.
  if (view.buf && view.buf != buf) resetForBuffer();
  view.setBuffer(buf);
  if (sels.empty()) {
    sels.push_back({0, 0, -1, 0});
    nextID = 1;
    blinkStart = frameNow;
    hover.asked = -1;
    hoverLine = -1;
  }
  // offsetAt divides by the line height, so a style is set here if none has been yet.
  if (view.lineHeight <= 0) view.setStyle(o.font, o.lineHeight, 1, tabSize());
}

// The option wins over the language's size, and 4 is the last resort. Zero or less counts as not
// set.
int editor::tabSize() const {
  if (o.tabSize > 0) return o.tabSize;
  const Language* l = view.buf ? view.buf->Language() : nullptr;
  if (l && l->TabSize > 0) return l->TabSize;
  return 4;
}

bool editor::hardTabs() const {
  if (o.indent == IndentSpaces) return false;
  if (o.indent == IndentTabs) return true;
  const Language* l = view.buf ? view.buf->Language() : nullptr;
  return l && l->HardTabs;
}

std::string editor::wordChars() const {
  const Language* l = view.buf ? view.buf->Language() : nullptr;
  return l ? l->WordChars : std::string();
}

// The biases keep text inserted at either edge outside the selection. With 5..8 selected, two
// bytes inserted at 5 give 7..10, and two inserted at 8 leave 5..8. A bare caret moves behind text
// inserted at its place.
sel editor::mapSel(const sel& s, const std::vector<change>& changes) {
  sel out = s;
  if (s.empty()) {
    out.anchor = out.head = mapOffset(s.head, changes, biasRight);
    return out;
  }
  int64_t a = mapOffset(s.start(), changes, biasRight), b = mapOffset(s.end(), changes, biasLeft);
  if (a < b) {
    const bool reversed = s.head < s.anchor;
    out.anchor = reversed ? b : a;
    out.head = reversed ? a : b;
  } else {
    // The selected text was deleted or replaced, so the mapped edges met or crossed; a caret is
    // left at the mapped start.
    out.anchor = out.head = a;
  }
  return out;
}

void editor::sync() {
  // A language set after the last edit brings its highlighter without a new version.
  view.followHighlighter();
  // Read before view.sync moves the version on. Only a search that was current for the old text
  // can be carried forward; any other is marked stale and runs in full.
  const bool searched = !find.stale && find.version == view.version;
  view.sync([&](const std::vector<change>& list) {
    for (sel& s : sels) s = mapSel(s, list);
    // The selection histories are mapped too, so going back to an older selection after an edit
    // still lands on the same text.
    for (auto* h : {&selUndo, &selRedo})
      for (auto& l : *h)
        for (sel& s : l) s = mapSel(s, list);
    for (sel& s : find.scope) s = mapSel(s, list);
    for (fold& f : folds) {
      f.start = mapLine(f.start, list);
      f.end = mapLine(f.end, list);
    }
    // An edit that pulls a fold's lines together leaves nothing to hide, so the fold goes.
    std::erase_if(folds, [](const fold& f) { return f.start >= f.end; });
    for (autoclose& a : autoclosed) a.at = mapOffset(a.at, list, biasRight);
    for (Diagnostic& d : diags) {
      d.Start = mapOffset(d.Start, list, biasRight);
      d.End = std::max(d.Start, mapOffset(d.End, list, biasLeft));
    }
    // The biases are the reverse of a selection's: text inserted at an edge of a marked range
    // becomes part of it.
    for (Range& m : marked) {
      m.Start = mapOffset(m.Start, list, biasLeft);
      m.End = mapOffset(m.End, list, biasRight);
    }
    anchorLine = mapLine(anchorLine, list);
    complete.at = mapOffset(complete.at, list, biasLeft);
    hover.shown = false;
    hover.build = nullptr;
    hover.text.clear();
    hover.diags.clear();
    hover.over = hover.byPointer = hover.focused = false;
    hover.asked = -1;
    hover.pending = false;
    if (searched) find.moved(list);
    else find.stale = true;
  });
  // Taking on the new version lets findSearch re-scan just the dirty lines instead of the whole
  // text.
  if (searched && !find.stale) find.version = view.version;
  // Selections that were apart may touch or overlap once the text between them is gone.
  sels = mergeSels(std::move(sels));
}

// Drops whatever holds offsets or lines of the old buffer. The find query stays, and the stale
// flag makes it run again on the new text.
void editor::resetForBuffer() {
  sels = {{0, 0, -1, nextID++}};
  selUndo.clear();
  selRedo.clear();
  folds.clear();
  autoclosed.clear();
  marked.clear();
  markedActive = false;
  diags.clear();
  view.inlays.clear();
  suggestion.clear();
  complete = {};
  hover = {};
  find.scope.clear();
  find.stale = true;
  // Two buffers can have the same version number, so the lowercase copy is emptied; findSearch
  // rebuilds an empty copy even when the version agrees.
  find.lower.clear();
  goTo.open = false;
  gesture.active = false;
  brackets.clear();
  scrollY = 0;
  scrollX = 0;
  anchorLine = 0;
  anchorOff = 0;
}

// The old list enters the history only if the new one differs, and that also ends any redo. The
// resets at the end happen in both cases, so a caller that wants to keep wholeWord, addStack,
// larged or autoclosed has to set them after this call.
void editor::setSels(std::vector<sel> list, revealKind rv) {
  if (list != sels) {
    if (!suggestion.empty()) setSuggestion(0, "");
    selUndo.push_back(sels);
    // The newest list is kept even if it alone exceeds the total.
    while (selUndo.size() > selHistory || (selUndo.size() > 1 && historySize(selUndo) > selHistoryTotal))
      selUndo.erase(selUndo.begin());
    selRedo.clear();
  }
  sels = mergeSels(std::move(list));
  // A request still waiting is replaced only by one that ranks higher in revealKind.
  if (rv != revealNone) reveal = std::max(reveal, rv);
  blinkStart = frameNow;
  autoclosed.clear();
  wholeWord = false;
  addStack.clear();
  larged.clear();
}

std::vector<lineSpan> editor::hiddenSpans() const {
  std::vector<lineSpan> out;
  // The fold's first line stays visible: a fold of 4 to 9 hides 5 to 9.
  for (const fold& f : folds)
    if (f.start < f.end) out.push_back({f.start + 1, f.end});
  return mergeSpans(std::move(out));
}

// Both ends are inclusive, so neighbouring spans join as well: 5..9 and 10..12 become 5..12. The
// merge works in place, with k as the last finished span.
std::vector<lineSpan> mergeSpans(std::vector<lineSpan> out) {
  std::sort(out.begin(), out.end(), [](const lineSpan& a, const lineSpan& b) { return a.from < b.from; });
  size_t k = 0;
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i].from <= out[k].to + 1) out[k].to = std::max(out[k].to, out[i].to);
    else out[++k] = out[i];
  }
  // Without the test, an empty list would grow to one made-up span.
  if (!out.empty()) out.resize(k + 1);
  return out;
}

// Removes every fold around the line, nested ones included. A fold that starts on the line stays,
// since its first line is not hidden.
void editor::unfoldLine(int64_t line) {
  std::erase_if(folds, [&](const fold& f) { return f.start < line && line <= f.end; });
}

// Where a line wraps, one display offset is both the end of a row and the start of the next. With
// rows ending at 10 and 18, offset 10 gives row 1, or row 0 if upper is set. Offsets past the end
// fall to the last row; there must be at least one.
size_t editor::rowOf(const lineLayout& l, int64_t d, bool upper) {
  for (size_t i = 0; i + 1 < l.rows.size(); ++i)
    if (l.rows[i].to > d || (upper && l.rows[i].to == d)) return i;
  return l.rows.size() - 1;
}

// The rectangle is in document coordinates, without the scroll position taken off. The flag is
// false for a line inside a fold, which has no place on screen.
std::pair<ui::Rect, bool> editor::caretRect(int64_t off) {
  const rope::Text& t = view.text;
  off = std::clamp<int64_t>(off, 0, t.Len());
  const int64_t line = t.LineOf(off);
  if (view.heights.isHidden(line)) return {{}, false};
  lineLayout& l = view.line(line);
  const int64_t d = l.toDisp(off - l.start, false);
  const size_t row = rowOf(l, d, false);
  const float x = view.xOf(l, l.rows[row], d);
  const double y = view.heights.geometry(line).rows + static_cast<double>(row) * view.lineHeight;
  return {{x, static_cast<float>(y), caretWidth, view.lineHeight}, true};
}

int64_t editor::offsetAt(float x, double y) {
  const int64_t line = view.heights.lineAt(y);
  if (view.heights.isHidden(line)) return view.text.LineEnd(line);
  lineLayout& l = view.line(line);
  const lineGeometry g = view.heights.geometry(line);
  const auto last = static_cast<int64_t>(l.rows.size()) - 1;
  int64_t row = 0;
  // A point above the line's text rows takes the first row and one below them the last. In
  // between, with rows starting at 100 and a height of 20, y = 145 gives row 2.
  if (y >= g.below) row = last;
  else if (y >= g.rows) row = std::min<int64_t>(last, static_cast<int64_t>(std::floor((y - g.rows) / view.lineHeight)));
  return l.start + l.fromDisp(view.dispAt(l, l.rows[static_cast<size_t>(row)], x));
}

// Moves by visible rows, so wrapped rows count one by one and folded lines are skipped. A negative
// goal means none yet and is taken from the caret; passing the returned goal to the next move
// keeps the column across short lines. Moving past either end gives the start or end of the text.
std::pair<int64_t, float> editor::verticalMove(int64_t off, float goal, int rows) {
  const rope::Text& t = view.text;
  off = std::clamp<int64_t>(off, 0, t.Len());
  int64_t line = t.LineOf(off);
  const lineLayout* l = &view.line(line);
  const int64_t d = l->toDisp(off - l->start, false);
  auto row = static_cast<int64_t>(rowOf(*l, d, false));
  if (goal < 0) goal = view.xOf(*l, const_cast<lineLayout*>(l)->rows[static_cast<size_t>(row)], d);
  const int64_t n = t.LineCount();
  for (; rows < 0; ++rows) {
    if (row > 0) {
      --row;
      continue;
    }
    int64_t up = line - 1;
    while (up >= 0 && view.heights.isHidden(up)) --up;
    if (up < 0) return {0, goal};
    line = up;
    l = &view.line(line);
    row = static_cast<int64_t>(l->rows.size()) - 1;
  }
  for (; rows > 0; --rows) {
    if (row + 1 < static_cast<int64_t>(l->rows.size())) {
      ++row;
      continue;
    }
    int64_t down = line + 1;
    while (down < n && view.heights.isHidden(down)) ++down;
    if (down >= n) return {t.Len(), goal};
    line = down;
    l = &view.line(line);
    row = 0;
  }
  lineLayout& ll = view.line(line);
  return {ll.start + ll.fromDisp(view.dispAt(ll, ll.rows[static_cast<size_t>(row)], goal)), goal};
}

double editor::scrollMax() {
  const double total = view.heights.top(view.heights.n);
  // With a total of 1000, a view of 300 and lines of 20, the limit is 700, or 980 when scrolling
  // past the end leaves one line in sight.
  return std::max(0.0, total - (o.scrollPastEnd ? view.lineHeight : viewH));
}

// Also records the top line and the distance into it. sync moves that line with edits, and
// restoreScroll uses the pair to bring the same text back when heights above it have changed.
void editor::setScroll(double y) {
  scrollY = std::clamp(y, 0.0, scrollMax());
  anchorLine = view.heights.lineAt(scrollY);
  anchorOff = scrollY - view.heights.top(anchorLine);
}

// Leaves the anchor as it is, so repeated calls do not drift even when the result was clamped.
void editor::restoreScroll() {
  const int64_t line = std::min(anchorLine, std::max<int64_t>(view.heights.n - 1, 0));
  scrollY = std::clamp(view.heights.top(line) + anchorOff, 0.0, scrollMax());
}

void editor::doReveal() {
  // Without a height the request stays pending and is served by a later call.
  if (reveal == revealNone || viewH <= 0) return;
  const revealKind kind = reveal;
  reveal = revealNone;
  const int64_t target = primary().head;
  const int64_t line = view.text.LineOf(std::clamp<int64_t>(target, 0, view.text.Len()));
  // Unfolding has to come first, because caretRect gives no rectangle for a hidden line.
  if (view.heights.isHidden(line)) {
    unfoldLine(line);
    auto spans = hiddenSpans();
    if (spans != view.heights.hidden) {
      view.heights.hidden = std::move(spans);
      view.heights.dirty = true;
    }
  }
  auto [rc, ok] = caretRect(target);
  if (!ok) return;
  const double lh = view.lineHeight, h = viewH, top = rc.Y, bottom = top + lh;
  // Three lines of margin, but at most half the free space, so the top and bottom margins cannot
  // both claim the caret. With h = 100 and lh = 20 it is min(60, 40) = 40.
  const double margin = std::min(3 * lh, std::max(0.0, (h - lh) / 2));
  switch (kind) {
    case revealCenter:
      // Centres only when the line is not fully in view; a visible target does not make the text
      // jump.
      if (top < scrollY || scrollY + h < bottom) setScroll(top - (h - lh) / 2);
      break;
    case revealTop:
      setScroll(top - margin);
      break;
    default:
      if (top - margin < scrollY) setScroll(top - margin);
      else if (scrollY + h < bottom + margin) setScroll(bottom + margin - h);
      break;
  }
  if (!wrapOn()) {
    const float w = r.W - textX - 8;
    if (w > 0) {
      const float e = 2 * view.charWidth;
      if (rc.X - e < scrollX) scrollX = std::max(0.0f, rc.X - e);
      else if (scrollX + w < rc.X + e) scrollX = rc.X + e - w;
    }
  }
}

float editor::gutterWidth() const {
  const float cw = view.charWidth, lh = view.lineHeight;
  const bool numbers = (o.lineNumbers != LineNumbersOff) != toggledNumbers;
  float w = 0;
  if (numbers) {
    int digits = 1;
    // Counts decimal digits: 1234 lines pass through 123, 12 and 1, which gives 4. The width
    // changes only when the line count gains or loses a digit beyond minDigits.
    for (int64_t n = view.text.LineCount(); n >= 10; n /= 10) ++digits;
    w = cw * static_cast<float>(std::max(o.minDigits, digits)) + 1.5f * cw;
  }
  const bool side = o.decor && o.decor->diffSide();
  if (o.folding && !o.decor) w += 0.8f * lh;
  if (o.diffBase) w += 6;
  if (!o.gutterMarks.empty() && !numbers) w += 0.7f * lh;
  if (w > 0) w += 4;
  if (side) w += 6;
  return std::ceil(w);
}

std::pair<int64_t, int64_t> editor::visibleLines(double y0, double y1) {
  return {view.heights.lineAt(y0), std::min(view.heights.lineAt(y1), std::max<int64_t>(view.heights.n - 1, 0))};
}

std::string editor::selectedText() const {
  std::string out;
  bool first = true;
  for (const sel& s : sels) {
    if (s.empty()) continue;
    if (!first) out += "\n";
    first = false;
    out += view.text.Slice(s.start(), s.end());
  }
  return out;
}

// --- State.

options State::options() const {
  // The type is qualified because inside State the plain name means this method.
  vexa::editor::options o;
  o.readOnly = ReadOnly;
  o.font = Font;
  o.lineHeight = LineHeight;
  o.tabSize = TabSize;
  o.indent = Indent;
  o.wrap = SoftWrap;
  o.wrapColumn = WrapColumn;
  o.lineNumbers = LineNumbers;
  o.whitespace = Whitespace;
  o.wrapGuides = WrapGuides;
  o.indentGuides = !NoIndentGuides;
  // A view that fits its content has no use for room past the end, so FitContent switches it off.
  o.scrollPastEnd = !NoScrollPastEnd && !FitContent;
  o.autoClose = !NoAutoClose;
  o.folding = !NoFolding;
  o.activeLine = !NoActiveLine;
  o.cursorShape = CursorShape;
  o.fitContent = FitContent;
  o.placeholder = Placeholder;
  o.label = Label;
  o.theme = Theme;
  o.bindings = Bindings;
  o.gutterMarks = GutterMarks;
  o.backgrounds = LineBackgrounds;
  o.textBgs = TextBackgrounds;
  o.diffBase = DiffBase;
  o.onCompletion = OnCompletion;
  o.onHover = OnHover;
  o.onDefinition = OnDefinition;
  o.onGutterClick = OnGutterClick;
  o.contextMenu = ContextMenu;
  o.onInput = OnInput;
  o.noInputMethod = NoInputMethod;
  o.renderFindBar = RenderFindBar;
  o.onFindPasteCut = OnFindPasteCut;
  o.renderGoToLine = RenderGoToLine;
  o.renderCompletions = RenderCompletions;
  o.renderHover = RenderHover;
  return o;
}

void State::ensure() {
  if (!Buffer) Buffer = NewBuffer("");
  // Changed options alone do not lead to init here; only another buffer or a first use does.
  if (ed.view.buf != Buffer || ed.sels.empty()) ed.init(Buffer, options(), ui::LightTheme());
  ed.sync();
}

std::vector<Selection> State::Selections() {
  ensure();
  std::vector<vexa::editor::Selection> out;
  for (const sel& s : ed.sels) out.push_back({s.anchor, s.head});
  return out;
}

Selection State::Selection() {
  ensure();
  const sel& p = ed.primary();
  return {p.anchor, p.head};
}

int64_t State::Cursor() { return Selection().Head; }

Pos State::CursorPos() { return posOf(ed.view.text, Cursor()); }

// An empty list is ignored, since an editor keeps at least one selection.
void State::SetSelections(const std::vector<vexa::editor::Selection>& list) {
  ensure();
  if (list.empty()) return;
  const rope::Text& t = ed.view.text;
  std::vector<sel> out;
  for (const auto& s : list) {
    // An offset inside a character moves to its start, so typing never splits one.
    out.push_back({runeStart(t, s.Anchor), runeStart(t, s.Head), -1, ++ed.nextID});
  }
  ed.setSels(std::move(out), revealFit);
}

void State::Select(int64_t start, int64_t end) { SetSelections({{start, end}}); }

void State::GoTo(Pos p) {
  ensure();
  const int64_t off = runeStart(ed.view.text, offsetOf(ed.view.text, p));
  ed.setSels({{off, off, -1, ++ed.nextID}}, revealCenter);
}

std::string State::SelectedText() {
  ensure();
  return ed.selectedText();
}

void State::ScrollTo(int64_t line) {
  ensure();
  ed.setScroll(ed.view.heights.top(line));
}

void State::SetScrollY(double y) {
  ensure();
  ed.setScroll(y);
}

double State::LineTop(int64_t line) {
  ensure();
  return ed.view.heights.top(line);
}

// Does not sync, so the lines are those of the last sync; each is the visible first line of a
// fold.
std::vector<int64_t> State::Folded() const {
  std::vector<int64_t> out;
  for (const fold& f : ed.folds) out.push_back(f.start);
  std::sort(out.begin(), out.end());
  return out;
}

// The version names the text the diagnostics were computed for. Results for an older text are
// carried through the edits made since, so a slow producer can still deliver them.
void State::SetDiagnostics(uint64_t version, std::vector<Diagnostic> list) {
  ensure();
  const uint64_t now = ed.view.version;
  if (version != now) {
    auto since = Buffer->entriesSince(version);
    // Dropped if the log cannot supply the edits since that version, or if the version is ahead of
    // the view.
    if (!since.ok || version > now) return;
    for (const logEntry& e : since.entries) {
      // Later entries are left to sync, which maps the stored diagnostics through them; applying
      // them here would shift positions twice.
      if (e.version > now) break;
      for (Diagnostic& d : list) {
        d.Start = mapOffset(d.Start, e.changes, biasRight);
        d.End = std::max(d.Start, mapOffset(d.End, e.changes, biasLeft));
      }
    }
  }
  std::stable_sort(list.begin(), list.end(), [](const Diagnostic& a, const Diagnostic& b) { return a.Start < b.Start; });
  ed.diags = std::move(list);
}

}  // namespace vexa::editor
