/*
 * Builds small trees in a test window, runs whole frames and compares what the commit left in the
 * engine: hit list, focus order, groups, labels, cursors, clips and ink. Where a check needs an
 * element, the builder lambda writes its id into a captured local, which holds a usable value only
 * after frame() has run. Ids carry over between frames, so a test can change a captured flag, run
 * another frame and look at the same element again. Pointer moves go through the window, and its
 * fake host records the cursors sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::roleRadio;
using testing::Text;
using testing::window;

// The front of the chain is the element an event at this point reaches first; 0 means that nothing
// was hit.
uint64_t topmost(window& win, float x, float y) {
  std::vector<uint64_t> chain;
  win.rt.appendHitChain(chain, x, y);
  return chain.empty() ? 0 : chain.front();
}

TEST(UICommit, OutOfFlowChildrenAreAboveTheirSiblings) {
  uint64_t popup = 0, sibling = 0;
  window win([&](Context& ctx) {
    Box(ctx).Size(200, 200).Children([&] {
      popup = Flex(ctx).Absolute().Size(100, 100).ID();  // declared first
      sibling = Flex(ctx).Size(150, 150).ID();
    });
  });
  win.frame();
  // (50, 50) lies in both boxes, so the popup has to win there although it was declared first.
  // (120, 120) is past the popup's 100 but within the sibling's 150.
  EXPECT_EQ(topmost(win, 50, 50), popup);
  EXPECT_EQ(topmost(win, 120, 120), sibling);
  // Index in the hit list, where a later entry lies above an earlier one.
  auto at = [&](uint64_t id) {
    return std::find_if(win.rt.hits.begin(), win.rt.hits.end(), [&](const hit& h) { return h.st->id == id; }) -
           win.rt.hits.begin();
  };
  EXPECT_GT(at(popup), at(sibling)) << "committed after the in-flow children";
}

TEST(UICommit, HiddenDisabledAndGroups) {
  bool hide = false;
  uint64_t hidden = 0, inner = 0, disabledChild = 0, radios[3] = {};
  window win([&](Context& ctx) {
    hidden = Box(ctx).Size(50, 50).Focusable().Hidden(hide).ID();
    Box(ctx).Top(60).Size(100, 40).Disabled(true).Children([&] {
      disabledChild = Flex(ctx).Size(50, 20).Focusable().ID();
      inner = Flex(ctx).Size(50, 20).ID();
    });
    Box(ctx).Top(120).Size(100, 100).FocusGroup(Vertical).Children([&] {
      for (int i = 0; i < 3; i++) {
        Element r = Flex(ctx).Size(50, 20).Focusable();
        r.resolve()->role = roleRadio;
        // Commit counts only the value 2 as checked. Radios 1 and 2 both carry it, and the group
        // keeps the first it meets.
        r.resolve()->checked = i == 0 ? 1 : 2;
        radios[i] = r.ID();
      }
    });
  });
  win.frame();
  // Focus is set by hand once the first frame has supplied the id; hiding the element in the
  // second frame must then clear it.
  win.rt.focused = hidden;
  hide = true;
  win.frame();
  EXPECT_NE(win.st(hidden), nullptr) << "a hidden element still commits; its state survives";
  EXPECT_EQ(win.rt.focused, 0u) << "and loses focus";
  EXPECT_TRUE(std::none_of(win.rt.hits.begin(), win.rt.hits.end(), [&](const hit& h) { return h.st->id == hidden; }));
  // The child sets no disabled flag itself: commit visits the parent first and passes the flag
  // down through the retained state.
  EXPECT_TRUE(win.st(inner)->disabled()) << "inside a disabled parent";
  EXPECT_EQ(std::count(win.rt.focusOrder.begin(), win.rt.focusOrder.end(), disabledChild), 0);
  // The group is looked up by the id of the element that declared FocusGroup, which is the radios'
  // parent.
  const groupInfo* g = win.rt.groups.find(win.st(radios[0])->parent);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->checked, radios[1]) << "the first checked radio in commit order";
}

TEST(UICommit, CursorsFollowTheHoveredElements) {
  uint64_t field = 0;
  window w2([&](Context& ctx) {
    Box(ctx).Size(300, 100).Cursor(4).Children([&] {
      // Flags are set on the node while the tree is being built, because commit copies them into
      // the retained state later in the same frame.
      Flex(ctx).Size(50, 50).resolve()->flags |= flagClickable;
      Element f = Box(ctx).Left(100).Size(50, 50);
      f.resolve()->flags |= flagEditable;
      field = f.ID();
    });
  });
  w2.frame();
  // The retained cursor is the value plus one, leaving 0 for "none set": 3 here is sent to the
  // host as 2.
  EXPECT_EQ(w2.st(field)->cursor, 3) << "a text field shows the I-beam";
  w2.move(120, 10);
  w2.frame();
  EXPECT_EQ(w2.fake.cursors, (std::vector<Cursor>{2}));
  w2.move(10, 10);
  w2.frame();
  EXPECT_EQ(w2.fake.cursors.back(), 0) << "a clickable element without a cursor hides its ancestors'";
  w2.move(250, 10);
  w2.frame();
  EXPECT_EQ(w2.fake.cursors.back(), 4);
  size_t sent = w2.fake.cursors.size();
  w2.move(260, 10);
  w2.frame();
  EXPECT_EQ(w2.fake.cursors.size(), sent) << "an unchanged cursor is not sent again";
}

// The cursor follows the pointer between frames: a move alone shows the cursor of what it
// reaches, even over elements that ask for no frame when hovered.
TEST(UICommit, TheCursorChangesWithAMoveBeforeAnyFrame) {
  window win([&](Context& ctx) {
    Box(ctx).Size(300, 100).Children([&] {
      Box(ctx).Size(50, 50).Cursor(4);
      Box(ctx).Left(100).Size(50, 50).Cursor(6);
    });
  });
  win.frame();
  win.move(10, 10);
  EXPECT_EQ(win.fake.cursors, (std::vector<Cursor>{4}));
  win.move(120, 10);
  EXPECT_EQ(win.fake.cursors, (std::vector<Cursor>{4, 6}));
  win.move(250, 10);
  EXPECT_EQ(win.fake.cursors, (std::vector<Cursor>{4, 6, 0})) << "back over nothing that sets one: the arrow";
}

TEST(UICommit, TheFirstVisibleMaximizeButtonWins) {
  uint64_t second = 0;
  window win([&](Context& ctx) {
    Box(ctx).Size(10, 10).MaximizeButton().IgnoreInput(true);
    Box(ctx).Size(10, 10).MaximizeButton().Invisible();
    // The two buttons before this one take no input and are passed over. Once this one is
    // recorded, the rectangle is no longer empty, so the last button cannot replace it.
    second = Box(ctx).Left(30).Size(20, 10).MaximizeButton().ID();
    Box(ctx).Left(60).Size(20, 10).MaximizeButton();
  });
  win.frame();
  EXPECT_EQ(win.rt.maxButton, (Rect{30, 0, 20, 10}));
  (void)second;
}

TEST(UICommit, ClipsLabelsBarsAndInk) {
  uint64_t clipX = 0, scroller = 0, label = 0, text = 0, shadowed = 0;
  Theme themed;
  themed.ScrollbarWidth = 9;
  window win([&](Context& ctx) {
    clipX = Box(ctx).Left(10).Top(10).Size(50, 50).ClipX().Radius(8).ID();
    Element s = Box(ctx).Top(100).Size(100, 100).Radius(12).Border(4, Color{});
    s.resolve()->flags |= flagScrollY;
    // The node holds only a pointer, so the theme is declared before the window and outlives it.
    // The lookup starts at the element itself, then goes up through its parents.
    s.resolve()->setRare().themed = &themed;
    s.Children([&] { Flex(ctx).Height(300); });
    scroller = s.ID();
    label = Box(ctx).Left(200).Size(40, 20).Label("Save").ID();
    text = Text(ctx, "hello").ID();
    shadowed = Box(ctx).Left(300).Size(10, 10).Shadow(3, 4, 5, 1, Color{0, 0, 0, 255}).ID();
  });
  win.frame();
  const state* c = win.st(clipX);
  EXPECT_EQ(c->clipRect, (Rect{10, -1000000, 50, 2000000})) << "one axis only: the other is open, corners square";
  EXPECT_EQ(c->clipRadii[0], 0);
  const state* s = win.st(scroller);
  // The border of 4 comes off every side of the box at (0, 100): 100 - 2 * 4 = 92. The radius
  // shrinks likewise, 12 - 4 = 8.
  EXPECT_EQ(s->clipRect, (Rect{4, 104, 92, 92}));
  EXPECT_EQ(s->clipRadii[2], 8) << "radius less the wider border at the corner";
  EXPECT_EQ(s->barWidth, 9) << "the nearest theme's scroll bar width";
  EXPECT_EQ(s->contentH, 300 + 8);
  auto labelOf = [&](uint64_t id) {
    auto it = std::find_if(win.rt.labels.begin(), win.rt.labels.end(), [&](const labelNode& l) { return l.id == id; });
    return it == win.rt.labels.end() ? std::string("<none>") : it->text;
  };
  EXPECT_EQ(labelOf(label), "Save");
  EXPECT_EQ(labelOf(text), "hello") << "a text labels itself";
  EXPECT_EQ(labelOf(scroller), "<none>");
  // Ink reaches past the box by the shadow's reach (3 + 4 + 5 + 1) plus 4, and parents cover
  // their children's ink.
  const node* sh = nullptr;
  for (const node* n = win.rt.c.root->first; n; n = n->next) {
    if (n->id == shadowed) sh = n;
  }
  ASSERT_NE(sh, nullptr);
  // Order is left, top, right, bottom. With a margin of 17 around the box at (300, 0): 300 - 17, 0
  // - 17, 310 + 17, 10 + 17.
  EXPECT_EQ((std::vector<float>(sh->ink, sh->ink + 4)), (std::vector<float>{283, -17, 327, 27}));
  // The root's own ink would end at -4, the slack alone, so -17 can only come from the child.
  EXPECT_EQ(win.rt.c.root->ink[1], -17) << "the root covers the shadow above the window";
  EXPECT_FALSE(win.rt.c.root->noCull);
}

TEST(UICommit, LabelsAreThoseOfTheLastFrameOnly) {
  // Each frame's texts, in order; long ones leave the short-string buffer.
  const std::vector<std::vector<std::string>> frames = {
      {"a label long enough to need its own storage", "second", "third of the first frame"},
      {"short"},
      {},
      {"one", "two labels, the second of them long"},
  };
  size_t at = 0;
  window win([&](Context& ctx) {
    for (const std::string& t : frames[at]) Text(ctx, t);
  });
  // The loop counter is also the builder's index into the texts. One window serves all frames, so
  // the label list goes from three entries to one, none and two, and leftovers of a longer frame
  // would show.
  for (at = 0; at < frames.size(); at++) {
    win.frame();
    std::vector<std::string> got;
    for (const labelNode& l : win.rt.labels) got.push_back(l.text);
    EXPECT_EQ(got, frames[at]) << "frame " << at;
  }
}

}  // namespace
}  // namespace vexa::ui
