// History paging: older rows put above the scrollback by rebuilding the emulator (the rows,
// then a dump of the old emulator's whole state) while output arriving meanwhile is recorded
// and replayed; the notice that the viewport came near the oldest row held; styled history.

#include <algorithm>

#include "vexa/plugins/terminal/history.h"
#include "vexa/plugins/terminal/mirror.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

constexpr int64_t kDefaultScrollback = 10 << 20;

// Does nothing unless a prepend is under way. Neighbouring writes join into one op and a resize
// ends the run, so the replay keeps their order: "a", "b", a resize and "c" give three ops.
void record(std::optional<prepending>& prep, std::string_view p) {
  if (!prep) return;
  if (!prep->ops.empty() && !prep->ops.back().resize) {
    prep->ops.back().p.append(p);
  } else {
    prep->ops.push_back({std::string(p), std::nullopt});
  }
}

// The old emulator's state, copied under the terminal's lock so that build can work without it.
struct prependSnapshot {
  gridSize size;
  bool dark = true;
  ThemeRef theme;
  std::string vt, title, colors;
};

void build(vt::Terminal& term, const prependSnapshot& snap, std::string_view rows) {
  if (snap.theme) snap.theme->apply(term);
  term.Write(rows);
  // Without a closing break the dump would begin on the last older row.
  if (rows.empty() || rows.back() != '\n') term.Write("\r\n");
  int y = term.Cursor().second;
  // Scrolls the older rows still on the screen into the scrollback, leaving it blank for the dump.
  // Three rows on a screen of 4 leave the cursor at y 3; three breaks from the last row then push
  // out exactly those three.
  if (y > 0) term.Write("\x1b[" + std::to_string(term.Size().second) + "H" + std::string(static_cast<size_t>(y), '\n'));
  term.Write(snap.vt);
  std::string tail;
  if (!snap.title.empty()) tail = "\x1b]2;" + snap.title + "\x1b\\";
  tail += snap.colors;
  if (!tail.empty()) term.Write(tail);
}

}  // namespace

const base::Error& ErrFullScreen() {
  static const base::Error& e = *new base::Error(base::Error("terminal: a full-screen program's screen shows"));
  return e;
}

