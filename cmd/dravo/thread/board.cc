// The task board's record: the stages, the cards of a column, the fold of Done, the cursor,
// how many columns fit and how wide each is, the sideways step, and fetching the rows.

#include "cmd/dravo/thread/board.h"

#include <algorithm>
#include <memory>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"

namespace dravo::app {

namespace loc = dravo::locales;

// The order here is the column order: a stage's place in this array is the index that col, first,
// the widths and the title switch use. Moving a stage means moving its case in ckStageTitle too.
const std::array<std::string_view, boardStages>& ckStages() {
  static constexpr std::array<std::string_view, boardStages> stages = {"todo",   "plan",    "doing", "verify",
                                                                       "review", "shipped", "done"};
  return stages;
}

std::string ckStageTitle(std::string_view stage) {
  switch (ckStageIndex(stage)) {
    case 0: return loc::CockpitStageTodo();
    case 1: return loc::CockpitStagePlan();
    case 2: return loc::CockpitStageDoing();
    case 3: return loc::CockpitStageVerify();
    case 4: return loc::CockpitStageReview();
    case 5: return loc::CockpitStageShipped();
    // Reached by index 6 and also by the -1 that ckStageIndex gives for an unknown stage.
    default: return loc::CockpitStageDone();
  }
}

int ckStageIndex(std::string_view stage) {
  const auto& st = ckStages();
  for (int i = 0; i < boardStages; i++) {
    if (st[static_cast<size_t>(i)] == stage) return i;
  }
  return -1;
}

std::pair<std::string, bool> boardHolderIcon(std::string_view state) {
  if (state == "done") return {"idle", true};
  if (state == "needs_input") return {"waiting", true};
  if (state == "errored") return {"error", true};
  if (state == "working") return {"working", false};
  // An unlisted state shares the icon of "done" but carries false.
  return {"idle", false};
}

std::string boardHolderName(const TaskHolder& h) {
  if (!h.Name.empty()) return h.Name;
  // Without a name, the first 8 bytes of the window id stand in: "0123456789" gives "01234567",
  // and a shorter id is used whole.
  return h.Window.substr(0, std::min<size_t>(8, h.Window.size()));
}

// --- The record ---------------------------------------------------------------------------------

std::vector<TaskRow> ckBoard::column(std::string_view stage) const {
  std::vector<TaskRow> out;
  for (const TaskRow& t : cards) {
    if (t.Stage == stage) out.push_back(t);
  }
  // Done shows the last row first: cards a, b, c come out as c, b, a. cursor() counts Done from
  // the end to match, so change both together.
  if (stage == "done") std::reverse(out.begin(), out.end());
  return out;
}

bool ckBoard::folded(std::string_view stage) const {
  if (stage != "done") return false;
  auto it = opened.find("done-folded");
  return it != opened.end() && it->second;
}

// True for a column with no cards to show: empty, folded or out of range. A false result therefore
// promises that column() has a front card.
bool ckBoard::bare(int index) const {
  if (index < 0 || index >= boardStages) return true;
  const std::string_view st = ckStages()[static_cast<size_t>(index)];
  if (folded(st)) return true;
  return std::none_of(cards.begin(), cards.end(), [&](const TaskRow& t) { return t.Stage == st; });
}

// The pointer goes into cards, so it is good only until the next fetch replaces the rows.
const TaskRow* ckBoard::card(std::string_view id) const {
  for (const TaskRow& t : cards) {
    if (t.ID == id) return &t;
  }
  return nullptr;
}

std::pair<int, int> ckBoard::cursor() const {
  if (sel.empty()) return {col, -1};
  // The columns' orders without copying them: Done counts from the end.
  for (int i = 0; i < boardStages; i++) {
    const std::string_view st = ckStages()[static_cast<size_t>(i)];
    const bool back = st == "done";
    int r = 0;
    for (size_t k = 0; k < cards.size(); k++) {
      const TaskRow& t = cards[back ? cards.size() - 1 - k : k];
      if (t.Stage != st) continue;
      // A selected card without a session has no row here; the search runs on and ends with col
      // and -1.
      if (t.ID == sel && !t.Session.empty()) return {i, r};
      r++;
    }
  }
  return {col, -1};
}

std::pair<float, bool> ckBoard::need(int index) const {
  const bool wide = !bare(index);
  float n = wide ? (rail ? boardRailWide : boardWide) : (rail ? boardRailPlain : boardPlain);
  // In the rail form an empty column ignores its header.
  if (static_cast<size_t>(index) < heads.size() && (wide || !rail)) n = std::max(n, heads[static_cast<size_t>(index)]);
  return {n, wide};
}

// Picks the columns to show around the cursor and shares the row's width among them. It also
// stores the new scroll position in first, so each call starts from where the last one ended.
boardRun ckBoard::run(float w) {
  constexpr int L = boardStages - 1;
  std::array<float, boardStages> needs{};
  std::array<bool, boardStages> wide{};
  for (int i = 0; i < boardStages; i++) std::tie(needs[static_cast<size_t>(i)], wide[static_cast<size_t>(i)]) = need(i);
  // Written as a negation so that NaN takes the fallback width as well as zero and negatives.
  if (!(w > 0)) w = boardFallbackW;
  const int cur = std::clamp(cursor().first, 0, L);
  // A cursor left of the old scroll position pulls the start back to itself. As f never starts
  // past cur, the loop below must end, at the latest with f equal to cur.
  int f = std::min(std::max(first, 0), cur);
  auto span = [&](int s, int e) {
    float t = boardRowPad + boardGap * static_cast<float>(e - s);
    for (int k = s; k <= e; k++) t += needs[static_cast<size_t>(k)];
    // Room is kept at each side that still hides columns, so reaching the last column frees the
    // right one.
    if (s > 0) t += boardEdgeRoom;
    if (e < L) t += boardEdgeRoom;
    return t;
  };
  // Scroll right until the cursor's column shows; one column shows even when it alone is
  // wider than the row.
  int l = f;
  while (true) {
    l = f;
    while (l + 1 <= L && span(f, l + 1) <= w) l++;
    if (l >= cur) break;
    f++;
  }
  while (f > 0 && span(f - 1, l) <= w) f--;
  first = f;

  boardRun r;
  r.first = f;
  r.last = l;
  float spare = w - span(f, l);
  int nwide = 0;
  for (int k = f; k <= l; k++) {
    r.widths[static_cast<size_t>(k)] = needs[static_cast<size_t>(k)];
    nwide += wide[static_cast<size_t>(k)] ? 1 : 0;
  }
  // Spare width goes to the columns with cards, up to the cap. With 90 spare and three of them the
  // share is 30; if one has only 10 left to its cap, 20 stays over.
  if (spare > 0 && nwide > 0) {
    const float share = spare / static_cast<float>(nwide);
    for (int k = f; k <= l; k++) {
      if (!wide[static_cast<size_t>(k)]) continue;
      float& cw = r.widths[static_cast<size_t>(k)];
      // A column its header made wider than the cap keeps its width.
      const float add = std::min(share, std::max(0.0f, boardSpreadCap - cw));
      cw += add;
      spare -= add;
    }
  }
  // What the cap left over is split evenly, past the cap, so the row is filled: the 20 above adds
  // about 6.7 to each of the three.
  if (spare > 0 && nwide > 0) {
    const float share = spare / static_cast<float>(nwide);
    for (int k = f; k <= l; k++) {
      if (wide[static_cast<size_t>(k)]) r.widths[static_cast<size_t>(k)] += share;
    }
  }
  return r;
}

void ckBoard::step(int dir) {
  const boardRun r = run(width);
  const int target = dir < 0 ? r.first - 1 : r.last + 1;
  if (target < 0 || target >= boardStages) return;
  // With sel empty, cursor() falls back to col, which lets the cursor stand on a bare column.
  sel.clear();
  col = target;
  if (dir < 0) first = target;
  if (!bare(target)) sel = column(ckStages()[static_cast<size_t>(target)]).front().ID;
}

// --- The fetch ------------------------------------------------------------------------------------

const TaskRow* App::boardSelected() const {
  if (!ck.open || ck.view != 1 || !ck.board || ck.board->sel.empty()) return nullptr;
  return ck.board->card(ck.board->sel);
}

bool App::boardTyping() const { return ck.open && ck.view == 1 && ck.board && ck.board->adding >= 0; }

// Keeps one request in flight. Calls made meanwhile only set again, so three of them cost one
// further fetch, which reads session afresh.
void App::fetchBoard() {
  if (!ck.board) ck.board = std::make_shared<ckBoard>();
  ckBoard& b = *ck.board;
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  if (b.loading) {
    b.again = true;
    return;
  }
  b.loading = true;
  base::json::Object args;
  if (b.session.empty()) args["all_sessions"] = true;
  else args["session"] = b.session;
  // The task holds the App weakly while it waits for the reply, and touches the board only inside
  // update.
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl, args = std::move(args)]() mutable {
    taskList out;
    base::Status st = cl->VerbInto("list-tasks", std::move(args), false, &out);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, st = std::move(st), out = std::move(out)]() mutable {
      self->boardFetched(st ? std::string() : st.error().Message(), std::move(out.tasks), !st);
    });
  });
}

void App::boardFetched(std::string err, std::vector<TaskRow> rows, bool failed) {
  if (!ck.board) return;
  ckBoard& b = *ck.board;
  // Must be cleared before the repeat below, or fetchBoard would just set again and return.
  b.loading = false;
  if (failed) {
    // A failed fetch keeps the cards of the last good one.
    b.err = std::move(err);
  } else {
    b.err.clear();
    if (rows.size() > boardMaxCards) rows.resize(boardMaxCards);
    b.cards = std::move(rows);
  }
  if (b.again) {
    b.again = false;
    fetchBoard();
  }
}

}  // namespace dravo::app
