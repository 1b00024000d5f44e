/*
 * Turns buffer text into laid-out, coloured editor lines and maps between text offsets, display
 * offsets and pixels. sync follows the buffer and moves, patches or drops cached lines; line lexes
 * and lays out one on demand; xOf, dispAt, rangeRects and paintRow then work on its rows and
 * pieces. Text offsets count bytes of the line, display offsets count bytes after tabs and inlays
 * are expanded, and shaped glyphs count runes. setStyle must have filled the width tables before a
 * line is measured. References from line end when the cache drops that line, as age, sync and the
 * setters may do.
 */
#include "vexa/ui/editor/view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/clock.h"
#include "base/utf8.h"
#include "vexa/internal/text/engine.h"
#include "vexa/internal/text/layout.h"

namespace vexa::editor {
namespace {

// Each layout made here goes through this request, so measured and shaped text agree. Wrapping is
// left to the row code, and kept spaces give indentation and expanded tabs their width.
ui::textRequest request(const std::string& s, const std::string& spans, const ui::textStyleRequest& st) {
  ui::textRequest r;
  r.Text = s;
  r.Style = st;
  r.NoWrap = true;
  r.KeepSpaces = true;
  r.Spans = spans;
  return r;
}

bool asciiOnly(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// x of the caret before rune index i of a one-line layout.
float caretX(const ui::laidText& t, int i) {
  if (t.Lines.empty()) return 0;
  const ui::textLine& ln = t.Lines[0];
  float end = ln.X;
  for (const ui::textGlyph& g : ln.Glyphs) {
    // A caret inside a cluster goes to the next glyph's left edge: with a ligature at cluster 3
    // covering runes 3 and 4, index 4 skips it and stops at cluster 5.
    if (g.Cluster >= i) return ln.X + g.X;
    end = ln.X + g.X + g.Advance;
  }
  return std::max(end, ln.X + ln.Width);
}

// The rune index nearest to x.
int indexAt(const ui::laidText& t, float x) {
  if (t.Lines.empty()) return 0;
  const ui::textLine& ln = t.Lines[0];
  for (const ui::textGlyph& g : ln.Glyphs)
    if (x < ln.X + g.X + g.Advance / 2) return g.Cluster;
  return ln.End;
}

int64_t runeCount(std::string_view s) { return static_cast<int64_t>(base::utf8::RuneCount(s)); }

// The byte offset of rune index k within s (s's size when past its end).
int64_t byteOfRune(std::string_view s, int64_t k) {
  size_t i = 0;
  for (int64_t n = 0; n < k && i < s.size(); ++n) i += base::utf8::Decode(s.substr(i)).size;
  return static_cast<int64_t>(i);
}

ui::textStyleRequest faceStyle(const ui::textStyleRequest& base, uint8_t face) {
  ui::textStyleRequest s = base;
  // Bold on a base that is already bold goes to 900, so it still stands out. spansOf applies the
  // same rule; if the two differed, measured widths would not match the shaped text.
  if (face & faceBold) s.Weight = base.Weight >= 700 ? 900 : 700;
  if (face & faceItalic) s.Italic = true;
  return s;
}

}  // namespace

bool isWordRune(char32_t r) { return text::IsWordRune(r); }

// --- Character widths.

void charWidths::reset(const ui::textStyleRequest& s, ui::textMeasurer* measurer) {
  if (filled && style == s && m == measurer) return;
  style = s;
  m = measurer;
  other.clear();
  // -1 marks a width not known. If the one layout of all 95 printable characters fails, the table
  // stays that way and of measures characters one at a time.
  ascii.fill(-1);
  mono = 0;
  filled = true;
  std::string all;
  for (char c = 0x20; c <= 0x7E; ++c) all.push_back(c);
  auto l = m->layout(request(all, "", style));
  if (!l || l->Lines.size() != 1) return;
  const auto& gs = l->Lines[0].Glyphs;
  // mono needs one glyph per character, so a font that joins some of these 95 characters does not
  // count as fixed width, whatever its advances.
  bool same = gs.size() == 95;
  for (const auto& g : gs) {
    if (g.Cluster < 0 || g.Cluster >= 95) continue;
    ascii[static_cast<size_t>(0x20 + g.Cluster)] = g.Advance;
    if (std::abs(g.Advance - gs[0].Advance) > 0.01f) same = false;
  }
  if (same) mono = gs[0].Advance;
}

float charWidths::of(char32_t r) {
  if (r < 128 && ascii[r] >= 0) return ascii[r];
  if (r < 32) return 0;
  if (auto it = other.find(r); it != other.end()) return it->second;
  auto l = m->layout(request(base::utf8::Encode(r), "", style));
  float w = l ? l->Width : 0;
  if (other.size() < 4096) other[r] = w;
  return w;
}

float charWidths::width(std::string_view s) {
  if (mono > 0 && asciiOnly(s)) return mono * static_cast<float>(s.size());
  float w = 0;
  for (size_t i = 0; i < s.size();) {
    auto d = base::utf8::Decode(s.substr(i));
    w += of(d.rune);
    i += d.size;
  }
  return w;
}

charWidths& view::widthsOf(uint8_t face) {
  if (face == 0 || face > 3) return widths;
  faceWidths[face].reset(faceStyle(style, face), measurer);
  return faceWidths[face];
}

float view::runsWidth(std::string_view s, const std::vector<faceRun>& fr, int64_t a, int64_t b) {
  a = std::clamp<int64_t>(a, 0, static_cast<int64_t>(s.size()));
  b = std::clamp<int64_t>(b, a, static_cast<int64_t>(s.size()));
  if (fr.empty()) return widths.width(s.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
  float w = 0;
  // Runs hold only their end, so prev carries the start of the next. With runs ending at 5 (bold)
  // and 9 (regular) and a range of 3 to 11, bold measures 3 to 5, regular 5 to 9, and the rest
  // after the last run, 9 to 11, is regular too.
  int64_t prev = 0;
  for (const faceRun& f : fr) {
    int64_t x = std::max(a, prev), y = std::min(b, f.end);
    if (x < y) w += widthsOf(f.face).width(s.substr(static_cast<size_t>(x), static_cast<size_t>(y - x)));
    prev = f.end;
  }
  int64_t x = std::max(a, prev);
  if (x < b) w += widths.width(s.substr(static_cast<size_t>(x), static_cast<size_t>(b - x)));
  return w;
}

advances view::regularAdvances() {
  // The callback borrows this view, so the result is for use at once and not for keeping. It
  // honours the face it is given; mono describes the regular face alone.
  return {[this](char32_t r, uint8_t face) { return widthsOf(face).of(r); }, widths.mono};
}

// --- Shape cache.

ui::laidTextRef shapeCache::getSpans(ui::textMeasurer& m, const std::string& s, const std::string& spans,
                                     const ui::textStyleRequest& st) {
  if (!(st == style)) {
    style = st;
    prev.clear();
    cur.clear();
  }
  shapeKey k{s, spans};
  if (auto it = cur.find(k); it != cur.end()) return it->second;
  // A hit in the older map is copied to cur, so a layout still in use counts as recent. One that
  // came back null is stored as well and is not asked for again while it stays.
  if (auto it = prev.find(k); it != prev.end()) return cur[k] = it->second;
  auto l = m.layout(request(s, spans, st));
  cur[std::move(k)] = l;
  return l;
}

// --- Following the buffer.

void view::resetWraps() {
  heights.wraps.reset(heights.n, wrap);
  wrapAt = 0;
}

void view::setBuffer(const std::shared_ptr<Buffer>& b) {
  if (b == buf) return;
  buf = b;
  auto snap = b ? b->Snapshot() : Snapshot();
  text = snap.Text();
  version = snap.Version();
  hl.reset();
  dropLines();
  maxLine = 0;
  heights.setLines(text.LineCount());
  resetWraps();
}

void view::setTheme(const Theme& t) {
  theme = t;
  std::array<uint8_t, tokenKinds> f{};
  for (size_t i = 0; i < f.size(); ++i)
    f[i] = static_cast<uint8_t>((t.Tokens[i].Bold ? faceBold : 0) | (t.Tokens[i].Italic ? faceItalic : 0));
  // Colours are looked up when painting, so a theme that changes only those keeps the cached
  // lines. Bold and italic change glyph widths and with them the layout, so a changed face drops
  // all lines.
  if (f == faces) return;
  faces = f;
  styled = std::any_of(f.begin(), f.end(), [](uint8_t x) { return x != 0; });
  dropLines();
}

// True when the cached lines could follow the edits step by step, or nothing changed; false when
// the buffer could not supply the changes since version. Then the lines are dropped and the
// difference between old and new text stands in for the edits, with moved called once rather than
// once per list.
bool view::sync(const movedFn& moved) {
  if (!buf) return true;
  auto cs = buf->changesTo(version);
  if (cs.version == version && cs.ok) {
    text = cs.text;
    // A language set without an edit changes the highlighter too.
    followHighlighter();
    return true;
  }
  const rope::Text old = text;
  text = cs.text;
  version = cs.version;
  if (!cs.ok) dropLines();
  followHighlighter();
  auto mapInlays = [&](const std::vector<change>& list) {
    for (inlay& in : inlays) in.at = mapOffset(in.at, list, biasRight);
  };
  if (!cs.ok) {
    auto list = changesBetween(old, text);
    heights.setLines(text.LineCount());
    resetWraps();
    mapInlays(list);
    if (moved) moved(list);
    return false;
  }
  for (size_t k = 0; k < cs.lists.size(); ++k) {
    const auto& list = cs.lists[k];
    // Each list is in the coordinates of the text before it, so the lists go in order and each is
    // paired with the text it produces. Lines shift before the row counts below are spliced,
    // because that code looks a patched line up by its new number.
    shiftLines(list, k < cs.texts.size() ? cs.texts[k] : text);
    for (const change& c : list) {
      heights.wraps.splice(c.newLine, c.oldEndLine - c.oldLine + 1, c.newEndLine - c.newLine + 1);
      wrapAt = std::min(wrapAt, c.newLine);
      // A line patched in place knows its rows: measuring them again would cost the line.
      if (auto it = lines.m.find(c.newLine); it != lines.m.end() && c.newLine == c.newEndLine)
        heights.wraps.set(c.newLine, static_cast<int64_t>(it->second->rows.size()));
    }
    mapInlays(list);
    if (moved) moved(list);
  }
  heights.setLines(text.LineCount());
  heights.dirty = true;
  return true;
}

// Typing must not lay out every visible line again: the layouts of lines an edit did not
// touch move to their new numbers and offsets, a long line is patched where it was touched,
// and only the other touched ones go. Changes come sorted and apart, so the old line ends
// rise along the list. after is the text the list leads to.
void view::shiftLines(const std::vector<change>& list, const rope::Text& after) {
  if (list.empty() || lines.m.empty()) return;
  // A second map is needed because new numbers may collide with lines not yet moved, such as 10
  // becoming 11 while 11 is still waiting.
  std::unordered_map<int64_t, std::unique_ptr<lineLayout>> kept;
  kept.reserve(lines.m.size());
  for (auto& [n, l] : lines.m) {
    auto it = std::lower_bound(list.begin(), list.end(), n,
                               [](const change& c, int64_t v) { return c.oldEndLine < v; });
    if (it != list.end() && it->oldLine <= n) {
      auto end = it;
      while (end != list.end() && end->oldLine <= n) ++end;
      if (patchLine(*l, &*it, &*it + (end - it), after)) {
        const int64_t to = l->n;
        kept.emplace(to, std::move(l));
      }
      continue;
    }
    if (it != list.begin()) {
      const change& c = *(it - 1);
      l->n = n + (c.newEndLine - c.oldEndLine);
      l->start += c.newEnd - c.oldEnd;
      // The highlighter's state at the start of a line below an edit may differ now.
      l->exact = false;
    }
    const int64_t to = l->n;
    kept.emplace(to, std::move(l));
  }
  lines.m = std::move(kept);
}

// The changes [first, last) all lie inside line l, which is long and untabbed: its text takes
// them in place and only the pieces (or, wrapped, the rows) around them are measured again.
// False when the line must be laid out anew instead.
bool view::patchLine(lineLayout& l, const change* first, const change* last, const rope::Text& after) {
  const auto len = static_cast<int64_t>(l.text.size());
  // Without segments the display text equals the line's text, so one set of offsets serves both; a
  // tab or an inlay would break that. Faces must be empty, as the pieces are measured before the
  // line is lexed again. A wrapped line needs two rows because rewrapRows reads the indent of the
  // second.
  if (len <= longLineBytes || !l.segs.empty() || !l.faces.empty() || (!wrap && l.rows.size() != 1) ||
      (wrap && l.rows.size() < 2) || l.rows[0].pieces.empty() || !inlaysIn(l.start, l.start + len).empty())
    return false;
  // A wrapped line's rows after the first are indented by its leading spaces, which an edit
  // there may change.
  if (wrap && first->oldStart - l.start <= static_cast<int64_t>(std::min(l.disp.find_first_not_of(' '), l.disp.size())))
    return false;
  int64_t delta = 0;
  for (const change* c = first; c != last; ++c) {
    if (c->oldLine != l.n || c->oldEndLine != l.n || c->newLine != c->newEndLine) return false;
    delta += (c->newEnd - c->newStart) - (c->oldEnd - c->oldStart);
  }
  if (len + delta <= longLineBytes) return false;
  // The reasons to refuse are all checked before the text is touched, so a false return leaves the
  // line as it was.
  std::vector<std::string> ins;
  for (const change* c = first; c != last; ++c) {
    ins.push_back(after.Slice(c->newStart, c->newEnd));
    if (ins.back().find('\t') != std::string::npos) return false;
  }
  // Back to front, so that the old offsets stay good: with edits at 10 and 50, replacing at 50
  // first leaves 10 where it was.
  for (size_t k = ins.size(); k-- > 0;) {
    const change& c = first[k];
    const auto at = static_cast<size_t>(c.oldStart - l.start), n = static_cast<size_t>(c.oldEnd - c.oldStart);
    l.text.replace(at, n, ins[k]);
    l.disp.replace(at, n, ins[k]);
  }
  const int64_t a = first->oldStart - l.start, b = (last - 1)->oldEnd - l.start;
  if (wrap) {
    rewrapRows(l, a, b, delta);
  } else {
    patchPieces(l, a, b, delta);
  }
  // The text before the first edit is unchanged, so the line start lies as far before newStart as
  // it did before oldStart. The old tokens no longer fit the text; clearing exact and state makes
  // line lex it again.
  l.start = first->newStart - (first->oldStart - l.start);
  l.n = first->newLine;
  l.exact = false;
  l.state.reset();
  return true;
}

// The one row of line l, whose text took an edit of [a, b) growing it by delta: the pieces
// the edit touched are cut and measured again, the pieces after it keep their shaped layouts
// and move.
void view::patchPieces(lineLayout& l, int64_t a, int64_t b, int64_t delta) {
  rowLayout& r = l.rows[0];
  std::vector<rowPiece>& ps = r.pieces;
  // Both searches count a piece that merely touches the edit. With pieces 0 to 100, 100 to 200 and
  // 200 to 300, an insertion at 100 gives i0 = 0 and i1 = 2, so the neighbours on both sides are
  // cut again.
  auto i0 = static_cast<size_t>(
      std::lower_bound(ps.begin(), ps.end(), a, [](const rowPiece& p, int64_t v) { return p.to < v; }) - ps.begin());
  auto i1 = static_cast<size_t>(
      std::upper_bound(ps.begin(), ps.end(), b, [](int64_t v, const rowPiece& p) { return v < p.from; }) - ps.begin());
  i0 = std::min(i0, ps.size() - 1);
  i1 = std::max(i1, i0 + 1);
  const int64_t from = ps[i0].from;
  int64_t to = ps[i1 - 1].to + delta;
  // A short tail joins the next piece rather than staying a piece of its own.
  const int64_t tail = (to - from) % pieceBytes;
  // Without this, short pieces would pile up as edits go on. A span of pieceBytes + 10 has a tail
  // of 10, which joins the next piece if the two fit in pieceBytes.
  if (i1 < ps.size() && tail != 0 && tail + (ps[i1].to - ps[i1].from) <= pieceBytes) to = ps[i1++].to + delta;
  std::vector<rowPiece> fresh;
  cutPieces(l, from, to, ps[i0].x, fresh);
  for (size_t k = i1; k < ps.size(); ++k) {
    ps[k].from += delta;
    ps[k].to += delta;
  }
  ps.erase(ps.begin() + static_cast<std::ptrdiff_t>(i0), ps.begin() + static_cast<std::ptrdiff_t>(i1));
  ps.insert(ps.begin() + static_cast<std::ptrdiff_t>(i0), std::make_move_iterator(fresh.begin()),
            std::make_move_iterator(fresh.end()));
  // The x of every later piece is summed again, as a fresh layout sums it, so no drift builds
  // up over many edits.
  float x = ps[i0].x;
  for (size_t k = i0; k < ps.size(); ++k) {
    ps[k].x = x;
    x += ps[k].width;
  }
  r.to = static_cast<int64_t>(l.disp.size());
  r.width = x;
  l.width = r.indent + r.width;
  maxLine = std::max(maxLine, l.width);
}

// The rows of wrapped line l, whose text took an edit of [a, b) growing it by delta. Breaking
// is greedy, so it starts again at the last row that began before the edit and whose row
// before ran out of room before it, and stops at the first break that, moved by the edit,
// was already a break for the same reason: from there on the rows are the old ones, moved.
void view::rewrapRows(lineLayout& l, int64_t a, int64_t b, int64_t delta) {
  std::vector<rowLayout>& rows = l.rows;
  const float indent = rows[1].indent;
  // seen is how far the breaker had read when it chose the row's start, so a row with seen before
  // a was chosen without looking at edited text. The search takes the last such row, or row 0,
  // whose start depends on nothing.
  auto j = static_cast<size_t>(
      std::partition_point(rows.begin() + 1, rows.end(), [&](const rowLayout& r) { return r.seen < a; }) -
      rows.begin() - 1);
  std::vector<wrapBreak> fresh;
  size_t same = rows.size();
  const wrapBreak start{rows[j].from, rows[j].seen};
  eachWrapBreak(l.disp, l.faces, wrapWidth, regularAdvances(), j == 0 ? nullptr : &start, [&](const wrapBreak& w) {
    if (w.at - delta >= b) {
      auto it = std::lower_bound(rows.begin() + static_cast<std::ptrdiff_t>(j) + 1, rows.end(), w.at - delta,
                                 [](const rowLayout& r, int64_t v) { return r.from < v; });
      // Subtracting delta gives old offsets. With delta 3, a new break at 203 with seen 207
      // matches an old row from 200 with seen 204. Comparing the start alone would not do:
      // rewrapRows later relies on seen being right for the rows it keeps.
      if (it != rows.end() && it->from == w.at - delta && it->seen == w.seen - delta) {
        same = static_cast<size_t>(it - rows.begin());
        return false;
      }
    }
    fresh.push_back(w);
    return true;
  });
  const int64_t end = same < rows.size() ? rows[same].from + delta : static_cast<int64_t>(l.disp.size());
  std::vector<rowLayout> mid;
  int64_t from = rows[j].from;
  for (size_t k = 0; k <= fresh.size(); ++k) {
    const int64_t to = k < fresh.size() ? fresh[k].at : end;
    mid.push_back(shapeRow(l, from, to, j + k == 0 ? 0 : indent, true));
    mid.back().seen = k == 0 ? rows[j].seen : fresh[k - 1].seen;
    from = to;
  }
  for (size_t k = same; k < rows.size(); ++k) {
    rowLayout& r = rows[k];
    r.from += delta;
    r.to += delta;
    r.seen += delta;
    for (rowPiece& p : r.pieces) {
      p.from += delta;
      p.to += delta;
    }
  }
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(j), rows.begin() + static_cast<std::ptrdiff_t>(same));
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(j), std::make_move_iterator(mid.begin()),
              std::make_move_iterator(mid.end()));
  // The widest row may have been one of those replaced, so the width is taken afresh over all
  // rows.
  l.width = 0;
  for (const rowLayout& r : rows) l.width = std::max(l.width, r.indent + r.width);
  maxLine = std::max(maxLine, l.width);
}

std::shared_ptr<Highlighter> view::followHighlighter() {
  if (!buf) return hl;
  auto h = buf->highlighter();
  if (h != hl) {
    hl = h;
    dropLines();
    ++hlGen;
  }
  return hl;
}

bool view::advanceSyntax(int64_t upTo, base::Duration budget) {
  if (!buf || !hl) return true;
  return hl->Highlight(upTo, budget);
}

bool view::tokens(int64_t n, std::string_view s, Tokens& dst) {
  dst.clear();
  if (!hl) return true;
  bool exact = hl->Tokens(n, s, dst);
  if (!exact) approx = true;
  return exact;
}

std::optional<uint64_t> view::settledState(int64_t n) const {
  const auto* th = dynamic_cast<const tokenHighlighter*>(hl.get());
  if (!th || n < 0 || n >= th->frontier || n >= static_cast<int64_t>(th->states.size())) return std::nullopt;
  return th->states[static_cast<size_t>(n)];
}

// --- Style and wrap.

void view::setMeasurer(ui::textMeasurer* m) {
  if (!m || m == measurer) return;
  measurer = m;
  // setStyle takes its early exit only while widths is filled. Clearing it makes the next setStyle
  // measure the font anew with this measurer, and that call must come before lines are laid out.
  widths.filled = false;
  for (auto& fw : faceWidths) fw.filled = false;
  shaped.prev.clear();
  shaped.cur.clear();
  dropLines();
  maxLine = 0;
  resetWraps();
  heights.dirty = true;
}

void view::setStyle(const ui::Font& f, float lh, float sc, int tab) {
  ui::textStyleRequest st;
  st.Family = f.Family.empty() ? "monospace" : f.Family;
  st.Size = f.Size > 0 ? f.Size : 13;
  st.Weight = f.Weight;
  st.Italic = f.Italic;
  st.Features = f.Features;
  const float L = lh > 0 ? lh : 1.5f;
  sc = sc > 0 ? sc : 1;
  // Row height is rounded to whole device pixels, so rows start on pixel steps of equal size. Size
  // 13 with line height 1.5 at scale 1.25 is 24.375 pixels, rounded to 24, which is 19.2 units.
  const float rowH = std::round(sc * L * st.Size) / sc;
  // display takes a remainder by the tab size, so it must not be 0.
  tab = std::clamp(tab, 1, 16);
  if (st == style && rowH == lineHeight && tab == tabSize && sc == scale && widths.filled) return;
  // Has to be worked out before the members below are overwritten.
  const bool fontChanged = !(st == style) || sc != scale || !widths.filled;
  font = f;
  font.Family = st.Family;
  font.Size = st.Size;
  style = st;
  lineHeight = rowH;
  tabSize = tab;
  scale = sc;
  heights.lh = rowH;
  heights.dirty = true;
  widths.filled = false;
  widths.reset(style, measurer);
  for (auto& fw : faceWidths) fw.filled = false;
  auto m = measurer->layout(request("0", "", style));
  if (m && !m->Lines.empty()) {
    ascent = m->Lines[0].Ascent;
    descent = m->Lines[0].Descent;
  }
  charWidth = widths.of('0');
  if (fontChanged) maxLine = 0;
  dropLines();
  if (wrap) resetWraps();
}

void view::setWrap(bool on, float width) {
  // Widths compare by whole units, so dragging from 640.2 to 640.9 keeps the rows. With wrapping
  // off, and staying off, the width does not matter.
  if (on == wrap && (!wrap || std::floor(width) == wrapWidth)) return;
  wrap = on;
  wrapWidth = std::floor(width);
  resetWraps();
  heights.dirty = true;
  dropLines();
}

// --- Display form.

std::vector<inlay> view::inlaysIn(int64_t a, int64_t b) const {
  // Both ends count, so an inlay at the very end of a line belongs to it. The list must be sorted
  // by at for the halving to work.
  auto lo = std::lower_bound(inlays.begin(), inlays.end(), a, [](const inlay& x, int64_t v) { return x.at < v; });
  auto hi = std::upper_bound(lo, inlays.end(), b, [](int64_t v, const inlay& x) { return v < x.at; });
  return {lo, hi};
}

// Builds the display text and the segments that tie it to the line. With a tab size of 4, "a", a
// tab and "b" become "a", three spaces and "b": text 0 to 1 at display 0, the tab at 1, text 2 to
// 3 at 4. No segments means both texts are equal, which toDisp, fromDisp and patchLine rely on.
void view::display(lineLayout& l) const {
  l.segs.clear();
  const auto ins = inlaysIn(l.start, l.start + static_cast<int64_t>(l.text.size()));
  if (ins.empty() && l.text.find('\t') == std::string::npos) {
    l.disp = l.text;
    return;
  }
  l.disp.clear();
  int64_t col = 0, pending = 0;
  size_t next = 0;
  auto flush = [&](int64_t i) {
    if (i > pending) l.segs.push_back({static_cast<int64_t>(l.disp.size()), pending, i, segText, 0, false});
    l.disp.append(l.text, static_cast<size_t>(pending), static_cast<size_t>(i - pending));
    pending = i;
  };
  auto place = [&](int64_t i) {
    while (next < ins.size() && ins[next].at - l.start <= i) {
      flush(i);
      l.segs.push_back({static_cast<int64_t>(l.disp.size()), i, i, segInlay, static_cast<int>(next), ins[next].kind == 1});
      l.disp += ins[next].text;
      col += runeCount(ins[next].text);
      ++next;
    }
  };
  for (size_t i = 0; i < l.text.size();) {
    const auto off = static_cast<int64_t>(i);
    place(off);
    auto d = base::utf8::Decode(std::string_view(l.text).substr(i));
    if (d.rune == '\t') {
      flush(off);
      // Columns count runes, inlays included, so a tab fills up to the next stop: at column 6 with
      // size 4 it takes 2. From maxTabColumn on it is one space.
      int64_t w = col < maxTabColumn ? tabSize - col % tabSize : 1;
      l.segs.push_back({static_cast<int64_t>(l.disp.size()), off, off + 1, segTab, 0, false});
      l.disp.append(static_cast<size_t>(w), ' ');
      col += w;
      pending = off + 1;
    } else {
      ++col;
    }
    i += d.size;
  }
  const auto len = static_cast<int64_t>(l.text.size());
  place(len);
  flush(len);
}

int64_t lineLayout::toDisp(int64_t col, bool after) const {
  if (segs.empty()) return col;
  int64_t out = static_cast<int64_t>(disp.size());
  // Walking back finds the later of two segments that share a border. In the example of display,
  // column 2 is the start of the last text segment, so it gives 4, and column 1 gives 1, the tab's
  // start.
  for (size_t k = segs.size(); k-- > 0;) {
    const dispSeg& s = segs[k];
    const int64_t nextDisp = k + 1 < segs.size() ? segs[k + 1].disp : static_cast<int64_t>(disp.size());
    switch (s.kind) {
      case segText:
        if (col >= s.from && col <= s.to) return col + s.disp - s.from;
        break;
      case segTab:
        if (col == s.from) return s.disp;
        if (col == s.to) return nextDisp;
        break;
      case segInlay:
        if (s.from == col) {
          if (!after || s.ghost) {
            out = s.disp;
            continue;
          }
          return nextDisp;
        }
        break;
    }
    if (s.from < col) return out;
  }
  return out;
}

int64_t lineLayout::fromDisp(int64_t d) const {
  if (segs.empty()) return std::clamp<int64_t>(d, 0, static_cast<int64_t>(text.size()));
  auto it = std::upper_bound(segs.begin(), segs.end(), d, [](int64_t v, const dispSeg& s) { return v < s.disp; });
  if (it == segs.begin()) return 0;
  const dispSeg& s = *(it - 1);
  const int64_t nextDisp = it != segs.end() ? it->disp : static_cast<int64_t>(disp.size());
  switch (s.kind) {
    case segText:
      return std::min(s.to, d + s.from - s.disp);
    case segInlay:
      return s.from;
    case segTab:
      // The nearer side of the tab wins and its middle goes left. For a tab shown at 1 to 4,
      // offset 2 gives the column before it and offset 3 the one after.
      return d - s.disp > (nextDisp - s.disp) / 2 ? s.to : s.from;
  }
  return 0;
}

// --- Faces and spans.

std::vector<faceRun> regularFaces(const std::vector<faceRun>& runs, int64_t a, int64_t b) {
  // Rebuilds the runs with face 0 over [a, b). A single bold run to 10 with 4 to 6 cleared becomes
  // bold to 4, regular to 6, bold to 10. add drops empty runs and joins neighbours of one face.
  if (a >= b) return runs;
  std::vector<faceRun> out;
  auto add = [&](int64_t end, uint8_t face) {
    if (!out.empty() && end <= out.back().end) return;
    if (!out.empty() && out.back().face == face) out.back().end = end;
    else if (end > (out.empty() ? 0 : out.back().end)) out.push_back({end, face});
  };
  int64_t prev = 0;
  for (const faceRun& r : runs) {
    if (prev < a) add(std::min(r.end, a), r.face);
    if (r.end > a && prev < b) add(std::min(r.end, b), 0);
    if (r.end > b) add(r.end, r.face);
    prev = r.end;
  }
  if (prev < b) {
    if (prev < a) add(a, 0);
    add(b, 0);
  }
  return out;
}

std::vector<faceRun> view::facesOf(const lineLayout& l) const {
  std::vector<faceRun> runs;
  bool any = false;
  for (const Token& t : l.toks) {
    uint8_t f = t.Kind < tokenKinds ? faces[t.Kind] : 0;
    int64_t e = l.toDisp(t.End, false);
    any = any || f != 0;
    if (runs.empty() || (f != runs.back().face && runs.back().end < e)) runs.push_back({e, f});
    else runs.back().end = std::max(runs.back().end, e);
  }
  // An empty list stands for regular text throughout: patchLine tests for it and runsWidth has a
  // quick path.
  if (!any) return {};
  for (size_t k = 0; k < l.segs.size(); ++k) {
    if (l.segs[k].kind != segInlay) continue;
    int64_t end = k + 1 < l.segs.size() ? l.segs[k + 1].disp : static_cast<int64_t>(l.disp.size());
    runs = regularFaces(runs, l.segs[k].disp, end);
  }
  return runs;
}

std::string view::spansOf(const lineLayout& l, int64_t a, int64_t b) const {
  std::vector<text::Span> spans;
  bool any = false;
  int64_t prev = 0;
  for (const faceRun& r : l.faces) {
    int64_t x = std::max(a, prev), y = std::min(b, r.end);
    prev = r.end;
    if (x >= y) continue;
    text::Span s;
    // Span ends are runes counted from a, not from the run's start, because the shaped string
    // begins at a. For ASCII text with a = 10, a run ending at 14 gives 4.
    s.End = static_cast<int>(runeCount(std::string_view(l.disp).substr(static_cast<size_t>(a), static_cast<size_t>(y - a))));
    if (r.face & faceBold) s.Weight = style.Weight >= 700 ? 900 : 700;
    if (r.face & faceItalic) s.Italic = true;
    any = any || r.face != 0;
    spans.push_back(s);
  }
  if (!any) return "";
  return text::EncodeSpans(spans);
}

// --- Line layouts.

lineLayout& view::line(int64_t n) {
  if (auto it = lines.m.find(n); it != lines.m.end()) {
    lineLayout& l = *it->second;
    l.used = lines.frame;
    if (l.exact) return l;
    // Same text, same start state: the same tokens, without lexing the line again.
    if (l.state && settledState(n) == l.state) {
      l.exact = true;
      return l;
    }
    l.exact = tokens(n, l.text, l.toks);
    l.state = l.exact ? settledState(n) : std::nullopt;
    // Without bold or italic, new tokens can change colours only, so rows and glyphs stay. With
    // them, changed faces alter widths, and the line is dropped here and built again below.
    if (!styled) return l;
    auto f = facesOf(l);
    if (f == l.faces) return l;
    lines.m.erase(it);
  }
  auto l = std::make_unique<lineLayout>();
  l->n = n;
  l->start = text.LineStart(n);
  l->text = text.Slice(l->start, text.LineEnd(n));
  l->exact = tokens(n, l->text, l->toks);
  l->state = l->exact ? settledState(n) : std::nullopt;
  // The order counts: facesOf maps token ends through the segments display makes, and layoutRows
  // breaks and shapes by the faces.
  display(*l);
  if (styled) l->faces = facesOf(*l);
  layoutRows(*l);
  l->used = lines.frame;
  maxLine = std::max(maxLine, l->width);
  auto& ref = *l;
  lines.m[n] = std::move(l);
  return ref;
}

void view::layoutRows(lineLayout& l) {
  l.rows.clear();
  std::vector<int64_t> breaks, seen;
  float indent = 0;
  if (wrap) {
    breaks = wrapBreaks(l.disp, l.faces, wrapWidth, regularAdvances(), &seen);
    if (!breaks.empty()) indent = wrapIndent(l.disp, wrapWidth, regularAdvances());
  }
  // A line that wraps may have many rows out of view, so its glyphs are shaped when first needed;
  // a single short row is shaped at once.
  const bool lazy = !breaks.empty();
  int64_t from = 0;
  l.width = 0;
  for (size_t i = 0; i <= breaks.size(); ++i) {
    int64_t to = i < breaks.size() ? breaks[i] : static_cast<int64_t>(l.disp.size());
    l.rows.push_back(shapeRow(l, from, to, i == 0 ? 0 : indent, lazy));
    if (i > 0) l.rows.back().seen = seen[i - 1];
    l.width = std::max(l.width, l.rows.back().indent + l.rows.back().width);
    from = to;
  }
  if (wrap) heights.wraps.set(l.n, static_cast<int64_t>(l.rows.size()));
}

rowLayout view::shapeRow(lineLayout& l, int64_t from, int64_t to, float indent, bool lazy) {
  rowLayout r{from, to, indent, {}, 0};
  const std::string_view d(l.disp);
  auto add = [&](int64_t a, int64_t b, bool shape) {
    rowPiece p{a, b, r.width, nullptr, asciiOnly(d.substr(static_cast<size_t>(a), static_cast<size_t>(b - a))), 0};
    if (shape) {
      p.l = shaped.getSpans(*measurer, l.disp.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)),
                            spansOf(l, a, b), style);
      p.width = p.l ? p.l->Width : 0;
    } else {
      p.width = runsWidth(d, l.faces, a, b);
    }
    r.width += p.width;
    r.pieces.push_back(std::move(p));
  };
  if (to - from <= pieceBytes) {
    add(from, to, !lazy);
    return r;
  }
  cutPieces(l, from, to, 0, r.pieces);
  r.width = r.pieces.back().x + r.pieces.back().width;
  return r;
}

