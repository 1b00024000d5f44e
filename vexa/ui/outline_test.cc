/*
 * Drives outlines through a test window and checks the flattened rows, the open set and the
 * selection after clicks, keys and accessibility requests. Most tests share a fixture that holds a
 * small tree and rebuilds the outline from it in each pass. Rows exist only once a frame has run,
 * so a test sets the open items, runs a frame, looks up a row by its item and then acts on it.
 * Selections are row numbers while the open set holds items, and the helpers translate between the
 * two.
 */
#include "vexa/ui/outline.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "base/testutil/heap.h"

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Flex;
using testing::Text;

// 1 { 2 { 3, 4 {} }, 5 }, 6: item 4 has an empty list of children, 3, 5 and 6 are leaves.
struct outlineWindow {
  OutlineState<int> s;
  // An item without an entry is a leaf; an entry with an empty list is a branch without children.
  std::map<int, std::vector<int>> tree{{1, {2, 5}}, {2, {3, 4}}, {4, {}}};
  // A row number, not an item, so it means another item once rows above it open or close.
  int selected = -1;
  bool rtl = false;
  // Declared last, so the members its callback reads are constructed before it and destroyed after
  // it.
  testing::window win;
  outlineWindow() : win([this](Context& ctx) { view(ctx); }, 300, 400) { s.List.Selected = &selected; }
  void view(Context& ctx) {
    Flex(ctx).Size(300, 400).Direction(rtl ? RightToLeft : LeftToRight).Children([&] {
      Outline<int>(
          ctx, s, {1, 6},
          [this](const int& i) -> std::optional<std::vector<int>> {
            auto it = tree.find(i);
            if (it == tree.end()) return std::nullopt;
            return it->second;
          },
          [ctx](const int& i) mutable { Text(ctx, std::to_string(i)).Height(20); })
          .Size(300, 400);
    });
  }
  void frame() { win.settle(); }
  std::vector<int> items() {
    std::vector<int> out;
    for (int r = 0; r < s.Rows(); r++) out.push_back(s.Item(r));
    return out;
  }
  // Gives -1 for an item under a closed ancestor; the arrow helper must be asked only for items
  // that have a row.
  int row(int item) {
    for (int r = 0; r < s.Rows(); r++) {
      if (s.Item(r) == item) return r;
    }
    return -1;
  }
  // The arrow box of the row showing item: just before the row's content.
  node* arrow(int item) {
    node* box = s.List.frame.built(row(item))->e->first;
    // The box holds an optional spacer, the arrow and one content element. The loop stops at the
    // last child but one, which is the arrow with or without a spacer.
    node* a = box->first;
    while (a->next && a->next->next) a = a->next;
    return a;
  }
  void clickArrow(int item, Modifiers m = 0) {
    node* a = arrow(item);
    float x = a->x + a->w / 2, y = a->y + a->h / 2;
    win.press(x, y, 0, 1, m);
    win.release(x, y, 0, 1, m);
    frame();
  }
  void key(Key k, Modifiers m = 0) {
    // Focus goes to the element that owns the list, so that the key is routed to the outline.
    win.rt.focused = s.List.frame.ownerID;
    win.key(k, m);
    frame();
  }
};

