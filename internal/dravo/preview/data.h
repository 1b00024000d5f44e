#pragma once

// Readers that turn a local file into plain data for the table, tree and archive screens.
// Each bounds its input before parsing and says when it kept only the start.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "internal/childproc/childproc.h"

namespace dravo::preview {

using Context = kelvo::childproc::Context;

inline constexpr int64_t readMax = int64_t{64} << 20;
inline constexpr size_t tableRowsMax = 500000;
inline constexpr size_t tableScanRows = 2000;
inline constexpr size_t cellCharsMax = 4096;
// A record's fields past this are dropped: far more than a shown table has columns, and a
// 64 MiB line of separators would otherwise keep a place for each of its 67 million fields.
inline constexpr size_t recordFieldsMax = 65536;
// A table is drawn a row at a time with a cell for every column: wider than this it is too
// large to show.
inline constexpr size_t tableColumnsMax = 1024;

// A table read from a comma- or tab-separated file. The bytes read are kept once and each
// later record's cells are places in them, decoded when shown: a cell costs two bytes (four
// in a row of 64 KiB or more), not a string of its own.
class TableData {
 public:
  std::vector<std::string> Header;
  std::vector<bool> Numeric;
  std::vector<int> Width;
  bool Capped = false;
  char32_t Comma = ',';

  size_t RowCount() const { return rows_.size(); }
  size_t CellCount(size_t row) const { return rows_[row].count; }
  // A cell as shown: unquoted and cut to 4,096 characters; empty past the row's end.
  std::string Cell(size_t row, size_t col) const;

 private:
  friend base::Result<TableData> parseTable(const Context&, std::string_view, std::string, int64_t);
  struct rowAt {
    uint32_t start = 0;  // the row's first byte in text_
    uint32_t first = 0;  // its first cell in ends_ or wideEnds_
    uint32_t count = 0;
    bool wide = false;
  };
  // The bytes of a cell as the file holds them (quotes included).
  std::string_view raw(size_t row, size_t col) const;

  std::string text_;
  std::vector<rowAt> rows_;
  std::vector<uint16_t> ends_;      // each cell's end past its row's start
  std::vector<uint32_t> wideEnds_;  // the same for rows of 64 KiB or more
};

base::Result<TableData> ReadTable(const Context& ctx, const std::string& path);
// The same over bytes already read, which the table keeps; fileSize tells whether a tail was
// left unread.
base::Result<TableData> parseTable(const Context& ctx, std::string_view name, std::string data, int64_t fileSize);

// Where one field of a record lies in the input, quotes included.
struct csvField {
  size_t start = 0, end = 0;
};

// The lenient CSV reader: quotes inside unquoted fields are text, a quote inside a quoted
// field need not be doubled, any number of fields per record, empty lines skipped.
class csvReader {
 public:
  csvReader(std::string_view data, char sep) : s_(data), sep_(sep) {}
  // The next record; false at the end of the input.
  bool Next(std::vector<std::string>& record);
  // The next record's fields as places in the input; a field ends before the separator or
  // the line's end that closed it. The fields of one record follow each other one byte apart.
  bool NextFields(std::vector<csvField>& fields);

 private:
  std::string_view s_;
  size_t pos_ = 0;
  char sep_;
};

// A field's text from its bytes as NextFields places them: a quoted field loses its quotes
// and "" becomes one quote.
std::string csvText(std::string_view raw);

// A cell cut to 4,096 characters and "…" when it holds more.
std::string cutCell(std::string s);

inline constexpr size_t jsonNodesMax = 2000000;
inline constexpr int jsonDepthMax = 32767;

using JSONKind = uint8_t;

// A node's texts are views of its tree's own storage: a document of millions of small values
// costs a few words a node, not two strings.
struct JSONNode {
  std::string_view Key;
  std::string_view Value;
  JSONKind Kind = 0;
  int32_t Count = 0;
  int32_t End = 0;
  int16_t Depth = 0;
};

struct JSONTree {
  std::vector<JSONNode> Nodes;
  bool Capped = false;
  std::vector<int32_t> Children(int32_t i) const;

  JSONTree() = default;
  JSONTree(JSONTree&&) = default;
  JSONTree& operator=(JSONTree&&) = default;
  // A copy's views would be of the other tree's texts.
  JSONTree(const JSONTree&) = delete;
  JSONTree& operator=(const JSONTree&) = delete;
  // A text kept for as long as the tree, in blocks that never move.
  std::string_view keep(std::string_view s);
  // The bytes its texts hold, blocks counted whole.
  size_t textBytes() const { return blockBytes_; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t current_ = 0, used_ = 0, room_ = 0, blockBytes_ = 0;
};

base::Result<JSONTree> ReadJSON(const Context& ctx, const std::string& path);
base::Result<JSONTree> parseJSON(const Context& ctx, std::string_view data,
                                 size_t nodesMax = jsonNodesMax);

struct ArchiveEntry {
  std::string Name;
  int64_t Size = 0;
  bool Dir = false;
  bool operator==(const ArchiveEntry&) const = default;
};

inline constexpr size_t archiveEntriesMax = 50000;
inline constexpr int64_t archiveToolMax = int64_t{64} << 20;

struct ArchiveListing {
  std::vector<ArchiveEntry> entries;
  bool capped = false;
  std::optional<base::Error> err;
};

ArchiveListing ListArchive(const Context& ctx, const std::string& path);
// Entries from the archive tool's long listing.
ArchiveListing tarListing(std::string_view out, size_t max = archiveEntriesMax);
// One line of "bsdtar -tvf": the entry, and whether the line is one.
std::pair<ArchiveEntry, bool> parseTarLine(std::string_view line);

// The whole of a regular file, refused with ErrTooLarge past limit. Never waits on a FIFO or
// device.
base::Result<std::string> readRegular(const std::string& path, int64_t limit);
// Up to limit bytes from the start of a regular file, and its size.
base::Result<std::pair<std::string, int64_t>> readRegularHead(const std::string& path, int64_t limit);

}  // namespace dravo::preview
