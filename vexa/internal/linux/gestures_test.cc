/*
 * Tests pinch and swipe handling at two levels. The first tests drive the bookkeeping objects
 * directly with phases and numbers; the desktop scenario feeds GDK touchpad events to a shown
 * window and reads what its handler recorded. Both levels expect the same rules: a pinch yields a
 * factor per change, and a swipe yields one navigation key when it ends.
 */
#include "vexa/internal/linux/gestures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

TEST(Gestures, APinchSendsTheFactorSinceTheLastStep) {
  pinchSteps p;
  struct Step {
    int phase;
    double scale, want;
  };
  // One object runs through all rows, so each expected factor depends on the row before: 3 after
  // 1.5 gives 2, then an end at 1.5 gives 0.5.
  const Step steps[] = {
      {phaseBegin, 1, 0},   {phaseUpdate, 1.5, 1.5}, {phaseUpdate, 1.5, 0},  // no change: nothing
      {phaseUpdate, 3, 2},  {phaseEnd, 1.5, 0.5},                             // the end's scale counts
      {phaseBegin, 1, 0},   {phaseUpdate, 0.5, 0.5}, {phaseCancel, 0.25, 0},  // a cancel sends nothing
      {phaseUpdate, 2, 2},                                                    // and starts over at 1
      {phaseUpdate, 0, 0},  {phaseUpdate, -1, 0},                             // no factor from nonsense
  };
  for (const Step& s : steps) EXPECT_DOUBLE_EQ(p.step(s.phase, s.scale), s.want) << s.phase << " " << s.scale;
}

TEST(Gestures, AHorizontalSwipeNavigatesWhenTheFingersLift) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> moves;  // updates between begin and end
    int end;
    platform::Key want;
  };
  // Moves add up before they are judged: 30 + 40 = 70 right against 1 vertical goes back, while 20
  // + 20 = 40 is too short.
  const Case cases[] = {
      {"right: back", {{30, 2}, {40, -1}}, phaseEnd, 76},
      {"left: forward", {{-60, 5}}, phaseEnd, 77},
      {"too short", {{20, 0}, {20, 0}}, phaseEnd, 0},
      {"mostly vertical", {{60, 80}}, phaseEnd, 0},
      {"cancelled", {{100, 0}}, phaseCancel, 0},
  };
  for (const Case& c : cases) {
    swipeNavigation s;
    EXPECT_EQ(s.step(phaseBegin, 0, 0), 0) << c.what;
    for (auto [dx, dy] : c.moves) EXPECT_EQ(s.step(phaseUpdate, dx, dy), 0) << c.what << ": nothing before the end";
    EXPECT_EQ(s.step(c.end, 0, 0), c.want) << c.what;
    // Ending or cancelling clears the sums, so a second end has no distance left to act on.
    EXPECT_EQ(s.step(phaseEnd, 0, 0), 0) << c.what << ": once";
  }
}

// The surface's road from GDK's gesture events to the contract's. Xvfb has no touchpad and
// XTest makes no gesture events, so the X server's XInput 2.4 part cannot be driven here: the
// events are GDK's own, fed to the main loop as the X backend would.
TEST(Desktop, TouchpadPinchesMagnifyAndSwipesNavigate) { testing::runOnDisplay("Gestures"); }
TEST(DesktopScenario, DISABLED_Gestures) {
  testing::desk d;
  auto win = d.shown(100, 100, 300, 200);
  auto& h = win.h;
  GdkWindow* gw = gtk_widget_get_window(static_cast<surface*>(win.w->Surface())->widget());
  ASSERT_NE(gw, nullptr);
  auto feed = [&](GdkEventType type, int phase, double a, double b) {
    GdkEvent* e = gdk_event_new(type);
    if (type == GDK_TOUCHPAD_PINCH) {
      GdkEventTouchpadPinch& p = e->touchpad_pinch;
      // The event owns a reference to its window, which gdk_event_free releases; without the extra
      // reference the surface's own would be lost.
      p.window = GDK_WINDOW(g_object_ref(gw));
      p.phase = static_cast<gint8>(phase);
      p.n_fingers = 2;
      p.x = 30;
      p.y = 40;
      p.scale = a;
      p.state = GDK_CONTROL_MASK;
    } else {
      GdkEventTouchpadSwipe& w = e->touchpad_swipe;
      w.window = GDK_WINDOW(g_object_ref(gw));
      w.phase = static_cast<gint8>(phase);
      w.n_fingers = 3;
      w.dx = a;
      w.dy = b;
    }
    gtk_main_do_event(e);
    gdk_event_free(e);
  };
  auto ofKind = [&](int kind) {
    std::vector<platform::SurfaceEvent> out;
    std::copy_if(h->events.begin(), h->events.end(), std::back_inserter(out),
                 [&](const platform::SurfaceEvent& e) { return e.Kind == kind; });
    return out;
  };
  h->events.clear();
  feed(GDK_TOUCHPAD_PINCH, phaseBegin, 1, 0);
  feed(GDK_TOUCHPAD_PINCH, phaseUpdate, 1.25, 0);
  feed(GDK_TOUCHPAD_PINCH, phaseUpdate, 1.5, 0);
  feed(GDK_TOUCHPAD_PINCH, phaseEnd, 1.5, 0);
  auto mag = ofKind(7);
  // Four events give two steps: 1.25 from the start, then 1.5 / 1.25 = 1.2. The end repeats 1.5, a
  // factor of 1, and sends nothing.
  ASSERT_EQ(mag.size(), 2u);
  EXPECT_DOUBLE_EQ(mag[0].Scale, 1.25);
  EXPECT_DOUBLE_EQ(mag[1].Scale, 1.2);
  EXPECT_EQ(mag[0].X, 30);
  EXPECT_EQ(mag[0].Y, 40);
  EXPECT_EQ(mag[0].Mods, 2) << "Control";

  // Earlier events are cleared so that the counts below belong to the swipe alone.
  h->events.clear();
  feed(GDK_TOUCHPAD_SWIPE, phaseBegin, 0, 0);
  feed(GDK_TOUCHPAD_SWIPE, phaseUpdate, 40, 3);
  feed(GDK_TOUCHPAD_SWIPE, phaseUpdate, 40, 3);
  EXPECT_TRUE(ofKind(8).empty()) << "nothing before the fingers lift";
  feed(GDK_TOUCHPAD_SWIPE, phaseEnd, 0, 0);
  // The end carries no motion itself; the 80 gathered by the updates decides, and the key arrives
  // as a press and a release.
  auto down = ofKind(8), up = ofKind(9);
  ASSERT_EQ(down.size(), 1u);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(down[0].Key, 76) << "fingers moving right go back";
  EXPECT_EQ(up[0].Key, 76);
}

}  // namespace
}  // namespace vexa::gtkb
