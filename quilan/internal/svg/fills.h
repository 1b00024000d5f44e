#pragma once

// Edges over painted regions: an edge inside one region takes an ink that contrasts with its
// fill; an edge crossing a region's border gets a casing, a wider copy in the background
// colour drawn beneath the edges.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quilan/internal/svg/edges.h"

namespace quilan::svg {

struct Fill {
  std::array<double, 4> Box{};  // left, top, right, bottom
  std::string Shape;            // the attributes the region was drawn with
};

// The smallest region that holds the whole path and that the path enters (null for none),
// and whether the path touches any region.
std::pair<const Fill*, bool> FillUnder(std::string_view d, const std::vector<double>& tips,
                                       const std::vector<Fill>& fills, const std::vector<double>& tokens = {});
std::pair<std::string, bool> OverFills(std::string_view d, const std::vector<double>& tips,
                                       const std::vector<Fill>& fills, std::string_view line,
                                       const std::vector<double>& tokens = {});
std::string EdgeInk(const Fill& fill, std::string_view line);
std::string HollowOn(std::string_view markers, const Fill& fill);
std::string Casing(std::string_view d, std::string_view markers, std::string_view line, bool thick);
std::string EdgeCasing(const EdgePath& path, std::string_view startType, std::string_view endType,
                       std::string_view line, bool thick);
std::string CasingsSvg(std::string_view casings);

std::vector<double> pathTokens(std::string_view d);
std::vector<double> samplePath(const std::vector<double>& tokens);
void sampleArc(std::vector<double>& samples, double x1, double y1, double rx, double ry, bool large, bool sweep,
               double x2, double y2);
bool clips(double x, double y, double dx, double dy, double l, double t, double r, double b);
bool enters(const std::vector<double>& samples, double l, double t, double r, double b);

}  // namespace quilan::svg
