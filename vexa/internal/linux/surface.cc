#include "vexa/internal/linux/surface.h"

#include <cmath>
#include <cstring>

#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/window.h"

namespace vexa::gtkb {

surface::surface(window& w) : w_(w), pacer_(*this, w.backend().clock()) {
  area_ = newAccessibleArea();
  g_object_ref_sink(area_);
  layout_ = gtk_layout_new(nullptr, nullptr);
  g_object_ref_sink(layout_);
  watchChildDrawing();
  // Tab out of a child's page asks the toplevel to move the focus on.
  g_signal_connect(w.widget(), "focus", G_CALLBACK(onWindowFocus), this);
  g_signal_connect(w.widget(), "configure-event", G_CALLBACK(onMoved), this);
  screen_ = gtk_widget_get_screen(w.widget());
  if (screen_ != nullptr) g_signal_connect(screen_, "monitors-changed", G_CALLBACK(onMonitors), this);
  access_ = std::make_unique<accessBridge>(static_cast<accessHost&>(*this), area_);
  access_->webViewAccessible = [this](platform::WebView* v) { return childAccessible(v); };
  gtk_widget_set_size_request(area_, 1, 1);
  gtk_widget_set_hexpand(area_, TRUE);
  gtk_widget_set_vexpand(area_, TRUE);
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                   GDK_KEY_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                   GDK_FOCUS_CHANGE_MASK | GDK_TOUCHPAD_GESTURE_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(onDraw), this);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(onSizeAllocate), this);
  g_signal_connect(area_, "realize", G_CALLBACK(onRealize), this);
  g_signal_connect(area_, "unrealize", G_CALLBACK(onUnrealize), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(onButton), this);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(onButton), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(onMotion), this);
  g_signal_connect(area_, "scroll-event", G_CALLBACK(onScroll), this);
  g_signal_connect(area_, "event", G_CALLBACK(onGesture), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(onKey), this);
  g_signal_connect(area_, "key-release-event", G_CALLBACK(onKey), this);
  g_signal_connect(area_, "enter-notify-event", G_CALLBACK(onCrossing), this);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(onCrossing), this);
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(onFocus), this);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(onFocus), this);
  drags_ = std::make_unique<surfaceDrags>(
      area_, [this](platform::SurfaceEvent& e) { return send(e); }, [this] { return w_.backend().Screen().CursorPoint(); });

  im_ = gtk_im_multicontext_new();
  gtk_im_context_set_use_preedit(im_, TRUE);
  g_signal_connect(im_, "commit", G_CALLBACK(onCommit), this);
  g_signal_connect(im_, "preedit-changed", G_CALLBACK(onPreedit), this);
  g_signal_connect(im_, "retrieve-surrounding", G_CALLBACK(onRetrieve), this);
  g_signal_connect(im_, "delete-surrounding", G_CALLBACK(onDeleteSurrounding), this);
  // The content takes the keyboard: it is the window's focus widget from the start.
  gtk_widget_grab_focus(area_);
}

surface::~surface() {
  destroy();
  access_.reset();
  g_signal_handlers_disconnect_by_data(im_, this);
  g_object_unref(im_);
  g_object_unref(area_);
  g_object_unref(layout_);
  if (backing_ != nullptr) cairo_surface_destroy(backing_);
  if (press_ != nullptr) gdk_event_free(press_);
  if (menuKey_ != nullptr) gdk_event_free(menuKey_);
}

void surface::destroy() {
  if (gone_) return;
  gone_ = true;
  forgetChildDrawing();
  access_->destroyAccess();
  drags_.reset();
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  pauseLink();
  if (clock_ != nullptr && tick_ != 0) g_signal_handler_disconnect(clock_, tick_);
  clock_ = nullptr;
  tick_ = 0;
  g_signal_handlers_disconnect_by_data(area_, this);
  if (w_.widget() != nullptr) g_signal_handlers_disconnect_by_data(w_.widget(), this);
  if (screen_ != nullptr) g_signal_handlers_disconnect_by_data(screen_, this);
  screen_ = nullptr;
  gtk_im_context_set_client_window(im_, nullptr);
}

bool surface::closed() { return gone_ || w_.closed; }

bool surface::send(platform::SurfaceEvent& ev) {
  if (closed()) return false;
  return w_.handler().SurfaceEvent(ev);
}

void surface::shown() {
  platform::SurfaceEvent ev;
  ev.Kind = 22;
  send(ev);
}

// --- size, refresh, occlusion ---------------------------------------------------------------

