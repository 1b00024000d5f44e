#include "standin/vt/search.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace standin::vt {
namespace {

// Lines of a slice are joined into one buffer; this byte ends each line. UTF-8 (even
// stretched to every 21-bit value a cell holds) never has it, so no match runs across.
constexpr char kEndOfLine = '\xff';
constexpr size_t kMaxMatches = 100000;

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

}  // namespace

const RowText& rowText(Row& r, uint16_t cols, std::string& scratch) {
  RowText& t = r.text;
  if (t.version != 0 && t.version == r.version && t.cols == cols) return t;
  const size_t n = std::min<size_t>(cols, r.cells.size());
  const Cell* c = r.cells.data();
  scratch.resize(n);
  char* p = scratch.data();
  size_t x = 0, last = 0;
  // Rows of narrow ASCII and blanks (most rows) are converted by two plain loops the compiler
  // can vectorise: a check of every cell, then the bytes with ASCII lower-casing.
  constexpr Cell kComplex = (Cell(3) << GHOSTTY_CELL_WIDE_LSB) | (Cell(kCpMask & ~Cell(0x7F)) << GHOSTTY_CELL_CONTENT_LSB) | 2;
  Cell any = 0;
  for (size_t k = 0; k < n; ++k) any |= c[k];
  if ((any & kComplex) == 0) {
    for (size_t k = 0; k < n; ++k) {
      auto cp = uint8_t((uint32_t(c[k]) >> GHOSTTY_CELL_CONTENT_LSB) & 0x7F);
      cp = cp == 0 ? uint8_t(' ') : uint8_t(cp + (uint8_t(cp - 'A') < 26 ? 32 : 0));
      p[k] = char(cp);
    }
    x = n;
  } else {
    for (; x < n; ++x) {
      Cell v = c[x];
      uint32_t cp = (v & 2) ? 0 : uint32_t(v >> GHOSTTY_CELL_CONTENT_LSB) & uint32_t(kCpMask);
      if (cp >= 0x80 || cellWide(v) != GHOSTTY_CELL_WIDE_NARROW) break;
      p[x] = kLower[cp];
    }
  }
  // Trailing spaces, blank or not, are cut: the scan puts back as many (or a byte that
  // matches nothing) as the needle needs.
  last = x;
  while (last > 0 && p[last - 1] == ' ') --last;
  size_t cps = x, blanks = x - last;
  t.direct = x == n;
  if (x < n) {
    scratch.resize(x);
    char enc[4];
    for (; x < n; ++x) {
      if (spacer(c[x])) continue;
      ++cps;
      uint32_t cp = searched(c[x]);
      scratch.append(enc, encode(cp, enc));
      if (cp != ' ') {
        last = scratch.size();
        blanks = 0;
      } else {
        ++blanks;
      }
    }
  }
  t.bytes.assign(scratch.data(), last);
  t.cps = uint16_t(cps);
  t.blanks = uint16_t(blanks);
  t.cols = cols;
  t.version = r.version;
  return t;
}

uint16_t columnAtByte(const Row& r, uint16_t cols, size_t off) {
  const size_t n = std::min<size_t>(cols, r.cells.size());
  if (r.text.direct) return uint16_t(std::min(off, n ? n - 1 : 0));
  size_t at = 0;
  for (size_t x = 0; x < n; ++x) {
    if (spacer(r.cells[x])) continue;
    at += encodedLen(searched(r.cells[x]));
    if (off < at) return uint16_t(x);
  }
  return uint16_t(n ? n - 1 : 0);
}

void Search::setText(std::string_view text) {
  text_ = std::string(text);
  needle_.clear();
  utf8proc_int32_t cp;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = utf8proc_ssize_t(text.size());
  char enc[4];
  while (left > 0) {
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      n = 1;
      cp = 0xFFFD;
    }
    needle_.append(enc, encode(fold(uint32_t(cp)), enc));
    p += n;
    left -= n;
  }
  needleSpace_ = needle_.find(' ') != std::string::npos;
  matches_.clear();
  selected_.reset();
  selected_match_.reset();
  restart();
}