// Pieces of at most pieceBytes (and the rest of a character) covering [from, to), the first
// at x, measured by the advance tables and not shaped.
void view::cutPieces(const lineLayout& l, int64_t from, int64_t to, float x, std::vector<rowPiece>& out) {
  const std::string_view d(l.disp);
  for (int64_t a = from; a < to;) {
    // The loop below moves the cut past UTF-8 continuation bytes, since a piece ending inside a
    // character could not be decoded; a piece of valid text may thus run up to 3 bytes over.
    int64_t b = std::min(to, a + pieceBytes);
    while (b < to && (static_cast<uint8_t>(d[static_cast<size_t>(b)]) & 0xC0) == 0x80) ++b;
    rowPiece p{a, b, x, nullptr, asciiOnly(d.substr(static_cast<size_t>(a), static_cast<size_t>(b - a))),
               runsWidth(d, l.faces, a, b)};
    x += p.width;
    out.push_back(std::move(p));
    a = b;
  }
}

const ui::laidText& view::piece(const lineLayout& l, rowPiece& p) {
  // Shaping fills in the glyphs only: x and width keep their table values, so no later piece moves
  // when an earlier one is first drawn.
  if (!p.l)
    p.l = shaped.getSpans(*measurer, l.disp.substr(static_cast<size_t>(p.from), static_cast<size_t>(p.to - p.from)),
                          spansOf(l, p.from, p.to), style);
  static const ui::laidText empty;
  return p.l ? *p.l : empty;
}

