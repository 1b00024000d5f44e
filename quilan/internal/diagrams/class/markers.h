#pragma once

// The end markers of class relations, and on which side of a box a route end lies.

#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/layout/layout.h"

namespace quilan::diagrams::classdia {

// The marker with its tip at (x, y), the relation arriving along (dx, dy); empty for "none".
std::string classMarker(std::string_view typ, double x, double y, double dx, double dy, std::string_view color);
// How far a path end is cut back for the marker.
double classMarkerTrim(std::string_view typ);
// 0 top, 1 right, 2 bottom, 3 left, -1 when route point at is on no border of c.
int endSide(const std::vector<double>& route, int at, const layout::CNode& c);

}  // namespace quilan::diagrams::classdia
