// Searching the scrollback: the library's incremental search driven a few milliseconds per
// frame, the selected match brought into view, and the visible matches for painting.

#include <algorithm>
#include <chrono>

#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

// Search only records the text and arms a pending pick; the matching happens in driveSearch, slice
// by slice, with find_.status refreshed after each round. The pick is spent on the first match
// found or cancelled by an explicit step, so a text moves the view by itself at most once.
// viewportMatches then turns the matches into grid spans. The four helpers driveSearch,
// updateSearch, showMatch and viewportMatches take no lock and rely on the caller's; updateSearch
// and showMatch also need find_.s to be set.
constexpr auto kSliceBudget = std::chrono::milliseconds(4);

}  // namespace

void Terminal::Search(std::string_view text) {
  if (text.empty()) {
    EndSearch();
    return;
  }
  {
    std::lock_guard lock(mu_);
    if (!term_) return;
    if (!find_.s) {
      auto made = vt::NewSearch(*term_);
      if (!made) return;
      find_.s = std::move(*made);
    }
    // Asking for the same text again keeps the progress and the selected match. A new text shows
    // zero counts and Searching at once, before any frame has run.
    if (text != find_.status.Text) {
      find_.s->SetText(text);
      find_.status = {std::string(text), 0, 0, true};
      find_.pick = true;
    }
  }
  requestFrame();
}

void Terminal::SearchNext() { selectMatch(false); }
void Terminal::SearchPrevious() { selectMatch(true); }

void Terminal::selectMatch(bool back) {
  {
    std::lock_guard lock(mu_);
    if (find_.s && term_) {
      // Drops the pending automatic pick, or a later frame would select once more on top of this
      // step.
      find_.pick = false;
      find_.s->Select(back);
      showMatch();
      updateSearch();
    }
  }
  requestFrame();
}

void Terminal::EndSearch() {
  bool had;
  {
    std::lock_guard lock(mu_);
    had = find_.s != nullptr;
    find_.s.reset();
    find_.pick = false;
    find_.status = {};
  }
  if (had) requestFrame();
}

terminal::SearchStatus Terminal::SearchStatus() {
  std::lock_guard lock(mu_);
  return find_.status;
}

bool Terminal::driveSearch() {
  if (!find_.s || !term_) return false;
  vt::Search& s = *find_.s;
  s.Feed();
  // At least one slice; another only when one more as long as the longest so far still fits
  // the budget, so a frame's work stays within it.
  const auto start = std::chrono::steady_clock::now(), until = start + kSliceBudget;
  std::chrono::steady_clock::duration longest{};
  for (auto at = start;;) {
    int32_t st = s.Tick();
    if (st == vt::SearchComplete) break;
    if (st == vt::SearchNeedsFeed) s.Feed();
    auto now = std::chrono::steady_clock::now();
    longest = std::max(longest, now - at);
    at = now;
    // With a longest slice of 1.5 ms, another one starts at 2.4 ms elapsed (3.9 fits) but not at
    // 2.6 ms (4.1 does not).
    if (now + longest > until) break;
  }
  // Runs at most once, as the body clears pick. While nothing has matched, the pick stays armed
  // for a later frame.
  while (find_.pick && s.Total() > 0) {
    find_.pick = false;
    s.Select(false);
    showMatch();
  }
  updateSearch();
  return find_.status.Searching;
}

void Terminal::updateSearch() {
  vt::Search& s = *find_.s;
  find_.status.Total = s.Total();
  std::optional<int> sel = s.Selected();
  // Counted from 1 for display, so 0 means that nothing is selected.
  find_.status.Selected = sel ? *sel + 1 : 0;
  find_.status.Searching = s.Status() != vt::SearchComplete;
}

void Terminal::showMatch() {
  std::optional<vt::Selection> m = find_.s->SelectedMatch();
  if (!m) return;
  int rows = term_->Size().second;
  auto a = term_->ViewportPoint(m->start), b = term_->ViewportPoint(m->end);
  if (a && b && a->second < rows && b->second < rows) return;
  // Puts the match's first row mid-view: with 24 rows, row 100 scrolls to row 88, and row 5 is
  // clamped to 0.
  if (std::optional<int> row = term_->ScreenRow(m->start)) term_->ScrollToRow(std::max(0, *row - rows / 2));
}

void Terminal::viewportMatches(std::vector<matchSpan>& spans, std::vector<vt::Selection>& buf, int cols, int rows) {
  spans.clear();
  if (!find_.s || !term_ || find_.status.Total == 0) return;
  find_.s->Feed();
  find_.s->ViewportMatches(buf);
  struct clipped {
    int y0, x0, y1, x1;
    bool operator==(const clipped&) const = default;
  };
  // Cuts a match to the viewport. A missing start counts as lying above and becomes the top left
  // cell; an end that is missing or below the last row becomes the bottom right one.
  auto clip = [&](const vt::Selection& m) -> std::optional<clipped> {
    auto a = term_->ViewportPoint(m.start), b = term_->ViewportPoint(m.end);
    if (!a && !b) return std::nullopt;
    clipped c{0, 0, rows - 1, cols - 1};
    if (a) {
      if (a->second >= rows) return std::nullopt;
      c.y0 = a->second;
      c.x0 = a->first;
    }
    if (b && b->second < rows) {
      c.y1 = b->second;
      c.x1 = b->first;
    }
    return c;
  };
  std::optional<clipped> selected;
  if (std::optional<vt::Selection> sm = find_.s->SelectedMatch()) selected = clip(*sm);
  for (const vt::Selection& m : buf) {
    std::optional<clipped> c = clip(m);
    if (!c) continue;
    bool isSel = selected && *selected == *c;
    // One span per row with both columns inclusive: on 10 columns, a match from row 1 column 6 to
    // row 2 column 3 gives 6 to 9 and 0 to 3.
    for (int y = c->y0; y <= std::min(c->y1, rows - 1); ++y) {
      spans.push_back({y, y == c->y0 ? c->x0 : 0, y == c->y1 ? c->x1 : cols - 1, isSel});
    }
  }
}

}  // namespace vexa::terminal
