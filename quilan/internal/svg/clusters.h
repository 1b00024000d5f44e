#pragma once

// Cluster titles on the top border kept clear of the edges that cross it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/layout/layout.h"
#include "quilan/internal/text/label.h"

namespace quilan::svg {

// x values of route points under their rounded y.
using Crossings = std::map<double, std::vector<double>>;

void MarkCrossings(Crossings& crossings, const std::vector<double>& route);
double ClusterTitleX(const layout::CNode& c, double width, const Crossings& crossings, double pad);
bool TitleCrossed(const layout::CNode& c, double width, double x, const Crossings& crossings);
// id is written as given: callers pass the cluster's already escaped data-id.
std::string StruckTitle(const text::Label& label, double x, double y, std::string_view attrs, std::string_view id,
                        const std::vector<int>& parents, int index, const text::IconResolver& icons);

}  // namespace quilan::svg
