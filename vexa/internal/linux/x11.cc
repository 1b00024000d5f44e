/*
 * Asks the X server and the window manager about windows, their stacking and their frames. Callers
 * pass GDK objects, and those that are null or not X11 give zero, false or an empty result before
 * Xlib is reached. The stacking and frame queries share one property reader, longs(), and the
 * window-manager check decides where the stacking order comes from. The rendering check stands
 * apart on a short-lived connection of its own.
 */
#include "vexa/internal/linux/x11.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace vexa::gtkb::x11 {

uint64_t xid(GdkWindow* w) { return w != nullptr && GDK_IS_X11_WINDOW(w) ? GDK_WINDOW_XID(w) : 0; }

bool isX11(GdkDisplay* d) { return d != nullptr && GDK_IS_X11_DISPLAY(d); }

bool directRendering() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return true;
  int op = 0, ev = 0, err = 0;
  const bool direct = XQueryExtension(d, "DRI3", &op, &ev, &err) || XQueryExtension(d, "DRI2", &op, &ev, &err);
  XCloseDisplay(d);
  return direct;
}

namespace {
// A CARDINAL/WINDOW list property of a window; empty when absent.
std::vector<unsigned long> longs(Display* dpy, Window w, const char* name, Atom type) {
  Atom prop = XInternAtom(dpy, name, False);
  Atom actual = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(dpy, w, prop, 0, 4096, False, type, &actual, &format, &n, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands over format 32 items as unsigned longs, even where a long has 64 bits, so they
    // are read as longs and not as 32-bit integers.
    if (format == 32) {
      auto* v = reinterpret_cast<unsigned long*>(data);
      out.assign(v, v + n);
    }
    XFree(data);
  }
  return out;
}
}  // namespace

bool wmRunning(GdkDisplay* d) {
  if (!isX11(d)) return false;
  GdkScreen* s = gdk_display_get_default_screen(d);
  const char* name = gdk_x11_screen_get_window_manager_name(s);
  // GDK gives the name "unknown" when it finds no window manager, so a non-null name alone is not
  // enough.
  return name != nullptr && g_strcmp0(name, "unknown") != 0;
}

bool wmSupports(GdkDisplay* d, const char* hint) {
  if (!wmRunning(d)) return false;
  return gdk_x11_screen_supports_net_wm_hint(gdk_display_get_default_screen(d), gdk_atom_intern(hint, FALSE));
}

std::vector<uint64_t> clientStack(GdkDisplay* d) {
  std::vector<uint64_t> out;
  if (!isX11(d)) return out;
  Display* dpy = GDK_DISPLAY_XDISPLAY(d);
  Window root = DefaultRootWindow(dpy);
  std::vector<unsigned long> bottomUp;
  if (wmRunning(d)) bottomUp = longs(dpy, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  // This also covers a window manager that runs but gives no stacking list, not just the case of
  // none running.
  if (bottomUp.empty()) {
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, root, &r, &parent, &kids, &n) != 0 && kids != nullptr) {
      bottomUp.assign(kids, kids + n);
      XFree(kids);
    }
  }
  // Both sources list the bottom window first; walking backwards puts the front window first.
  for (auto it = bottomUp.rbegin(); it != bottomUp.rend(); ++it) out.push_back(*it);
  return out;
}

extents frameExtents(GdkWindow* w) {
  extents e;
  if (w == nullptr || !GDK_IS_X11_WINDOW(w)) return e;
  Display* dpy = GDK_WINDOW_XDISPLAY(w);
  auto v = longs(dpy, GDK_WINDOW_XID(w), "_NET_FRAME_EXTENTS", XA_CARDINAL);
  // A property with another number of values is ignored as a whole, leaving the extents at 0.
  if (v.size() == 4) {
    e.left = static_cast<int>(v[0]);
    e.right = static_cast<int>(v[1]);
    e.top = static_cast<int>(v[2]);
    e.bottom = static_cast<int>(v[3]);
  }
  return e;
}

}  // namespace vexa::gtkb::x11
