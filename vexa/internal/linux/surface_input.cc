// Pointer, keyboard and input-method events of a surface, as surface events.

#include <cmath>

#include "base/utf8.h"

#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/window.h"

namespace vexa::gtkb {

namespace {
int intSetting(const char* name, int fallback) {
  gint v = fallback;
  g_object_get(gtk_settings_get_default(), name, &v, nullptr);
  return v;
}

// The contract's button held during a motion: the first of primary, secondary, middle.
int heldButton(guint state) {
  if (state & GDK_BUTTON1_MASK) return 0;
  if (state & GDK_BUTTON3_MASK) return 1;
  if (state & GDK_BUTTON2_MASK) return 2;
  return -1;
}
}  // namespace

gboolean surface::onButton(GtkWidget*, GdkEventButton* ev, gpointer self) {
  auto* s = static_cast<surface*>(self);
  // The toolkit's own double and triple clicks come in addition to the presses: counted here.
  if (s->closed() || (ev->type != GDK_BUTTON_PRESS && ev->type != GDK_BUTTON_RELEASE)) return TRUE;
  bool press = ev->type == GDK_BUTTON_PRESS;
  if (s->press_ != nullptr) gdk_event_free(s->press_);
  s->press_ = press ? gdk_event_copy(reinterpret_cast<GdkEvent*>(ev)) : nullptr;
  pointerButton b = buttonOf(ev->button);
  platform::Modifiers mods = modsOf(ev->state);
  if (b.side != 0) {
    platform::SurfaceEvent k;
    k.Kind = press ? 8 : 9;
    k.Key = b.side;
    k.Mods = mods;
    s->send(k);
    return TRUE;
  }
  platform::SurfaceEvent e;
  e.X = ev->x;
  e.Y = ev->y;
  e.Mods = mods;
  if (press) {
    e.Kind = 3;
    e.Button = s->ctrl_.press(b.button, mods);
    e.Clicks = s->clicks_.press(b.button, ev->x, ev->y, ev->time,
                                static_cast<uint32_t>(intSetting("gtk-double-click-time", 400)),
                                intSetting("gtk-double-click-distance", 5));
    if (e.Button == 0) s->w_.pressedLeft(ev->x_root, ev->y_root, ev->time);
    if (!gtk_widget_has_focus(s->area_)) gtk_widget_grab_focus(s->area_);
    s->send(e);
    return TRUE;
  }
  e.Kind = 4;
  e.Button = s->ctrl_.release(b.button);
  e.Clicks = s->clicks_.count();
  s->send(e);
  return TRUE;
}

gboolean surface::onMotion(GtkWidget*, GdkEventMotion* ev, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (s->closed()) return TRUE;
  platform::SurfaceEvent e;
  e.Kind = 2;
  e.X = ev->x;
  e.Y = ev->y;
  e.Mods = modsOf(ev->state);
  int held = heldButton(ev->state);
  e.Button = s->ctrl_.motion(held < 0 ? 0 : held);
  e.Clicks = held < 0 ? 0 : s->clicks_.count();
  s->send(e);
  return TRUE;
}

gboolean surface::onScroll(GtkWidget*, GdkEventScroll* ev, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (s->closed()) return TRUE;
  double dx = 0, dy = 0;
  switch (ev->direction) {
    case GDK_SCROLL_SMOOTH: gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(ev), &dx, &dy); break;
    case GDK_SCROLL_UP: dy = -1; break;
    case GDK_SCROLL_DOWN: dy = 1; break;
    case GDK_SCROLL_LEFT: dx = -1; break;
    case GDK_SCROLL_RIGHT: dx = 1; break;
  }
  // A wheel notch also arrives as a legacy button event stood in for by the server.
  if (ev->direction != GDK_SCROLL_SMOOTH && gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(ev))) return TRUE;
  GdkDevice* dev = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(ev));
  GdkInputSource src = dev != nullptr ? gdk_device_get_source(dev) : GDK_SOURCE_MOUSE;
  scrollDeltas d = surfaceScroll(dx, dy);
  platform::SurfaceEvent e;
  e.Kind = 6;
  e.X = ev->x;
  e.Y = ev->y;
  e.DX = d.dx;
  e.DY = d.dy;
  e.Precise = src == GDK_SOURCE_TOUCHPAD || src == GDK_SOURCE_TRACKPOINT;
  // Momentum stays false: GDK 3 marks no inertial phase (is_stop only says the fingers left,
  // and only on Wayland); the toolkit's own glides stand in for it.
  e.Mods = modsOf(ev->state);
  s->send(e);
  return TRUE;
}

