#include "vexa/internal/linux/hotkeys.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "base/format.h"
#include "vexa/internal/accelerator/accelerator.h"

// Xlib last: its macros would rename the framework's words.
#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#undef Status

namespace vexa::gtkb {

namespace {

// The keys a global shortcut may use, by the accelerator parser's names: the letters, digits
// and punctuation of a US keyboard, the editing and arrow keys, F1 to F20, the volume keys
// and the keypad.
constexpr std::string_view kPunctuation = "=-][';\\,/.`";

struct namedKey {
  std::string_view name;
  unsigned long keysym;
};
constexpr namedKey kNamed[] = {
    {"Enter", XK_Return},
    {"Tab", XK_Tab},
    {"Space", XK_space},
    {"Backspace", XK_BackSpace},
    {"Escape", XK_Escape},
    {"Delete", XK_Delete},
    {"Home", XK_Home},
    {"End", XK_End},
    {"PageUp", XK_Prior},
    {"PageDown", XK_Next},
    {"Insert", XK_Insert},
    {"Left", XK_Left},
    {"Right", XK_Right},
    {"Down", XK_Down},
    {"Up", XK_Up},
    {"VolumeUp", XF86XK_AudioRaiseVolume},
    {"VolumeDown", XF86XK_AudioLowerVolume},
    {"VolumeMute", XF86XK_AudioMute},
    {"NumDec", XK_KP_Decimal},
    {"NumMult", XK_KP_Multiply},
    {"NumAdd", XK_KP_Add},
    {"NumDiv", XK_KP_Divide},
    {"NumSub", XK_KP_Subtract},
};

// A number after a prefix ("F12", "Num3") within [lo, hi], else 0.
unsigned numbered(std::string_view key, std::string_view prefix, unsigned lo, unsigned hi) {
  if (!key.starts_with(prefix) || key.size() == prefix.size()) return 0;
  unsigned n = 0;
  auto r = std::from_chars(key.data() + prefix.size(), key.data() + key.size(), n);
  if (r.ec != std::errc() || r.ptr != key.data() + key.size() || n < lo || n > hi) return 0;
  return n;
}

unsigned long keysymOf(std::string_view key) {
  // Latin-1 key symbols are the characters' own codes.
  if (key.size() == 1) {
    const char c = key[0];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || kPunctuation.find(c) != std::string_view::npos;
    return ok ? static_cast<unsigned char>(c) : 0;
  }
  for (const auto& n : kNamed) {
    if (n.name == key) return n.keysym;
  }
  if (key == "Num0") return XK_KP_0;
  if (unsigned n = numbered(key, "Num", 1, 9)) return XK_KP_0 + n;
  if (unsigned n = numbered(key, "F", 1, 20)) return XK_F1 + n - 1;
  return 0;
}

// Lock keys do not change what a hot key means: every hot key is grabbed with each mix.
std::array<unsigned, 4> lockMixes(unsigned numLock) { return {0, LockMask, numLock, LockMask | numLock}; }

Display* display() {
  GdkDisplay* d = gdk_display_get_default();
  return d != nullptr && GDK_IS_X11_DISPLAY(d) ? GDK_DISPLAY_XDISPLAY(d) : nullptr;
}

// The modifier bit Num Lock sets in this keymap (Mod2 on most), or 0.
unsigned numLockMask(Display* dpy) {
  const KeyCode nl = XKeysymToKeycode(dpy, XK_Num_Lock);
  if (nl == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (map == nullptr) return 0;
  unsigned mask = 0;
  for (int m = 0; m < 8 && mask == 0; ++m) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[m * map->max_keypermod + k] == nl) {
        mask = 1u << m;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  // Num Lock on Shift, Lock or Control would change what the grab means.
  return mask > ControlMask ? mask : 0;
}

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

base::Error keyError(std::string_view key) { return base::Errorf("vexa: key %q cannot be used in a global shortcut", key); }

}  // namespace

base::Result<hotkeySpec> hotkeyOf(std::string_view accelerator) {
  auto a = accelerator::Parse(accelerator, "darwin");
  if (!a) return base::Err(a.error());
  std::string key = a->Key;
  hotkeySpec s;
  if (key == "+") {
    key = "=";
    s.mods |= ShiftMask;
  }
  s.keysym = keysymOf(key);
  if (s.keysym == 0) return base::Err(keyError(key));
  if (a->Has(accelerator::kSuper)) s.mods |= Mod4Mask;
  if (a->Has(accelerator::kCtrl)) s.mods |= ControlMask;
  if (a->Has(accelerator::kAlt)) s.mods |= Mod1Mask;
  if (a->Has(accelerator::kShift)) s.mods |= ShiftMask;
  return s;
}

hotkeys::hotkeys(std::function<void(const std::string&)> pressed) : pressed_(std::move(pressed)) {}

hotkeys::~hotkeys() {
  for (const auto& [id, g] : grabs_) ungrab(g);
  if (filtering_) gdk_window_remove_filter(gdk_get_default_root_window(), onRoot, this);
  if (keysChanged_ != 0) {
    g_signal_handler_disconnect(gdk_keymap_get_for_display(gdk_display_get_default()), keysChanged_);
  }
}

std::string hotkeys::match(unsigned keycode, unsigned state) const {
  const unsigned mods = state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
  for (const auto& [id, g] : grabs_) {
    if (g.keycode != 0 && g.keycode == keycode && g.spec.mods == mods) return id;
  }
  return {};
}

int hotkeys::grabAll(unsigned keycode, unsigned mods, unsigned numLock) {
  Display* dpy = display();
  GdkDisplay* gd = gdk_display_get_default();
  const Window root = DefaultRootWindow(dpy);
  // Another client's grab of the same key comes back as BadAccess.
  gdk_x11_display_error_trap_push(gd);
  for (unsigned lock : lockMixes(numLock)) XGrabKey(dpy, keycode, mods | lock, root, False, GrabModeAsync, GrabModeAsync);
  XSync(dpy, False);
  const int err = gdk_x11_display_error_trap_pop(gd);
  if (err != 0) {
    // Ungrabbing touches only this client's grabs: the ones that went through are undone.
    ungrab(grab{{}, {0, mods}, keycode, numLock});
  }
  return err;
}

base::Status hotkeys::add(const std::string& id, const std::string& accelerator) {
  auto spec = hotkeyOf(accelerator);
  if (!spec) return base::Err(spec.error());
  Display* dpy = display();
  if (dpy == nullptr) return base::Err("vexa: global shortcuts need an X display");
  const KeyCode code = XKeysymToKeycode(dpy, spec->keysym);
  if (code == 0) return base::Err(keyError(accelerator::Parse(accelerator, "darwin")->Key));
  auto old = grabs_.find(id);
  if (old != grabs_.end() && old->second.spec == *spec && old->second.keycode == code) {
    old->second.accelerator = accelerator;
    return base::Ok();
  }
  for (const auto& [other, og] : grabs_) {
    if (other != id && og.keycode == code && og.spec.mods == spec->mods) {
      // X lets a client grab a key twice; as on other systems, one key is one shortcut.
      return base::Err(
          base::Errorf("vexa: cannot register shortcut %s, it may be used by another application (%d)", accelerator, BadAccess));
    }
  }
  const unsigned numLock = numLockMask(dpy);
  if (int err = grabAll(code, spec->mods, numLock); err != 0) {
    return base::Err(
        base::Errorf("vexa: cannot register shortcut %s, it may be used by another application (%d)", accelerator, err));
  }
  if (old != grabs_.end()) {
    ungrab(old->second);
    grabs_.erase(old);
  }
  if (!filtering_) {
    gdk_window_add_filter(gdk_get_default_root_window(), onRoot, this);
    filtering_ = true;
    keysChanged_ = g_signal_connect_swapped(gdk_keymap_get_for_display(gdk_display_get_default()), "keys-changed",
                                            G_CALLBACK(+[](hotkeys* h) { h->remap(); }), this);
  }
  grabs_[id] = grab{accelerator, *spec, code, numLock};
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
  if (dpy == nullptr || g.keycode == 0) return;
  GdkDisplay* gd = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gd);
  for (unsigned lock : lockMixes(g.numLock)) XUngrabKey(dpy, g.keycode, g.spec.mods | lock, DefaultRootWindow(dpy));
  XSync(dpy, False);
  gdk_x11_display_error_trap_pop_ignored(gd);
}

void hotkeys::remap() {
  Display* dpy = display();
  if (dpy == nullptr) return;
  const unsigned numLock = numLockMask(dpy);
  for (auto& [id, g] : grabs_) {
    const unsigned code = XKeysymToKeycode(dpy, g.spec.keysym);
    if (code == g.keycode && numLock == g.numLock) continue;
    ungrab(g);
    g.keycode = 0;
    g.numLock = numLock;
    // A key the new layout lacks, or one another client took meanwhile, stays registered
    // without a grab until a later mapping gives it back.
    if (code != 0 && grabAll(code, g.spec.mods, numLock) == 0) g.keycode = code;
  }
}

}  // namespace vexa::gtkb