void view::age() {
  ++lines.frame;
  if (lines.m.size() >= 513) {
    for (auto it = lines.m.begin(); it != lines.m.end();) {
      // A line last used in frame 7 goes in frame 10, one used in frame 8 stays. With 512 lines or
      // fewer nothing is dropped.
      if (it->second->used + 3 <= lines.frame) it = lines.m.erase(it);
      else ++it;
    }
  }
  shaped.age();
}

// --- Positions.

float view::xOf(const lineLayout& l, rowLayout& r, int64_t d) {
  d = std::clamp(d, r.from, r.to);
  if (r.pieces.empty()) return r.indent;
  // The first piece ending beyond d, or the last.
  auto it = std::upper_bound(r.pieces.begin(), r.pieces.end() - 1, d, [](int64_t v, const rowPiece& q) { return v < q.to; });
  rowPiece& p = *it;
  const ui::laidText& t = piece(l, p);
  int64_t idx = p.ascii ? d - p.from
                        : runeCount(std::string_view(l.disp).substr(static_cast<size_t>(p.from), static_cast<size_t>(d - p.from)));
  return caretX(t, static_cast<int>(idx)) + p.x + r.indent;
}

int64_t view::dispAt(const lineLayout& l, rowLayout& r, float x) {
  if (r.pieces.empty()) return r.from;
  // The first piece whose right edge lies beyond x, or the last.
  auto it = std::upper_bound(r.pieces.begin(), r.pieces.end() - 1, x - r.indent,
                             [](float v, const rowPiece& q) { return v < q.x + q.width; });
  rowPiece& p = *it;
  const ui::laidText& t = piece(l, p);
  int64_t idx = indexAt(t, x - r.indent - p.x);
  const std::string_view ps = std::string_view(l.disp).substr(static_cast<size_t>(p.from), static_cast<size_t>(p.to - p.from));
  int64_t d = p.ascii ? std::min(p.to, p.from + idx) : p.from + byteOfRune(ps, idx);
  // The end of a wrapped row is also the start of the next, and the caret would jump down there.
  // For a row 0 to 40 of single bytes, a point far to the right gives 39. The line's last row may
  // return its end.
  if (d >= r.to && r.to < static_cast<int64_t>(l.disp.size()) && r.to > r.from) {
    d = r.to - static_cast<int64_t>(base::utf8::DecodeLast(std::string_view(l.disp).substr(0, static_cast<size_t>(r.to))).size);
  }
  return d;
}

