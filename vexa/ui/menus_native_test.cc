// A context menu of the toolkit shown natively on a private X server: GtkMenu shows it, xdotool
// clicks an item, and the choice reaches the view in the next pass.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/internal/linux/menus.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/menus.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::window;

bool clickNative(GtkWidget* w) {
  GdkWindow* gw = w ? gtk_widget_get_window(w) : nullptr;
  if (gw == nullptr) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gw, &ox, &oy);
  int x = ox + a.x + a.width / 2, y = oy + a.y + a.height / 2;
  return gtkb::testing::desk::run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}) &&
         gtkb::testing::desk::run({"xdotool", "click", "1"});
}

TEST(UINativeMenu, AContextMenuShownThroughGtkDeliversTheClickedItem) {
  gtkb::testing::runOnDisplay("UINativeContextMenu");
}

TEST(DesktopScenario, DISABLED_UINativeContextMenu) {
  gtkb::testing::serviceDesk d;
  ASSERT_TRUE(d.b);
  gtkb::menus native(*d.b);
  auto shown = d.shown(40, 40, 400, 300);

  std::vector<std::string> chosen;
  window win([&](Context& ctx) {
    ContextMenu(Box(ctx).Size(100, 40), [&](Menu& m) {
      if (m.Item("Alpha").Chosen()) chosen.push_back("Alpha");
      if (m.Item("Beta").Chosen()) chosen.push_back("Beta");
    });
  });
  win.fake.showMenu = [&](const platform::Menu& m, float x, float y) {
    native.PopupMenu(m, shown.w.get(), platform::Point{static_cast<int>(x), static_cast<int>(y)});
  };
  win.frame();
  win.press(20, 20, 1);
  win.frame();
  ASSERT_EQ(win.fake.menus.size(), 1u);
  auto copies = native.registry().copies(2);
  ASSERT_EQ(copies.size(), 1u);
  auto* beta = static_cast<GtkWidget*>(copies[0].native);
  ASSERT_TRUE(d.settle([&] { return gtk_widget_get_mapped(beta); })) << "the menu did not show";
  ASSERT_TRUE(clickNative(beta));
  // The backend reports the clicked item; the window's connection hands it to the engine.
  ASSERT_TRUE(d.settle([&] { return !d.app.clicks.empty() && native.openPopups() == 0; }));
  ASSERT_EQ(d.app.clicks, std::vector<int64_t>{2});
  EXPECT_TRUE(chosen.empty());
  win.fake.menuChosen(d.app.clicks[0]);
  win.frame();
  EXPECT_EQ(chosen, std::vector<std::string>{"Beta"});
}

}  // namespace
}  // namespace vexa::ui