// Estimates the bytes the rows will take, counting each line as its length / cols + 1 rows. Escape
// sequences count as if they had width, so styled rows come out higher. "ab\ncd" at 80 columns is
// 2 rows: (8 * 80 + 8) * 2 * 2 = 2592.
int64_t prependCost(std::string_view rows, int cols) {
  const int64_t c = cols > 0 ? cols : 1;
  int64_t n = 0;
  size_t start = 0;
  for (;;) {
    size_t lf = rows.find('\n', start);
    size_t len = (lf == std::string_view::npos ? rows.size() : lf) - start;
    n += static_cast<int64_t>(len) / c + 1;
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return (8 * static_cast<int64_t>(cols) + 8) * 2 * n;
}

void Terminal::vtWrite(std::string_view p) {
  if (!term_) return;
  term_->Write(p);
  record(prep_, p);
}

// For a change made on the emulator directly: prepare ends an overlong hold with SetMode and
// records the equal sequence here, so that the replay makes it too.
void Terminal::vtRecord(std::string_view p) { record(prep_, p); }

void Terminal::vtResize(gridSize s) {
  if (!term_) return;
  (void)term_->Resize(s.cols, s.rows, s.cellW, s.cellH);
  if (prep_) prep_->ops.push_back({{}, s});
}

int Terminal::HistoryRows() {
  std::lock_guard lock(mu_);
  if (!term_ || term_->AltScreen()) return 0;
  return term_->ScrollbackRows();
}

std::string Terminal::History() {
  std::lock_guard lock(mu_);
  if (!term_) return {};
  return historyText(*term_);
}

// Takes a snapshot under the lock, builds the new emulator without it while the old one goes on
// taking output, then replays the recorded ops under the lock and swaps. pmu_ is held throughout,
// so only one prepend uses prep_ at a time. Returns the rows added.
base::Result<int> Terminal::PrependHistory(std::string_view rows) {
  if (rows.empty()) return 0;
  std::lock_guard plock(pmu_);
  std::unique_lock lock(mu_);
  if (closed_ || !term_) return 0;
  if (term_->AltScreen()) return base::Err(ErrFullScreen());
  prependSnapshot snap;
  snap.size = size_;
  snap.theme = curTheme_;
  snap.dark = !curTheme_ || darkBackground(curTheme_->Background);
  snap.vt = term_->VT();
  snap.title = term_->Title();
  snap.colors = programColors(*term_);
  // Recording starts under the same lock as the dump, so output is either in the dump or in the
  // record, never in both.
  prep_ = prepending{};
  // The sum grows over calls, so rows prepended earlier keep their room and the program's own
  // scrollback keeps its full limit. With a negative Scrollback the limit stays 0.
  prepended_ += static_cast<uint64_t>(prependCost(rows, snap.size.cols));
  int64_t limit = 0;
  if (opts_.Scrollback >= 0) {
    limit = static_cast<int64_t>(prepended_) + (opts_.Scrollback == 0 ? kDefaultScrollback : opts_.Scrollback);
  }
  std::function<void()> during = whilePrepending_;
  lock.unlock();
  if (during) during();

  // The new emulator's effects keep the quiet record for their life.
  auto quiet = std::make_shared<quietVT>(quietVT{true, snap.size, snap.dark, limit});
  base::Result<std::unique_ptr<vt::Terminal>> made = newVT(snap.size.cols, snap.size.rows, quiet);
  if (made) build(**made, snap, rows);

  lock.lock();
  // Taken before the error check, so that a failed build ends the recording as well.
  prepending rec = std::move(*prep_);
  prep_.reset();
  if (!made) return base::Err(made.error());
  if (closed_ || !term_) return 0;
  vt::Terminal& next = **made;
  for (const prepOp& op : rec.ops) {
    if (op.resize) {
      (void)next.Resize(op.resize->cols, op.resize->rows, op.resize->cellW, op.resize->cellH);
    } else {
      next.Write(op.p);
    }
  }
  quiet->on = false;
  // The theme may have changed while the lock was free; the snapshot's is then out of date.
  if (curTheme_) curTheme_->apply(next);
  // The totals are subtracted as signed numbers because the new one can be smaller; the caller
  // then gets 0.
  int added = static_cast<int>(static_cast<int64_t>(next.Scrollbar().Total) - static_cast<int64_t>(term_->Scrollbar().Total));
  if (term_->AtBottom()) {
    next.ScrollToBottom();
  } else {
    // Keeps the same rows in view: offset 5 with 2 rows added becomes 7.
    next.ScrollToRow(std::max<int64_t>(0, added + static_cast<int64_t>(term_->Scrollbar().Offset)));
  }
  swap(std::move(*made));
  lock.unlock();
  requestFrame();
  return std::max(added, 0);
}

// Needs the terminal's lock. What was bound to the old emulator is moved to the new one or reset
// first, and the old one is destroyed last.
void Terminal::swap(std::unique_ptr<vt::Terminal> next) {
  std::unique_ptr<vt::Terminal> old = std::move(term_);
  term_ = std::move(next);
  {
    std::lock_guard rlock(rmu_);
    // While output is held prepare does not update the render state, so it is brought over to the
    // new emulator here.
    if (held_ && rs_) (void)rs_->Update(*term_);
  }
  // A search belongs to one emulator. A new one starts with the same text, its counts at 0 and no
  // match selected.
  if (find_.s) {
    find_.s.reset();
    auto made = vt::NewSearch(*term_);
    if (made) {
      find_.s = std::move(*made);
      find_.s->SetText(find_.status.Text);
      find_.status = {find_.status.Text, 0, 0, true};
      find_.pick = false;
    } else {
      find_.status = {};
    }
  }
  for (const std::weak_ptr<Mirror>& w : mirrors_) {
    if (auto m = w.lock()) m->started_ = false;
  }
  rebuilt_ = true;
  old.reset();
}

// True once for each offset within one screen height of the oldest row. With 24 rows, offset 10
// tells once; two prepended rows make it 12, which tells again. Leaving that range, reaching the
// bottom or the alternate screen forgets the last position.
bool view::nearTop(vt::Terminal& term) {
  if (!t.opts_.OnNearTop || term.AtBottom() || term.AltScreen()) {
    toldTop = false;
    return false;
  }
  int rowsHeld = term.Size().second;
  auto offset = static_cast<int64_t>(term.Scrollbar().Offset);
  if (offset < rowsHeld) {
    if (toldTop && toldAt == offset) return false;
    toldTop = true;
    toldAt = offset;
    return true;
  }
  toldTop = false;
  return false;
}

}  // namespace vexa::terminal
