// The task board drawn in the cockpit card: the row of stage columns that scrolls a column at
// a time, the edge buttons for the columns out of sight, each column's header, add-card box
// and cards, and the narrow rail that an empty column becomes when the seven do not fit.

#include <algorithm>
#include <cmath>
#include <string>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/panes/panes.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/thread/board.h"
#include "vexa/ui/components.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/media.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// Each frame is rebuilt from the ckBoard record in ck.board. boardView fetches when the record is
// new or its session changes, measures the headings, picks the run of columns that fits and passes
// each one to boardColumn, which draws a rail or a header with its cards. Clicks change the shared
// record, such as the cursor's column or the selected id, and invalidate so that the next frame
// shows the result. Moving a dropped card and going to a card's holder are queued with defer_, not
// run while elements are being built.
constexpr ui::Cursor handCursor{1};

// Scans the whole card list on each call and ignores folding, so a folded Done still shows its
// true count. A stage without cards gives 0.
int countOf(const ckBoard& b, std::string_view stage) {
  return static_cast<int>(std::count_if(b.cards.begin(), b.cards.end(), [&](const TaskRow& t) { return t.Stage == stage; }));
}

// The index must lie within the stage list; boardDropOn checks its stage before it queues the call
// that lands here.
std::string stageAt(int index) { return std::string(ckStages()[static_cast<size_t>(index)]); }

}  // namespace

// Gives one width per stage, in stage order. The sizes and weights measured must match those
// boardColumn draws with, or the widths no longer fit the headings. Text of 41.3 and 7.2 sums to
// 48.5, is rounded up to 49, and then gains boardHeadRoom.
std::vector<float> boardHeads(ui::Context& c, const ckBoard& b) {
  std::vector<float> out;
  out.reserve(boardStages);
  for (std::string_view st : ckStages()) {
    const float w = natural(c, ckStageTitle(st), 12, 600) + natural(c, itoa(countOf(b, st)), 12, 400);
    out.push_back(std::ceil(w) + boardHeadRoom);
  }
  return out;
}