platform::SurfaceSize surface::Size() {
  GtkAllocation a;
  gtk_widget_get_allocation(area_, &a);
  return {double(std::max(0, a.width)), double(std::max(0, a.height)), double(std::max(1, gtk_widget_get_scale_factor(area_)))};
}

double surface::RefreshRate() {
  // Finding the window's monitor asks the X server where the window is: a round trip that
  // every frame request would wait for. The rate is read again once the window moved or the
  // monitors changed.
  if (rate_) return *rate_;
  GdkWindow* gw = gtk_widget_get_window(area_);
  if (gw == nullptr) return 0;
  GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw);
  if (m == nullptr) return 0;
  rate_ = gdk_monitor_get_refresh_rate(m) / 1000.0;
  return *rate_;
}

gboolean surface::onMoved(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<surface*>(self)->rate_.reset();
  return FALSE;
}

void surface::onMonitors(GdkScreen*, gpointer self) { static_cast<surface*>(self)->rate_.reset(); }

bool surface::Occluded() { return closed() || !w_.onScreen() || w_.obscured_; }

void surface::onSizeAllocate(GtkWidget*, GdkRectangle* a, gpointer self) {
  auto* s = static_cast<surface*>(self);
  int scale = gtk_widget_get_scale_factor(s->area_);
  if (a->width == s->last_w_ && a->height == s->last_h_ && scale == s->last_scale_) return;
  s->last_w_ = a->width;
  s->last_h_ = a->height;
  s->last_scale_ = scale;
  s->updateShape();
  s->pacer_.resized();
  platform::SurfaceEvent ev;
  ev.Kind = 1;
  s->send(ev);
  gtk_widget_queue_draw(s->area_);
}

// --- the frame clock as the display link ------------------------------------------------------

void surface::onRealize(GtkWidget*, gpointer self) {
  auto* s = static_cast<surface*>(self);
  s->rate_.reset();
  s->updateShape();
  s->clock_ = gtk_widget_get_frame_clock(s->area_);
  if (s->clock_ != nullptr) s->tick_ = g_signal_connect(s->clock_, "update", G_CALLBACK(onTick), s);
  gtk_im_context_set_client_window(s->im_, gtk_widget_get_window(s->area_));
  s->applyCursor();
}

void surface::onUnrealize(GtkWidget*, gpointer self) {
  auto* s = static_cast<surface*>(self);
  s->pauseLink();
  if (s->clock_ != nullptr && s->tick_ != 0) g_signal_handler_disconnect(s->clock_, s->tick_);
  s->clock_ = nullptr;
  s->tick_ = 0;
  gtk_im_context_set_client_window(s->im_, nullptr);
}

void surface::startLink() {
  if (clock_ == nullptr || link_on_) return;
  link_on_ = true;
  gdk_frame_clock_begin_updating(clock_);
}

void surface::pauseLink() {
  if (clock_ == nullptr || !link_on_) return;
  link_on_ = false;
  gdk_frame_clock_end_updating(clock_);
}

void surface::onTick(GdkFrameClock*, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (s->link_on_) s->pacer_.tick();
}

void surface::post(std::function<void()> fn) { w_.backend().post(std::move(fn)); }

void surface::startTimer(base::Duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = g_timeout_add(
      static_cast<guint>(std::max<int64_t>(1, ms)),
      [](gpointer p) -> gboolean {
        auto* s = static_cast<surface*>(p);
        s->timer_ = 0;
        s->pacer_.timer();
        return G_SOURCE_REMOVE;
      },
      this);
}

bool surface::frame(bool paced) {
  platform::SurfaceEvent ev;
  ev.Kind = 0;
  ev.Paced = paced;
  return send(ev);
}

void surface::FrameNow() {
  if (!closed()) pacer_.frameNow(false);
}

// --- presenting ------------------------------------------------------------------------------

namespace {

bool usable(cairo_surface_t* s) {
  return s != nullptr && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_data(s) != nullptr &&
         cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
}

}  // namespace

bool surface::ensureBacking(int width, int height) {
  GdkWindow* gw = gtk_widget_get_window(area_);
  if (backing_ != nullptr && backing_w_ == width && backing_h_ == height && (forWindow_ || gw == nullptr)) return true;
  if (backing_ != nullptr) cairo_surface_destroy(backing_);
  filled_ = kept_ = false;
  // Made for the window, the image is X shared memory where the server offers it: painting
  // it puts it to the server from there, and cairo waits for the server to have read it
  // before it is written again (the flush before lending or copying in).
  forWindow_ = gw != nullptr;
  backing_ = forWindow_ ? gdk_window_create_similar_image_surface(gw, CAIRO_FORMAT_ARGB32, width, height, 1) : nullptr;
  if (!usable(backing_)) {
    if (backing_ != nullptr) cairo_surface_destroy(backing_);
    backing_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }
  if (!usable(backing_)) {
    if (backing_ != nullptr) cairo_surface_destroy(backing_);
    backing_ = nullptr;
    backing_w_ = backing_h_ = 0;
    return false;
  }
  backing_w_ = width;
  backing_h_ = height;
  return true;
}

