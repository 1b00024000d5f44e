// The developer inspector's core: panel width, frame laps, shortcuts, picking, the snapshot,
// expanding to a node, and the name and number formats.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/loop_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::window;

// Tests the inspector's state and functions without looking at what the panel draws. Two fixtures
// are used: the loop runs whole frames with a clock the test can move, while the bare window lets
// a test call the key, pointer and snapshot functions directly and read their answers. Nearly
// everything is checked through the one inspector record in the engine, so the steps within a test
// build on each other. Where a test edits the element tree by hand, it does so after a frame and
// then takes the snapshot itself. The last tests need little or no tree and compare names and
// formats with fixed texts.
TEST(UIInspector, ThePanelTakesItsWidthFromTheWindow) {
  struct {
    float window, stored, app;
  } cases[] = {
      {500, 0, 250},    // narrow: halved
      {1000, 420, 580},
      {1000, 900, 160},  // the content keeps 160
      {1000, 100, 740},  // at least 260
  };
  for (const auto& c : cases) {
    testing::loop l;
    l.rt->insp.enabled = true;
    l.rt->toggleInspector();
    l.rt->insp.width = c.stored;
    l.h.sz.w = c.window;
    l.rt->runFrame();
    EXPECT_EQ(l.rt->insp.appW, c.app) << c.window << " " << c.stored;
  }
}

// Covers where a frame's times are stored, when an open panel stops asking for frames, and which
// frames are not counted.
TEST(UIInspector, LapsFillARingOfTheLast120Frames) {
  testing::loop l;
  int n = 0;
  // Each frame's build takes as many milliseconds as its number, so the slots tell them apart.
  l.view = [&](Context& ctx) {
    // Only the first pass moves the clock. A frame may run the view more than once, and each
    // further run would add to its time.
    if (ctx.runtime()->pass == 0) l.advance(std::chrono::milliseconds(++n));
  };
  l.rt->insp.enabled = true;
  l.rt->toggleInspector();
  for (int i = 0; i < 130; i++) l.rt->runFrame();
  const inspector& in = l.rt->insp;
  EXPECT_EQ(in.frames, 130u);
  // Frame 130 has index 129, and 129 % 120 = 9. Slot 10 is the next to be overwritten and still
  // holds frame 11.
  EXPECT_EQ(in.history[9][0], std::chrono::milliseconds(130)) << "slot 9 holds the newest";
  EXPECT_EQ(in.history[8][0], std::chrono::milliseconds(129));
  EXPECT_EQ(in.history[10][0], std::chrono::milliseconds(11)) << "the oldest kept";

  // A tree that stops changing costs one more frame, then none.
  l.view = nullptr;
  l.rt->runFrame();
  // The first frame finds the changed tree and asks for one more to show it. The second finds
  // nothing new.
  l.rt->runFrame();
  EXPECT_FALSE(l.rt->animating);
  l.rt->duplicateKey(123, "twice");
  l.rt->runFrame();
  EXPECT_TRUE(l.rt->animating) << "an issue changes the panel";
  l.rt->runFrame();
  EXPECT_FALSE(l.rt->animating);

  // A frame cut short before paint records nothing.
  l.view = [](Context& ctx) { ctx.runtime()->closing = true; };
  l.rt->runFrame();
  // 130 frames, two after the view was removed and two around the issue make 134. The one just cut
  // short is missing from the count.
  EXPECT_EQ(l.rt->insp.frames, 134u);
}

