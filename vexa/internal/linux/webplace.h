#pragma once

// The rules of child web views inside a drawn window that need no toolkit: which children a
// placement list shows and hides, when their clips are restacked, which child has the
// pointer at a point, and the part of the drawing area that keeps the pointer. The host
// does the toolkit work. Main thread only.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

class webPlaceHost {
 public:
  virtual ~webPlaceHost() = default;
  // Sizes the child's clip to Clip and puts its view at Frame inside it.
  virtual void move(platform::WebView* v, const platform::WebViewPlacement& p) = 0;
  virtual bool visible(platform::WebView* v) = 0;
  virtual void setVisible(platform::WebView* v, bool on) = 0;
  // The child's page holds the keyboard focus.
  virtual bool hasKeyboard(platform::WebView* v) = 0;
  virtual void focusSurface() = 0;
  // The children's clips from the bottom up, as the toolkit stacks them now.
  virtual std::vector<platform::WebView*> stacking() = 0;
  // Stacks the clips in this order, the first lowest, all below the drawing area.
  virtual void restack(const std::vector<platform::WebView*>& order) = 0;
  // The focused widget, to give it back after a restack that moved it.
  virtual void* focused() = 0;
  virtual void refocus(void* w) = 0;
};

class webPlacer {
 public:
  explicit webPlacer(webPlaceHost& h) : h_(h) {}

  // A new child, hidden until placed, after the others in creation order.
  void add(platform::WebView* v) { children_.push_back(v); }
  // A closed child: forgotten, with its placements.
  void remove(platform::WebView* v);
  bool has(platform::WebView* v) const;
  // Creation order.
  const std::vector<platform::WebView*>& children() const { return children_; }

  // Places, shows and stacks the listed children of this host (bottom first) and hides the
  // others; placements of other views are ignored.
  void place(const std::vector<platform::WebViewPlacement>& placements);
  const std::vector<platform::WebViewPlacement>& placed() const { return placed_; }
  // The child that has the pointer at a point in surface points: the last placement whose
  // clip holds the point outside its covers.
  platform::WebView* at(double x, double y) const;
  // A drawn element was given the focus: a child holding the keyboard hands it to the
  // surface. Nothing moves when no child has it (another window may).
  void takeKeyboard();

 private:
  void stack(const std::vector<platform::WebView*>& shown);

  webPlaceHost& h_;
  std::vector<platform::WebView*> children_;
  std::vector<platform::WebViewPlacement> placed_;
};

// The part of a drawing area of width by height points that keeps the pointer: the area
// less every clip less that placement's covers. On whole points a point is outside it
// exactly where WebViewPlacement::At holds for some placement. The caller destroys it.
cairo_region_t* pointerShape(int width, int height, const std::vector<platform::WebViewPlacement>& placements);

}  // namespace vexa::gtkb
