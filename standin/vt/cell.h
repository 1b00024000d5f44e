#pragma once

// Packed cells, styles, links and the per-row tables that give styles and links their small
// ids.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "standin/vt/ghostty_vt.h"

namespace standin::vt {

using Cell = uint64_t;

constexpr Cell kCpMask = (1u << GHOSTTY_CELL_CODEPOINT_WIDTH) - 1;
constexpr Cell kStyleBits = Cell(0xFFFF) << GHOSTTY_CELL_STYLE_LSB;

inline unsigned cellTag(Cell c) { return c & 3; }
inline uint32_t cellCp(Cell c) { return cellTag(c) <= 1 ? (c >> GHOSTTY_CELL_CONTENT_LSB) & kCpMask : 0; }
inline uint16_t cellStyle(Cell c) { return (c >> GHOSTTY_CELL_STYLE_LSB) & 0xFFFF; }
inline unsigned cellWide(Cell c) { return (c >> GHOSTTY_CELL_WIDE_LSB) & 3; }
inline bool cellProtected(Cell c) { return (c >> GHOSTTY_CELL_PROTECTED_LSB) & 1; }
inline bool cellLinked(Cell c) { return (c >> GHOSTTY_CELL_HYPERLINK_LSB) & 1; }
// A cell with text (not a blank and not a background-only cell).
inline bool cellHasText(Cell c) { return cellTag(c) <= 1 && cellCp(c) != 0; }

inline Cell cellWith(uint32_t cp, uint16_t style) {
  return (Cell(cp) << GHOSTTY_CELL_CONTENT_LSB) | (Cell(style) << GHOSTTY_CELL_STYLE_LSB);
}
inline Cell setStyleId(Cell c, uint16_t style) { return (c & ~kStyleBits) | (Cell(style) << GHOSTTY_CELL_STYLE_LSB); }
inline Cell setWide(Cell c, unsigned w) {
  return (c & ~(Cell(3) << GHOSTTY_CELL_WIDE_LSB)) | (Cell(w) << GHOSTTY_CELL_WIDE_LSB);
}
inline Cell setTag(Cell c, unsigned tag) { return (c & ~Cell(3)) | tag; }
inline Cell setLinked(Cell c, bool on) {
  return on ? c | (Cell(1) << GHOSTTY_CELL_HYPERLINK_LSB) : c & ~(Cell(1) << GHOSTTY_CELL_HYPERLINK_LSB);
}
inline Cell setProtected(Cell c, bool on) {
  return on ? c | (Cell(1) << GHOSTTY_CELL_PROTECTED_LSB) : c & ~(Cell(1) << GHOSTTY_CELL_PROTECTED_LSB);
}

struct Color {
  uint8_t tag = 0;  // GhosttyStyleColorTag
  uint8_t index = 0;
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};

enum StyleFlag : uint16_t {
  kBold = 1, kItalic = 2, kFaint = 4, kBlink = 8, kInverse = 16, kInvisible = 32,
  kStrike = 64, kOverline = 128,
};

// Laid out without padding, so that equal styles are equal bytes.
struct Style {
  uint16_t flags = 0;
  Color fg, bg, ul;
  uint8_t underline = 0;  // GhosttySgrUnderline
  bool operator==(const Style& o) const { return memcmp(this, &o, sizeof(Style)) == 0; }
  bool isDefault() const { return *this == Style{}; }
};
static_assert(sizeof(Style) == 18);

struct Hyperlink {
  std::string uri;
  std::string id;  // the program's id parameter, empty when none
  bool operator==(const Hyperlink&) const = default;
};

// Values a row's cells refer to by a small id (1 and up; 0 means none). Ids are only
// meaningful within their row, so the table can never fill up with values of other rows:
// a row with more entries than it has room for drops the ones its cells no longer use.
template <class T>
struct RowTable {
  std::vector<T> items;  // id i is items[i - 1]

  const T* get(uint32_t id) const { return id && id <= items.size() ? &items[id - 1] : nullptr; }
  // The id of v when it is one of the newest entries, else 0.
  uint32_t recent(const T& v) const {
    size_t n = items.size();
    for (size_t k = n; k > 0 && k + 4 > n; --k) {
      if (items[k - 1] == v) return uint32_t(k);
    }
    return 0;
  }
  uint32_t add(const T& v) {
    if (items.capacity() == 0) items.reserve(16);
    items.push_back(v);
    return uint32_t(items.size());
  }
  // Keeps the entries whose marks are set (marks indexed by id) and fills map with the
  // new id of every old one (0 for the dropped).
  void keep(const std::vector<uint8_t>& used, std::vector<uint16_t>& map) {
    map.assign(items.size() + 1, 0);
    size_t out = 0;
    for (size_t id = 1; id <= items.size(); ++id) {
      if (!used[id]) continue;
      if (out != id - 1) items[out] = std::move(items[id - 1]);
      map[id] = uint16_t(++out);
    }
    items.resize(out);
  }
};

// Limits on what the stream can make one row or the terminal hold.
constexpr size_t kMaxUriLen = 8192;
// The most ids a row of this width hands out before it drops unused ones.
inline size_t rowTableLimit(size_t cols) { return std::min<size_t>(65535, 2 * cols + 16); }

}  // namespace standin::vt
