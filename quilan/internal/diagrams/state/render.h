#pragma once

#include <string>
#include <string_view>

#include <vector>

#include "quilan/internal/diagrams/state/model.h"
#include "quilan/internal/layout/layout.h"
#include "quilan/internal/svg/clusters.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::state {

types::Rendered renderState(const StateDb& db, const types::ConfigMap& config, const types::RenderOptions& options);
// One drawing; turned draws a sideways diagram top to bottom.
types::Rendered draw(const StateDb& db, const types::ConfigMap& config, const types::RenderOptions& options,
                     bool turned);
// A positive number of the "state" section, at most 2000; else the fallback.
double numberOption(const types::ConfigMap& config, std::string_view key, double fallback);
// The class text without the graph builder's own classes.
std::string stripMermaidClasses(std::string_view s);
// The x of a composite's title centre (layout coordinates), clear of the transitions that
// cross its top edge where one of three places allows.
double titleX(const layout::CNode& c, double width, const svg::Crossings& crossings);
// Separators between the regions of one container (or their outlines when they overlap).
std::string regionMarkup(const std::vector<layout::CNode>& cnodes, const std::vector<int>& regions, double left,
                         double top, double right, double bottom, double pad);

}  // namespace quilan::diagrams::state
