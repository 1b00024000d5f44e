// Child web views inside a drawn window on a real X server, with pages from the loopback
// server: pixels through the content's holes, the pointer under a cover, presses, wheel
// events handed to the content, Tab into and out of a page, and closing with the host.

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/web_test.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/xinput_test.h"

namespace vexa::gtkb {
namespace {

using testing::desk;
using testing::evalNow;
using testing::runWebOnDisplay;
using testing::settleWeb;

// A page of one colour with two links, counting the pointer's moves.
std::string pageOf(const char* colour) {
  return std::string("<html><body style='margin:0;background:") + colour +
         "'><a id=first href='#a'>first</a> <a id=last href='#b'>last</a><script>"
         "var moves = 0, leaves = 0;"
         "document.addEventListener('mousemove', function() { moves++; });"
         "document.addEventListener('mouseout', function(e) { if (!e.relatedTarget) leaves++; });"
         "</script></body></html>";
}

std::vector<platform::SurfaceEvent> ofKind(const std::vector<platform::SurfaceEvent>& evs, int kind) {
  std::vector<platform::SurfaceEvent> out;
  for (const auto& e : evs) {
    if (e.Kind == kind) out.push_back(e);
  }
  return out;
}

int number(desk& d, platform::Window& w, const char* expr) {
  auto r = evalNow(d, w, expr);
  return r.JSON.empty() ? -1 : std::stoi(r.JSON);
}

void tap(unsigned keysym, bool shift = false) {
  unsigned shiftCode = testing::xKeycode(XK_Shift_L);
  if (shift) testing::xKey(shiftCode, true);
  testing::xKey(testing::xKeycode(keysym), true);
  testing::xKey(testing::xKeycode(keysym), false);
  if (shift) testing::xKey(shiftCode, false);
}

TEST(Desktop, ChildWebViews) { runWebOnDisplay("ChildWebViews"); }
TEST(DesktopScenario, DISABLED_ChildWebViews) {
  base::testutil::TempDir tmp("vexa-childweb");
  testing::httpServer srv;
  ASSERT_TRUE(srv.start(tmp.path()));
  desk d;
  // A above at the left, B at the right with a drawn menu over its top left corner.
  const platform::RectF ra{20, 20, 160, 120}, rb{200, 20, 160, 120}, cover{200, 20, 60, 40};
  auto host = d.shown(0, 0, 400, 300);
  auto& h = host.h;
  h->paint = [&](scene::Scene& s) {
    for (const auto& r : {ra, rb}) {
      scene::Op o;
      o.Kind = scene::OpHole;
      o.Rect = {float(r.X), float(r.Y), float(r.W), float(r.H)};
      s.Ops.push_back(o);
    }
    scene::Op c;
    c.Kind = scene::OpFill;
    c.Rect = {float(cover.X), float(cover.Y), float(cover.W), float(cover.H)};
    c.Color = {0, 200, 0, 255};
    s.Ops.push_back(c);
  };
  auto* surf = static_cast<surface*>(host.w->Surface());
  auto ha = std::make_shared<testing::webRecorder>(), hb = std::make_shared<testing::webRecorder>();
  platform::WindowOptions oa, ob;
  ob.ScrollToContainer = true;
  auto a = surf->NewWebView(oa, ha), b = surf->NewWebView(ob, hb);
  ASSERT_TRUE(a.has_value() && b.has_value());
  platform::WebView* va = a->get();
  platform::WebView* vb = b->get();
  // The page is reached through the content's accessible tree, not through its clip.
  AtkObject* clipA = gtk_widget_get_accessible(static_cast<window*>(va)->clip());
  EXPECT_EQ(atk_object_get_n_accessible_children(clipA), 0);
  va->Page().LoadHTML(pageOf("#0000ff"), srv.url("/a"));
  vb->Page().LoadHTML(pageOf("#ff00ff"), srv.url("/b"));
  ASSERT_TRUE(settleWeb(d, [&] { return ha->loads == 1 && hb->loads == 1; }));
  surf->PlaceWebViews({{va, ra, ra, {}}, {vb, rb, rb, {cover}}});
  surf->RequestFrame();

  // The pages show through the holes, the menu over B.
  struct {
    int x, y;
    uint8_t b, g, r;
  } spots[] = {{100, 100, 255, 0, 0}, {300, 100, 255, 0, 255}, {220, 30, 0, 200, 0}, {10, 200, 120, 80, 40}};
  for (const auto& s : spots) {
    std::string got;
    bool ok = d.settle([&] {
      int gw = 0, gh = 0;
      auto px = testing::xGrab(surf->widget(), gw, gh);
      if (gw != 400 || gh != 300) return false;
      const uint8_t* p = &px[(size_t(s.y) * 400 + size_t(s.x)) * 4];
      got = std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
      return std::abs(p[0] - s.b) < 8 && std::abs(p[1] - s.g) < 8 && std::abs(p[2] - s.r) < 8;
    });
    EXPECT_TRUE(ok) << s.x << "," << s.y << " is " << got;
  }

  // Across the cover.
  platform::Rect c = host.w->ContentBounds();
  testing::xMove(c.X + 330, c.Y + 110);
  testing::xMove(c.X + 320, c.Y + 100);
  ASSERT_TRUE(settleWeb(d, [&] { return number(d, vb->Page(), "moves") > 0; }));
  // Onto the menu over B: the page sees the pointer leave once and no moves while covered,
  // and the content has the pointer's next move.
  h->events.clear();
  testing::xMove(c.X + 230, c.Y + 40);
  ASSERT_TRUE(settleWeb(d, [&] { return number(d, vb->Page(), "leaves") == 1; }));
  int moves = number(d, vb->Page(), "moves");
  testing::xMove(c.X + 235, c.Y + 45);
  ASSERT_TRUE(d.settle([&] { return !ofKind(h->events, 2).empty() && ofKind(h->events, 2).back().X == 235; }));
  testing::xMove(c.X + 240, c.Y + 50);
  ASSERT_TRUE(d.settle([&] { return ofKind(h->events, 2).back().X == 240; }));
  EXPECT_EQ(number(d, vb->Page(), "moves"), moves);
  EXPECT_EQ(number(d, vb->Page(), "leaves"), 1);
  // The content has the pointer over its menu once it came from outside the pages.
  testing::xMove(c.X + 10, c.Y + 200);
  testing::xMove(c.X + 240, c.Y + 50);
  ASSERT_TRUE(d.settle([&] { return !ofKind(h->events, 2).empty() && ofKind(h->events, 2).back().X == 240; }));
  EXPECT_EQ(number(d, vb->Page(), "moves"), moves);

  // A press on a page reaches the content first, with its button.
  h->events.clear();
  testing::xMove(c.X + 100, c.Y + 100);
  testing::xButton(2, true);
  testing::xButton(2, false);
  testing::xButton(1, true);
  testing::xButton(1, false);
  ASSERT_TRUE(settleWeb(d, [&] { return ofKind(h->events, 27).size() == 2; }));
  auto presses = ofKind(h->events, 27);
  EXPECT_EQ(presses[0].Button, 2);
  EXPECT_EQ(presses[1].Button, 0);
  EXPECT_EQ(presses[1].X, 100);
  EXPECT_EQ(presses[1].Y, 100);
  EXPECT_TRUE(ofKind(h->events, 3).empty()) << "the press was the page's";
  // B hands its wheel to the content; A keeps its own.
  testing::xButton(5, true);
  testing::xButton(5, false);
  d.idle(std::chrono::milliseconds(200));
  EXPECT_TRUE(ofKind(h->events, 6).empty());
  testing::xMove(c.X + 300, c.Y + 100);
  testing::xButton(5, true);
  testing::xButton(5, false);
  ASSERT_TRUE(settleWeb(d, [&] { return !ofKind(h->events, 6).empty(); }));
  EXPECT_EQ(ofKind(h->events, 6)[0].X, 300);

  // Tab into A, out of its last link forwards and out of its first backwards.
  testing::xFocus(host.w->widget());
  ASSERT_TRUE(d.settle([&] { return gtk_window_has_toplevel_focus(host.w->gtk()); }));
  auto focusedOn = [&](const char* id) {
    return evalNow(d, va->Page(), "document.hasFocus() && document.activeElement.id").JSON == std::string("\"") + id + "\"";
  };
  GtkWidget* viewA = static_cast<window*>(va)->page()->widget();
  va->TabInto(false);
  ASSERT_TRUE(d.settle([&] { return gtk_widget_has_focus(viewA); }));
  ASSERT_TRUE(settleWeb(d, [&] { return focusedOn("first"); }))
      << evalNow(d, va->Page(), "document.hasFocus() + ' ' + document.activeElement.tagName").JSON;
  evalNow(d, va->Page(), "document.getElementById('last').focus()");
  ASSERT_TRUE(settleWeb(d, [&] { return focusedOn("last"); }));
  h->events.clear();
  tap(XK_Tab);
  ASSERT_TRUE(settleWeb(d, [&] { return !ofKind(h->events, 28).empty(); }));
  EXPECT_EQ(ofKind(h->events, 28)[0].Mods, 0);
  EXPECT_EQ(ofKind(h->events, 28)[0].Key, platform::keys::Tab);
  EXPECT_EQ(ofKind(h->events, 28)[0].WebView, va);
  EXPECT_TRUE(gtk_widget_has_focus(surf->widget()));
  va->TabInto(false);
  ASSERT_TRUE(d.settle([&] { return gtk_widget_has_focus(viewA); }));
  // Into the page again: the first link, wherever the focus was before.
  EXPECT_TRUE(settleWeb(d, [&] { return focusedOn("first"); }));
  evalNow(d, va->Page(), "document.getElementById('first').focus()");
  ASSERT_TRUE(settleWeb(d, [&] { return focusedOn("first"); }))
      << evalNow(d, va->Page(), "document.hasFocus() + ' ' + document.activeElement.id").JSON << " gtk "
      << G_OBJECT_TYPE_NAME(gtk_window_get_focus(host.w->gtk())) << " active " << gtk_window_is_active(host.w->gtk());
  h->events.clear();
  tap(XK_Tab, true);
  ASSERT_TRUE(settleWeb(d, [&] { return !ofKind(h->events, 28).empty(); }))
      << h->kinds() << " focus " << G_OBJECT_TYPE_NAME(gtk_window_get_focus(host.w->gtk())) << " "
      << evalNow(d, va->Page(), "document.hasFocus() + ' ' + document.activeElement.tagName").JSON;
  EXPECT_EQ(ofKind(h->events, 28)[0].Mods, platform::kModShift);
  va->TabInto(true);
  ASSERT_TRUE(d.settle([&] { return gtk_widget_has_focus(viewA); }));
  EXPECT_TRUE(settleWeb(d, [&] { return focusedOn("last"); }))
      << evalNow(d, va->Page(), "document.hasFocus() + ' ' + document.activeElement.tagName").JSON;

  // Left out of a placement, a focused page is hidden and the keys go to the content.
  surf->PlaceWebViews({{vb, rb, rb, {cover}}});
  EXPECT_TRUE(gtk_widget_has_focus(surf->widget()));

  // Closing the host closes its children, which then do nothing.
  auto* wa = static_cast<window*>(va);
  auto* wb = static_cast<window*>(vb);
  host.w->Close();
  ASSERT_TRUE(d.settle([&] { return host.w->closed; }));
  EXPECT_TRUE(wa->closed);
  EXPECT_TRUE(wb->closed);
  EXPECT_EQ(va->Page().URL(), "");
  va->TabInto(false);
  vb->Close();
}

// A key the page leaves comes back from the engine later; when the page lost the keyboard
// meanwhile, it goes to the page's view (the engine waits for it there) and not to the
// content, and the page's next key still reaches the page.
TEST(Desktop, ChildWebViewKeysAfterTheFocusLeft) { runWebOnDisplay("ChildWebKeys"); }
TEST(DesktopScenario, DISABLED_ChildWebKeys) {
  base::testutil::TempDir tmp("vexa-childkeys");
  testing::httpServer srv;
  ASSERT_TRUE(srv.start(tmp.path()));
  desk d;
  auto host = d.shown(0, 0, 400, 300);
  auto* surf = static_cast<surface*>(host.w->Surface());
  auto ha = std::make_shared<testing::webRecorder>();
  auto a = surf->NewWebView(platform::WindowOptions{}, ha);
  ASSERT_TRUE(a.has_value());
  platform::WebView* va = a->get();
  va->Page().LoadHTML("<html><body style='margin:0'><input id=q></body></html>", srv.url("/a"));
  ASSERT_TRUE(settleWeb(d, [&] { return ha->loads == 1; }));
  const platform::RectF r{20, 20, 300, 200};
  surf->PlaceWebViews({{va, r, r, {}}});
  testing::xFocus(host.w->widget());
  ASSERT_TRUE(d.settle([&] { return gtk_window_has_toplevel_focus(host.w->gtk()); }));
  GtkWidget* view = static_cast<window*>(va)->page()->widget();
  va->Focus();
  ASSERT_TRUE(d.settle([&] { return gtk_widget_has_focus(view); }));
  evalNow(d, va->Page(), "document.getElementById('q').focus(), 0");

  // A Super press the page leaves, and the keyboard back to the content before the engine
  // answers.
  GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
  ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
  ev->key.time = 4242;
  ev->key.keyval = GDK_KEY_Super_L;
  ev->key.hardware_keycode = static_cast<guint16>(testing::xKeycode(XK_Super_L));
  ev->key.is_modifier = 1;
  gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gtk_widget_get_display(view))));
  gtk_widget_event(view, ev);
  gdk_event_free(ev);
  host.h->events.clear();
  gtk_widget_grab_focus(surf->widget());
  // The engine's answer comes before that of a script evaluated after the key.
  evalNow(d, va->Page(), "0");
  d.idle(std::chrono::milliseconds(100));
  EXPECT_TRUE(ofKind(host.h->events, 10).empty()) << "the content sees no key the page had";

  va->Focus();
  ASSERT_TRUE(d.settle([&] { return gtk_widget_has_focus(view); }));
  tap(XK_a);
  tap(XK_b);
  EXPECT_TRUE(settleWeb(d, [&] { return evalNow(d, va->Page(), "document.getElementById('q').value").JSON == "\"ab\""; }))
      << evalNow(d, va->Page(), "document.getElementById('q').value").JSON;
  host.w->Close();
}

}  // namespace
}  // namespace vexa::gtkb
