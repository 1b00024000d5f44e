/*
 * Route points are collected by rounded y, then looked up at a cluster's top border to choose a
 * title place and to tell whether an edge still strikes it. A struck title is drawn with a halo in
 * the background colour its nesting depth gives.
 */
#include "quilan/internal/svg/clusters.h"

#include <cmath>
#include <limits>

#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::svg {

void MarkCrossings(Crossings& crossings, const std::vector<double>& route) {
  // A route is flat triples starting with x and y; an incomplete last triple is skipped.
  for (size_t i = 0; i + 2 < route.size(); i += 3) crossings[js::Round(route[i + 1])].push_back(route[i]);
}

double ClusterTitleX(const layout::CNode& c, double width, const Crossings& crossings, double pad) {
  if (width == 0) return c.X;
  double left = c.X - c.W / 2;
  double x0 = left + pad - 6 + width / 2;
  auto it = crossings.find(js::Round(c.Y - c.H / 2));
  if (it == crossings.end()) return x0;
  double x2 = left + c.W - pad + 6 - width / 2;
  double best = x0, bestGap = -1;
  // Left, centre, right: the first with 6 clear on both sides wins at once.
  for (double x : {x0, c.X, x2}) {
    double gap = std::numeric_limits<double>::infinity();
    for (double p : it->second) {
      if (p > left && p < left + c.W) gap = std::min(gap, std::fabs(p - x) - width / 2);
    }
    if (gap >= 6) return x;
    // A later place must beat the best gap by more than 0.5, so near ties keep the earlier one.
    if (gap > bestGap + 0.5) {
      best = x;
      bestGap = gap;
    }
  }
  return best;
}

bool TitleCrossed(const layout::CNode& c, double width, double x, const Crossings& crossings) {
  if (width <= 0) return false;
  auto it = crossings.find(js::Round(c.Y - c.H / 2));
  if (it == crossings.end()) return false;
  for (double p : it->second) {
    if (p > c.X - c.W / 2 && p < c.X + c.W / 2 && std::fabs(p - x) < width / 2 + 4) return true;
  }
  return false;
}

std::string StruckTitle(const text::Label& label, double x, double y, std::string_view attrs, std::string_view id,
                        const std::vector<int>& parents, int index, const text::IconResolver& icons) {
  int p = parents[size_t(index)], depth = 1;
  // Stopping at 8 also ends the walk if parents form a loop.
  while (p >= 0 && depth < 8) {
    p = parents[size_t(p)];
    ++depth;
  }
  std::string colour = "color-mix(in srgb,var(--_a) " + Num(100 * (1 - std::pow(0.5, depth))) + "%,var(--_bg))";
  std::string halo = " fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"5\" stroke-linejoin=\"round\"";
  // The halo comes first so that the title paints over it.
  return "<g class=\"orvy-cluster-title\" data-id=\"" + std::string(id) + "\">" + LabelSvg(label, x, y, halo, icons) +
         LabelSvg(label, x, y, attrs, icons) + "</g>";
}

}  // namespace quilan::svg