void view::rangeRects(const lineLayout& l, rowLayout& r, int64_t a, int64_t b, std::vector<ui::Rect>& out) {
  a = std::max(a, r.from);
  b = std::min(b, r.to);
  if (a >= b) return;
  std::vector<ui::Rect> tmp;
  auto first = std::upper_bound(r.pieces.begin(), r.pieces.end(), a, [](int64_t v, const rowPiece& q) { return v < q.to; });
  for (auto it = first; it != r.pieces.end() && it->from < b; ++it) {
    rowPiece& p = *it;
    int64_t x = std::max(a, p.from), y = std::min(b, p.to);
    if (x >= y) continue;
    const ui::laidText& t = piece(l, p);
    const std::string_view ps = std::string_view(l.disp).substr(static_cast<size_t>(p.from), static_cast<size_t>(p.to - p.from));
    int64_t i = p.ascii ? x - p.from : runeCount(ps.substr(0, static_cast<size_t>(x - p.from)));
    int64_t j = p.ascii ? y - p.from : runeCount(ps.substr(0, static_cast<size_t>(y - p.from)));
    tmp.clear();
    measurer->selection(t, static_cast<int>(i), static_cast<int>(j), tmp);
    // Y is 0, as the row's place is the caller's to add. Pieces give separate rectangles that may
    // touch; mergeRects can join them.
    for (const ui::Rect& q : tmp) out.push_back(ui::Rect{q.X + r.indent + p.x, 0, q.W, lineHeight});
  }
}

