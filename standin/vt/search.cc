#include "standin/vt/search.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>

namespace standin::vt {
namespace {

constexpr size_t kMaxMatches = 100000;
// A slice's work, in bytes read: cells made into text and text scanned.
constexpr size_t kSliceWork = 1 << 20;

}  // namespace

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
    needle_.append(enc, searchEncode(searchFold(uint32_t(cp)), enc));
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

// A slice: the text of whole segments of rows, scanned with memmem. The scrollback's text is
// kept in blocks between searches; the rows below it are read anew each time.
void Search::scan() {
  Screen& s = t_.screen();
  const uint64_t total = t_.totalRows(), hist = s.history.size();
  const uint16_t cols = t_.cols();
  work_ = 0;
  while (next_ < total && work_ < kSliceWork && scanning_.size() < kMaxMatches) {
    if (next_ < hist) {
      if (TextBlock* b = historyBlock(s, next_, cols)) {
        auto k = size_t(s.evicted() + next_ - b->first);
        scanRows(*b, k, next_);
        next_ += b->whole - k;
        continue;
      }
    }
    tail_.clear();
    for (uint64_t i = next_; i < total; ++i) tail_.add(*t_.rowAt(i), cols, i + 1 == total);
    work_ += tail_.cells * sizeof(Cell);
    scanRows(tail_, 0, next_);
    next_ = total;
  }
  // Past the cap nothing more is kept.
  if (scanning_.size() >= kMaxMatches) next_ = total;
}

// The kept block holding the scrollback row at index, read when missing; null when the
// rows from there on end no segment above the screen.
TextBlock* Search::historyBlock(Screen& s, uint64_t index, uint16_t cols) {
  HistoryText& h = s.text;
  const uint64_t ev = s.evicted(), seq = ev + index, end = ev + s.history.size();
  TextBlock* b = h.find(seq);
  // The last row shows rows replaced without a word (they would all have new versions).
  if (b && (b->cols != cols || b->end() > end || s.history[b->end() - 1 - ev] != b->last ||
            b->last->version != b->last_version)) {
    h.clear();
    b = nullptr;
  }
  if (b && b->stale) {
    // A row changed in place: the same rows again.
    const uint64_t from = std::max(b->first, ev), to = std::min(b->next(), end);
    b->clear();
    b->first = from;
    for (uint64_t q = from; q < to; ++q) b->add(*s.history[q - ev], cols, false);
    work_ += b->cells * sizeof(Cell);
    if (seq >= b->end()) {
      h.clear();
      b = nullptr;
    }
  }
  if (!b) {
    // Rows are read in order from the first the search needs.
    if (!h.blocks.empty() && (h.blocks.front().first > seq || h.blocks.back().next() < seq)) h.clear();
    work_ += readHistory(s, seq, end, cols) * sizeof(Cell);
    b = h.find(seq);
  }
  return b;
}

// Scans the whole rows of a block from its row from, the terminal's row at index.
void Search::scanRows(const TextBlock& b, size_t from, uint64_t index) {
  const size_t n = b.whole;
  if (from >= n) return;
  const uint16_t cols = t_.cols();
  const char* text;
  size_t size;
  if (!needleSpace_) {
    text = b.bytes.data() + b.marks[from].start;
    size = b.textEnd(n - 1) - b.marks[from].start;
  } else {
    // The rows' blanks put back, and only segments parted.
    buf_.clear();
    starts_.clear();
    for (size_t j = from; j < n; ++j) {
      const TextBlock::Mark& m = b.marks[j];
      starts_.push_back(buf_.size());
      buf_.append(b.bytes, m.start, b.textEnd(j) - m.start - ((m.flags & TextBlock::kParted) ? 1 : 0));
      buf_.append(m.blanks, ' ');
      if (m.flags & TextBlock::kEnd) buf_ += kEndOfLine;
    }
    text = buf_.data();
    size = buf_.size();
  }
  work_ += size;
  auto startOf = [&](size_t j) -> size_t { return needleSpace_ ? starts_[j - from] : b.marks[j].start - b.marks[from].start; };
  auto place = [&](size_t off) {
    size_t lo = from, hi = n;  // the last row starting at or before off
    while (hi - lo > 1) {
      size_t mid = lo + (hi - lo) / 2;
      if (startOf(mid) <= off) lo = mid;
      else hi = mid;
    }
    const uint64_t i = index + (lo - from);
    return std::pair{i, columnAtByte(*t_.rowAt(i), cols, off - startOf(lo), b.marks[lo].flags & TextBlock::kDirect)};
  };
  const size_t len = needle_.size();
  size_t at = 0;
  while (scanning_.size() < kMaxMatches && at + len <= size) {
    const void* hit = ::memmem(text + at, size - at, needle_.data(), len);
    if (!hit) break;
    const auto off = size_t(static_cast<const char*>(hit) - text);
    auto [si, sx] = place(off);
    auto [ei, ex] = place(off + len - 1);
    const Row* er = t_.rowAt(ei);
    if (size_t(ex) + 1 < er->cells.size() && cellWide(er->cells[ex]) == GHOSTTY_CELL_WIDE_WIDE) ++ex;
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
