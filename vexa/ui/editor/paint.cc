// The editor's paint pass: layout for the rectangle, then the background, the blocks between
// lines, the text area row by row, the gutter and the scrollbars.

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/utf8.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/path.h"

namespace vexa::editor {
namespace {

// A level of -1 matches no guide, so nothing is highlighted. Level n stands at column n * tab, and
// from and to are both inclusive.
struct guide {
  int64_t level = -1, from = 0, to = 0;
};

// Filled once per paint, mostly by prepare, then read for each row. rects is scratch space shared
// by the row code: every user clears it before filling it, so its contents must not be kept across
// a call to fillRange or fillText. With current at {-1, -1} no real match compares equal to it.
struct frame {
  int64_t first = 0, last = 0;
  std::vector<Range> matches;
  Range current{-1, -1};
  std::vector<TextBackground> texts;
  std::string occurrence;
  Range brackets[2];
  bool bracketsOK = false;
  bool caretsOn = false;
  std::set<int64_t> activeLines;
  guide activeGuide;
  runColors colors;
  std::vector<ui::Rect> rects;
};

// A colour with zero alpha counts as not set, which lets callers skip the fill altogether.
bool visible(ui::Color c) { return c.A != 0; }
bool blankByte(char c) { return c == ' ' || c == '\t'; }

// The per-row context of painting one line.
struct rowCtx {
  editor& e;
  ui::Painter& p;
  frame& f;
  lineLayout& l;
  rowLayout& row;
  float ox, y;
  // The display range of the row's pieces in view: on a row of many pieces, what lies beyond
  // them is neither measured nor drawn.
  int64_t shownFrom = 0, shownTo = 0;

