/*
 * Finds grapheme, word and line-break positions in UTF-32 text, using ICU for graphemes and line
 * breaks and a two-rune rule for words. A segmenter converts runes to UTF-16, lets its own ICU
 * iterator walk them and maps each boundary back to a rune index. Boundaries stores the grapheme
 * offsets at Reset and answers later queries by binary search, while word queries read the runes
 * again. The text given to Reset must therefore outlive those queries. Without an ICU iterator,
 * text is still segmented, one rune at a time.
 */
#include "vexa/internal/text/edit.h"

#include <unicode/ubrk.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "base/log.h"
#include "vexa/internal/text/engine.h"

namespace vexa::text {
namespace {

// The segmenter's rules are compiled once per kind; each segmenter clones the prototype.
UBreakIterator* prototype(segmenter::kind k) {
  static std::once_flag once[2];
  static UBreakIterator* protos[2] = {nullptr, nullptr};
  int i = k == segmenter::kind::grapheme ? 0 : 1;
  // Runs once per kind even when opening fails, so the null prototype stays and later segmenters
  // of that kind use the fallback in run.
  std::call_once(once[i], [&] {
    UErrorCode err = U_ZERO_ERROR;
    protos[i] = ubrk_open(i == 0 ? UBRK_CHARACTER : UBRK_LINE, "", nullptr, 0, &err);
    if (U_FAILURE(err)) {
      base::Logf("vexa: text segmenter: %s", u_errorName(err));
      protos[i] = nullptr;
    }
  });
  return protos[i];
}

}  // namespace

// Owns the cloned iterator. The clone is private to each segmenter because an iterator carries its
// text and position.
struct segmenter::impl {
  kind k = kind::grapheme;
  UBreakIterator* it = nullptr;
  std::vector<uint16_t> u16;
  std::vector<int> index;
  ~impl() {
    if (it) ubrk_close(it);
  }
};

segmenter::segmenter(kind k) : impl_(std::make_unique<impl>()) {
  impl_->k = k;
  if (UBreakIterator* p = prototype(k)) {
    UErrorCode err = U_ZERO_ERROR;
    impl_->it = ubrk_clone(p, &err);
    if (U_FAILURE(err)) impl_->it = nullptr;
  }
}

segmenter::~segmenter() = default;

// Fills ends_ with strictly increasing rune offsets and returns their count; the next call
// overwrites them.
size_t segmenter::run(std::u32string_view runes) {
  ends_.clear();
  if (runes.empty()) return 0;
  impl& m = *impl_;
  if (m.k == kind::grapheme) {
    // In ASCII every rune is a cluster of its own but a carriage return before a line feed.
    bool ascii = true;
    for (char32_t r : runes) ascii = ascii && r < 0x80;
    if (ascii) {
      const size_t n = runes.size();
      for (size_t i = 1; i <= n; ++i) {
        // The pair stays one cluster: "a\r\nb" ends at 1, 3 and 4.
        if (i < n && runes[i - 1] == '\r' && runes[i] == '\n') continue;
        ends_.push_back(static_cast<int>(i));
      }
      return ends_.size();
    }
  }
  m.u16.clear();
  m.index.clear();
  appendUTF16(m.u16, m.index, runes);
  if (!m.it) {
    // No segmenter: every rune is a segment of its own.
    for (size_t i = 1; i <= runes.size(); ++i) ends_.push_back(static_cast<int>(i));
    return ends_.size();
  }
  UErrorCode err = U_ZERO_ERROR;
  ubrk_setText(m.it, reinterpret_cast<const UChar*>(m.u16.data()),
               static_cast<int32_t>(m.u16.size()), &err);
  // Reports no segments at all; Boundaries::Reset then still holds 0 and the text length.
  if (U_FAILURE(err)) return 0;
  int last = 0;
  for (int32_t b = ubrk_next(m.it); b != UBRK_DONE; b = ubrk_next(m.it)) {
    // The iterator also stops at the text's end, so index needs an entry for offset u16.size().
    int r = m.index[static_cast<size_t>(b)];
    // Skips a boundary that maps to a rune offset already reported.
    if (r > last) {
      ends_.push_back(r);
      last = r;
    }
  }
  return ends_.size();
}

Boundaries::Boundaries() : seg_(std::make_unique<segmenter>(segmenter::kind::grapheme)) {}

void Boundaries::Reset(std::u32string_view runes) {
  runes_ = runes;
  graphemes_.clear();
  graphemes_.push_back(0);
  seg_->segments(runes, [&](int end) {
    // The text length is left to the line after the walk, so it appears exactly once. Empty text
    // leaves just {0}.
    if (end < static_cast<int>(runes.size())) graphemes_.push_back(end);
  });
  if (!runes.empty()) graphemes_.push_back(static_cast<int>(runes.size()));
}

// Strictly after i, even from inside a cluster: with offsets 0, 2, 3, both 0 and 1 give 2.
// PrevGrapheme mirrors this, so 3 gives 2 and 1 gives 0.
int Boundaries::NextGrapheme(int i) const {
  auto it = std::upper_bound(graphemes_.begin(), graphemes_.end(), i);
  return it == graphemes_.end() ? static_cast<int>(runes_.size()) : *it;
}

int Boundaries::PrevGrapheme(int i) const {
  auto it = std::lower_bound(graphemes_.begin(), graphemes_.end(), i);
  return it == graphemes_.begin() ? 0 : *(it - 1);
}

// Skips runes that are not word runes, then runs to the next word boundary. A negative i starts at
// rune 0, and an i at or past the end comes back unchanged.
int Boundaries::NextWord(int i) const {
  const int n = static_cast<int>(runes_.size());
  while (i < n && !IsWordRune(runes_[static_cast<size_t>(std::max(i, 0))])) ++i;
  if (i >= n) return i;
  i = std::max(i, 0);
  int j = i + 1;
  while (j < n && !WordBoundary(runes_[j - 1], runes_[j])) ++j;
  return j;
}

int Boundaries::PrevWord(int i) const {
  const int n = static_cast<int>(runes_.size());
  while (i > 0 && (i > n || !IsWordRune(runes_[i - 1]))) --i;
  if (i <= 0) return i;
  int j = i - 1;
  while (j > 0 && !WordBoundary(runes_[j - 1], runes_[j])) --j;
  return j;
}

// An index at or past the end selects the word at the last rune. The range never includes a line
// feed: on one, it ends just before it.
std::pair<int, int> Boundaries::WordAt(int i) const {
  const int n = static_cast<int>(runes_.size());
  if (n == 0) return {0, 0};
  int j = std::clamp(i, 0, n - 1);
  int start = j;
  while (start >= 1 && runes_[start - 1] != '\n' && !WordBoundary(runes_[start - 1], runes_[start])) {
    --start;
  }
  if (runes_[j] == '\n') return {start, j};
  int end = j + 1;
  while (end < n && runes_[end] != '\n' && !WordBoundary(runes_[end - 1], runes_[end])) ++end;
  return {start, end};
}

std::vector<bool>& lineBreaks(segmenter& seg, std::vector<bool>& flags, std::u32string_view runes) {
  // Segment ends run from 1 to the text length, so the extra flag has a use and flag 0 stays
  // false.
  flags.assign(runes.size() + 1, false);
  seg.segments(runes, [&](int end) { flags[static_cast<size_t>(end)] = true; });
  return flags;
}

}  // namespace vexa::text