// Calls the key function directly for its answer, which tells whether the key was taken or goes on
// to the application.
TEST(UIInspector, ShortcutsNeedDevToolsAndExactModifiers) {
  window win([](Context& ctx) { testing::Box(ctx); });
  installInspector(win.rt);
  inspector& in = win.rt.insp;

  // Without dev tools the keys reach the app.
  EXPECT_FALSE(inspectKey(win.rt, 0, KeyF12));
  EXPECT_FALSE(inspectKey(win.rt, ModSuper | ModShift, KeyLetter('c')));
  win.key(KeyF12);
  win.frame();
  EXPECT_FALSE(in.open);

  in.enabled = true;
  // The order matters. The refused keys come first and must change nothing, then the two accepted
  // ones open the panel and close it again, which the check after the loop relies on.
  struct {
    Modifiers mods;
    Key key;
    bool taken;
  } keys[] = {
      {ModShift, KeyF12, false},
      {ModSuper, KeyLetter('i'), false},
      {ModSuper | ModAlt | ModShift, KeyLetter('i'), false},
      {0, KeyEscape, false},  // not picking
      {ModSuper, KeyLetter('c'), false},
      {ModSuper | ModAlt, KeyLetter('i'), true},
      {0, KeyF12, true},
  };
  for (const auto& k : keys) {
    EXPECT_EQ(inspectKey(win.rt, k.mods, k.key), k.taken) << int(k.mods) << " " << int(k.key);
  }
  EXPECT_FALSE(in.open) << "opened and closed again";
  win.key(KeyF12);
  win.frame();
  EXPECT_TRUE(in.open) << "through the engine's key path";
  win.key(KeyF12);
  win.frame();

  // Super+Shift+C opens in picking mode on the Elements tab; again leaves picking, stays open.
  in.tab = 2;
  // Starts from another tab, so the change to tab 0 can be seen.
  EXPECT_TRUE(inspectKey(win.rt, ModSuper | ModShift, KeyLetter('c')));
  EXPECT_TRUE(in.open);
  EXPECT_TRUE(in.picking);
  EXPECT_EQ(in.tab, 0);
  EXPECT_TRUE(inspectKey(win.rt, ModSuper | ModShift, KeyLetter('c')));
  EXPECT_TRUE(in.open);
  EXPECT_FALSE(in.picking);

  // Escape ends picking, with or without dev tools.
  in.picking = true;
  // A hovered element that must be forgotten along with the picking, or its highlight would
  // outlast it.
  in.hovered = 7;
  in.enabled = false;
  EXPECT_TRUE(inspectKey(win.rt, 0, KeyEscape));
  EXPECT_FALSE(in.picking);
  EXPECT_EQ(in.hovered, 0u);
}

// Follows the pointer through picking: hover, press, and the release that belongs to the press.
// Each answer says whether the event was kept from the application.
TEST(UIInspector, PickingSelectsWhatIsPressedAndSwallowsTheRelease) {
  uint64_t box = 0;
  window win([&](Context& ctx) {
    Element b = testing::Box(ctx);
    box = b.ID();
  }, 400, 300);
  installInspector(win.rt);
  inspector& in = win.rt.insp;
  in.enabled = in.open = true;
  // Splits the 400-wide window in half, so x = 50 is over the application and x = 250 over the
  // panel.
  in.appW = 200;
  win.frame();

  // Not picking: the pointer is the app's.
  EXPECT_FALSE(inspectPointer(win.rt, surface::PointerDown, 50, 50));

  in.picking = true;
  win.move(50, 50);
  EXPECT_EQ(in.hovered, box);
  EXPECT_FALSE(inspectPointer(win.rt, surface::PointerDown, 250, 50)) << "over the panel";
  EXPECT_TRUE(in.picking);

  // Scrolled away from the top beforehand, to show that a new selection starts its details at the
  // top again.
  in.sideScroll.Y = 30;
  win.press(50, 50);
  EXPECT_EQ(in.selected, box);
  EXPECT_TRUE(in.reveal);
  EXPECT_FALSE(in.picking);
  EXPECT_EQ(in.hovered, 0u);
  // The largest float stands for the far end of the breadcrumbs, where the selected element is, as
  // they start at the root.
  EXPECT_EQ(in.crumbs.X, std::numeric_limits<float>::max());
  EXPECT_EQ(in.sideScroll.Y, 0);
  EXPECT_TRUE(in.swallow);
  // The release is over the panel this time. It is still taken, since the application never saw
  // the press it belongs to.
  EXPECT_TRUE(inspectPointer(win.rt, surface::PointerUp, 300, 10)) << "swallowed wherever it happens";
  EXPECT_FALSE(in.swallow);
  // Only one release is swallowed, and the next one is the application's again.
  EXPECT_FALSE(inspectPointer(win.rt, surface::PointerUp, 50, 50));

  // A press on nothing ends picking, keeps the selection and swallows its release.
  in.picking = true;
  in.reveal = false;
  // The point is outside the window, so there is no element to select.
  EXPECT_TRUE(inspectPointer(win.rt, surface::PointerDown, -5, -5));
  EXPECT_FALSE(in.picking);
  EXPECT_EQ(in.selected, box);
  EXPECT_FALSE(in.reveal);
  EXPECT_TRUE(in.swallow);
  EXPECT_TRUE(inspectPointer(win.rt, surface::PointerUp, -5, -5));
}