  // Takes display offsets, not bytes. Clipping to the shown part comes before rangeRects, so a
  // range wholly out of view costs no measuring.
  void fillRange(int64_t from, int64_t to, float radius, ui::Color c) {
    from = std::max(from, shownFrom);
    to = std::min(to, shownTo);
    if (from >= to || !visible(c)) return;
    f.rects.clear();
    e.view.rangeRects(l, row, from, to, f.rects);
    mergeRects(f.rects);
    for (const ui::Rect& q : f.rects) p.Fill({ox + q.X, y, q.W, e.view.lineHeight}, c, radius);
  }
  // Byte range of the line text in display offsets, each end moved back to a character start.
  void fillText(int64_t a, int64_t b, float radius, ui::Color c, bool afterEnd = false) {
    const auto len = static_cast<int64_t>(l.text.size());
    // Clamping lets callers pass a range that begins on an earlier line or ends on a later one: a
    // selection started above gives a negative a, which becomes 0.
    a = std::clamp<int64_t>(a, 0, len);
    b = std::clamp<int64_t>(b, 0, len);
    // Bytes of the form 10xxxxxx continue a UTF-8 character. In "é" (two bytes) offset 1 moves
    // back to 0, while offset 2 is the end of the text and is not read.
    auto back = [&](int64_t i) {
      while (i > 0 && i < len && (static_cast<uint8_t>(l.text[static_cast<size_t>(i)]) & 0xC0) == 0x80) --i;
      return i;
    };
    fillRange(l.toDisp(back(a), false), l.toDisp(back(b), afterEnd), radius, c);
  }
};

}  // namespace

// Draws a zigzag in steps of 2, with the last point cut to the width. For w = 5 the points lie at
// x + 2, x + 4 and x + 5, alternating between 1.25 below and above y.
void squiggle(ui::Painter& p, float x, float y, float w, ui::Color c) {
  if (w <= 0) return;
  ui::Path path;
  path.MoveTo(x, y);
  for (int s = 0; static_cast<float>(s) < w; s += 2)
    path.LineTo(std::min(x + static_cast<float>(s) + 2, x + w), (s / 2) % 2 == 0 ? y + 1.25f : y - 1.25f);
  p.StrokePath(path, 1, c);
}

// Returns the indentation in columns, moving a tab on to the next stop: with tab = 4, column 2
// goes to 4 and column 4 to 8. blank is overwritten on every call and stays true for an empty line
// or one of just spaces and tabs. tab must not be 0, as it divides.
int64_t indentWidth(std::string_view line, int tab, bool& blank) {
  int64_t col = 0;
  blank = true;
  for (char c : line) {
    if (c == ' ') ++col;
    else if (c == '\t') col = (col / tab + 1) * tab;
    else {
      blank = false;
      break;
    }
  }
  return col;
}

// Turns the size and options into the geometry that scrolling and painting use. setStyle has to
// come first, since the text's left edge and the wrap width are worked out from view.charWidth.
void editor::layout(float w, float h, float scale) {
  view.setStyle(o.font, o.lineHeight, scale, tabSize());
  gutterW = gutterWidth();
  textX = gutterW == 0 ? 8 : gutterW + 4;
  if (o.signs) textX += 2 * view.charWidth;
  viewH = h;
  const bool on = wrapOn();
  float ww = w - textX - (o.fitContent ? 0 : scrollbarWidth) - 4;
  if (o.wrapColumn >= 1) ww = std::min(ww, static_cast<float>(o.wrapColumn) * view.charWidth);
  ww = std::max(ww, 8 * view.charWidth);
  view.setWrap(on, ww);
  // Wrapped text has nothing to scroll sideways to, so an offset left from before would just push
  // it out of place.
  if (on) scrollX = 0;
  view.heights.setLines(view.text.LineCount());
  std::vector<lineSpan> spans = hiddenSpans();
  // Gives the pointer something lasting to refer to when there is no diff; setBlocks then gets an
  // empty list.
  static const std::vector<block> none;
  const std::vector<block>* blocks = &none;
  if (o.decor && o.decor->diffSide()) {
    auto more = o.decor->hide();
    spans.insert(spans.end(), more.begin(), more.end());
    // Lines hidden by folds and by the diff can overlap, so the joined list is merged before it is
    // compared and stored.
    spans = mergeSpans(std::move(spans));
    blocks = &o.decor->blks();
  }
  // Comparing first means a frame in which nothing was hidden or shown leaves the heights
  // unmarked.
  if (spans != view.heights.hidden) {
    view.heights.hidden = std::move(spans);
    view.heights.dirty = true;
  }
  view.heights.setBlocks(*blocks);
}

// A blank line has no indentation of its own, so it takes the deeper of the nearest non-blank
// lines above and below, which lets guides run on through gaps. Between lines indented 4 and 8 it
// counts as 8. The search stops after 49 lines each way, and a side with no text counts as 0.
int64_t editor::lineIndent(int64_t line) {
  const rope::Text& t = view.text;
  const int tab = tabSize();
  // Lines in view are laid out already: their text is at hand without asking the rope.
  auto indentOf = [&](int64_t n, bool& blank) {
    if (auto it = view.lines.m.find(n); it != view.lines.m.end()) return indentWidth(it->second->text, tab, blank);
    return indentWidth(t.Line(n), tab, blank);
  };
  bool blank = false;
  const int64_t in = indentOf(line, blank);
  if (!blank) return in;
  int64_t up = 0, down = 0;
  for (int64_t k = 1; k <= 49 && line - k >= 0; ++k) {
    int64_t v = indentOf(line - k, blank);
    if (!blank) {
      up = v;
      break;
    }
  }
  for (int64_t k = 1; k <= 49 && line + k < t.LineCount(); ++k) {
    int64_t v = indentOf(line + k, blank);
    if (!blank) {
      down = v;
      break;
    }
  }
  return std::max(up, down);
}

// Hands fn each block with its top in document coordinates, not screen ones; the caller subtracts
// scrollY. Blocks stack downwards: two above a line whose top is 100, the first 20 high, come at
// 100 and 120. Both first and last are included.
void editor::eachBlock(int64_t first, int64_t last, const std::function<void(const block&, double)>& fn) {
  for (int64_t line = first; line <= last; ++line) {
    const lineGeometry g = view.heights.geometry(line);
    auto [above, below] = view.heights.blocksOf(line);
    double top = g.top;
    for (const block* b : above) {
      fn(*b, top);
      top += b->height;
    }
    top = g.below;
    for (const block* b : below) {
      fn(*b, top);
      top += b->height;
    }
  }
}

void editor::blocksInView(const std::function<void(const block&, double)>& fn) {
  auto& h = view.heights;
  if (h.blocks.empty() || h.n <= 0) return;
  double y0 = scrollY, y1 = scrollY + viewH;
  // With fitContent the whole document height counts as in view, whatever the scroll position.
  if (o.fitContent) {
    y0 = 0;
    y1 = h.top(h.n);
  }
  // lineAt may land past the last line for the lower edge, hence the limit to n - 1.
  eachBlock(h.lineAt(y0), std::min(h.lineAt(y1), h.n - 1), fn);
}

namespace {

// Collects what the rows need and does not depend on a single line, so the work is done once per
// paint. f.first and f.last must already be set, because a and z, the byte range in view, come
// from them.
void prepare(editor& e, frame& f) {
  const rope::Text& t = e.view.text;
  const int64_t a = t.LineStart(f.first), z = t.LineEnd(f.last);
  if (e.find.open) {
    e.findSearch();
    const auto& m = e.find.matches;
    // Two binary searches keep the matches that overlap or touch a to z. They rely on the matches
    // being in text order; the second starts at lo, so the range cannot turn out reversed.
    auto lo = std::lower_bound(m.begin(), m.end(), a, [](const Range& r, int64_t v) { return r.End < v; });
    auto hi = std::upper_bound(lo, m.end(), z, [](int64_t v, const Range& r) { return v < r.Start; });
    f.matches.assign(lo, hi);
    if (e.find.current >= 0 && e.find.current < static_cast<int64_t>(m.size())) f.current = m[static_cast<size_t>(e.find.current)];
  }
  for (const TextBackground& b : e.o.textBgs)
    if (b.Start < b.End && b.End > a && b.Start < z && visible(b.Color)) f.texts.push_back(b);
  const sel& pr = e.primary();
  // Other occurrences are marked just for a selection within one line, at most 200 bytes long and
  // not made of blanks alone. The length is tested before the text is copied.
  if (!pr.empty() && pr.end() - pr.start() <= 200 && t.LineOf(pr.start()) == t.LineOf(pr.end())) {
    std::string s = t.Slice(pr.start(), pr.end());
    if (!std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; })) f.occurrence = std::move(s);
  }
  // Called for the result it leaves in e.brackets. That result is used only if it belongs to this
  // caret and this version of the text, so a stale pair is not drawn.
  if (e.sels.size() == 1 && e.sels[0].empty()) e.enclosingBrackets(e.sels[0].head);
  if (e.sels.size() == 1 && e.sels[0].empty() && e.brackets.ok && e.brackets.at == e.sels[0].head &&
      e.brackets.version == e.view.version) {
    f.brackets[0] = e.brackets.open;
    f.brackets[1] = e.brackets.close;
    f.bracketsOK = true;
  }
  for (const sel& s : e.sels) f.activeLines.insert(t.LineOf(s.head));
  f.activeGuide = {};
  if (e.o.indentGuides && e.sels.size() == 1) {
    const int64_t line = t.LineOf(e.sels[0].head);
    const int tab = e.tabSize();
    const int64_t in = e.lineIndent(line);
    if (in > 0) {
      // Picks the innermost guide left of the text: with tab = 4 an indentation of 8 gives level
      // 1, at column 4, and an indentation of 4 gives level 0. The range then grows over
      // neighbours indented deeper than that column, by at most 2000 lines each way.
      const int64_t level = (in - 1) / tab;
      int64_t from = line, to = line;
      while (from > 0 && line - from < 2000 && e.lineIndent(from - 1) > level * tab) --from;
      while (to + 1 < t.LineCount() && to - line < 2000 && e.lineIndent(to + 1) > level * tab) ++to;
      f.activeGuide = {level, from, to};
    }
  }
}