// Touchpad pinches and swipes (X11 with XInput 2.4, or Wayland) arrive only through the
// generic event signal.
gboolean surface::onGesture(GtkWidget*, GdkEvent* ev, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (ev->type == GDK_TOUCHPAD_PINCH) {
    const GdkEventTouchpadPinch& p = ev->touchpad_pinch;
    if (s->closed()) return TRUE;
    double f = s->pinch_.step(p.phase, p.scale);
    if (f == 0) return TRUE;
    platform::SurfaceEvent e;
    e.Kind = 7;
    e.X = p.x;
    e.Y = p.y;
    e.Scale = f;
    e.Mods = modsOf(p.state);
    s->send(e);
    return TRUE;
  }
  if (ev->type == GDK_TOUCHPAD_SWIPE) {
    const GdkEventTouchpadSwipe& w = ev->touchpad_swipe;
    if (s->closed()) return TRUE;
    platform::Key side = s->swipe_.step(w.phase, w.dx, w.dy);
    if (side == 0) return TRUE;
    platform::SurfaceEvent k;
    k.Kind = 8;
    k.Key = side;
    k.Mods = modsOf(w.state);
    s->send(k);
    platform::SurfaceEvent up;
    up.Kind = 9;
    up.Key = side;
    up.Mods = k.Mods;
    s->send(up);
    return TRUE;
  }
  return FALSE;
}

gboolean surface::onKey(GtkWidget*, GdkEventKey* ev, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (!s->closed()) s->key(ev, ev->type == GDK_KEY_PRESS);
  return TRUE;
}

bool surface::menuKey(const GdkEventKey* ev) {
  if (closed() || menuButton_.width <= 0 || !menus::isMenuKey(ev) || !w_.backend().menuService().hasApplicationMenu()) {
    return false;
  }
  // Once the key is handled: a menu shown inside it would take the same key as its own
  // closing key.
  if (menuKey_ != nullptr) gdk_event_free(menuKey_);
  menuKey_ = gdk_event_copy(reinterpret_cast<const GdkEvent*>(ev));
  post([w = w_.weak_from_this()] {
    if (auto win = w.lock(); win && !win->closed) {
      if (auto* s = dynamic_cast<surface*>(win->Surface())) s->OpenAppMenu(true);
    }
  });
  return true;
}

platform::SurfaceEvent surface::keyOf(const GdkEventKey* ev) {
  // The logical key follows the layout but not Control, Alt or the third level: the symbol
  // of the key with Shift alone.
  guint sym = 0;
  GdkKeymap* km = gdk_keymap_get_for_display(gtk_widget_get_display(area_));
  if (!gdk_keymap_translate_keyboard_state(km, ev->hardware_keycode,
                                           static_cast<GdkModifierType>(ev->state & (GDK_SHIFT_MASK | GDK_LOCK_MASK)),
                                           ev->group, &sym, nullptr, nullptr, nullptr)) {
    sym = ev->keyval;
  }
  platform::SurfaceEvent k;
  k.Key = logicalKey(sym);
  // A symbol with no key of its own under Shift (":" of Shift+;, "?" of Shift+/) is its key's
  // with Shift, so a chord named Shift+; fires; the text event still carries the ":".
  guint base = 0;
  if (k.Key == 0 && (ev->state & GDK_SHIFT_MASK) != 0 &&
      gdk_keymap_translate_keyboard_state(km, ev->hardware_keycode, static_cast<GdkModifierType>(ev->state & GDK_LOCK_MASK),
                                          ev->group, &base, nullptr, nullptr, nullptr)) {
    k.Key = logicalKey(base);
  }
  k.PhysicalKey = physicalKey(ev->hardware_keycode);
  k.Mods = modsOf(ev->state);
  return k;
}

bool surface::takenFirst(const GdkEventKey* ev) {
  if (closed() || ev->is_modifier) return false;
  platform::SurfaceEvent q = keyOf(ev);
  q.Kind = 29;
  return send(q);
}

