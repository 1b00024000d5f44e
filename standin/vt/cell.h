#pragma once

// Packed cells, styles and the tables that give styles and links their small ids.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "standin/vt/ghostty_vt.h"

namespace standin::vt {

using Cell = uint64_t;

constexpr Cell kCpMask = (1u << GHOSTTY_CELL_CODEPOINT_WIDTH) - 1;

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

struct Style {
  Color fg, bg, ul;
  uint16_t flags = 0;
  uint8_t underline = 0;  // GhosttySgrUnderline
  bool operator==(const Style&) const = default;
  bool isDefault() const { return *this == Style{}; }
  uint64_t key() const;
};

// Styles in use, by id; id 0 is the default style and never stored. Ids of styles that no
// cell uses any more are handed out again after a sweep; `gen` tells readers that an id
// was reused.
class StyleTable {
 public:
  StyleTable();
  // The id of the style, or -1 when the table is full (the caller sweeps and retries).
  int intern(const Style& s);
  const Style& get(uint16_t id) const { return id < styles_.size() ? styles_[id] : styles_[0]; }
  uint32_t gen(uint16_t id) const { return id < gens_.size() ? gens_[id] : 0; }
  // Frees every id whose mark is false (marks indexed by id).
  void sweep(const std::vector<bool>& used);
  size_t size() const { return styles_.size(); }
  void clear();

 private:
  std::vector<Style> styles_;
  std::vector<uint32_t> gens_;
  std::vector<uint16_t> free_;
  std::unordered_map<uint64_t, uint16_t> ids_;
  // Recently used styles by key, in front of the map.
  struct Recent {
    uint64_t key = 0;
    uint16_t id = 0;
  };
  std::array<Recent, 256> recent_{};
};

struct Hyperlink {
  std::string uri;
  std::string id;  // the program's id parameter, empty when none
};

// Hyperlinks in use, by id (0 means none). Same sweep scheme as styles.
class LinkTable {
 public:
  LinkTable() { links_.emplace_back(); }
  uint32_t add(Hyperlink link);
  const Hyperlink* get(uint32_t id) const { return id && id < links_.size() ? &links_[id] : nullptr; }
  void sweep(const std::vector<bool>& used);
  size_t size() const { return links_.size(); }
  void clear();

 private:
  std::vector<Hyperlink> links_;
  std::vector<uint32_t> free_;
};

// Limits on what the stream can make the table hold.
constexpr size_t kMaxStyles = 65535;
constexpr size_t kMaxLinks = 1u << 20;
constexpr size_t kMaxUriLen = 8192;

}  // namespace standin::vt