void Search::restart() {
  scanning_.clear();
  next_ = 0;
  done_ = needle_.empty();
  seen_version_ = t_.contentVersion();
}

void Search::feed() {
  if (t_.contentVersion() != seen_version_) restart();
}

int Search::tick() {
  if (done_) return GHOSTTY_SEARCH_STATUS_COMPLETE;
  scan();
  if (next_ >= t_.totalRows()) {
    done_ = true;
    matches_ = std::move(scanning_);
    scanning_.clear();
    // Keep the selected match when it is still found.
    if (selected_match_) {
      selected_.reset();
      for (size_t k = 0; k < matches_.size(); ++k) {
        if (matches_[k].start.row == selected_match_->start.row && matches_[k].start.x == selected_match_->start.x &&
            matches_[k].start.valid()) {
          selected_ = k;
        }
      }
      if (!selected_) selected_match_.reset();
    }
  }
  return status();
}

// A slice: a bounded number of rows, each logical line searched across its soft wraps (a
// very long line in pieces of about 64k characters). The slice's lines go into one buffer,
// searched with memmem, so the cost is that of copying and scanning bytes.
void Search::scan() {
  const uint64_t total = t_.totalRows();
  const uint16_t cols = t_.cols();
  uint64_t budget = 2000;
  buf_.clear();
  starts_.clear();
  while (next_ < total && budget > 0) {
    uint64_t i = next_;
    size_t cps = 0;
    for (; i < total; ++i) {
      Row* r = t_.rowAt(i);
      if (!r) break;
      // Rows and their text live apart in memory: ask for those a few rows on early.
      if (i + 8 < total) {
        const char* hot = reinterpret_cast<const char*>(&t_.rowAt(i + 8)->version);
        __builtin_prefetch(hot);
        __builtin_prefetch(hot + 63);
      }
      if (i + 4 < total) __builtin_prefetch(t_.rowAt(i + 4)->text.bytes.data());
      const RowText& rt = rowText(*r, cols, scratch_);
      starts_.emplace_back(buf_.size(), i);
      buf_ += rt.bytes;
      // Cut blanks matter only to a needle with a space; otherwise one byte that matches
      // nothing keeps the text around them apart.
      if (rt.blanks) {
        if (needleSpace_) buf_.append(rt.blanks, ' ');
        else buf_ += kEndOfLine;
      }
      cps += rt.cps;
      --budget;
      if (!r->wrap || cps > 65536) break;
    }
    buf_ += kEndOfLine;
    next_ = i + 1;
  }
  auto place = [&](size_t off) {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), off,
                               [](size_t o, const std::pair<size_t, uint64_t>& s) { return o < s.first; });
    --it;
    Row* r = t_.rowAt(it->second);
    return std::pair{it->second, r ? columnAtByte(*r, cols, off - it->first) : uint16_t(0)};
  };
  const size_t len = needle_.size();
  const char* base = buf_.data();
  size_t at = 0;
  while (scanning_.size() < kMaxMatches && at + len <= buf_.size()) {
    const void* hit = ::memmem(base + at, buf_.size() - at, needle_.data(), len);
    if (!hit) break;
    size_t off = size_t(static_cast<const char*>(hit) - base);
    auto [si, sx] = place(off);
    auto [ei, ex] = place(off + len - 1);
    Row* er = t_.rowAt(ei);
    if (er && size_t(ex) + 1 < er->cells.size() && cellWide(er->cells[ex]) == GHOSTTY_CELL_WIDE_WIDE) ++ex;
    scanning_.push_back(Match{t_.pinAt(si, sx), t_.pinAt(ei, ex)});
    at = off + len;
  }
}

void Search::select(bool back) {
  if (matches_.empty()) return;
  // Matches are kept top to bottom; "next" walks up from the newest.
  if (!selected_) {
    selected_ = back ? 0 : matches_.size() - 1;
  } else if (!back) {
    selected_ = *selected_ == 0 ? matches_.size() - 1 : *selected_ - 1;
  } else {
    selected_ = *selected_ + 1 == matches_.size() ? 0 : *selected_ + 1;
  }
  selected_match_ = matches_[*selected_];
}

}  // namespace standin::vt