std::pair<int64_t, int64_t> view::shownRange(const rowLayout& r, float x0, float x1) const {
  x0 -= r.indent;
  x1 -= r.indent;
  auto lo = std::upper_bound(r.pieces.begin(), r.pieces.end(), x0, [](float v, const rowPiece& q) { return v < q.x + q.width; });
  auto hi = std::upper_bound(lo, r.pieces.end(), x1, [](float v, const rowPiece& q) { return v < q.x; });
  // The answer is widened to whole pieces, so it may reach past x0 and x1; an empty range at the
  // row's start means nothing is in view.
  if (lo == hi) return {r.from, r.from};
  return {lo->from, (hi - 1)->to};
}

void mergeRects(std::vector<ui::Rect>& rs) {
  if (rs.size() < 2) return;
  std::sort(rs.begin(), rs.end(), [](const ui::Rect& a, const ui::Rect& b) { return a.X < b.X; });
  size_t out = 0;
  for (size_t i = 1; i < rs.size(); ++i) {
    ui::Rect& m = rs[out];
    // Gaps up to half a unit are closed: 0 to 10 and 10.3 to 15.3 become one of width 15.3. Y and
    // height are ignored, so the input must come from one row.
    if (rs[i].X <= m.X + m.W + 0.5f) m.W = std::max(m.W, rs[i].X + rs[i].W - m.X);
    else rs[++out] = rs[i];
  }
  rs.resize(out + 1);
}

