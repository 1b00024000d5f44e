// Windows on a real X server: window-manager states and moves under openbox, child-window
// stacking, window drags with and without a window manager, rounded windows, flyout
// dismissal, and the attention an application asks for while a person works elsewhere.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/x11.h"
#include "vexa/internal/linux/xinput_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

using testing::desk;
using testing::runOnDisplay;
using namespace std::chrono_literals;

std::string show(platform::Rect r) {
  return std::to_string(r.X) + "," + std::to_string(r.Y) + " " + std::to_string(r.Width) + "x" + std::to_string(r.Height);
}

bool pressed(const std::vector<platform::SurfaceEvent>& evs, int kind) {
  return std::any_of(evs.begin(), evs.end(), [&](const platform::SurfaceEvent& e) { return e.Kind == kind; });
}

TEST(Desktop, WindowManagerStatesAndMoves) { runOnDisplay("WindowManager", true); }
TEST(DesktopScenario, DISABLED_WindowManager) {
  desk d;
  ASSERT_TRUE(d.b->windowManager());
  platform::WindowOptions o;
  o.Title = "managed";
  o.X = 100;
  o.Y = 80;
  o.Width = 400;  // the frame's size: the content is smaller by the title bar
  o.Height = 300;
  o.Surface = true;
  auto win = d.open(o);
  auto& w = win.w;
  auto& h = win.h;
  w->Show();
  ASSERT_TRUE(d.settle([&] { return w->onScreen() && w->Bounds() == platform::Rect{100, 80, 400, 300}; }))
      << show(w->Bounds());
  platform::Rect c = w->ContentBounds();
  EXPECT_GT(c.Y, 80);
  EXPECT_EQ(c.Y + c.Height, 80 + 300 - (w->extents().bottom));
  ASSERT_TRUE(d.settle([&] { return w->IsFocused(); }));

  w->Maximize();
  ASSERT_TRUE(d.settle([&] { return w->IsMaximized() && h->has("Maximized"); }));
  ASSERT_TRUE(d.settle([&] { return w->Bounds().Width == 1280; })) << show(w->Bounds());
  w->Maximize();  // already maximised: nothing
  w->Unmaximize();
  ASSERT_TRUE(d.settle([&] { return !w->IsMaximized() && h->has("Unmaximized"); }));

  // A maximised window in full screen is not maximised.
  w->Maximize();
  ASSERT_TRUE(d.settle([&] { return w->IsMaximized(); }));
  h->log.clear();
  w->SetFullScreen(true);
  ASSERT_TRUE(d.settle([&] { return w->IsFullScreen() && h->has("EnteredFullScreen"); }));
  EXPECT_FALSE(w->IsMaximized());
  EXPECT_TRUE(h->has("Unmaximized"));
  ASSERT_TRUE(d.settle([&] { return w->Bounds() == platform::Rect{0, 0, 1280, 800}; })) << show(w->Bounds());
  w->SetFullScreen(false);
  ASSERT_TRUE(d.settle([&] { return !w->IsFullScreen() && h->has("LeftFullScreen") && w->IsMaximized(); }));
  EXPECT_TRUE(h->has("Maximized"));
  w->Unmaximize();
  ASSERT_TRUE(d.settle([&] { return !w->IsMaximized(); }));

  // Minimise and restore; Restore does nothing to a window that is not minimised.
  auto* s = static_cast<surface*>(w->Surface());
  h->log.clear();
  w->Minimize();
  ASSERT_TRUE(d.settle([&] { return w->IsMinimized() && h->has("Minimized"); }));
  EXPECT_TRUE(s->Occluded());
  w->Restore();
  ASSERT_TRUE(d.settle([&] { return !w->IsMinimized() && h->has("Restored"); }));
  ASSERT_TRUE(d.settle([&] { return !s->Occluded(); }));

  // Moves and resizes in framework coordinates, frame included.
  ASSERT_TRUE(d.settle([&] { return w->Bounds() == platform::Rect{100, 80, 400, 300}; })) << show(w->Bounds());
  h->log.clear();
  w->SetBounds(200, 150, 500, 350);
  ASSERT_TRUE(d.settle([&] { return w->Bounds() == platform::Rect{200, 150, 500, 350}; })) << show(w->Bounds());
  ASSERT_TRUE(d.settle([&] { return h->has("Moved") && h->has("Resized"); }));

  // The window manager's close button asks first.
  h->allowClose = false;
  GdkEvent* del = gdk_event_new(GDK_DELETE);
  del->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w->widget())));
  gtk_main_do_event(del);
  gdk_event_free(del);
  EXPECT_EQ(h->closeAsked, 1);
  EXPECT_FALSE(w->closed);
  h->allowClose = true;
  w->Close();
  EXPECT_TRUE(w->closed);
  EXPECT_EQ(h->closeAsked, 1);  // Close itself does not ask
  EXPECT_TRUE(h->has("Closed"));
}

