// Running a command against the editor's selections, buffer and view: the caret motions and
// their targets live here; everything else hands over to the operation that owns it.

#include <algorithm>
#include <cmath>

#include "vexa/ui/editor/changebars.h"
#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {

// Separates what was typed before a caret motion from what comes after it. Both move and vertical
// call this once the new selections are set.
void editor::endGroup() {
  if (view.buf) view.buf->endGroup();
  closeCompletions();
}

// Shared by the motions that are not vertical. The target is computed from each selection as it
// was, clamped to the text and then pushed out of any fold. Extending leaves the anchor behind;
// otherwise anchor and head land together. Resetting the goal to -1 drops the column remembered by
// vertical motion, so the next move up or down starts from the new place.
bool editor::move(bool extend, const std::function<int64_t(const sel&)>& target) {
  std::vector<sel> list = sels;
  for (sel& s : list) {
    const int64_t to = overFolds(s.head, std::clamp<int64_t>(target(s), 0, view.text.Len()));
    s.head = to;
    if (!extend) s.anchor = to;
    s.goal = -1;
  }
  setSels(std::move(list), revealFit);
  endGroup();
  return true;
}

// Moves by visual rows and keeps the goal that verticalMove returns, so a run of vertical moves
// can cross short lines without losing its column. While completions are shown, a plain up or down
// changes the chosen item instead and leaves the carets alone; extending and paging bypass the
// list.
bool editor::vertical(bool extend, int rows, bool page) {
  if (!page && !extend && complete.shown && !complete.filtered.empty()) {
    const int n = static_cast<int>(complete.filtered.size());
    // The remainder of a negative number is negative in C++, hence the second step: from item 0 of
    // 5, one up gives (-1 + 5) % 5 = 4, the last item.
    complete.selected = ((complete.selected + rows) % n + n) % n;
    complete.scrollTo = true;
    needsBuild = true;
    return true;
  }
  if (page) {
    // A page is the number of whole rows in view less two, and at least one: 600 high with rows of
    // 20 gives 28. Only the sign of the rows argument matters here. The floor of 1 on the line
    // height prevents division by zero.
    const int k = std::max(static_cast<int>(std::trunc(viewH / std::max(view.lineHeight, 1.0f))) - 2, 1);
    rows = rows < 0 ? -k : k;
  }
  std::vector<sel> list = sels;
  for (sel& s : list) {
    int64_t from = s.head;
    // Without extending, a selection is left from its upper end when going up and from its lower
    // end when going down, wherever the head is.
    if (!extend && !s.empty()) from = rows < 0 ? s.start() : s.end();
    auto [to, goal] = verticalMove(from, s.goal, rows);
    s.head = to;
    if (!extend) s.anchor = to;
    s.goal = goal;
  }
  // Scrolls by the same number of rows as the caret moves, so the caret keeps roughly its place in
  // the view.
  if (page) setScroll(scrollY + rows * static_cast<double>(view.lineHeight));
  setSels(std::move(list), revealFit);
  endGroup();
  return true;
}

// On a wrapped continuation row the first stop is the start of that row. From there, or from the
// first row, it goes to the end of the indentation, and from that point to the start of the line.
// For a line at 100 indented by 4, a caret at 106 goes to 104, then 100, then 104 again.
int64_t editor::smartHome(int64_t off) {
  const rope::Text& t = view.text;
  off = std::clamp<int64_t>(off, 0, t.Len());
  const int64_t line = t.LineOf(off);
  lineLayout& l = view.line(line);
  // Rows are measured in display offsets, which can differ from text offsets, so the caret is
  // converted on the way in and the row's start on the way back.
  const int64_t d = l.toDisp(off - l.start, false);
  const size_t row = rowOf(l, d, false);
  if (row > 0) {
    const int64_t rs = l.start + l.fromDisp(l.rows[row].from);
    if (off != rs) return rs;
  }
  const auto indent = static_cast<int64_t>(indentOf(l.text).size());
  return off == l.start + indent ? l.start : l.start + indent;
}

