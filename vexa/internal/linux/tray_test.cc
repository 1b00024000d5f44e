// The tray icon's handler paths on a private Xvfb (which has no tray host to click).

#define GDK_DISABLE_DEPRECATION_WARNINGS 1

#include "vexa/internal/linux/tray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/menus.h"
#include "vexa/internal/linux/pixbufs.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/linux/xinput_test.h"

namespace vexa::gtkb {
namespace {

using testing::runOnDisplay;
using testing::png;
using testing::serviceDesk;

class trayLog : public platform::TrayHandler {
 public:
  std::vector<std::string> calls;
  void AppearanceChanged() override { calls.push_back("appearance"); }
  void Clicked() override { calls.push_back("click"); }
  void RightClicked() override { calls.push_back("right"); }
};

TEST(Desktop, TrayClicksAndMenu) { runOnDisplay("Tray"); }
TEST(DesktopScenario, DISABLED_Tray) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  menus m(*d.b);
  trayLog log;
  tray t(m, &log, [] { return platform::Point{}; });

  // Click classes: a plain click, a Control click (a right click from its release), the
  // secondary button.
  EXPECT_FALSE(t.press(1, 0, 0));
  EXPECT_TRUE(t.pressed());
  EXPECT_FALSE(t.release(1, 0));
  t.activate();
  EXPECT_FALSE(t.pressed());
  EXPECT_TRUE(t.press(1, platform::kModCtrl, 0));
  EXPECT_TRUE(t.release(1, 0));
  t.popupMenu(3, 0);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"click", "right", "right"}));

  // Images at the tray's height, aspect kept; bytes that are no image change nothing.
  ASSERT_TRUE(t.SetImage(png(64, 32), false));
  GdkPixbuf* shown = gtk_status_icon_get_pixbuf(t.icon());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), 44);
  EXPECT_EQ(gdk_pixbuf_get_height(shown), 22);
  auto bad = t.SetImage("nope", false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexa: invalid image data");
  EXPECT_EQ(gtk_status_icon_get_pixbuf(t.icon()), shown);
  EXPECT_EQ(t.Bounds(), platform::Rect{});  // no tray host shows it

  // With a menu, a click opens it instead; a new menu releases the old one's items.
  platform::MenuItem a;
  a.ID = 7;
  a.Label = "Open";
  t.SetMenu(platform::Menu{{a}});
  ASSERT_EQ(m.registry().copies(7).size(), 1u);
  t.activate();
  ASSERT_NE(t.shownMenu(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(t.shownMenu()));
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(t.shownMenu()));
  EXPECT_EQ(log.calls.size(), 3u);
  a.Label = "Open again";
  t.SetMenu(platform::Menu{{a}});
  ASSERT_EQ(m.registry().copies(7).size(), 1u);
  t.SetMenu(platform::Menu{});
  EXPECT_TRUE(m.registry().copies(7).empty());
  t.activate();
  EXPECT_EQ(log.calls.back(), "click");


  t.SetTitle("Nuvi");
  t.SetToolTip("2 sessions");
  gchar* tip = gtk_status_icon_get_tooltip_text(t.icon());
  EXPECT_STREQ(tip, "Nuvi\n2 sessions");
  g_free(tip);

  t.Destroy();
  EXPECT_EQ(t.icon(), nullptr);
  t.activate();
  t.Destroy();
  EXPECT_FALSE(t.Dark());
  EXPECT_EQ(log.calls.size(), 4u);
}