// Decodes whole characters on both sides, as a neighbour may take several bytes. The start and end
// of the line count as a space.
bool wholeWordAt(const std::string& s, size_t at, size_t n) {
  auto before = at > 0 ? base::utf8::DecodeLast(std::string_view(s).substr(0, at)).rune : U' ';
  auto after = at + n < s.size() ? base::utf8::Decode(std::string_view(s).substr(at + n)).rune : U' ';
  return !isWordRune(before) && !isWordRune(after);
}

void paintWhitespace(rowCtx& c) {
  editor& e = c.e;
  const Whitespace mode = e.o.whitespace;
  if (mode == WhitespaceNone) return;
  const lineLayout& l = c.l;
  const int64_t from = l.fromDisp(c.row.from), to = l.fromDisp(c.row.to);
  if (mode == WhitespaceSelection) {
    bool any = false;
    for (const sel& s : e.sels)
      if (!s.empty() && s.end() > l.start + from && s.start() < l.start + to) any = true;
    if (!any) return;
  }
  // trail ends up just past the last non-blank byte, so on a line of blanks it is 0 and every byte
  // is trailing.
  int64_t trail = static_cast<int64_t>(l.text.size());
  while (trail > 0 && blankByte(l.text[static_cast<size_t>(trail - 1)])) --trail;
  const auto len = static_cast<int64_t>(l.text.size());
  const ui::Color col = e.theme.Whitespace;
  const float my = c.y + e.view.lineHeight / 2;
  const int64_t shownTo = std::min(to, l.fromDisp(c.shownTo));
  for (int64_t i = std::max(from, l.fromDisp(c.shownFrom)); i < shownTo && i < len; ++i) {
    const char b = l.text[static_cast<size_t>(i)];
    if (!blankByte(b)) continue;
    bool mark = false;
    switch (mode) {
      case WhitespaceAll:
        mark = true;
        break;
      case WhitespaceTrailing:
        mark = i >= trail;
        break;
      case WhitespaceBoundary:
        // A single space between two words gets no mark, while both spaces in "a  b" do. The tests
        // for the first and last byte must come before the look at i - 1 and i + 1, which they
        // keep inside the text.
        mark = b == '\t' || i == 0 || i == len - 1 || blankByte(l.text[static_cast<size_t>(i - 1)]) ||
               blankByte(l.text[static_cast<size_t>(i + 1)]);
        break;
      // WhitespaceNone returned at the top, so selection mode is what arrives here, and each byte
      // is tested against the selections.
      default:
        for (const sel& s : e.sels)
          if (l.start + i >= s.start() && l.start + i < s.end()) mark = true;
        break;
    }
    if (!mark) continue;
    const int64_t d0 = l.toDisp(i, false), d1 = l.toDisp(i + 1, false);
    if (d0 < c.row.from || d0 >= c.row.to) continue;
    const float x0 = c.ox + e.view.xOf(l, c.row, d0), x1 = c.ox + e.view.xOf(l, c.row, d1);
    if (b == ' ') {
      c.p.Fill({(x0 + x1) / 2 - 1, my - 1, 2, 2}, col, 1);
    } else {
      // The arrow is at most two characters long however wide the tab is: for a tab 40 wide and
      // characters of 10 it runs from x0 + 2 to x0 + 22.
      const float end = x0 + 2 + std::min(x1 - x0 - 4, 2 * e.view.charWidth);
      ui::Path path;
      path.MoveTo(x0 + 2, my).LineTo(end, my);
      path.MoveTo(end - 3, my - 3).LineTo(end, my).LineTo(end - 3, my + 3);
      c.p.StrokePath(path, 1, col);
    }
  }
}