// --- Colours and painting.

void view::colorsOf(const lineLayout& l, runColors& out) const {
  out.clear();
  for (const Token& t : l.toks) {
    ui::Color c = t.Kind < tokenKinds ? theme.Tokens[t.Kind].Color : ui::Color{};
    if (c.A == 0) c = theme.Text;
    out.ends.push_back(l.toDisp(t.End, false));
    out.colors.push_back(c);
  }
  for (size_t k = 0; k < l.segs.size(); ++k) {
    if (l.segs[k].kind != segInlay) continue;
    int64_t end = k + 1 < l.segs.size() ? l.segs[k + 1].disp : static_cast<int64_t>(l.disp.size());
    out.overlay(l.segs[k].disp, end, theme.LineNumber);
  }
}

void runColors::overlay(int64_t a, int64_t b, ui::Color c) {
  if (a >= b) return;
  std::vector<int64_t> e;
  std::vector<ui::Color> cs;
  auto add = [&](int64_t end, ui::Color col) {
    // Ends must rise strictly for the search in at, so a run that would end at or before the last
    // one is dropped.
    if (!e.empty() && end <= e.back()) return;
    e.push_back(end);
    cs.push_back(col);
  };
  int64_t prev = 0;
  for (size_t i = 0; i < ends.size(); ++i) {
    if (ends[i] <= a || prev >= b) {
      add(ends[i], colors[i]);
    } else {
      // A run to 10 overlaid from 4 to 6 becomes three, ending at 4, 6 and 10, the middle one in
      // c.
      add(a, colors[i]);
      add(std::min(b, ends[i]), c);
      if (ends[i] > b) add(ends[i], colors[i]);
    }
    prev = ends[i];
  }
  if (prev < b) {
    if (prev < a) add(a, ui::Color{});
    add(b, c);
  }
  ends = std::move(e);
  colors = std::move(cs);
}