// The end of the visual row, which is the line's end only on the last row.
int64_t editor::rowEnd(int64_t off) {
  const rope::Text& t = view.text;
  off = std::clamp<int64_t>(off, 0, t.Len());
  const int64_t line = t.LineOf(off);
  lineLayout& l = view.line(line);
  const int64_t d = l.toDisp(off - l.start, false);
  const size_t row = rowOf(l, d, false);
  if (row + 1 >= l.rows.size()) return t.LineEnd(line);
  const int64_t e = l.start + l.fromDisp(l.rows[row].to);
  if (off >= e || l.rows[row].from == l.rows[row].to) return e;
  // Stops before the space that a wrap leaves at the end of a row: a row ending at 120 with a
  // space at 119 gives 119. A caret already at the row's end was handled above and does not step
  // back.
  if (e > l.start && t.Slice(e - 1, e) == " ") return e - 1;
  return e;
}

int64_t editor::paragraph(int64_t off, int dir) {
  const rope::Text& t = view.text;
  int64_t line = t.LineOf(std::clamp<int64_t>(off, 0, t.Len()));
  const int64_t last = t.LineCount() - 1;
  for (;;) {
    const int64_t next = line + dir;
    if (next <= 0 && dir < 0) return 0;
    if (next > last) return t.Len();
    if (blankLine(t.Line(next)) && !blankLine(t.Line(line))) return t.LineStart(next);
    line = next;
  }
}

int64_t editor::overFolds(int64_t from, int64_t to) const {
  const rope::Text& t = view.text;
  const int64_t line = t.LineOf(to);
  for (const lineSpan& sp : hiddenSpans()) {
    if (line < sp.from || line > sp.to) continue;
    if (from < to) return sp.to + 1 < t.LineCount() ? t.LineStart(sp.to + 1) : t.LineEnd(sp.from - 1);
    return t.LineEnd(sp.from - 1);
  }
  return to;
}

namespace {

// These range tests rely on the order of the command values: the motions and their selecting twins
// must each form one unbroken run.
bool isMove(uint16_t c) { return c >= MoveLeft && c <= MoveToBracket; }
bool isSelect(uint16_t c) { return c >= SelectLeft && c <= SelectToBracket; }

}  // namespace

