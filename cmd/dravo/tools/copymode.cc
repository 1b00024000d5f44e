// Copy mode's model: opening on the focused pane's capture, the cursor's bounds, the vi keys
// of normal mode and of the search prompt, the motions, the selection and the copied text.

#include "cmd/dravo/tools/copymode.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/panes/terms.h"
#include "vexa/plugins/terminal/terminal.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

// One step forward or backward over the positions of the capture; an empty row is one
// position. False when there is no further position.
bool stepFwd(const copyMode& m, int& y, int& x) {
  // An empty row has length 0, so the walk goes straight on to column 0 of the next row. From the
  // last column of a row, say 2 of length 3, the next position is column 0 one row down. When
  // there is nowhere to go, y and x stay untouched.
  if (x + 1 < m.len(y)) {
    ++x;
    return true;
  }
  if (y < m.last()) {
    ++y;
    x = 0;
    return true;
  }
  return false;
}

bool stepBack(const copyMode& m, int& y, int& x) {
  if (x >= 1) {
    --x;
    return true;
  }
  if (y >= 1) {
    --y;
    // Lands on the last character of the row above, or on column 0 when that row is empty.
    x = std::max(0, m.len(y) - 1);
    return true;
  }
  return false;
}

// 0 for a blank or beyond the row's end, 1 for a word character (any non-blank for big
// words), 2 for punctuation.
int charClass(const copyMode& m, int y, int x, bool big) {
  // Columns outside the row count as blank, so column 0 of an empty row is class 0 and the word
  // motions need no check of their own there.
  if (x < 0 || x >= m.len(y)) return 0;
  const auto r = static_cast<UChar32>(m.row(y)[static_cast<size_t>(x)]);
  if (u_isUWhiteSpace(r)) return 0;
  if (big) return 1;
  if (u_isalpha(r) || u_isdigit(r) || r == '_') return 1;
  return 2;
}

char32_t at(const copyMode& m, int y, int x) {
  // Only the upper end is checked: x must not be negative. An empty row reads as one space.
  return x < m.len(y) ? m.row(y)[static_cast<size_t>(x)] : U' ';
}

// A key name that stands for one character: the character; 0 otherwise.
char32_t oneChar(const std::string& k) {
  if (k == "space") return U' ';
  const base::utf8::Decoded d = base::utf8::Decode(k);
  // A longer key name such as "enter" decodes to its first letter, whose size is 1 and not 5, so
  // it is no character.
  if (k.empty() || d.size != k.size()) return 0;
  return d.rune;
}

char swapCase(char c) {
  switch (c) {
    case 'f': return 'F';
    case 'F': return 'f';
    case 't': return 'T';
    case 'T': return 't';
    default: return c;
  }
}

}  // namespace

bool smartFold(std::u32string_view q) {
  // A query without upper-case letters equals its own lower case: "foo" also finds "Foo", while
  // "Foo" finds only itself.
  return std::all_of(q.begin(), q.end(),
                     [](char32_t r) { return u_tolower(static_cast<UChar32>(r)) == static_cast<UChar32>(r); });
}

char32_t foldRune(char32_t r, bool fold) {
  // One code point gives one code point, so columns found in folded text are also columns of the
  // row.
  return fold ? static_cast<char32_t>(u_tolower(static_cast<UChar32>(r))) : r;
}

// --- The record ------------------------------------------------------------------------------

void copyMode::setHistory(std::string h, const vexa::terminal::Theme& th) {
  // The anchors are places in this text, so it is stored first and must not change while they are
  // in use. cols has to be set before the call, since the rows are cut at it.
  hist = std::move(h);
  anchoredRows a = historyRows(hist, th, cols);
  anchors = std::move(a.anchors);
  lens = std::move(a.lens);
  wraps = std::move(a.wraps);
  // The vectors grew by doubling; a long history keeps what it uses only.
  anchors.shrink_to_fit();
  lens.shrink_to_fit();
  wraps.shrink_to_fit();
  rows.clear();
  // A slot knows its row number only; one left from an earlier history would answer with that
  // history's text.
  slots_.clear();
}

