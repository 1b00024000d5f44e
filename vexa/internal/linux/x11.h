#pragma once

// The few X11 calls GDK has no word for. Xlib's headers stay inside x11.cc: their macros
// (None, Status, Bool...) would collide with the framework's names.

#include <gdk/gdk.h>

#include <cstdint>
#include <vector>

namespace vexa::gtkb::x11 {

// The X window of a GDK window.
uint64_t xid(GdkWindow* w);
// The top-level client windows of the screen, front to back: the window manager's stacking
// list when one runs, else the root window's children.
std::vector<uint64_t> clientStack(GdkDisplay* d);
// Whether a window manager runs that supports the hint (for example "_NET_WM_MOVERESIZE").
bool wmSupports(GdkDisplay* d, const char* hint);
// Whether a window manager runs at all.
bool wmRunning(GdkDisplay* d);
// The window manager's frame extents of a window (left, right, top, bottom); all 0 without.
struct extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
extents frameExtents(GdkWindow* w);
// Whether the X connection is to a server (not a stand-in display such as Wayland).
bool isX11(GdkDisplay* d);
// Whether the X server of $DISPLAY lets clients render with the graphics card (it offers DRI3
// or DRI2); true when it cannot be asked, so that nothing is turned off on a guess. Opens a
// connection of its own: it is for before GDK opens the display.
bool directRendering();

}  // namespace vexa::gtkb::x11
