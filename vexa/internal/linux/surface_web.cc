// Child web views of a surface: their clip containers in the layout below the drawing area,
// placing, stacking, the pointer's way through the drawing area, Tab out of a page.

#include <gtk/gtk-a11y.h>

#include <cmath>

#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/window.h"

namespace vexa::gtkb {

namespace {

// A clip's accessible has no children: the page is reached through the content's tree.
using vexaClipAccessible = GtkContainerAccessible;
using vexaClipAccessibleClass = GtkContainerAccessibleClass;
G_DEFINE_TYPE(vexaClipAccessible, vexa_clip_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE)
gint clipChildren(AtkObject*) { return 0; }
AtkObject* clipChild(AtkObject*, gint) { return nullptr; }
void vexa_clip_accessible_class_init(vexaClipAccessibleClass* c) {
  ATK_OBJECT_CLASS(c)->get_n_children = clipChildren;
  ATK_OBJECT_CLASS(c)->ref_child = clipChild;
}
void vexa_clip_accessible_init(vexaClipAccessible*) {}

// The clip: a fixed container with its own window, which cuts the page to its size.
using vexaClip = GtkFixed;
using vexaClipClass = GtkFixedClass;
G_DEFINE_TYPE(vexaClip, vexa_clip, GTK_TYPE_FIXED)
void vexa_clip_class_init(vexaClipClass* c) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(c), vexa_clip_accessible_get_type());
}
void vexa_clip_init(vexaClip* c) { gtk_widget_set_has_window(GTK_WIDGET(c), TRUE); }

window* childOf(platform::WebView* v) { return static_cast<window*>(v); }

int points(double v) { return static_cast<int>(std::lround(v)); }

constexpr const char* kSurfaceKey = "vexa-surface";

// Every invalidation of the layout's windows or of a child's: views over the area are drawn whole.
void onInvalidate(GdkWindow* gw, cairo_region_t* region) {
  gpointer widget = nullptr;
  gdk_window_get_user_data(gw, &widget);
  if (widget == nullptr) return;
  surface* s = surface::around(GTK_WIDGET(widget));
  if (s == nullptr) return;
  GtkWidget* layout = gtk_widget_get_ancestor(GTK_WIDGET(widget), GTK_TYPE_LAYOUT);
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(layout));
  int dx = 0, dy = 0;
  for (GdkWindow* w = gw; w != nullptr && w != bin; w = gdk_window_get_parent(w)) {
    int x = 0, y = 0;
    gdk_window_get_position(w, &x, &y);
    dx += x;
    dy += y;
  }
  cairo_region_t* r = cairo_region_copy(region);
  cairo_region_translate(r, dx, dy);
  s->redrawOver(r);
  cairo_region_destroy(r);
}

void watchInvalidations(GtkWidget* w) {
  g_signal_connect_after(w, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                           if (GtkLayout* l = GTK_IS_LAYOUT(w) ? GTK_LAYOUT(w) : nullptr) {
                             gdk_window_set_invalidate_handler(gtk_layout_get_bin_window(l), onInvalidate);
                           } else if (GdkWindow* gw = gtk_widget_get_window(w)) {
                             gdk_window_set_invalidate_handler(gw, onInvalidate);
                           }
                         }),
                         nullptr);
}

}  // namespace

void surface::watchChildDrawing() {
  g_object_set_data(G_OBJECT(layout_), kSurfaceKey, this);
  watchInvalidations(layout_);
}

surface* surface::around(GtkWidget* child) {
  GtkWidget* layout = child != nullptr ? gtk_widget_get_ancestor(child, GTK_TYPE_LAYOUT) : nullptr;
  return layout != nullptr ? static_cast<surface*>(g_object_get_data(G_OBJECT(layout), kSurfaceKey)) : nullptr;
}

void surface::forgetChildDrawing() { g_object_set_data(G_OBJECT(layout_), kSurfaceKey, nullptr); }

