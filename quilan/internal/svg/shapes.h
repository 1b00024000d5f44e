#pragma once

// The 55 node shapes: size for a label, outline markup centred on the origin, how far the
// outline lies inside the box at a point of a side, and the side length edges may spread on.

#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/layout/layout.h"

namespace quilan::svg {

struct ShapeSize {
  double W = 0, H = 0;
  double Dy = 0;  // the label centre below the shape centre
};

// What a kind drew for a node.
struct ShapeView {
  std::string Shape;
  double W = 0, H = 0;
};

// Side codes.
inline constexpr int SideNone = -1, SideTop = 0, SideRight = 1, SideBottom = 2, SideLeft = 3;

ShapeSize ShapeSizeOf(std::string_view shape, double tw, double th);
std::string DrawShape(std::string_view shape, double w, double h, std::string_view a, std::string_view line);
double ShapeInset(std::string_view shape, double w, double h, int side, double t);
double ShapeSpan(std::string_view shape, double w, double h, bool sideways);
bool ShapeHasLabel(std::string_view shape);
bool ShapeFilled(std::string_view shape);
// Every shape name of the table, in table order.
const std::vector<std::string>& ShapeNames();

int EndSide(const std::vector<double>& route, int at, const layout::CNode& c);
void InsetRoute(std::vector<double>& route, int at, const ShapeView& view, const layout::CNode& c);

}  // namespace quilan::svg
