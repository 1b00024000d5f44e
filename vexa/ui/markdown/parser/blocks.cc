// The block parser: every line walks the chain of open blocks, may open new ones, and adds
// its text to the innermost; content lines are kept as segments of the source.

#include <algorithm>

#include "vexa/ui/markdown/parser/internal.h"

namespace vexa::ui::markdown::parser {

namespace {

// Returns a view into the same characters, so the result lives only as long as the text passed in.
std::string_view trimSpaceTab(std::string_view s) {
  while (!s.empty() && isSpaceTab(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isSpaceTab(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// An empty string counts as blank, so a check on what follows a marker or closer also passes at
// the end of the line.
bool onlySpaceTab(std::string_view s) {
  for (char c : s) {
    if (!isSpaceTab(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

// Picks up at the innermost open block by following last children from the root, so a parser built
// on a document with open blocks carries on from its tip. Block 0, the root, must already exist.
blockParser::blockParser(Document* d) : d(d), src(d->src), ext(d->ext) {
  current = 0;
  for (int c = b(0).parse.lastChild; c >= 0 && b(c).parse.open; c = b(c).parse.lastChild) current = c;
}

// Leaf kinds accept nothing. addChild uses a refusal to decide how far up to close: a Heading
// under a Paragraph is refused, so the paragraph is closed and its parent is asked next.
bool blockParser::canContain(Kind parent, Kind child) const {
  switch (parent) {
    case Root:
    case Quote:
    case Item:
    case FootnoteDefinition: return child != Item && child != TableRow && child != TableCell;
    case List: return child == Item;
    case Table: return child == TableRow;
    case TableRow: return child == TableCell;
    default: return false;
  }
}

void blockParser::findFirstNonspace() {
  // While offset is still before firstNonspace the last scan stands, since only whitespace has
  // been consumed; just indent has to be worked out again.
  if (firstNonspace <= offset) {
    firstNonspace = offset;
    int col = column;
    while (static_cast<size_t>(firstNonspace) < ln.size()) {
      char c = ln[static_cast<size_t>(firstNonspace)];
      if (c == ' ') {
        ++col;
      } else if (c == '\t') {
        // Tab stops lie every four columns: a tab met at column 5 moves to column 8, as 4 - 5 % 4
        // is 3.
        col += 4 - col % 4;
      } else {
        break;
      }
      ++firstNonspace;
    }
    firstNonspaceColumn = col;
  }
  indent = firstNonspaceColumn - column;
  blank = static_cast<size_t>(firstNonspace) >= ln.size();
}

// Moves by columns or by bytes. By columns a tab can be split: one column taken from a tab at
// column 0 leaves offset on the tab with column 1 and partiallyConsumedTab set, and three more
// columns then step over it. By bytes a tab is one unit and is taken whole. Stops at the end of
// the line even if count is not used up.
void blockParser::advanceOffset(int count, bool columns) {
  while (count > 0 && static_cast<size_t>(offset) < ln.size()) {
    if (ln[static_cast<size_t>(offset)] == '\t') {
      int toTab = 4 - column % 4;
      if (columns) {
        partiallyConsumedTab = toTab > count;
        int adv = std::min(count, toTab);
        column += adv;
        if (!partiallyConsumedTab) ++offset;
        count -= adv;
      } else {
        partiallyConsumedTab = false;
        column += toTab;
        ++offset;
        --count;
      }
    } else {
      partiallyConsumedTab = false;
      ++offset;
      ++column;
      --count;
    }
  }
}

// A block's content is the range segA to segB in the shared segs list, so segments may only be
// added to the block that was last given any, or to one opened since. Adding to an earlier block
// would pull its successors' segments into its range.
void blockParser::addSeg(int i, int start, int end, int pad, bool cell) {
  Block& x = b(i);
  // The first segment fixes where a paragraph starts. This also resets Start when leading
  // definitions have emptied the range of a paragraph that goes on.
  if (x.Kind == Paragraph && x.segA == x.segB) x.Start = start;
  d->segs.push_back(seg{start, end, static_cast<int8_t>(pad), cell});
  x.segB = static_cast<uint32_t>(d->segs.size());
  contentChanged(x);
}

void blockParser::addLine(int i) {
  int pad = 0;
  // The rest of a split tab has no bytes of its own in the source, so the tab is skipped and its
  // remaining columns are kept as pad: at column 6 the tab still covers 4 - 6 % 4 = 2 columns.
  if (partiallyConsumedTab) {
    ++offset;
    pad = 4 - column % 4;
  }
  addSeg(i, lineStart + offset, lineStart + static_cast<int>(ln.size()), pad, false);
}

// Closing the blocks that a line did not match is put off until here, because the line may still
// turn out to be a lazy continuation of the open paragraph. lastMatchedContainer must be current
// or one of its ancestors, or the loop would miss it.
void blockParser::closeUnmatched() {
  if (allClosed) return;
  while (current != lastMatchedContainer) current = finalize(current);
  allClosed = true;
}

// Returns an index, not a reference: the push_back below may move the whole block list, so
// references taken from b() before a call must not be used after it.
int blockParser::addChild(int parent, Kind kind, int start) {
  closeUnmatched();
  if (current != parent) {
    // Close the blocks between the tip and parent when parent is one of the tip's ancestors.
    int a = current;
    while (a >= 0 && a != parent) a = b(a).Parent;
    if (a == parent) {
      while (current != parent) current = finalize(current);
    }
  }
  while (!canContain(b(parent).Kind, kind)) {
    parent = finalize(parent);
    current = parent;
  }
  // Read only after the closing above, since finalize can take a paragraph of nothing but
  // definitions off the end of the list and free its index.
  int idx = static_cast<int>(d->blocks.size());
  Block nb;
  nb.Kind = kind;
  nb.Parent = parent;
  nb.Next = idx + 1;
  nb.Start = nb.End = start;
  // segMark keeps the length of segs at opening, so a paragraph that is dropped or turned into a
  // table can give its segments back.
  nb.segA = nb.segB = nb.segMark = static_cast<uint32_t>(d->segs.size());
  nb.textS = -1;
  nb.parse.open = true;
  nb.parse.startLine = lineNum;
  nb.parse.firstLine = lineStart;
  nb.parse.prev = b(parent).parse.lastChild;
  // Only a direct child of the root that begins on this line can be quiet. A table split off a
  // paragraph starts on the line before, so it fails the last test.
  nb.parse.quiet = parent == 0 && lineQuiet && start >= lineStart;
  d->blocks.push_back(std::move(nb));
  b(parent).parse.lastChild = idx;
  current = idx;
  return idx;
}

// Follows last children down through nested lists and items, in a loop so that deep nesting costs
// no stack. lineChecked lets each block be descended through once; after that its own flag is the
// answer.
bool blockParser::endsWithBlankLine(int i) {
  for (;;) {
    blockState& s = b(i).parse;
    if (s.lineChecked) return s.lastLineBlank;
    s.lineChecked = true;
    Kind k = b(i).Kind;
    if ((k == List || k == Item) && s.lastChild >= 0) {
      i = s.lastChild;
    } else {
      return s.lastLineBlank;
    }
  }
}

// Closes block i, settles its fields and returns its parent, which callers store as the new
// current. Block i must have no open descendants. A paragraph may be removed here, so its index
// must not be used afterwards without a check.
int blockParser::finalize(int i) {
  int n = static_cast<int>(d->blocks.size());
  // Blocks lie in document order with each subtree in one run, so Next, one past the subtree, is
  // the next sibling if it has the same parent. A list's first item is likewise at i + 1.
  auto nextSibling = [&](int c) {
    int nx = b(c).Next;
    return nx < n && b(nx).Parent == b(c).Parent ? nx : -1;
  };
  {
    Block& x = b(i);
    x.parse.open = false;
    x.Next = n;
  }
  int parent = b(i).Parent;
  switch (b(i).Kind) {
    case Paragraph:
      if (!resolveDefinitions(i)) {
        Block& x = b(i);
        // A paragraph has no children and is the last block, so pop_back removes exactly it. The
        // parent's last child goes back to the previous sibling, and that sibling's Next then fits
        // whichever block takes the freed index.
        if (parent >= 0) b(parent).parse.lastChild = x.parse.prev;
        d->segs.resize(x.segMark);
        d->blocks.pop_back();
        return parent;
      }
      break;
    case CodeBlock: {
      Block& x = b(i);
      // Blank lines at the end of indented code are not part of it, but those between code lines
      // are, which is why they are cut only at closing. Fenced code keeps its blank lines.
      if (!x.Fenced) {
        while (x.segB > x.segA) {
          const seg& s = d->segs[x.segB - 1];
          if (!onlySpaceTab(src.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start)))) break;
          --x.segB;
        }
      }
      break;
    }
    // A blank line makes the list loose only if something follows it within the list. In "- a",
    // blank, "- b" the first item ends blank and has a sibling, so the list is loose; with the
    // blank line after "- b" nothing follows and it stays tight.
    case List: {
      bool tight = true;
      int item = b(i).parse.lastChild >= 0 ? i + 1 : -1;
      for (; item >= 0 && tight; item = nextSibling(item)) {
        if (b(item).parse.lastLineBlank && nextSibling(item) >= 0) {
          tight = false;
          break;
        }
        int sub = b(item).parse.lastChild >= 0 ? item + 1 : -1;
        for (; sub >= 0; sub = nextSibling(sub)) {
          if ((nextSibling(item) >= 0 || nextSibling(sub) >= 0) && endsWithBlankLine(sub)) {
            tight = false;
            break;
          }
        }
      }
      b(i).Tight = tight;
      break;
    }
    default: break;
  }
  Block& x = b(i);
  if (x.Kind == CodeBlock && x.parse.fenceClosed) {
    // ends at the end of its closing fence line
  } else if (x.segB > x.segA) {
    x.End = d->segs[x.segB - 1].end;
  } else if (x.Kind == Item && x.parse.lastChild < 0) {
    x.End = x.Start + 1;
  } else if (x.parse.lastChild >= 0) {
    x.End = std::max(x.End, b(x.parse.lastChild).End);
  }
  // Done at each closing, so an ancestor's End already covers this block while the ancestor is
  // still open.
  if (parent >= 0) b(parent).End = std::max(b(parent).End, b(i).End);
  return parent;
}

// Closes what the end of the input leaves open and marks it Open. A math block whose closer was
// seen also stays in the chain until something follows it, so mathDone decides for it.
void blockParser::finish() {
  while (current > 0) {
    Block& x = b(current);
    x.Open = x.Kind == MathBlock ? !x.parse.mathDone : true;
    current = finalize(current);
  }
}

bool blockParser::blockQuotePrefix() {
  if (indent <= 3 && peek(firstNonspace) == '>') {
    advanceOffset(indent + 1, true);
    // At most one column after the marker belongs to it. After ">" a tab covers columns 1 to 3, so
    // one is taken and the other two stay as indentation of the content.
    if (isSpaceTab(static_cast<unsigned char>(peek(offset)))) advanceOffset(1, true);
    return true;
  }
  return false;
}

// Walks the open chain from the root and consumes each container's prefix. Returns the deepest
// block that matched; those below it stay open for now. done means a closing fence used up the
// line and current is already updated, so the caller must stop.
int blockParser::checkOpenBlocks(bool* allMatched, bool* done) {
  *allMatched = false;
  *done = false;
  int container = 0;
  for (;;) {
    int lc = b(container).parse.lastChild;
    if (lc < 0 || !b(lc).parse.open) break;
    container = lc;
    ++d->steps;
    findFirstNonspace();
    Block& x = b(container);
    bool ok = true;
    switch (x.Kind) {
      case Paragraph: ok = !blank; break;
      case Heading: ok = false; break;
      case Quote: ok = blockQuotePrefix(); break;
      case Item:
        // Content must reach the column set by the item's first line: for "- a" that is 0 + 2. A
        // blank line needs no indentation, but only if the item already has a child, so an item
        // that starts empty ends at the next blank line.
        if (indent >= x.parse.markerIndent + x.parse.padding) {
          advanceOffset(x.parse.markerIndent + x.parse.padding, true);
        } else if (blank && x.parse.lastChild >= 0) {
          advanceOffset(firstNonspace - offset, false);
        } else {
          ok = false;
        }
        break;
      case CodeBlock:
        if (x.Fenced) {
          if (indent <= 3 && peek(firstNonspace) == x.parse.fenceChar) {
            int p = firstNonspace, run = 0;
            while (peek(p) == x.parse.fenceChar) ++p, ++run;
            // The closing fence must be at least as long as the opening one, with nothing but
            // spaces or tabs after it. Otherwise the line is content.
            if (run >= 3 && run >= x.parse.fenceLength && onlySpaceTab(ln.substr(static_cast<size_t>(p)))) {
              advanceOffset(p - offset, false);
              x.parse.fenceClosed = true;
              x.End = lineStart + static_cast<int>(ln.size());
              current = finalize(container);
              *done = true;
              return container;
            }
          }
          // Takes off as much indentation as the opening fence had, or less if the line has less,
          // so code under an indented fence keeps its relative indentation.
          for (int k = x.parse.fenceOffset; k > 0 && isSpaceTab(static_cast<unsigned char>(peek(offset))); --k) {
            advanceOffset(1, true);
          }
        } else if (indent >= 4) {
          advanceOffset(4, true);
        } else if (blank) {
          advanceOffset(firstNonspace - offset, false);
        } else {
          ok = false;
        }
        break;
      // Types 1 to 5 run through blank lines until their end condition is met; the higher types
      // stop at a blank line.
      case HTMLBlock: ok = x.parse.htmlType <= 5 || !blank; break;
      case Table: ok = !blank && !splitRow(ln.substr(static_cast<size_t>(firstNonspace))).empty(); break;
      case FootnoteDefinition:
        if (indent >= 4) {
          advanceOffset(4, true);
        } else {
          ok = blank;
        }
        break;
      // Lists always match, as their items decide whether the line continues them. Thematic breaks
      // and finished math blocks match too; they are closed when addChild finds they cannot hold
      // the next block.
      default: break;
    }
    if (!ok) return b(container).Parent;
  }
  *allMatched = true;
  return container;
}

int blockParser::scanThematicBreak(int i) {
  char c = peek(i);
  if (c != '*' && c != '-' && c != '_') return 0;
  int p = i, n = 0;
  while (static_cast<size_t>(p) < ln.size()) {
    char x = ln[static_cast<size_t>(p)];
    if (x == c) {
      ++n;
    } else if (!isSpaceTab(static_cast<unsigned char>(x))) {
      break;
    }
    ++p;
  }
  if (static_cast<size_t>(p) >= ln.size() && n >= 3) return p - i;
  // Any later start before this position would meet the same obstacle or count fewer markers, so
  // openNewBlocks does not try there. Without this a line like "* * * * a" would be scanned again
  // from each marker.
  thematicBreakKillPos = p;
  return 0;
}

bool blockParser::listItemStart(int* container) {
  int p = firstNonspace;
  char c = peek(p);
  bool ordered = false;
  int number = 0, w = 0;
  char marker = 0;
  if (c == '-' || c == '+' || c == '*') {
    char nx = peek(p + 1);
    if (!isSpaceTab(static_cast<unsigned char>(nx)) && !isLineEnd(static_cast<unsigned char>(nx))) return false;
    marker = c;
    w = 1;
  } else if (isDigit(static_cast<unsigned char>(c))) {
    // At most nine digits are read, so the number stays within 999999999 and fits an int. A tenth
    // digit means this is no list marker.
    int q = p;
    while (q - p < 9 && isDigit(static_cast<unsigned char>(peek(q)))) number = number * 10 + (peek(q++) - '0');
    if (isDigit(static_cast<unsigned char>(peek(q)))) return false;
    char dl = peek(q);
    if (dl != '.' && dl != ')') return false;
    char nx = peek(q + 1);
    if (!isSpaceTab(static_cast<unsigned char>(nx)) && !isLineEnd(static_cast<unsigned char>(nx))) return false;
    ordered = true;
    marker = dl;
    w = q + 1 - p;
  } else {
    return false;
  }
  // Text wrapped onto a line starting with a number or a lone marker should stay text, so only a
  // non-empty item, and if ordered one numbered 1, may interrupt a paragraph.
  if (b(*container).Kind == Paragraph) {
    if (ordered && number != 1) return false;
    if (onlySpaceTab(ln.substr(static_cast<size_t>(p + w)))) return false;
  }
  int markerIndent = indent;
  int markerAt = lineStart + p;
  advanceOffset(p + w - offset, false);
  bool savedTab = partiallyConsumedTab;
  int savedOffset = offset, savedColumn = column;
  while (column - savedColumn <= 5 && isSpaceTab(static_cast<unsigned char>(peek(offset)))) advanceOffset(1, true);
  int taken = column - savedColumn;
  int padding;
  // Normally the content column follows the spaces after the marker: "10.  x" has w = 3 and taken
  // = 2, so padding is 5. With five or more columns only one belongs to the marker and the rest is
  // left for indented code. An item with no text on its first line also gets w + 1.
  if (taken >= 5 || taken < 1 || isLineEnd(static_cast<unsigned char>(peek(offset)))) {
    padding = w + 1;
    offset = savedOffset;
    column = savedColumn;
    partiallyConsumedTab = savedTab;
    if (taken > 0) advanceOffset(1, true);
  } else {
    padding = w + taken;
  }
  const Block& ct = b(*container);
  // A change between bullets and numbers, or of the marker character, starts a new list. A List
  // cannot hold a List, so addChild closes the old one first.
  if (ct.Kind != List || ct.Ordered != ordered || ct.Marker != marker) {
    *container = addChild(*container, List, markerAt);
    Block& l = b(*container);
    l.Ordered = ordered;
    l.Marker = marker;
    l.Number = number;
    l.parse.markerIndent = markerIndent;
    l.parse.padding = padding;
  }
  *container = addChild(*container, Item, markerAt);
  Block& it = b(*container);
  it.Ordered = ordered;
  it.Marker = marker;
  it.Number = number;
  it.parse.markerIndent = markerIndent;
  it.parse.padding = padding;
  it.End = lineStart + offset;
  if (ext & TaskLists) taskMarker(*container);
  return true;
}

void blockParser::taskMarker(int item) {
  // Needs whitespace after the bracket, so a bare "[ ]" at the end of the line stays text. All
  // checks come before any change, and the marker is taken with one column of that whitespace.
  if (partiallyConsumedTab) return;
  int p = offset;
  char m = peek(p + 1);
  if (peek(p) != '[' || (m != ' ' && m != 'x' && m != 'X') || peek(p + 2) != ']' ||
      !isSpaceTab(static_cast<unsigned char>(peek(p + 3)))) {
    return;
  }
  // A marker with nothing after it is a task too: an empty one.
  b(item).Task = m == ' ' ? TaskUnchecked : TaskChecked;
  advanceOffset(4, true);
  taskOpened = true;
}

bool blockParser::mathStart(int* container) {
  std::string_view rest = ln.substr(static_cast<size_t>(firstNonspace));
  bool bracketForm;
  if (rest.starts_with("$$")) {
    bracketForm = false;
  } else if (rest.starts_with("\\[")) {
    bracketForm = true;
  } else {
    return false;
  }
  std::string_view closer = bracketForm ? "\\]" : "$$";
  size_t c = rest.find(closer, 2);
  // A closer on the opening line must end it: "$$ x $$ y" stays a paragraph. Nothing has been
  // changed yet, so returning false lets the other block starts be tried.
  if (c != std::string_view::npos && !onlySpaceTab(rest.substr(c + 2))) return false;
  int opener = firstNonspace;
  *container = addChild(*container, MathBlock, lineStart + opener);
  Block& m = b(*container);
  m.parse.mathBracket = bracketForm;
  m.parse.mathDone = c != std::string_view::npos;
  size_t bodyEnd = c == std::string_view::npos ? rest.size() : c;
  size_t s = 2, e = bodyEnd;
  while (s < e && isSpaceTab(static_cast<unsigned char>(rest[s]))) ++s;
  while (e > s && isSpaceTab(static_cast<unsigned char>(rest[e - 1]))) --e;
  if (e > s) addSeg(*container, lineStart + opener + static_cast<int>(s), lineStart + opener + static_cast<int>(e), 0, false);
  b(*container).End = lineStart + static_cast<int>(ln.size());
  // Consuming the line leaves nothing for addTextToContainer to add a second time.
  advanceOffset(static_cast<int>(ln.size()) - offset, false);
  return true;
}

void blockParser::addCells(int row, int base, std::string_view, const std::vector<std::pair<int, int>>& cells,
                           int lineEnd) {
  // Each row gets exactly as many cells as the delimiter row has columns: missing ones become
  // empty cells at the end of the line and extra ones are dropped.
  int cols = b(b(row).Parent).parse.columns;
  // A row of many cells (the header of a wide table) makes room for them at once, rather than
  // growing the block list by doubling through them, which holds it twice over on the way.
  auto& all = d->blocks;
  const size_t need = all.size() + static_cast<size_t>(std::max(cols, 0));
  // Asking for at least twice the capacity keeps growth geometric; reserving the bare need for
  // each row could copy the list again and again in a long table.
  if (need > all.capacity()) all.reserve(std::max(need, 2 * all.capacity()));
  for (int k = 0; k < cols; ++k) {
    int s = lineEnd, e = lineEnd;
    if (static_cast<size_t>(k) < cells.size()) {
      s = base + cells[static_cast<size_t>(k)].first;
      e = base + cells[static_cast<size_t>(k)].second;
    }
    int cell = addChild(row, TableCell, s);
    if (e > s) addSeg(cell, s, e, 0, true);
    current = finalize(cell);
  }
  current = finalize(row);
}

// The current line is tested as a delimiter row and the paragraph's last line becomes the header.
// A wrong cell count sets tableTried, so the paragraph is not tested again on later lines.
bool blockParser::tableStart(int* container) {
  int para = *container;
  if (b(para).parse.tableTried || b(para).segB == b(para).segA) return false;
  std::vector<Align> aligns;
  if (!scanDelimiterRow(ln.substr(static_cast<size_t>(firstNonspace)), &aligns)) return false;
  // Copied, because the closing and resizing below can change segs. htext views the source and
  // stays valid.
  seg h = d->segs[b(para).segB - 1];
  if (h.pad) return false;
  std::string_view htext = src.substr(static_cast<size_t>(h.start), static_cast<size_t>(h.end - h.start));
  auto cells = splitRow(htext);
  if (cells.size() != aligns.size()) {
    b(para).parse.tableTried = true;
    return false;
  }
  closeUnmatched();
  int table;
  if (b(para).segB - b(para).segA > 1) {
    int firstLine = b(para).parse.firstLine;
    int parent = b(para).Parent;
    // Only the last line is the header, so it leaves the paragraph before that is closed. If the
    // lines before it were all definitions, finalize removes the paragraph; the size check notices
    // and joined becomes 0.
    --b(para).segB;
    contentChanged(b(para));
    current = finalize(para);
    bool stays = para < static_cast<int>(d->blocks.size());
    table = addChild(parent, Table, h.start);
    Block& t = b(table);
    t.parse.firstLine = firstLine;
    t.parse.quiet = false;
    t.parse.joined = stays ? para : 0;
  } else {
    // A one-line paragraph is turned into the table in place, keeping its index and its links to
    // parent and siblings. Its segment goes, since the text now belongs to the cells.
    table = para;
    Block& t = b(table);
    t.Kind = Table;
    d->segs.resize(t.segMark);
    t.segA = t.segB = t.segMark;
    contentChanged(t);
    t.Start = h.start;
  }
  b(table).Align = aligns;
  b(table).parse.columns = static_cast<int32_t>(aligns.size());
  int row = addChild(table, TableRow, h.start);
  b(row).Header = true;
  addCells(row, h.start, htext, cells, h.end);
  b(table).End = lineStart + static_cast<int>(ln.size());
  advanceOffset(static_cast<int>(ln.size()) - offset, false);
  *container = table;
  lastMatchedContainer = table;
  current = table;
  return true;
}

void blockParser::tableRow(int table) {
  // splitRow counts from the first non-space character, so that is the base that turns cell
  // positions into source positions.
  int rs = lineStart + firstNonspace;
  std::string_view text = ln.substr(static_cast<size_t>(firstNonspace));
  int row = addChild(table, TableRow, rs);
  addCells(row, rs, text, splitRow(text), lineStart + static_cast<int>(ln.size()));
  advanceOffset(static_cast<int>(ln.size()) - offset, false);
  current = table;
}

void blockParser::addHeadingText(int i) {
  int s = firstNonspace, e = static_cast<int>(ln.size());
  while (e > s && isSpaceTab(static_cast<unsigned char>(ln[static_cast<size_t>(e - 1)]))) --e;
  int h = e;
  while (h > s && ln[static_cast<size_t>(h - 1)] == '#') --h;
  // A closing run of # is dropped only after a space or tab, or when it is the whole text: "title
  // ###" gives "title", while "title###" is kept as it is.
  if (h < e) {
    if (h == s) {
      e = s;
    } else if (isSpaceTab(static_cast<unsigned char>(ln[static_cast<size_t>(h - 1)]))) {
      e = h;
      while (e > s && isSpaceTab(static_cast<unsigned char>(ln[static_cast<size_t>(e - 1)]))) --e;
    }
  }
  addSeg(i, lineStart + s, lineStart + e, 0, false);
  b(i).End = lineStart + static_cast<int>(ln.size());
}

// Takes link reference definitions off the front of a paragraph and returns whether any text is
// left. On false the range is empty: finalize then removes the paragraph, while the underline case
// in openNewBlocks lets it go on.
bool blockParser::resolveDefinitions(int i) {
  Block& p = b(i);
  if (p.segA == p.segB) return false;
  const seg f = d->segs[p.segA];
  if (f.pad || at(src, static_cast<size_t>(f.start)) != '[') return true;
  auto content = d->contentOf(i);
  std::string text(content.first);
  sourceMap m = d->sourceMapOf(i);
  size_t pos = 0;
  while (pos < text.size() && text[pos] == '[') {
    int n = d->inp->parseReference(std::string_view(text).substr(pos), m.source(static_cast<int>(pos)));
    if (n == 0) break;
    pos += static_cast<size_t>(n);
  }
  if (pos == 0) return true;
  Block& q = b(i);
  int consumed = static_cast<int>(pos);
  uint32_t k = q.segA;
  while (k < q.segB) {
    seg& s = d->segs[k];
    // A line's length in the joined text is its bytes, its pad and one line break. For "[a]: /u"
    // that is 7 + 0 + 1 = 8, so 8 consumed bytes skip the segment whole, while fewer move its
    // start.
    int len = s.end - s.start + s.pad + 1;
    if (consumed >= len) {
      consumed -= len;
      ++k;
      continue;
    }
    if (consumed > 0) {
      s.start = std::min(s.end, s.start + std::max(0, consumed - s.pad));
      s.pad = 0;
    }
    break;
  }
  q.segA = k;
  contentChanged(q);
  for (uint32_t j = q.segA; j < q.segB; ++j) {
    const seg& s = d->segs[j];
    if (!onlySpaceTab(src.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.end - s.start)))) {
      q.Start = d->segs[q.segA].start;
      return true;
    }
  }
  q.segA = q.segB;
  return false;
}

// Each pass opens at most one block inside the last, until a leaf or plain text is reached. The
// order of the tests matters: a line of dashes is tried as a heading underline, then as a thematic
// break, then as a list item.
void blockParser::openNewBlocks(int* container, bool allMatched) {
  bool maybeLazy = b(current).Kind == Paragraph;
  for (int pass = 1;; ++pass) {
    ++d->steps;
    Kind ck = b(*container).Kind;
    // These hold raw text, so nothing inside them can start a block.
    if (ck == CodeBlock || ck == HTMLBlock || (ck == MathBlock && !b(*container).parse.mathDone)) return;
    findFirstNonspace();
    char c = peek(firstNonspace);
    bool indented = indent >= 4;
    int fns = lineStart + firstNonspace;
    int lineEnd = lineStart + static_cast<int>(ln.size());
    int m = 0;
    // The pass limit bounds how many containers one line can nest; from pass 100 on, container
    // markers are text.
    if (!indented && c == '>' && pass < 100) {
      advanceOffset(firstNonspace + 1 - offset, false);
      if (isSpaceTab(static_cast<unsigned char>(peek(offset)))) advanceOffset(1, true);
      *container = addChild(*container, Quote, fns);
    } else if (!indented && c == '#' && (m = scanATXStart(ln, firstNonspace)) > 0) {
      int level = 0;
      while (peek(firstNonspace + level) == '#') ++level;
      advanceOffset(firstNonspace + m - offset, false);
      *container = addChild(*container, Heading, fns);
      b(*container).Level = level;
    } else if (!indented && (c == '`' || c == '~') && (m = scanOpenFence(ln, firstNonspace)) > 0) {
      int fo = firstNonspace - offset;
      *container = addChild(*container, CodeBlock, fns);
      Block& cb = b(*container);
      cb.Fenced = true;
      cb.parse.fenceChar = c;
      cb.parse.fenceLength = m;
      cb.parse.fenceOffset = fo;
      cb.info = unescapeString(trimSpaceTab(ln.substr(static_cast<size_t>(firstNonspace + m))));
      cb.End = lineEnd;
      advanceOffset(static_cast<int>(ln.size()) - offset, false);
    } else if (!indented && c == '<' &&
               ((m = scanHTMLBlockStart(ln, firstNonspace)) > 0 ||
                (ck != Paragraph && (allMatched || b(current).Kind != Paragraph) &&
                 (m = scanHTMLBlockStart7(ln, firstNonspace)) > 0))) {
      *container = addChild(*container, HTMLBlock, fns);
      // Tag forms matched by scanHTMLBlockStart7 cannot interrupt a paragraph, including one left
      // open that this line might continue lazily.
      b(*container).parse.htmlType = static_cast<int8_t>(m);
    } else if (!indented && ck == Paragraph && (c == '=' || c == '-') && [&] {
                 size_t p = static_cast<size_t>(firstNonspace);
                 while (p < ln.size() && ln[p] == c) ++p;
                 return onlySpaceTab(ln.substr(p));
               }()) {
      // If the paragraph held only definitions there is no text to make a heading of, and the
      // underline itself becomes the paragraph's text.
      if (resolveDefinitions(*container)) {
        Block& h = b(*container);
        h.Kind = Heading;
        h.Level = c == '=' ? 1 : 2;
        h.End = lineEnd;
        advanceOffset(static_cast<int>(ln.size()) - offset, false);
      }
    } else if (!indented && !(ck == Paragraph && !allMatched) && firstNonspace >= thematicBreakKillPos &&
               scanThematicBreak(firstNonspace) > 0) {
      *container = addChild(*container, ThematicBreak, fns);
      b(*container).End = lineEnd;
      advanceOffset(static_cast<int>(ln.size()) - offset, false);
    } else if (!indented && (ext & Math) && (c == '$' || c == '\\') && mathStart(container)) {
    } else if (!indented && (ext & Footnotes) && c == '[' && pass < 100 &&
               (m = scanFootnoteDef(ln, firstNonspace)) > 0) {
      std::string_view lab = ln.substr(static_cast<size_t>(firstNonspace + 2));
      lab = lab.substr(0, lab.find(']'));
      advanceOffset(firstNonspace + m - offset, false);
      *container = addChild(*container, FootnoteDefinition, fns);
      b(*container).info = std::string(lab);
      d->notes.emplace(NormalizeLabel(lab), *container);
    } else if (indent <= 3 && pass < 100 && listItemStart(container)) {
      // The rest of a task item's first line is text: it opens no quote, heading or code.
      if (taskOpened) {
        taskOpened = false;
        return;
      }
    } else if (indented && !maybeLazy && !blank) {
      // The four columns go first so that Start is where the code begins. An indented line after
      // an open paragraph never gets here, as it continues the paragraph.
      advanceOffset(4, true);
      *container = addChild(*container, CodeBlock, lineStart + offset);
    } else if (!indented && (ext & Tables) && ck == Paragraph && tableStart(container)) {
      return;
    } else if (!indented && (ext & Tables) && ck == Table && !blank) {
      tableRow(*container);
      return;
    } else {
      return;
    }
    const Block& nb = b(*container);
    if (nb.Kind == Paragraph || nb.Kind == Heading || nb.Kind == CodeBlock ||
        (nb.Kind == MathBlock && !nb.parse.mathDone)) {
      return;
    }
    // Once this line has opened a container it can no longer continue the old paragraph, so
    // indented code may follow.
    maybeLazy = false;
  }
}

void blockParser::addTextToContainer(int container) {
  findFirstNonspace();
  {
    Block& c = b(container);
    if (blank && c.parse.lastChild >= 0) b(c.parse.lastChild).parse.lastLineBlank = true;
    Kind k = c.Kind;
    // Blank lines inside or after these kinds do not count towards loose lists, nor does the
    // opening line of an item that is still empty.
    bool llb = blank && k != Quote && k != Heading && k != ThematicBreak && !(k == CodeBlock && c.Fenced) &&
               k != MathBlock && !(k == Item && c.parse.lastChild < 0 && c.parse.startLine == lineNum);
    c.parse.lastLineBlank = llb;
    for (int p = c.Parent; p >= 0; p = b(p).Parent) b(p).parse.lastLineBlank = false;
  }
  // Lazy continuation: the line missed a prefix but opened nothing, so its text goes to the open
  // paragraph, as in "> a" followed by "lazy". It must come before closeUnmatched, which would
  // close that paragraph.
  if (current != lastMatchedContainer && container == lastMatchedContainer && !blank &&
      b(current).Kind == Paragraph) {
    addLine(current);
    return;
  }
  closeUnmatched();
  Block& c = b(container);
  Kind k = c.Kind;
  bool openedHere = c.parse.startLine == lineNum;
  if (k == CodeBlock) {
    // The opening fence line is already used as the info string; an indented block's first line is
    // content.
    if (!(c.Fenced && openedHere)) addLine(container);
  } else if (k == MathBlock && openedHere) {
    // the opening line was consumed
  } else if (k == MathBlock && !c.parse.mathDone) {
    std::string_view closer = c.parse.mathBracket ? "\\]" : "$$";
    std::string_view rest = ln.substr(static_cast<size_t>(offset));
    // Only a closer at the end of the line counts, so the last one is looked for. Text before it
    // is kept as a final content line.
    size_t f = rest.rfind(closer);
    if (f != std::string_view::npos && onlySpaceTab(rest.substr(f + 2))) {
      int e = offset + static_cast<int>(f);
      if (!onlySpaceTab(rest.substr(0, f))) {
        int pad = 0;
        if (partiallyConsumedTab) {
          ++offset;
          pad = 4 - column % 4;
        }
        addSeg(container, lineStart + offset, lineStart + e, pad, false);
      }
      b(container).parse.mathDone = true;
      b(container).End = lineStart + static_cast<int>(ln.size());
    } else {
      addLine(container);
    }
  } else if (k == HTMLBlock) {
    addLine(container);
    // Tested after adding the line, because the line that meets the end condition belongs to the
    // block, even if it is also the first.
    if (htmlBlockEnds(c.parse.htmlType, ln.substr(static_cast<size_t>(firstNonspace)))) {
      container = finalize(container);
    }
  } else if (k == Heading && openedHere) {
    addHeadingText(container);
  } else if (blank) {
    // nothing
  } else if (k == Paragraph) {
    // Leading whitespace is not part of paragraph text.
    advanceOffset(firstNonspace - offset, false);
    addLine(container);
  } else {
    container = addChild(container, Paragraph, lineStart + firstNonspace);
    advanceOffset(firstNonspace - offset, false);
    addLine(container);
  }
  current = container;
}

// Takes one line as the range start to end of the source, in order. All per-line state is reset
// first; then the open blocks are matched, new ones opened and the text placed, each step using
// the offset and column left by the one before.
void blockParser::processLine(int start, int end) {
  ln = src.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  lineStart = start;
  offset = column = firstNonspace = firstNonspaceColumn = indent = 0;
  blank = partiallyConsumedTab = false;
  thematicBreakKillPos = 0;
  // A byte order mark takes three bytes but no column, so indentation and tab stops count from
  // after it.
  if (start == 0 && ln.starts_with("\xEF\xBB\xBF")) offset = 3;
  ++lineNum;
  int lc = b(0).parse.lastChild;
  // Worked out before matching, while the chain is still as the previous line left it.
  lineQuiet = lc < 0 || !b(lc).parse.open || b(lc).Kind == Heading;
  bool allMatched = false, done = false;
  int container = checkOpenBlocks(&allMatched, &done);
  if (done) return;
  lastMatchedContainer = container;
  allClosed = current == lastMatchedContainer;
  openNewBlocks(&container, allMatched);
  addTextToContainer(container);
}

}  // namespace vexa::ui::markdown::parser
