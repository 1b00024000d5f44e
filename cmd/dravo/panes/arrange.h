#pragma once

// The records and pure maths of arranged sessions: the master line's drag, a floating pane's
// drag, cell and pixel conversions, the cascade of floating panes that lie outside the
// visible box, and the snap zone under the pointer.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/dravo/proto/proto.h"
#include "vexa/ui/api.h"

namespace dravo::app {

// The master line while it is dragged; an empty session means no drag.
struct masterDrag {
  std::string session;
  double ratio = 0;  // the line's live place as a share of the box along its axis
};

// Edge bits of a floating pane's drag; none is a move.
inline constexpr int edgeLeft = 1, edgeRight = 2, edgeTop = 4, edgeBottom = 8;

// A floating pane dragged by one of its handles; an empty session means no drag.
struct floatDrag {
  std::string session, pane, el;
  int edges = 0;
  proto::Rect start;  // cells, when the drag began
  float dx = 0, dy = 0;  // pointer movement since then, pixels
  float px = 0, py = 0;  // the last pointer place inside the arranged box, pixels

  // The dragged pane's live rectangle in pixels of bounds.
  vexa::ui::Rect rect(const proto::Rect& box, vexa::ui::Rect bounds) const;
};

// The smallest size a floating pane is resized to, in cells.
inline constexpr int floatMinW = 20, floatMinH = 5;

// Pixels per cell across and down for a box of cells shown in bounds (box sizes of 0 or less
// count as 1).
std::pair<float, float> cellPixels(const proto::Rect& box, vexa::ui::Rect bounds);

// A pixel rectangle r relative to bounds as cells of box, each size at least 1.
proto::Rect cellRect(const proto::Rect& box, vexa::ui::Rect bounds, vexa::ui::Rect r);

// The cell rectangle r in pixels relative to bounds.
vexa::ui::Rect pixelRect(const proto::Rect& box, vexa::ui::Rect bounds, const proto::Rect& r);

// The floating panes (in order) shown cascaded because their stored rectangles leave the
// visible bounds; empty while the bounds are not measured.
std::map<std::string, proto::Rect> cascadeRects(const proto::Arrange& a, const std::vector<std::string>& floating,
                                                vexa::ui::Rect bounds);

// The snap rectangle for the request's pointer cell (At) in the session's box; none when At
// is unset or lies in no zone.
std::optional<proto::Rect> snapped(const proto::Session& s, const proto::ArrangeParams& p);

}  // namespace dravo::app
