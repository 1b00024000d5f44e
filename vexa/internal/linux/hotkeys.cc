#include "vexa/internal/linux/hotkeys.h"

#include "vexa/internal/linux/menurules.h"

// Xlib last: its macros would rename the framework's words.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#undef Status

namespace vexa::gtkb {

namespace {

// Lock keys do not change what a hot key means: every hot key is grabbed with each mix.
constexpr unsigned lockMixes[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

GdkFilterReturn onRoot(GdkXEvent* xev, GdkEvent*, gpointer self) {
  auto* e = static_cast<XEvent*>(xev);
  if (e->type != KeyPress) return GDK_FILTER_CONTINUE;
  auto* h = static_cast<hotkeys*>(self);
  const std::string id = h->match(e->xkey.keycode, e->xkey.state);
  if (id.empty()) return GDK_FILTER_CONTINUE;
  // The callback may remove this very hot key; it runs after the event is done with.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* call = static_cast<std::function<void()>*>(p);
        (*call)();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>([fn = h->pressedFn(), id] {
        if (fn) fn(id);
      }),
      [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  return GDK_FILTER_REMOVE;
}

Display* display() {
  GdkDisplay* d = gdk_display_get_default();
  return d != nullptr && GDK_IS_X11_DISPLAY(d) ? GDK_DISPLAY_XDISPLAY(d) : nullptr;
}

}  // namespace

hotkeys::hotkeys(std::function<void(const std::string&)> pressed) : pressed_(std::move(pressed)) {}

hotkeys::~hotkeys() {
  for (const auto& [id, g] : grabs_) ungrab(g);
  if (filtering_) gdk_window_remove_filter(gdk_get_default_root_window(), onRoot, this);
}

std::string hotkeys::match(unsigned keycode, unsigned state) const {
  const unsigned mods = state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
  for (const auto& [id, g] : grabs_) {
    if (g.keycode == keycode && g.mods == mods) return id;
  }
  return {};
}

base::Status hotkeys::add(const std::string& id, const std::string& accelerator) {
  Display* dpy = display();
  if (dpy == nullptr) return base::Err("vexa: global shortcuts need an X display");
  const keyCombo combo = comboOf(accelerator);
  if (!combo) return base::Err("vexa: shortcut " + accelerator + " has no key on this system");
  const KeyCode code = XKeysymToKeycode(dpy, combo.keyval);
  if (code == 0) return base::Err("vexa: shortcut " + accelerator + " has no key on this keyboard");
  grab g;
  g.keycode = code;
  if ((combo.mods & 1) != 0) g.mods |= ShiftMask;
  if ((combo.mods & 2) != 0) g.mods |= ControlMask;
  if ((combo.mods & 4) != 0) g.mods |= Mod1Mask;
  if ((combo.mods & 8) != 0) g.mods |= Mod4Mask;
  for (const auto& [other, og] : grabs_) {
    if (og.keycode == g.keycode && og.mods == g.mods) {
      return base::Err("vexa: shortcut " + accelerator + " is already registered");
    }
  }
  const Window root = DefaultRootWindow(dpy);
  GdkDisplay* gd = gdk_display_get_default();
  // Another client's grab of the same key comes back as BadAccess.
  gdk_x11_display_error_trap_push(gd);
  for (unsigned lock : lockMixes) XGrabKey(dpy, code, g.mods | lock, root, False, GrabModeAsync, GrabModeAsync);
  XSync(dpy, False);
  if (gdk_x11_display_error_trap_pop(gd) != 0) {
    ungrab(g);
    return base::Err("vexa: shortcut " + accelerator + " is taken by another program");
  }
  if (!filtering_) {
    gdk_window_add_filter(gdk_get_default_root_window(), onRoot, this);
    filtering_ = true;
  }
  grabs_[id] = g;
  return base::Ok();
}

void hotkeys::remove(const std::string& id) {
  auto it = grabs_.find(id);
  if (it == grabs_.end()) return;
  ungrab(it->second);
  grabs_.erase(it);
}

void hotkeys::ungrab(const grab& g) {
  Display* dpy = display();
  if (dpy == nullptr) return;
  GdkDisplay* gd = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gd);
  for (unsigned lock : lockMixes) XUngrabKey(dpy, g.keycode, g.mods | lock, DefaultRootWindow(dpy));
  XSync(dpy, False);
  gdk_x11_display_error_trap_pop_ignored(gd);
}

}  // namespace vexa::gtkb