std::vector<window*> order(desk& d, const std::vector<window*>& ours) {
  std::vector<window*> out;
  for (uint64_t id : x11::clientStack(d.b->display())) {
    for (auto* w : ours) {
      GdkWindow* gw = gtk_widget_get_window(w->widget());
      if (gw != nullptr && x11::xid(gw) == id && w->onScreen()) out.push_back(w);
    }
  }
  return out;
}

TEST(Desktop, ChildWindowsStayAboveTheirParent) { runOnDisplay("Stacking", true); }
TEST(DesktopScenario, DISABLED_Stacking) {
  desk d;
  auto p = d.shown(100, 100, 400, 300);
  auto child = [&](int x) {
    platform::WindowOptions o;
    o.X = x;
    o.Y = 150;
    o.Width = 200;
    o.Height = 150;
    o.UseContentSize = true;
    o.Surface = true;
    o.Parent = p.w.get();
    return d.open(o);
  };
  auto a = child(150), b = child(200);
  a.w->Show();
  ASSERT_TRUE(d.settle([&] { return a.w->onScreen(); }));
  b.w->Show();
  ASSERT_TRUE(d.settle([&] { return b.w->onScreen(); }));
  std::vector<window*> ours{p.w.get(), a.w.get(), b.w.get()};
  std::vector<window*> want{b.w.get(), a.w.get(), p.w.get()};
  ASSERT_TRUE(d.settle([&] { return order(d, ours) == want; }));

  // Focusing the parent brings its children back above it, in their order.
  p.w->Focus();
  d.idle(200ms);
  ASSERT_TRUE(d.settle([&] { return order(d, ours) == want; }));

  // Minimising the parent hides them; restoring brings them back in their old order.
  p.w->Minimize();
  ASSERT_TRUE(d.settle([&] { return p.w->IsMinimized() && !a.w->IsVisible() && !b.w->IsVisible(); }));
  p.w->Restore();
  ASSERT_TRUE(d.settle([&] { return a.w->IsVisible() && b.w->IsVisible() && order(d, ours) == want; }));

  // A child of a floating parent floats, without being always on top itself.
  p.w->SetAlwaysOnTop(true);
  EXPECT_TRUE(p.w->IsAlwaysOnTop());
  EXPECT_FALSE(a.w->IsAlwaysOnTop());
  EXPECT_EQ(a.w->level(), 3);
  p.w->SetAlwaysOnTop(false);
  EXPECT_EQ(a.w->level(), 0);

  // Closing the parent leaves the children open.
  p.w->Close();
  EXPECT_FALSE(a.w->closed);
  EXPECT_TRUE(a.w->IsVisible());
}