void App::boardView(ui::Context& c, const palette& pal, const std::string& session) {
  if (!ck.board) {
    ck.board = std::make_shared<ckBoard>();
    // No real width is negative, so the first comparison with the row's width differs and asks for
    // a second frame.
    ck.board->width = -1;
    ck.board->session = session;
    fetchBoard();
  } else if (ck.board->session != session) {
    // The record is kept and only its session, cards and selection are reset here, so the old
    // session's cards do not show while the new fetch runs.
    ck.board->session = session;
    ck.board->cards.clear();
    ck.board->sel.clear();
    fetchBoard();
  }
  // The record stays alive through the frame whatever a key or a reply does to the cockpit.
  const std::shared_ptr<ckBoard> keep = ck.board;
  ckBoard& b = *keep;
  // An error takes the place of the whole board and returns before boardKeys, so no board keys are
  // handled while it shows.
  if (!b.err.empty()) {
    emptyBlock(c, pal, nullptr, loc::CockpitNoBoard(), b.err, false, nullptr);
    return;
  }
  c.Key("board");
  ui::Element board = ui::Column(c)
                          .Grow(1)
                          .Basis(0)
                          .MinWidth(0)
                          .MinHeight(0)
                          .AlignItems(ui::Stretch)
                          .Focusable()
                          .FocusRing(false)
                          .Bind(&b.focus)
                          .Label(loc::CockpitTabBoard());
  // A request for focus is served once and cleared, or every frame would pull the keyboard back
  // from the add-card box. While an error shows, this is not reached and the request waits.
  if (ck.focusView) {
    ck.focusView = false;
    b.focus.Focus();
  }
  // Keys are handled before the columns are chosen, so a cursor move already counts in this
  // frame's run.
  if (boardKeys(c, board, b)) c.Invalidate();
  board.Children([&] {
    c.Key("cols");
    ui::Element row = ui::Row(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Gap(boardGap).Padding(14, 16);
    const float w = row.Bounds().W;
    b.heads = boardHeads(c, b);
    // The rail form is in force when the plain form cannot show all seven columns.
    b.rail = false;
    // The plain form is tried with rail off. That trial may move b.first, so it is saved and put
    // back before the run that counts. With seven stages, a plain run of 0 to 4 ends before 6 and
    // turns the rail form on.
    const int first = b.first;
    const boardRun plain = b.run(w);
    if (plain.first > 0 || plain.last < boardStages - 1) b.rail = true;
    b.first = first;
    const boardRun r = b.run(w);
    // Only a changed width asks for another frame; without the test the board would redraw
    // endlessly.
    if (w != b.width) {
      b.width = w;
      c.Invalidate();
    }
    row.Children([&] {
      // The last argument is the number of columns hidden on that side. A run of 1 to 4 gives 1 on
      // the left and 6 - 4 = 2 on the right.
      if (r.first > 0) boardEdge(c, pal, b, -1, r.first);
      for (int i = r.first; i <= r.last; i++) {
        boardColumn(c, pal, b, i, ckStages()[static_cast<size_t>(i)], r.widths[static_cast<size_t>(i)]);
      }
      if (boardStages - 1 - r.last > 0) boardEdge(c, pal, b, 1, boardStages - 1 - r.last);
    });
  });
}

// Makes an element take a dragged card id for one stage, with an accent border while the card is
// over it. A stage out of range leaves the element as no target.
void App::boardDropOn(ui::Element target, const palette& pal, int stage) {
  if (stage < 0 || stage >= boardStages) return;
  if (auto [over, ok] = ui::DragOver<std::string>(target); ok) target.Border(2, pal.accent);
  if (auto dropped = ui::Drop<std::string>(target); dropped.second) {
    // The id and stage are copied into the queued call, and the board is looked up again when it
    // runs, since ck.board may be empty by then.
    defer_([this, id = dropped.first, stage] {
      if (ck.board) moveCard(*ck.board, id, stageAt(stage));
    });
  }
}

// dir is below zero for the left edge, and n is the number of stages hidden there. The tooltip
// lists them with their counts: on the right, n = 2 of seven covers indexes 5 and 6; on the left,
// the range ends just before b.first.
void App::boardEdge(ui::Context& c, const palette& pal, ckBoard& b, int dir, int n) {
  const int from = dir < 0 ? 0 : boardStages - n;
  const int to = dir < 0 ? b.first - 1 : boardStages - 1;
  std::string tip;
  for (int i = from; i <= to; i++) {
    if (!tip.empty()) tip += " · ";
    tip += ckStageTitle(ckStages()[static_cast<size_t>(i)]) + " " + itoa(countOf(b, ckStages()[static_cast<size_t>(i)]));
  }
  const std::string key = dir < 0 ? "edge-l" : "edge-r";
  c.Key(key);
  ui::Element e = ui::ButtonBase(c).Width(34).Shrink(0).Radius(14).Label(loc::CockpitMoreColumns());
  const ui::Color ground = ckGround(pal);
  e.Background(e.Hovered() ? ground : ground.Alpha(0.55f));
  pointerTooltip(c, e, key + "-tip", tip);
  e.Children([&] {
    ui::Column(c).Fill().Center().Gap(5).Children([&] {
      ui::Element icon = ui::Icon(c, chevronIcon()).Size(12, 12).TextColor(pal.textMuted);
      if (dir < 0) icon.Rotate(180);
      ui::Text(c, "+" + itoa(n)).FontSize(12).FontWeight(600).TextColor(pal.textFaint).FontFeatures("tnum").SingleLine();
    });
  });
  // The left edge takes a card to the stage just left of the first column shown, the right
  // edge to the first one hidden on the right.
  boardDropOn(e, pal, dir < 0 ? b.first - 1 : boardStages - n);
  if (e.Clicked()) {
    c.Invalidate();
    // This frame's columns are already chosen, so the step shows in the next one, which scrolls to
    // the new cursor column.
    b.step(dir);
  }
}

void App::boardColumn(ui::Context& c, const palette& pal, ckBoard& b, int index, std::string_view stage, float width) {
  const int count = countOf(b, stage);
  c.Key(std::string(stage));
  ui::Element col = ui::Column(c)
                        .Gap(8)
                        .Padding(8)
                        .Radius(14)
                        .Background(ckGround(pal))
                        .AlignItems(ui::Stretch)
                        .Width(width)
                        .Shrink(0);
  // Set before the rail branch, so a rail takes dropped cards too.
  boardDropOn(col, pal, index);
  // The heading carries the accent only while no card is selected; otherwise the card's own border
  // marks the place.
  const bool cursorHere = b.sel.empty() && b.col == index && b.focus.FocusWithin(c);
  const bool folded = b.folded(stage);
  auto headerClick = [&] {
    c.Invalidate();
    // Only Done folds. The stored value is true for folded, and a click stores the opposite of
    // what this frame drew. In other columns a click just moves the cursor.
    if (stage == "done") b.opened["done-folded"] = !folded;
    b.col = index;
  };
  // A rail has no header element, so the whole column takes the header's click. Folded Done comes
  // this way as well as empty columns.
  if (b.rail && b.bare(index)) {
    boardRail(c, pal, b, col, index, stage, count);
    if (col.Clicked()) headerClick();
    return;
  }
  col.Children([&] {
    c.Key("h");
    ui::Element head = ui::Row(c).Gap(6).AlignItems(ui::Center).Padding(2, 4).Cursor(handCursor);
    bool adding = false;
    head.Children([&] {
      ui::Text(c, ckStageTitle(stage))
          .FontSize(12)
          .FontWeight(600)
          .TextColor(cursorHere ? pal.accentText : pal.textMuted)
          .SingleLine();
      ui::Text(c, itoa(count)).FontSize(12).TextColor(pal.textFaint).FontFeatures("tnum").SingleLine();
      ui::Spacer(c);
      c.Key("add");
      ui::Element add = ui::ButtonBase(c).Size(20, 20).Radius(4).Center().Label(loc::CockpitAddCard());
      if (add.Hovered()) add.Background(pal.rowHover);
      pointerTooltip(c, add, "add-tip", loc::CockpitAddCard());
      add.Children([&] { ui::Icon(c, plusIcon()).Size(12, 12).TextColor(pal.textMuted); });
      adding = add.Clicked();
    });
    // The add button sits inside the header, so it is tested first: adding a card to Done must not
    // fold it too.
    if (adding) {
      c.Invalidate();
      // One index serves the whole board, so opening the box here closes it elsewhere, and the
      // draft starts empty each time.
      b.adding = index;
      b.draft.clear();
    } else if (head.Clicked()) {
      headerClick();
    }
    if (b.adding == index) boardAddBox(c, pal, b);
    if (!folded) {
      c.Key("cards");
      ui::Scroll(c).Grow(1).MinHeight(0).Children([&] {
        ui::Column(c).Gap(6).AlignItems(ui::Stretch).Children([&] {
          for (const TaskRow& t : b.column(stage)) boardCard(c, pal, b, t);
        });
      });
    }
  });
}

// Restyles the column element it is given, so the width and drop target set by boardColumn stay in
// force. The caller handles the click.
void App::boardRail(ui::Context& c, const palette& pal, ckBoard& b, ui::Element col, int index,
                    std::string_view stage, int count) {
  (void)b;
  (void)index;
  const std::string title = ckStageTitle(stage);
  col.Padding(8, 0).AlignItems(ui::Center).Gap(10).Cursor(handCursor);
  pointerTooltip(c, col, "rail-tip", title + " " + itoa(count));
  const float x = natural(c, title, 12, 600) + 2;
  col.Children([&] {
    ui::Text(c, itoa(count)).FontSize(12).TextColor(pal.textMuted).FontFeatures("tnum").Padding(2, 0).SingleLine();
    c.Key("title");
    // The box has the title's size after turning, 20 wide and x high, while the text is laid out x
    // wide and 20 high about the same centre. With x = 40, Left is -10 and Top is 10, so the
    // text's centre is (10, 20), that of the box, and a quarter turn fills it.
    ui::Box(c).Width(20).Height(x).Shrink(0).Children([&] {
      // Turned by the painter: the title reads downwards along the rail.
      ui::Text(c, title)
          .FontSize(12)
          .FontWeight(600)
          .TextColor(pal.textMuted)
          .SingleLine()
          .Absolute()
          .Left((20 - x) / 2)
          .Top((x - 20) / 2)
          .Width(x)
          .Height(20)
          .Rotate(90);
    });
  });
}

void App::boardCard(ui::Context& c, const palette& pal, ckBoard& b, const TaskRow& t) {
  const bool selected = t.ID == b.sel;
  // Session and id together keep equal ids in different sessions from sharing element state.
  c.Key(t.Session + "/" + t.ID);
  ui::Element card = ui::Column(c).Gap(6).Padding(9, 10).Radius(8).Background(pal.card).Cursor(handCursor);
  // Only the selected card can be dragged; it carries its id.
  if (selected) card.Drag(t.ID);
  if (card.Dragging()) card.Opacity(0.4f);
  ui::Color border = pal.divider;
  if (selected) border = pal.accent;
  else if (card.Hovered()) border = pal.divider.Mix(pal.text, 0.2f);
  card.Border(1, border);
  // The ring shows that keys act on this card, so it needs both the board's focus and keys not
  // owned elsewhere. It is painted over the card and takes no room in the layout.
  if (selected && b.focus.FocusWithin(c) && !keysOwned()) {
    card.DrawOver([ring = pal.accent](ui::Painter& p, ui::Rect r) {
      p.Stroke(ui::Rect{r.X + 1, r.Y + 1, r.W - 2, r.H - 2}, ring, 8, 2);
    });
  }
  // A press already selects, which makes the card draggable from the next frame. Testing for not
  // selected keeps a held press from invalidating again and again.
  if ((card.Pressed() || card.Clicked()) && !selected) {
    b.sel = t.ID;
    b.focus.Focus();
    c.Invalidate();
  }
  if (card.DoubleClicked()) {
    // The row is copied because t is a reference and the queued call runs after this loop.
    const TaskRow copy = t;
    defer_([this, copy] { goToHolder(copy); });
  }
  ui::ContextMenu(card, [this, t](ui::Menu& m) { boardCardMenu(m, t); });
  const base::WallTime now = clock().WallNow();
  card.Children([&] {
    ui::Text(c, t.Title).FontSize(13).LineHeight(1.35f).TextColor(pal.text).MaxLines(2).Ellipsis("…");
    ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
      // Blocked wins over a holder, so a card that has both shows only that it is blocked.
      if (t.Blocked) {
        ui::Text(c, loc::CockpitBlocked()).FontSize(12).FontWeight(600).TextColor(pal.dangerText).SingleLine();
      } else if (t.Holder) {
        const auto [st, unread] = boardHolderIcon(t.Holder->State);
        statusIconP(c, pal, st, unread, -1, 11).Shrink(0);
        ui::Text(c, boardHolderName(*t.Holder))
            .FontSize(12)
            .TextColor(pal.textMuted)
            .SingleLine()
            .Ellipsis("…")
            .Shrink(1)
            .MinWidth(0);
      } else {
        ui::Text(c, loc::CockpitFree()).FontSize(12).TextColor(pal.textFaint).SingleLine();
      }
      ui::Spacer(c);
      ui::Text(c, t.ID).FontSize(11).TextColor(pal.textFaint).FontFeatures("tnum").SingleLine().Shrink(0);
      ui::Text(c, ago(t.StageAt / 1000000, now)).FontSize(11).TextColor(pal.textFaint).SingleLine().Shrink(0);
    });
  });
}

}  // namespace dravo::app
