// Keys, caret movement and mouse selection of a field: which keys it claims before they can
// act as shortcuts, the key table with its Control keys in the Emacs manner (but for the Linux
// editing keys, which act as their Command forms), movement by
// grapheme, word, line, paragraph and page, vertical movement that keeps a goal column,
// movement and selection in visual order across bidirectional text, the key hook, and
// selection by character, word and line with the pointer.

#include <algorithm>
#include <cmath>

#include "vexa/ui/area.h"
#include "vexa/ui/controls.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/fieldlayout.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/imeclient.h"
#include "vexa/ui/textparts.h"

namespace vexa::ui {

namespace {

// Stands in until some text has been laid out.
constexpr float fallbackLine = 18;

// Control and a letter move as the arrows and delete as the deletion keys do.
Key emacsMap(Key k) {
  if (k == KeyLetter('b')) return KeyLeft;
  if (k == KeyLetter('f')) return KeyRight;
  if (k == KeyLetter('p')) return KeyUp;
  if (k == KeyLetter('n')) return KeyDown;
  if (k == KeyLetter('h')) return KeyBackspace;
  if (k == KeyLetter('d')) return KeyDelete;
  return KeyUnknown;
}

// Clears the flag on every way out of the scope. It sets false and not the earlier value, so two
// guards on one flag must not be nested.
struct flagGuard {
  bool& f;
  explicit flagGuard(bool& flag) : f(flag) { f = true; }
  ~flagGuard() { f = false; }
};

}  // namespace

// The sequence number catches a key kept from an earlier hook call and used during a later one,
// when keying is true again.
editor& TextKey::live() const {
  if (!ed_ || !ed_->keying || seq_ != ed_->keySeq) fail("ui: a TextKey is valid only while its OnTextKey fn runs");
  return *ed_;
}

std::string TextKey::Text() const {
  // Letters the program wrote into the bound string since the last build are the field's too:
  // a hook acting on Return must not act on the text without them.
  editor& ed = live();
  takeBound(ed);
  return ed.String();
}

void TextKey::SetText(std::string_view s) const {
  editor& ed = live();
  if (ed.document) {
    ed.document->Set(s);
    // Loading the snapshot clears the undo history, whereas setText below keeps it and folds the
    // change into the newest step.
    ed.loadBuffer(ed.document->Snapshot());
    ed.nativeDirty = false;
  } else {
    ed.setText(s);
    ed.dropCompose();
    // The bound string is written at once, so it and the field hold the same text when the hook
    // returns.
    if (ed.value) ed.value->assign(s);
    ed.nativeDirty = false;
  }
  // With an input method client the key may be handled between frames, so a frame is requested to
  // show the new text.
  if (ed.client) {
    ed.rt->consumed = true;
    ed.rt->requestFrame();
  }
}

// Decides without changing anything whether the field claims a key. It has to agree with key and
// emacsKey: a combination handled there but refused here may go to a shortcut instead.
bool editor::wants(Modifiers mods, Key k) const {
  if (auto cmd = linuxEditingKey(mods, k)) mods = cmd->mods;
  Modifiers base = mods & static_cast<Modifiers>(~ModShift);
  if (opts.readOnly) {
    bool moves = k == KeyHome || k == KeyEnd || k == KeyLeft || k == KeyRight || k == KeyUp || k == KeyDown;
    // A read-only field claims movement only with Shift, where it extends the selection; plain
    // arrows are left to others.
    if (moves && (mods & ModShift)) return true;
    return (k == KeyLetter('a') || k == KeyLetter('c')) && mods == ModCmd;
  }
  switch (k) {
    case KeyEnter:
      // Shift-Enter is claimed as well; with any other modifier the key is left to shortcuts.
      return base == 0;
    case KeyEscape:
    case KeyTab:
    case KeyBack:
    case KeyForward:
      return false;
    case KeyBackspace:
    case KeyDelete:
    case KeyHome:
    case KeyEnd:
    case KeyLeft:
    case KeyRight:
      return true;
    case KeyUp:
    case KeyDown:
    case KeyPageUp:
    case KeyPageDown:
      // In a single line, plain up, down and page keys are left to others; with a modifier besides
      // Shift they are claimed.
      return multiline || base != 0;
    default:
      break;
  }
  // Without this a bare function key would reach the rule for typed keys below and be claimed as
  // text.
  if (k >= KeyF1 && k <= KeyF12) return false;
  bool commandLetter = k == KeyLetter('a') || k == KeyLetter('c') || k == KeyLetter('v') ||
                       k == KeyLetter('x') || k == KeyLetter('y') || k == KeyLetter('z');
  if (commandLetter && base == ModCmd) return true;
  // With no modifier but Shift or Alt, the remaining keys can type text, so shortcuts must not see
  // them first.
  if ((mods & static_cast<Modifiers>(~(ModShift | ModAlt))) == 0) return true;
  if (base == ModCtrl) {
    return emacsMap(k) != KeyUnknown || k == KeyLetter('a') || k == KeyLetter('e') || k == KeyLetter('k');
  }
  return false;
}

// Runs the application's hook for one key. The number is raised before the key is made, so TextKey
// objects from earlier calls stop being valid, and the guard ends this one's validity when the
// hook returns.
bool editor::textKey(Modifiers mods, Key k) {
  if (client) client->prepare();
  keySeq++;
  flagGuard g(keying);
  TextKey key;
  key.Key = k;
  key.Mods = mods;
  key.ed_ = this;
  key.seq_ = keySeq;
  return opts.onTextKey(key);
}

// Moves the caret to a position in text order. With extend the anchor stays and the selection is
// the plain range between the two, not the visual one that movePosition builds. Clearing coalesce
// makes later typing start a new undo step.
void editor::place(int p, bool extend) {
  p = std::clamp(p, 0, buf.n);
  caret = p;
  caretAffinity = TextDownstream;
  visualSelection = false;
  selected.clear();
  if (!extend) {
    anchor = p;
    anchorAffinity = TextDownstream;
  }
  coalesce = false;
  reveal();
}

float editor::lineHeight() {
  float h = 0;
  if (area && area->lineH > 0) h = area->lineH;
  else if (layout && !layout->Lines.empty()) h = layout->Lines[0].Height;
  else h = fallbackLine;
  // Never below 1, because the page keys divide by it.
  return std::max(h, 1.0f);
}

void editor::key(state* st, Modifiers mods, Key k) {
  // Control-A selects all here, as Command-A does, before the Emacs keys see it.
  if (auto cmd = linuxEditingKey(mods, k)) mods = cmd->mods;
  bool shift = mods & ModShift;
  Modifiers m = mods & static_cast<Modifiers>(~ModShift);
  if (m == ModCtrl) {
    if (Key to = emacsMap(k); to != KeyUnknown) {
      // From here on the key is treated as the plain arrow or deletion key. Shift was taken out
      // earlier and still applies, so Control-Shift-F extends the selection to the right.
      k = to;
      m = 0;
    } else if (emacsKey(k, shift)) {
      return;
    }
  }
  runeRange sp = span();
  bool some = sp.Start != sp.End;
  switch (k) {
    case KeyEnter:
      if (multiline) {
        insert("\n");
      } else if (st) {
        // Keys handled between frames (the input method asks for the selection after each
        // event) must not have their submit wiped by the next frame's start.
        st->submitMods = mods;
        raiseSubmit(st);
        rt->consumed = true;
      }
      return;
    case KeyBackspace:
      if (some) {
        insert("");
      } else if (m & ModSuper) {
        deleteRange(lineEdges(caret).first, caret);
      } else if (m & ModAlt) {
        deleteRange(buf.prevWord(caret), caret);
      } else if (caret > 0 && !opts.readOnly) {
        // Recorded as typing, so quick backspaces are undone together. What is removed is a whole
        // grapheme, which can be several runes.
        record(true);
        replace(graph.prev(buf, caret), caret, "");
      }
      hasDesired = false;
      return;
    case KeyDelete:
      if (some) insert("");
      else if (m & ModAlt) deleteRange(caret, buf.nextWord(caret));
      else if (caret < buf.n) deleteRange(caret, graph.next(buf, caret));
      return;
    case KeyHome:
    case KeyEnd: {
      bool home = k == KeyHome;
      // In a multi-line field Home and End work on the line, and with Control on the whole text; a
      // single line has just the one case.
      if (m != ModCtrl && multiline) {
        auto [a, z] = lineEdges(caret);
        place(home ? a : z, shift);
      } else {
        place(home ? 0 : buf.n, shift);
      }
      return;
    }
    case KeyPageUp:
    case KeyPageDown: {
      float h = st ? st->h : 0;
      // One line less than fits, so a line of the old page stays in view, and at least one.
      // Example: a height of 200 with lines of 18 holds 11, so the caret moves by 10.
      int lines = std::max(static_cast<int>(std::floor(h / lineHeight())) - 1, 1);
      vertical(k == KeyPageUp ? -lines : lines, shift);
      return;
    }
    case KeyLeft:
    case KeyRight: {
      int dir = k == KeyLeft ? -1 : 1;
      // Turns the visual direction into text order: in a right-to-left paragraph the left arrow
      // goes forward. Only the word and line movements need this; single steps are visual already.
      bool forward = (dir > 0) != caretParagraphRTL();
      if (m & ModSuper) {
        auto [a, z] = lineEdges(caret);
        place(forward ? z : a, shift);
      } else if (m & ModAlt) {
        place(forward ? buf.nextWord(caret) : buf.prevWord(caret), shift);
        // Sideways movement ends the goal column, so the next up or down starts from the new
        // place.
        hasDesired = false;
      } else if (some && !shift) {
        // A plain arrow with a selection does not step; it drops the selection and lands on its
        // edge on that side.
        place(collapseVisual(dir), false);
        hasDesired = false;
      } else {
        text::CaretPosition p = visualNext(dir);
        movePosition(p.Index, p.Affinity, shift);
        hasDesired = false;
      }
      return;
    }
    case KeyUp:
    case KeyDown:
      if (!(m & ModSuper) && multiline) vertical(k == KeyUp ? -1 : 1, shift);
      else place(k == KeyUp ? 0 : buf.n, shift);
      return;
    default:
      break;
  }
  // Shift was removed from m, so the Command letters match with or without it, and only undo looks
  // at it.
  if (m != ModCmd) return;
  if (k == KeyLetter('a')) selectAll();
  else if (k == KeyLetter('c')) command(st, "copy");
  else if (k == KeyLetter('v')) command(st, "paste");
  else if (k == KeyLetter('x')) command(st, "cut");
  else if (k == KeyLetter('z')) command(st, shift ? "redo" : "undo");
  else if (k == KeyLetter('y')) command(st, "redo");
}

// Handles the Control keys that have no plain equivalent and returns false for others, so the
// caller can go on. These keys work on paragraphs, not on wrapped lines.
bool editor::emacsKey(Key k, bool shift) {
  int p = buf.para(caret);
  int start = buf.start(p);
  // The start of the next paragraph less one is the place just before the line feed.
  int end = p + 1 < buf.paragraphs() ? buf.next(p).first - 1 : buf.n;
  if (k == KeyLetter('a')) {
    place(start, shift);
  } else if (k == KeyLetter('e')) {
    place(end, shift);
  } else if (k == KeyLetter('k')) {
    // Drops any selection first, so the deletion counts from the caret alone.
    place(caret, false);
    // Deletes up to the line feed, or the line feed itself when the caret is already there.
    // Example: in "ab\ncd" with the caret at 1, the first press leaves "a\ncd" and the second
    // "acd".
    if (caret < end) deleteRange(caret, end);
    else if (caret < buf.n) deleteRange(caret, caret + 1);
  } else {
    return false;
  }
  hasDesired = false;
  return true;
}

// Turns a buffer position into one in the laid-out text, which may cover only a window of the
// buffer and has the composition inserted at the caret. Example: with the caret at 5 and 3
// composed runes, 7 becomes 10 while 5 stays 5. Positions outside the window go to its nearer end.
int editor::toDisplay(int i) const {
  int m = composeRunes();
  int d = windowed ? std::clamp(i, winStart, winEnd) - winStart : i;
  return m && i > caret ? d + m : d;
}

// The reverse of toDisplay. Places inside the composition have no buffer position and become the
// caret: with the caret at 5 and 3 composed runes, 10 gives 7 and 6 gives 5.
int editor::fromDisplay(int d) const {
  int m = composeRunes();
  int c = caret - (windowed ? winStart : 0);
  if (m && d > c + m) d -= m;
  else if (m && d > c) d = c;
  return std::clamp(d + (windowed ? winStart : 0), 0, buf.n);
}

// Takes a point in the element's coordinates and returns a buffer position. An area scrolls
// vertically and a plain layout sideways, hence the different corrections; with no layout the
// answer is the start of the text.
text::CaretPosition editor::hitPosition(float x, float y) {
  if (area) return area->hitPosition(*this, x - originX, y - originY + area->scroll, false);
  const text::Layout* layout = current();
  if (!layout) return {0, TextDownstream};
  text::CaretPosition p = layout->PositionAt(x - originX + scrollX, y - originY);
  return {fromDisplay(p.Index), p.Affinity};
}

std::pair<int, int> editor::lineEdges(int i) {
  if (area) return area->lineEdges(*this, i);
  const text::Layout* layout = current();
  if (!layout || layout->Lines.empty()) return {0, buf.n};
  // A windowed line never wraps: its lines are the buffer's paragraphs.
  if (windowed) {
    int p = buf.para(std::clamp(i, 0, buf.n));
    return {buf.start(p), p + 1 < buf.paragraphs() ? buf.start(p + 1) - 1 : buf.n};
  }
  const text::Line& line = lineHolding(*layout, toDisplay(i));
  int a = fromDisplay(line.Start), z = fromDisplay(line.End);
  // A line that ends at a line feed ends before it.
  if (z > a && buf.runeAt(z - 1) == '\n') z--;
  return {a, z};
}

// Moves by lines through the geometry: it aims at a point in the target line and asks what lies
// there. Nothing happens before the first layout.
void editor::vertical(int lines, bool extend) {
  const text::Layout* layout = current();
  float x, h;
  double top, total;
  if (area) {
    area::caret c = area->caretAt(*this, caret, 0);
    x = c.x;
    top = c.y;
    h = c.h;
    total = area->total(buf);
  } else if (layout) {
    text::caretPos c = caretOf(*layout, text::CaretPosition{toDisplay(caret), caretAffinity});
    x = c.x;
    top = c.y;
    h = c.h;
    total = layout->Height;
  } else {
    return;
  }
  // The goal column is taken once and kept over a run of vertical moves, so passing through a
  // short line does not lose it.
  if (!hasDesired) {
    desiredX = x;
    hasDesired = true;
  }
  // Aims at the middle of the target line. Example: a caret at top 36 with height 18, moving one
  // line down, gives 36 + 9 + 18 = 63, the middle of the line from 54 to 72.
  double y = top + h * 0.5 + static_cast<double>(lines) * h;
  // Beyond the first or last line the caret goes to the start or end of the text instead of
  // staying put.
  if (y < 0) {
    movePosition(0, TextDownstream, extend);
  } else if (y > total) {
    movePosition(buf.n, TextDownstream, extend);
    reveal();
  } else if (area) {
    text::CaretPosition p = area->hitPosition(*this, desiredX, y, false);
    movePosition(p.Index, p.Affinity, extend);
  } else {
    text::CaretPosition p = layout->PositionAt(desiredX, static_cast<float>(y));
    movePosition(fromDisplay(p.Index), p.Affinity, extend);
  }
}

void editor::movePosition(int p, Affinity a, bool extend) {
  p = std::clamp(p, 0, buf.n);
  if (extend) {
    caret = p;
    caretAffinity = a;
    visualSelection = true;
    // Computed from the caret and its affinity, so both must be set first.
    selected = visualRanges();
  } else {
    caret = anchor = p;
    caretAffinity = anchorAffinity = a;
    visualSelection = false;
    selected.clear();
  }
  coalesce = false;
  reveal();
}

// Turns the stretch between anchor and caret as it looks on screen into buffer ranges. In
// bidirectional text one visual stretch can cover several separate ranges. The result is sorted,
// without empty or touching ranges, and span and selectedText depend on that.
std::vector<runeRange> editor::visualRanges() {
  const text::Layout* layout = current();
  std::vector<runeRange> out;
  if (area) {
    int pa = area->blockAt(buf, anchor, anchorAffinity), pc = area->blockAt(buf, caret, caretAffinity);
    bool anchorFirst = pa < pc || (pa == pc && anchor <= caret);
    int p0 = std::min(pa, pc), p1 = std::max(pa, pc);
    text::CaretPosition first{anchorFirst ? anchor : caret, anchorFirst ? anchorAffinity : caretAffinity};
    text::CaretPosition second{anchorFirst ? caret : anchor, anchorFirst ? caretAffinity : anchorAffinity};
    for (int p = p0; p <= p1; p++) {
      const text::Layout& l = area->blockLayout(*this, p);
      int len = static_cast<int>(l.Runes.size());
      // A block between the two ends is selected whole; the branches below narrow the blocks that
      // hold an end.
      text::CaretPosition a{0, TextDownstream}, z{len, TextUpstream};
      if (p == pa && p == pc) {
        a = {area->local(*this, p, anchor), anchorAffinity};
        z = {area->local(*this, p, caret), caretAffinity};
      } else if (p == p0) {
        a = {area->local(*this, p, first.Index), first.Affinity};
      } else if (p == p1) {
        z = {area->local(*this, p, second.Index), second.Affinity};
      }
      for (const text::Range& r : l.SelectionRanges(a, z)) {
        out.push_back({area->global(*this, p, r.Start), area->global(*this, p, r.End)});
      }
      // The line feed between two blocks is in neither layout, so its rune is added here;
      // otherwise copying would join the paragraphs.
      if (p < p1 && area->feedAfter(buf, p)) {
        int lf = area->blockEnd(buf, p);
        out.push_back({lf, lf + 1});
      }
    }
  } else if (layout) {
    for (const text::Range& r : layout->SelectionRanges({toDisplay(anchor), anchorAffinity}, {toDisplay(caret), caretAffinity})) {
      out.push_back({fromDisplay(r.Start), fromDisplay(r.End)});
    }
    // An end beyond the window takes in everything between it and the window.
    for (int end : {anchor, caret}) {
      if (windowed && end < winStart) out.push_back({end, winStart});
      if (windowed && end > winEnd) out.push_back({winEnd, end});
    }
  }
  // Example of the merge: 3..5 and 5..8 become 3..8.
  std::sort(out.begin(), out.end(), [](const runeRange& a, const runeRange& b) { return a.Start < b.Start; });
  std::vector<runeRange> merged;
  for (const runeRange& r : out) {
    if (r.End <= r.Start) continue;
    if (!merged.empty() && r.Start <= merged.back().End) merged.back().End = std::max(merged.back().End, r.End);
    else merged.push_back(r);
  }
  return merged;
}

// Finds the position one step to the left or right on screen, crossing into the neighbouring block
// at an edge. At either end of the text the current position comes back unchanged.
text::CaretPosition editor::visualNext(int dir) {
  const text::Layout* layout = current();
  text::CaretPosition here{caret, caretAffinity};
  if (area) {
    int p = area->blockAt(buf, caret, caretAffinity);
    const text::Layout& l = area->blockLayout(*this, p);
    text::CaretPosition lp{area->local(*this, p, caret), caretAffinity};
    text::CaretPosition np = l.MoveCaret(lp, dir);
    if (!(np == lp)) return {area->global(*this, p, np.Index), np.Affinity};
    // The caret stood at the block's edge. In a right-to-left paragraph the left edge leads on to
    // the next block, so the direction is turned into text order.
    if (!l.Lines.empty() && l.Lines[0].RTL) dir = -dir;
    const int next = dir > 0 ? p + 1 : p - 1;
    if (next < 0 || next >= area->blocks(buf)) return here;
    // Over a line feed to the next paragraph; from one piece of a long paragraph into the
    // next, a step on inside it.
    if (area->feedAfter(buf, std::min(p, next))) {
      return dir > 0 ? text::CaretPosition{area->blockStart(buf, next), TextDownstream}
                     : text::CaretPosition{area->blockStart(buf, p) - 1, TextUpstream};
    }
    const text::Layout& o = area->blockLayout(*this, next);
    // The end of one piece and the start of the next are the same place in the text, so the caret
    // enters at the near edge and takes its step from there.
    text::CaretPosition from{dir > 0 ? 0 : static_cast<int>(o.Runes.size()), dir > 0 ? TextDownstream : TextUpstream};
    text::CaretPosition to = o.MoveCaret(from, dir);
    return {area->global(*this, next, to.Index), to.Affinity};
  }
  if (layout) {
    text::CaretPosition np = layout->MoveCaret({toDisplay(caret), caretAffinity}, dir);
    return {fromDisplay(np.Index), np.Affinity};
  }
  // Without a layout there is no visual order, so the step goes by grapheme in text order.
  return {dir < 0 ? graph.prev(buf, caret) : graph.next(buf, caret), caretAffinity};
}

// Picks the end of the selection that lies further to the given side on screen, which in
// bidirectional text need not be the earlier or later one.
int editor::collapseVisual(int dir) {
  // Across blocks the horizontal places cannot be compared, so text order decides.
  if (area && area->blockAt(buf, anchor, anchorAffinity) != area->blockAt(buf, caret, caretAffinity)) {
    return dir < 0 ? std::min(anchor, caret) : std::max(anchor, caret);
  }
  const text::Layout* layout = current();
  float xc, xa;
  if (area) {
    int p = area->blockAt(buf, caret, caretAffinity);
    const text::Layout& l = area->blockLayout(*this, p);
    xc = l.CaretAt({area->local(*this, p, caret), caretAffinity}).x;
    xa = l.CaretAt({area->local(*this, p, anchor), anchorAffinity}).x;
  } else if (layout) {
    xc = layout->CaretAt({toDisplay(caret), caretAffinity}).x;
    xa = layout->CaretAt({toDisplay(anchor), anchorAffinity}).x;
  } else {
    return caret;
  }
  if (xa == xc) return dir < 0 ? std::min(anchor, caret) : std::max(anchor, caret);
  bool anchorLeft = xa < xc;
  // Example: with the anchor at x 10 and the caret at x 50, left gives the anchor and right the
  // caret.
  return (dir < 0) == anchorLeft ? anchor : caret;
}

bool editor::caretParagraphRTL() {
  if (area) {
    const text::Layout& l = area->blockLayout(*this, area->blockAt(buf, caret, caretAffinity));
    return !l.Lines.empty() && l.Lines[0].RTL;
  }
  const text::Layout* layout = current();
  return layout && !layout->Lines.empty() && layout->Lines[0].RTL;
}

void editor::press(Modifiers mods, int clicks, int button, float x, float y) {
  pressMods = mods;
  // Only button 0 selects, and only once there is a layout to match the point against.
  if (button != 0 || (!layout && !(area && area->paramsSet))) return;
  // Committed before the hit test, so the position found refers to the text with the composition
  // in it.
  commitCompose();
  text::CaretPosition p = hitPosition(x, y);
  dragging = true;
  hasDesired = false;
  // A fourth and later click act as the third.
  dragUnit = std::min(clicks, 3);
  if (clicks > 1) {
    visualSelection = false;
    selected.clear();
  }
  if (clicks <= 1) {
    movePosition(p.Index, p.Affinity, pressMods & ModShift);
  } else if (clicks == 2) {
    auto [a, z] = buf.wordAt(p.Index);
    anchor = a;
    caret = z;
    caretAffinity = anchorAffinity = TextDownstream;
  } else if (multiline) {
    auto [a, z] = lineEdges(p.Index);
    anchor = a;
    caret = z;
    caretAffinity = anchorAffinity = TextDownstream;
  } else {
    selectAll();
  }
  // Remembers the unit first selected, so a word drag can grow from either side of it without
  // losing it.
  dragStart[0] = anchor;
  dragStart[1] = caret;
  coalesce = false;
  reveal();
}

void editor::menuPress(float x, float y) {
  if (!layout && !(area && area->paramsSet)) return;
  runeRange sp = span();
  int at = hitPosition(x, y).Index;
  // A press inside the selection, both ends included, keeps it, so the menu's commands can act on
  // it.
  if (sp.Start != sp.End && at >= sp.Start && at <= sp.End) return;
  commitCompose();
  // The point is matched again because committing the composition may have moved the text under
  // it.
  text::CaretPosition p = hitPosition(x, y);
  hasDesired = false;
  movePosition(p.Index, p.Affinity, false);
}

void editor::drag(float x, float y) {
  text::CaretPosition p = hitPosition(x, y);
  if (dragUnit <= 1) {
    movePosition(p.Index, p.Affinity, true);
  } else if (dragUnit == 2) {
    auto [a, z] = buf.wordAt(p.Index);
    // Going back past the first word swaps the anchor to that word's end. Example: from the word
    // 4..7, dragging back into 0..3 gives anchor 7 and caret 0, while dragging on into 8..11 gives
    // anchor 4 and caret 11.
    if (p.Index < dragStart[0]) {
      caret = a;
      anchor = dragStart[1];
    } else {
      caret = std::max(z, dragStart[1]);
      anchor = dragStart[0];
    }
    visualSelection = false;
    selected.clear();
  }
  reveal();
}

}  // namespace vexa::ui
