/*
 * Drives wheel, keyboard, scroll-bar and magnify input through a test window and compares the
 * resulting offsets, with two tests of the bar geometry that need no window. Most window tests
 * share `nested`, whose fields are set before the first frame and read by its closure as it
 * builds. States exist only once a frame has run, so o() and i() are used after that. Precise
 * wheel events move offsets at once, while the others need the clock advanced and a frame run
 * before anything moves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using std::chrono::milliseconds;
using testing::Box;
using testing::Flex;
using testing::window;

// An outer vertical scroller (200 x 300 over 1000 of content) holding an inner one (150 x 100
// over `innerContent`) at its top left.
struct nested {
  double innerContent = 400;
  // As wide as the viewport, so nothing scrolls sideways until a test widens it.
  double outerContentW = 200;
  uint32_t outerFlags = flagScrollY;
  bool rtl = false;
  // Attached to the outer scroller only; the inner one has no ScrollState to mirror into.
  ScrollState track;
  uint64_t outer = 0, inner = 0;
  // Declared after the members its closure reads, so they are initialized first. The closure holds
  // `this`, so a copied or moved fixture would still build from the old object.
  window win{[this](Context& ctx) {
    Element o = Box(ctx).Size(200, 300);
    o.resolve()->flags |= outerFlags;
    o.resolve()->setRare().track = &track;
    if (rtl) o.Direction(RightToLeft);
    outer = o.ID();
    o.Children([&] {
      Flex(ctx).Size(static_cast<float>(outerContentW), 1000).Children([&] {
        Element i = Box(ctx).Size(150, 100);
        i.resolve()->flags |= flagScrollY;
        inner = i.ID();
        i.Children([&] { Flex(ctx).Height(static_cast<float>(innerContent)); });
      });
    });
  }};
  state* o() { return win.st(outer); }
  state* i() { return win.st(inner); }
};

// The inner range is 400 - 100 = 300. The second step asks for 350, moves 50 and ends there; the
// third moves nothing inside and so reaches the outer scroller.
TEST(UIScroll, ImmediateScrollsHandOffToTheOuterScroller) {
  nested t;
  t.win.frame();
  t.win.wheel(50, 50, 0, 250, true);
  EXPECT_EQ(t.i()->scrollY, 250);
  EXPECT_EQ(t.o()->scrollY, 0);
  t.win.wheel(50, 50, 0, 100, true);
  EXPECT_EQ(t.i()->scrollY, 300) << "clamped at content - viewport";
  EXPECT_EQ(t.o()->scrollY, 0) << "the step that still moved the inner one stays there";
  t.win.wheel(50, 50, 0, 100, true);
  EXPECT_EQ(t.o()->scrollY, 100) << "at its end the inner scroller passes the delta on";
  EXPECT_EQ(t.track.Y, 100) << "the application's ScrollState mirrors the offsets";
  t.win.wheel(50, 50, 0, -1000, true);
  EXPECT_EQ(t.i()->scrollY, 0);
}

// The inner range is 50 - 100 = -50, which scrollBy turns into 0, so no delta moves it and the
// outer scroller gets them all.
TEST(UIScroll, ContentThatFitsNeverMoves) {
  nested t;
  t.innerContent = 50;
  t.win.frame();
  t.win.wheel(50, 50, 0, 30, true);
  EXPECT_EQ(t.i()->scrollY, 0);
  EXPECT_EQ(t.o()->scrollY, 30);
  t.win.rt.focused = t.inner;
  EXPECT_FALSE(t.win.key(KeyDown));
  EXPECT_EQ(t.o()->scrollY, 70) << "keys pass on to the ancestors too";
}

// Steps at 0, 20 and 40 ms add up to a target of 120, and the first frame comes at 60 ms. The last
// step restarted the 150 ms ease-out at 40 ms, so it ends at 190 ms.
TEST(UIScroll, WheelStepsGlideAndAccumulate) {
  nested t;
  t.innerContent = 2000;
  t.win.frame();
  for (int s = 0; s < 3; s++) {
    t.win.wheel(50, 50, 0, 40);
    t.win.clock.Advance(milliseconds(20));
  }
  EXPECT_EQ(t.i()->scrollY, 0) << "a glide moves in frames";
  t.win.frame();
  double early = t.i()->scrollY;
  EXPECT_GT(early, 40) << "the ease-out starts fast";
  EXPECT_LT(early, 120);
  EXPECT_TRUE(t.win.rt.animating);
  t.win.clock.Advance(milliseconds(130));  // 150 ms after the last step
  t.win.frame();
  EXPECT_DOUBLE_EQ(t.i()->scrollY, 120);
  t.win.frame();
  EXPECT_TRUE(t.win.rt.wheeling.empty()) << "the glide ended";
  EXPECT_EQ(t.i()->wheel, nullptr);
}

TEST(UIScroll, AWheelDuringAGlideGoesWhereItCanStillMove) {
  nested t;
  t.win.frame();
  // The glide aims at 260 + 40 = 300, the very end. The second step could add nothing to that,
  // although the content has not moved yet.
  t.i()->scrollY = 260;  // 40 from the end
  t.win.wheel(50, 50, 0, 40);
  EXPECT_NE(t.i()->wheel, nullptr);
  t.win.wheel(50, 50, 0, 40);
  EXPECT_NE(t.o()->wheel, nullptr) << "the inner glide already reaches the end: the outer one takes it";
  t.win.clock.Advance(milliseconds(200));
  t.win.frame();
  EXPECT_EQ(t.i()->scrollY, 300);
  EXPECT_EQ(t.o()->scrollY, 40);
}

// Reduced motion makes even a wheel step that is not precise go straight to scrollBy.
TEST(UIScroll, ReduceMotionScrollsAtOnceAndTakingOverStopsAGlide) {
  nested t;
  t.win.fake.prefs.ReduceMotion = true;
  t.win.frame();
  t.win.wheel(50, 50, 0, 40);
  EXPECT_EQ(t.i()->scrollY, 40);
  t.win.fake.prefs.ReduceMotion = false;
  t.win.rt.prefsKnown = false;  // as after the window's theme-change notice
  t.win.wheel(50, 200, 0, 40);  // below the inner scroller
  t.win.clock.Advance(milliseconds(50));
  t.win.frame();
  EXPECT_GT(t.o()->scrollY, 0);
  // Each glide step mirrors its offset into the ScrollState, so a value that no longer matches can
  // only come from the application, and glideWheels gives way to it.
  t.track.Y = 5;  // the application writes the offset
  t.win.clock.Advance(milliseconds(50));
  t.win.frame();
  EXPECT_EQ(t.o()->wheel, nullptr) << "the glide is dropped";
  EXPECT_TRUE(t.win.rt.wheeling.empty());
}

// The range is 600 - 200 = 400, so no step here is clamped. The wheel acts at y 150, below the
// inner scroller. In the second step the 30 is lost, since the outer scroller has no vertical
// flag.
TEST(UIScroll, ShiftTurnsAVerticalWheelSideways) {
  nested t;
  t.outerFlags = flagScrollX;
  t.outerContentW = 600;
  t.win.frame();
  t.win.wheel(50, 150, 0, 30, true, ModShift);
  EXPECT_EQ(t.o()->scrollX, 30);
  t.win.wheel(50, 150, 10, 30, true, ModShift);
  EXPECT_EQ(t.o()->scrollX, 40) << "with a horizontal delta present Shift changes nothing";
  t.rtl = true;
  t.win.frame();
  // scroll negates the 30 and scrollBy negates it back, so 40 becomes 70.
  t.win.wheel(50, 150, 0, 30, true, ModShift);
  EXPECT_EQ(t.o()->scrollX, 70) << "sideways in right to left still scrolls toward the content";
}

// Each row starts the outer scroller at `from` and expects `want` after one key. Its range is 1000
// - 300 = 700: Shift with Space goes from 300 to 300 - 260 = 40, and Page Up from 100 is pinned at
// 0.
TEST(UIScroll, KeyboardScrollingAndPageSizes) {
  struct Case {
    Modifiers m;
    Key key;
    double from, want;
  };
  // The outer scroller: 300 high over 1000, so a page is 260.
  const Case cases[] = {
      {0, KeyDown, 0, 40},        {0, KeyUp, 100, 60},       {0, KeySpace, 0, 260},
      {ModShift, KeySpace, 300, 40}, {0, KeyPageDown, 100, 360}, {0, KeyPageUp, 100, 0},
      {0, KeyHome, 500, 0},       {ModCmd, KeyUp, 500, 0},   {0, KeyEnd, 0, 700},
      {ModCmd, KeyDown, 0, 700},
  };
  for (const Case& c : cases) {
    // A new fixture for each row, so that no offset carries over from the key before.
    nested t;
    t.win.frame();
    t.win.rt.focused = t.outer;
    t.o()->scrollY = c.from;
    t.win.key(c.key, c.m);
    EXPECT_EQ(t.o()->scrollY, c.want) << "key " << c.key << " mods " << int(c.m);
  }
  nested t;
  t.win.frame();
  t.win.rt.focused = t.inner;
  // Half of 60 is 30, more than the 60 - 40 = 20 a page would otherwise be.
  t.i()->h = 60;
  t.win.key(KeySpace);
  EXPECT_EQ(t.i()->scrollY, 30) << "a 60-point viewport pages by half";
  EXPECT_FALSE(t.win.key(KeyLetter('x'))) << "other keys are not taken";
  t.win.frame();
  t.win.rt.focused = 0;
  // y 250 is below the inner scroller, so only the outer one is under the pointer.
  t.win.move(50, 250);
  t.win.key(KeyDown);
  EXPECT_EQ(t.o()->scrollY, 40) << "without a scrolling focus, the scroller under the pointer";
}

TEST(UIScroll, ScrollBarGeometry) {
  const float none[4] = {0, 0, 0, 0};
  // The thumb's proportional length would be 100 * 96 / 10000, about 1, so the minimum applies.
  // The track is 6 + 6 = 12 wide and ends at the edge at 200; the thumb stays 3 points inside it.
  scrollGeometry g = scrollBars(Rect{0, 0, 200, 100}, none, 200, 10000, 0, 0, flagScrollY, 6, false);
  EXPECT_TRUE(g.vertical);
  EXPECT_FALSE(g.horizontal);
  EXPECT_EQ(g.v.H, 24) << "the thumb is never shorter than 24 points";
  EXPECT_EQ(g.vTrack, (Rect{188, 0, 12, 100}));
  EXPECT_EQ(g.v, (Rect{191, 2, 6, 24}));
  g = scrollBars(Rect{0, 0, 200, 100}, none, 200, 100.4, 0, 0, flagScrollY, 6, false);
  EXPECT_FALSE(g.vertical) << "content less than half a point over the viewport shows no bar";
  g = scrollBars(Rect{0, 0, 200, 100}, none, 400, 400, 0, 0, flagScrollX | flagScrollY, 6, false);
  EXPECT_EQ(g.vTrack.H, 100 - 9) << "both bars: the corner stays free";
  EXPECT_EQ(g.hTrack.W, 200 - 9);
  // The thumb is 196 * 200 / 400 = 98 long and at offset 0 ends 2 points short of the right edge.
  g = scrollBars(Rect{0, 0, 200, 100}, none, 400, 100, 0, 0, flagScrollX, 6, true);
  EXPECT_EQ(g.h.X + g.h.W, 200 - 2) << "right to left: the thumb starts at the right end";
}

// `start` and `len` are what Thumb() must return, with `start` in the coordinates of the box. In
// the third row the track is 100 and the room 50, so offset 25 of 50 puts the thumb at 10 + 2 + 25
// = 37.
TEST(UIScroll, PublicScrollbarThumbAndOffsets) {
  struct Case {
    Scrollbar bar;
    bool scrolls;
    float start, len;
  };
  const Case cases[] = {
      {{{0, 0, 10, 204}, false, 100, 10000, 0}, true, 2, 24},          // never shorter than 24
      {{{0, 0, 10, 204}, false, 100, 10000, 9900}, true, 178, 24},     // at the end
      {{{0, 10, 10, 104}, false, 50, 100, 25}, true, 12 + 25, 50},     // half the track, half the room
      {{{5, 0, 104, 10}, true, 50, 100, 50}, true, 7 + 50, 50},        // horizontal, along x
      {{{0, 0, 10, 100}, false, 100, 80, 0}, false, 2, 96},            // fits: no travel
      {{{0, 0, 10, 20}, false, 10, 1000, 500}, true, 2 + 0, 16},       // a track shorter than 24
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bar.Scrolls(), c.scrolls);
    auto [start, len] = c.bar.Thumb();
    EXPECT_FLOAT_EQ(start, c.start) << c.bar.Content << " " << c.bar.Offset;
    EXPECT_FLOAT_EQ(len, c.len) << c.bar.Content << " " << c.bar.Offset;
    // The way back needs room to travel: a thumb that fills its track has one position for all
    // offsets, and OffsetAt gives 0 for it.
    if (c.scrolls && len < (c.bar.Horizontal ? c.bar.Box.W : c.bar.Box.H) - 4) {
      EXPECT_NEAR(c.bar.OffsetAt(start), c.bar.Offset, 0.01) << "the thumb's start maps back to its offset";
    }
  }
  Scrollbar fits{{0, 0, 10, 100}, false, 100, 80, 0};
  EXPECT_EQ(fits.OffsetAt(50), 0) << "content that fits has no offsets";
  // Room and range are both 50 here, so one point of the thumb is one point of content.
  Scrollbar bar{{0, 0, 10, 104}, false, 50, 100, 0};
  EXPECT_EQ(bar.OffsetAt(-100), 0);
  EXPECT_EQ(bar.OffsetAt(1000), 50);
  EXPECT_EQ(bar.ThumbRect(6), (Rect{1, 2, 6, 50})) << "3 points in from the far edge";
  Scrollbar h{{0, 0, 104, 20}, true, 50, 100, 0};
  EXPECT_EQ(h.ThumbRect(6), (Rect{2, 11, 50, 6}));
}

// Clicks beside the thumb page by 0.9 * 300 = 270: from 100 to 370, back to 100, then pinned at 0.
// That last position puts the thumb at y 2, where the drag below picks it up.
TEST(UIScroll, TrackClicksPageAndThumbDragsMap) {
  nested t;
  t.win.frame();
  state* o = t.o();
  o->scrollY = 100;
  // The outer bar runs along x 188..200 over y 0..300; its thumb sits at y 2 + 100 * R / 700.
  t.win.press(195, 280);
  EXPECT_DOUBLE_EQ(o->scrollY, 100 + 270) << "below the thumb: down by 90 % of the viewport";
  t.win.release(195, 280);
  t.win.press(195, 1);
  EXPECT_EQ(o->scrollY, 100);
  t.win.release(195, 1);
  t.win.press(195, 1);
  EXPECT_EQ(o->scrollY, 0) << "never past the top";
  t.win.release(195, 1);
  EXPECT_EQ(t.win.rt.pressed, nullptr) << "the bar took the press";

  // Computed for offset 0 and content 1000, the state at the press. thumbMove keeps using that
  // content size, so `travel` stays right after the content grows.
  scrollGeometry g = scrollBars(Rect{0, 0, 200, 300}, o->barInset, 200, 1000, 0, 0, flagScrollY, 6, false);
  float travel = g.vTrack.H - 4 - g.v.H;
  t.win.press(195, g.v.Y + 5);
  ASSERT_EQ(t.win.rt.scrollDrag.st, o);
  t.win.move(195, g.v.Y + 5 + travel / 2);
  EXPECT_NEAR(o->scrollY, 350, 0.01) << "half the travel, half the range";
  o->contentH = 1700;  // the content grows during the drag
  t.win.move(195, g.v.Y + 5 + travel / 2);
  EXPECT_NEAR(o->scrollY, 700, 0.01) << "the captured size gives the fraction, the current one the offset";
  t.win.move(195, 5000);
  EXPECT_NEAR(o->scrollY, 1400, 0.01) << "past the end the offset is pinned";
  t.win.release(195, 5000);
  EXPECT_EQ(t.win.rt.scrollDrag.st, nullptr);
}

// A handler sees each scroll whether or not it takes it; its answer only decides if the engine
// scrolls as well.
TEST(UIScroll, HandlersSeeScrollAndMagnifyFirst) {
  std::vector<InputKind> seen;
  bool take = true;
  uint64_t id = 0;
  window win([&](Context& ctx) {
    Element e = Box(ctx).Size(200, 200).HandleInput([&](const InputEvent& ev) {
      seen.push_back(ev.Kind);
      return take;
    });
    e.resolve()->flags |= flagScrollY;
    e.Children([&] { Flex(ctx).Height(1000); });
    id = e.ID();
  });
  win.frame();
  win.move(10, 10);
  // Drops what the pointer move may have delivered, leaving only the wheel and magnify events to
  // compare.
  seen.clear();
  win.wheel(10, 10, 0, 50, true);
  EXPECT_EQ(win.st(id)->scrollY, 0) << "the handler took it: the engine does not scroll";
  take = false;
  win.wheel(10, 10, 0, 50, true);
  EXPECT_EQ(win.st(id)->scrollY, 50);
  platform::SurfaceEvent mag = window::pointer(surface::Magnify, 10, 10, 0, 0, 0);
  mag.Scale = 1;
  win.send(mag);
  mag.Scale = 1.2;
  win.send(mag);
  EXPECT_EQ(seen, (std::vector<InputKind>{InputScroll, InputScroll, InputZoom})) << "a scale of 1 is ignored";

  window plain([&](Context& ctx) { Box(ctx).Size(100, 100); });
  plain.frame();
  plain.send(mag);  // no handler: nothing happens
}

}  // namespace
}  // namespace vexa::ui