// Builds a small tree and then changes ids in it by hand, to reach cases an ordinary view does not
// give.
TEST(UIInspector, TheSnapshotListsTheTreeButNotThePanel) {
  node *a = nullptr, *b = nullptr, *deep = nullptr, *panel = nullptr, *keyed = nullptr, *given = nullptr;
  window win([&](Context& ctx) {
    context& c = ctx.runtime()->c;
    a = c.newElement(kindBox);
    a->Children([&] {
      keyed = c.newElement(kindText);
      keyed->ls.text = "hi";
      keyed->Key("late");
      // This key is set before its element exists, unlike the one above, which is set on the
      // element. Only the latter leaves its text for the tree to show.
      ctx.Key("early");
      given = c.newElement(kindBox);
    });
    b = c.newElement(kindBox);
    b->Children([&] { deep = c.newElement(kindBox); });
    panel = c.newElement(kindBox);
  });
  installInspector(win.rt);
  inspector& in = win.rt.insp;
  in.enabled = true;
  win.rt.toggleInspector();
  win.frame();
  // Two elements sharing an id, as a duplicate key gives; the panel by id, and deeper down.
  b->id = a->id;
  // The panel is left out where it stands directly under the root. The same id on a deeper element
  // must not hide that one.
  in.panel = panel->id;
  deep->id = panel->id;
  in.selected = keyed->id;
  in.hovered = given->id;
  inspectSnapshot(win.rt, win.rt.c.root);

  ASSERT_EQ(in.nodes.size(), 6u) << "root, a, keyed, given, b, deep";
  EXPECT_EQ(in.elements, 6);
  EXPECT_EQ(in.nodes[0].name, "Root");
  EXPECT_EQ(in.nodes[0].parent, -1);
  EXPECT_TRUE(in.nodes[0].kids);
  EXPECT_EQ(in.nodes[2].keyText, "late");
  EXPECT_EQ(in.nodes[2].text, "hi");
  EXPECT_EQ(in.nodes[2].depth, 2);
  // The parent is a position in the same list, so it always comes before its children. The root
  // has -1.
  EXPECT_EQ(in.nodes[2].parent, 1);
  EXPECT_EQ(in.nodes[3].keyText, "") << "keyed through the context before it was made";
  EXPECT_FALSE(in.nodes[3].kids);
  EXPECT_EQ(in.nodes[1].key, a->id);
  EXPECT_EQ(in.nodes[4].id, a->id);
  // The first element with an id uses it as its key. The second has its position, 4, mixed in, so
  // that the two can be opened and closed separately.
  EXPECT_EQ(in.nodes[4].key, inspMix(a->id, 4));
  EXPECT_EQ(in.nodes[5].id, panel->id) << "a panel id deeper down is listed";
  EXPECT_EQ(in.selElem, keyed);
  EXPECT_EQ(in.hoverElem, given);
  EXPECT_EQ(in.sel.name, "Text");
  EXPECT_TRUE(win.rt.animating) << "the panel has not shown this sum yet";

  // The same tree gives the same sum; once shown, no frame is asked for.
  uint64_t sum = in.sum;
  // Plays the part of the panel, which notes the sum it has shown.
  in.shown = sum;
  win.rt.animating = false;
  inspectSnapshot(win.rt, win.rt.c.root);
  EXPECT_EQ(in.sum, sum);
  EXPECT_FALSE(win.rt.animating);
  // A change of one point in the width is enough to change the sum, so the sum covers sizes and
  // not only the shape of the tree.
  keyed->w += 1;
  inspectSnapshot(win.rt, win.rt.c.root);
  EXPECT_NE(in.sum, sum);
}

