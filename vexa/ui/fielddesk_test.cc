// Text fields on a real X server: the window runs on the desktop backend, keys typed with
// xdotool go through GTK's simple input method into a field, and the field's copy and paste
// meet xclip on the clipboard. Each test starts its own Xvfb and runs its scenario
// (DesktopScenario.DISABLED_*) in a fresh process on it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/api.h"
#include "vexa/ui/deskhost_test.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/window_host.h"

// X11 last: its macros would clash with the names above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vexa::ui {
namespace {

using gtkb::testing::desk;
using gtkb::testing::runOnDisplay;

// Gives a keysym a key of its own, so that xdotool need not remap one while typing it (the
// input method would then read the key under the old map).
void mapKey(GdkWindow* gw, KeySym sym) {
  Display* dpy = GDK_WINDOW_XDISPLAY(gw);
  if (XKeysymToKeycode(dpy, sym) != 0) return;
  int lo = 0, hi = 0, per = 0;
  XDisplayKeycodes(dpy, &lo, &hi);
  KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(lo), hi - lo + 1, &per);
  for (int k = hi; k >= lo && map; k--) {
    bool empty = true;
    for (int j = 0; j < per; j++) empty = empty && map[(k - lo) * per + j] == NoSymbol;
    if (!empty) continue;
    KeySym one[1] = {sym};
    XChangeKeyboardMapping(dpy, k, 1, one, 1);
    break;
  }
  if (map) XFree(map);
  XSync(dpy, False);
}

struct fieldOnDesk {
  desk d;
  std::shared_ptr<gtkb::window> w;
  std::shared_ptr<testing::hostedWindow> h;
  std::shared_ptr<windowHost> host;
  std::string value;
  Handle field;

  fieldOnDesk() {
    testing::hostedSurface hs = testing::openHosted(d, "fields", 40, 40, 300, 120);
    w = hs.w;
    h = hs.h;
    platform::Surface* s = w->Surface();
    host = windowHost::attach([this](Context& c) { c.TextInput(&value).Width(280).Bind(&field); }, h->conn);
    w->Show();
    s->RequestFrame();
    EXPECT_TRUE(d.settle([&] { return w->onScreen(); })) << "the window did not show";
    GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(w->widget()));
    XSetInputFocus(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
    XSync(GDK_WINDOW_XDISPLAY(gw), False);
    mapKey(gw, XK_dead_acute);
    d.idle(std::chrono::milliseconds(200));
    EXPECT_TRUE(d.settle([&] { return w->IsFocused(); })) << "the window did not get the keyboard";
    field.Focus();
    s->RequestFrame();
    EXPECT_TRUE(d.settle([&] {
      engine& rt = host->runtime();
      return editorOf(rt.stateOf(rt.focused)) != nullptr;
    })) << "the field did not take focus";
  }
  ~fieldOnDesk() {
    if (h->conn && h->conn->Detach) h->conn->Detach();
  }
};

TEST(UIFieldDesktop, ComposeAndCodePointEntryLandInAField) { runOnDisplay("FieldTyping"); }
TEST(DesktopScenario, DISABLED_FieldTyping) {
  fieldOnDesk f;
  // Control+Shift+U, the code point, and a space to commit it.
  ASSERT_TRUE(desk::xdotool({"key", "ctrl+shift+u"}));
  ASSERT_TRUE(desk::xdotool({"type", "e9"}));
  ASSERT_TRUE(desk::xdotool({"key", "space"}));
  ASSERT_TRUE(f.d.settle([&] { return f.value == "\u00e9"; })) << "the field holds \"" << f.value << "\"";
  // A compose sequence: the dead acute accent, then the letter.
  ASSERT_TRUE(desk::xdotool({"key", "dead_acute", "a"}));
  ASSERT_TRUE(f.d.settle([&] { return f.value == "\u00e9\u00e1"; })) << "the field holds \"" << f.value << "\"";

  // GTK's blinking switch maps onto the tiniest timeout: the caret stays on.
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
  EXPECT_EQ(f.d.b->Theme().Preferences().CaretBlinkTimeout, std::chrono::nanoseconds(1));
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", TRUE, "gtk-cursor-blink-timeout", 7, nullptr);
  EXPECT_EQ(f.d.b->Theme().Preferences().CaretBlinkTimeout, std::chrono::seconds(7));
}

