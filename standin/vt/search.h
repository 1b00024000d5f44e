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
  TextBlock* historyBlock(Screen& s, uint64_t index, uint16_t cols);
  void scanRows(const TextBlock& b, size_t from, uint64_t index);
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
  size_t work_ = 0;  // done in this slice: cells read into text, bytes of text scanned
  TextBlock tail_;   // rows after the kept blocks (the screen, a line still being written)
  // A needle with a space: the rows' text with their blanks, and where each row starts.
  std::string buf_;
  std::vector<size_t> starts_;
};

}  // namespace standin::vt
