#pragma once

// Native web views over the drawn content. The commit notes where each web view's element is
// and how much of it shows; after present the engine hands the host one placement per web
// view, with the rectangles of drawn content that lie above it (popovers, menus), so the
// platform can cut them out of the view. The painter punches a transparent hole where the
// view shows. Main thread only.

#include <cstdint>
#include <vector>

#include "vexa/internal/platform/types.h"
#include "vexa/ui/host_ops.h"
#include "vexa/ui/values.h"

namespace vexa::surface {
class WebView;
}

namespace vexa::ui {

class engine;
struct node;

// A child web view where the engine wants it, in window units.
// One web view's element as the commit noted it.
struct webPlace {
  vexa::surface::WebView* v = nullptr;
  Rect frame;  // the content box in window coordinates, snapped to device pixels
  Rect clip;   // its visible part
  size_t hit = 0;  // hit records committed before the element
  bool inert = false;
};

struct webRecord {
  std::vector<webPlace> places;
  std::vector<placedWebView> out;
  std::vector<size_t> from;  // the place of each output entry
  bool shown = false;  // a placement list was sent last frame
  float scale = 0;     // device pixels per point of the last full frame
};

// The commit's note of every element (only those showing a web view are kept).
void noteWebView(engine& rt, node* e, bool invisible, Rect clip);
// The placements of this frame's notes, from the frame's hits.
const std::vector<placedWebView>& webViewPlacements(engine& rt);
// After present: hands the placements to the host when there are any, or once when the last
// web view went away.
void placeWebViews(engine& rt);
// Keyboard focus left a web view by Tab.
void webViewTabOut(engine& rt, vexa::surface::WebView* v, bool back);

}  // namespace vexa::ui
