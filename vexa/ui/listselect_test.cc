/*
 * Drives a list through simulated clicks, keys, pointer moves and drops, then checks which rows
 * ended up selected, how many change notices came and which reorder calls were made. A test sets
 * the fields of the list state, builds a frame so that the list takes them up, acts, and usually
 * builds another frame before it reads the outcome, because rows and their positions come from the
 * last frame built. Most tests use a window with a multiple selection attached; the others use the
 * plain window, with a single selected index or none.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "vexa/ui/list.h"
#include "vexa/ui/list_test.h"
#include "vexa/ui/state.h"

namespace vexa::ui {
namespace {

using testing::listWindow;

// Adds the distance from 'a' to KeyA, so 'b' gives KeyA + 1. The argument must be a lowercase
// letter, since a capital would give a negative distance.
constexpr Key letter(char c) { return static_cast<Key>(KeyA + (c - 'a')); }

// A list window with a multiple selection attached. The list state points at the window's own sel
// member, so the two must live and stay together: a copied window would still point at the first
// one's selection.
struct selectWindow : listWindow {
  Selection<int> sel;
  selectWindow() { s.Selection = &sel; }
  // Asks about the indexes 0 to n - 1 in turn, so the result is in ascending order whatever order
  // the rows were clicked in, and a selected index at or past n is left out.
  std::vector<int> chosen() {
    std::vector<int> out;
    for (int i = 0; i < n; i++) {
      if (sel.Has(i)) out.push_back(i);
    }
    return out;
  }
  // The centre of the row's box as the last frame laid it out. The row must be built at that
  // moment, because the node is used directly.
  Point mid(int i) {
    node* r = row(i);
    return Point{r->x + r->w / 2, r->y + r->h / 2};
  }
};

TEST(UIListSelect, Gestures) {
  using rows = std::vector<int>;
  struct tc {
    const char* name;
    // before sets the scene and its notices are not counted; act is the part that is measured.
    std::function<void(selectWindow&)> before, act;
    rows want;
    int changes;  // notices during act, -1 unchecked
  };
  const tc cases[] = {
      {"the only selected row clicked again", [](selectWindow& w) { w.clickRow(3); },
       [](selectWindow& w) { w.clickRow(3); }, {3}, 0},
      {"another row replaces the selection", [](selectWindow& w) { w.clickRow(3); },
       [](selectWindow& w) { w.clickRow(5); }, {5}, 1},
      {"Shift-click spans shrink toward the pivot, earlier rows stay",
       [](selectWindow& w) {
         // The Cmd-click makes row 3 the pivot while row 10 stays selected. Shift-click on 7 then
         // spans 3 to 7, and Shift-click on 5 replaces that span with 3 to 5, so 6 and 7 drop out
         // and 10 remains.
         w.clickRow(10);
         w.clickRow(3, ModCmd);
       },
       [](selectWindow& w) {
         w.clickRow(7, ModShift);
         w.clickRow(5, ModShift);
       },
       {3, 4, 5, 10}, 2},
      {"Cmd toggles", [](selectWindow& w) { w.clickRow(3); },
       [](selectWindow& w) {
         // The first toggle adds 5 to 3 and the second removes 3, each with a notice of its own.
         w.clickRow(5, ModCmd);
         w.clickRow(3, ModCmd);
       },
       {5}, 2},
      {"Shift-Down at the end stays", [](selectWindow& w) { w.clickRow(19); },
       [](selectWindow& w) {
         // Row 19 was clicked while it still had rows below it; cutting n to 20 makes it the last
         // one, so Shift-Down has nowhere to extend to and no notice may come.
         w.n = 20;
         w.focus();
         w.key(KeyDown, ModShift);
       },
       {19}, 0},
      {"End and Home skip headers at the ends",
       [](selectWindow& w) {
         // With headers at 0, 1 and 99, End has to settle on 98 and Home on 2.
         w.s.Header = [](int i) { return i == 0 || i == 1 || i == 99; };
         w.frame();
       },
       [](selectWindow& w) {
         w.focus();
         w.key(KeyEnd);
         // Checked in the middle of act because Home replaces this selection, and the table
         // compares just the final one.
         EXPECT_EQ(w.chosen(), rows{98});
         w.key(KeyHome);
       },
       {2}, 2},
      {"Cmd+A selects every non-header row with one notice",
       [](selectWindow& w) {
         w.n = 30;
         // Rows 0, 10 and 20 are headers, which leaves 27 of the 30 rows to select.
         w.s.Header = [](int i) { return i % 10 == 0; };
         w.frame();
       },
       [](selectWindow& w) {
         w.focus();
         w.key(KeyA, ModCmd);
       },
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29}, 1},
      {"a context pick on an unselected row selects it alone", [](selectWindow& w) { w.clickRow(3); },
       [](selectWindow& w) {
         Point p = w.mid(7);
         // Hands the context pick straight to the engine with the row's id and a point inside the
         // row; the frame that follows lets the list act on it.
         w.win.rt.listMenu({w.row(7)->id}, p.X, p.Y);
         w.frame();
       },
       {7}, 1},
      {"a context pick on a selected row keeps the selection",
       [](selectWindow& w) {
         w.clickRow(3);
         w.clickRow(7, ModCmd);
       },
       [](selectWindow& w) {
         Point p = w.mid(7);
         w.win.rt.listMenu({w.row(7)->id}, p.X, p.Y);
         w.frame();
       },
       {3, 7}, 0},
      {"MenuKeepsSelection: a context pick changes nothing",
       [](selectWindow& w) {
         w.s.MenuKeepsSelection = true;
         w.clickRow(3);
       },
       [](selectWindow& w) {
         Point p = w.mid(7);
         w.win.rt.listMenu({w.row(7)->id}, p.X, p.Y);
         w.frame();
       },
       {3}, 0},
  };
  for (const tc& c : cases) {
    selectWindow w;
    w.frame();
    c.before(w);
    w.frame();
    // Taken after the frame that follows before, so that notices caused by the setup do not count
    // toward the case.
    int before = w.changes;
    c.act(w);
    w.frame();
    EXPECT_EQ(w.chosen(), c.want) << c.name;
    if (c.changes >= 0) {
      EXPECT_EQ(w.changes - before, c.changes) << c.name;
    }
  }
}

TEST(UIListSelect, SingleSelectionUpAndDownWithoutACurrentRow) {
  // Each key gets a fresh window, since the first key press already makes a row current.
  for (Key k : {KeyUp, KeyDown}) {
    listWindow w;
    int selected = -1;
    w.s.Selected = &selected;
    w.s.Header = [](int i) { return i == 0; };
    w.frame();
    w.focus();
    w.key(k);
    EXPECT_EQ(selected, 1) << "the first non-header row";
    // With two rows left, row 1 is the last, so Down has no row to move to.
    w.n = 2;
    w.key(KeyDown);
    EXPECT_EQ(selected, 1) << "Down on the last row stays";
  }
}

TEST(UIListSelect, TypeAheadCyclesOneLetterAndMatchesWords) {
  selectWindow w;
  // The labels starting with b, in either case, are at 1, 3, 4 and 5, and just row 5 starts with
  // "bl".
  const std::vector<std::string> labels{"apple", "Banana", "cherry", "bob", "Boat", "blueberry"};
  w.n = static_cast<int>(labels.size());
  w.s.Label = [&](int i) { return labels[static_cast<size_t>(i)]; };
  w.frame();
  w.focus();
  w.key(letter('b'));
  EXPECT_EQ(w.chosen(), std::vector<int>{1});
  // Typed at once after the first b, this steps to the next match; no label starts with "bb", so
  // joining the letters would find nothing.
  w.key(letter('b'));
  EXPECT_EQ(w.chosen(), std::vector<int>{3}) << "b twice: the second row starting with b";
  // Moves the test's clock past the type-ahead pause without sleeping, so the next letter starts a
  // new word.
  w.win.clock.Advance(std::chrono::seconds(2));
  w.key(letter('b'));
  EXPECT_EQ(w.chosen(), std::vector<int>{4}) << "after the pause: the next b from the current row";
  // No time has passed since the last b, so the two letters are matched together as "bl".
  w.key(letter('l'));
  EXPECT_EQ(w.chosen(), std::vector<int>{5}) << "b then l: the first row from the current one with bl";
  w.win.clock.Advance(std::chrono::seconds(2));
  w.key(KeyA);
  EXPECT_EQ(w.chosen(), std::vector<int>{0}) << "wrapping around past the end";
}

// Every common and simple folding of the Unicode data, and a label matched through one.
TEST(UIListSelect, TypeAheadFoldsCaseAsTheUnicodeData) {
  std::ifstream in("/usr/share/unicode/CaseFolding.txt");
  ASSERT_TRUE(in) << "CaseFolding.txt comes with the unicode-data package";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string code, status, mapping;
    std::getline(ls, code, ';');
    std::getline(ls, status, ';');
    std::getline(ls, mapping, ';');
    // The fields are cut at semicolons alone, so the status keeps its leading space. Lines with
    // another status are skipped, among them the full foldings to several characters, which a
    // single char32_t result cannot hold.
    if (status != " C" && status != " S") continue;
    // std::stoul skips leading white space, so the mapping parses with the space still in front of
    // it.
    char32_t from = static_cast<char32_t>(std::stoul(code, nullptr, 16));
    char32_t to = static_cast<char32_t>(std::stoul(mapping, nullptr, 16));
    ASSERT_EQ(foldCase(from), to) << code;
    checked++;
  }
  // Keeps the test from passing when the file was read but hardly a line had the expected form.
  EXPECT_GT(checked, 1000);
  selectWindow w;
  const std::vector<std::string> labels{"plain", "ΣΟΦΊΑ", "Ǆemal"};
  w.n = 3;
  w.s.Label = [&](int i) { return labels[static_cast<size_t>(i)]; };
  w.frame();
  EXPECT_EQ(w.s.frame.typed("σοφ"), 1);
  EXPECT_EQ(w.s.frame.typed("ǆe"), 2) << "the titlecase and lowercase forms fold alike";
}

TEST(UIListSelect, DropsGoByRowHalvesAndASingleRowBelowItselfCallsNothing) {
  selectWindow w;
  std::vector<std::pair<std::vector<int>, int>> calls;
  w.s.Reorder = [&](const std::vector<int>& r, int to) { calls.push_back({r, to}); };
  w.frame();
  w.clickRow(2);
  w.clickRow(4, ModShift);
  // Writes the drop record straight into the list's state, as if a drag had just ended at y, and
  // builds a frame for the list to handle it. The drag value names w.s as its source because the
  // list refuses rows of another list.
  auto drop = [&](std::vector<int> rows, float y) {
    state* st = w.listState();
    dropRecord& d = st->takeDrops();
    d.hasDropped = true;
    d.droppedValue = rowDrag{&w.s, std::move(rows)};
    d.dropX = 50;
    d.dropY = y;
    w.frame();
  };
  node* r8 = w.row(8);
  // Offsets 5 and 15 fall in the upper and lower half of a row 20 high, so the targets are 8 and
  // 9.
  drop({2, 3, 4}, r8->y + 5);
  drop({2, 3, 4}, r8->y + 15);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::pair{std::vector<int>{2, 3, 4}, 8})) << "upper half: before the row";
  EXPECT_EQ(calls[1], (std::pair{std::vector<int>{2, 3, 4}, 9})) << "lower half: after it";
  EXPECT_EQ(w.s.frame.dragged(3), (std::vector<int>{2, 3, 4})) << "a selected row drags the selection";
  EXPECT_EQ(w.s.frame.dragged(7), std::vector<int>{7});
  node* r5 = w.row(5);
  // These drops ask for row 5 to go before 6 and before 5. Both leave it where it is, so the count
  // of calls must stay at two.
  drop({5}, r5->y + 15);
  drop({5}, r5->y + 5);
  EXPECT_EQ(calls.size(), 2u) << "a single row dropped onto its own place";
}

TEST(UIListSelect, DraggingSelectedRowsWithThePointerReorders) {
  selectWindow w;
  std::vector<std::pair<std::vector<int>, int>> calls;
  w.s.Reorder = [&](const std::vector<int>& r, int to) { calls.push_back({r, to}); };
  w.frame();
  w.clickRow(2);
  w.clickRow(4, ModShift);
  Point from = w.mid(3), to = w.mid(8);
  w.win.press(from.X, from.Y);
  w.frame();
  // The pointer travels in steps with a frame after each, so the press can turn into a drag and
  // the list can follow it.
  for (float y : {from.Y + 10, from.Y + 40, to.Y - 5}) {
    w.win.move(from.X, y);
    w.frame();
  }
  ASSERT_TRUE(w.win.rt.drag) << "a row drag is under way";
  EXPECT_EQ(w.row(3)->opacity, 0.4f) << "the dragged row is drawn faded";
  // Five above the middle of row 8 is in its upper half, so the rows go before row 8.
  w.win.release(from.X, to.Y - 5);
  w.frame();
  w.frame();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::pair{std::vector<int>{2, 3, 4}, 8}));
}

TEST(UIListSelect, ExtendToEnterAndTheLeadRing) {
  selectWindow w;
  w.s.Header = [](int i) { return i == 6; };
  w.frame();
  w.clickRow(2);
  // Extends from the clicked row 2 and leaves out header 6, which makes six rows.
  w.s.ExtendTo(8);
  w.frame();
  EXPECT_EQ(w.chosen(), (std::vector<int>{2, 3, 4, 5, 7, 8})) << "headers are never selected";
  // Had the header been accepted as the new end, the span would have shrunk to 2 to 5 and the
  // count below would be four.
  w.s.ExtendTo(6);
  w.s.ExtendTo(5000);
  w.frame();
  EXPECT_EQ(w.chosen().size(), 6u) << "a header or a row outside the list is ignored";
  // Cmd-click takes row 8 out of the selection but leaves it the lead row, the state in which the
  // ring is needed.
  w.clickRow(8, ModCmd);
  EXPECT_NE(w.row(8)->more().paintAfterFn, nullptr) << "the unselected lead row draws its ring through the painter";
  EXPECT_EQ(w.row(7)->more().paintAfterFn, nullptr);
  w.focus();
  w.key(KeyEnter);
  EXPECT_EQ(w.submits, 1);
}

TEST(UIListSelect, AdjacentSelectedRowsFormOneRoundedBlock) {
  selectWindow w;
  w.frame();
  w.clickRow(3);
  w.clickRow(5, ModShift);
  float r = w.win.rt.defaultTheme().Radius;
  // With a zero radius the four patterns below would all be equal and the test would prove
  // nothing.
  ASSERT_GT(r, 0);
  auto radii = [&](int i) {
    const float* p = w.row(i)->radius;
    return std::vector<float>(p, p + 4);
  };
  EXPECT_EQ(radii(3), (std::vector<float>{r, r, 0, 0}));
  EXPECT_EQ(radii(4), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(radii(5), (std::vector<float>{0, 0, r, r}));
  EXPECT_EQ(radii(7), (std::vector<float>{r, r, r, r}));
}

TEST(UIListSelect, DragSelectionFollowsThePointer) {
  // The pointer is pressed on row 5 and then visits the rows of path in order, with a frame after
  // each; want is the selection after release.
  struct tc {
    const char* name;
    std::function<void(selectWindow&)> before;
    Modifiers mods;
    std::vector<int> path;
    std::vector<int> want;
  };
  const tc cases[] = {
      {"5 to 9 and back to 7", [](selectWindow&) {}, 0, {9, 7}, {5, 6, 7}},
      {"Cmd adds the range", [](selectWindow& w) { w.clickRow(1); }, ModCmd, {6}, {1, 5, 6}},
      {"Shift extends from the pivot", [](selectWindow& w) { w.clickRow(2); }, ModShift, {6}, {2, 3, 4, 5, 6}},
  };
  for (const tc& c : cases) {
    selectWindow w;
    w.s.DragSelect = true;
    w.frame();
    c.before(w);
    Point p = w.mid(5);
    w.win.press(p.X, p.Y, 0, 1, c.mods);
    w.frame();
    for (int to : c.path) {
      w.win.move(p.X, w.mid(to).Y, c.mods);
      w.frame();
    }
    // Must be asked before the release, which ends the drag selection.
    EXPECT_TRUE(w.s.DragSelecting()) << c.name;
    w.win.release(p.X, w.mid(c.path.back()).Y, 0, 1, c.mods);
    w.frame();
    w.frame();
    EXPECT_EQ(w.chosen(), c.want) << c.name;
    EXPECT_FALSE(w.s.DragSelecting());
  }
}

TEST(UIListSelect, AutoscrollIsHalfThePointersDepthIntoTheEdgeZone) {
  // By the half-depth rule, 21 at 10 above the list puts the start of the zone 32 inside it, as
  // (10 + 32) / 2 = 21. At 100 above the rule alone would give 66, so the expected 32 is the upper
  // limit of a step.
  for (auto [above, step] : {std::pair{10.0f, 21.0}, std::pair{100.0f, 32.0}}) {
    selectWindow w;
    w.n = 1000;
    w.s.DragSelect = true;
    w.frame();
    w.s.ScrollTo(500);
    w.frame();
    ASSERT_EQ(w.list()->h, 400);
    Point p = w.mid(505);
    w.win.press(p.X, p.Y);
    w.frame();
    // A first move inside the list starts the drag selection before the pointer leaves through the
    // top edge.
    w.win.move(p.X, p.Y - 30);
    w.frame();
    ASSERT_TRUE(w.s.DragSelecting());
    w.win.move(p.X, w.list()->y - above);
    w.frame();
    // One step of the frame loop's autoscroll.
    double y0 = w.listState()->scrollY;
    w.win.rt.listDrag();
    EXPECT_NEAR(y0 - w.listState()->scrollY, step, 1e-3) << above << " above the list";
    if (above < 100) continue;
    // Whole frames far above: the list moves by the step, not to the first row built above it.
    w.win.move(p.X, w.list()->y - 300);
    for (int f = 0; f < 3; f++) {
      y0 = w.listState()->scrollY;
      w.frame();
      EXPECT_NEAR(y0 - w.listState()->scrollY, 32, 1e-3) << "frame " << f;
    }
    EXPECT_EQ(w.chosen().back(), 505) << "the selection still reaches from the row pressed";
  }
}

TEST(UIListRows, AFocusedRowScrolledFarAwayIsStillBuilt) {
  listWindow w;
  w.n = 1000;
  w.frame();
  // Focus is kept by node id, so row 5 has to be built again in later frames for the focus to have
  // an element.
  w.win.rt.focused = w.row(5)->id;
  w.s.ScrollTo(600);
  w.frame();
  w.frame();
  ASSERT_NE(w.row(5), nullptr);
  EXPECT_EQ(w.s.frame.rows.size(), 25u) << "twenty in view, two each side, and the focused one";
}

TEST(UIListRows, DropsFromAnotherListAreRefused) {
  selectWindow w;
  w.s.Reorder = [](const std::vector<int>&, int) {};
  w.frame();
  w.frame();
  ListState other;
  state* st = w.listState();
  const auto& accepts = st->dropsOf().accepts;
  ASSERT_TRUE(accepts);
  // The three values differ in one respect each: this list's state as source, another state with
  // the same rows, and a value that is no rowDrag.
  EXPECT_TRUE(accepts(std::any(rowDrag{&w.s, {1}})));
  EXPECT_FALSE(accepts(std::any(rowDrag{&other, {1}})));
  EXPECT_FALSE(accepts(std::any(7)));
}

TEST(UIListRows, RowDoubleClickedOnlyInsideARow) {
  listWindow w;
  std::vector<bool> inRow;
  // Starts out true so that the check below also fails if the style callback never runs.
  bool outside = true;
  w.content = [&](Context& c, int i) {
    Element e = testing::Flex(c).Height(20);
    if (i == 3) inRow.push_back(e.RowDoubleClicked());
  };
  w.style = [&](Element e) { outside = e.RowDoubleClicked(); };
  w.height = [](int) { return 0.0f; };
  int selected = -1;
  w.s.Selected = &selected;
  w.frame();
  w.clickRow(3, 0, 1);
  // Drops what the builds for the first click recorded, so that front() belongs to the double
  // click.
  inRow.clear();
  w.clickRow(3, 0, 2);
  ASSERT_FALSE(inRow.empty());
  EXPECT_TRUE(inRow.front()) << "double-clicked and under the pointer";
  EXPECT_FALSE(outside) << "outside a row builder";
  EXPECT_EQ(w.submits, 1);
}

}  // namespace
}  // namespace vexa::ui
