// Selection of static text across elements: drags over paragraphs, copying, keys, scopes and
// scrolling at the edges.

#include "vexa/ui/selection.h"

#include <gtest/gtest.h>

#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/menus.h"

namespace vexa::ui {
namespace {

using testing::fieldWindow;

// Drives the selection through a test window with real pointer events, keys and commands, then
// checks its bounds, the clipboard and the menus. The paragraphs fixture builds one selectable
// column with a text for each string and a focusable button beneath them. Its drag and menuAt
// helpers turn a paragraph and a code point into a position and run frames, so that the layout and
// the editors have caught up before a test looks. Tests that set copy or menu must run a frame
// before relying on them, since the tree reads them while it is built.
Element text(Context& ctx, std::string_view s) {
  node* n = ctx.runtime()->c.newElement(kindText);
  n->ls.text.assign(s);
  return Element::of(n);
}

Element column(Context& ctx) { return Element::of(ctx.runtime()->c.newElement(kindBox)).Column(); }

// The window's callback captures this, so a fixture must stay where it was made. The window is
// declared last because the callback reads the members above it, which are thus set up first.
struct paragraphs {
  std::vector<std::string> texts;
  std::vector<uint64_t> ids;
  uint64_t scope = 0, button = 0;
  bool scrolls = false;
  std::function<transfer::Data(const std::vector<SelectedText>&)> copy;
  std::function<void(Menu&)> menu;  // the scope's own context menu
  fieldWindow w{[this](Context& ctx) {
    // The callback runs again for later builds, and without this the ids would pile up.
    ids.clear();
    Element box = column(ctx).Selectable();
    if (scrolls) {
      box.Height(100);
      box.resolve()->flags |= flagScrollY;
    }
    if (copy) box.CopyData(copy);
    if (menu) ContextMenu(box, menu);
    scope = box.ID();
    box.Children([&] {
      for (const std::string& t : texts) ids.push_back(text(ctx, t).ID());
      button = column(ctx).Focusable().Children([&] { text(ctx, "button"); }).ID();
    });
  }};
  explicit paragraphs(std::vector<std::string> t, bool scroll = false) : texts(std::move(t)), scrolls(scroll) {
    // The first frame fills ids and lays the texts out, which at needs to find a position.
    w.frame();
  }
  // A point inside paragraph i at code point at (10 points each).
  std::pair<float, float> at(size_t i, int rune) {
    state* st = w.st(ids[i]);
    // One point past the boundary, so the hit falls to the code point asked for: code point 2 is
    // at x + 21. Five points down stays in the first line.
    return {st->x + static_cast<float>(rune) * 10 + 1, st->y + 5};
  }
  void drag(size_t i0, int a0, size_t i1, int a1, int clicks = 1) {
    auto [x0, y0] = at(i0, a0);
    auto [x1, y1] = at(i1, a1);
    w.pointer(surface::PointerMove, x0, y0);
    // A multiple click is made of an ordinary click followed by a press that carries the full
    // count.
    if (clicks > 1) w.click(x0, y0);
    w.pointer(surface::PointerDown, x0, y0, clicks);
    w.frame();
    w.pointer(surface::PointerMove, x1, y1, clicks);
    w.frame();
    w.pointer(surface::PointerUp, x1, y1, clicks);
    w.frame();
  }
  // A secondary press and release in paragraph i, then a frame.
  void menuAt(size_t i, int rune) {
    auto [x, y] = at(i, rune);
    platform::SurfaceEvent ev;
    ev.X = x;
    ev.Y = y;
    ev.Button = 1;
    ev.Clicks = 1;
    for (int kind : {surface::PointerDown, surface::PointerUp}) {
      ev.Kind = kind;
      w.send(ev);
    }
    w.frame();
  }
};

// Reduces a menu to label and enabled pairs, with "-" for a separator, so it can be compared in
// one step.
std::vector<std::pair<std::string, bool>> items(const platform::Menu& m) {
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& it : m.Items) out.emplace_back(it.Type == platform::kSeparator ? "-" : it.Label, it.Enabled);
  return out;
}

TEST(UITextSelection, ADragOverThreeParagraphsCopiesThemJoinedByLineFeeds) {
  paragraphs p({"first one", "second", "third one"});
  p.drag(0, 2, 2, 3);
  p.w.command("copy");
  // The first text gives 2 to 9, the second is whole and the third gives 0 to 3, with a line feed
  // between neighbours but none at the end.
  EXPECT_EQ(p.w.h.clip, "rst one\nsecond\nthi");
  std::vector<SelectedText> segments = selectedTexts(*p.w.rt, p.scope);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0], (SelectedText{p.ids[0], "first one", 2, 9}));
  EXPECT_EQ(segments[2], (SelectedText{p.ids[2], "third one", 0, 3}));

  p.w.key(KeyRight, ModShift);
  p.w.frame();
  p.w.command("copy");
  EXPECT_EQ(p.w.h.clip, "rst one\nsecond\nthir") << "Shift+Right moves the caret end only";
  p.w.key(KeyRight);
  p.w.frame();
  p.w.command("copy");
  EXPECT_EQ(p.w.h.clip, "rst one\nsecond\nthir") << "plain arrows leave the selection alone";
}

