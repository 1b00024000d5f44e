#pragma once

// Edge routes as SVG paths (straight, stepped or rounded), trimmed for end markers with a
// straight run in front of them; the markers, edge labels and self-loops.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/text/label.h"

namespace quilan::svg {

struct EdgePath {
  std::string D;
  std::vector<double> Tokens;  // left empty here; consumers read D
  double Sx = 0, Sy = 0, Sdx = 0, Sdy = 0;  // start tip and direction into the start node
  double Ex = 0, Ey = 0, Edx = 0, Edy = 0;  // end tip and direction into the end node
};

struct LoopLabel {
  double LabelW = 0, LabelH = 0;  // given
  double LabelX = 0, LabelY = 0;  // set by LoopPath
};

// How far markers reach out of each side of each node: key node·4 + side.
class SideReach {
 public:
  void Add(int node, int side, std::string_view markerType);
  double Of(int node, int side) const;

 private:
  std::map<int, double> reach_;
};

inline SideReach NewSideReach() { return {}; }
double DefaultReach(double trim);
double MarkerTrim(std::string_view type);

// route holds (x, y, axis) triples, at least two points.
EdgePath RoutePath(const std::vector<double>& route, std::string_view curve, double startTrim, double endTrim,
                   double startReach, double endReach);

std::string Marker(std::string_view type, double x, double y, double dx, double dy, std::string_view fill);
std::string MarkerStroke(std::string_view type, double x, double y, double dx, double dy, std::string_view fill,
                         std::string_view stroke);
void WriteMarker(std::string& b, std::string_view type, double x, double y, double dx, double dy,
                 std::string_view fill);
void WriteMarkerStroke(std::string& b, std::string_view type, double x, double y, double dx, double dy,
                       std::string_view fill, std::string_view stroke);

std::string EdgeLabelSvg(std::string_view id, const text::Label& label, double x, double y, std::string_view attrs,
                         const text::IconResolver& icons);

EdgePath LoopPath(double cx, double cy, double w, double h, int k, bool sideways, double base, double trim,
                  LoopLabel& label);

}  // namespace quilan::svg
