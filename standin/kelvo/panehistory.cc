/*
 * Keeps a terminal emulator that is fed the output tail on demand, and reads scrollback pages and
 * screen text out of it. The public calls go through catchUp, which writes the bytes added since
 * fed_ before anything is read, resized or erased. Resize and Clear do nothing until a first read
 * has created the terminal.
 */
#include "standin/kelvo/panehistory.h"

#include <algorithm>

#include "standin/vt/format.h"

namespace standin::kelvo {

PaneHistory::PaneHistory() = default;
PaneHistory::~PaneHistory() = default;

vt::Terminal& PaneHistory::catchUp(const OutputTail& tail, uint16_t cols, uint16_t rows) {
  if (!t_) {
    t_ = std::make_unique<vt::Terminal>(std::max<uint16_t>(cols, 1), std::max<uint16_t>(rows, 1));
  }
  // Since moves fed_ to the end of the output, so the next call writes only newer bytes. Output
  // the tail has already dropped is skipped.
  std::string_view more = tail.Since(fed_);
  if (!more.empty()) t_->write(reinterpret_cast<const uint8_t*>(more.data()), more.size());
  // Resizing comes after the write, so pending output is laid out at the old size and then
  // reflowed.
  if (t_->cols() != cols || t_->rows() != rows) (void)t_->resize(cols, rows, 0, 0);
  return *t_;
}

PaneHistory::Ids PaneHistory::Held(const OutputTail& tail, uint16_t cols, uint16_t rows) {
  const vt::Screen& s = catchUp(tail, cols, rows).primary();
  return {static_cast<int64_t>(s.renumbered + s.evicted()), static_cast<int64_t>(s.renumbered + s.pushed)};
}

PaneHistory::Page PaneHistory::Before(const OutputTail& tail, uint16_t cols, uint16_t rows, int64_t before,
                                      int64_t count) {
  vt::Terminal& t = catchUp(tail, cols, rows);
  Page p;
  // A full-screen program's screen shows: the viewer pages nothing meanwhile.
  if (t.altActive() || count <= 0) return p;
  const vt::Screen& s = t.primary();
  const auto oldest = static_cast<int64_t>(s.renumbered + s.evicted());
  const int64_t end = std::min(before, static_cast<int64_t>(s.renumbered + s.pushed));
  const int64_t first = std::max(oldest, end - count);
  if (first >= end) return p;
  // Ids become indexes into history: with oldest 100, next 150, before 130 and count 20, first is
  // 110 and end 130, so rows 10 to 29 are formatted.
  const auto from = static_cast<size_t>(first - oldest), to = static_cast<size_t>(end - oldest);
  vt::FormatOptions o;
  o.vt = true;
  o.extra.screen.hyperlink = true;
  o.selection = vt::SelectionPins{{s.history[from], s.history[from]->gen, 0},
                                  {s.history[to - 1], s.history[to - 1]->gen, uint16_t(t.cols() - 1)}};
  p.rows = vt::formatTerminal(t, o);
  // Each page ends as it began: default style, no link.
  p.rows += "\x1b]8;;\x1b\\\x1b[0m\r\n";
  p.first = first;
  p.count = end - first;
  return p;
}

void PaneHistory::Resize(const OutputTail& tail, uint16_t cols, uint16_t rows) {
  if (!t_) return;  // laid out at the new size when first needed
  (void)catchUp(tail, t_->cols(), t_->rows());
  (void)t_->resize(cols, rows, 0, 0);
}

void PaneHistory::Clear(const OutputTail& tail, bool screen) {
  if (!t_) return;
  // Catching up first lets the erase cover output not yet laid out.
  vt::Terminal& t = catchUp(tail, t_->cols(), t_->rows());
  std::string_view erase = screen ? "\x1b[3J\x1b[H\x1b[2J" : "\x1b[3J";
  t.write(reinterpret_cast<const uint8_t*>(erase.data()), erase.size());
}

std::string PaneHistory::ScreenText(const OutputTail& tail, uint16_t cols, uint16_t rows) {
  vt::Terminal& t = catchUp(tail, cols, rows);
  const uint64_t top = t.historyRows();
  vt::Row* first = t.rowAt(top);
  vt::Row* last = t.rowAt(top + t.rows() - 1);
  if (first == nullptr || last == nullptr) return {};
  vt::FormatOptions o;
  o.trim = true;
  o.selection = vt::SelectionPins{{first, first->gen, 0}, {last, last->gen, uint16_t(t.cols() - 1)}};
  std::string out = vt::formatTerminal(t, o);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Trailing line feeds are gone by here, so the text ends in exactly one, even when nothing else
  // is left.
  return out + "\n";
}

}  // namespace standin::kelvo