TEST(Desktop, DraggingWithoutAWindowManager) { runOnDisplay("DragAlone"); }
TEST(DesktopScenario, DISABLED_DragAlone) {
  desk d;
  auto win = d.shown(100, 100, 300, 200);
  auto& w = win.w;
  auto& h = win.h;
  ASSERT_FALSE(d.b->windowManager());
  // The content asks to drag on a press, as a drag region does.
  h->onEvent = [&](platform::SurfaceEvent& e) {
    if (e.Kind == 3 && e.Button == 0) w->StartDrag();
  };
  testing::xMove(150, 150);
  ASSERT_TRUE(d.settle([&] { return pressed(h->events, 2); }));
  testing::xButton(1, true);
  ASSERT_TRUE(d.settle([&] { return pressed(h->events, 3); }));
  h->events.clear();
  testing::xMove(152, 150);  // under 3 points: nothing took the move yet
  d.idle(50ms);
  EXPECT_EQ(w->Bounds(), (platform::Rect{100, 100, 300, 200}));
  testing::xMove(170, 160);
  ASSERT_TRUE(d.settle([&] { return w->Bounds() == platform::Rect{120, 110, 300, 200}; })) << show(w->Bounds());
  // Upwards the top stops at the work area's.
  testing::xMove(180, 20);
  ASSERT_TRUE(d.settle([&] { return w->Bounds().X == 130; })) << show(w->Bounds());
  EXPECT_EQ(w->Bounds().Y, 0);
  EXPECT_FALSE(pressed(h->events, 2));  // the drag's motions were the backend's
  testing::xButton(1, false);
  ASSERT_TRUE(d.settle([&] { return pressed(h->events, 4); }));
  platform::Rect after = w->Bounds();
  testing::xMove(after.X + 150, after.Y + 100);  // inside the window
  ASSERT_TRUE(d.settle([&] { return pressed(h->events, 2); }));
  EXPECT_EQ(w->Bounds(), after);
  w->StartDrag();  // no press: nothing
  testing::xMove(after.X + 160, after.Y + 110);
  d.idle(50ms);
  EXPECT_EQ(w->Bounds(), after);
}

TEST(Desktop, DraggingWithAWindowManager) { runOnDisplay("DragManaged", true); }
TEST(DesktopScenario, DISABLED_DragManaged) {
  desk d;
  platform::WindowOptions o;
  o.X = 100;
  o.Y = 100;
  o.Width = 300;
  o.Height = 200;
  o.UseContentSize = true;
  o.Surface = true;
  o.Frameless = true;
  auto win = d.open(o);
  auto& w = win.w;
  auto& h = win.h;
  w->Show();
  w->Surface()->RequestFrame();
  ASSERT_TRUE(d.settle([&] { return w->onScreen() && w->Bounds() == platform::Rect{100, 100, 300, 200}; }))
      << show(w->Bounds());
  h->onEvent = [&](platform::SurfaceEvent& e) {
    if (e.Kind == 3 && e.Button == 0) w->StartDrag();
  };
  testing::xMove(150, 150);
  d.idle(50ms);
  testing::xButton(1, true);
  ASSERT_TRUE(d.settle([&] { return pressed(h->events, 3); }));
  // The window manager moves it.
  for (int i = 1; i <= 10; i++) {
    testing::xMove(150 + 3 * i, 150 + 2 * i);
    d.idle(10ms);
  }
  testing::xButton(1, false);
  ASSERT_TRUE(d.settle([&] { return w->Bounds() == platform::Rect{130, 120, 300, 200}; })) << show(w->Bounds());
}