// A single chain of boxes, so each node's position in the list is also its depth.
TEST(UIInspector, ExpandingToANodeOpensItsCollapsedAncestors) {
  window win([](Context& ctx) {
    context& c = ctx.runtime()->c;
    node* n = c.newElement(kindBox);
    n->Children([&] {
      c.newElement(kindBox)->Children([&] {
        c.newElement(kindBox)->Children([&] { c.newElement(kindBox)->Children([&] { c.newElement(kindBox); }); });
      });
    });
  });
  inspector& in = win.rt.insp;
  in.enabled = true;
  win.rt.toggleInspector();
  win.frame();
  inspectSnapshot(win.rt, win.rt.c.root);
  ASSERT_EQ(in.nodes.size(), 6u);
  EXPECT_TRUE(inspExpanded(win.rt, in.nodes[2]));
  EXPECT_FALSE(inspExpanded(win.rt, in.nodes[3])) << "collapsed from depth 3";
  // Nodes 3 and 4 are the collapsed ancestors of node 5. The result tells whether anything had to
  // be opened, so a second call gives false, as does an id that is not in the tree.
  EXPECT_TRUE(expandTo(win.rt, in.nodes[5].id));
  EXPECT_TRUE(inspExpanded(win.rt, in.nodes[3]));
  EXPECT_TRUE(inspExpanded(win.rt, in.nodes[4]));
  EXPECT_FALSE(expandTo(win.rt, in.nodes[5].id)) << "nothing left to open";
  EXPECT_FALSE(expandTo(win.rt, 12345));
}

TEST(UIInspector, ClosingDropsTheSnapshotAndKeepsTheChoices) {
  window win([](Context& ctx) { testing::Box(ctx); });
  inspector& in = win.rt.insp;
  in.enabled = true;
  win.rt.toggleInspector();
  win.frame();
  inspectSnapshot(win.rt, win.rt.c.root);
  // No element has this id. The selection is kept as a mere number and does not depend on the
  // tree.
  in.selected = 9;
  in.picking = true;
  in.width = 500;
  win.rt.toggleInspector();
  EXPECT_FALSE(in.open);
  EXPECT_TRUE(in.nodes.empty());
  // A capacity of zero means the memory was given back. Clearing the list alone would keep it.
  EXPECT_EQ(in.nodes.capacity(), 0u);
  EXPECT_FALSE(in.picking);
  EXPECT_EQ(in.selected, 9u);
  EXPECT_EQ(in.width, 500);
}