const std::u32string& copyMode::row(int y) const {
  if (lens.empty()) return rows[static_cast<size_t>(y)];
  // Enough slots for the rows on screen and the motions around the cursor.
  constexpr size_t kSlots = 256;
  if (slots_.empty()) slots_.resize(kSlots);
  // Rows 256 apart share a slot: reading row 261 overwrites the text of row 5, and with it what a
  // reference to row 5 shows.
  slot& s = slots_[static_cast<size_t>(y) % kSlots];
  if (s.y != y) {
    const auto i = static_cast<size_t>(y);
    s.text = textAt(hist, anchors[i], lens[i]);
    s.y = y;
  }
  return s.text;
}

void copyMode::clamp() {
  // The row is bounded first because len(cy) indexes by it, and top last because it follows the
  // row. With 100 rows and 30 shown, top is at most 70; a cursor on row 95 with top at 60 moves
  // top to 66.
  cy = std::min(last(), std::max(0, cy));
  cx = std::min(std::max(0, len(cy) - 1), std::max(0, cx));
  const int s = std::max(1, shown);
  top = std::min(std::max(0, rowCount() - s), std::max(0, top));
  if (cy < top) top = cy;
  if (cy >= top + s) top = cy - s + 1;
}

std::tuple<int, int, bool> copyMode::span(int y) const {
  if (visual == visualNone) return {0, 0, false};
  std::pair<int, int> a{cy, cx}, b{ay, ax};
  // Pairs compare by row, then column, so a is the earlier end whichever way the selection was
  // drawn.
  if (b < a) std::swap(a, b);
  const auto [y0, x0] = a;
  const auto [y1, x1] = b;
  if (y < y0 || y > y1) return {0, 0, false};
  const int n = len(y);
  // An empty row counts as one column wide, so that it can be shown as selected; selected() cuts
  // this back to the row's length.
  const int whole = n == 0 ? 1 : n;
  switch (visual) {
    case visualLines: return {0, whole, true};
    // The columns come from the cursor and the anchor directly, since ordering by row does not
    // order them: a cursor at row 2, column 3 and an anchor at row 5, column 1 give [1, 4) on each
    // row.
    case visualBlock: return {std::min(cx, ax), std::max(cx, ax) + 1, true};
    // From row 1, column 4 to row 3, column 2: row 1 gives [4, its length), row 2 all of it, and
    // row 3 [0, 3).
    default: return {y == y0 ? x0 : 0, y == y1 ? x1 + 1 : whole, true};
  }
}