TEST(UITextSelection, ShiftRightAtTheEndGoesOnInTheNextParagraph) {
  paragraphs p({"ab", "cd"});
  // Leaves the caret at offset 2, the end of "ab", so the next step right has to cross into "cd".
  p.drag(0, 1, 0, 2);
  p.w.key(KeyRight, ModShift);
  p.w.frame();
  auto b = textSelectionBounds(*p.w.rt);
  ASSERT_TRUE(b && b->some);
  EXPECT_EQ(b->last, (textPoint{p.ids[1], 0}));
}

// Up and Down with Shift, whatever else is held beside it (Cmd aside), move the caret end to the
// line above or below at the same horizontal position, across paragraphs.
TEST(UITextSelection, ShiftUpFromAFirstLineGoesOnInTheParagraphAbove) {
  for (Modifiers m : {Modifiers(ModShift), Modifiers(ModShift | ModAlt), Modifiers(ModShift | ModCtrl)}) {
    paragraphs p({"abcdef", "ghijkl"});
    // Anchor 3 and caret 4 in a one-line paragraph: Up leaves its layout, and the column of code
    // point 4 is looked up in the paragraph above.
    p.drag(1, 3, 1, 4);
    p.w.key(KeyUp, m);
    p.w.frame();
    auto b = textSelectionBounds(*p.w.rt);
    ASSERT_TRUE(b && b->some) << int(m);
    EXPECT_EQ(b->first, (textPoint{p.ids[0], 4})) << "modifiers " << int(m);
    EXPECT_EQ(b->last, (textPoint{p.ids[1], 3})) << "the anchor stays, modifiers " << int(m);
  }
}

TEST(UITextSelection, WordDragsKeepTheFirstWord) {
  paragraphs p({"one two three"});
  p.drag(0, 9, 0, 1, 2);  // double-click in "three", drag left into "one"
  auto b = textSelectionBounds(*p.w.rt);
  ASSERT_TRUE(b && b->some);
  // The first word was 8 to 13. Its end became the anchor and the caret went to the start of
  // "one", so the range is 0 to 13.
  EXPECT_EQ(b->first.at, 0);
  EXPECT_EQ(b->last.at, 13);
}

// The end of a line belongs to that line: a triple-click right of it takes that line, and
// Shift+Home there selects back to its start.
TEST(UITextSelection, TheEndOfALineBelongsToIt) {
  paragraphs p({"ab\ncd"});
  p.drag(0, 3, 0, 3, 3);  // right of "ab", where its line feed is
  p.w.command("copy");
  // The line's range is 0 to 2, so the line feed at offset 2 is not copied.
  EXPECT_EQ(p.w.h.clip, "ab");

  p.drag(0, 1, 0, 2);
  p.w.key(KeyHome, ModShift);
  p.w.frame();
  p.w.command("copy");
  EXPECT_EQ(p.w.h.clip, "a") << "the anchor at 1 stays, the caret goes to the line's start";
  editor* ed = editorOf(p.w.st(p.ids[0]));
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->lineEdges(2), (std::pair<int, int>{0, 2}));
  EXPECT_EQ(ed->lineEdges(3), (std::pair<int, int>{3, 5}));
  EXPECT_EQ(ed->lineEdges(5), (std::pair<int, int>{3, 5}));
}

TEST(UITextSelection, APressOnAButtonStartsNoSelection) {
  paragraphs p({"ab"});
  state* b = p.w.st(p.button);
  // The button is focusable, which keeps its label out of the column's scope, and the button
  // itself is not selectable either.
  p.w.click(b->x + 5, b->y + 5);
  p.w.frame();
  EXPECT_EQ(textPartsOf(*p.w.rt).selection.scope, 0u);
}

TEST(UITextSelection, ACopyFunctionGetsTheSegments) {
  std::vector<SelectedText> got;
  paragraphs p({"ab", "cd"});
  p.copy = [&](const std::vector<SelectedText>& segments) {
    got = segments;
    return transfer::Data{};
  };
  // Builds the tree again so that CopyData is called with the function just set.
  p.w.frame();
  p.drag(0, 1, 1, 1);
  p.w.command("copy");
  EXPECT_EQ(got, (std::vector<SelectedText>{{p.ids[0], "ab", 1, 2}, {p.ids[1], "cd", 0, 1}}));
  EXPECT_EQ(p.w.h.clipData.size(), 1u);
}

