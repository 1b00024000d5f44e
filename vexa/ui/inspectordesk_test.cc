// The developer inspector on a real X server: keys and pointer gestures made with xdotool open
// the panel, pick a button in the window, end picking and widen the panel. The test starts its
// own Xvfb and runs its scenario (DesktopScenario.DISABLED_*) in a fresh process on it.

#include <gtest/gtest.h>

#include <string>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/api.h"
#include "vexa/ui/components.h"
#include "vexa/ui/deskhost_test.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/inspector_panel.h"
#include "vexa/ui/widgets.h"
#include "vexa/ui/window_host.h"

// X11 last: its macros would clash with the names above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace vexa::ui {
namespace {

using gtkb::testing::desk;
using gtkb::testing::runOnDisplay;

// Drives a hosted window through real input and polls the inspector's state after each action,
// since events arrive asynchronously. The helper searches the element tree depth first, parent
// before children, and gives null when nothing fits; the scenario uses it to find where to click.
// The stages depend on each other: focus must come before keys, and the open panel before picking
// and dragging.
const node* findNode(const node* n, const std::function<bool(const node*)>& pred) {
  if (!n) return nullptr;
  if (pred(n)) return n;
  for (const node* c = n->first; c; c = c->next) {
    if (const node* f = findNode(c, pred)) return f;
  }
  return nullptr;
}

// Drops the fraction, as the pointer is moved to whole pixels.
std::string str(float v) { return std::to_string(static_cast<int>(v)); }

TEST(UIInspectorDesktop, PickingAndResizingWithThePointer) { runOnDisplay("InspectorPicking"); }
TEST(DesktopScenario, DISABLED_InspectorPicking) {
  desk d;
  testing::hostedSurface hs = testing::openHosted(d, "inspector", 0, 0, 900, 500);
  auto w = hs.w;
  auto h = hs.h;
  platform::Surface* s = w->Surface();
  h->conn->DevTools = true;
  // The hook holds plain pointers to the connection and the surface, so both must outlive its last
  // call. Changed is looked up at call time, which lets a handler installed later take over from
  // the bare frame request.
  h->conn->Invalidate = [c = h->conn.get(), s] {
    if (c->Changed) c->Changed();
    else s->RequestFrame();
  };
  auto host = windowHost::attach(
      [](Context& c) {
        Column(c).Padding(40).Children([&] { Button(c, "Press me"); });
      },
      h->conn);
  w->Show();
  host->invalidate();
  ASSERT_TRUE(d.settle([&] { return w->onScreen() && host->last; })) << "the window did not show";
  GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(w->widget()));
  // X refuses focus for a window that is not viewable, hence the wait for it to show. XSync then
  // makes sure the server has processed the request before the focus is polled.
  XSetInputFocus(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
  XSync(GDK_WINDOW_XDISPLAY(gw), False);
  ASSERT_TRUE(d.settle([&] { return w->IsFocused(); })) << "the window did not get the keyboard";
  const std::string xid = std::to_string(GDK_WINDOW_XID(gw));
  engine& rt = host->runtime();
  inspector& in = rt.insp;
  ASSERT_TRUE(in.enabled);

  ASSERT_TRUE(desk::xdotool({"key", "F12"}));
  ASSERT_TRUE(d.settle([&] { return in.open && panelOf(rt) != nullptr; })) << "F12 did not open the panel";

  ASSERT_TRUE(desk::xdotool({"key", "super+shift+c"}));
  ASSERT_TRUE(d.settle([&] { return in.picking; })) << "Super+Shift+C did not start picking";
  const node* label = findNode(rt.c.root, [](const node* n) { return n->ls.kind == kindText && n->ls.text == "Press me"; });
  ASSERT_NE(label, nullptr);
  const node* button = label->parent;
  // Ids are copied out so that the checks after the click need not touch node pointers.
  uint64_t buttonID = button->id, labelID = label->id;
  const std::string bx = str(button->x + button->w / 2), by = str(button->y + button->h / 2);
  ASSERT_TRUE(desk::xdotool({"mousemove", "--window", xid, bx, by, "click", "1"}));
  // The pointer is over the middle of the button, where its label may be the innermost element, so
  // either id counts as a hit.
  ASSERT_TRUE(d.settle([&] { return !in.picking && (in.selected == buttonID || in.selected == labelID); }))
      << "the click did not select the button";
  // Each poll asks for another build, because the row is found by a build pass and not by the
  // click itself.
  ASSERT_TRUE(d.settle([&] {
    host->invalidate();
    return in.row >= 0;
  })) << "the tree did not reveal the picked element";

  ASSERT_TRUE(desk::xdotool({"key", "super+shift+c"}));
  ASSERT_TRUE(d.settle([&] { return in.picking; }));
  ASSERT_TRUE(desk::xdotool({"key", "Escape"}));
  ASSERT_TRUE(d.settle([&] { return !in.picking; })) << "Escape did not end picking";

  // Dragging the panel's edge to the left widens it.
  const float before = in.width;
  // The application's area ends where the panel begins, so its width is also the x of the edge to
  // grab.
  const float edge = in.appW;
  const std::string ex = str(edge), ey = "250";
  ASSERT_TRUE(desk::xdotool({"mousemove", "--window", xid, ex, ey, "mousedown", "1"}));
  d.idle(std::chrono::milliseconds(100));
  // The drag goes 30 and then 60 pixels left with pauses between, so that press, motion and
  // release are not handled as one burst.
  ASSERT_TRUE(desk::xdotool({"mousemove", "--window", xid, str(edge - 30), ey}));
  d.idle(std::chrono::milliseconds(100));
  ASSERT_TRUE(desk::xdotool({"mousemove", "--window", xid, str(edge - 60), ey, "mouseup", "1"}));
  // Only growth is checked, not an exact width of 60 more.
  ASSERT_TRUE(d.settle([&] { return in.width > before; })) << "the panel kept its width " << in.width;

  if (h->conn->Detach) h->conn->Detach();
}

}  // namespace
}  // namespace vexa::ui
