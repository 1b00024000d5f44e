/*
 * Decides which child views of a drawn window show, how they stack, and which one has the pointer
 * or must give up the keys; the toolkit calls go through the host. A placement list is filtered
 * against the known children, and what passes is kept, so later pointer lookups follow the last
 * list placed. Listed views are moved and shown first, the others hidden next, the stacking
 * settled last. The pointer region does not use that state: it is computed from the list passed
 * in.
 */
#include "vexa/internal/linux/webplace.h"

#include <algorithm>
#include <cmath>

namespace vexa::gtkb {

void webPlacer::remove(platform::WebView* v) {
  std::erase(children_, v);
  std::erase_if(placed_, [&](const platform::WebViewPlacement& p) { return p.WebView == v; });
}

bool webPlacer::has(platform::WebView* v) const {
  return v != nullptr && std::find(children_.begin(), children_.end(), v) != children_.end();
}

void webPlacer::place(const std::vector<platform::WebViewPlacement>& placements) {
  placed_.clear();
  std::vector<platform::WebView*> shown;
  for (const auto& p : placements) {
    // A closed or foreign view is not ours to place, nor one listed twice.
    if (!has(p.WebView) || std::find(shown.begin(), shown.end(), p.WebView) != shown.end()) continue;
    placed_.push_back(p);
    // Moved before it is shown, so a child does not appear at its former place.
    h_.move(p.WebView, p);
    if (!h_.visible(p.WebView)) h_.setVisible(p.WebView, true);
    shown.push_back(p.WebView);
  }
  for (auto* v : children_) {
    if (std::find(shown.begin(), shown.end(), v) != shown.end() || !h_.visible(v)) continue;
    // No keys may go to a hidden page.
    if (h_.hasKeyboard(v)) h_.focusSurface();
    h_.setVisible(v, false);
  }
  stack(shown);
}

void webPlacer::stack(const std::vector<platform::WebView*>& shown) {
  if (shown.size() < 2) return;
  size_t next = 0;
  // Only the relative order of the shown views counts, not hidden ones between them. With 1, 2, 3
  // stacked, showing 1 and 3 matches; showing 2 then 1 stops after 2 and restacks.
  for (auto* v : h_.stacking()) {
    if (next < shown.size() && v == shown[next]) ++next;
  }
  if (next == shown.size()) return;
  void* before = h_.focused();
  h_.restack(shown);
  if (h_.focused() != before) h_.refocus(before);
}

void webPlacer::takeKeyboard() {
  if (std::any_of(children_.begin(), children_.end(), [&](platform::WebView* v) { return h_.hasKeyboard(v); })) {
    h_.focusSurface();
  }
}

platform::WebView* webPlacer::at(double x, double y) const {
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
    if (it->At(x, y)) return it->WebView;
  }
  return nullptr;
}

namespace {

// The whole points x with r.X <= x < r.X + r.W (likewise y), as a cairo rectangle.
cairo_rectangle_int_t points(const platform::RectF& r) {
  // Both edges are rounded up, not the width: X 40.5 and W 59.5 give the edges 41 and 100, so 59
  // points, 41 through 99.
  int x0 = static_cast<int>(std::ceil(r.X)), y0 = static_cast<int>(std::ceil(r.Y));
  int x1 = static_cast<int>(std::ceil(r.X + r.W)), y1 = static_cast<int>(std::ceil(r.Y + r.H));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

cairo_region_t* pointerShape(int width, int height, const std::vector<platform::WebViewPlacement>& placements) {
  cairo_rectangle_int_t area{0, 0, std::max(0, width), std::max(0, height)};
  cairo_region_t* shape = cairo_region_create_rectangle(&area);
  for (const auto& p : placements) {
    cairo_rectangle_int_t clip = points(p.Clip);
    cairo_region_t* hole = cairo_region_create_rectangle(&clip);
    // A cover is cut from this placement's hole, not given back to the area, so a page beneath can
    // still have the pointer there.
    for (const auto& c : p.Covers) {
      cairo_rectangle_int_t cover = points(c);
      cairo_region_subtract_rectangle(hole, &cover);
    }
    cairo_region_subtract(shape, hole);
    cairo_region_destroy(hole);
  }
  return shape;
}

}  // namespace vexa::gtkb