TEST(UIInspector, NamesAndNumberFormats) {
  struct {
    // The limit counts characters and not bytes: "äöüß" is 8 bytes in UTF-8 and is cut to two
    // letters. A line break ends the text even below the limit, and a text of exactly the limit
    // gets no ellipsis.
    std::string in;
    size_t n;
    std::string want;
  } clips[] = {
      {"abc\ndef", 10, "abc…"}, {"abcdef", 3, "abc…"}, {"abc", 3, "abc"}, {"äöüß", 2, "äö…"}, {"", 0, ""},
  };
  for (const auto& c : clips) EXPECT_EQ(clip(c.in, c.n), c.want) << c.in;

  EXPECT_EQ(num(3), "3");
  EXPECT_EQ(num(-3), "-3");
  EXPECT_EQ(num(12.5f), "12.5");
  // Not a whole number, so it keeps its one decimal even though that rounds to zero.
  EXPECT_EQ(num(0.04f), "0.0");
  // Whole values beyond every integer type, as a huge width or position is.
  EXPECT_EQ(num(1e20f), "100000002004087734272");
  // These are the exact values of the nearest floats. They exceed 64 bits, so the format cannot go
  // through a conversion to an integer.
  EXPECT_EQ(num(-1e20f), "-100000002004087734272");
  EXPECT_EQ(num(-0.0f), "0");
  EXPECT_EQ(dec(1.5, 3), "1.5");
  EXPECT_EQ(dec(2, 3), "2");
  EXPECT_EQ(dec(0.5, 3), "0.5");
  // Trailing zeros go only after a decimal point, so 10 must not become 1.
  EXPECT_EQ(dec(10, 0), "10");

  EXPECT_EQ(colorText(Color{255, 0, 0, 255}), "#ff0000");
  // The alpha is added only when it is not 255, and 128 is 80 in hexadecimal.
  EXPECT_EQ(colorText(Color{255, 0, 0, 128}), "#ff000080");
  Color wide{255, 0, 0, 255};
  wide.wide[0] = 8192;  // extended-range pure red
  EXPECT_EQ(colorText(wide), "oklch(0.628 0.258 29.2)");
  wide.A = 128;
  // 128 / 255 is 0.502, shown as 0.5.
  EXPECT_EQ(colorText(wide), "oklch(0.628 0.258 29.2 / 0.5)");

  EXPECT_EQ(roleName(4), "Button");
  EXPECT_EQ(roleName(45), "Heading");
  // Numbers without a name give an empty text, both between named ones and past the last.
  EXPECT_EQ(roleName(12), "");
  EXPECT_EQ(roleName(46), "");
  EXPECT_EQ(roleName(3), "");
}

// Each element differs from a plain box or text in one respect, so each name can be traced to one
// cause.
TEST(UIInspector, ElementNamesFollowWidgetRoleAndKind) {
  node *widget = nullptr, *role = nullptr, *button = nullptr, *rich = nullptr, *grid = nullptr, *scroll = nullptr,
       *row = nullptr, *col = nullptr;
  window win([&](Context& ctx) {
    context& c = ctx.runtime()->c;
    widget = c.newElement(kindBox);
    widget->widget = "List";
    role = c.newElement(kindBox);
    role->role = 20;
    button = c.newElement(kindBox);
    button->flags |= flagClickable | flagFocusable;
    rich = c.newElement(kindText);
    // One run is enough, even an empty one, to make the text a rich one.
    rich->spans.push_back(Span{});
    grid = c.newElement(kindBox);
    grid->ls.grid = true;
    scroll = c.newElement(kindBox);
    scroll->flags |= flagScrollY;
    row = c.newElement(kindBox);
    row->ls.row = true;
    // Nothing is set here, which shows the name a box falls back to.
    col = c.newElement(kindBox);
  });
  win.frame();
  EXPECT_EQ(elementName(widget), "List");
  EXPECT_EQ(elementName(role), "Tab");
  EXPECT_EQ(elementName(button), "Button");
  EXPECT_EQ(elementName(rich), "RichText");
  EXPECT_EQ(elementName(grid), "Grid");
  EXPECT_EQ(elementName(scroll), "Scroll");
  EXPECT_EQ(elementName(row), "Row");
  EXPECT_EQ(elementName(col), "Column");
  EXPECT_EQ(elementName(win.rt.c.root), "Root");
  // The button never had a role set. It follows from being clickable and focusable, while the
  // plain box gets none.
  EXPECT_EQ(accessibleRole(button), std::make_pair(std::string("button"), true));
  EXPECT_EQ(accessibleRole(col), std::make_pair(std::string("none"), false));
}

}  // namespace
}  // namespace vexa::ui