size_t surface::heldBytes() const {
  return backing_ == nullptr ? 0 : size_t(cairo_image_surface_get_stride(backing_)) * size_t(backing_h_);
}

void surface::copyRect(const uint8_t* pixels, int stride, platform::Rect r) {
  // Premultiplied blue, green, red, alpha is cairo's ARGB32 in memory on little-endian
  // machines: rows copy as they are.
  uint8_t* dst = cairo_image_surface_get_data(backing_);
  int dstride = cairo_image_surface_get_stride(backing_);
  for (int y = r.Y; y < r.Y + r.Height; y++) {
    std::memcpy(dst + size_t(y) * size_t(dstride) + size_t(r.X) * 4, pixels + size_t(y) * size_t(stride) + size_t(r.X) * 4,
                size_t(r.Width) * 4);
  }
}

platform::LentPixels surface::LendPixels(int width, int height) {
  if (closed() || width <= 0 || height <= 0 || !ensureBacking(width, height)) return {};
  cairo_surface_flush(backing_);
  platform::LentPixels lent{cairo_image_surface_get_data(backing_), cairo_image_surface_get_stride(backing_), kept_};
  kept_ = true;
  return lent;
}

void surface::PresentPixels(const uint8_t* pixels, int stride, int width, int height) {
  PresentDamage(pixels, stride, width, height, {{0, 0, width, height}});
}

void surface::PresentDamage(const uint8_t* pixels, int stride, int width, int height,
                            const std::vector<platform::Rect>& damage) {
  if (closed() || pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4) return;
  // The lent pixels are the backing itself: nothing to copy.
  bool own = backing_ != nullptr && pixels == cairo_image_surface_get_data(backing_) && backing_w_ == width &&
             backing_h_ == height && stride == cairo_image_surface_get_stride(backing_);
  if (!own) {
    if (!ensureBacking(width, height)) return;
    cairo_surface_flush(backing_);
    kept_ = false;
  }
  bool fresh = !filled_;
  filled_ = true;
  double scale = std::max(1, gtk_widget_get_scale_factor(area_));
  cairo_surface_set_device_scale(backing_, scale, scale);
  if (fresh) {
    if (!own) copyRect(pixels, stride, {0, 0, width, height});
    cairo_surface_mark_dirty(backing_);
    gtk_widget_queue_draw(area_);
    pacer_.presented();
    return;
  }
  // The damage goes to the window now rather than at the toolkit's next paint, which comes a
  // whole refresh after the one before: a key's echo after a frame for the key itself would
  // wait for it. A new size waiting for its paint is left to that paint, which draws its frame
  // first.
  GdkWindow* gw = gtk_widget_get_window(area_);
  const bool now = !drawing_ && !pacer_.sizeChanged() && gw != nullptr;
  // With nothing to show through the content, the draw handler's paint of a rectangle is the
  // backing's pixels as they are: they go straight to the window. The toolkit's paint would
  // build a temporary pixmap, draw the widgets into it and copy it over, most of a small
  // frame's time.
  cairo_t* direct = now && !background_ && placer_.placed().empty() && gdk_window_is_viewable(gw) ? [&] {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return gdk_cairo_create(gw);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }() : nullptr;
  bool queued = false;
  for (const auto& d : damage) {
    int x0 = std::clamp(d.X, 0, width), y0 = std::clamp(d.Y, 0, height);
    int x1 = std::clamp(d.X + d.Width, x0, width), y1 = std::clamp(d.Y + d.Height, y0, height);
    if (x1 <= x0 || y1 <= y0) continue;
    if (!own) copyRect(pixels, stride, {x0, y0, x1 - x0, y1 - y0});
    cairo_surface_mark_dirty_rectangle(backing_, x0, y0, x1 - x0, y1 - y0);
    // Points for the widget: the device rectangle rounded outwards.
    int px0 = static_cast<int>(std::floor(x0 / scale)), py0 = static_cast<int>(std::floor(y0 / scale));
    int px1 = static_cast<int>(std::ceil(x1 / scale)), py1 = static_cast<int>(std::ceil(y1 / scale));
    if (direct != nullptr) {
      cairo_rectangle(direct, px0, py0, px1 - px0, py1 - py0);
    } else {
      gtk_widget_queue_draw_area(area_, px0, py0, px1 - px0, py1 - py0);
    }
    queued = true;
  }
  if (queued) pacer_.presented();
  if (direct != nullptr) {
    cairo_clip(direct);
    cairo_set_operator(direct, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(direct, backing_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(direct), CAIRO_FILTER_NEAREST);
    cairo_paint(direct);
    cairo_destroy(direct);
  } else if (queued && now) {
    // Only the queued rectangles are drawn, through the widgets above the area.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gw, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (queued && now) gdk_display_flush(gdk_window_get_display(gw));
}

void surface::SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  background_ = platform::Color{r, g, b, a};
  gtk_widget_queue_draw(area_);
}

gboolean surface::onDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* s = static_cast<surface*>(self);
  // A new size is drawn now, in the same paint, so that the window never shows it empty.
  s->drawing_ = true;
  s->pacer_.paint();
  s->drawing_ = false;
  cairo_save(cr);
  // Child web views below show through the content's holes: drawn over, not replaced.
  cairo_set_operator(cr, s->placer_.placed().empty() ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  if (s->background_ && s->placer_.placed().empty()) {
    const auto& c = *s->background_;
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  if (s->backing_ != nullptr) {
    cairo_set_source_surface(cr, s->backing_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
  }
  cairo_restore(cr);
  return TRUE;
}

// --- cursors ------------------------------------------------------------------------------------

void surface::SetCursor(platform::Cursor c) {
  cursor_ = c;
  if (inside_) applyCursor();
}

void surface::applyCursor() {
  GdkWindow* gw = gtk_widget_get_window(area_);
  if (gw == nullptr) return;
  // A placed child web view under the pointer shows its own cursor.
  if (!placer_.placed().empty()) {
    gint x = 0, y = 0;
    gdk_window_get_device_position(gw, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gw))), &x,
                                   &y, nullptr);
    if (placer_.at(x, y) != nullptr) return;
  }
  GdkDisplay* d = gdk_window_get_display(gw);
  GdkCursor* cur = nullptr;
  for (const char* name : cursorNames(cursor_)) {
    cur = gdk_cursor_new_from_name(d, name);
    if (cur != nullptr) break;
  }
  gdk_window_set_cursor(gw, cur);
  if (cur != nullptr) g_object_unref(cur);
}