ui::Color runColors::at(int64_t d, ui::Color def) const {
  auto it = std::upper_bound(ends.begin(), ends.end(), d);
  if (it == ends.end()) return def;
  ui::Color c = colors[static_cast<size_t>(it - ends.begin())];
  return c.A != 0 ? c : def;
}

void view::paintRow(ui::Painter& p, const lineLayout& l, rowLayout& r, float x, float y, const runColors& cc,
                    const std::function<ui::Color(int64_t, ui::Color)>& override) {
  // Centres ascent plus descent in the row: height 20, ascent 12 and descent 4 put the baseline 14
  // below y.
  const float baseline = y + (lineHeight - (ascent + descent)) / 2 + ascent;
  const ui::Rect vis = p.Visible();
  std::vector<int64_t> index;
  // The colour run that holds the offset last asked for: glyphs come mostly in order, so each
  // run is looked up once rather than once per glyph. The same colours as cc.at.
  int64_t runLo = 1, runHi = 0;
  ui::Color runColor{};
  auto colorAt = [&](int64_t off) {
    // The range starts empty, 1 to 0, so the first glyph does a lookup. Before the first end and
    // after the last one it is open, which spares repeated searches in text without tokens.
    if (off < runLo || off >= runHi) {
      const auto it = std::upper_bound(cc.ends.begin(), cc.ends.end(), off);
      const auto k = static_cast<size_t>(it - cc.ends.begin());
      runLo = k > 0 ? cc.ends[k - 1] : std::numeric_limits<int64_t>::min();
      runHi = it == cc.ends.end() ? std::numeric_limits<int64_t>::max() : *it;
      runColor = it != cc.ends.end() && cc.colors[k].A != 0 ? cc.colors[k] : theme.Text;
    }
    return runColor;
  };
  // Pieces lie in x order: the first that reaches into view is found by halving.
  auto first = std::partition_point(r.pieces.begin(), r.pieces.end(), [&](const rowPiece& q) {
    // The margin of 64 keeps pieces just outside the view, whose glyphs may reach over their own
    // edge into it.
    return x + r.indent + q.x + q.width < vis.X - 64;
  });
  for (auto it = first; it != r.pieces.end(); ++it) {
    rowPiece& pc = *it;
    const float px = x + r.indent + pc.x;
    if (px > vis.X + vis.W + 64) break;
    if (px + pc.width < vis.X - 64) continue;
    const ui::laidText& t = piece(l, pc);
    index.clear();
    if (!pc.ascii) {
      const std::string_view ps = std::string_view(l.disp).substr(static_cast<size_t>(pc.from), static_cast<size_t>(pc.to - pc.from));
      // Maps rune numbers to byte offsets, since clusters count runes while colours are keyed by
      // bytes. "é=" gives 0 and 2.
      for (size_t i = 0; i < ps.size(); i += base::utf8::Decode(ps.substr(i)).size) index.push_back(static_cast<int64_t>(i));
    }
    const int64_t from = pc.from;
    p.TextLine(&t, px, baseline, [&](int cluster) {
      int64_t off = from + (pc.ascii || cluster < 0 || static_cast<size_t>(cluster) >= index.size()
                                ? cluster
                                : index[static_cast<size_t>(cluster)]);
      const ui::Color c = colorAt(off);
      return override ? override(off, c) : c;
    });
  }
}

