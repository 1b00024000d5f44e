/*
 * Finds where lines wrap, and turns row counts, hidden spans and blocks into y positions and back.
 * Row counts enter through wrapRows::set, whose Fenwick tree tells how many extra rows lie before
 * a line; heights::top joins that with cached sums over hidden spans and blocks, and lineAt
 * searches over top. Changes only mark stale or dirty and the next query rebuilds, so queries such
 * as before and top are not const. The spans in hidden must be ordered and disjoint for the binary
 * searches, and code that assigns them directly has to set dirty itself.
 */
#include "vexa/ui/editor/display.h"

#include <algorithm>

#include "base/utf8.h"
#include "vexa/internal/text/engine.h"

namespace vexa::editor {

void wrapRows::reset(int64_t n, bool enable) {
  on = enable;
  if (!on) {
    extra.clear();
    tree.clear();
    stale = false;
    known = 0;
    return;
  }
  extra.assign(static_cast<size_t>(std::max<int64_t>(n, 0)), wrapUnknown);
  stale = true;
  known = 0;
  ++version;
}

void wrapRows::set(int64_t line, int64_t rows) {
  if (!on || line < 0 || line >= static_cast<int64_t>(extra.size())) return;
  // The upper clamp is one below wrapUnknown, so a measured line is never taken for an unmeasured
  // one.
  auto v = static_cast<uint32_t>(std::clamp<int64_t>(rows - 1, 0, wrapMaxExtra));
  uint32_t& cur = extra[static_cast<size_t>(line)];
  // Leaving version alone here spares heights a rebuild when a line measures the same again.
  if (cur == v) return;
  int64_t old = 0;
  if (cur == wrapUnknown) ++known;
  else old = cur;
  cur = v;
  ++version;
  // A stale tree is rebuilt from extra before it is read, and after a splice its size no longer
  // fits.
  if (stale) return;
  const int64_t d = static_cast<int64_t>(v) - old;
  for (size_t i = static_cast<size_t>(line) + 1; i < tree.size(); i += i & (~i + 1)) tree[i] += d;
}

void wrapRows::build() {
  tree.assign(extra.size() + 1, 0);
  for (size_t i = 0; i < extra.size(); ++i)
    if (extra[i] != wrapUnknown) tree[i + 1] += extra[i];
  // Each node hands its finished sum to its parent, which has a higher index, so one ascending
  // pass is enough.
  for (size_t j = 1; j < tree.size(); ++j) {
    size_t p = j + (j & (~j + 1));
    if (p < tree.size()) tree[p] += tree[j];
  }
  stale = false;
}

int64_t wrapRows::before(int64_t line) {
  if (!on) return 0;
  if (stale) build();
  int64_t sum = 0;
  for (auto i = static_cast<size_t>(std::clamp<int64_t>(line, 0, static_cast<int64_t>(extra.size()))); i > 0;
       i -= i & (~i + 1))
    sum += tree[i];
  return sum;
}

void wrapRows::splice(int64_t at, int64_t removed, int64_t added) {
  if (!on) return;
  const auto len = static_cast<int64_t>(extra.size());
  at = std::clamp<int64_t>(at, 0, len);
  const int64_t end = std::clamp<int64_t>(at + std::max<int64_t>(removed, 0), at, len);
  for (int64_t i = at; i < end; ++i)
    if (extra[static_cast<size_t>(i)] != wrapUnknown) --known;
  extra.erase(extra.begin() + at, extra.begin() + end);
  extra.insert(extra.begin() + at, static_cast<size_t>(std::max<int64_t>(added, 0)), wrapUnknown);
  stale = true;
  ++version;
}

void heights::setBlocks(const std::vector<block>& bl) {
  // The same address and length count as the same list; the contents are compared only further
  // down, after sorting.
  if (bl.data() == src && bl.size() == srcLen) return;
  src = bl.data();
  srcLen = bl.size();
  scratch = bl;
  // blocksOf relies on this order: by line, above before below, and ties as they were given.
  std::stable_sort(scratch.begin(), scratch.end(), [](const block& a, const block& b) {
    return a.line != b.line ? a.line < b.line : (!a.below && b.below);
  });
  if (scratch == blocks) return;
  blocks = scratch;
  dirty = true;
}

namespace {
// The first span whose `to` reaches line.
size_t spanAt(const std::vector<lineSpan>& h, int64_t line) {
  return static_cast<size_t>(
      std::lower_bound(h.begin(), h.end(), line, [](const lineSpan& s, int64_t l) { return s.to < l; }) - h.begin());
}
}  // namespace

bool heights::isHidden(int64_t line) const {
  size_t i = spanAt(hidden, line);
  return i < hidden.size() && hidden[i].from <= line;
}

void heights::update() {
  // Row counts are cached only in hiddenRows, so without hidden spans a new version needs no
  // rebuild.
  if (wraps.on && !hidden.empty() && wraps.version != wrapsSeen) dirty = true;
  if (!dirty) return;
  dirty = false;
  wrapsSeen = wraps.version;
  entries.clear();
  for (const block& b : blocks) {
    if (b.line >= n || (!b.sticky && isHidden(b.line))) continue;
    // Blocks of one line share an entry, which works because blocks is sorted by line.
    if (entries.empty() || entries.back().line != b.line) entries.push_back({b.line, 0});
    entries.back().extra += b.height;
  }
  prefix.assign(entries.size() + 1, 0);
  for (size_t i = 0; i < entries.size(); ++i) prefix[i + 1] = prefix[i] + entries[i].extra;
  hiddenRows.assign(hidden.size() + 1, 0);
  for (size_t i = 0; i < hidden.size(); ++i)
    hiddenRows[i + 1] = hiddenRows[i] + rowsOf(hidden[i].from, std::min(n, hidden[i].to + 1));
}

int64_t heights::rowsOf(int64_t from, int64_t to) {
  if (from >= to) return 0;
  return (to - from) + wraps.before(to) - wraps.before(from);
}

double heights::extraBefore(int64_t line) const {
  auto i = std::lower_bound(entries.begin(), entries.end(), line,
                            [](const heightEntry& e, int64_t l) { return e.line < l; }) -
           entries.begin();
  return prefix[static_cast<size_t>(i)];
}

int64_t heights::hiddenBefore(int64_t line) {
  size_t i = spanAt(hidden, line);
  int64_t r = hiddenRows[std::min(i, hiddenRows.size() - 1)];
  if (i < hidden.size() && hidden[i].from < line) r += rowsOf(hidden[i].from, line);
  return r;
}

double heights::top(int64_t line) {
  update();
  const int64_t a = std::clamp<int64_t>(line, 0, n);
  return static_cast<double>(a + wraps.before(a) - hiddenBefore(a)) * lh + extraBefore(a);
}

int64_t heights::lineAt(double y) {
  update();
  if (n <= 0) return 0;
  int64_t lo = 0, hi = n - 1;
  while (lo < hi) {
    // Rounding up is needed: with lo = m, a midpoint equal to lo would loop forever.
    int64_t m = (lo + hi + 1) / 2;
    if (top(m) <= y) lo = m;
    else hi = m - 1;
  }
  int64_t m = lo;
  // The search ends in a hidden span when a sticky block there holds y or the span reaches the
  // last line; unless the line after the span is reached, the line before it answers.
  while (m > 0 && isHidden(m)) {
    const lineSpan s = hidden[spanAt(hidden, m)];
    if (s.to + 1 < n && y >= top(s.to + 1)) return s.to + 1;
    m = s.from - 1;
  }
  return std::max<int64_t>(m, 0);
}

// The pointers lead into blocks and hold only until setBlocks replaces them.
std::pair<std::vector<const block*>, std::vector<const block*>> heights::blocksOf(int64_t line) const {
  std::pair<std::vector<const block*>, std::vector<const block*>> out;
  auto it = std::lower_bound(blocks.begin(), blocks.end(), line, [](const block& b, int64_t l) { return b.line < l; });
  const bool hid = isHidden(line);
  bool above = true;
  for (; it != blocks.end() && it->line == line; ++it) {
    if (it->below) above = false;
    if (hid && !it->sticky) continue;
    (above ? out.first : out.second).push_back(&*it);
  }
  return out;
}

int64_t heights::rowsOfLine(int64_t line) const {
  if (wraps.knownAt(line)) return static_cast<int64_t>(wraps.extra[static_cast<size_t>(line)]) + 1;
  return 1;
}

// From top down: blocks above, the text rows, blocks below. A hidden line has no rows but keeps
// its sticky blocks.
lineGeometry heights::geometry(int64_t line) {
  lineGeometry g;
  g.top = top(line);
  g.hidden = isHidden(line);
  auto [above, below] = blocksOf(line);
  g.rows = g.top;
  for (const block* b : above) g.rows += b->height;
  g.below = g.hidden ? g.rows : g.rows + static_cast<double>(lh) * static_cast<double>(rowsOfLine(line));
  g.bottom = g.below;
  for (const block* b : below) g.bottom += b->height;
  return g;
}

namespace {
bool blankRune(char32_t c) { return c == ' ' || c == '\t'; }
bool wide(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}
bool closing(char32_t c) {
  return c == ' ' || c == '\t' || c == '.' || c == ',' || c == ';' || c == ':' || c == ')' || c == ']' || c == '}' ||
         c == '>' || c == '\'' || c == '"';
}
uint8_t faceAt(const std::vector<faceRun>& faces, int64_t i) {
  // Run ends are exclusive: with one run ending at 4, offset 3 has its face and offset 4 falls
  // back to face 0.
  auto it = std::upper_bound(faces.begin(), faces.end(), i, [](int64_t x, const faceRun& f) { return x < f.end; });
  return it == faces.end() ? 0 : it->face;
}
}  // namespace

bool canBreak(char32_t prev, char32_t r) {
  if (blankRune(prev)) return !blankRune(r);
  if (wide(prev) || wide(r)) return true;
  return text::IsWordRune(prev) != text::IsWordRune(r) && !closing(r);
}

float wrapIndent(std::string_view s, float width, const advances& adv) {
  float w = 0;
  for (char c : s) {
    if (c != ' ') break;
    w += adv.of(' ', 0);
  }
  return std::min(w, width / 2);
}

std::vector<int64_t> wrapBreaks(std::string_view s, const std::vector<faceRun>& faces, float width,
                                const advances& adv, std::vector<int64_t>* seen) {
  std::vector<int64_t> out;
  if (width <= 0) return out;
  // There are at least as many bytes as characters, so a short line is settled without decoding
  // it.
  if (faces.empty() && adv.mono > 0 && static_cast<float>(s.size()) * adv.mono <= width) return out;
  eachWrapBreak(s, faces, width, adv, nullptr, [&](const wrapBreak& b) {
    out.push_back(b.at);
    if (seen != nullptr) seen->push_back(b.seen);
    return true;
  });
  return out;
}

void eachWrapBreak(std::string_view s, const std::vector<faceRun>& faces, float width, const advances& adv,
                   const wrapBreak* from, const std::function<bool(const wrapBreak&)>& more) {
  if (width <= 0) return;
  int64_t rowStart = 0, lastBreak = -1;
  float x = 0, indent = 0;
  char32_t prev = 0;
  size_t i = 0;
  // x and the advances of [a, b) after it, b on a character, added in the order of a row.
  auto widthOf = [&](float w, size_t a, size_t b) {
    for (size_t j = a; j < b;) {
      auto e = base::utf8::Decode(s.substr(j));
      w += adv.of(e.rune, faceAt(faces, static_cast<int64_t>(j)));
      j += e.size;
    }
    return w;
  };
  if (from != nullptr) {
    // As the loop below leaves things right after it made that break.
    rowStart = from->at;
    // Widths are added in the same order as in the loop, so float rounding, and with it the later
    // breaks, come out the same.
    indent = wrapIndent(s, width, adv);
    auto d = base::utf8::Decode(s.substr(static_cast<size_t>(from->seen)));
    x = widthOf(indent, static_cast<size_t>(from->at), static_cast<size_t>(from->seen)) +
        adv.of(d.rune, faceAt(faces, from->seen));
    prev = d.rune;
    i = static_cast<size_t>(from->seen) + d.size;
  }
  while (i < s.size()) {
    auto d = base::utf8::Decode(s.substr(i));
    const auto off = static_cast<int64_t>(i);
    if (off > rowStart && canBreak(prev, d.rune)) lastBreak = off;
    const float w = adv.of(d.rune, faceAt(faces, off));
    // Requiring off > rowStart gives every row at least one character, even one wider than the
    // row. For "abcd efgh" at width 60 and advance 10, offset 6 overflows and the row starts at 5.
    if (x + w > width && off > rowStart) {
      rowStart = lastBreak > rowStart ? lastBreak : off;
      if (!more({rowStart, off})) return;
      if (indent == 0) indent = wrapIndent(s, width, adv);
      // The new row already holds the indent and the characters that moved down with the break.
      x = widthOf(indent, static_cast<size_t>(rowStart), i);
      lastBreak = -1;
    }
    x += w;
    prev = d.rune;
    i += d.size;
  }
}

}  // namespace vexa::editor
