#pragma once

// Editing TOML text line by line: a change sets or removes one key, table or entry of an
// array of tables, and every line it does not touch stays byte for byte as the person wrote
// it (comments, blank lines, order, quoting, CR LF). Each edit is checked by parsing the new
// text back; the caller decides what to do when it does not read as intended.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "base/error.h"
#include "internal/config/layered.h"

namespace kelvo::config {

struct docHeader {
  size_t line = 0;
  KeyPath path;
  bool array = false;
};

struct docKey {
  size_t start = 0, end = 0;  // lines [start, end) hold the key and its value
  KeyPath path;
  int header = -1;  // index into docScan::headers; -1 above the first header
  bool inArray = false;
  std::string keyText;  // the text before "=", indentation kept
  std::string comment;  // trailing comment of a one-line value
};

struct docScan {
  std::vector<docHeader> headers;
  std::vector<docKey> keys;
};

// Follows a value across lines: open brackets and braces, and an open multi-line string.
struct valueScan {
  int depth = 0;
  std::string ml;
  bool done() const { return depth <= 0 && ml.empty(); }
  // Where a comment starts in the line, or -1.
  int feed(std::string_view line);
};

struct tomlEdit {
  std::vector<std::string> lines;
  bool crlf = false;

  std::string bytes() const;
  docScan scan() const;
  void apply(const configChange& change);

  void setLeaf(const KeyPath& path, const toml::node& value);
  void setTable(const KeyPath& path, const toml::table& table);
  void remove(const KeyPath& path);
  void setEntry(const KeyPath& arr, std::string_view selector, const toml::table& entry,
                bool shadow);
  void removeEntry(const KeyPath& arr, std::string_view selector);
  void appendBlock(const std::vector<std::string>& block);
  void splice(size_t from, size_t to, const std::vector<std::string>& repl);
  void cut(size_t from, size_t to);
  size_t lastCode(size_t from, size_t to) const;
  size_t lastContent(size_t from, size_t to) const;
  int entryAt(const docScan& s, const KeyPath& arr, std::string_view selector, bool tomb) const;
  // One past the last line of header h's block.
  size_t blockEnd(const docScan& s, size_t h) const;
};

tomlEdit newTOMLEdit(std::string_view data);

std::string encodeValue(const toml::node& value);
std::string tomlString(std::string_view s);
std::string dottedKey(const KeyPath& path);
std::vector<std::string> renderTable(const KeyPath& path, const toml::table& table);
std::vector<std::string> renderEntryBody(const toml::table& table);
toml::table tombstoneFor(std::string_view selector);
std::vector<std::string> tombstoneBlock(const KeyPath& arr, std::string_view selector);
KeyPath splitDotted(std::string_view key);
std::string unquoteKey(std::string_view segment);
std::vector<std::string> splitLines(std::string_view text);
std::optional<std::pair<KeyPath, bool>> parseHeaderLine(std::string_view text);
// Whether a parsed entry matches a selector.
bool entryMatchesSelector(const toml::table& entry, std::string_view selector);

// Puts a tombstone for the entry that path selects ahead of it in a parsed table.
void shadowEntry(toml::table& table, const KeyPath& path);

struct editResult {
  std::string out;
  toml::table want;
  bool ok = false;
};
base::Result<editResult> editFile(std::string_view data, const std::vector<configChange>& changes);

}  // namespace kelvo::config
