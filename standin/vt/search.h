#pragma once

// The incremental scrollback search: case-insensitive, across soft wraps, in bounded slices.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/vt/terminal.h"

namespace standin::vt {

struct Match {
  Pin start, end;
};

// Brings a row's search text up to date for a screen this many columns wide.
const RowText& rowText(Row& r, uint16_t cols, std::string& scratch);
// The column of the cell whose text holds byte off of the row's search text.
uint16_t columnAtByte(const Row& r, uint16_t cols, size_t off);

class Search {
 public:
  explicit Search(Terminal& t) : t_(t) {}
  void setText(std::string_view text);
  void feed();
  int tick();  // GhosttySearchStatus
  int status() const { return done_ ? GHOSTTY_SEARCH_STATUS_COMPLETE : GHOSTTY_SEARCH_STATUS_WORKING; }
  size_t total() const { return matches_.size(); }
  std::optional<size_t> selected() const { return selected_; }
  const std::vector<Match>& matches() const { return matches_; }
  void select(bool back);
  const std::string& text() const { return text_; }
  Terminal& terminal() { return t_; }

 private:
  void restart();
  void scan();
  Terminal& t_;
  std::string text_;
  std::string needle_;  // lower-cased, encoded as the rows' search text
  bool needleSpace_ = false;
  std::vector<Match> matches_, scanning_;
  std::optional<size_t> selected_;
  std::optional<Match> selected_match_;
  uint64_t seen_version_ = 0;
  uint64_t next_ = 0;  // next row index to scan
  bool done_ = true;
  // A slice's lines, one after another, and where each row starts in them.
  std::string buf_;
  std::vector<std::pair<size_t, uint64_t>> starts_;
  std::string scratch_;
};

}  // namespace standin::vt
