/*
 * Drives the X server as a user would and reads back what it shows. The helpers go through GDK's
 * default display, so that display must be open and on X11. Input helpers flush their request and
 * return without waiting for it to be handled, while the focus and key-repeat helpers sync, so the
 * server has processed the request when they return. The window helpers need a widget whose
 * top-level window is realized; xUrgent() alone answers false without one.
 */
#include "vexa/internal/linux/xinput_test.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace vexa::gtkb::testing {

namespace {
Display* dpy() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }
}  // namespace

void xKey(unsigned keycode, bool press) {
  XTestFakeKeyEvent(dpy(), keycode, press ? True : False, CurrentTime);
  XFlush(dpy());
}

void xButton(unsigned button, bool press) {
  XTestFakeButtonEvent(dpy(), button, press ? True : False, CurrentTime);
  XFlush(dpy());
}

void xMove(int x, int y) {
  // Screen -1 means the screen the pointer is already on.
  XTestFakeMotionEvent(dpy(), -1, x, y, CurrentTime);
  XFlush(dpy());
}

unsigned xKeycode(unsigned keysym) { return XKeysymToKeycode(dpy(), keysym); }

std::vector<uint8_t> xGrab(GtkWidget* w, int& width, int& height) {
  // From the top-level X window: asking for a child's X window would make GDK give the
  // child a native window of its own, empty until the next paint.
  GdkWindow* gw = gtk_widget_get_window(w);
  GdkWindow* top = gdk_window_get_toplevel(gw);
  int scale = gdk_window_get_scale_factor(gw);
  // GDK counts in logical units and X in device pixels: a width of 300 at scale 2 is grabbed as
  // 600. The caller gets the device size, also when the grab fails and the result is empty.
  width = gdk_window_get_width(gw) * scale;
  height = gdk_window_get_height(gw) * scale;
  int x = 0, y = 0, tx = 0, ty = 0;
  gdk_window_get_origin(gw, &x, &y);
  gdk_window_get_origin(top, &tx, &ty);
  // Lets the server finish the drawing requests already sent on this connection before the pixels
  // are read.
  XSync(dpy(), False);
  // The widget's place inside the top-level window is the difference of the two root origins,
  // scaled to device pixels.
  XImage* img = XGetImage(dpy(), GDK_WINDOW_XID(top), (x - tx) * scale, (y - ty) * scale, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
  std::vector<uint8_t> out;
  if (img == nullptr) return out;
  out.resize(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      unsigned long p = XGetPixel(img, x, y);
      uint8_t* o = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
      // The lowest byte of the pixel value is stored first, which is blue for the usual 0xRRGGBB
      // layout. Alpha is set to 255 and not taken from the server.
      o[0] = static_cast<uint8_t>(p & 0xff);
      o[1] = static_cast<uint8_t>((p >> 8) & 0xff);
      o[2] = static_cast<uint8_t>((p >> 16) & 0xff);
      o[3] = 255;
    }
  }
  XDestroyImage(img);
  return out;
}

void xFocus(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(w));
  XSetInputFocus(dpy(), GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
  XSync(dpy(), False);
}

void xRepeatRate(unsigned delay_ms, unsigned interval_ms) {
  XkbSetAutoRepeatRate(dpy(), XkbUseCoreKbd, delay_ms, interval_ms);
  XSync(dpy(), False);
}

bool xUrgent(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(w));
  if (gw == nullptr) return false;
  XWMHints* hints = XGetWMHints(dpy(), GDK_WINDOW_XID(gw));
  if (hints == nullptr) return false;
  bool on = (hints->flags & XUrgencyHint) != 0;
  XFree(hints);
  return on;
}

void xFocusRoot() {
  XSetInputFocus(dpy(), DefaultRootWindow(dpy()), RevertToPointerRoot, CurrentTime);
  XSync(dpy(), False);
}

}  // namespace vexa::gtkb::testing
