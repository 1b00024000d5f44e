/*
 * Checks focus scopes through whole frames: each test describes its UI in a closure, runs frames
 * and input against it, and reads the engine's state through win.rt. The closure reads captured
 * variables, so a test changes the UI by setting one and calling frame() again. Ids travel the
 * other way: the closure records them while it builds, and the expectations compare them with
 * focusOrder, focused or the group table afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::window;

// The outer popover is anchored to the second button, the inner one to outer[0]. placePopovers
// puts every field straight after its anchor, recursively, so inner[0] lands between the two outer
// fields although it is declared after both.
TEST(UIFocusScope, PopoverFieldsFollowTheirAnchor) {
  std::vector<uint64_t> buttons, outer, inner;
  window win([&](Context& ctx) {
    // Emptied first: the closure can run for more than one frame, and old ids would pile up in
    // front of the new ones.
    buttons.clear();
    outer.clear();
    inner.clear();
    std::vector<Element> b;
    for (int i = 0; i < 5; i++) {
      b.push_back(Box(ctx).Top(20.0f * i).Size(50, 20).Focusable());
      buttons.push_back(b.back().ID());
    }
    // Declared last, attached to the second button; a popover of its first field nests in it.
    Element pop = Flex(ctx).Size(100, 60).AttachTo(b[1], AnchorRight, AnchorLeft);
    Element first;
    pop.Children([&] {
      for (int i = 0; i < 2; i++) {
        Element f = Flex(ctx).Size(50, 20).Focusable();
        if (i == 0) first = f;
        outer.push_back(f.ID());
      }
    });
    Flex(ctx).Size(60, 20).AttachTo(first, AnchorBottom, AnchorTop).Children([&] {
      inner.push_back(Flex(ctx).Size(50, 20).Focusable().ID());
    });
  });
  win.frame();
  std::vector<uint64_t> want = {buttons[0], buttons[1], outer[0], inner[0], outer[1],
                                buttons[2], buttons[3], buttons[4]};
  EXPECT_EQ(win.rt.focusOrder, want);
  win.rt.focused = buttons[1];
  win.key(KeyTab);
  EXPECT_EQ(win.rt.focused, outer[0]) << "Tab goes from the anchor into its popover";
}

// Follows one dialog through three states: open without fields, hidden, then open with a field.
// Without fields no entry of focusOrder lies in the modal's scope, so arrangeFocus has nowhere to
// move the focus and leaves it.
TEST(UIFocusScope, AModalTakesTheFocus) {
  bool open = false, fields = true, hidden = false;
  uint64_t page = 0, dialogField = 0;
  window win([&](Context& ctx) {
    page = Box(ctx).Size(50, 20).Focusable().ID();
    if (!open) return;
    Box(ctx).Top(50).Size(200, 100).Modal().Hidden(hidden).Children([&] {
      if (fields) dialogField = Flex(ctx).Size(50, 20).Focusable().ID();
    });
  });
  win.frame();
  win.rt.focused = page;
  open = true;
  fields = false;
  win.frame();
  EXPECT_EQ(win.rt.focused, page) << "a dialog without focusable elements leaves the focus";
  EXPECT_NE(win.rt.modal, 0u);
  fields = true;
  hidden = true;
  win.frame();
  EXPECT_EQ(win.rt.modal, 0u) << "a hidden modal is no modal";
  EXPECT_EQ(win.rt.focused, page);
  hidden = false;
  // The page element's scope is 0, not the dialog's id, so arrangeFocus moves on to the first
  // entry inside the dialog.
  win.frame();
  EXPECT_EQ(win.rt.focused, dialogField) << "opening a modal moves the focus into it";
  EXPECT_TRUE(win.rt.animating) << "so that the next frame shows it";
}

// enterScope gives a modal popover its own id as scope instead of joining the anchor's. The button
// comes first in focusOrder but lies outside that scope.
TEST(UIFocusScope, AModalPopoverKeepsTheFocusInside) {
  std::vector<uint64_t> fields;
  uint64_t button = 0;
  window win([&](Context& ctx) {
    fields.clear();
    Element b = Box(ctx).Size(50, 20).Focusable();
    button = b.ID();
    Flex(ctx).Size(100, 60).AttachTo(b, AnchorBottomLeft, AnchorTopLeft).Modal().Children([&] {
      for (int i = 0; i < 2; i++) fields.push_back(Flex(ctx).Size(50, 20).Focusable().ID());
    });
  });
  win.frame();
  EXPECT_EQ(win.rt.focused, fields[0]) << "the popover is the modal: it takes the focus";
  win.key(KeyTab);
  win.frame();
  win.key(KeyTab);
  EXPECT_EQ(win.rt.focused, fields[0]) << "Tab cycles inside it and never reaches the anchor";
  (void)button;
}

// enterScope opens a group only while none is open, so the inner FocusGroup registers nothing and
// its member counts for the outer one.
TEST(UIFocusScope, GroupsDoNotNest) {
  uint64_t outerGroup = 0, innerMember = 0;
  window win([&](Context& ctx) {
    outerGroup = Box(ctx).Size(200, 100).FocusGroup(Horizontal).Children([&] {
      Flex(ctx).Size(100, 50).FocusGroup(Vertical).Children([&] {
        innerMember = Flex(ctx).Size(20, 20).Focusable().ID();
      });
    }).ID();
  });
  win.frame();
  ASSERT_EQ(win.rt.focusScopes.size(), 1u);
  EXPECT_EQ(win.rt.focusScopes[0].group, outerGroup);
  EXPECT_EQ(win.rt.groups.size(), 1u);
  (void)innerMember;
}

// Popover `a` covers x 0..100, y 20..120 below the anchor; `b` covers x 20..60, y 10..50 beside
// `nested`. The counters add up the outside presses reported.
TEST(UIFocusScope, PressedOutsideFollowsAnchors) {
  bool open = false;
  int outsideA = 0, outsideB = 0;
  window win([&](Context& ctx) {
    Element anchor = Box(ctx).Size(50, 20);
    Box(ctx).Left(300).Top(250).Size(50, 20);  // somewhere else
    if (!open) {
      open = anchor.Clicked();
      return;
    }
    Element a = Flex(ctx).Size(100, 100).AttachTo(anchor, AnchorBottomLeft, AnchorTopLeft);
    Element nested;
    a.Children([&] { nested = Flex(ctx).Size(20, 20); });
    Element b = Flex(ctx).Size(40, 40).AttachTo(nested, AnchorRight, AnchorLeft);
    outsideA += a.PressedOutside();
    outsideB += b.PressedOutside();
  });
  win.frame();
  win.click(10, 10);  // opens the popovers in the frame that sees the press
  win.frame();
  ASSERT_TRUE(open);
  EXPECT_EQ(outsideA, 0) << "the press that opened a popover is not outside it";
  win.click(10, 10);
  win.frame();
  EXPECT_EQ(outsideA, 0) << "a press on the anchor is inside";
  EXPECT_EQ(outsideB, 1) << "but outside the popover nested in it";
  // x 55 is past the anchor's right edge at 50 and y 15 is above a's top at 20. For `a` the walk
  // goes from b over its anchor `nested` to a.
  win.click(55, 15);  // in b, which is anchored inside a, and outside a itself
  win.frame();
  EXPECT_EQ(outsideA, 0) << "a press in a popover anchored inside is inside";
  EXPECT_EQ(outsideB, 1);
  win.click(310, 255);
  win.frame();
  EXPECT_EQ(outsideA, 1);
  EXPECT_EQ(outsideB, 2);
}

}  // namespace
}  // namespace vexa::ui
