#pragma once

// Rows, their pool and the screens (a grid of active rows plus, for the primary screen,
// the scrollback).

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "standin/vt/cell.h"
#include "standin/vt/searchtext.h"

namespace standin::vt {

// A cell's extra codepoints: up to three inline, longer clusters in a slot of the row's
// overflow store. Plain data, so that rows clear and copy their clusters without a walk.
struct Grapheme {
  uint16_t x = 0;
  uint8_t n = 0;
  bool spilled = false;
  union {
    uint32_t in[3];
    uint32_t off;
  };
};
static_assert(sizeof(Grapheme) == 16);

// The clusters of a row's cells, sorted by column.
class Clusters {
 public:
  static constexpr uint32_t kSlot = 32;  // codepoints a spilled cluster can hold

  bool empty() const { return list_.empty(); }
  size_t size() const { return list_.size(); }
  void clear() {
    list_.clear();
    overflow_.clear();
  }
  void release() {
    list_ = {};
    overflow_ = {};
  }
  std::vector<Grapheme>::const_iterator begin() const { return list_.begin(); }
  std::vector<Grapheme>::const_iterator end() const { return list_.end(); }
  std::vector<Grapheme>& list() { return list_; }

  const Grapheme* find(uint16_t x) const;
  std::span<const uint32_t> cps(const Grapheme& g) const {
    return g.spilled ? std::span<const uint32_t>(overflow_.data() + g.off, g.n) : std::span<const uint32_t>(g.in, g.n);
  }
  std::span<const uint32_t> cps(uint16_t x) const {
    const Grapheme* g = find(x);
    return g ? cps(*g) : std::span<const uint32_t>();
  }
  // Adds a codepoint to the cell's cluster (made when it has none); false when it is full.
  bool append(uint16_t x, uint32_t cp, uint32_t max);
  void set(uint16_t x, std::span<const uint32_t> cps);
  void drop(uint16_t from, uint16_t to);  // [from, to)
  size_t bytes() const { return list_.capacity() * sizeof(Grapheme) + overflow_.capacity() * 4; }
  bool operator==(const Clusters& o) const;

 private:
  Grapheme& at(uint16_t x);  // found or made empty
  uint32_t newSlot();
  std::vector<Grapheme> list_;
  std::vector<uint32_t> overflow_;
};

enum class Where : uint8_t { kFree, kHistory, kActive };

struct Row {
  std::vector<Cell> cells;
  Clusters graphemes;
  std::vector<uint16_t> links;      // link id per cell; empty when the row has none
  RowTable<Style> styles;           // what the cells' style ids mean
  RowTable<Hyperlink> link_table;   // what the link ids mean
  uint64_t id = 0;                  // stable identity while the row lives
  uint64_t version = 0;             // changes with every modification
  Where where = Where::kFree;
  bool wrap = false;       // soft-wrapped into the next row
  bool wrap_cont = false;  // continues the row above
  uint64_t seq = 0;                 // push order while in the scrollback
  uint32_t gen = 0;                 // changes whenever the row is recycled
  uint32_t epoch = 0;               // changes whenever style or link ids are renumbered

  const Grapheme* grapheme(uint16_t x) const { return graphemes.find(x); }
  std::span<const uint32_t> cps(uint16_t x) const { return graphemes.cps(x); }
  void dropGrapheme(uint16_t x) { graphemes.drop(x, uint16_t(x + 1)); }
  void dropGraphemes(uint16_t from, uint16_t to) { graphemes.drop(from, to); }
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
  // Gives back a row of a screen now cols wide: cells of another width go at once, as they
  // fit no row of the screen (a reflow gives back every old row, which would otherwise keep
  // the old width's history as spare memory).
  void give(Row* r, uint16_t cols);
  // The bytes of cells the spare rows hold.
  size_t spareBytes() const;
  uint64_t nextId() { return ++ids_; }
  bool owns(const Row* r) const;

 private:
  static constexpr size_t kChunk = 64;
  // Rows come in chunks; the chunks' addresses, sorted, tell whether a row is ours.
  std::vector<std::unique_ptr<Row[]>> chunks_;
  std::vector<uintptr_t> starts_;
  std::vector<Row*> free_;
  size_t total_ = 0;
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
  // What pushed counted before it last started over (an erased or reflowed scrollback), so
  // that renumbered + seq names a row once over the screen's life.
  uint64_t renumbered = 0;
  HistoryText text;     // the search's text of the scrollback
  Cursor cursor;
  Cursor saved;
  bool has_saved = false;
  std::array<uint8_t, 8> kitty_flags{};  // keyboard flag stack; [kitty_top] is in force
  uint8_t kitty_top = 0;
  uint8_t kittyFlags() const { return kitty_flags[kitty_top]; }

  uint64_t evicted() const { return pushed - history.size(); }
};

}  // namespace standin::vt