gboolean surface::onCrossing(GtkWidget*, GdkEventCrossing* ev, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (s->closed() || ev->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  if (ev->type == GDK_ENTER_NOTIFY) {
    s->inside_ = true;
    s->applyCursor();
    return FALSE;
  }
  s->inside_ = false;
  platform::SurfaceEvent left;
  left.Kind = 5;
  s->send(left);
  return FALSE;
}

// --- focus and edit commands ---------------------------------------------------------------------

gboolean surface::onFocus(GtkWidget*, GdkEventFocus* ev, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (s->closed()) return FALSE;
  platform::SurfaceEvent e;
  if (ev->in) {
    gtk_im_context_focus_in(s->im_);
    e.Kind = 13;
  } else {
    gtk_im_context_focus_out(s->im_);
    s->down_.clear();
    e.Kind = 14;
  }
  s->send(e);
  return FALSE;
}

void surface::EditCommand(const std::string& name) {
  if (!isEditCommand(name)) return;
  platform::SurfaceEvent ev;
  ev.Kind = 15;
  ev.Text = name;
  send(ev);
}

bool surface::EditCommandEnabled(const std::string& name) {
  if (!isEditCommand(name)) return true;
  if (closed()) return false;
  platform::SurfaceEvent ev;
  ev.Kind = 16;
  ev.Text = name;
  return send(ev);
}

void surface::OpenAppMenu(bool byKey) {
  if (closed() || menuButton_.width <= 0 || menuButton_.height <= 0) return;
  w_.backend().menuService().openApplicationMenu(w_, menuButton_, byKey);
}

// --- things another part of the backend brings ------------------------------------------------------

void surface::SetDropFormats(const std::vector<transfer::Format>& formats) {
  if (drags_) drags_->SetDropFormats(formats);
}

base::Status surface::StartDataDrag(platform::DragRequest req) {
  if (!drags_) return base::Err(platform::ErrUnsupported());
  return drags_->StartDataDrag(std::move(req));
}

void surface::CancelDataDrag() {
  if (drags_) drags_->CancelDataDrag();
}

}  // namespace vexa::gtkb
