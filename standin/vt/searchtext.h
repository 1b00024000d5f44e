#pragma once

// Rows' characters as the search reads them: lower-cased, UTF-8, trailing blanks cut. The
// scrollback's are kept in blocks of whole segments (a segment is a line, or about 64k
// characters of a longer one), so that one scan covers many rows.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace standin::vt {

struct Row;
struct Screen;

// Segments joined in one buffer are parted by this byte. UTF-8 (even stretched to every
// 21-bit value a cell holds) never has it, so no match runs across.
inline constexpr char kEndOfLine = '\xff';

// A code point as searched (lower-cased) and its UTF-8 (any value up to 21 bits: cells may
// hold values no valid text has, and a search must still tell them apart).
uint32_t searchFold(uint32_t cp);
size_t searchEncode(uint32_t cp, char* out);

// The column of the cell whose text holds byte off of the row's search text.
uint16_t columnAtByte(const Row& r, uint16_t cols, size_t off, bool direct);

struct TextBlock {
  // A block is sealed with the first whole segment after this many cells: one scan covers
  // many rows, and reading a block stays well inside a search's slice.
  static constexpr size_t kCells = 64 * 1024;

  // Where a row's text starts in bytes, with its trailing blank cells and flags.
  struct Mark {
    uint32_t start = 0;
    uint16_t blanks = 0;
    uint8_t flags = 0;
  };
  static constexpr uint8_t kDirect = 1;  // narrow cells of a byte each: a byte's offset is its column
  static constexpr uint8_t kParted = 2;  // a kEndOfLine follows the row's text
  static constexpr uint8_t kEnd = 4;     // the row ends a segment

  uint64_t first = 0;  // push order of the first row
  uint16_t cols = 0;
  bool stale = false;         // a row changed in place: read again before use
  const Row* last = nullptr;  // the last row of whole segments, and its version then
  uint64_t last_version = 0;
  std::string bytes;
  std::vector<Mark> marks;  // one per row read
  size_t whole = 0;         // rows of whole segments: what a scan reads
  size_t segment = 0;       // characters of the segment still open
  size_t cells = 0;         // cells read

  uint64_t end() const { return first + whole; }
  uint64_t next() const { return first + marks.size(); }
  bool sealed() const { return whole == marks.size() && cells >= kCells; }
  // Where row j's text and its parting byte end.
  size_t textEnd(size_t j) const { return j + 1 < marks.size() ? marks[j + 1].start : bytes.size(); }
  void clear();
  // Reads a row (the next one); close ends its segment whatever the row. True when a
  // segment ended.
  bool add(const Row& r, uint16_t cols, bool close);
};

// The scrollback's blocks, in push order and without gaps. Made as a search first reads the
// rows and kept while they stay; not counted in the scrollback's bytes, so that searching
// never changes what it keeps.
struct HistoryText {
  std::deque<TextBlock> blocks;

  // The block whose whole segments hold the row pushed as seq, or null.
  TextBlock* find(uint64_t seq);
  uint64_t next(uint64_t otherwise) const { return blocks.empty() ? otherwise : blocks.back().next(); }
  void touched(uint64_t seq);
  void evicted(uint64_t seq);   // rows before seq are gone
  void truncate(uint64_t seq);  // rows from seq on are gone
  void clear() { blocks.clear(); }
};

// Reads the scrollback's rows into s.text, from the one after the last read (from seq when
// none was) to the one pushed before to, stopping once the block holding seq is sealed.
// Returns the cells read.
size_t readHistory(Screen& s, uint64_t seq, uint64_t to, uint16_t cols);

}  // namespace standin::vt
