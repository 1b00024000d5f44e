/*
 * Drives drawn menus through a fake window: input is sent, a frame is run, and then the menu
 * record, the node tree and the delivered choices are checked. Most tests share the menuWindow
 * fixture, whose button opens a menu with a disabled item, a submenu and a shortcut. The last two
 * build their own windows to cover edit commands and context menus. A frame has to follow each
 * input, because the menu reacts while it is being drawn.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vexa/ui/access.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/widget_draw.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::window;

// Depth first, testing a node before its children, so the outermost match wins. A null root gives
// null.
node* findNode(node* n, const std::function<bool(node*)>& pred) {
  if (!n) return nullptr;
  if (pred(n)) return n;
  for (node* c = n->first; c; c = c->next) {
    if (node* f = findNode(c, pred)) return f;
  }
  return nullptr;
}

// Item IDs follow build order, with the submenu's items counted where they are built: Apple 1,
// Banana 2, Berry 3, More 4, Deep 5, Deeper 6, Cherry 7. The numbers the tests expect from hi()
// are these.
class menuWindow {
 public:
  std::vector<std::string> chosen;
  bool rtl = false;
  uint64_t button = 0;
  // Declared after chosen and button, which its build callback writes to; members are initialised
  // in declaration order.
  window win;

  menuWindow()
      : win([this](Context& ctx) {
          Element b = Box(ctx).Size(80, 24).Left(20).Top(30).Focusable();
          button = b.ID();
          PopoverMenuButton(b, [this](Menu& m) {
            for (const char* l : {"Apple", "Banana", "Berry"}) {
              MenuItem it = m.Item(l);
              if (std::string(l) == "Apple") it.Disabled(true);
              // The callback runs both to collect items and to deliver a choice, and Chosen()
              // holds only in the delivering run, so one choice adds one entry.
              if (it.Chosen()) chosen.push_back(l);
            }
            m.Submenu("More", [this](Menu& s) {
              if (s.Item("Deep").Chosen()) chosen.push_back("Deep");
              s.Item("Deeper");
            });
            if (m.Item("Cherry").Shortcut(ModSuper | ModShift, KeyLetter('z')).Chosen()) chosen.push_back("Cherry");
          });
        }) {}

  // Fetched anew on each use, since closing the menu destroys the object.
  drawnMenu* drawn() { return menusOf(win.rt).drawn.get(); }
  // -9 stands for no menu or no such level, which keeps it apart from 0 (no highlight) and -1
  // (first item wanted).
  int hi(size_t level = 0) { return drawn() && level < drawn()->levels.size() ? drawn()->levels[level].hi : -9; }
  size_t levels() { return drawn() ? drawn()->levels.size() : 0; }
  // Matches plain items only; checkbox and radio rows have roles of their own.
  node* row(const std::string& label) {
    return findNode(win.rt.c.root, [&](node* n) { return n->label == label && n->role == widgetRole::menuItem; });
  }
  Point centre(const std::string& label) {
    node* r = row(label);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
    // early return then avoids the null row.
    EXPECT_NE(r, nullptr) << label;
    if (!r) return {};
    return Point{r->st->x + r->st->w / 2, r->st->y + r->st->h / 2};
  }
  void key(Key k, Modifiers m = 0) {
    win.key(k, m);
    win.frame();
  }
  void openByKey() {
    // The first frame has to run before the focus is set, as the build callback fills in button.
    win.frame();
    win.rt.focused = button;
    key(KeyEnter);
  }
};

TEST(UIDrawnMenu, OpenedByKeyTheFirstEnabledItemIsHighlightedAndArrowsWrap) {
  menuWindow w;
  w.openByKey();
  ASSERT_NE(w.drawn(), nullptr);
  EXPECT_EQ(w.hi(), 2) << "Banana: Apple is disabled";
  node* panel = findNode(w.win.rt.c.root, [](node* n) { return n->widget == "PopoverMenu"; });
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(w.win.rt.focused, panel->id) << "the panel takes the keys";
  EXPECT_TRUE(findNode(w.win.rt.c.root, [&](node* n) { return n->id == w.button; })->rare().expanded);
  // The choices are Banana, Berry, More and Cherry, at indexes 0 to 3. End goes to 3, Down
  // computes wrap(4, 4) = 0 and Up computes wrap(-1, 4) = 3.
  w.key(KeyEnd);
  EXPECT_EQ(w.hi(), 7) << "Cherry";
  w.key(KeyDown);
  EXPECT_EQ(w.hi(), 2) << "Down on the last item wraps to the first choice";
  w.key(KeyUp);
  EXPECT_EQ(w.hi(), 7) << "Up on the first wraps to the last";
  w.key(KeyEscape);
  EXPECT_EQ(w.drawn(), nullptr);
  EXPECT_TRUE(w.chosen.empty());
}

// Assistive technology pressing the button works the menu by keys, so it opens as from the
// keyboard, with its first enabled item highlighted.
TEST(UIDrawnMenu, OpenedByAnAccessibilityPressTheFirstEnabledItemIsHighlighted) {
  menuWindow w;
  w.win.frame();
  platform::SurfaceEvent ev;
  ev.Kind = surface::AccessAction;
  ev.ID = w.button;
  ev.Action = doPress;
  w.win.send(ev);
  w.win.frame();
  ASSERT_NE(w.drawn(), nullptr);
  EXPECT_EQ(w.hi(), 2) << "Banana: Apple is disabled";
}

TEST(UIDrawnMenu, OpenedByPointerNothingIsHighlightedUntilThePointerMoves) {
  menuWindow w;
  w.win.frame();
  w.win.click(30, 40);
  w.win.frame();
  ASSERT_NE(w.drawn(), nullptr) << "the press that opened the menu does not close it";
  EXPECT_EQ(w.hi(), 0);
  w.key(KeyUp);
  EXPECT_EQ(w.hi(), 7) << "Up with nothing highlighted goes to the last";

  // Hover counts only once the pointer has left the place where the menu was opened, so the move
  // comes before the click.
  Point berry = w.centre("Berry");
  w.win.move(berry.X, berry.Y);
  w.win.frame();
  EXPECT_EQ(w.hi(), 3);
  w.win.click(berry.X, berry.Y);
  w.win.frame();
  EXPECT_EQ(w.chosen, std::vector<std::string>{"Berry"}) << "delivered in the pass of the click";
  EXPECT_EQ(w.drawn(), nullptr);

  // A second press of the button closes the menu it opened.
  w.win.click(30, 40);
  w.win.frame();
  ASSERT_NE(w.drawn(), nullptr);
  w.win.click(30, 40);
  w.win.frame();
  EXPECT_EQ(w.drawn(), nullptr);

  // A press elsewhere closes it without a choice.
  w.win.click(30, 40);
  w.win.frame();
  w.win.click(390, 290);
  w.win.frame();
  EXPECT_EQ(w.drawn(), nullptr);
  EXPECT_EQ(w.chosen, std::vector<std::string>{"Berry"});
}

TEST(UIDrawnMenu, SubmenusOpenOnHoverAndCloseByKey) {
  menuWindow w;
  w.openByKey();
  Point more = w.centre("More");
  w.win.move(more.X, more.Y);
  w.win.frame();
  EXPECT_EQ(w.levels(), 2u) << "hovering the entry opens its submenu at once";
  EXPECT_EQ(w.hi(0), 4);
  // Opening by hover leaves the submenu without a highlight, unlike opening by key.
  EXPECT_EQ(w.hi(1), 0);
  EXPECT_NE(w.row("Deep"), nullptr);
  // The hover left the focus on the first panel, yet the submenu gets Escape first; had the first
  // panel taken it, the whole menu would have closed.
  w.key(KeyEscape);
  EXPECT_EQ(w.levels(), 1u) << "Escape closes only the submenu";
  w.key(KeyEscape);
  EXPECT_EQ(w.drawn(), nullptr);
}

TEST(UIDrawnMenu, RightToLeftMenusOpenSubmenusWithLeft) {
  menuWindow w;
  w.win.fake.rtl = true;
  w.openByKey();
  // End lands on Cherry and Up steps back to More, the entry with the submenu.
  w.key(KeyEnd);
  w.key(KeyUp);
  EXPECT_EQ(w.hi(), 4) << "More";
  w.key(KeyRight);
  EXPECT_EQ(w.levels(), 1u) << "Right does not open in a right-to-left menu";
  w.key(KeyLeft);
  ASSERT_EQ(w.levels(), 2u);
  EXPECT_EQ(w.hi(1), 5) << "the submenu's first item is highlighted";
  w.key(KeyRight);
  EXPECT_EQ(w.levels(), 1u);
  // Closing the submenu left More highlighted, so Left opens it again with Deep highlighted, ready
  // for Enter.
  w.key(KeyLeft);
  w.key(KeyEnter);
  EXPECT_EQ(w.chosen, std::vector<std::string>{"Deep"});
}

TEST(UIDrawnMenu, TypingSelectsByTheFirstLettersWithinASecond) {
  menuWindow w;
  w.openByKey();
  w.key(KeyUp);  // Cherry
  // From Cherry at index 3 the search starts at wrap(4, 4) = 0, which is Banana.
  w.key(KeyLetter('b'));
  EXPECT_EQ(w.hi(), 2) << "the first b after the current item";
  w.win.clock.Advance(std::chrono::milliseconds(500));
  // The half second keeps the prefix alive, so it is now "be". The search starts at Banana itself,
  // which fails, and moves on to Berry.
  w.key(KeyLetter('e'));
  EXPECT_EQ(w.hi(), 3) << "be: from the current item, Banana no longer matches";
  w.win.clock.Advance(std::chrono::milliseconds(1500));
  // The prefix is "b" again. Starting after Berry, at index 2, it passes More and Cherry and wraps
  // to Banana.
  w.key(KeyLetter('b'));
  EXPECT_EQ(w.hi(), 2) << "after a pause a new search starts after the current item";
}

TEST(UIDrawnMenu, RowsShowShortcutSymbols) {
  menuWindow w;
  w.openByKey();
  node* cherry = w.row("Cherry");
  ASSERT_NE(cherry, nullptr);
  EXPECT_EQ(cherry->description, "⇧⌘Z");
  node* more = w.row("More");
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->rare().expandable);
  // Positions count visible rows of the panel, so disabled Apple is included and the submenu's own
  // items are not: More is 4 of 5.
  EXPECT_EQ(more->rare().setPos, 4);
  EXPECT_EQ(more->rare().setSize, 5);
}

class queueEditor final : public fieldEditor {
 public:
  std::vector<editEvent> queued;
  bool wants(Modifiers, Key) const override { return false; }
  bool hasTextKey() const override { return false; }
  bool textKey(Modifiers, Key) override { return false; }
  void queue(editEvent ev) override { queued.push_back(std::move(ev)); }
  bool readOnly() const override { return false; }
  void press(Modifiers, int, int, float, float) override {}
  void endDrag() override {}
  bool commandOn(std::string_view) const override { return true; }
  void selectAll() override {}
};

TEST(UIDrawnMenu, AnEditItemReachesTheFieldsQueue) {
  uint64_t id = 0;
  window win([&](Context& ctx) {
    Element f = Box(ctx).Size(100, 20).Left(20).Top(20);
    f.resolve()->flags |= flagEditable | flagFocusable;
    id = f.ID();
    PopoverMenu(f, [](Menu& m) { m.EditItems(); });
  });
  win.frame();
  auto ed = std::make_unique<queueEditor>();
  // The raw pointer is taken before ownership moves to the element's state, and is good for as
  // long as that state keeps the editor.
  queueEditor* q = ed.get();
  // Set after the first frame, since id is filled in by the build callback.
  win.st(id)->editor = std::move(ed);
  win.press(30, 25, 1);
  win.frame();
  ASSERT_NE(menusOf(win.rt).drawn, nullptr);
  node* panel = findNode(win.rt.c.root, [](node* n) { return n->widget == "PopoverMenu"; });
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->st->x, 30) << "a context menu hangs from the point it was asked at";
  node* copy = findNode(win.rt.c.root, [](node* n) { return n->label == "Copy" && n->role == widgetRole::menuItem; });
  ASSERT_NE(copy, nullptr);
  win.move(copy->st->x + 2, copy->st->y + 2);
  win.click(copy->st->x + 2, copy->st->y + 2);
  win.frame();
  ASSERT_EQ(q->queued.size(), 1u);
  // Edit items go out as a command to the field instead of through a second run of the build
  // callback.
  EXPECT_EQ(q->queued[0].text, "copy");
}

TEST(UIDrawnMenu, AContextMenuHangsFromThePressAndLinesUpItsMarks) {
  window win([](Context& ctx) {
    PopoverMenu(Box(ctx).Size(200, 100).Left(50).Top(50), [](Menu& m) {
      m.Item("Plain");
      m.Separator();
      m.Item("Ticked").Checked(true);
      m.Item("Last");
    });
  });
  win.frame();
  win.press(70, 80, 1);
  win.release(70, 80, 1);
  win.frame();
  win.frame();
  node* panel = findNode(win.rt.c.root, [](node* n) { return n->role == widgetRole::menu; });
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->st->x, 70);
  EXPECT_EQ(panel->st->y, 80) << "the first panel hangs from the pressed point";
  std::vector<node*> rows;
  for (node* r = panel->first; r; r = r->next) {
    // The separator has no label, which leaves the three item rows.
    if (!r->label.empty()) rows.push_back(r);
  }
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_EQ(rows[i]->rare().setPos, static_cast<int>(i) + 1) << "the separator takes no position";
    EXPECT_EQ(rows[i]->rare().setSize, 3);
    ASSERT_NE(rows[i]->first, nullptr);
    EXPECT_EQ(rows[i]->first->st->w, rows[0]->first->st->w) << "every row has a mark box";
    const drawEntry* mark = drawOf(win.rt, rows[i]->first);
    // Unchecked rows have the box but no draw callback, so just the row at index 1 has something
    // to paint.
    EXPECT_EQ(mark && mark->before, i == 1) << "only the checked item paints a mark";
  }
}

}  // namespace
}  // namespace vexa::ui
