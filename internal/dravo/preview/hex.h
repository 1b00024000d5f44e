#pragma once

// The hex view's file: read lazily in 64 KiB blocks, at most 32 kept, first read first
// dropped; and the text of one row.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "internal/session/preview.h"

namespace dravo::preview {

inline constexpr int64_t hexBlock = 65536;
inline constexpr size_t hexBlocksKept = 32;

class HexFile {
 public:
  // Opens a regular file without waiting on a FIFO or device; Open() is false on failure.
  HexFile(const std::string& path, int64_t size);
  HexFile(const HexFile&) = delete;
  HexFile& operator=(const HexFile&) = delete;

  bool Open() const { return f_.has_value(); }
  void Close();

  struct Row {
    bool loaded = false;
    std::string bytes;  // the row's bytes when loaded (fewer at the end, none past it)
  };
  // Row i of per bytes. When its block is neither cached nor asked for, it is marked asked
  // and *want is set to the block's offset: the caller reads it with ReadBlock on a task.
  Row row(int64_t i, int per, std::optional<int64_t>* want);

  // Reads one block (errors keep what was read, possibly nothing) and stores it. Any thread.
  void ReadBlock(int64_t off);
  // Stores a block read elsewhere.
  void Store(int64_t off, std::string bytes);

  int64_t size() const { return size_; }
  size_t cached() const;

 private:
  int64_t size_;
  std::optional<kelvo::session::OpenedFile> f_;
  mutable std::mutex mu_;
  std::map<int64_t, std::string> data_;
  std::deque<int64_t> order_;
  std::set<int64_t> asked_;
};

// The three parts of a row: "%08x" of the offset and two spaces; the bytes in groups of eight
// with room kept for missing ones; the printable characters, others as "·".
struct HexText {
  std::string offset, bytes, chars;
};
HexText hexRowText(int64_t offset, std::string_view b, int per, bool loaded);

// Bytes per row for a width in points; 16 before the first layout.
int hexPer(float width);
// The row that keeps the byte leading row first when the row length changes.
int64_t hexKeepRow(int64_t first, int oldPer, int newPer);

}  // namespace dravo::preview