// Rounded content: a press on a cut-off corner goes to the window below, one inside to the
// rounded window; a flyout's radius rounds it the same way.
TEST(Desktop, RoundedWindowsLeaveTheirCornersOut) { runOnDisplay("RoundedCorners"); }
TEST(DesktopScenario, DISABLED_RoundedCorners) {
  desk d;
  auto below = d.shown(100, 100, 400, 300);
  auto rounded = [&](platform::WindowOptions o) {
    o.Width = 120;
    o.Height = 80;
    o.Surface = true;
    o.UseContentSize = true;
    auto w = d.open(o);
    w.w->Show();
    w.h->surface->RequestFrame();
    EXPECT_TRUE(d.settle([&] { return w.w->onScreen() && !w.h->frames.empty(); }));
    return w;
  };
  // As a hand does: the pointer arrives, then the button goes down.
  std::vector<testing::desk::opened*> shown{&below};
  auto press = [&](int x, int y) {
    for (auto* w : shown) w->h->events.clear();
    // The first motion after the pointer came into a window can go unreported: nudge it
    // until the window under it tells.
    bool moved = false;
    for (int i = 0; i < 10 && !moved; i++) {
      testing::xMove(x + (i % 2), y);
      testing::xMove(x, y);
      moved = d.settle([&] {
        return std::any_of(shown.begin(), shown.end(), [](auto* w) { return pressed(w->h->events, 2); });
      }, 200ms);
    }
    EXPECT_TRUE(moved) << "no motion at " << x << "," << y;
    testing::xButton(1, true);
    testing::xButton(1, false);
  };
  auto pressedIn = [&](const testing::desk::opened& w) {
    return d.settle([&] { return pressed(w.h->events, 3) && pressed(w.h->events, 4); }, 2s);
  };
  platform::WindowOptions o;
  o.Frameless = true;
  o.CornerRadius = 12;
  o.X = 150;
  o.Y = 150;
  auto top = rounded(o);
  shown.push_back(&top);
  ASSERT_EQ(top.w->Bounds(), (platform::Rect{150, 150, 120, 80}));
  struct Case {
    int x, y;
    bool onTop;
  };
  for (auto c : std::vector<Case>{{151, 151, false}, {268, 228, false}, {210, 190, true}, {150, 190, true}, {162, 150, true}}) {
    press(c.x, c.y);
    EXPECT_TRUE(pressedIn(c.onTop ? top : below)) << c.x << "," << c.y;
    EXPECT_FALSE(pressed((c.onTop ? below : top).h->events, 3)) << c.x << "," << c.y;
  }
  top.w->Close();
  shown.pop_back();

  platform::WindowOptions f;
  f.Parent = below.w.get();
  platform::Flyout fl;
  fl.Anchor = {300, 20, 40, 20};
  fl.Radius = 12;
  f.Flyout = fl;
  auto fly = rounded(f);
  shown.push_back(&fly);
  platform::Rect b = fly.w->Bounds();
  press(b.X + 1, b.Y + 1);
  EXPECT_TRUE(pressedIn(below));
  press(b.X + b.Width / 2, b.Y + b.Height / 2);
  EXPECT_TRUE(pressedIn(fly));
}

TEST(Desktop, FlyoutsCloseOnAnchorAndOutsidePresses) { runOnDisplay("Flyouts"); }
TEST(DesktopScenario, DISABLED_Flyouts) {
  desk d;
  auto p = d.shown(100, 100, 400, 300);
  auto flyout = [&](bool focusable, bool popover = false) {
    platform::WindowOptions o;
    o.Width = 150;
    o.Height = 100;
    o.Surface = true;
    o.Parent = p.w.get();
    platform::Flyout f;
    f.Anchor = {20, 20, 80, 30};
    f.Gap = 2;
    f.Focusable = focusable;
    f.Popover = popover;
    o.Flyout = f;
    auto fw = d.open(o);
    fw.w->Show();
    EXPECT_TRUE(d.settle([&] { return fw.w->onScreen(); }));
    return fw;
  };
  auto click = [&](int x, int y) {
    testing::xMove(x, y);
    testing::xButton(1, true);
    testing::xButton(1, false);
  };
  auto f = flyout(true);
  EXPECT_EQ(f.w->Bounds(), (platform::Rect{120, 152, 150, 100}));  // below the anchor
  // A press on the anchor closes it; the press and its release never reach the content.
  p.h->events.clear();
  click(130, 130);
  ASSERT_TRUE(d.settle([&] { return f.h->has("Closed"); }));
  EXPECT_EQ(f.h->closeAsked, 1);
  d.idle(50ms);
  EXPECT_FALSE(pressed(p.h->events, 3));
  EXPECT_FALSE(pressed(p.h->events, 4));
  // The next press on the anchor reaches the content.
  click(131, 130);
  ASSERT_TRUE(d.settle([&] { return pressed(p.h->events, 3) && pressed(p.h->events, 4); }));

  // A press elsewhere in the parent closes it and goes on to the content.
  auto g = flyout(true);
  p.h->events.clear();
  click(400, 350);
  ASSERT_TRUE(d.settle([&] { return g.h->has("Closed") && pressed(p.h->events, 3); }));

  // The content may refuse; a flyout that takes no focus is not dismissed at all.
  auto k = flyout(true);
  k.h->allowClose = false;
  click(132, 130);
  ASSERT_TRUE(d.settle([&] { return k.h->closeAsked == 1; }));
  EXPECT_FALSE(k.w->closed);
  k.w->Close();
  auto n = flyout(false);
  click(400, 350);
  click(133, 130);
  d.idle(100ms);
  EXPECT_EQ(n.h->closeAsked, 0);
  EXPECT_FALSE(n.w->closed);
  EXPECT_FALSE(n.w->IsFocused());
  n.w->Close();

  // A focusable popover is transient: hidden by the program it comes back, and a press
  // elsewhere closes it once.
  auto q = flyout(true, true);
  q.w->Hide();
  ASSERT_TRUE(d.settle([&] { return !q.w->onScreen(); }));
  q.w->Show();
  ASSERT_TRUE(d.settle([&] { return q.w->onScreen(); }));
  EXPECT_FALSE(q.h->has("Closed"));
  p.h->events.clear();
  click(400, 350);
  ASSERT_TRUE(d.settle([&] { return q.h->has("Closed") && pressed(p.h->events, 3); }));
  d.idle(50ms);
  EXPECT_EQ(q.h->closeAsked, 1);
  EXPECT_EQ(std::count(q.h->log.begin(), q.h->log.end(), "Closed"), 1);
}