TEST(UIOutline, OptionClickOpensAndClosesAWholeSubtree) {
  outlineWindow w;
  w.frame();
  EXPECT_EQ(w.items(), (std::vector<int>{1, 6}));
  w.clickArrow(1, ModAlt);
  EXPECT_EQ(w.items(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(w.s.Open.Has(4)) << "an empty list of children is a branch";
  EXPECT_FALSE(w.s.Open.Has(3)) << "leaves never enter the open set";
  EXPECT_TRUE(w.arrow(4)->flags & flagClickable) << "an empty list of children keeps its arrow";
  EXPECT_FALSE(w.arrow(3)->flags & flagClickable) << "a leaf's arrow box stays empty";
  // The branches 1, 2 and 4.
  EXPECT_EQ(w.s.Open.Len(), 3);
  w.clickArrow(1, ModAlt);
  EXPECT_EQ(w.s.Open.Len(), 0);
  w.clickArrow(1);
  EXPECT_EQ(w.items(), (std::vector<int>{1, 2, 5, 6})) << "reopened alone, its child stays closed";
  node* r = w.s.List.frame.built(0)->e;
  EXPECT_EQ(r->rare().level, 1);
  EXPECT_TRUE(r->rare().expandable);
  EXPECT_TRUE(r->rare().expanded);
  EXPECT_EQ(w.s.List.frame.built(1)->e->rare().level, 2);
}

TEST(UIOutline, CollapsingAnAncestorThroughItsArrowSelectsIt) {
  outlineWindow w;
  w.s.Open.Add(1);
  w.s.Open.Add(2);
  w.frame();
  // Item 3 has a row only after the frame above has flattened the tree; with 1 and 2 open it is
  // row 2.
  w.selected = w.row(3);
  w.frame();
  w.clickArrow(1);
  EXPECT_EQ(w.items(), (std::vector<int>{1, 6}));
  // Row 2 leads through its parent, row 1, to the collapsed row 0, which takes the selection.
  // Without that step the number 2 would point past the two rows left.
  EXPECT_EQ(w.selected, 0);
}

TEST(UIOutline, TreeKeys) {
  // The positions and the open lists name items, not rows, so a case reads the same whatever is
  // expanded.
  struct tc {
    const char* name;
    bool rtl;
    std::vector<int> open;
    int at;
    Key key;
    Modifiers mods;
    std::vector<int> wantOpen;
    int wantAt;
  };
  const tc cases[] = {
      {"Right opens a closed branch", false, {}, 1, KeyRight, 0, {1}, 1},
      {"Right on an open node goes to its first child", false, {1}, 1, KeyRight, 0, {1}, 2},
      {"Option+Right on an open node opens every descendant", false, {1}, 1, KeyRight, ModAlt, {1, 2, 4}, 1},
      {"Right on an open empty branch does nothing", false, {1, 2, 4}, 4, KeyRight, 0, {1, 2, 4}, 4},
      {"Left closes an open node", false, {1, 2}, 2, KeyLeft, 0, {1}, 2},
      {"Left on a leaf goes to its parent", false, {1, 2}, 3, KeyLeft, 0, {1, 2}, 2},
      {"Left on a closed root does nothing", false, {}, 1, KeyLeft, 0, {}, 1},
      {"right to left: Left opens", true, {}, 1, KeyLeft, 0, {1}, 1},
      {"right to left: Right closes", true, {1}, 1, KeyRight, 0, {}, 1},
  };
  for (const tc& c : cases) {
    outlineWindow w;
    w.rtl = c.rtl;
    for (int i : c.open) w.s.Open.Add(i);
    w.frame();
    // Turned into a row number after the first frame; the second frame lets the list see the
    // selection.
    w.selected = w.row(c.at);
    w.frame();
    w.key(c.key, c.mods);
    std::vector<int> open;
    // Asked in ascending order, so the result compares directly with the expected lists.
    for (int i : {1, 2, 3, 4, 5, 6}) {
      if (w.s.Open.Has(i)) open.push_back(i);
    }
    EXPECT_EQ(open, c.wantOpen) << c.name;
    // Stops the test before a negative row is used as an index below.
    ASSERT_GE(w.selected, 0) << c.name;
    EXPECT_EQ(w.s.Item(w.selected), c.wantAt) << c.name;
  }
}

TEST(UIOutline, AccessibilityRequestsExpandAndCollapseOnlyOnChange) {
  outlineWindow w;
  w.s.Open.Add(1);
  w.frame();
  auto ask = [&](int item, int8_t req) {
    // Writes the request straight into the row's state, positive to expand and negative to
    // collapse, and runs a single frame so that its passes can be counted.
    w.win.st(w.s.List.frame.built(w.row(item))->e->id)->expandRequest = req;
    w.win.frame();
  };
  ask(1, 1);
  EXPECT_EQ(w.win.passes, 2) << "an expand request on an open node changes nothing but costs a pass";
  EXPECT_TRUE(w.s.Open.Has(1));
  ask(2, 1);
  w.frame();
  EXPECT_TRUE(w.s.Open.Has(2));
  ask(1, -1);
  w.frame();
  EXPECT_EQ(w.items(), (std::vector<int>{1, 6}));
}

TEST(UIOutline, IndentOfZeroIsFourSpacingUnitsALevel) {
  outlineWindow w;
  w.s.Open.Add(1);
  w.s.Open.Add(2);
  w.frame();
  auto spacer = [&](int item) {
    node* box = w.s.List.frame.built(w.row(item))->e->first;
    return box->first;
  };
  // Item 3 is at depth 2 and the spacing is 4, so 4 * 4 * 2 = 32.
  EXPECT_EQ(spacer(3)->w, 32) << "two levels of 16";
  EXPECT_EQ(w.arrow(1), spacer(1)) << "a root has no spacer: its first child is the arrow";
  w.s.Indent = 10;
  w.frame();
  // A set indent is used as it is for each level: 10 * 2.
  EXPECT_EQ(spacer(3)->w, 20);
}

// A root open on two million children: a flattening's rows keep a few words each, and the
// rows built are those in view.
TEST(UIOutline, MillionsOfVisibleRowsHoldAFewWordsEach) {
  OutlineState<int32_t> s;
  std::vector<int32_t> kids(2000000);
  std::iota(kids.begin(), kids.end(), 1);
  int built = 0;
  testing::window win([&](Context& ctx) {
    Outline<int32_t>(
        ctx, s, {0},
        [&](const int32_t& i) -> std::optional<std::vector<int32_t>> {
          if (i == 0) return kids;
          return std::nullopt;
        },
        [ctx, &built](const int32_t& i) mutable {
          built++;
          Text(ctx, std::to_string(i)).Height(20);
        })
        .Size(300, 400);
  }, 300, 400);
  // The first frame shows the root closed, so the window's fixed costs are in the heap figure
  // taken before the root opens.
  win.frame();
  const int64_t before = base::testutil::HeapInUse();
  s.Open.Add(0);
  built = 0;
  win.frame();
  const int64_t held = base::testutil::HeapInUse() - before;
  ASSERT_EQ(s.Rows(), 2000001);
  EXPECT_EQ(s.Item(2000000), 2000000);
  EXPECT_EQ(s.Depth(2000000), 1);
  // The list is 400 points high and the content of a row takes 20, so about twenty rows fit; the
  // limit leaves room for extra rows and repeated passes.
  EXPECT_LT(built, 100) << "only the rows in view are built";
  // A row of a 32-bit item, two ints and a flag takes 16 bytes where int has four. The limit of 24
  // leaves room for the vector's spare capacity: one that doubles ends at 2097152 places, near 17
  // bytes a row.
  EXPECT_LT(held, int64_t{24} * s.Rows()) << held / s.Rows() << " bytes held per row";
}

TEST(UIOutlineDeathTest, ANegativeIndentStops) {
  outlineWindow w;
  // The window was built with a valid indent, so the check first sees the negative one in the
  // frame inside the death assertion.
  w.s.Indent = -1;
  EXPECT_DEATH(w.frame(), "ui: an OutlineState's Indent must not be negative");
}

TEST(UIOutline, StringItemsAndNothingOutsideAFrame) {
  OutlineState<std::string> s;
  std::optional<Context> kept;
  std::string widget;
  uint8_t role = 0;
  auto kids = [](const std::string& i) -> std::optional<std::vector<std::string>> {
    if (i == "a") return std::vector<std::string>{"a1"};
    return std::nullopt;
  };
  testing::window win([&](Context& ctx) {
    // Kept beyond the pass, to call the outline later when no parent element is open.
    kept = ctx;
    Element e = Outline<std::string>(ctx, s, {"a", "b"}, kids, [ctx](const std::string& i) mutable {
      Text(ctx, i).Height(20);
    });
    // Read while the pass runs, when the element just made can still be resolved.
    widget = e.resolve()->widget;
    role = e.resolve()->role;
  });
  s.Open.Add("a");
  win.frame();
  EXPECT_EQ(widget, "Outline");
  EXPECT_EQ(role, roleTree);
  ASSERT_EQ(s.Rows(), 3);
  EXPECT_EQ(s.Item(1), "a1");
  EXPECT_EQ(s.Depth(1), 1);
  // The call returns before it flattens or builds, so the missing row function is not reached.
  EXPECT_FALSE(Outline<std::string>(*kept, s, {"a"}, kids, nullptr).Valid()) << "outside a frame";
}

}  // namespace
}  // namespace vexa::ui
