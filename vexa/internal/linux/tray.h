#pragma once

// The tray icon on GtkStatusIcon: its image at the tray's height, title (the tool tip's
// first line where trays show no text), tool tip, menu, and clicks: a secondary or Control
// click is a right click. Without a tray host (a bare X server) the icon never shows and
// its bounds are zero; flyouts anchored to it then centre in the work area.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

class menus;

class tray final : public platform::Tray {
 public:
  // dark answers whether the desktop, whose panel shows the icon, is dark.
  tray(menus& m, platform::TrayHandler* h, std::function<platform::Point()> origin,
       std::function<bool()> dark = nullptr);
  ~tray() override;
  tray(const tray&) = delete;
  tray& operator=(const tray&) = delete;

  platform::Rect Bounds() override;
  bool Dark() override { return icon_ != nullptr && dark_ && dark_(); }
  void Destroy() override;
  void PopUpMenu(const platform::Menu& menu) override;
  void SetActivatable(bool) override {}
  void SetID(const std::string& id) override;
  base::Status SetImage(const std::string& png, bool tmpl) override;
  void SetMenu(const platform::Menu& menu) override;
  void SetTitle(const std::string& title) override;
  void SetToolTip(const std::string& tip) override;

  // The toolkit's click paths, also what tests drive (there is no tray host to click).
  gboolean press(int button, platform::Modifiers mods, guint32 time);
  gboolean release(guint button, guint32 time);
  void activate();
  void popupMenu(guint button, guint32 time);
  // The desktop's theme changed: AppearanceChanged when the icon's light or dark did, and a
  // template image tinted again for the panel.
  void appearanceChanged();
  // Whether a pointer button is down on the icon now (flyouts let such a press through).
  bool pressed() const { return pressed_; }
  GtkStatusIcon* icon() const { return icon_; }
  GtkWidget* shownMenu() const { return shown_; }

 private:
  void showMenu(GtkWidget* m, guint button, guint32 time);
  void tooltip();
  // Shows image_: a template in the panel's ink (white on a dark panel, black on a light one)
  // with its own alpha, any other image as it is.
  void showImage();

  menus& menus_;
  platform::TrayHandler* h_;
  std::function<platform::Point()> origin_;
  std::function<bool()> dark_;
  bool wasDark_ = false;  // as last reported
  GtkStatusIcon* icon_ = nullptr;
  int64_t owner_ = 0;
  GtkWidget* menu_ = nullptr;   // the attached menu
  GtkWidget* shown_ = nullptr;  // the menu open now
  GdkPixbuf* image_ = nullptr;  // the image at the tray's height, as given
  bool template_ = false;
  std::string title_, tip_;
  bool pressed_ = false;
  bool rightPending_ = false;  // a Control click waiting for its release
};

}  // namespace vexa::gtkb
