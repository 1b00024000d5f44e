#include "standin/vt/searchtext.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "standin/vt/screen.h"

namespace standin::vt {
namespace {

constexpr size_t kSegmentChars = 65536;

constexpr std::array<char, 128> lowerASCII() {
  std::array<char, 128> t{};
  for (int c = 0; c < 128; ++c) t[size_t(c)] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  t[0] = ' ';  // a blank cell reads as a space
  return t;
}
constexpr std::array<char, 128> kLower = lowerASCII();

uint32_t fold(uint32_t cp) { return cp < 0x80 ? uint32_t(kLower[cp]) : uint32_t(utf8proc_tolower(utf8proc_int32_t(cp))); }

// UTF-8 for any value up to 21 bits: cells may hold values no valid text has, and a search
// must still tell them apart.
size_t encode(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | ((cp >> 18) & 0x07));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

size_t encodedLen(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

bool spacer(Cell c) {
  unsigned w = cellWide(c);
  return w == GHOSTTY_CELL_WIDE_SPACER_TAIL || w == GHOSTTY_CELL_WIDE_SPACER_HEAD;
}

// A cell's character as searched: blanks as spaces, lower-cased.
uint32_t searched(Cell c) {
  uint32_t cp = cellCp(c);
  return fold(cp ? cp : ' ');
}

// Appends a row's search text (trailing blanks cut) to out.
struct RowRead {
  size_t cps;       // characters, the cut blanks included
  size_t blanks;    // trailing blank cells cut
  bool direct;      // narrow cells of a byte each
};
RowRead appendRow(std::string& out, const Row& r, uint16_t cols) {
  const size_t n = std::min<size_t>(cols, r.cells.size());
  const Cell* c = r.cells.data();
  const size_t at = out.size();
  out.resize(at + n);
  char* p = out.data() + at;
  size_t x = 0;
  // Rows of narrow ASCII and blanks (most rows) are converted by one plain loop the compiler
  // can vectorise, ASCII lower-casing the bytes while it checks every cell.
  constexpr Cell kComplex = (Cell(3) << GHOSTTY_CELL_WIDE_LSB) | (Cell(kCpMask & ~Cell(0x7F)) << GHOSTTY_CELL_CONTENT_LSB) | 2;
  Cell any = 0;
  for (size_t k = 0; k < n; ++k) {
    const Cell v = c[k];
    any |= v;
    auto cp = uint8_t((uint32_t(v) >> GHOSTTY_CELL_CONTENT_LSB) & 0x7F);
    cp = cp == 0 ? uint8_t(' ') : uint8_t(cp + (uint8_t(cp - 'A') < 26 ? 32 : 0));
    p[k] = char(cp);
  }
  if ((any & kComplex) == 0) {
    x = n;
  } else {
    for (; x < n; ++x) {
      Cell v = c[x];
      uint32_t cp = (v & 2) ? 0 : uint32_t(v >> GHOSTTY_CELL_CONTENT_LSB) & uint32_t(kCpMask);
      if (cp >= 0x80 || cellWide(v) != GHOSTTY_CELL_WIDE_NARROW) break;
      p[x] = kLower[cp];
    }
  }
  // Trailing spaces eight at a time: most rows end in many blanks.
  size_t last = x;
  constexpr uint64_t kSpaces = 0x2020202020202020;
  for (uint64_t w; last >= 8 && (memcpy(&w, p + last - 8, 8), w == kSpaces);) last -= 8;
  while (last > 0 && p[last - 1] == ' ') --last;
  RowRead rr{x, x - last, x == n};
  last += at;
  if (x < n) {
    out.resize(at + x);
    char enc[4];
    for (; x < n; ++x) {
      if (spacer(c[x])) continue;
      ++rr.cps;
      uint32_t cp = searched(c[x]);
      out.append(enc, encode(cp, enc));
      if (cp != ' ') {
        last = out.size();
        rr.blanks = 0;
      } else {
        ++rr.blanks;
      }
    }
  }
  out.resize(last);
  return rr;
}

}  // namespace

uint32_t searchFold(uint32_t cp) { return fold(cp); }
size_t searchEncode(uint32_t cp, char* out) { return encode(cp, out); }

uint16_t columnAtByte(const Row& r, uint16_t cols, size_t off, bool direct) {
  const size_t n = std::min<size_t>(cols, r.cells.size());
  if (direct) return uint16_t(std::min(off, n ? n - 1 : 0));
  size_t at = 0;
  for (size_t x = 0; x < n; ++x) {
    if (spacer(r.cells[x])) continue;
    at += encodedLen(searched(r.cells[x]));
    if (off < at) return uint16_t(x);
  }
  return uint16_t(n ? n - 1 : 0);
}

void TextBlock::clear() {
  bytes.clear();
  marks.clear();
  whole = segment = cells = 0;
  stale = false;
  last = nullptr;
}

bool TextBlock::add(const Row& r, uint16_t width, bool close) {
  Mark m{uint32_t(bytes.size()), 0, 0};
  RowRead rr = appendRow(bytes, r, width);
  cells += std::min<size_t>(width, r.cells.size());
  segment += rr.cps;
  const bool ends = !r.wrap || segment > kSegmentChars || close;
  // Cut blanks matter only to a needle with a space (the scan puts them back); otherwise
  // one byte that matches nothing keeps the text around them apart.
  if (rr.blanks || ends) {
    bytes += kEndOfLine;
    m.flags |= kParted;
  }
  m.blanks = uint16_t(rr.blanks);
  if (rr.direct) m.flags |= kDirect;
  if (ends) m.flags |= kEnd;
  marks.push_back(m);
  if (!ends) return false;
  segment = 0;
  whole = marks.size();
  last = &r;
  last_version = r.version;
  return true;
}

TextBlock* HistoryText::find(uint64_t seq) {
  auto it = std::upper_bound(blocks.begin(), blocks.end(), seq, [](uint64_t s, const TextBlock& b) { return s < b.first; });
  if (it == blocks.begin()) return nullptr;
  --it;
  return seq < it->end() ? &*it : nullptr;
}

void HistoryText::touched(uint64_t seq) {
  auto it = std::upper_bound(blocks.begin(), blocks.end(), seq, [](uint64_t s, const TextBlock& b) { return s < b.first; });
  if (it != blocks.begin() && seq < (it - 1)->next()) (it - 1)->stale = true;
}

void HistoryText::evicted(uint64_t seq) {
  while (!blocks.empty() && blocks.front().next() <= seq) blocks.pop_front();
}

void HistoryText::truncate(uint64_t seq) {
  while (!blocks.empty() && blocks.back().next() > seq) blocks.pop_back();
}

size_t readHistory(Screen& s, uint64_t seq, uint64_t to, uint16_t cols) {
  HistoryText& h = s.text;
  if (!h.blocks.empty() && h.blocks.back().cols != cols) h.clear();
  const uint64_t ev = s.evicted();
  size_t read = 0;
  for (uint64_t at = std::max(h.next(seq), ev); at < to; ++at) {
    if (h.blocks.empty() || h.blocks.back().sealed()) {
      TextBlock& b = h.blocks.emplace_back();
      b.first = at;
      b.cols = cols;
    }
    TextBlock& b = h.blocks.back();
    const Row& r = *s.history[at - ev];
    const size_t before = b.cells;
    const bool ended = b.add(r, cols, false);
    read += b.cells - before;
    if (ended && (seq < b.first || b.sealed())) break;
  }
  return read;
}

}  // namespace standin::vt
