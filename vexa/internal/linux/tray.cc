// GtkStatusIcon is deprecated in GTK 3 yet the only tray icon GTK has.
#define GDK_DISABLE_DEPRECATION_WARNINGS 1

#include "vexa/internal/linux/tray.h"

#include "vexa/internal/linux/keys.h"
#include "vexa/internal/linux/menus.h"
#include "vexa/internal/linux/pixbufs.h"
#include "vexa/internal/linux/shellrules.h"
#include "vexa/internal/linux/trayrules.h"

namespace vexa::gtkb {

namespace {

constexpr int kTrayHeight = 22;  // when no tray host says its size

}  // namespace

tray::tray(menus& m, platform::TrayHandler* h, std::function<platform::Point()> origin, std::function<bool()> dark)
    : menus_(m),
      h_(h),
      origin_(std::move(origin)),
      dark_(std::move(dark)),
      icon_(gtk_status_icon_new()),
      owner_(m.newOwner()) {
  // Read only once icon_ and dark_ are set, since Dark() answers false without them.
  // appearanceChanged later reports only a difference from this value.
  wasDark_ = Dark();
  // The lambdas capture nothing, so they convert to C callbacks; the object travels as the user
  // data pointer.
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* ev, gpointer p) -> gboolean {
                     return static_cast<tray*>(p)->press(static_cast<int>(ev->button), modsOf(ev->state), ev->time);
                   }),
                   this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* ev, gpointer p) -> gboolean {
                     return static_cast<tray*>(p)->release(ev->button, ev->time);
                   }),
                   this);
  g_signal_connect(icon_, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer p) { static_cast<tray*>(p)->activate(); }), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint button, guint time, gpointer p) {
                     static_cast<tray*>(p)->popupMenu(button, time);
                   }),
                   this);
}

tray::~tray() { Destroy(); }

// TRUE ends the signal's handling, FALSE lets the toolkit go on to its own click signals. pressed_
// is set for any button and cleared by whichever of release, activate or popupMenu comes first.
gboolean tray::press(int button, platform::Modifiers mods, guint32) {
  pressed_ = true;
  // A Control click is a right click: the toolkit would call it an activation.
  if (button == 1 && rightClick(button, mods)) {
    rightPending_ = true;
    return TRUE;
  }
  return FALSE;
}

gboolean tray::release(guint button, guint32 time) {
  pressed_ = false;
  // Only a Control click is finished here: press(1, Control) sets rightPending_, and release(1)
  // then takes the popupMenu path with button 1. Other clicks stay with the toolkit.
  if (!rightPending_) return FALSE;
  rightPending_ = false;
  popupMenu(button, time);
  return TRUE;
}

void tray::activate() {
  pressed_ = false;
  if (icon_ == nullptr) return;
  // A tray with a menu opens it on any click, as a status item with a menu does.
  if (menu_ != nullptr) {
    showMenu(menu_, 1, gtk_get_current_event_time());
    return;
  }
  if (h_ != nullptr) h_->Clicked();
}

void tray::appearanceChanged() {
  if (icon_ == nullptr) return;
  bool now = Dark();
  if (now == wasDark_) return;
  wasDark_ = now;
  // The icon is repainted before the handler hears of the change. A plain image does not depend on
  // the theme and is left alone.
  if (template_) showImage();
  if (h_ != nullptr) h_->AppearanceChanged();
}

void tray::popupMenu(guint button, guint32 time) {
  pressed_ = false;
  if (icon_ == nullptr) return;
  if (menu_ != nullptr) {
    showMenu(menu_, button, time);
    return;
  }
  if (h_ != nullptr) h_->RightClicked();
}

// Button and time go unused, as the menu is placed at the pointer. Revalidation comes before the
// menu is shown.
void tray::showMenu(GtkWidget* m, guint, guint32) {
  menus_.revalidate(m);
  shown_ = m;
  gtk_widget_show_all(m);
  menus_.popupAtPointer(m);
}

platform::Rect tray::Bounds() {
  if (icon_ == nullptr || !gtk_status_icon_is_embedded(icon_)) return {};
  GdkRectangle a{};
  if (!gtk_status_icon_get_geometry(icon_, nullptr, &a, nullptr)) return {};
  // The toolkit answers in its screen coordinates; the origin is subtracted, so x 1900 with an
  // origin of 100 gives 1800.
  platform::Point o = origin_ ? origin_() : platform::Point{};
  return {a.x - o.X, a.y - o.Y, a.width, a.height};
}

