/*
 * Tests the element setters by building small windows and reading the node fields the setters
 * wrote. Most checks run inside the build callback, where the node belongs to the pass in
 * progress, so nothing is checked until frame() runs that callback. Tests about reuse and bounds
 * run two frames, because the second pass is the one that meets the nodes and boxes of the first.
 * The byte layout of the plain fields and the edges of a rectangle are checked without a window.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <new>
#include <type_traits>
#include <functional>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::window;

// Builds one element in a fresh window, applies the setters and hands the node to a check.
void withElement(const std::function<void(Element)>& set, const std::function<void(node&)>& check) {
  // The callback runs within win.frame(), so the references it captures are still good. The check
  // sees values as the setters stored them, before this pass has been laid out.
  window win([&](Context& ctx) {
    Element e = Flex(ctx);
    set(e);
    check(*e.resolve());
  });
  win.frame();
}

TEST(UIElement, FreshNodeDefaults) {
  withElement([](Element) {},
              [](node& n) {
                // The one default here that is not zero or unset: it comes from ls.clear(), not
                // from the zero stores.
                EXPECT_EQ(n.ls.shrink, 1);
                EXPECT_EQ(n.ls.grow, 0);
                for (Align a : {n.ls.justify, n.ls.align, n.ls.self, n.ls.alignContent, n.ls.justifyItems,
                                n.ls.justifySelf}) {
                  EXPECT_EQ(a, alignAuto);
                }
                EXPECT_FALSE(n.ls.row);
                EXPECT_EQ(n.ls.width.u, unitUnset);
                EXPECT_EQ(n.ls.basis.u, unitUnset);
                EXPECT_FALSE(n.opacitySet);
                // Cursor stores its argument plus 1, so 0 can mean that no cursor was set.
                EXPECT_EQ(n.cursor, 0);
                EXPECT_EQ(n.attach, 0);
                EXPECT_EQ(n.fill, fillColor);
                EXPECT_EQ(n.bg, Color{});
                EXPECT_EQ(n.serial, 2) << "the root is the first node of the pass";
              });
}

// Clearing a node writes zero bytes over its plain fields, so every one of their defaults
// must be zero bytes too.
TEST(UIElement, PlainFieldDefaultsAreZeroBytes) {
  alignas(nodeFields) unsigned char buf[sizeof(nodeFields)];
  // Fills the buffer with a nonzero pattern first, so that a byte the constructor leaves unwritten
  // fails the test instead of passing by luck.
  std::memset(buf, 0xa5, sizeof buf);
  // The parentheses ask for value-initialisation, which zeroes the object first if its constructor
  // is not user-written. Without them, fields lacking an initialiser would keep the pattern.
  new (buf) nodeFields();
  // The object in the buffer is never destroyed, and node::clear overwrites such fields without
  // ending them, so there must be nothing to release.
  static_assert(std::is_trivially_destructible_v<nodeFields>);
  for (size_t i = 0; i < sizeof buf; i++) ASSERT_EQ(buf[i], 0) << "byte " << i;
}

// A node reused by the next pass forgets what the last pass set on it.
TEST(UIElement, ReusedNodeStartsBlank) {
  // The callback reads this to tell the passes apart: pass 0 sets the values and pass 1 looks for
  // leftovers.
  int pass = 0;
  node* seen = nullptr;
  window win([&](Context& ctx) {
    Element e = Flex(ctx);
    if (pass == 0) {
      e.Background(Color{1, 2, 3, 255}).Opacity(0.5f).Radius(4).Border(2, Color{9, 9, 9, 255}).Clip();
      e.Cursor(2);
    } else {
      seen = e.resolve();
      EXPECT_EQ(seen->bg, Color{});
      EXPECT_EQ(seen->borderC, Color{});
      EXPECT_FALSE(seen->opacitySet);
      // A blank opacity is 0, the same as a fully transparent one; only opacitySet tells the two
      // apart.
      EXPECT_EQ(seen->opacity, 0);
      EXPECT_EQ(seen->radius[0], 0);
      EXPECT_EQ(seen->flags & flagClip, 0u);
      EXPECT_EQ(seen->cursor, 0);
    }
  });
  win.frame();
  pass = 1;
  win.frame();
  // Shows that the second branch ran. Without it, a callback that was not called again would leave
  // its checks undone and the test green.
  ASSERT_NE(seen, nullptr);
}

TEST(UIElement, FourValueShorthand) {
  struct Case {
    std::vector<float> in;
    std::array<float, 4> want;
  };
  // Sides are in the order top, right, bottom, left, so {1, 2, 3} gives 1 on top, 2 on both sides
  // and 3 at the bottom.
  const Case cases[] = {
      {{}, {0, 0, 0, 0}},
      {{7}, {7, 7, 7, 7}},
      {{1, 2}, {1, 2, 1, 2}},
      {{1, 2, 3}, {1, 2, 3, 2}},
      {{1, 2, 3, 4}, {1, 2, 3, 4}},
      {{1, 2, 3, 4, 5}, {0, 0, 0, 0}},  // too many: all 0
  };
  for (const Case& c : cases) {
    window win([&](Context& ctx) {
      node& n = *Box(ctx).resolve();
      // Calls the node directly because the number of values varies at run time. All four setters
      // share fourSides, so one table serves them.
      n.padding(c.in.data(), c.in.size());
      n.margins(c.in.data(), c.in.size());
      n.borderWidths(c.in.data(), c.in.size());
      n.scrollbarInsets(c.in.data(), c.in.size());
      for (int i = 0; i < 4; i++) {
        EXPECT_EQ(n.ls.pad[i], c.want[i]) << "side " << i << " of " << c.in.size() << " values";
        EXPECT_EQ(n.ls.margin[i], c.want[i]);
        EXPECT_EQ(n.ls.border[i], c.want[i]);
        EXPECT_EQ(n.barInset[i], c.want[i]);
      }
    });
    win.frame();
  }
  // The same shorthand through the public element call, with three values.
  withElement([](Element e) { e.Padding(1, 2, 3); },
              [](node& n) { EXPECT_EQ((std::array<float, 4>{n.ls.pad[0], n.ls.pad[1], n.ls.pad[2], n.ls.pad[3]}),
                                      (std::array<float, 4>{1, 2, 3, 2})); });
  // Each call must write only its own axis: PaddingY(6) leaves the 5 that PaddingX put on the left
  // and right.
  withElement([](Element e) { e.PaddingX(5).PaddingY(6).MarginX(7).MarginY(8); },
              [](node& n) {
                EXPECT_EQ(n.ls.pad[sideLeft], 5);
                EXPECT_EQ(n.ls.pad[sideRight], 5);
                EXPECT_EQ(n.ls.pad[sideTop], 6);
                EXPECT_EQ(n.ls.margin[sideRight], 7);
                EXPECT_EQ(n.ls.margin[sideBottom], 8);
              });
}

TEST(UIElement, RadiusTakesOneOrFourValues) {
  withElement([](Element e) { e.Radius(3).Radius(1, 2); },
              [](node& n) {
                for (float r : n.radius) EXPECT_EQ(r, 3) << "two values change nothing";
              });
  // Four different values show that they are copied in order and not spread from the first.
  withElement([](Element e) { e.Radius(1, 2, 3, 4); },
              [](node& n) { EXPECT_EQ(n.radius[2], 3); });
}

TEST(UIElement, FlexSetters) {
  withElement([](Element e) { e.Row(); }, [](node& n) {
    EXPECT_TRUE(n.ls.row);
    EXPECT_EQ(n.ls.align, Align::Center) << "a plain row centres on the cross axis";
  });
  // Row centres only when no alignment was chosen before it, so the order of these two calls does
  // not lose End.
  withElement([](Element e) { e.AlignItems(Align::End).Row(); },
              [](node& n) { EXPECT_EQ(n.ls.align, Align::End); });
  withElement([](Element e) { e.Row().Column(); }, [](node& n) {
    EXPECT_FALSE(n.ls.row);
    EXPECT_EQ(n.ls.align, Align::Center) << "Column keeps what Row set";
  });
  withElement([](Element e) { e.Column(); }, [](node& n) { EXPECT_EQ(n.ls.align, alignAuto); });
  // Grow sets a basis only if there is none: the 40 points given first survive.
  withElement([](Element e) { e.Basis(40).Grow(1); },
              [](node& n) { EXPECT_EQ(n.ls.basis, (length{40, unitPoints})); });
  // Without a basis of its own, a growing element starts from 0 percent.
  withElement([](Element e) { e.Grow(1); }, [](node& n) {
    EXPECT_EQ(n.ls.basis, (length{0, unitPercent}));
    EXPECT_EQ(n.ls.grow, 1);
  });
  // Gap(3) sets both axes and GapY(4) then replaces one, leaving 3 and 4. WrapReverse also turns
  // wrapping on.
  withElement([](Element e) { e.Center().Gap(3).GapY(4).WrapReverse(); }, [](node& n) {
    EXPECT_EQ(n.ls.justify, Align::Center);
    EXPECT_EQ(n.ls.gapX, 3);
    EXPECT_EQ(n.ls.gapY, 4);
    EXPECT_TRUE(n.ls.wrap && n.ls.wrapReverse);
  });
  // Fill sets both lengths to 100 percent; Width then replaces one of them and the height stays.
  withElement([](Element e) { e.Fill().MinWidthPercent(10).MaxHeight(50).Width(-5); }, [](node& n) {
    EXPECT_EQ(n.ls.width, (length{-5, unitPoints})) << "lengths are stored as given";
    EXPECT_EQ(n.ls.height, (length{100, unitPercent}));
    EXPECT_EQ(n.ls.minW, (length{10, unitPercent}));
    EXPECT_EQ(n.ls.maxH, (length{50, unitPoints}));
  });
}

TEST(UIElement, PaintSetters) {
  // Opacity is held to the range 0 to 1 and still counts as set when it was cut; a negative blur
  // becomes 0.
  withElement([](Element e) { e.Opacity(1.5f).Blur(-3); }, [](node& n) {
    EXPECT_EQ(n.opacity, 1);
    EXPECT_TRUE(n.opacitySet);
    EXPECT_EQ(n.blur, 0);
  });
  withElement([](Element e) { e.Opacity(-1); }, [](node& n) { EXPECT_EQ(n.opacity, 0); });
  Color red = Hex("#f00"), blue = Hex("#00f");
  withElement([&](Element e) { e.Gradient(red, blue, 90).Background(red); }, [&](node& n) {
    EXPECT_EQ(n.fill, fillColor) << "a colour after a gradient paints the colour";
    EXPECT_EQ(n.bg, red);
  });
  // Stripes differ from a gradient: a later Background stores its colour but does not take over
  // the fill.
  withElement([&](Element e) { e.Stripes(red, 2, 2, 45).Background(blue); }, [&](node& n) {
    EXPECT_EQ(n.fill, fillStripes) << "stripes stay";
    EXPECT_EQ(n.rare().stripes.width, 2);
  });
  withElement([&](Element e) { e.RadialGradient(ui::RadialGradient{{{red, 0}}, {}, 4, false}); },
              [&](node& n) {
                EXPECT_EQ(n.fill, fillRadial);
                EXPECT_EQ(n.grads->radial.Radius, 4);
              });
  withElement([&](Element e) { e.Border(2, red).BorderConicGradient(ui::ConicGradient{}); }, [&](node& n) {
    // The two 2s here are unrelated: this one is the border's width, while the one in
    // grads->border selects the conic gradient.
    EXPECT_EQ(n.ls.border[sideLeft], 2);
    EXPECT_EQ(n.borderC, red);
    EXPECT_EQ(n.grads->border, 2);
  });
  withElement([&](Element e) { e.Shadow(1, 2, 3, 4, red).InsetShadow(0, 0, 1, 0, blue); }, [&](node& n) {
    // Stops the test before the indexing below if a shadow is missing.
    ASSERT_EQ(n.shadows.size(), 2u);
    EXPECT_FALSE(n.shadows[0].inset);
    EXPECT_TRUE(n.shadows[1].inset);
    EXPECT_EQ(n.shadows[0].spread, 4);
  });
}

TEST(UIElement, DividersNeedAWidthAndAVisibleColour) {
  window win([&](Context& ctx) {
    engine* rt = ctx.runtime();
    Element a = Box(ctx).Dividers(0, Hex("#fff"));
    // The colour is white but its alpha is 0, so this covers the second half of the condition; the
    // line above covers the zero width.
    Element b = Box(ctx).Dividers(1, Color{255, 255, 255, 0});
    Element c = Box(ctx).Dividers(1, Hex("#fff"));
    EXPECT_FALSE(a.resolve()->flags & flagDividers);
    EXPECT_FALSE(b.resolve()->flags & flagDividers);
    EXPECT_TRUE(c.resolve()->flags & flagDividers);
    // Only the third box may queue a request. The assert also guards the index in the next line.
    ASSERT_EQ(rt->c.dividers.size(), 1u);
    EXPECT_EQ(rt->c.dividers[0].element, c.resolve());
  });
  win.frame();
}

TEST(UIElement, TextStyleSetters) {
  withElement([](Element e) { e.Font("Mono").Bold().Italic().WavyUnderline().FontFeatures("tnum", "ss01"); },
              [](node& n) {
                EXPECT_EQ(n.ts.family, "Mono");
                EXPECT_EQ(n.ts.weight, 700);
                EXPECT_TRUE(n.ts.underline && n.ts.wavy && !n.ts.dotted);
                EXPECT_EQ(n.ts.features, "tnum,ss01");
                // Compares the whole set, so a stray bit fails too. The wavy style has no bit of
                // its own here; it goes with tsUnderline.
                EXPECT_EQ(n.ts.set, tsFamily | tsWeight | tsItalic | tsUnderline | tsFeatures);
              });
  // The later style replaces the earlier one, and the underline itself stays on.
  withElement([](Element e) { e.WavyUnderline().DottedUnderline(); },
              [](node& n) { EXPECT_TRUE(n.ts.underline && !n.ts.wavy && n.ts.dotted); });
  withElement([](Element e) { e.Lang("fr").Lang(""); }, [](node& n) {
    EXPECT_FALSE(n.ts.set & tsLang) << "an empty tag makes the language inherited again";
  });
  // Both calls write lineHeight, and fixedLine says how to read it: 1.5 is replaced by 18, not
  // combined with it.
  withElement([](Element e) { e.LineHeight(1.5f).FixedLineHeight(18); }, [](node& n) {
    EXPECT_TRUE(n.ts.fixedLine);
    EXPECT_EQ(n.ts.lineHeight, 18);
  });
  withElement([](Element e) { e.SingleLine().Ellipsis("..."); }, [](node& n) {
    EXPECT_EQ(n.ls.maxLines, 1);
    EXPECT_EQ(n.ls.ellipsis, "...");
  });
}

TEST(UIElement, BehaviourSetters) {
  withElement([](Element e) { e.Clip().Focusable().KeepFocus().Disabled(true).Disabled(false).FocusRing(false); },
              [](node& n) {
                // An exact match: switching Disabled on and off must leave no bit behind, and
                // FocusRing(false) shows up as flagOwnRing.
                EXPECT_EQ(n.flags, flagClip | flagFocusable | flagKeepFocus | flagOwnRing);
              });
  withElement([](Element e) { e.Attach(static_cast<Anchor>(20), AnchorLeft); }, [](node& n) {
    // The first anchor, 20, is cut to 14 and the element's own is 3, so the byte is 3 + 210 + 1 =
    // 214.
    EXPECT_EQ(n.attach, 3 + 14 * 15 + 1) << "anchors above 14 are taken as bottom end";
    EXPECT_TRUE(n.flags & flagAbsolute);
  });
  withElement([](Element e) { e.Cursor(2).Label("Save"); }, [](node& n) {
    EXPECT_EQ(n.cursor, 3);
    EXPECT_EQ(n.label, "Save");
  });
  window win([&](Context& ctx) {
    Element outer = Box(ctx).Disabled(true);
    // The inner element is built inside this callback, which makes the outer one its parent;
    // IsDisabled finds the flag by walking up to it.
    outer.Children([&] {
      Element inner = Box(ctx);
      EXPECT_TRUE(inner.IsDisabled()) << "disabling reaches the subtree";
    });
  });
  win.frame();
}

// The left and top edges belong to the rectangle and the right and bottom ones do not, so of two
// boxes side by side only one contains a point on their shared edge.
TEST(UIElement, RectIsHalfOpen) {
  Rect r{0, 0, 10, 10};
  EXPECT_TRUE(r.Contains(0, 0));
  EXPECT_FALSE(r.Contains(10, 5));
  EXPECT_FALSE(r.Contains(5, 10));
  EXPECT_TRUE(r.Contains(9.99f, 9.99f));
}

TEST(UIElement, BoundsComeFromTheLastCommit) {
  std::vector<Rect> seen;
  // Bounds is asked during the build, before this pass has a box, so each frame reports the box of
  // the frame before it.
  window win([&](Context& ctx) { seen.push_back(Box(ctx).Left(5).Top(6).Size(20, 30).Bounds()); });
  win.frame();
  win.frame();
  // Both frames must have called the callback before the two entries are read.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], Rect{}) << "built for the first time: no box yet";
  EXPECT_EQ(seen[1], (Rect{5, 6, 20, 30}));
}

TEST(UIElement, AttachToTakesTheTargetsDirection) {
  window win([&](Context& ctx) {
    // The direction is set before AttachTo is called below, because AttachTo reads it at that
    // moment.
    Element anchor = Box(ctx).Direction(RightToLeft);
    Element pop = Box(ctx).AttachTo(anchor, AnchorBottom, AnchorTop);
    EXPECT_EQ(pop.resolve()->rare().popover, anchor.resolve());
    EXPECT_TRUE(pop.resolve()->rtl());
    Element fixed = Box(ctx).Direction(LeftToRight).AttachTo(anchor, AnchorBottom, AnchorTop);
    EXPECT_FALSE(fixed.resolve()->rtl()) << "an explicit direction stays";
    Element none = Box(ctx).AttachTo(Element(), AnchorBottom, AnchorTop);
    EXPECT_EQ(none.resolve()->attach, 0) << "no target: nothing happens";
  });
  win.frame();
}

}  // namespace
}  // namespace vexa::ui