void surface::key(GdkEventKey* ev, bool press) {
  // The menu's shortcuts come after the menu key, as a menu bar's would, and after the keys
  // the focused content takes before every shortcut (an editor's own bindings).
  if (press && menuKey(ev)) return;
  if (press && !takenFirst(ev) && w_.backend().menuService().keyEquivalent(ev)) return;
  // Input methods follow modifier keys and releases too (a code-point entry goes on once
  // Control and Shift are let go).
  const auto& in = compose_.input();
  bool imOn = in.Active && !in.NoInputMethod;
  if (ev->is_modifier) {
    platform::SurfaceEvent m;
    m.Kind = 10;
    m.Mods = modsAfter(ev->state, ev->keyval, press);
    send(m);
    if (imOn && !closed()) gtk_im_context_filter_keypress(im_, ev);
    return;
  }
  platform::SurfaceEvent k = keyOf(ev);
  platform::Modifiers mods = k.Mods;
  if (!press) {
    down_.erase(ev->hardware_keycode);
    k.Kind = 9;
    send(k);
    if (imOn && !closed()) gtk_im_context_filter_keypress(im_, ev);
    return;
  }
  k.Repeat = !down_.insert(ev->hardware_keycode).second;
  keyPlan plan = planKeyDown(mods, in.Active, in.NoInputMethod, compose_.hasMarkedText());
  if (plan.key) {
    k.Kind = 8;
    // No text event follows a key that neither the input method nor the raw path sees: it
    // brings its character along for an element that takes text by the time it arrives.
    if (!plan.im && !plan.raw && !(mods & (platform::kModCtrl | platform::kModAlt | platform::kModSuper))) {
      char32_t r = keysymRune(ev->keyval);
      if (r != 0) k.Text = rawText(base::utf8::Encode(r));
    }
    send(k);
  }
  if (closed()) return;
  if (plan.im) {
    gtk_im_context_filter_keypress(im_, ev);
    return;
  }
  if (plan.raw) {
    char32_t r = keysymRune(ev->keyval);
    std::string text = r != 0 ? rawText(base::utf8::Encode(r)) : std::string();
    if (!text.empty()) compose_.insertText(text, kNoRange);
  }
}

// --- the input method -----------------------------------------------------------------------------

void surface::onCommit(GtkIMContext*, gchar* text, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (!s->closed() && text != nullptr) s->compose_.insertText(text, kNoRange);
}

void surface::onPreedit(GtkIMContext* im, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (s->closed()) return;
  gchar* text = nullptr;
  gint cursor = 0;
  gtk_im_context_get_preedit_string(im, &text, nullptr, &cursor);
  std::string t = text != nullptr ? text : "";
  g_free(text);
  // Input methods announce empty preedits also when nothing was composed.
  if (t.empty() && !s->compose_.hasMarkedText()) return;
  // The cursor counts characters; the composer's selection counts UTF-16 units.
  std::u32string runes = base::utf8::ToRunes(t);
  uint64_t units = 0;
  for (size_t i = 0; i < runes.size() && i < static_cast<size_t>(std::max(0, cursor)); i++) {
    units += runes[i] >= 0x10000 ? 2 : 1;
  }
  s->compose_.setMarkedText(t, {units, 0}, kNoRange);
}

gboolean surface::onRetrieve(GtkIMContext* im, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (s->closed() || !s->compose_.input().Active) return FALSE;
  surroundingText t = s->compose_.surrounding();
  gtk_im_context_set_surrounding(im, t.text.c_str(), static_cast<gint>(t.text.size()), t.caret);
  return TRUE;
}

gboolean surface::onDeleteSurrounding(GtkIMContext*, gint offset, gint n, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (s->closed() || !s->compose_.input().Active) return FALSE;
  s->compose_.deleteSurrounding(offset, n);
  return TRUE;
}

void surface::discard() {
  if (!gone_) gtk_im_context_reset(im_);
}

void surface::caretMoved() {
  if (gone_) return;
  platform::RectF r = compose_.caretRect();
  GdkRectangle g{static_cast<int>(std::floor(r.X)), static_cast<int>(std::floor(r.Y)),
                 std::max(1, static_cast<int>(std::ceil(r.W))), std::max(1, static_cast<int>(std::ceil(r.H)))};
  gtk_im_context_set_cursor_location(im_, &g);
}



void surface::childPressed(GdkEventButton* ev) {
  if (closed()) return;
  pointerButton b = buttonOf(ev->button);
  if (b.side != 0) return;
  GdkWindow* gw = gtk_widget_get_window(area_);
  if (gw == nullptr) return;
  gint ox = 0, oy = 0;
  gdk_window_get_origin(gw, &ox, &oy);
  platform::SurfaceEvent e;
  e.Kind = 27;
  e.X = ev->x_root - ox;
  e.Y = ev->y_root - oy;
  e.Button = b.button;
  e.Mods = modsOf(ev->state);
  if (b.button == 0) w_.pressedLeft(ev->x_root, ev->y_root, ev->time);
  send(e);
}

void surface::childScrolled(GtkWidget*, GdkEventScroll* ev) {
  if (closed()) return;
  // The event in the drawing area's points, as if it had come there.
  GdkEventScroll copy = *ev;
  GdkWindow* gw = gtk_widget_get_window(area_);
  if (gw == nullptr) return;
  gint ox = 0, oy = 0;
  gdk_window_get_origin(gw, &ox, &oy);
  copy.x = ev->x_root - ox;
  copy.y = ev->y_root - oy;
  onScroll(area_, &copy, this);
}

}  // namespace vexa::gtkb
