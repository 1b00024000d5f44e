#pragma once
// A pane's scrollback as rows, so that a viewer can hold only the newest of them and page the
// older ones in ("pane-history"). The rows are laid out from the output tail only when a
// viewer needs them or the pane's size changes, so output that nobody pages costs nothing.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "standin/kelvo/outputtail.h"
#include "standin/vt/terminal.h"

namespace standin::kelvo {

class PaneHistory {
 public:
  PaneHistory();
  ~PaneHistory();

  struct Page {
    std::string rows;  // VT text, a line each, in order
    int64_t first = 0;
    int64_t count = 0;
  };

  // The ids of the rows kept: from the oldest to one before the next row to reach the
  // scrollback. An id names one row over the pane's life.
  struct Ids {
    int64_t oldest = 0;
    int64_t next = 0;
  };
  Ids Held(const OutputTail& tail, uint16_t cols, uint16_t rows);
  // Up to count rows, the newest ones before the id `before`.
  Page Before(const OutputTail& tail, uint16_t cols, uint16_t rows, int64_t before, int64_t count);
  // The pane's size changes: the output so far is laid out at the old size first, as the
  // viewers' terminals had it when they reflowed.
  void Resize(const OutputTail& tail, uint16_t cols, uint16_t rows);
  // Before the tail is cleared: the scrollback goes, and the screen too when asked.
  void Clear(const OutputTail& tail, bool screen);
  // The tail's output from offset `at` on is laid out again, as a replay shows it after a
  // clear that kept it.
  void Again(uint64_t at) { fed_ = std::min(fed_, at); }
  // The screen as plain text, a line each, trailing blanks cut.
  std::string ScreenText(const OutputTail& tail, uint16_t cols, uint16_t rows);

 private:
  vt::Terminal& catchUp(const OutputTail& tail, uint16_t cols, uint16_t rows);

  std::unique_ptr<vt::Terminal> t_;
  uint64_t fed_ = 0;  // offset in the pane's whole output laid out so far
};

}  // namespace standin::kelvo
