/*
 * Drives the toolbar's overflow through a real window: a frame builds and lays out a bar of fixed
 * widths, then the tests read which children were taken out and what landed in the overflow list.
 * The fixture's width and disabled switch are read while the window builds, so a test sets them
 * before it calls frame().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Flex;
using testing::window;

// A toolbar: item A, a segmented group of three, item B, and the overflow button.
struct toolbarWindow {
  float width = 400;
  bool groupDisabled = false;
  std::vector<toolbarItem> overflow;
  node* bar = nullptr;
  std::vector<node*> items;  // A, the group, B, the button
  window win{[this](Context& ctx) {
    // A later build appends again, so without this the indices 0 to 3 would still name nodes of
    // the earlier one.
    items.clear();
    Element t = Flex(ctx).Row().Width(width).GapX(10);
    // layoutToolbar writes through this pointer without a null check, so it has to be set before
    // the bar is laid out.
    t.resolve()->setRare().overflow = &overflow;
    bar = t.resolve();
    t.Children([&] {
      items.push_back(button(ctx, "A", 50).resolve());
      Element g = Flex(ctx).Row().Disabled(groupDisabled).Children([&] {
        for (const char* s : {"left", "middle", "right"}) button(ctx, s, 20);
      });
      items.push_back(g.resolve());
      items.push_back(button(ctx, "B", 50).resolve());
      items.push_back(button(ctx, "more", 20).resolve());
    });
  }};
  Element button(Context& ctx, const char* label, float w) {
    Element b = Flex(ctx).Width(w).Height(20).Label(label);
    // The flag makes appendToolbarItems list the box itself instead of descending into its
    // children.
    b.resolve()->flags |= flagClickable;
    return b;
  }
  bool out(int i) { return items[static_cast<size_t>(i)]->rare().collapsed; }
};

TEST(UIToolbar, EverythingFitsWithinHalfAPoint) {
  toolbarWindow t;
  // The total is 180 against a width of 179.6; with the slack of 0.5 the limit is 180.1, so
  // nothing overflows.
  t.width = 50 + 10 + 60 + 10 + 50 - 0.4f;  // the group's segments add up to 60
  t.win.frame();
  EXPECT_FALSE(t.out(0) || t.out(1) || t.out(2));
  EXPECT_TRUE(t.out(3)) << "no overflow: the button itself is taken out";
  EXPECT_TRUE(t.items[3]->flags & flagInvisible);
  EXPECT_TRUE(t.overflow.empty());
}

TEST(UIToolbar, WhatDoesNotFitGoesBehindTheButton) {
  toolbarWindow t;
  t.width = 100;  // A and the button: 50 + 10 + 20 + 10 + 10 slack
  // The room left beside the button is 100 - 20 - 10 + 0.5 = 70.5: A uses 50, and the group would
  // bring that to 120.
  t.win.frame();
  EXPECT_FALSE(t.out(0));
  EXPECT_TRUE(t.out(1) && t.out(2));
  EXPECT_FALSE(t.out(3));
  std::vector<std::string> labels;
  std::vector<bool> groups;
  for (const toolbarItem& it : t.overflow) {
    labels.push_back(it.label);
    groups.push_back(it.startsGroup);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"left", "middle", "right", "B"}));
  EXPECT_EQ(groups, (std::vector<bool>{true, false, false, true})) << "a group is set off on both sides";
  EXPECT_EQ(t.win.st(t.items[0]->id)->x + 50 + 10, t.win.st(t.items[3]->id)->x) << "the button follows A";

  // A later layout at a larger width brings everything back first.
  layoutToolbar(t.bar, 400);
  EXPECT_FALSE(t.out(1) || t.out(2));
  EXPECT_TRUE(t.out(3));
  EXPECT_TRUE(t.overflow.empty());
}

TEST(UIToolbar, ADisabledContainerDisablesItsItems) {
  toolbarWindow t;
  t.width = 100;
  t.groupDisabled = true;
  t.win.frame();
  ASSERT_EQ(t.overflow.size(), 4u);
  EXPECT_TRUE(t.overflow[0].disabled && t.overflow[1].disabled && t.overflow[2].disabled);
  EXPECT_FALSE(t.overflow[3].disabled);
}

}  // namespace
}  // namespace vexa::ui