// A tray icon sits in the desktop's panel: it follows the desktop's light or dark, reported
// once per change, and not the appearance the application chose for itself.
TEST(Desktop, TrayFollowsTheDesktopAppearance) { runOnDisplay("TrayAppearance"); }
TEST(DesktopScenario, DISABLED_TrayAppearance) {
  testing::desk d;
  ASSERT_TRUE(d.b);
  trayLog one, two;
  auto a = d.b->NewTray(&one), b = d.b->NewTray(&two);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE((*a)->Dark());
  // The first tray shows a template image, the second a plain one (both #336699).
  ASSERT_TRUE((*a)->SetImage(png(22, 22), true));
  ASSERT_TRUE((*b)->SetImage(png(22, 22), false));
  auto pixel = [](const std::shared_ptr<platform::Tray>& t) {
    auto* icon = dynamic_cast<tray*>(t.get());
    GdkPixbuf* p = icon != nullptr && icon->icon() != nullptr ? gtk_status_icon_get_pixbuf(icon->icon()) : nullptr;
    if (p == nullptr || !gdk_pixbuf_get_has_alpha(p)) return std::string("none");
    const guchar* d = gdk_pixbuf_get_pixels(p);
    char out[16];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x", d[0], d[1], d[2], d[3]);
    return std::string(out);
  };
  EXPECT_EQ(pixel(*a), "000000ff") << "a template is black on a light panel";
  EXPECT_EQ(pixel(*b), "336699ff");
  GtkSettings* st = gtk_settings_get_default();
  auto themeChanges = [&] { return std::count(d.app.log.begin(), d.app.log.end(), "ThemeChanged"); };
  struct step {
    std::function<void()> change;
    bool dark;
    size_t reports;
  };
  std::vector<step> steps{
      {[&] { g_object_set(st, "gtk-theme-name", "Adwaita-dark", nullptr); }, true, 1},
      {[&] { g_object_set(st, "gtk-enable-animations", FALSE, nullptr); }, true, 1},  // not its light or dark
      {[&] { g_object_set(st, "gtk-theme-name", "Adwaita", nullptr); }, false, 2},
      {[&] { d.b->Theme().SetSource("dark"); }, false, 2},  // the application's own choice
      {[&] { d.b->Theme().SetSource("system"); }, false, 2},
  };
  for (size_t i = 0; i < steps.size(); i++) {
    auto before = themeChanges();
    steps[i].change();
    ASSERT_TRUE(d.settle([&] { return themeChanges() > before; })) << "step " << i;
    EXPECT_EQ((*a)->Dark(), steps[i].dark) << "step " << i;
    EXPECT_EQ(one.calls, std::vector<std::string>(steps[i].reports, "appearance")) << "step " << i;
    EXPECT_EQ(two.calls, one.calls) << "step " << i;
    EXPECT_EQ(pixel(*a), steps[i].dark ? "ffffffff" : "000000ff") << "step " << i << ": the template follows the panel";
    EXPECT_EQ(pixel(*b), "336699ff") << "step " << i;
  }
  // A tray gone reports nothing more.
  (*b)->Destroy();
  auto before = themeChanges();
  g_object_set(st, "gtk-theme-name", "Adwaita-dark", nullptr);
  ASSERT_TRUE(d.settle([&] { return themeChanges() > before; }));
  EXPECT_EQ(one.calls.size(), 3u);
  EXPECT_EQ(two.calls.size(), 2u);
  EXPECT_FALSE((*b)->Dark());
  (*a)->Destroy();
}

// A press on the tray icon toggles its flyout itself: the focus the press takes away does not
// dismiss the flyout first (the toggle would open it again). Once let go, it is dismissed as
// any flyout is.
TEST(Desktop, TrayFlyoutStaysWhileItsIconIsPressed) { runOnDisplay("TrayFlyoutPress"); }
TEST(DesktopScenario, DISABLED_TrayFlyoutPress) {
  testing::desk d;
  ASSERT_TRUE(d.b);
  auto other = d.shown(600, 100, 300, 200);
  trayLog log;
  auto t = d.b->NewTray(&log);
  ASSERT_TRUE(t);
  auto* icon = dynamic_cast<tray*>(t->get());
  ASSERT_NE(icon, nullptr);
  platform::WindowOptions o;
  o.Width = 150;
  o.Height = 100;
  o.Surface = true;
  platform::Flyout f;
  f.Tray = t->get();
  f.Focusable = true;
  o.Flyout = f;
  auto fly = d.open(o);
  fly.w->Show();
  ASSERT_TRUE(d.settle([&] { return fly.w->onScreen() && fly.w->IsFocused(); }));

  icon->press(1, 0, 0);
  other.w->Focus();
  ASSERT_TRUE(d.settle([&] { return other.w->IsFocused(); }));
  d.idle(std::chrono::milliseconds(100));
  EXPECT_EQ(fly.h->closeAsked, 0);
  EXPECT_FALSE(fly.w->closed);
  icon->release(1, 0);

  platform::Rect c = other.w->ContentBounds();
  testing::xMove(c.X + 20, c.Y + 20);
  testing::xButton(1, true);
  testing::xButton(1, false);
  ASSERT_TRUE(d.settle([&] { return fly.h->has("Closed"); }));
  EXPECT_EQ(fly.h->closeAsked, 1);
  (*t)->Destroy();
}

}  // namespace
}  // namespace vexa::gtkb