TEST(Desktop, AttentionAskedWhileAwayEndsWhenThePersonComesBack) { runOnDisplay("Attention", true); }
TEST(DesktopScenario, DISABLED_Attention) {
  desk d;
  ASSERT_TRUE(d.b->windowManager());
  platform::WindowOptions o;
  o.Title = "ours";
  o.X = 100;
  o.Y = 80;
  o.Width = 400;
  o.Height = 300;
  o.Surface = true;
  auto win = d.open(o);
  auto& w = *win.w;
  w.Show();
  ASSERT_TRUE(d.settle([&] { return w.onScreen() && w.IsFocused() && d.b->App().IsActive(); }));

  // While the person is in the application, asking for attention asks nothing.
  EXPECT_EQ(d.b->App().Bounce(false), 0);
  d.idle(100ms);
  EXPECT_FALSE(testing::xUrgent(w.widget()));

  // The person clicks into another program's window.
  pid_t other = 0;
  const char* argv[] = {"xmessage", "-geometry", "+700+100", "elsewhere", nullptr};
  ASSERT_EQ(posix_spawnp(&other, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0)
      << "xmessage (x11-utils) is needed";
  ASSERT_TRUE(desk::xdotool({"search", "--sync", "--onlyvisible", "--name", "^xmessage$"}));
  ASSERT_TRUE(desk::xdotool({"mousemove", "--sync", "720", "120", "click", "1"}));
  ASSERT_TRUE(d.settle([&] { return !d.b->App().IsActive(); }));

  // Asked now, both kinds show on the window until the person comes back to it.
  for (bool critical : {false, true}) {
    SCOPED_TRACE(critical ? "critical" : "informational");
    EXPECT_GT(d.b->App().Bounce(critical), 0);
    EXPECT_TRUE(d.settle([&] { return testing::xUrgent(w.widget()); }));
    ASSERT_TRUE(desk::xdotool({"mousemove", "--sync", "300", "230", "click", "1"}));
    ASSERT_TRUE(d.settle([&] { return w.IsFocused(); }));
    EXPECT_TRUE(d.settle([&] { return !testing::xUrgent(w.widget()); }));
    if (!critical) {
      ASSERT_TRUE(desk::xdotool({"mousemove", "--sync", "720", "120", "click", "1"}));
      ASSERT_TRUE(d.settle([&] { return !d.b->App().IsActive(); }));
    }
  }
  ::kill(other, SIGTERM);
  ::waitpid(other, nullptr, 0);
}

}  // namespace
}  // namespace vexa::gtkb