void surface::redrawOver(const cairo_region_t* r) {
  if (closed()) return;
  // The engine does not always draw all of a view it is asked to draw in part (where a view
  // below it changed): a view over part of a changed area is drawn whole, in the same paint.
  bool below = false;
  for (const auto& p : placer_.placed()) {
    GtkWidget* clip = childOf(p.WebView)->clip();
    if (!gtk_widget_get_mapped(clip)) continue;
    GtkAllocation a;
    gtk_widget_get_allocation(clip, &a);
    cairo_rectangle_int_t rect{a.x, a.y, a.width, a.height};
    auto overlap = cairo_region_contains_rectangle(r, &rect);
    if (overlap == CAIRO_REGION_OVERLAP_OUT) continue;
    if (below && overlap == CAIRO_REGION_OVERLAP_PART) gtk_widget_queue_draw(clip);
    below = true;
  }
}

base::Result<std::shared_ptr<platform::WebView>> surface::NewWebView(const platform::WindowOptions& opts,
                                                                     std::shared_ptr<platform::WindowHandler> handler) {
  if (closed()) return base::Err("the window is closed");
  if (auto st = loadWebEngine(); !st) return base::Err(st.error());
  platform::WindowOptions o = opts;
  o.Surface = false;
  o.Native = 0;
  auto child = std::make_shared<window>(w_.backend(), o, std::move(handler), w_.backend().newWindowID());
  GtkWidget* clip = GTK_WIDGET(g_object_new(vexa_clip_get_type(), nullptr));
  gtk_widget_set_no_show_all(clip, TRUE);
  gtk_layout_put(GTK_LAYOUT(layout_), clip, 0, 0);
  // Moving a view's window keeps its old pixels where the toolkit can, which may leave them
  // over a view now stacked above it: once a clip has its new place, everything is drawn again.
  g_signal_connect_after(clip, "size-allocate", G_CALLBACK(+[](GtkWidget* c, GdkRectangle*, gpointer) {
                           if (GtkWidget* layout = gtk_widget_get_parent(c)) gtk_widget_queue_draw(layout);
                         }),
                         nullptr);
  child->createChild(w_, clip);
  watchInvalidations(clip);
  if (webPage* page = child->page()) watchInvalidations(page->widget());
  w_.webViews_.push_back(child);
  placer_.add(child.get());
  return std::shared_ptr<platform::WebView>(child);
}

void surface::PlaceWebViews(const std::vector<platform::WebViewPlacement>& placements) {
  if (closed()) return;
  placer_.place(placements);
  updateShape();
}

void surface::forget(window* child) {
  placer_.remove(child);
  if (!closed()) updateShape();
}

void surface::move(platform::WebView* v, const platform::WebViewPlacement& p) {
  window* c = childOf(v);
  GtkWidget* clip = c->clip();
  gtk_layout_move(GTK_LAYOUT(layout_), clip, points(p.Clip.X), points(p.Clip.Y));
  gtk_widget_set_size_request(clip, std::max(1, points(p.Clip.W)), std::max(1, points(p.Clip.H)));
  if (webPage* page = c->page()) {
    gtk_fixed_move(GTK_FIXED(clip), page->widget(), points(p.Frame.X - p.Clip.X), points(p.Frame.Y - p.Clip.Y));
    gtk_widget_set_size_request(page->widget(), std::max(1, points(p.Frame.W)), std::max(1, points(p.Frame.H)));
  }
}

bool surface::visible(platform::WebView* v) { return gtk_widget_get_visible(childOf(v)->clip()); }

void surface::setVisible(platform::WebView* v, bool on) {
  GtkWidget* clip = childOf(v)->clip();
  gtk_widget_set_visible(clip, on);
  // A view shown over another is not always drawn again where the other was: draw it whole.
  if (on) gtk_widget_queue_draw(clip);
}

bool surface::hasKeyboard(platform::WebView* v) { return childOf(v)->hasKeyboard(); }

