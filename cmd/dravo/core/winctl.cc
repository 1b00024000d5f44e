// The app's own window buttons: minimize, maximize or restore and close, inline in a title
// bar or floating at the main window's top-right corner, where the main window's menu
// button comes first, with the room headers keep for them.

#include "cmd/dravo/core/winctl.h"

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "vexa/mainloop.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

// The window is undecorated here and the app draws the buttons.
bool ownControls = true;

namespace {

// Window operations run on the main thread after the frame that asked for them.
void onWindow(const std::shared_ptr<vexa::Window>& w, void (*op)(vexa::Window&)) {
  std::weak_ptr<vexa::Window> weak = w;
  vexa::postMain([weak, op] {
    if (auto win = weak.lock(); win && !win->IsDestroyed()) op(*win);
  });
}

// The plain face of a window button. A click on one leaves the keyboard where it was.
ui::Element windowButton(ui::Context& c, std::string_view key, const palette& pal) {
  c.Key(key);
  return ui::ButtonBase(c).Size(28, 26).Radius(6).Center().TextColor(pal.textMuted).KeepFocus();
}

}  // namespace

void controlButtons(ui::Context& c, const palette& pal, const std::shared_ptr<vexa::Window>& w) {
  iconButton(c, "minimize", minimizeIcon(), loc::WindowMinimize(), pal,
             [w] { onWindow(w, [](vexa::Window& win) { win.Minimize(); }); })
      .KeepFocus();

  const bool maxed = w->IsMaximized();
  ui::Element mx = windowButton(c, "maximize", pal).Label(maxed ? loc::WindowRestore() : loc::WindowMaximize()).MaximizeButton();
  if (mx.Pressed()) {
    mx.Background(pal.rowHover.Alpha(0.12f));
  } else if (mx.Hovered()) {
    mx.Background(pal.rowHover).TextColor(pal.text);
  }
  mx.Children([&] { ui::Icon(c, maxed ? restoreIcon() : maximizeIcon()).Size(16, 16); });
  if (mx.Clicked()) {
    if (maxed) {
      onWindow(w, [](vexa::Window& win) { win.Unmaximize(); });
    } else {
      onWindow(w, [](vexa::Window& win) { win.Maximize(); });
    }
  }

  const std::string close = loc::CommonClose();
  ui::Element cl = windowButton(c, "close-window", pal).Label(close);
  ui::Tooltip(cl, close);
  if (cl.Hovered() || cl.Pressed()) cl.Background(pal.danger).TextColor(ui::Color{255, 255, 255, 255});
  cl.Children([&] { ui::Icon(c, closeIcon()).Size(16, 16); });
  // Listeners may still keep the window.
  if (cl.Clicked()) onWindow(w, [](vexa::Window& win) { win.Close(); });
}

void menuButton(ui::Context& c, const palette& pal) {
  // The application menu has no menu bar here: a button opens it, as GTK applications that
  // draw their own title bar do.
  const std::string label = loc::WindowMenu();
  ui::Element b = windowButton(c, "app-menu", pal).Label(label).AppMenuButton();
  ui::Tooltip(b, label);
  if (b.Pressed()) {
    b.Background(pal.rowHover.Alpha(0.12f));
  } else if (b.Hovered()) {
    b.Background(pal.rowHover).TextColor(pal.text);
  }
  b.Children([&] { ui::Icon(c, menuIcon()).Size(16, 16); });
}

void windowControls(ui::Context& c, const palette& pal, const std::shared_ptr<vexa::Window>& w) {
  if (!ownControls || !w) return;
  c.Key("window-controls");
  ui::Row(c).Gap(2).AlignItems(ui::Center).Shrink(0).Margin(0, 0, 0, 6).Children([&] { controlButtons(c, pal, w); });
}

void App::mainControls(ui::Context& c, const palette& pal, float edge) {
  if (!ownControls || !win) return;
  c.Key("main-controls");
  ui::Row(c)
      .Absolute()
      .Right(edge + 10)
      .Top(17)
      .Gap(2)
      .AlignItems(ui::Center)
      .DragWindow()
      .Children([&] {
        menuButton(c, pal);
        controlButtons(c, pal, win);
      });
}

void App::controlsRoom(ui::Context& c, float gap) {
  if (!ownControls || !win) return;
  c.Key("controls-room");
  ui::Box(c).Width(std::max(controlsW + gap - side.barW, 0.0f)).Shrink(0).Margin(0, 0, 0, -gap);
}

bool underControls(ui::Element card, float w) {
  if (!ownControls) return false;
  const auto [at, inside] = card.PointerPosition();
  return inside && at.Y < 44 && at.X >= w - (controlsW + 4);
}

}  // namespace dravo::app
