// The main window and the tray icon: making the window, showing it again, what its closing
// releases and the last close.

#include <string>

#include "base/log.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/keys/starthold.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/icons.h"
#include "cmd/dravo/settings/kelvoset.h"
#include "vexa/app.h"
#include "vexa/mainloop.h"
#include "vexa/tray.h"
#include "vexa/ui/api.h"
#include "vexa/ui/components.h"
#include "vexa/ui/window_host.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

namespace {

// The main thread's queue: the work, then a frame of the main window as it is then (the
// window object is kept after it closes, and a reopened one replaces it).
class mainQueue final : public uiQueue {
 public:
  explicit mainQueue(std::weak_ptr<App> app) : app_(std::move(app)) {}
  void post(std::function<void()> fn) override {
    vexa::postMain([app = app_, fn = std::move(fn)] {
      fn();
      if (auto a = app.lock(); a && a->win) a->win->contentChanged();
    });
  }

 private:
  std::weak_ptr<App> app_;
};

}  // namespace

void App::windowChrome(vexa::WindowOptions& o) const {
  o.Vibrancy = set.Vibrancy ? "sidebar" : "";
  // Off unless the developer tools are wanted; then the framework's default.
  o.Page.DevTools = inspectorWanted() ? 0 : 2;
  if (ownControls) {
    o.TitleBarStyle = "hidden";
    o.HideWindowButtons = true;
    o.AutoHideMenuBar = true;
  } else {
    o.TitleBarStyle = "hiddenInset";
    o.TitleBarHeight = 60;
    o.TrafficLightPosition = vexa::Point{18, 23};
  }
}

void App::openWindow() {
  vexa::WindowOptions o;
  o.Title = "dravo";
  o.Width = 1180;
  o.Height = 760;
  o.MinWidth = 560;
  o.MinHeight = 360;
  o.StateKey = "main";
  windowChrome(o);
  std::weak_ptr<App> weak = weak_from_this();
  o.Content = ui::View([weak](ui::Context& ctx) {
    auto self = weak.lock();
    if (!self) return;
    self->view(ctx);
  });
  const bool first = win == nullptr;
  win = vexa::NewWindow(o);
  winOpen = true;
  if (first) setQueue(std::make_shared<mainQueue>(weak));
  if (first && !loaded) holdStart(*this);
  updateTitle();
  win->OnFocus([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->update([self] {
      self->focused = true;
      // Folders of other machines have no watch: coming back to the window lists them again.
      self->filesRefocused();
      self->reportView();
      self->loadKeys();
    });
  });
  win->OnBlur([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->update([self] {
      self->focused = false;
      self->reportView();
      if (self->tk.live()) {
        self->tk.disarm();
        self->focusTerminal();
      }
    });
  });
  // A close that would end the app asks about unsaved edits first; one the tray outlives
  // keeps them in the app, and the app's quit closes it without asking again.
  win->OnClose([weak](vexa::CloseEvent& ev) {
    auto self = weak.lock();
    if (!self || self->quitting || self->trayKeeps() || self->allTargets().empty()) return;
    ev.PreventDefault();
    self->update([self] {
      std::weak_ptr<App> weak = self;
      self->askToLeave(self->allTargets(), [weak] {
        vexa::postMain([weak] {
          if (auto again = weak.lock(); again && again->win && again->winOpen) again->win->Close();
        });
      });
    });
  });
  win->OnClosed([weak] {
    if (auto self = weak.lock()) self->windowClosed();
  });
  if (!cfgWatch) followKelvoConfig(*this);
}

// --- Tray and window life ------------------------------------------------------------------

vexa::MenuPtr App::trayMenu() {
  std::weak_ptr<App> weak = weak_from_this();
  auto click = [weak](std::function<void(App&)> fn) {
    return [weak, fn = std::move(fn)](vexa::MenuItem&, vexa::Window*) {
      if (auto self = weak.lock()) fn(*self);
    };
  };
  const std::string name = vexa::App().Name();
  std::vector<vexa::MenuItemPtr> items{
      labelItem(loc::TrayOpen(name), click([](App& a) { a.showWindow(); })),
      labelItem(actionTitle("quickTerminal.toggle"), click([](App& a) {
                  auto self = a.shared_from_this();
                  a.update([self] { self->showQuick(); });
                })),
      separator(),
      labelItem(actionTitle("settings.open"), click([](App& a) {
                  vexa::App().Focus();
                  auto self = a.shared_from_this();
                  a.update([self] { self->openSettings(""); });
                })),
  };
  if (auto up = updaterItem()) {
    // The app comes to the front before the updater's own click runs.
    auto own = up->Click;
    up->Click = [own](vexa::MenuItem& it, vexa::Window* w) {
      vexa::App().Focus();
      if (own) own(it, w);
    };
    items.push_back(up);
  }
  items.push_back(separator());
  items.push_back(labelItem(loc::MenuQuitApp(name), click([](App& a) {
                              auto self = a.shared_from_this();
                              a.update([self] { self->askQuit(); });
                            })));
  return vexa::NewMenu(items);
}

void App::applyTray() {
  if (set.AppIcon == "dock") {
    if (tray) {
      tray->Destroy();
      tray = nullptr;
    }
    return;
  }
  if (tray) return;
  auto made = vexa::NewTray({.ID = "dravo", .Icon = trayTemplate(), .IconIsTemplate = true,
                             .ToolTip = vexa::App().Name(), .Menu = trayMenu()});
  if (!made) {
    base::Logf("nuvi: tray: %v", made.error());
    return;
  }
  tray = *made;
  std::weak_ptr<App> weak = weak_from_this();
  tray->OnClick([weak] {
    if (auto self = weak.lock()) self->showWindow();
  });
}

void App::changeAppIcon() {
  vexa::App().SetActivationPolicy(set.AppIcon == "menubar" ? "accessory" : "regular");
  vexa::App().Focus();
  applyTray();
}

void App::showWindow() {
  if (!win) return;
  if (!winOpen) openWindow();
  if (win->IsMinimized()) win->Restore();
  win->Show();
  win->Focus();
  vexa::App().Focus();
}

void App::windowClosed() {
  winOpen = false;
  focused = false;
  for (const auto& id : termPanes()) dropTerm(id);
  for (const auto& id : webPanes()) dropWeb(id);
  reportView();
}

bool App::trayKeeps() {
  // An icon that no tray shows cannot bring the window back: it counts as none.
  if (!tray) return false;
  vexa::Rectangle b = tray->Bounds();
  return b.Width > 0 && b.Height > 0;
}

void App::lastWindowClosed() {
  if (trayKeeps()) return;
  vexa::postMain([] { vexa::App().Quit(); });
}

void App::askQuit() {
  auto ts = allTargets();
  if (ts.empty()) {
    vexa::postMain([] { vexa::App().Quit(); });
    return;
  }
  // The question shows in the main window, which the tray may have kept closed.
  showWindow();
  askToLeave(std::move(ts), [] { vexa::postMain([] { vexa::App().Quit(); }); });
}

}  // namespace dravo::app