void surface::focusSurface() { gtk_widget_grab_focus(area_); }

std::vector<platform::WebView*> surface::stacking() {
  std::vector<platform::WebView*> out;
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(layout_));
  if (bin == nullptr) return out;
  // GDK keeps a window's children from the top down.
  for (GList* l = gdk_window_peek_children(bin); l != nullptr; l = l->next) {
    gpointer widget = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &widget);
    for (platform::WebView* v : placer_.children()) {
      if (childOf(v)->clip() == widget) out.insert(out.begin(), v);
    }
  }
  return out;
}

void surface::restack(const std::vector<platform::WebView*>& order) {
  for (platform::WebView* v : order) {
    if (GdkWindow* gw = gtk_widget_get_window(childOf(v)->clip()); gw != nullptr && gtk_widget_get_realized(childOf(v)->clip())) {
      gdk_window_raise(gw);
      // Raising does not always draw the view again over what it now covers.
      gtk_widget_queue_draw(childOf(v)->clip());
    }
  }
}

void* surface::focused() { return gtk_window_get_focus(w_.gtk()); }

void surface::refocus(void* w) {
  if (w != nullptr) gtk_widget_grab_focus(static_cast<GtkWidget*>(w));
}

AtkObject* surface::childAccessible(platform::WebView* v) {
  if (!placer_.has(v)) return nullptr;
  webPage* page = childOf(v)->page();
  return page != nullptr ? gtk_widget_get_accessible(page->widget()) : nullptr;
}

void surface::updateShape() {
  if (!gtk_widget_get_realized(area_)) return;
  if (placer_.placed().empty()) {
    gtk_widget_input_shape_combine_region(area_, nullptr);
    return;
  }
  cairo_region_t* shape = pointerShape(gtk_widget_get_allocated_width(area_), gtk_widget_get_allocated_height(area_),
                                       placer_.placed());
  gtk_widget_input_shape_combine_region(area_, shape);
  cairo_region_destroy(shape);
}

gboolean surface::onWindowFocus(GtkWidget*, GtkDirectionType dir, gpointer self) {
  auto* s = static_cast<surface*>(self);
  if (s->closed() || (dir != GTK_DIR_TAB_FORWARD && dir != GTK_DIR_TAB_BACKWARD)) return FALSE;
  // The engine may ask again for the same key (it also hands the unused key back).
  if (s->tabbing_) return TRUE;
  for (platform::WebView* v : s->placer_.children()) {
    if (!childOf(v)->hasKeyboard()) continue;
    // A Tab key the page gave back late: the page itself asks when its focus runs out.
    GdkEvent* cur = gtk_get_current_event();
    bool keyed = cur != nullptr && cur->type == GDK_KEY_PRESS;
    if (cur != nullptr) gdk_event_free(cur);
    if (keyed) return TRUE;
    // The page has no more to focus that way: the content takes over after or before it,
    // once the engine is done asking (the focus moving inside its call confuses it).
    std::weak_ptr<window> host = s->w_.weak_from_this(), child = childOf(v)->weak_from_this();
    bool back = dir == GTK_DIR_TAB_BACKWARD;
    s->tabbing_ = true;
    s->post([host, child, back] {
      auto h = host.lock();
      auto c = child.lock();
      if (!h || h->closed || h->Surface() == nullptr) return;
      auto* hs = static_cast<surface*>(h->Surface());
      hs->tabbing_ = false;
      if (hs->closed() || !c || c->closed || !c->hasKeyboard()) return;
      gtk_widget_grab_focus(hs->area_);
      platform::SurfaceEvent e;
      e.Kind = 28;
      e.Key = platform::keys::Tab;
      e.Mods = back ? platform::kModShift : 0;
      e.WebView = c.get();
      hs->send(e);
    });
    return TRUE;
  }
  return FALSE;
}

}  // namespace vexa::gtkb
