#pragma once

// Readers that turn a local file into plain data for the table, tree and archive screens.
// Each bounds its input before parsing and says when it kept only the start.

#include <cstdint>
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
inline constexpr size_t recordFieldsMax = 65536;

struct TableData {
  std::vector<std::string> Header;
  std::vector<std::vector<std::string>> Rows;
  std::vector<bool> Numeric;
  std::vector<int> Width;
  bool Capped = false;
  char32_t Comma = ',';
};

base::Result<TableData> ReadTable(const Context& ctx, const std::string& path);
// The same over bytes already read; fileSize tells whether a tail was left unread.
base::Result<TableData> parseTable(const Context& ctx, std::string_view name, std::string_view data,
                                   int64_t fileSize);

// The lenient CSV reader: quotes inside unquoted fields are text, a quote inside a quoted
// field need not be doubled, any number of fields per record, empty lines skipped.
class csvReader {
 public:
  csvReader(std::string_view data, char sep) : s_(data), sep_(sep) {}
  // The next record; false at the end of the input.
  bool Next(std::vector<std::string>& record);

 private:
  std::string_view s_;
  size_t pos_ = 0;
  char sep_;
};

// A cell cut to 4,096 characters and "…" when it holds more.
std::string cutCell(std::string s);

inline constexpr size_t jsonNodesMax = 2000000;
inline constexpr int jsonDepthMax = 32767;

using JSONKind = uint8_t;

struct JSONNode {
  std::string Key;
  std::string Value;
  JSONKind Kind = 0;
  int32_t Count = 0;
  int32_t End = 0;
  int16_t Depth = 0;
};

struct JSONTree {
  std::vector<JSONNode> Nodes;
  bool Capped = false;
  std::vector<int32_t> Children(int32_t i) const;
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