TEST(UITextSelection, HeldNearTheBottomEdgeTheViewScrollsElevenPointsAFrame) {
  // Thirty lines are far more than the 100-point height holds, so there is room to scroll.
  std::vector<std::string> many(30, "line");
  paragraphs p(many, true);
  state* box = p.w.st(p.scope);
  auto [x, y] = p.at(1, 1);
  p.w.pointer(surface::PointerMove, x, y);
  p.w.pointer(surface::PointerDown, x, y);
  // Ten points above the bottom edge is 22 points into the 32-point band, and half of that is 11 a
  // frame.
  p.w.pointer(surface::PointerMove, x, box->y + box->h - 10);
  p.w.frame();
  EXPECT_FLOAT_EQ(static_cast<float>(box->scrollY), 11);
  // No pointer event comes in between: a held pointer goes on scrolling frame by frame.
  p.w.frame();
  EXPECT_FLOAT_EQ(static_cast<float>(box->scrollY), 22);
  p.w.pointer(surface::PointerUp, x, box->y + box->h - 10);
  p.w.frame();
  EXPECT_FLOAT_EQ(static_cast<float>(box->scrollY), 22) << "released: no more scrolling";
}

TEST(UITextSelection, TheApplicationsCopyFollowsTheScopesSelection) {
  paragraphs p({"ab", "cd", "ef"});
  p.drag(0, 1, 1, 1);
  // Only the focus moves. Copy depends on the scope's selection and not on the focused text, which
  // has no selected part here.
  p.w.focus(p.ids[2]);
  EXPECT_TRUE(p.w.rt->commandEnabled("copy")) << "a text outside the selected part, in its scope";
  EXPECT_TRUE(p.w.rt->commandEnabled("selectAll"));
  EXPECT_FALSE(p.w.rt->commandEnabled("cut"));
  p.menuAt(2, 1);
  EXPECT_FALSE(p.w.rt->commandEnabled("copy")) << "the press outside emptied the selection";
}

}  // namespace
}  // namespace vexa::ui

namespace vexa::ui {
namespace {

TEST(UITextSelection, AContextMenuInsideTheSelectionKeepsItAndCopies) {
  paragraphs p({"first one", "second"});
  p.drag(0, 2, 1, 3);
  // Offset 1 of "second" lies between the ends, offset 2 of the first text and offset 3 of this
  // one.
  p.menuAt(1, 1);
  ASSERT_EQ(p.w.h.menus.size(), 1u);
  using items_t = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(items(p.w.h.menus[0]), (items_t{{"Copy", true}, {"-", true}, {"Select All", true}}));
  auto b = textSelectionBounds(*p.w.rt);
  ASSERT_TRUE(b && b->some) << "a press inside the selection keeps it";
  EXPECT_EQ(b->first, (textPoint{p.ids[0], 2}));
  EXPECT_EQ(p.w.rt->focused, p.ids[1]);
  p.w.h.menuChosen(1);
  p.w.frame();
  EXPECT_EQ(p.w.h.clip, "rst one\nsec") << "Copy copies the whole selection of the scope";

  // Outside the selection: a new, empty one at the press; nothing to copy.
  p.menuAt(0, 1);
  ASSERT_EQ(p.w.h.menus.size(), 2u);
  EXPECT_EQ(items(p.w.h.menus[1]), (items_t{{"Copy", false}, {"-", true}, {"Select All", true}}));
  b = textSelectionBounds(*p.w.rt);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->some);
  EXPECT_EQ(b->first, (textPoint{p.ids[0], 1}));
}

TEST(UITextSelection, TheScopesOwnContextMenuTakesTheRequestOfItsTexts) {
  int built = 0;
  paragraphs p({"ab", "cd"});
  p.menu = [&](Menu& m) {
    built++;
    m.Item("Look Up");
    m.EditItems();
  };
  p.w.frame();
  p.drag(0, 0, 0, 2);
  // The selection covers only "ab", so a press in "cd" replaces it with an empty one, and the Copy
  // item that EditItems adds is disabled.
  p.menuAt(1, 1);
  ASSERT_EQ(p.w.h.menus.size(), 1u);
  using items_t = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(items(p.w.h.menus[0]), (items_t{{"Look Up", true}, {"Copy", false}, {"-", true}, {"Select All", true}}))
      << "the press outside the selection left nothing to copy";
}

}  // namespace
}  // namespace vexa::ui
