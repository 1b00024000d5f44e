#pragma once

// The drawing surface of a native-content window: a GtkDrawingArea showing the CPU
// renderer's premultiplied blue-green-red-alpha pixels from a cairo ARGB32 backing of the same
// byte order, painted in the same frame-clock cycle. The backing is made for the window (X
// shared memory where the server offers it, put to the server without a copy) and lent to
// the renderer, which draws into it; pixels presented from elsewhere are copied in, whole or
// by damaged rectangles. Frames are paced by the pacer with the widget's frame clock as the
// display link; input arrives as surface events; input methods go through GtkIMContext
// and the composer.

#include <cairo.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vexa/internal/linux/a11yatk.h"
#include "vexa/internal/linux/compose.h"
#include "vexa/internal/linux/dragdrop.h"
#include "vexa/internal/linux/gestures.h"
#include "vexa/internal/linux/keys.h"
#include "vexa/internal/linux/pacing.h"
#include "vexa/internal/linux/webplace.h"
#include "vexa/internal/platform/lending.h"
#include "vexa/internal/platform/surface.h"

namespace vexa::gtkb {

class window;

class surface final : public platform::Surface,
                      public platform::PacedSurface,
                      public platform::FirstFrameSurface,
                      public platform::OccludableSurface,
                      public platform::FrameRateSurface,
                      public platform::WideGamutSurface,
                      public platform::MaterialSurface,
                      public platform::DamageSurface,
                      public platform::BackgroundSurface,
                      public platform::LendingSurface,
                      public platform::KeyboardSurface,
                      public platform::AppMenuSurface,
                      pacerHost,
                      composerHost,
                      accessHost,
                      webPlaceHost {
 public:
  explicit surface(window& w);
  ~surface() override;
  surface(const surface&) = delete;
  surface& operator=(const surface&) = delete;

  GtkWidget* widget() const { return area_; }
  // The window is being cleaned up: the surface goes silent.
  void destroy();
  // The window became visible again (kind 22).
  void shown();
  // Hands an event to the window's handler; false without calling it when the window is
  // closed.
  bool send(platform::SurfaceEvent& ev) override;
  // Edit commands from menus: kind 15, and the query whether one may run now (kind 16).
  void EditCommand(const std::string& name);
  bool EditCommandEnabled(const std::string& name);
  const pacer& pacing() const { return pacer_; }
  // The button press not yet released on the surface, for a menu it opens (the caller frees
  // it): with it the toolkit lets the release that follows go by instead of taking it as a
  // choice or a dismissal. The release goes to the menu then, so the press is handed over.
  GdkEvent* takePress() { return std::exchange(press_, nullptr); }
  // The menu key press that asked for the application menu (the caller frees it).
  GdkEvent* takeMenuKey() { return std::exchange(menuKey_, nullptr); }
  composer& composition() { return compose_; }
  accessBridge& access() { return *access_; }

  // --- platform::Surface --------------------------------------------------------------
  platform::SurfaceNative Native() override { return {}; }
  platform::SurfaceSize Size() override;
  double RefreshRate() override;
  void RequestFrame() override { pacer_.request(); }
  void PresentPixels(const uint8_t* pixels, int stride, int width, int height) override;
  void SetCursor(platform::Cursor c) override;
  void SetDropFormats(const std::vector<transfer::Format>& formats) override;
  void SetTextInput(const platform::TextInputState& state) override { compose_.setTextInput(state); }
  void UpdateAccessibility(const platform::AccessTree& tree) override { access_->update(tree); }
  base::Status StartDataDrag(platform::DragRequest req) override;
  void CancelDataDrag() override;
  surfaceDrags* dataDrags() { return drags_.get(); }
  base::Result<std::shared_ptr<platform::WebView>> NewWebView(const platform::WindowOptions& opts,
                                                               std::shared_ptr<platform::WindowHandler> handler) override;
  void PlaceWebViews(const std::vector<platform::WebViewPlacement>& placements) override;

  // --- child web views (surface_web.cc) ----------------------------------------------------
  // The window's main widget: the layout holding the children's clips, below the drawing area.
  GtkWidget* container() const { return layout_; }
  // A region of the layout's bin window about to be drawn again: the views over part of it
  // are drawn whole.
  void redrawOver(const cairo_region_t* r);
  // A child web view closed: its placements are forgotten.
  void forget(window* child);
  // A press on a child's page (kind 27), and a wheel event a child hands to the content.
  void childPressed(GdkEventButton* ev);
  void childScrolled(GtkWidget* from, GdkEventScroll* ev);

  // --- optional abilities ---------------------------------------------------------------
  void FrameNow() override;
  void FirstFrame() override { pacer_.firstFrame(); }
  bool Occluded() override;
  void SetFrameRate(double) override {}
  bool WideGamut() override { return false; }
  bool ShowsMaterial() override { return false; }
  void PresentDamage(const uint8_t* pixels, int stride, int width, int height,
                     const std::vector<platform::Rect>& damage) override;
  void SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
  platform::LentPixels LendPixels(int width, int height) override;
  void TakeKeyboard() override {
    if (!closed()) placer_.takeKeyboard();
  }
  void SetAppMenuButton(int x, int y, int width, int height) override { menuButton_ = {x, y, width, height}; }
  void OpenAppMenu(bool byKey) override;
  // The desktop's menu key opens the application menu where its button is, from the drawn
  // content or from a page inside it; true when the key was taken.
  bool menuKey(const GdkEventKey* ev);
  // The open surface whose area holds a child widget (a page's view), if any.
  static surface* around(GtkWidget* child);
  // The bytes of the pixels held for showing the window.
  size_t heldBytes() const;

 private:
  // --- pacerHost ------------------------------------------------------------------------
  bool hasLink() override { return clock_ != nullptr; }
  void startLink() override;
  void pauseLink() override;
  bool visible() override { return !Occluded(); }
  double refreshRate() override { return RefreshRate(); }
  bool closed() override;
  void post(std::function<void()> fn) override;
  void startTimer(base::Duration d) override;
  bool frame(bool paced) override;
  // --- accessHost, webPlaceHost ---------------------------------------------------------------
  bool ownsWebView(platform::WebView* v) override { return placer_.has(v); }
  void move(platform::WebView* v, const platform::WebViewPlacement& p) override;
  bool visible(platform::WebView* v) override;
  void setVisible(platform::WebView* v, bool on) override;
  bool hasKeyboard(platform::WebView* v) override;
  void focusSurface() override;
  std::vector<platform::WebView*> stacking() override;
  void restack(const std::vector<platform::WebView*>& order) override;
  void* focused() override;
  void refocus(void* w) override;
  // The accessible of a child's page, or null.
  AtkObject* childAccessible(platform::WebView* v);
  // Where the pointer reaches the pages: the drawing area's input shape.
  void updateShape();
  // Hears the invalidations of the layout and its children's windows.
  void watchChildDrawing();
  void forgetChildDrawing();
  static gboolean onWindowFocus(GtkWidget*, GtkDirectionType dir, gpointer self);
  // --- composerHost ----------------------------------------------------------------------
  void discard() override;
  void caretMoved() override;

  bool ensureBacking(int width, int height);
  void copyRect(const uint8_t* pixels, int stride, platform::Rect r);
  void applyCursor();
  void key(GdkEventKey* ev, bool press);
  // The key event of a press, and whether the focused content takes it before the menu.
  platform::SurfaceEvent keyOf(const GdkEventKey* ev);
  bool takenFirst(const GdkEventKey* ev);
  void pointer(GdkEvent* ev, int kind);

  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static void onSizeAllocate(GtkWidget*, GdkRectangle* a, gpointer self);
  static void onRealize(GtkWidget*, gpointer self);
  static void onUnrealize(GtkWidget*, gpointer self);
  static void onTick(GdkFrameClock*, gpointer self);
  static gboolean onMoved(GtkWidget*, GdkEvent*, gpointer self);
  static void onMonitors(GdkScreen*, gpointer self);
  static gboolean onButton(GtkWidget*, GdkEventButton* ev, gpointer self);
  static gboolean onMotion(GtkWidget*, GdkEventMotion* ev, gpointer self);
  static gboolean onScroll(GtkWidget*, GdkEventScroll* ev, gpointer self);
  static gboolean onGesture(GtkWidget*, GdkEvent* ev, gpointer self);
  static gboolean onKey(GtkWidget*, GdkEventKey* ev, gpointer self);
  static gboolean onCrossing(GtkWidget*, GdkEventCrossing* ev, gpointer self);
  static gboolean onFocus(GtkWidget*, GdkEventFocus* ev, gpointer self);
  static void onCommit(GtkIMContext*, gchar* text, gpointer self);
  static void onPreedit(GtkIMContext*, gpointer self);
  static gboolean onRetrieve(GtkIMContext*, gpointer self);
  static gboolean onDeleteSurrounding(GtkIMContext*, gint offset, gint n, gpointer self);

  window& w_;
  GtkWidget* area_ = nullptr;
  std::unique_ptr<surfaceDrags> drags_;  // data drags from and onto this surface
  GtkIMContext* im_ = nullptr;
  GdkFrameClock* clock_ = nullptr;
  std::optional<double> rate_;  // the monitor's refresh rate, once read
  GdkScreen* screen_ = nullptr;  // heard for monitor changes
  gulong tick_ = 0;
  bool link_on_ = false;
  cairo_surface_t* backing_ = nullptr;
  int backing_w_ = 0, backing_h_ = 0;
  bool forWindow_ = false;  // the backing was made for the window's X server
  bool filled_ = false;  // the backing has been presented since it was made
  bool kept_ = false;    // the backing holds the frame last drawn into it when lent
  bool drawing_ = false;  // inside the widget's draw handler
  pacer pacer_;
  composer compose_{*this};
  controlClick ctrl_;
  clickCounter clicks_;
  pinchSteps pinch_;
  swipeNavigation swipe_;
  std::set<guint16> down_;  // key codes held, for repeats
  GdkEvent* press_ = nullptr;  // a copy of the button press not yet released
  GdkRectangle menuButton_{0, 0, 0, 0};  // where the content draws the application menu's button
  GdkEvent* menuKey_ = nullptr;          // a copy of the menu key press, until the menu opens
  platform::Cursor cursor_ = 0;
  bool inside_ = false, gone_ = false;
  int last_w_ = -1, last_h_ = -1, last_scale_ = 0;
  std::optional<platform::Color> background_;
  guint timer_ = 0;
  GtkWidget* layout_ = nullptr;
  webPlacer placer_{*this};
  bool tabbing_ = false;  // a Tab out of a page is on its way to the content
  std::unique_ptr<accessBridge> access_;  // the accessible objects of the content
};

}  // namespace vexa::gtkb