// --- Background wrap measuring.

bool view::measureWraps(int64_t near, base::Duration budget) {
  wrapRows& w = heights.wraps;
  const auto n = static_cast<int64_t>(w.extra.size());
  if (!wrap || w.known >= n) return w.known >= n || !wrap;
  const auto start = clock->Now();
  lineLayout scratch;
  auto measureText = [&](int64_t i, int64_t start, std::string_view s) {
    scratch.n = i;
    scratch.start = start;
    scratch.text.assign(s);
    const bool hasInlay = !inlaysIn(scratch.start, scratch.start + static_cast<int64_t>(scratch.text.size())).empty();
    if (hasInlay || scratch.text.find('\t') != std::string::npos) display(scratch);
    else scratch.disp = scratch.text;
    // Measured without tokens, so in regular widths; layoutRows sets the count again once the line
    // is laid out with its faces. Rows are one more than the breaks.
    w.set(i, static_cast<int64_t>(wrapBreaks(scratch.disp, {}, wrapWidth, regularAdvances()).size()) + 1);
  };
  near = std::clamp<int64_t>(near, 0, std::max<int64_t>(n - 1, 0));
  const int64_t ns = text.LineStart(near);
  // Lines around near come first and without regard to the budget: up to 200 above and 199 below,
  // and about 64 KiB of text either way, whichever limit is tighter. Their rows then settle before
  // the long pass.
  const int64_t lo = std::max(near - 200, text.LineOf(std::max<int64_t>(0, ns - 65536)));
  const int64_t hi = std::min({text.LineOf(std::min(text.Len(), ns + 65536)), near + 199, n - 1});
  for (int64_t i = lo; i <= hi; ++i) {
    if (w.knownAt(i)) continue;
    const int64_t a = text.LineStart(i);
    measureText(i, a, text.Slice(a, text.LineEnd(i)));
  }
  // Onwards, reading the text in batches rather than line by line.
  int64_t count = 0, bytes = 0;
  text.EachLine(wrapAt, n, [&](int64_t i, int64_t at, std::string_view s) {
    if (!w.knownAt(i)) {
      measureText(i, at, s);
      bytes += static_cast<int64_t>(s.size()) + 1;
    }
    wrapAt = i + 1;
    // The clock is read once per 256 lines or 65536 bytes, so a call can overrun the budget by a
    // batch or one very long line. wrapAt is already past the line, so the next call carries on
    // from there.
    if (++count >= 256 || bytes >= 65536) {
      count = bytes = 0;
      if (clock->Now() - start > budget) return false;
    }
    return true;
  });
  return w.known >= static_cast<int64_t>(w.extra.size());
}

}  // namespace vexa::editor