std::string copyMode::selected() const {
  std::string out;
  if (visual == visualNone) return out;
  const int y0 = std::min(cy, ay), y1 = std::max(cy, ay);
  for (int y = y0; y <= y1; ++y) {
    auto [from, to, ok] = span(y);
    if (!ok) continue;
    const int n = len(y);
    // The span may reach past the row's end, in a block over short rows or on an empty row.
    const int a = std::min(from, n), b = std::min(to, n);
    std::u32string part = b > a ? row(y).substr(static_cast<size_t>(a), static_cast<size_t>(b - a)) : std::u32string();
    // A row that goes on in the next is joined to it without a newline and keeps its trailing
    // blanks, which lie inside the line. Blocks are cut by columns, so there each row ends its own
    // line.
    if (visual != visualBlock && wraps[static_cast<size_t>(y)] && y < y1) {
      out += base::utf8::FromRunes(part);
      continue;
    }
    while (!part.empty() && part.back() == U' ') part.pop_back();
    out += base::utf8::FromRunes(part);
    out += '\n';
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool copyMode::fold() const { return smartFold(base::utf8::ToRunes(query)); }

std::vector<int> copyMode::hits(int y) const {
  std::vector<int> out;
  const std::u32string q = base::utf8::ToRunes(query);
  if (q.empty()) return out;
  const bool f = smartFold(q);
  const std::u32string& r = row(y);
  // Adding to x rather than subtracting from the row's size keeps the unsigned arithmetic from
  // wrapping when the query is longer than the row. "aa" in "aaa" gives 0 and 1.
  for (size_t x = 0; x + q.size() <= r.size(); ++x) {
    bool same = true;
    for (size_t i = 0; i < q.size() && same; ++i) same = foldRune(r[x + i], f) == foldRune(q[i], f);
    if (same) out.push_back(static_cast<int>(x));
  }
  return out;
}

bool copyMode::search(bool up) {
  const std::u32string q = base::utf8::ToRunes(query);
  if (q.empty()) return false;
  const bool f = smartFold(q);
  size_t steps = 0;
  // At least one step for each position, so the walk gets round the whole capture and back to its
  // start. It steps before it compares, so a match under the cursor is found again only when there
  // is no other.
  for (int y = 0; y <= last(); ++y) steps += static_cast<size_t>(len(y)) + 1;
  int y = cy, x = cx;
  for (size_t k = 0; k < steps; ++k) {
    if (up) {
      if (!stepBack(*this, y, x)) {
        y = last();
        x = std::max(0, len(y) - 1);
      }
    } else if (!stepFwd(*this, y, x)) {
      y = 0;
      x = 0;
    }
    // A match has to fit inside one row.
    if (static_cast<size_t>(x) + q.size() > static_cast<size_t>(len(y))) continue;
    const std::u32string& r = row(y);
    bool same = true;
    for (size_t i = 0; i < q.size() && same; ++i) same = foldRune(r[static_cast<size_t>(x) + i], f) == foldRune(q[i], f);
    if (same) {
      cy = y;
      cx = x;
      return true;
    }
  }
  return false;
}

void copyMode::findChar(char letter, char32_t ch) {
  const std::u32string& r = row(cy);
  const int n = static_cast<int>(r.size());
  auto is = [&](int x) { return r[static_cast<size_t>(x)] == ch; };
  switch (letter) {
    case 'f':
      for (int x = cx + 1; x < n; ++x) {
        if (is(x)) {
          cx = x;
          return;
        }
      }
      return;
    case 't':
      // A match right of the cursor is passed over, so that repeating moves on.
      for (int x = cx + 2; x < n; ++x) {
        if (is(x)) {
          cx = x - 1;
          return;
        }
      }
      return;
    case 'F':
      for (int x = std::min(cx - 1, n - 1); x >= 0; --x) {
        if (is(x)) {
          cx = x;
          return;
        }
      }
      return;
    case 'T':
      for (int x = std::min(cx - 2, n - 1); x >= 0; --x) {
        if (is(x)) {
          cx = x + 1;
          return;
        }
      }
      return;
    default: return;
  }
}

void copyMode::word(char key) {
  const bool big = key == 'W' || key == 'B' || key == 'E';
  // Setting this bit turns an ASCII capital into its small letter, so W, B and E share the code of
  // w, b and e and differ only in the character classes.
  const char k = static_cast<char>(key | 0x20);
  // The walk runs on copies, so an early return leaves the cursor where it was.
  int y = cy, x = cx;
  auto cls = [&](int yy, int xx) { return charClass(*this, yy, xx, big); };
  if (k == 'w') {
    const int start = y;
    const int c0 = cls(y, x);
    // First out of the run under the cursor. The run ends with its row, so a character at the
    // start of the next row begins a new word.
    while (c0 != 0 && cls(y, x) == c0 && y == start) {
      if (!stepFwd(*this, y, x)) return;
    }
    while (cls(y, x) == 0) {
      // An empty row below the start is a stop of its own, as a word is.
      if (len(y) == 0 && y != start) break;
      if (!stepFwd(*this, y, x)) break;
    }
  } else if (k == 'b') {
    // Stepping before looking takes a cursor at a word's start to the word before: in "foo bar"
    // from column 4, over the blank to column 2, then back to 0.
    if (!stepBack(*this, y, x)) return;
    while (cls(y, x) == 0) {
      if (!stepBack(*this, y, x)) break;
    }
    const int c0 = cls(y, x);
    while (x >= 1 && cls(y, x - 1) == c0) --x;
  } else if (k == 'e') {
    // The step first lets a repeated e leave the word end it stands on. If only blanks follow, the
    // cursor stays, whereas w runs on to the last position.
    if (!stepFwd(*this, y, x)) return;
    while (cls(y, x) == 0) {
      if (!stepFwd(*this, y, x)) return;
    }
    const int c0 = cls(y, x);
    while (x + 1 < len(y) && cls(y, x + 1) == c0) ++x;
  } else {
    return;
  }
  cy = y;
  cx = x;
}

void copyMode::paragraph(int d) {
  int i = cy + d;
  while (i > 0 && i < last() && len(i) != 0) i += d;
  // From row 0 upwards i starts at -1, and from the last row downwards one past the end; both are
  // pulled back here.
  cy = std::min(last(), std::max(0, i));
}

void copyMode::matchBracket() {
  static constexpr std::pair<char32_t, char32_t> pairs[] = {{U'(', U')'}, {U'[', U']'}, {U'{', U'}'}};
  // A copy: the walk below reads other rows.
  const std::u32string r = row(cy);
  for (int x = std::max(0, cx); x < static_cast<int>(r.size()); ++x) {
    for (const auto& [open, close] : pairs) {
      const char32_t ch = r[static_cast<size_t>(x)];
      if (ch != open && ch != close) continue;
      const bool ahead = ch == open;
      const char32_t partner = ahead ? close : open;
      // Depth counts further brackets of the starting kind. In "(a(b)c)" from column 0, the
      // bracket at 2 raises it to 1, the one at 4 lowers it to 0, and the one at 6 is the partner.
      // Other kinds of bracket are ignored.
      int y = cy, xx = x, depth = 0;
      while (ahead ? stepFwd(*this, y, xx) : stepBack(*this, y, xx)) {
        const char32_t c = at(*this, y, xx);
        if (c == ch) {
          ++depth;
        } else if (c == partner) {
          if (depth == 0) {
            cy = y;
            cx = xx;
            return;
          }
          --depth;
        }
      }
      // Only the first bracket at or right of the cursor is tried; without a partner the cursor
      // stays.
      return;
    }
  }
}

// --- Opening and keys --------------------------------------------------------------------------

void App::openCopyMode() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  const std::string pane = focusOf(*s);
  auto it = terms.find(pane);
  if (pane.empty() || it == terms.end() || !it->second->term) return;
  const std::shared_ptr<vexa::terminal::Terminal>& t = it->second->term;
  auto m = std::make_unique<copyMode>();
  m->pane = pane;
  // Set before either branch below, as both cut their rows at this width.
  m->cols = t->Size().first;
  std::string hist = t->History();
  if (!hist.empty()) {
    // The anchors are made with the light look's theme, which agrees with the record's dark flag
    // starting out false.
    m->setHistory(std::move(hist), *currentLooksOf(*this)->light->term);
  } else {
    wrapped w = wrapRows(t->Text(), m->cols);
    m->rows = std::move(w.rows);
    m->wraps = std::move(w.wraps);
  }
  m->cy = m->last();
  while (m->cy >= 1 && m->len(m->cy) == 0) --m->cy;
  // One past the last character; the first clamp pulls it back onto it.
  m->cx = m->len(m->cy);
  // Puts the cursor's row last of the 30 shown: row 99 gives top 70.
  m->top = std::max(0, m->cy - 29);
  m->shown = 30;
  m->message = loc::CopyModeHint();
  cm = std::move(m);
}

void App::leaveCopyMode() {
  cm.reset();
  // The view held the keyboard for the pane, but its terminal does not have it yet: the key
  // owner keeps what is typed from now on until the terminal takes the keyboard, rather than
  // landing at once on the view's old focus.
  ko.has = {};
  focusTerminal();
}

void App::copyKey(const std::string& k) {
  if (!cm) return;
  copyMode& m = *cm;
  // A message lasts until the next key, which may set a new one below.
  m.message.clear();
  if (!m.hints.empty()) {
    hintKey(k);
    return;
  }
  if (m.searching) {
    copySearchKey(k);
    return;
  }
  if (!m.pending.empty()) {
    const char p = m.pending[0];
    // The waiting key takes exactly one more key. One that does not fit, such as esc after f,
    // cancels it and drops the count.
    m.pending.clear();
    if (p == 'g') {
      if (k == "g") {
        // Without a count this is row 0; 12gg goes to index 11.
        m.cy = std::min(m.last(), std::max(0, m.count - 1));
        m.cx = 0;
        m.clamp();
      }
    } else if (char32_t ch = oneChar(k); ch != 0) {
      m.find = std::string(1, p) + base::utf8::Encode(ch);
      for (int i = std::max(1, m.count); i > 0; --i) m.findChar(p, ch);
    }
    m.count = 0;
    return;
  }
  // 0 is a digit only once a count has begun; otherwise it is the motion to the row's start.
  if (k.size() == 1 && ((k[0] >= '1' && k[0] <= '9') || (k[0] == '0' && m.count > 0))) {
    // The cap keeps the products with the page size below well within an int.
    m.count = std::min(99999, m.count * 10 + (k[0] - '0'));
    m.message = std::to_string(m.count);
    return;
  }

  // n is how often to repeat, at least 1; counted keeps 0 for no count, to hand on to a key that
  // waits for another.
  const int n = m.count == 0 ? 1 : m.count;
  const int counted = m.count;
  m.count = 0;
  const int half = std::max(1, m.shown / 2);
  const int page = m.shown * n;
  auto repeatFind = [&](bool swapped) {
    if (m.find.empty()) return;
    const char letter = swapped ? swapCase(m.find[0]) : m.find[0];
    const base::utf8::Decoded d = base::utf8::Decode(std::string_view(m.find).substr(1));
    if (d.size == 0) return;
    for (int i = 0; i < n; ++i) m.findChar(letter, d.rune);
  };
  auto searchN = [&](bool up) {
    for (int i = 0; i < n; ++i) {
      if (!m.search(up)) {
        m.message = loc::CopyModeNotFound(m.query);
        break;
      }
    }
  };
  auto visualKey = [&](copyVisual v) {
    // The same key again ends the selection. Another visual key changes its shape and keeps the
    // anchor, which is set only when a selection starts.
    if (m.visual == v) {
      m.visual = visualNone;
    } else {
      if (m.visual == visualNone) {
        m.ay = m.cy;
        m.ax = m.cx;
      }
      m.visual = v;
    }
  };

  if (k == "h" || k == "left") {
    m.cx = std::max(0, m.cx - n);
  } else if (k == "l" || k == "right") {
    m.cx = std::min(std::max(0, m.len(m.cy) - 1), m.cx + n);
  } else if (k == "j" || k == "down" || k == "enter") {
    // The column may now lie past a shorter row's end; the clamp at the bottom pulls it in, and
    // the old column is not remembered.
    m.cy = std::min(m.last(), m.cy + n);
  } else if (k == "k" || k == "up") {
    m.cy = std::max(0, m.cy - n);
  } else if (k == "0" || k == "home") {
    m.cx = 0;
  } else if (k == "^") {
    const std::u32string& r = m.row(m.cy);
    auto first = std::find_if(r.begin(), r.end(), [](char32_t c) { return !u_isUWhiteSpace(static_cast<UChar32>(c)); });
    m.cx = first == r.end() ? 0 : static_cast<int>(first - r.begin());
  } else if (k == "$" || k == "end") {
    m.cx = std::max(0, m.len(m.cy) - 1);
  } else if (k == "w" || k == "b" || k == "e" || k == "W" || k == "B" || k == "E") {
    for (int i = 0; i < n; ++i) m.word(k[0]);
  } else if (k == "{" || k == "}") {
    for (int i = 0; i < n; ++i) m.paragraph(k == "}" ? 1 : -1);
    m.cx = 0;
  } else if (k == "g" || k == "f" || k == "F" || k == "t" || k == "T") {
    m.pending = k;
    m.count = counted >= 2 ? counted : 0;
    return;
  } else if (k == "G") {
    m.cy = n >= 2 ? std::min(n, m.last() + 1) - 1 : m.last();
    m.cx = 0;
  } else if (k == "H") {
    m.cy = m.top;
  } else if (k == "M") {
    m.cy = std::min(m.last(), m.top + m.shown / 2);
  } else if (k == "L") {
    m.cy = std::min(m.last(), m.top + m.shown - 1);
  } else if (k == "ctrl+d") {
    m.cy = std::min(m.last(), m.cy + n * half);
    // The shown rows move as far as the cursor, which so keeps its place among them; the final
    // clamp holds top within the capture.
    m.top += n * half;
  } else if (k == "ctrl+u") {
    m.cy = std::max(0, m.cy - n * half);
    m.top = std::max(0, m.top - n * half);
  } else if (k == "ctrl+f" || k == "pgdown") {
    m.cy = std::min(m.last(), m.cy + page);
    m.top += page;
  } else if (k == "ctrl+b" || k == "pgup") {
    m.cy = std::max(0, m.cy - page);
    m.top = std::max(0, m.top - page);
  } else if (k == ";" || k == ",") {
    repeatFind(k == ",");
  } else if (k == "%") {
    m.matchBracket();
  } else if (k == "/" || k == "?") {
    m.searching = true;
    m.back = k == "?";
    // The prompt edits its own text, so esc leaves the last query in force for n and N.
    m.editing.clear();
    return;
  } else if (k == "n" || k == "N") {
    if (m.query.empty()) return;
    // n goes the way the last prompt searched and N the other way: after ?, n goes up.
    searchN(k == "n" ? m.back : !m.back);
  } else if (k == "ctrl+l") {
    m.query.clear();
  } else if (k == "v" || k == "V" || k == "ctrl+v") {
    visualKey(k == "v" ? visualChars : k == "V" ? visualLines : visualBlock);
  } else if (k == "o") {
    if (m.visual != visualNone) {
      std::swap(m.cy, m.ay);
      std::swap(m.cx, m.ax);
    }
  } else if (k == "y" || k == "c") {
    if (m.visual == visualNone) return;
    // Read before visual is reset, since without a selection selected() returns nothing.
    std::string text = m.selected();
    m.visual = visualNone;
    m.message = loc::CopyModeYanked(std::to_string(base::utf8::RuneCount(text)));
    copyText = text;
    addBuffer(text);
  } else if (k == "esc") {
    if (m.visual != visualNone) {
      m.visual = visualNone;
    } else {
      leaveCopyMode();
    }
    return;
  } else if (k == "q" || k == "i") {
    leaveCopyMode();
    // The record m refers to is gone by now, so this must not reach the clamp below.
    return;
  }
  m.clamp();
}

void App::copySearchKey(const std::string& k) {
  if (!cm) return;
  copyMode& m = *cm;
  if (k == "esc") {
    m.searching = false;
  } else if (k == "enter") {
    m.searching = false;
    // Enter on an empty prompt searches again for the previous query, in the direction just
    // chosen.
    if (!m.editing.empty()) m.query = m.editing;
    if (!m.query.empty() && !m.search(m.back)) m.message = loc::CopyModeNotFound(m.query);
    m.clamp();
  } else if (k == "backspace") {
    if (m.editing.empty()) m.searching = false;
    else dropLastChar(m.editing);
  } else if (char32_t ch = oneChar(k); ch != 0) {
    base::utf8::Append(m.editing, ch);
  }
}

}  // namespace dravo::app
