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

// The extra codepoints of a cell whose grapheme cluster has more than one.
struct Grapheme {
  uint16_t x;
  std::vector<uint32_t> cps;
};

enum class Where : uint8_t { kFree, kHistory, kActive };

struct Row {
  std::vector<Cell> cells;
  std::vector<Grapheme> graphemes;  // sorted by x
  std::vector<uint32_t> links;      // link id per cell; empty when the row has none
  uint64_t id = 0;                  // stable identity while the row lives
  uint64_t version = 0;             // changes with every modification
  uint64_t seq = 0;                 // push order while in the scrollback
  uint32_t gen = 0;                 // changes whenever the row is recycled
  Where where = Where::kFree;
  bool wrap = false;       // soft-wrapped into the next row
  bool wrap_cont = false;  // continues the row above

  const Grapheme* grapheme(uint16_t x) const;
  void setGrapheme(uint16_t x, std::vector<uint32_t> cps);
  void dropGrapheme(uint16_t x);
  void dropGraphemes(uint16_t from, uint16_t to);  // [from, to)
  uint32_t link(uint16_t x) const { return x < links.size() ? links[x] : 0; }
  void setLink(uint16_t x, uint32_t id);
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
  uint16_t style_id = 0;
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
