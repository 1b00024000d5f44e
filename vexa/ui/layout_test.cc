/*
 * Builds small element trees in a test window, runs a frame and compares the boxes that layout
 * left behind with numbers worked out by hand. Elements are found again by id: the builder notes
 * the ids while the tree is being built, and the checks look them up once the frame is done.
 * Builders capture the test's variables by reference, so changing one and running another frame
 * lays out the changed tree in the same window. The intrinsic and text request tests instead call
 * the measuring functions inside the builder and check the stored results after the frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::Text;
using testing::window;

// An id without state gives a rectangle of -1s. No check here expects a negative number, so an
// element that was not built shows up as a failed comparison instead of a null dereference.
Rect box(window& win, uint64_t id) {
  const state* s = win.st(id);
  return s ? Rect{s->x, s->y, s->w, s->h} : Rect{-1, -1, -1, -1};
}

// A row of the given width at the window's top left, holding what fill builds.
struct rowWindow {
  std::vector<uint64_t> ids;
  uint64_t row = 0;
  std::function<void(Element)> setRow = [](Element) {};
  // Has no default, unlike setRow, and must be set before the first frame: calling an empty
  // std::function throws.
  std::function<void(Context&, std::vector<uint64_t>&)> fill;
  // Declared last so that the members its builder uses are constructed before it and destroyed
  // after it. The builder holds this, so a rowWindow must stay where it was made; a copy's window
  // would go on filling the original's ids.
  window win{[this](Context& ctx) {
    // Each run of the builder starts the list afresh, so index i names the i-th child of the
    // latest build.
    ids.clear();
    Element r = Flex(ctx).Row();
    setRow(r);
    row = r.ID();
    r.Children([&] { fill(ctx, ids); });
  }, 800, 600};
  // There is no bounds check: call it after a frame, with an index that fill has pushed.
  Rect at(size_t i) { return box(win, ids[i]); }
};

TEST(UIFlex, WrappingTakesAnItemThatFitsExactly) {
  // The two widths are one point apart around the exact sum, so an off-by-one in the fit test
  // (less than instead of at most) fails the first.
  for (float width : {320.0f, 319.0f}) {
    rowWindow t;
    t.setRow = [&](Element r) { r.Width(width).Wrap().GapX(10); };
    t.fill = [](Context& ctx, std::vector<uint64_t>& ids) {
      for (int i = 0; i < 3; i++) ids.push_back(Flex(ctx).Size(100, 20).ID());
    };
    t.win.frame();
    if (width == 320) {
      EXPECT_EQ(t.at(2), (Rect{220, 0, 100, 20})) << "100 + 10 + 100 + 10 + 100 = 320 stays on one line";
    } else {
      // Only a horizontal gap is set, so the second line starts directly below the first, at 20,
      // and two lines of 20 make the row 40 high.
      EXPECT_EQ(t.at(2), (Rect{0, 20, 100, 20})) << "at 319 the third wraps";
      EXPECT_EQ(box(t.win, t.row).H, 40);
    }
  }
}

TEST(UIFlex, GrowShrinkAndFreezing) {
  struct Case {
    const char* what;
    float rowW;
    Align justify;
    std::function<void(Context&, std::vector<uint64_t>&)> fill;
    // One entry per child in each: the loop below runs over widths and reads xs with the same
    // index.
    std::vector<float> widths, xs;
  };
  const Case cases[] = {
      {"grow 1 and 3 from a base of 0", 400, alignAuto,
       [](Context& ctx, std::vector<uint64_t>& ids) {
         // With bases of 0 the whole 400 is free and is split 1 to 3: 100 and 300.
         ids.push_back(Flex(ctx).Grow(1).Height(10).ID());
         ids.push_back(Flex(ctx).Grow(3).Height(10).ID());
       },
       {100, 300}, {0, 100}},
      {"a maximum freezes an item and its share goes to the others", 400, alignAuto,
       [](Context& ctx, std::vector<uint64_t>& ids) {
         // An even split would give 200 each. The first stops at 50, and the 350 left over goes to
         // the second, which needs a second round of sharing.
         ids.push_back(Flex(ctx).Grow(1).MaxWidth(50).Height(10).ID());
         ids.push_back(Flex(ctx).Grow(1).Height(10).ID());
       },
       {50, 350}, {0, 50}},
      {"shrinking is weighted by the base", 300, alignAuto,
       [](Context& ctx, std::vector<uint64_t>& ids) {
         // The bases add up to 400, which is 100 too many for 300. That is taken off in proportion
         // to 100 and 300, so 25 and 75, leaving 75 and 225. MinWidth(0) is what allows it; the
         // next case has the same widths without it.
         ids.push_back(Flex(ctx).Width(100).MinWidth(0).Height(10).ID());
         ids.push_back(Flex(ctx).Width(300).MinWidth(0).Height(10).ID());
       },
       {75, 225}, {0, 75}},
      {"the automatic minimum of a sized item is its size", 300, alignAuto,
       [](Context& ctx, std::vector<uint64_t>& ids) {
         // Neither item may go below its own width, so the 100 points of overflow stay and the
         // second item ends at 400 in a row of 300.
         ids.push_back(Flex(ctx).Width(100).Height(10).ID());
         ids.push_back(Flex(ctx).Width(300).Height(10).ID());
       },
       {100, 300}, {0, 100}},
      {"shrink 0 overflows and stays at the start even when centred", 150, Center,
       [](Context& ctx, std::vector<uint64_t>& ids) {
         // MinWidth(0) takes the automatic minimum out of play, so Shrink(0) alone keeps the
         // widths. The items need 200 in 150; plain centring would start them at -25, where the
         // expected start is 0.
         ids.push_back(Flex(ctx).Width(100).MinWidth(0).Shrink(0).Height(10).ID());
         ids.push_back(Flex(ctx).Width(100).MinWidth(0).Shrink(0).Height(10).ID());
       },
       {100, 100}, {0, 100}},
      {"a grow sum below 1 still hands out all of the space", 200, alignAuto,
       [](Context& ctx, std::vector<uint64_t>& ids) {
         // The shares are taken relative to their sum: 0.25 / 0.5 of 200 is 100 each. This differs
         // from CSS flexbox, where a sum of 0.5 would hand out only half of the free space.
         ids.push_back(Flex(ctx).Grow(0.25f).Height(10).ID());
         ids.push_back(Flex(ctx).Grow(0.25f).Height(10).ID());
       },
       {100, 100}, {0, 100}},
  };
  for (const Case& c : cases) {
    rowWindow t;
    t.setRow = [&](Element r) { r.Width(c.rowW).Justify(c.justify); };
    t.fill = c.fill;
    t.win.frame();
    for (size_t i = 0; i < c.widths.size(); i++) {
      // Compared with a tolerance because the shares come from divisions; what names the failing
      // case.
      EXPECT_FLOAT_EQ(t.at(i).W, c.widths[i]) << c.what << ", item " << i;
      EXPECT_FLOAT_EQ(t.at(i).X, c.xs[i]) << c.what << ", item " << i;
    }
  }
}

TEST(UIFlex, ColumnMinimumsAndEmptyContainers) {
  uint64_t grower = 0, sized = 0, empty = 0;
  window win(
      [&](Context& ctx) {
        Flex(ctx).Height(100).Children([&] {
          // The column is 100 high and sized alone needs 100 + 2 × 5 = 110, so nothing is left to
          // grow into. The child of 80 does not hold grower open, and its height ends at 2 × 5 =
          // 10.
          grower = Flex(ctx).Grow(1).Padding(5).Children([&] { Flex(ctx).Height(80); }).ID();
          sized = Flex(ctx).Padding(5).Children([&] { Flex(ctx).Height(100); }).ID();
        });
        // AlignSelf(Start) keeps the column around it from stretching the empty row to its own
        // width, which would hide the natural width of 0. Wrap, Justify and AlignContent are set
        // so that their free-space sums also run with no lines at all.
        empty = Flex(ctx).Row().Wrap().Justify(Center).AlignContent(End).AlignSelf(Start).ID();
      },
      800, 600);
  win.frame();
  EXPECT_EQ(box(win, grower).H, 10) << "a growing column child has no automatic minimum: down to its padding";
  EXPECT_EQ(box(win, sized).H, 110) << "the other keeps its content's height";
  EXPECT_EQ(box(win, empty).W, 0) << "no in-flow children: no lines, (0, 0)";
  EXPECT_EQ(box(win, empty).H, 0);
}

TEST(UIFlex, CrossAxisDefaults) {
  uint64_t child = 0, centred = 0, stretched = 0;
  window win(
      [&](Context& ctx) {
        Flex(ctx).Row().Height(60).Padding(3).Border(2, Color{}).Children([&] { child = Flex(ctx).Size(10, 20).ID(); });
        Flex(ctx).Width(200).Children([&] {
          // The vertical margins are 0 and the side ones automatic: (200 - 40) / 2 = 80 on each
          // side.
          centred = Flex(ctx).Width(40).Height(10).Margin(0, Auto).ID();
          stretched = Flex(ctx).Height(10).Margin(0, 5).ID();
        });
      },
      800, 600);
  win.frame();
  EXPECT_EQ(box(win, child).Y, 15 + 5) << "a single-line row centres: (60 - 10 - 20) / 2 + padding and border";
  EXPECT_EQ(box(win, centred).X, 80) << "automatic side margins centre a column child";
  EXPECT_EQ(box(win, centred).W, 40);
  // The top is 60 for the row above plus 10 for the centred sibling, and the width is 200 - 2 × 5.
  // The centred sibling kept its 40 because its width was set.
  EXPECT_EQ(box(win, stretched), (Rect{5, 70, 190, 10})) << "columns stretch the rest, less their margins";
}

TEST(UIFlex, DirectionAndReverse) {
  struct Case {
    bool rtl, reverse;
    float firstX;
  };
  // The first item is 30 wide in 200, so it stands at 0 or, from the right, at 200 - 30 = 170.
  // Right-to-left and reverse each flip the row, and both together cancel out.
  for (Case c : {Case{false, false, 0}, Case{true, false, 170}, Case{true, true, 0}, Case{false, true, 170}}) {
    rowWindow t;
    t.setRow = [&](Element r) {
      r.Width(200);
      if (c.rtl) r.Direction(RightToLeft);
      if (c.reverse) r.Reverse();
    };
    t.fill = [](Context& ctx, std::vector<uint64_t>& ids) {
      ids.push_back(Flex(ctx).Size(30, 10).ID());
      ids.push_back(Flex(ctx).Size(30, 10).ID());
    };
    t.win.frame();
    EXPECT_EQ(t.at(0).X, c.firstX) << "rtl " << c.rtl << " reverse " << c.reverse;
  }
}

TEST(UIFlex, AutomaticMarginsAndJustification) {
  rowWindow t;
  t.setRow = [](Element r) { r.Width(300).Justify(SpaceBetween); };
  t.fill = [](Context& ctx, std::vector<uint64_t>& ids) {
    ids.push_back(Flex(ctx).Size(50, 10).ID());
    ids.push_back(Flex(ctx).Size(50, 10).MarginStart(Auto).ID());
    ids.push_back(Flex(ctx).Size(50, 10).ID());
  };
  t.win.frame();
  // Three items of 50 leave 150 free, so the second starts at 50 + 150 = 200. This is the check
  // that tells the two rules apart: space-between would put it at 125, but the third at 250 either
  // way.
  EXPECT_EQ(t.at(1).X, 200) << "the automatic margin takes all the free space; justify is ignored";
  EXPECT_EQ(t.at(2).X, 250);
}

TEST(UIFlex, LinesAndBaselines) {
  // Wrapped lines are packed at the start unless alignContent says otherwise.
  for (Align ac : {alignAuto, Center, SpaceBetween}) {
    // Two items of 60 do not fit in 100, so there are two lines of 20 and 60 points of free
    // height.
    rowWindow t;
    t.setRow = [&](Element r) { r.Size(100, 100).Wrap().AlignContent(ac); };
    t.fill = [](Context& ctx, std::vector<uint64_t>& ids) {
      ids.push_back(Flex(ctx).Size(60, 20).ID());
      ids.push_back(Flex(ctx).Size(60, 20).ID());
    };
    t.win.frame();
    // The second line starts at 20 when packed, at 30 + 20 = 50 when the free 60 is halved around
    // the lines, and at 20 + 60 = 80 when it all goes between them.
    float want = ac == alignAuto ? 20 : ac == Center ? 50 : 80;
    EXPECT_EQ(t.at(1).Y, want) << "alignContent " << int(ac);
  }
  // Texts of different sizes line up on their first baselines; wrapReverse falls back to start.
  for (bool reverse : {false, true}) {
    rowWindow t;
    t.setRow = [&](Element r) {
      r.Width(400).AlignItems(Baseline);
      // The line is 25 high, from 20 × 1.25, and the small text 12.5. Aligned to the far edge the
      // small text starts at 12.5, against 9.25 by baseline, so the two outcomes cannot be
      // confused.
      if (reverse) r.WrapReverse();
    };
    t.fill = [](Context& ctx, std::vector<uint64_t>& ids) {
      ids.push_back(Text(ctx, "big").FontSize(20).ID());
      ids.push_back(Text(ctx, "small").FontSize(10).ID());
    };
    t.win.frame();
    // Baselines: 20 × (1.25 − 1) / 2 + 16 = 18.5 and 10 × 0.125 + 8 = 9.25.
    if (!reverse) EXPECT_FLOAT_EQ(t.at(1).Y, 18.5f - 9.25f);
    else EXPECT_FLOAT_EQ(t.at(1).Y, 25 - 12.5f) << "in wrapReverse the line's far edge is the start";
  }
}

TEST(UIBoxModel, ClampsAndPercentages) {
  uint64_t minMax = 0, padded = 0, inner = 0, pct = 0, small = 0;
  window win(
      [&](Context& ctx) {
        minMax = Flex(ctx).MinWidth(100).MaxWidth(50).Height(5).AlignSelf(Start).ID();
        padded = Flex(ctx).Padding(10).Width(0).Height(0).AlignSelf(Start).ID();
        Flex(ctx).Height(20).Children([&] {
          Element s = Flex(ctx).Height(20);
          // Horizontal scrolling gives the children no width limit, so the 50 percent below has
          // nothing to be a percentage of.
          s.resolve()->flags |= flagScrollX;
          s.Children([&] { pct = Flex(ctx).WidthPercent(50).Height(5).ID(); });
          inner = s.ID();
        });
      },
      800, 600);
  win.frame();
  EXPECT_EQ(box(win, minMax).W, 100) << "the minimum wins over the maximum";
  EXPECT_EQ(box(win, padded).W, 20) << "never narrower than padding";
  EXPECT_EQ(box(win, padded).H, 20);
  EXPECT_EQ(box(win, pct).W, 0) << "a percentage of an unbounded width is unset (max-content of nothing)";
  (void)inner;
  // The opposite of padded above: here the size comes from outside. Padding takes 20 of the 15
  // points, so the inner width has to stop at 0 instead of becoming -5.
  window tiny([&](Context& ctx) { small = ctx.Root().Padding(10).ID(); }, 15, 15);
  tiny.frame();
  EXPECT_EQ(box(tiny, small).W, 15) << "a box keeps the size its parent gives it";
  EXPECT_EQ(tiny.st(small)->cw, 0) << "with an inner size of 0";
}

TEST(UIBoxModel, ScrollingAndPlacement) {
  uint64_t rtlScroller = 0, content = 0, floating = 0, scroller = 0, hidden = 0, hiddenChild = 0;
  float contentH = 1000;
  bool hide = false;
  window win(
      [&](Context& ctx) {
        // Padding leaves 500 of the 510, from 5 to 505. Content of 300 against the right edge
        // therefore starts at 205.
        Element r = Flex(ctx).Row().Width(510).Height(20).Padding(5).Direction(RightToLeft);
        r.resolve()->flags |= flagScrollX;
        rtlScroller = r.ID();
        r.Children([&] { content = Flex(ctx).Size(300, 10).ID(); });
        // Starts at y 20, below the row above. With content of 1000 in a view of 100 the offset
        // can go up to 900, so the 800 written below is in range.
        Element s = Flex(ctx).Height(100);
        s.resolve()->flags |= flagScrollY;
        scroller = s.ID();
        s.Children([&] {
          Flex(ctx).Height(contentH);
          // Placed from the scroller's own top edge, 20 + 10 = 30, whatever the scroll offset is.
          floating = Flex(ctx).Absolute().Top(10).Size(10, 10).ID();
        });
        Box(ctx).Left(50).Top(300).Size(100, 100).Children([&] {
          Element h = Flex(ctx).Size(10, 10).Hidden(hide);
          hidden = h.ID();
          h.Children([&] { hiddenChild = Flex(ctx).Left(3).Size(5, 5).ID(); });
        });
      },
      800, 600);
  win.frame();
  EXPECT_EQ(box(win, content).X, 5 + 500 - 300) << "narrow content of a right-to-left scroller hugs its right edge";
  win.st(scroller)->scrollY = 800;
  win.frame();
  EXPECT_EQ(win.st(scroller)->scrollY, 800);
  EXPECT_EQ(box(win, floating).Y, 20 + 10) << "out-of-flow children do not scroll";
  // The largest offset is now 500 - 100 = 400, below the 800 still stored, so layout has to move
  // the view by itself.
  contentH = 500;
  win.frame();
  EXPECT_EQ(win.st(scroller)->scrollY, 400) << "clamped when the content shrinks";
  EXPECT_EQ(win.st(scroller)->moveFrame, win.rt.frame);
  EXPECT_TRUE(win.rt.animating) << "the move asks for another frame";
  // Checked while visible, at 50 + 3, so that the 0 after hiding is a change and not a box that
  // was never placed.
  EXPECT_EQ(box(win, hiddenChild).X, 53);
  hide = true;
  win.frame();
  EXPECT_EQ(box(win, hidden).X, 50) << "a hidden element is placed itself";
  EXPECT_EQ(box(win, hiddenChild).X, 0) << "its subtree is neither laid out nor placed";
}

TEST(UIIntrinsic, Measurements) {
  struct Case {
    const char* what;
    std::function<Element(Context&)> build;
    float width;
  };
  const Case cases[] = {
      {"an empty text is 0 wide", [](Context& ctx) { return Text(ctx, ""); }, 0},
      {"a text is as wide as its runs", [](Context& ctx) { return Text(ctx, "abcd"); }, 4 * 6.5f},
      {"a text input without width", [](Context& ctx) { return Element::of(ctx.runtime()->c.newElement(kindInput)); },
       200},
      {"an aspect ratio with a height", [](Context& ctx) { return Flex(ctx).AspectRatio(2).Height(50); }, 100},
      {"a row sums its children and gaps",
       [](Context& ctx) {
         return Flex(ctx).Row().Gap(5).Children([&] {
           Flex(ctx).Width(10);
           // Counts with its side margins, 20 + 2 × 3 = 26, so the row is 10 + 5 + 26 = 41 wide.
           Flex(ctx).Width(20).Margin(0, 3);
         });
       },
       10 + 5 + 26},
  };
  for (const Case& c : cases) {
    uint64_t id = 0;
    // AlignItems(Start) keeps the column from stretching the element to its own width, so the box
    // shows the natural width.
    window win([&](Context& ctx) { Flex(ctx).AlignItems(Start).Children([&] { id = c.build(ctx).ID(); }); }, 800, 600);
    win.frame();
    EXPECT_EQ(box(win, id).W, c.width) << c.what;
  }
}

TEST(UIIntrinsic, MinAndMaxContent) {
  node* wrapRow = nullptr;
  node* scroller = nullptr;
  node* input = nullptr;
  node* single = nullptr;
  node* nowrap = nullptr;
  float minWrap = 0, maxWrap = 0, minScroll = 0, minInput = 0, minSingle = 0, minNoWrap = 0, maxNoWrap = 0;
  // The nodes are measured while the builder runs, and only the plain numbers are read after the
  // frame.
  window win(
      [&](Context& ctx) {
        // With margins the children are 32 and 50 wide. At its narrowest the row puts each on its
        // own line, so the wider one counts; on one line it needs 32 + 4 + 50 = 86.
        wrapRow = Flex(ctx).Row().Wrap().Gap(4).Children([&] {
                    Flex(ctx).Width(30).Margin(0, 1);
                    Flex(ctx).Width(50);
                  }).resolve();
        // The child of 300 must not show in the minimum, since a scroll container can be narrower
        // than its content. The side padding of 6 remains, twice.
        Element s = Flex(ctx).Padding(0, 6).Children([&] { Flex(ctx).Width(300); });
        s.resolve()->flags |= flagScrollY;
        scroller = s.resolve();
        input = ctx.runtime()->c.newElement(kindInput);
        single = Text(ctx, "two words").SingleLine().resolve();
        nowrap = Text(ctx, "two words").NoWrap().resolve();
        minWrap = intrinsic(wrapRow, false);
        maxWrap = intrinsic(wrapRow, true);
        minScroll = intrinsic(scroller, false);
        minInput = intrinsic(input, false);
        minSingle = intrinsic(single, false);
        // Text that cannot break has one width: nine characters, the space included, at 6.5 each.
        // Single-line text does not wrap either, yet its minimum is 0.
        minNoWrap = intrinsic(nowrap, false);
        maxNoWrap = intrinsic(nowrap, true);
      },
      800, 600);
  win.frame();
  EXPECT_EQ(minWrap, 50) << "a wrapping row's min-content is its widest child with margins";
  EXPECT_EQ(maxWrap, 32 + 4 + 50) << "its max-content the sum and the gap";
  EXPECT_EQ(minScroll, 12) << "a scroll container's min-content is its padding";
  EXPECT_EQ(minInput, 0);
  EXPECT_EQ(minSingle, 0) << "single-line text";
  EXPECT_EQ(minNoWrap, maxNoWrap) << "no-wrap text reports its full width twice";
  EXPECT_EQ(maxNoWrap, 9 * 6.5f);
}

TEST(UIIntrinsic, NaturalHeightsKeepFourWidths) {
  int heights = 0;
  window win(
      [&](Context& ctx) {
        node* t = Text(ctx, "a b c d e f").resolve();
        auto& m = ctx.runtime()->text;
        // An unchecked cast: it relies on the test window having installed this measurer, whose
        // layouts counter is the only sign of a cache hit.
        auto* fake = static_cast<fixedAdvanceMeasurer*>(m);
        uint64_t before = fake->layouts;
        // Traced: 10 to 40 take four layouts and fill the kept widths, 50, 60 and 70 take three
        // more, the second 50 takes another because 60 and 70 hold the two slots, and the last 10
        // takes none. That makes 8.
        for (float w : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 50.0f, 10.0f}) naturalHeight(t, w, unbounded);
        heights = static_cast<int>(fake->layouts - before);
      },
      800, 600);
  win.frame();
  // Four widths are kept; 50, 60 and 70 are measured each time (the second 50 misses the text
  // system's two-slot cache too), the first width comes from the kept four.
  EXPECT_EQ(heights, 8);
}

TEST(UIText, RequestsFromTheInheritedStyle) {
  textRequest got;
  bool rtl = false;
  Align align = Start;
  window win(
      [&](Context& ctx) {
        Flex(ctx).FontSize(14).FixedLineHeight(21).TextAlign(align).Children([&] {
          Element t = Text(ctx, "x").MaxLines(2).Ellipsis("..");
          if (rtl) t.Direction(RightToLeft);
          // Overwrites got on each build, so after a frame it holds the request for the current
          // rtl and align. The width of 120 is passed in by hand, not taken from layout.
          textParams(t.resolve(), 120, got);
        });
      },
      800, 600);
  win.frame();
  EXPECT_FLOAT_EQ(got.Style.LineHeight, 1.5f) << "a fixed line height becomes a factor of the size";
  EXPECT_EQ(got.Style.Size, 14);
  EXPECT_EQ(got.Width, 120);
  EXPECT_EQ(got.MaxLines, 2);
  EXPECT_EQ(got.Ellipsis, "..");
  struct Case {
    bool rtl;
    Align align;
    uint8_t want;
  };
  // Left to right, Start and End are passed on as they are; right to left they become the physical
  // sides, right and left. Center has no side to swap.
  for (Case c : {Case{false, Start, textStart}, Case{false, End, textEnd}, Case{true, Start, textRight},
                 Case{true, End, textLeft}, Case{true, Center, textCenter}}) {
    rtl = c.rtl;
    align = c.align;
    win.frame();
    EXPECT_EQ(got.Align, c.want) << "rtl " << c.rtl << " align " << int(c.align);
    EXPECT_EQ(got.RTL, c.rtl);
  }
  // Dividing the fixed 21 by a font size of 0 would give infinity; with 14 in its place the factor
  // is 21 / 14 = 1.5.
  window zero(
      [&](Context& ctx) {
        Flex(ctx).FontSize(0).FixedLineHeight(21).Children([&] { textParams(Text(ctx, "x").resolve(), 0, got); });
      },
      800, 600);
  zero.frame();
  EXPECT_FLOAT_EQ(got.Style.LineHeight, 1.5f) << "a size of 0 counts as 14";
}

}  // namespace
}  // namespace vexa::ui