// The width of the character the caret stands on, taken as a whole grapheme. At the end of the
// line, or when the grapheme runs past this row or measures zero, it falls back to the standard
// character width so the caret can still be seen.
float caretWidthAt(rowCtx& c, int64_t head) {
  editor& e = c.e;
  const lineLayout& l = c.l;
  const int64_t lineEnd = l.start + static_cast<int64_t>(l.text.size());
  const int64_t end = std::min(graphemeRight(e.view.text, head), lineEnd);
  if (end > head) {
    const int64_t d = l.toDisp(head - l.start, false), de = l.toDisp(end - l.start, false);
    if (de <= c.row.to) {
      const float w = e.view.xOf(l, c.row, de) - e.view.xOf(l, c.row, d);
      if (w > 0) return w;
    }
  }
  return e.view.charWidth;
}

// Paints one line row by row, and the order is the stacking order: line bands, text backgrounds,
// diff words, matches, occurrences, selection, brackets, guides, text, whitespace marks,
// squiggles, the fold marker and last the carets. Moving a step changes what covers what.
void paintLine(editor& e, ui::Painter& p, frame& f, int64_t line, const lineGeometry& g) {
  const Theme& th = e.theme;
  lineLayout& l = e.view.line(line);
  const float lh = e.view.lineHeight;
  const lineLook style = e.o.decor ? e.o.decor->lineStyle(line) : lineLook{};
  // With a decorator present the active line gets no band, and further down a selection touching
  // the line suppresses it too.
  const bool active = f.activeLines.count(line) && e.o.activeLine && !e.o.decor;
  const int64_t ls = l.start, le = l.start + static_cast<int64_t>(l.text.size());
  bool lineSelected = false;
  for (const sel& s : e.sels)
    if (!s.empty() && s.end() >= ls && s.start() <= le) lineSelected = true;
  e.view.colorsOf(l, f.colors);
  const ui::Rect vis = p.Visible();
  const ui::Rect r = e.r;
  for (size_t i = 0; i < l.rows.size(); ++i) {
    // The subtraction comes before the cast to float, so far down a long document the two large
    // numbers cancel before precision is lost.
    const float y = r.Y + static_cast<float>(g.rows - e.scrollY) + static_cast<float>(i) * lh;
    if (y > vis.Y + vis.H || y + lh < vis.Y) continue;
    rowLayout& row = l.rows[i];
    const bool lastRow = i + 1 == l.rows.size();
    rowCtx c{e, p, f, l, row, r.X + e.textX - e.scrollX, y};
    // A row of a single piece is taken whole. Otherwise the visible edges, made relative to the
    // row's origin and widened by 64 on each side, choose the pieces.
    std::tie(c.shownFrom, c.shownTo) = row.pieces.size() > 1
                                           ? e.view.shownRange(row, vis.X - 64 - c.ox, vis.X + vis.W + 64 - c.ox)
                                           : std::pair<int64_t, int64_t>{row.from, row.to};
    const ui::Rect band{r.X + e.gutterW, y, r.W - e.gutterW, lh};
    if (visible(style.bg)) p.Fill(band, style.bg, 0);
    for (const LineBackground& b : e.o.backgrounds)
      if (b.First <= line && line <= b.Last && visible(b.Color)) p.Fill(band, b.Color, 0);
    if (active && !lineSelected && visible(th.ActiveLine)) p.Fill(band, th.ActiveLine, 0);
    for (const TextBackground& b : f.texts)
      if (b.End > ls && b.Start < le + 1) c.fillText(b.Start - ls, b.End - ls, 0, b.Color);
    if (e.o.decor) {
      const ui::Color wc = visible(style.bar) ? style.bar.Alpha(0.22f) : th.Occurrence;
      for (const Range& w : e.o.decor->words(line)) c.fillText(w.Start, w.End, 3, wc);
    }
    for (const Range& m : f.matches)
      if (m.End >= ls && m.Start <= le)
        c.fillText(m.Start - ls, m.End - ls, 2, m == f.current ? th.CurrentMatch : th.Match);
    if (!f.occurrence.empty()) {
      // The text of the pieces in view, and as much again as the occurrence either side.
      const size_t n = f.occurrence.size();
      const auto lo = static_cast<size_t>(l.fromDisp(c.shownFrom)), hi = static_cast<size_t>(l.fromDisp(c.shownTo));
      const bool all = row.pieces.size() <= 1;
      const std::string_view in = std::string_view(l.text).substr(0, all ? l.text.size() : hi + n);
      // The min keeps the unsigned subtraction from wrapping below zero when lo is smaller than n.
      for (size_t at = in.find(f.occurrence, all ? 0 : lo - std::min(lo, n)); at != std::string::npos;
           at = in.find(f.occurrence, at + n)) {
        const char32_t first = base::utf8::Decode(f.occurrence).rune;
        // Selecting "foo" does not mark the start of "foobar", but a selection that starts with a
        // symbol, such as "(", is marked wherever it occurs.
        if (wholeWordAt(l.text, at, f.occurrence.size()) || !isWordRune(first))
          c.fillText(static_cast<int64_t>(at), static_cast<int64_t>(at + f.occurrence.size()), 2, th.Occurrence);
      }
    }
    const ui::Color selC = e.focused ? th.Selection : th.InactiveSelection;
    for (const sel& s : e.sels) {
      if (s.empty() || s.end() < ls || s.start() > le) continue;
      c.fillText(s.start() - ls, s.end() - ls, 0, selC, true);
      // A selection that goes on past the line's end includes the line break, shown as a stub 0.6
      // characters wide after the last row. Without it a selected empty line would show nothing.
      if (s.end() > le && lastRow && visible(selC))
        p.Fill({c.ox + row.indent + row.width, y, 0.6f * e.view.charWidth, lh}, selC, 0);
    }
    if (f.bracketsOK) {
      for (const Range& b : f.brackets) {
        if (b.Start < ls || b.Start > le) continue;
        f.rects.clear();
        e.view.rangeRects(l, row, l.toDisp(b.Start - ls, false), l.toDisp(b.End - ls, false), f.rects);
        for (const ui::Rect& q : f.rects) p.Stroke({c.ox + q.X, y + 1, q.W, lh - 2}, th.MatchingBracket, 2, 1);
      }
    }
    if (i == 0 && e.o.indentGuides) {
      const float h = static_cast<float>(l.rows.size()) * lh;
      const int tab = e.tabSize();
      const int64_t in = e.lineIndent(line);
      // Guides stand strictly left of the text: an indentation of 8 with tab = 4 draws columns 0
      // and 4, not 8.
      for (int64_t level = 0; level * tab < in; ++level) {
        const bool act = level == f.activeGuide.level && line >= f.activeGuide.from && line <= f.activeGuide.to;
        p.Fill({std::round(c.ox + static_cast<float>(level * tab) * e.view.charWidth), y, 1, h},
               act ? th.ActiveIndentGuide : th.IndentGuide, 0);
      }
      for (int col : e.o.wrapGuides)
        p.Fill({std::round(c.ox + static_cast<float>(col) * e.view.charWidth), y, 1, h}, th.WrapGuide, 0);
    }
    if (i == 0 && e.o.signs && !style.sign.empty() && e.o.decor && e.o.decor->diffSide())
      e.o.decor->paintSign(p, style.sign, r.X + e.textX - 1.5f * e.view.charWidth, y, style.number);
    e.view.paintRow(p, l, row, c.ox, y, f.colors, nullptr);
    paintWhitespace(c);
    for (const Diagnostic& d : e.diags) {
      if (d.End < ls || d.Start > le) continue;
      const int64_t col = std::max<int64_t>(0, d.Start - ls);
      // An empty diagnostic is widened to one byte so that it has something to underline: with
      // Start and End both at column 3 it covers 3 to 4. An empty line gets one character width
      // instead.
      const int64_t end = std::min<int64_t>(static_cast<int64_t>(l.text.size()), std::max(d.End, d.Start + 1) - ls);
      f.rects.clear();
      if (l.text.empty()) {
        if (i == 0) f.rects.push_back({row.indent, 0, e.view.charWidth, lh});
      } else {
        e.view.rangeRects(l, row, std::max(l.toDisp(col, false), c.shownFrom),
                          std::min(l.toDisp(std::max(end, col), false), c.shownTo), f.rects);
      }
      // Any severity not named here is coloured as an error.
      ui::Color wc = d.Severity == SeverityWarning ? th.Warning
                     : d.Severity == SeverityInfo  ? th.Info
                     : d.Severity == SeverityHint  ? th.Hint
                                                   : th.Error;
      for (const ui::Rect& q : f.rects) squiggle(p, q.X + c.ox, y + lh - 2.5f, q.W, wc);
    }
    if (lastRow && std::any_of(e.folds.begin(), e.folds.end(), [&](const fold& fd) { return fd.start == line; })) {
      const ui::Rect box{c.ox + row.indent + row.width + 4, y + 3, 3 * e.view.charWidth + 8, lh - 6};
      p.Fill(box, th.Occurrence, 4);
      auto dots = e.view.shaped.getSpans(*e.view.measurer, "\u22EF", "", e.view.style);
      if (dots) {
        const float base = y + (lh - (e.view.ascent + e.view.descent)) / 2 + e.view.ascent;
        p.TextLine(dots.get(), box.X + (box.W - dots->Width) / 2, base, [&](int) { return th.LineNumber; });
      }
    }
    if (f.caretsOn) {
      for (const sel& s : e.sels) {
        if (s.head < ls || s.head > le) continue;
        // At a wrap the same offset is both the end of one row and the start of the next. With
        // rows 0 to 10 and 10 to 20, a bare caret at 10 goes to the second row, while a selection
        // dragged from 4 to 10 keeps its caret at the end of the first. If no earlier row claims
        // it, the last one does.
        const int64_t d = l.toDisp(s.head - ls, true);
        size_t k = l.rows.size() - 1;
        for (size_t j = 0; j + 1 < l.rows.size(); ++j) {
          if (l.rows[j].to > d || (l.rows[j].to == d && s.anchor < s.head)) {
            k = j;
            break;
          }
        }
        if (k != i) continue;
        const float x = c.ox + e.view.xOf(l, row, d);
        switch (e.o.cursorShape) {
          case CursorBlock: {
            const float w = caretWidthAt(c, s.head);
            if (e.focused) p.Fill({x, y, w, lh}, th.Cursor.Alpha(0.4f), 0);
            else p.Stroke({x, y, w, lh}, th.Cursor, 0, 1);
            break;
          }
          case CursorUnderline:
            p.Fill({x, y + lh - 2, caretWidthAt(c, s.head), 2}, th.Cursor, 0);
            break;
          default:
            // Shifted left by 1 so that the 2 wide bar is centred on the boundary between
            // characters.
            p.Fill({x - 1, y, 2, lh}, th.Cursor, 0);
            break;
        }
      }
    }
  }
}

