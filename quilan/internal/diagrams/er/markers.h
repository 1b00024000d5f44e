#pragma once

// Where relationship ends meet the entity boxes, and the crow's-foot markers drawn there.

#include <string>
#include <vector>

#include "quilan/internal/layout/layout.h"

namespace quilan::diagrams::er {

// The drawn box of a node; an entity's layout box may be larger to leave room for self-loops.
struct View {
  double w = 0, h = 0;
};

// Spreads the ends that meet one side of one box along it, 18 apart at most.
void spreadEnds(std::vector<layout::CEdge>& cedges, const std::vector<layout::CNode>& cnodes,
                const std::vector<View>& views);
// Moves route point at from the layout box's border to the drawn box's border.
void inset(std::vector<double>& route, int at, const View& view, const layout::CNode& cnode);
// The route without points in the middle of straight runs.
std::vector<double> straighten(const std::vector<double>& route);

// The straight stub at both ends of a drawn route: none for a direct edge (two points on one
// axis, or at most 54 apart), else 18.
double endStub(const std::vector<double>& route);

// The marker of a cardinality at (x, y), the edge arriving along (dx, dy); empty for others.
std::string erMarker(const std::string& typ, double x, double y, double dx, double dy);
std::string markerAt(double x, double y, double dx, double dy, double back, double side);
std::string markerBar(double x, double y, double dx, double dy, double back);
std::string markerRing(double x, double y, double dx, double dy, double back);

}  // namespace quilan::diagrams::er