bool editor::run(Command command) {
  const rope::Text& t = view.text;
  const std::string extra = wordChars();
  if (isMove(command) || isSelect(command)) {
    const bool extend = isSelect(command);
    // There are 17 motions, and each selecting command lies 17 above its plain twin in the same
    // order. Adding a motion means adding its twin at the same position and changing this number.
    const auto base = static_cast<uint16_t>(extend ? command - 17 : command);
    switch (base) {
      case MoveLeft:
        // A plain left or right on a selection only collapses it: with 5 to 9 selected, left goes
        // to 5 and right to 9.
        return move(extend, [&](const sel& s) { return !extend && !s.empty() ? s.start() : graphemeLeft(t, s.head); });
      case MoveRight:
        return move(extend, [&](const sel& s) { return !extend && !s.empty() ? s.end() : graphemeRight(t, s.head); });
      case MoveUp: return vertical(extend, -1, false);
      case MoveDown: return vertical(extend, 1, false);
      case MovePageUp: return vertical(extend, -1, true);
      case MovePageDown: return vertical(extend, 1, true);
      case MoveWordLeft: return move(extend, [&](const sel& s) { return wordLeft(t, s.head, extra, false); });
      case MoveWordRight: return move(extend, [&](const sel& s) { return wordRight(t, s.head, extra, false); });
      case MoveSubwordLeft: return move(extend, [&](const sel& s) { return wordLeft(t, s.head, extra, true); });
      case MoveSubwordRight: return move(extend, [&](const sel& s) { return wordRight(t, s.head, extra, true); });
      case MoveLineStart: return move(extend, [&](const sel& s) { return smartHome(s.head); });
      case MoveLineEnd: return move(extend, [&](const sel& s) { return rowEnd(s.head); });
      case MoveDocStart: return move(extend, [](const sel&) { return int64_t{0}; });
      case MoveDocEnd: return move(extend, [&](const sel&) { return t.Len(); });
      case MoveParagraphUp: return move(extend, [&](const sel& s) { return paragraph(s.head, -1); });
      case MoveParagraphDown: return move(extend, [&](const sel& s) { return paragraph(s.head, 1); });
      case MoveToBracket:
        return move(extend, [&](const sel& s) {
          const int64_t h = s.head;
          auto [op, cl, ok] = enclosingBrackets(h);
          if (!ok) return h;
          // From on the opening bracket it goes past the closing one, and from inside to just
          // before the closing one. From there it goes to just after the opening bracket, so
          // repeating it switches between the two inner edges. With brackets at 10 and 14, a caret
          // at 12 goes to 14, then 11, then 14.
          if (op.Start <= h && h < op.End) return cl.End;
          if (op.End <= h && h < cl.Start) return cl.Start;
          if (h == cl.Start) return op.End;
          if (h > cl.Start && h <= cl.End) return op.Start;
          return h;
        });
      default: return false;
    }
  }
  switch (command) {
    case SelectAll:
      setSels({{0, t.Len(), -1, ++nextID}}, revealNone);
      return true;
    case SelectLine: {
      std::vector<sel> list = sels;
      const int64_t lastLine = t.LineCount() - 1;
      for (sel& s : list) {
        const int64_t first = t.LineOf(s.start()), last = t.LineOf(s.end());
        s.anchor = t.LineStart(first);
        // The head goes to the start of the following line, which takes in the line break. Running
        // the command again therefore finds the end on that next line and grows the selection by
        // one line. The last line has no successor and ends at the end of the text.
        s.head = last >= lastLine ? t.Len() : std::min(t.LineStart(last + 1), t.Len());
      }
      setSels(std::move(list), revealFit);
      return true;
    }
    case SelectNext: return selectNext(false);
    case SelectPrevious: return selectNext(true);
    case SelectAllMatches: return selectAllMatches();
    case AddCursorAbove: return addCursor(-1);
    case AddCursorBelow: return addCursor(1);
    case SelectLarger: return selectLarger();
    case SelectSmaller: return selectSmaller();
    case UndoSelection:
    case RedoSelection: {
      auto& from = command == UndoSelection ? selUndo : selRedo;
      auto& to = command == UndoSelection ? selRedo : selUndo;
      if (from.empty()) return false;
      // The current selections go onto the opposite stack before the saved ones are taken, so the
      // two commands reverse each other.
      to.push_back(sels);
      std::vector<sel> list = std::move(from.back());
      from.pop_back();
      // The text may have become shorter since these were saved. Clamping can make several of them
      // coincide, which is why they are merged afterwards.
      for (sel& s : list) {
        s.anchor = std::min(s.anchor, t.Len());
        s.head = std::min(s.head, t.Len());
      }
      sels = mergeSels(std::move(list));
      reveal = revealFit;
      return true;
    }
    case SplitSelectionIntoLines: {
      std::vector<sel> list;
      for (const sel& s : sels) {
        auto [from, to] = lineSpanOf(t, s);
        for (int64_t l = from; l <= to; ++l) {
          // Clips each line to the selection and leaves out the line breaks. With lines starting
          // at 0, 10 and 20, a selection from 5 to 25 becomes 5 to 9, 10 to 19 and 20 to 25.
          const int64_t a = std::max(t.LineStart(l), s.start()), z = std::min(t.LineEnd(l), s.end());
          list.push_back({a, z, -1, ++nextID});
        }
      }
      setSels(std::move(list), revealNone);
      return true;
    }
    case Cancel: return cancel();
    case Undo: return undo(false);
    case Redo: return undo(true);
    case Cut:
      copy(true);
      return true;
    case Copy:
      copy(false);
      return true;
    case Paste:
      paste(services.ReadClipboard());
      return true;
    case Backspace: return backspace();
    case Delete: return deleteMove([&](const sel& s) { return graphemeRight(t, s.head); });
    case DeleteWordLeft: return deleteMove([&](const sel& s) { return wordLeft(t, s.head, extra, false); });
    case DeleteWordRight: return deleteMove([&](const sel& s) { return wordRight(t, s.head, extra, false); });
    case DeleteSubwordLeft: return deleteMove([&](const sel& s) { return wordLeft(t, s.head, extra, true); });
    case DeleteSubwordRight: return deleteMove([&](const sel& s) { return wordRight(t, s.head, extra, true); });
    case DeleteToLineStart:
      return deleteMove([&](const sel& s) {
        // At the start of a line the target is the character before it, so the line is joined to
        // the previous one.
        return s.head == t.LineStart(t.LineOf(s.head)) ? graphemeLeft(t, s.head) : smartHome(s.head);
      });
    case DeleteToLineEnd:
      return deleteMove([&](const sel& s) {
        // Uses the end of the whole line, not of the wrapped row as the End motion does. When
        // already there, it takes the line break.
        const int64_t e = t.LineEnd(t.LineOf(s.head));
        return s.head == e ? graphemeRight(t, s.head) : e;
      });
    case CutToLineEnd: {
      // The clipboard text is gathered before the deletion, while the offsets still hold. Each
      // caret gives the rest of its line, or the line break if it is already at the end, and the
      // pieces are joined by line breaks. The deletion below applies the same rule.
      std::string clip;
      for (size_t i = 0; i < sels.size(); ++i) {
        const int64_t h = sels[i].head, e = t.LineEnd(t.LineOf(h));
        if (i > 0) clip += "\n";
        clip += h == e ? t.Slice(h, std::min(h + 1, t.Len())) : t.Slice(h, e);
      }
      services.WriteClipboard(clip);
      return deleteMove([&](const sel& s) {
        const int64_t e = t.LineEnd(t.LineOf(s.head));
        return s.head == e ? std::min(e + 1, t.Len()) : e;
      });
    }
    case DeleteLine: return deleteLines();
    // An open completion takes the key first; a line break is inserted only if none was accepted.
    case Newline: return acceptCompletion() || newline();
    case NewlineAbove: return newlineAround(true);
    case NewlineBelow: return newlineAround(false);
    case MoveLinesUp: return moveLines(-1);
    case MoveLinesDown: return moveLines(1);
    case DuplicateLinesUp: return duplicateLines(true);
    case DuplicateLinesDown: return duplicateLines(false);
    case DuplicateSelection:
      // One bare caret is enough to make the command duplicate lines for every selection.
      if (std::any_of(sels.begin(), sels.end(), [](const sel& s) { return s.empty(); })) return duplicateLines(false);
      return replaceEach(editOther, true, [&](size_t, const sel& s) {
        const std::string x = t.Slice(s.start(), s.end());
        return x + x;
      });
    case JoinLines: return joinLines();
    case Transpose: return transpose();
    case Indent: return indentLines(1);
    case Outdent:
    case Backtab: return indentLines(-1);
    case Tab: return acceptCompletion() || acceptSuggestion() || tab();
    case ToggleComment: return toggleComment();
    case ToggleBlockComment: return toggleBlockComment();
    case SortLines:
    case SortLinesCaseInsensitive:
    case ReverseLines:
    case UniqueLines: return manipulateLines(static_cast<Command>(command));
    case Uppercase:
    case Lowercase:
    case TitleCase:
    case SnakeCase:
    case KebabCase:
    case CamelCase:
    case PascalCase: return convertCaseSels(static_cast<Command>(command));
    case TrimTrailingWhitespace: {
      std::vector<Edit> edits;
      const int64_t n = t.LineCount();
      for (int64_t l = 0; l < n; ++l) {
        const std::string s = t.Line(l);
        // A line of nothing but blanks gives keep = 0 and is emptied. For "ab" followed by two
        // spaces, keep is 2 and the edit removes columns 2 to 4.
        const size_t keep = s.find_last_not_of(" \t") + 1;  // npos + 1 == 0
        if (keep < s.size()) edits.push_back({t.LineStart(l) + static_cast<int64_t>(keep), t.LineEnd(l), ""});
      }
      return apply(edits, editOther);
    }
    case Fold: return foldAt(primary().head);
    case Unfold: return unfoldAt(primary().head, false);
    // Folds only when there was nothing to unfold at the caret.
    case ToggleFold: return unfoldAt(primary().head, false) || foldAt(primary().head);
    case FoldAll: return foldLevel(0);
    case UnfoldAll:
      folds.clear();
      needsBuild = true;
      return true;
    case FoldRecursive: return foldRecursive(primary().head);
    case UnfoldRecursive: return unfoldAt(primary().head, true);
    case FoldLevel1:
    case FoldLevel2:
    case FoldLevel3:
    case FoldLevel4:
    case FoldLevel5:
    case FoldLevel6:
    case FoldLevel7:
    case FoldLevel8:
    // Turns the command into a level from 1 to 9, so these commands must stay consecutive.
    case FoldLevel9: return foldLevel(command - FoldLevel1 + 1);
    case FoldSelection:
      for (const sel& s : sels) {
        auto [first, last] = lineSpanOf(t, s);
        // A selection within one line has nothing to hide and adds no fold.
        if (first < last) folds.push_back({first, last});
      }
      // Has to follow the new folds, since they may now cover a caret.
      moveOutOfFolds();
      needsBuild = true;
      return true;
    case Find:
    case FindReplace:
      openFind(command == FindReplace);
      return true;
    case FindNext: return findStep(1);
    case FindPrevious: return findStep(-1);
    case UseSelectionForFind: {
      const std::string q = selectedText();
      if (!q.empty()) {
        findSetQuery(q);
        needsBuild = true;
      }
      return true;
    }
    case FindInSelection:
      openFind(false);
      find.inSelection = !find.inSelection;
      // The old scope belongs to the previous setting, so it is dropped and the search marked
      // stale.
      find.scope.clear();
      find.stale = true;
      return true;
    case GoToLine: openGoTo(); return true;
    case ScrollCursorCenter: {
      auto [rc, ok] = caretRect(primary().head);
      // Leaves equal space above and below the caret's row: with a view of 600, rows of 20 and the
      // caret at 1000, the scroll becomes 710, with 290 on either side. If the caret has no
      // rectangle, nothing scrolls, yet the command still counts as handled.
      if (ok) setScroll(rc.Y - (viewH - view.lineHeight) * 0.5);
      return true;
    }
    case ScrollLineUp:
    case ScrollLineDown:
      setScroll(scrollY + (command == ScrollLineUp ? -1.0 : 1.0) * view.lineHeight);
      return true;
    case GoToDefinition:
      if (!o.onDefinition) return false;
      o.onDefinition(primary().head);
      return true;
    case ShowCompletions: return requestCompletions(true);
    case ShowHover:
      hover.byPointer = false;
      return requestHover(primary().head);
    case NextHunk: return gotoHunk(*this, 1);
    case PreviousHunk: return gotoHunk(*this, -1);
    case RevertHunk: return revertHunks(*this);
    case ToggleSoftWrap:
      toggledWrap = !toggledWrap;
      needsBuild = true;
      return true;
    case ToggleLineNumbers:
      toggledNumbers = !toggledNumbers;
      needsBuild = true;
      return true;
    default: return false;
  }
}

// Undoes one layer per call and returns at once, so repeated calls peel off completions, hover,
// the go-to prompt, the find bar, extra carets and finally the selection itself. The order decides
// what goes first. False means nothing was left to dismiss, which lets the caller use the key for
// something else.
bool editor::cancel() {
  if (complete.shown && !complete.filtered.empty()) {
    closeCompletions();
    return true;
  }
  if (hover.shown) {
    closeHover();
    return true;
  }
  if (goTo.open) {
    closeGoTo(true);
    return true;
  }
  if (find.open) {
    find.open = false;
    find.stale = true;
    needsBuild = true;
    refocus = true;
    return true;
  }
  if (sels.size() > 1) {
    setSels({primary()}, revealFit);
    return true;
  }
  // Reached with a single selection, and the list must never be empty for this access to be valid.
  // The caret stays at the head.
  if (!sels[0].empty()) {
    sel s = sels[0];
    s.anchor = s.head;
    s.goal = -1;
    setSels({s}, revealNone);
    return true;
  }
  return false;
}

}  // namespace vexa::editor