TEST(UIFieldDesktop, CopyAndPasteMeetXclip) { runOnDisplay("FieldClipboard"); }
TEST(DesktopScenario, DISABLED_FieldClipboard) {
  fieldOnDesk f;
  ASSERT_TRUE(desk::xdotool({"type", "hello"}));
  ASSERT_TRUE(f.d.settle([&] { return f.value == "hello"; })) << "the field holds \"" << f.value << "\"";
  // Super is the command key: Super+A selects all, Super+C copies.
  ASSERT_TRUE(desk::xdotool({"key", "super+a", "super+c"}));
  f.d.idle(std::chrono::milliseconds(200));
  // xclip asks this very process for the text, so the loop runs while it waits.
  std::atomic<bool> done = false;
  std::string got;
  std::thread reader([&] {
    base::ProcessSpec spec;
    spec.argv = {"xclip", "-selection", "clipboard", "-o"};
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(10));
    auto r = base::RunProcess(spec);
    if (r) got = r->stdout_data;
    done = true;
  });
  bool finished = f.d.settle([&] { return done.load(); }, std::chrono::seconds(12));
  reader.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(got, "hello");

  ASSERT_TRUE(desk::run({"sh", "-c", "printf ' world' | xclip -selection clipboard -i >/dev/null 2>&1 &"}));
  f.d.idle(std::chrono::milliseconds(300));
  ASSERT_TRUE(desk::xdotool({"key", "End", "super+v"}));
  ASSERT_TRUE(f.d.settle([&] { return f.value == "hello world"; })) << "the field holds \"" << f.value << "\"";
}

// Whether a native pop-up menu is on screen.
bool menuShown() {
  GList* tops = gtk_window_list_toplevels();
  bool shown = false;
  for (GList* l = tops; l; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
    if (gtk_widget_get_mapped(w) && child && GTK_IS_MENU(child)) shown = true;
  }
  g_list_free(tops);
  return shown;
}

TEST(UIFieldDesktop, ARightClickInAFieldPutsTheCaretWhereTheMenuOpens) { runOnDisplay("FieldMenuCaret"); }
TEST(DesktopScenario, DISABLED_FieldMenuCaret) {
  fieldOnDesk f;
  // The window's menus are GTK's, as the app's windows have them.
  f.h->conn->PopupMenu = [&f](const platform::Menu& m, float x, float y, std::function<void(int64_t)>) {
    f.d.b->PopupMenu(m, f.w.get(), platform::Point{static_cast<int>(x), static_cast<int>(y)});
  };
  ASSERT_TRUE(desk::xdotool({"type", "hello world"}));
  ASSERT_TRUE(f.d.settle([&] { return f.value == "hello world"; })) << "the field holds \"" << f.value << "\"";
  // The right button just after the text's start, in screen coordinates.
  engine& rt = f.host->runtime();
  state* st = rt.stateOf(rt.focused);
  ASSERT_NE(editorOf(st), nullptr);
  GtkWidget* sw = f.w->widget();
  GtkAllocation a;
  gtk_widget_get_allocation(sw, &a);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(sw), &ox, &oy);
  int x = ox + a.x + static_cast<int>(st->x + editorOf(st)->originX) + 2;
  int y = oy + a.y + static_cast<int>(st->y + st->h / 2);
  ASSERT_TRUE(desk::xdotool({"mousemove", std::to_string(x), std::to_string(y)}));
  ASSERT_TRUE(desk::xdotool({"click", "3"}));
  ASSERT_TRUE(f.d.settle(menuShown)) << "the edit menu did not open";
  ASSERT_TRUE(desk::xdotool({"key", "Escape"}));
  ASSERT_TRUE(f.d.settle([] { return !menuShown(); })) << "the edit menu did not close";
  ASSERT_TRUE(desk::xdotool({"type", "X"}));
  ASSERT_TRUE(f.d.settle([&] { return f.value == "Xhello world"; }))
      << "typed where the menu opened, the field holds \"" << f.value << "\"";
}

}  // namespace
}  // namespace vexa::ui

// Fontconfig keeps its configuration for the life of the process.
