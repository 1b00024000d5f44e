/*
 * Draws relation end markers as SVG and measures them against routes. Marker sizes are multiples
 * of (dx, dy), so they hold only for a vector of length 1. The trims must match the drawn lengths,
 * or the line would show inside a marker or stop short of it.
 */
#include "quilan/internal/diagrams/class/markers.h"

#include <cmath>

#include "quilan/internal/svg/edges.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::diagrams::classdia {

using svg::Num;

std::string classMarker(std::string_view typ, double x, double y, double dx, double dy, std::string_view color) {
  if (typ == "lollipop") {
    // Centre 5 behind the tip with radius 5, hence the trim of 10.
    return "<circle class=\"orvy-marker\" cx=\"" + Num(x - 5 * dx) + "\" cy=\"" + Num(y - 5 * dy) + "\" r=\"5\"/>";
  }
  if (typ == "extension") {
    return "<path class=\"orvy-marker\" d=\"M" + Num(x) + "," + Num(y) + "L" + Num(x - 12 * dx - 6 * dy) + "," +
           Num(y - 12 * dy + 6 * dx) + "L" + Num(x - 12 * dx + 6 * dy) + "," + Num(y - 12 * dy - 6 * dx) +
           "Z\" stroke-linejoin=\"round\"/>";
  }
  if (typ == "dependency") return svg::Marker("arrow_point", x, y, dx, dy, color);
  if (typ == "aggregation" || typ == "composition") {
    // A diamond: side corners 8 behind the tip and 5 out, far corner 16 behind.
    double mx = x - 8 * dx, my = y - 8 * dy;
    std::string fill = typ == "composition" ? " fill=\"" + std::string(color) + "\"" : "";
    return "<path class=\"orvy-marker\" d=\"M" + Num(x) + "," + Num(y) + "L" + Num(mx - 5 * dy) + "," +
           Num(my + 5 * dx) + "L" + Num(x - 16 * dx) + "," + Num(y - 16 * dy) + "L" + Num(mx + 5 * dy) + "," +
           Num(my - 5 * dx) + "Z\" stroke-linejoin=\"round\"" + fill + "/>";
  }
  return "";
}

double classMarkerTrim(std::string_view typ) {
  if (typ == "lollipop") return 10;
  if (typ == "extension") return 12;
  if (typ == "dependency") return svg::MarkerTrim("arrow_point");
  if (typ == "aggregation" || typ == "composition") return 16;
  return 0;
}

int endSide(const std::vector<double>& route, int at, const layout::CNode& c) {
  // at is the index of an x value in a flat list of x, y pairs.
  if (at < 0 || at + 1 >= static_cast<int>(route.size())) return -1;
  double dx = route[at] - c.X, dy = route[at + 1] - c.Y;
  // Tested before left and right, so a corner counts as top or bottom.
  if (std::abs(std::abs(dy) - c.H / 2) < 0.5) return dy < 0 ? 0 : 2;
  if (std::abs(std::abs(dx) - c.W / 2) < 0.5) return dx < 0 ? 3 : 1;
  return -1;
}

}  // namespace quilan::diagrams::classdia
