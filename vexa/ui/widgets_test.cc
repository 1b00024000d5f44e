/*
 * Drives the ready-made widgets through a test window and checks what comes out. A view function
 * builds a few widgets, frame() runs it, and the test then reads nodes, computed styles, recorded
 * drawing operations or router state. Nodes and ids reach the assertions through variables the
 * view fills while it builds, so they mean something only after a frame has run. Pointer tests
 * rely on the widgets stacking from the top left at fixed sizes, and timed tests set the clock or
 * the canvas time by hand.
 */
#include "vexa/ui/widgets.h"

#include <gtest/gtest.h>

#include <chrono>

#include "vexa/ui/canvas_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/router.h"

namespace vexa::ui {
namespace {

using testing::findNode;
using testing::recordingCanvas;
using testing::window;

TEST(UIWidgets, DividersFollowTheirParentsDirection) {
  uint64_t inRow = 0, inColumn = 0;
  window win([&](Context& ctx) {
    publicCall(ctx, [&](context& c) {
      node* row = coreRow(c);
      row->Height(30);
      // New elements go under c.parent, so the test moves it into each container by hand and puts
      // it back afterwards; otherwise the column would be built inside the row.
      c.parent = row;
      inRow = coreDivider(c)->id;
      c.parent = row->parent;
      node* col = c.newElement(kindBox);
      col->Height(50);
      c.parent = col;
      inColumn = coreDivider(c)->id;
      c.parent = col->parent;
      return row;
    });
  });
  win.frame();
  EXPECT_EQ(win.st(inRow)->w, 1);
  EXPECT_EQ(win.st(inRow)->h, 30) << "as tall as the row";
  EXPECT_EQ(win.st(inColumn)->h, 1);
  EXPECT_EQ(win.st(inColumn)->w, 400) << "as wide as the column";
}

TEST(UIWidgets, ButtonsSizeFromTheSpacingUnitAndKeepAColourTheProgramSet) {
  node* plain = nullptr;
  node* recoloured = nullptr;
  node* disabled = nullptr;
  Color red{200, 0, 0, 255};
  window win([&](Context& ctx) {
    engine& rt = *ctx.runtime();
    // Static because the context keeps a pointer to this theme after the view function has
    // returned.
    static Theme t;
    t = *rt.c.theme;
    // A spacing unit of 0 must not collapse the button: the padding expected below is still 6
    // above and below and 14 at the sides.
    t.Spacing = 0;
    rt.c.theme = &t;
    plain = Button(ctx, "Save").Width(100).Height(20).resolve();
    recoloured = Button(ctx, "Red").Width(100).Height(20).Background(red).resolve();
    disabled = Button(ctx, "Off").Width(100).Height(20).Disabled(true).resolve();
  });
  win.frame();
  EXPECT_EQ(plain->ls.pad[sideTop], 6);
  EXPECT_EQ(plain->ls.pad[sideBottom], 6);
  EXPECT_EQ(plain->ls.pad[sideLeft], 14);
  EXPECT_EQ(plain->ls.pad[sideRight], 14);
  ASSERT_NE(plain->first, nullptr);
  EXPECT_EQ(plain->first->ls.text, "Save");

  const Theme& th = *win.rt.c.theme;
  // The three buttons are 20 high and stacked, so y 10, 30 and 50 land on the plain, the
  // recoloured and the disabled one.
  win.move(10, 10);
  win.frame();
  testing::styleElement(win.rt, plain);
  EXPECT_EQ(plain->bg, th.SurfaceHover);
  win.move(10, 30);
  win.frame();
  testing::styleElement(win.rt, recoloured);
  EXPECT_EQ(recoloured->bg, red) << "the program's colour stays on hover";
  win.move(10, 50);
  win.frame();
  testing::styleElement(win.rt, disabled);
  EXPECT_EQ(disabled->bg, th.Surface) << "a disabled button shows no hover colour";
  win.move(10, 10);
  // Nothing releases the pointer before the style is read, so the button is still held and shows
  // its pressed colour.
  win.press(10, 10);
  win.frame();
  testing::styleElement(win.rt, plain);
  EXPECT_EQ(plain->bg, th.SurfacePressed);
}

TEST(UIWidgets, ALinkRoutesInAppPathsAndOpensOnlySafeAddresses) {
  Router router;
  router.Transition = TransitionNone;
  window win([&](Context& ctx) {
    // The view ignores the route and builds the same three links for every location, so the later
    // clicks still find theirs after the first has moved the router to /settings.
    router.View(ctx, [&](Route& r) {
      Link(ctx, "settings", "/settings").Size(100, 20);
      Link(ctx, "site", "https://example.com/docs").Size(100, 20);
      Link(ctx, "script", "javascript:alert(1)").Size(100, 20);
      (void)r;
    });
  });
  win.frame();
  win.click(5, 5);
  win.frame();
  EXPECT_EQ(router.Location(), "/settings");
  EXPECT_TRUE(win.fake.opened.empty());
  win.click(5, 25);
  win.frame();
  EXPECT_EQ(win.fake.opened, std::vector<std::string>{"https://example.com/docs"})
      << "a full address goes to the system, as one argument, even inside a routed page";
  EXPECT_EQ(router.Location(), "/settings");
  win.click(5, 45);
  win.frame();
  EXPECT_EQ(win.fake.opened.size(), 1u) << "an address that may not be opened is refused";
}

TEST(UIWidgets, ProgressBars) {
  node* full = nullptr;
  node* busy = nullptr;
  node* rtl = nullptr;
  window win([&](Context& ctx) {
    full = Progress(ctx, 1.7).Width(200).resolve();
    busy = Progress(ctx, -1).Width(200).resolve();
    rtl = Progress(ctx, 0.25).Width(200).Direction(RightToLeft).resolve();
  });
  win.frame();
  recordingCanvas cv;
  testing::drawElement(win.rt, full, cv);
  ASSERT_EQ(cv.ops.size(), 1u);
  EXPECT_EQ(cv.ops[0].r.W, 200) << "1.7 fills the whole track";
  EXPECT_EQ(cv.ops[0].r.X, full->st->x);

  cv.ops.clear();
  testing::drawElement(win.rt, rtl, cv);
  ASSERT_EQ(cv.ops.size(), 1u);
  // A quarter of the 200 wide track is 50, and filling from the right puts its left edge at 200 -
  // 50 = 150.
  EXPECT_EQ(cv.ops[0].r.W, 50);
  EXPECT_EQ(cv.ops[0].r.X, rtl->st->x + 150) << "right to left fills from the right";

  // Draws the busy bar at a chosen wall time without running a frame. Two operations are expected,
  // and the last one is the moving bar.
  auto barAt = [&](int64_t ms) {
    recordingCanvas b;
    b.unix = ms;
    testing::drawElement(win.rt, busy, b);
    EXPECT_EQ(b.animationFrames, 1) << "the moving bar keeps the window repainting";
    EXPECT_EQ(b.ops.size(), 2u);
    return b.ops.back().r;
  };
  // Rounding the time down to a multiple of 1400 gives phase 0: 1'000'000'000'000 leaves a
  // remainder of 400, so the loop starts at 999'999'999'600.
  Rect start = barAt(1'000'000'000'000 - 1'000'000'000'000 % 1400);
  EXPECT_FLOAT_EQ(start.X, busy->st->x - 60) << "the bar starts just off the track";
  EXPECT_FLOAT_EQ(start.W, 60);
  Rect half = barAt(1'000'000'000'000 - 1'000'000'000'000 % 1400 + 700);
  // The bar is 60 wide and travels from -60 to 200, which is 260 in all; after 700 of 1400 ms it
  // has gone 130.
  EXPECT_FLOAT_EQ(half.X, busy->st->x - 60 + 130);
  EXPECT_EQ(barAt(1'000'000'000'000 - 1'000'000'000'000 % 1400 + 1400), start) << "it repeats every 1.4 seconds";
}

TEST(UIWidgets, EasingsAndLoops) {
  EXPECT_EQ(EaseOut(0.5f), 0.875f);
  EXPECT_EQ(Linear(0.3f), 0.3f);
  std::vector<float> phases;
  window win([&](Context& ctx) {
    Element e = testing::Box(ctx);
    // Each build adds two phases, so even indexes belong to "spin" and odd ones to "slow"; three
    // frames give the six values checked below.
    phases.push_back(Loop(e, "spin", base::Duration{0}));
    phases.push_back(Loop(e, "slow", std::chrono::seconds(2), Linear));
  });
  win.frame();
  EXPECT_TRUE(win.rt.animating) << "a loop keeps frames coming";
  win.clock.Advance(std::chrono::microseconds(2500));
  win.frame();
  // With the 2.5 ms from before this makes 1.5 s, three quarters of the 2 s period.
  win.clock.Advance(std::chrono::microseconds(1497500));
  win.frame();
  ASSERT_EQ(phases.size(), 6u);
  EXPECT_EQ(phases[0], 0);
  EXPECT_FLOAT_EQ(phases[2], 0.5f) << "a period of 0 is 1 ms";
  EXPECT_FLOAT_EQ(phases[5], 0.75f);
  for (float p : phases) {
    EXPECT_GE(p, 0);
    EXPECT_LT(p, 1);
  }
}

TEST(UIWidgets, AnOverlayGivesItsChildrenAScopedTheme) {
  node* plain = nullptr;
  node* own = nullptr;
  Theme scoped = LightTheme();
  scoped.Text = Color{1, 2, 3, 255};
  scoped.FontSize = 21;
  Color mine{9, 9, 9, 255};
  window win([&](Context& ctx) {
    engine& rt = *ctx.runtime();
    rt.c.theme = &scoped;
    Overlay(ctx, [&] {
      plain = testing::Box(ctx).resolve();
      own = testing::Box(ctx).TextColor(mine).resolve();
    });
    // The theme is put back before the frame ends, yet the overlay's children must keep the scoped
    // one. They hold a pointer to it, so it has to outlive them.
    rt.c.theme = rt.c.window;
  });
  win.frame();
  EXPECT_EQ(plain->ts.color, scoped.Text);
  EXPECT_EQ(plain->ts.size, 21);
  EXPECT_EQ(plain->rare().themed, &scoped);
  EXPECT_EQ(own->ts.color, mine);
}

TEST(UIWidgets, TheCheckboxDrawsItsMarkAndFocusRing) {
  bool on = true;
  node* row = nullptr;
  window win([&](Context& ctx) { row = Checkbox(ctx, &on, "Wrap").resolve(); });
  win.frame();
  ASSERT_NE(row, nullptr);
  node* box = row->first;
  EXPECT_EQ(row->checked, 2);
  EXPECT_EQ(box->bg, win.rt.c.theme->Accent);
  recordingCanvas cv;
  testing::drawElement(win.rt, box, cv);
  ASSERT_EQ(cv.ops.size(), 1u) << "the mark, no ring without focus";
  EXPECT_EQ(cv.ops[0].pts, checkPath(Rect{box->st->x, box->st->y, box->st->w, box->st->h}));
  // Focus belongs to the row, but the ring is drawn by the box inside it.
  win.rt.focused = row->id;
  win.frame();
  cv.ops.clear();
  testing::drawElement(win.rt, row->first, cv);
  ASSERT_EQ(cv.ops.size(), 2u);
  EXPECT_EQ(cv.ops[1].kind, "ring");
  // A square of side 100 at the origin lets the mark's points be read as percentages of the box.
  auto pts = checkPath(Rect{0, 0, 100, 100});
  EXPECT_FLOAT_EQ(pts[0].X, 22);
  EXPECT_FLOAT_EQ(pts[1].Y, 71);
  EXPECT_FLOAT_EQ(pts[2].X, 78);

  // Built inside an open check group, the checkbox's bool joins it.
  std::vector<bool*> group;
  win.view = [&](Context& ctx) {
    controlsOf(*ctx.runtime()).checks = &group;
    Checkbox(ctx, &on, "Wrap");
    controlsOf(*ctx.runtime()).checks = nullptr;
  };
  win.frame();
  EXPECT_EQ(group, std::vector<bool*>{&on});
}

}  // namespace
}  // namespace vexa::ui