void tray::Destroy() {
  // A null icon_ marks a destroyed tray, which makes a second call, such as the destructor's, do
  // nothing.
  if (icon_ == nullptr) return;
  menus_.dropOwner(owner_);
  if (menu_ != nullptr) {
    // Destroying takes the widget apart; the unref then gives back the reference SetMenu took.
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    menu_ = nullptr;
  }
  shown_ = nullptr;
  if (image_ != nullptr) {
    g_object_unref(image_);
    image_ = nullptr;
  }
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
  icon_ = nullptr;
}

void tray::PopUpMenu(const platform::Menu& menu) {
  if (icon_ == nullptr || menu.Items.empty()) return;
  menus_.PopupMenu(menu, nullptr, std::nullopt);
}

void tray::SetID(const std::string& id) {
  if (icon_ != nullptr) gtk_status_icon_set_name(icon_, id.c_str());
}

base::Status tray::SetImage(const std::string& png, bool tmpl) {
  // Decoding comes first, so bad data is an error even after Destroy, and the current image stays
  // as it was.
  GdkPixbuf* p = decodeImage(png);
  if (p == nullptr) return base::Err(errInvalidImage());
  if (icon_ == nullptr) {
    g_object_unref(p);
    return base::Ok();
  }
  // An icon not embedded counts as size 0 and takes kTrayHeight: a 64 by 32 image becomes 44 by
  // 22.
  int h = gtk_status_icon_is_embedded(icon_) ? gtk_status_icon_get_size(icon_) : 0;
  auto sz = trayImageSize({gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p)}, h > 0 ? h : kTrayHeight);
  if (sz.Width != gdk_pixbuf_get_width(p) || sz.Height != gdk_pixbuf_get_height(p)) {
    GdkPixbuf* s = gdk_pixbuf_scale_simple(p, sz.Width, sz.Height, GDK_INTERP_BILINEAR);
    g_object_unref(p);
    p = s;
  }
  if (image_ != nullptr) g_object_unref(image_);
  // image_ takes over the one reference held in p, whether decoded or scaled.
  image_ = p;
  template_ = tmpl;
  showImage();
  return base::Ok();
}

void tray::showImage() {
  if (icon_ == nullptr || image_ == nullptr) return;
  if (!template_) {
    gtk_status_icon_set_from_pixbuf(icon_, image_);
    return;
  }
  // A template speaks through its alpha alone: every pixel takes the panel's ink.
  GdkPixbuf* ink = gdk_pixbuf_add_alpha(image_, FALSE, 0, 0, 0);
  if (ink == nullptr) return;
  // Painting goes into the copy gdk_pixbuf_add_alpha made, so image_ keeps its colours for the
  // next theme change. Pixel 336699ff becomes 000000ff on a light panel and ffffffff on a dark
  // one.
  const guchar v = Dark() ? 255 : 0;
  const int w = gdk_pixbuf_get_width(ink), h = gdk_pixbuf_get_height(ink), stride = gdk_pixbuf_get_rowstride(ink);
  guchar* px = gdk_pixbuf_get_pixels(ink);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows are stepped by stride, which may exceed w * 4 through padding. The fourth byte,
      // alpha, is not written.
      guchar* p = px + y * stride + x * 4;
      p[0] = p[1] = p[2] = v;
    }
  }
  gtk_status_icon_set_from_pixbuf(icon_, ink);
  g_object_unref(ink);
}

void tray::SetMenu(const platform::Menu& menu) {
  if (icon_ == nullptr) return;
  menus_.dropOwner(owner_);
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    menu_ = nullptr;
  }
  // With the old menu already gone, an empty one leaves menu_ null, and clicks reach the handler
  // again.
  if (menu.Items.empty()) return;
  menu_ = menus_.build(menu, owner_, menu.RightToLeft);
  // Sinking turns a new widget's floating reference into one this object owns.
  g_object_ref_sink(menu_);
}

void tray::tooltip() {
  if (icon_ == nullptr) return;
  // "Nuvi" and "2 sessions" give two lines; if one is empty the other stands alone, and with both
  // empty null removes the tool tip.
  std::string t = title_.empty() ? tip_ : tip_.empty() ? title_ : title_ + "\n" + tip_;
  gtk_status_icon_set_tooltip_text(icon_, t.empty() ? nullptr : t.c_str());
}

void tray::SetTitle(const std::string& title) {
  title_ = title;
  if (icon_ != nullptr) gtk_status_icon_set_title(icon_, title.c_str());
  tooltip();
}

void tray::SetToolTip(const std::string& tip) {
  tip_ = tip;
  tooltip();
}

}  // namespace vexa::gtkb
