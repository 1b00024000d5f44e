// A popover opened by a click near the window's right edge, on a real X server: the panel that
// would run past the edge flips to end at its button instead. The pointer is driven with
// xdotool and the panel is found in the window's pixels as the X server holds them. The test
// starts its own Xvfb and runs its scenario (DesktopScenario.DISABLED_*) in a fresh process.

#include <gtest/gtest.h>

#include <string>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/api.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/deskhost_test.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/window_host.h"

// X11 last: its macros would clash with the names above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vexa::ui {
namespace {

using gtkb::testing::desk;
using gtkb::testing::runOnDisplay;

constexpr int winW = 400, winH = 200;
constexpr float buttonX = 330, buttonW = 40, panelW = 240;

// The first and last column of row y whose pixel is pure red, as the X server shows it.
std::pair<int, int> redSpan(Display* dpy, Window xid, int y) {
  XImage* img = XGetImage(dpy, xid, 0, y, winW, 1, AllPlanes, ZPixmap);
  if (!img) return {-1, -1};
  int first = -1, last = -1;
  for (int x = 0; x < winW; x++) {
    unsigned long p = XGetPixel(img, x, 0);
    unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (r > 240 && g < 16 && b < 16) {
      if (first < 0) first = x;
      last = x;
    }
  }
  XDestroyImage(img);
  return {first, last};
}

TEST(UIPopoverDesktop, APanelNearTheRightEdgeFlipsToEndAtItsButton) { runOnDisplay("PopoverFlip"); }
TEST(DesktopScenario, DISABLED_PopoverFlip) {
  desk d;
  testing::hostedSurface hs = testing::openHosted(d, "popover", 0, 0, winW, winH);
  auto w = hs.w;
  auto h = hs.h;
  bool open = false;
  auto host = windowHost::attach(
      [&](Context& c) {
        Element b = Box(c).Absolute().Left(buttonX).Top(20).Size(buttonW, 24).Background(Hex("#2040c0"));
        if (b.Clicked()) open = !open;
        PopoverBase(c, b, &open, [&](Element panel) { panel.Size(panelW, 60).Background(Hex("#ff0000")); });
      },
      h->conn);
  w->Show();
  host->invalidate();
  ASSERT_TRUE(d.settle([&] { return w->onScreen() && host->last; })) << "the window did not show";
  GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(w->widget()));
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  Window xid = GDK_WINDOW_XID(gw);
  const std::string win = std::to_string(xid);

  ASSERT_TRUE(desk::xdotool({"mousemove", "--window", win, std::to_string(int(buttonX + buttonW / 2)), "32", "click", "1"}));
  ASSERT_TRUE(d.settle([&] { return open; })) << "the click did not open the panel";
  // Below the button (20 + 24), inside the 60-point panel.
  const int row = 44 + 30;
  std::pair<int, int> span;
  ASSERT_TRUE(d.settle([&] {
    span = redSpan(dpy, xid, row);
    return span.first >= 0;
  })) << "no panel on the screen";
  // Placed start to start it would end at 570, past the window: it ends at the button's end.
  EXPECT_EQ(span.second + 1, int(buttonX + buttonW)) << "the panel ends at x " << span.second + 1;
  EXPECT_EQ(span.first, int(buttonX + buttonW - panelW)) << "the panel starts at x " << span.first;

  if (h->conn->Detach) h->conn->Detach();
}

}  // namespace
}  // namespace vexa::ui
