#pragma once

// Rows, their pool and the screens (a grid of active rows plus, for the primary screen,
// the scrollback).

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

#include "standin/vt/cell.h"

namespace standin::vt {

// The extra codepoints of one cell: the common few inline, longer clusters on the heap.
class CpList {
 public:
  CpList() = default;
  CpList(const CpList& o) { assign(o.data(), o.size()); }
  CpList(CpList&& o) noexcept { steal(o); }
  CpList& operator=(const CpList& o) {
    if (this != &o) assign(o.data(), o.size());
    return *this;
  }
  CpList& operator=(CpList&& o) noexcept {
    if (this != &o) {
      release();
      steal(o);
    }
    return *this;
  }
  ~CpList() { release(); }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const uint32_t* data() const { return cap_ > kInline ? heap_ : in_; }
  const uint32_t* begin() const { return data(); }
  const uint32_t* end() const { return data() + n_; }
  uint32_t operator[](size_t i) const { return data()[i]; }
  size_t heapBytes() const { return cap_ > kInline ? cap_ * 4 : 0; }
  bool operator==(const CpList& o) const {
    return n_ == o.n_ && std::equal(begin(), end(), o.begin());
  }

  void push_back(uint32_t cp);
  void assign(const uint32_t* p, size_t n);

 private:
  static constexpr uint8_t kInline = 4;
  void release() {
    if (cap_ > kInline) delete[] heap_;
    cap_ = kInline;
    n_ = 0;
  }
  void steal(CpList& o) {
    n_ = o.n_;
    cap_ = o.cap_;
    if (cap_ > kInline) heap_ = o.heap_;
    else std::copy(o.in_, o.in_ + n_, in_);
    o.cap_ = kInline;
    o.n_ = 0;
  }
  uint8_t n_ = 0, cap_ = kInline;
  union {
    uint32_t in_[kInline];
    uint32_t* heap_;
  };
};

struct Grapheme {
  uint16_t x;
  CpList cps;
};

enum class Where : uint8_t { kFree, kHistory, kActive };

struct Row {
  std::vector<Cell> cells;
  std::vector<Grapheme> graphemes;  // sorted by x
  std::vector<uint16_t> links;      // link id per cell; empty when the row has none
  RowTable<Style> styles;           // what the cells' style ids mean
  RowTable<Hyperlink> link_table;   // what the link ids mean
  uint64_t id = 0;                  // stable identity while the row lives
  uint64_t version = 0;             // changes with every modification
  uint64_t seq = 0;                 // push order while in the scrollback
  uint32_t gen = 0;                 // changes whenever the row is recycled
  uint32_t epoch = 0;               // changes whenever style or link ids are renumbered
  Where where = Where::kFree;
  bool wrap = false;       // soft-wrapped into the next row
  bool wrap_cont = false;  // continues the row above

  const Grapheme* grapheme(uint16_t x) const;
  Grapheme* grapheme(uint16_t x);
  void setGrapheme(uint16_t x, const CpList& cps);
  void dropGrapheme(uint16_t x) { dropGraphemes(x, uint16_t(x + 1)); }
  void dropGraphemes(uint16_t from, uint16_t to);  // [from, to)
  const Style& style(uint16_t id) const;
  uint16_t linkId(uint16_t x) const { return x < links.size() ? links[x] : 0; }
  const Hyperlink* link(uint16_t x) const { return link_table.get(linkId(x)); }
  void setLinkId(uint16_t x, uint16_t id);
  // Drop the styles or links no cell outside [from, to) uses and renumber the rest.
  void compactStyles(uint16_t from, uint16_t to);
  void compactLinks(uint16_t from, uint16_t to);
  size_t bytes() const;
};

// Recycles rows so that scrolling does not allocate; a row's generation changes whenever it
// is handed out again, which lets grid references notice that their row is gone.
class RowPool {
 public:
  Row* take(uint16_t cols, Cell blank);
  void give(Row* r);
  uint64_t nextId() { return ++ids_; }
  bool owns(const Row* r) const;

 private:
  std::vector<std::unique_ptr<Row>> all_;
  std::vector<Row*> free_;
  std::unordered_set<const Row*> known_;
  uint64_t ids_ = 0;
};

struct Charsets {
  std::array<uint8_t, 4> g{'B', 'B', 'B', 'B'};  // designators: B ASCII, 0 DEC graphics, A UK
  uint8_t gl = 0;      // which of G0..G3 is shifted into GL
  int8_t single = -1;  // single shift for the next character (2 or 3)
  bool operator==(const Charsets&) const = default;
};

struct Cursor {
  uint16_t x = 0, y = 0;
  bool pending_wrap = false;
  Style style;
  bool protect = false;  // DECSCA
  Charsets charsets;
  bool origin = false;  // saved with DECSC
};

struct Screen {
  std::vector<Row*> active;
  std::deque<Row*> history;  // oldest first
  size_t history_bytes = 0;
  uint64_t pushed = 0;  // rows ever pushed into the scrollback (less those pulled back)
  Cursor cursor;
  Cursor saved;
  bool has_saved = false;
  std::array<uint8_t, 8> kitty_flags{};  // keyboard flag stack; [kitty_top] is in force
  uint8_t kitty_top = 0;
  uint8_t kittyFlags() const { return kitty_flags[kitty_top]; }

  uint64_t evicted() const { return pushed - history.size(); }
};

}  // namespace standin::vt