void paintLines(editor& e, ui::Painter& p, frame& f) {
  const ui::Rect r = e.r;
  // The loop below still runs for an empty text, so the caret is painted over the placeholder.
  if (e.view.text.Len() == 0 && !e.o.placeholder.empty()) {
    auto l = e.view.shaped.getSpans(*e.view.measurer, e.o.placeholder, "", e.view.style);
    if (l) {
      const float y = r.Y - static_cast<float>(e.scrollY);
      const float base = y + (e.view.lineHeight - (e.view.ascent + e.view.descent)) / 2 + e.view.ascent;
      p.TextLine(l.get(), r.X + e.textX - e.scrollX, base, [&](int) { return e.theme.LineNumber; });
    }
  }
  for (int64_t line = f.first; line <= f.last; ++line) {
    const lineGeometry g = e.view.heights.geometry(line);
    if (!g.hidden) paintLine(e, p, f, line, g);
  }
}

}  // namespace

// Runs in a fixed order: layout sets the geometry, scrolling settles the position, the visible
// lines follow from that, then syntax and the frame's data are prepared for those lines, and only
// then is anything drawn. Work limited by workBudget may stay unfinished, in which case another
// frame is requested at the end.
void editor::paint(ui::Painter& p, ui::Rect rect) {
  frameNow = p.Now();
  r = rect;
  layout(r.W, r.H, p.Scale());
  const bool measured = view.measureWraps(anchorLine, workBudget);
  // When the scroll position is shared, this editor does not restore or move it here.
  if (!o.sharedScroll) {
    restoreScroll();
    doReveal();
  }
  // Before the visible range is taken, so a drag beyond the edge paints where it scrolled to.
  const bool scrolling = autoscroll();
  const ui::Rect vis = p.Visible();
  const float bottom = std::min(r.H, vis.Y + vis.H - r.Y);
  // Only the part of r inside the visible area is painted. With r.Y = -100, vis.Y = 0, vis.H = 600
  // and r.H = 2000, bottom is 700, and at scrollY 0 the range is 100 to 700.
  const double y0 = scrollY + std::max(0.0f, vis.Y - r.Y), y1 = scrollY + bottom;
  hbarY = std::max(0.0f, bottom) - scrollbarWidth;
  frame f;
  std::tie(f.first, f.last) = visibleLines(y0, y1);
  shown = {f.first, f.last};
  const bool highlighted = view.advanceSyntax(f.last + 1, workBudget);
  // Cleared before drawing and read after it, so an approximation made in between leads to another
  // frame.
  view.approx = false;
  if (visible(theme.Background)) p.Fill(r, theme.Background, 0);
  prepare(*this, f);
  if (focused) {
    const auto elapsed = frameNow - blinkStart;
    // n counts whole blink intervals, and carets show on even ones. With an interval of 500 and
    // 1200 elapsed, n is 2: carets are on and the next wake-up is in 300. During a gesture they
    // stay on and no timer is set.
    const auto n = elapsed / blinkInterval;
    f.caretsOn = n % 2 == 0 || gesture.active;
    if (!gesture.active) p.After((n + 1) * blinkInterval - elapsed);
  } else {
    // Without focus just the block shape stays, drawn as an outline; the other shapes vanish.
    f.caretsOn = o.cursorShape == CursorBlock;
  }
  if (o.decor && !view.heights.blocks.empty()) {
    eachBlock(f.first, f.last, [&](const block& b, double top) {
      const ui::Rect br{r.X, r.Y + static_cast<float>(top - scrollY), r.W, b.height};
      if (br.Y > vis.Y + vis.H || br.Y + br.H < vis.Y) return;
      o.decor->paintBlock(p, *this, b, br, top);
    });
  }
  // The clip keeps text scrolled to the left from running into the gutter, which is painted
  // afterwards.
  p.Clip({r.X + gutterW, r.Y, r.W - gutterW, r.H}, 0, [&] { paintLines(*this, p, f); });
  paintGutter(p, f.first, f.last, r);
  paintScrollbars(p, r);
  if (view.approx || !measured || !highlighted || scrolling) p.AnimationFrame();
  view.age();
}

}  // namespace vexa::editor
