#pragma once

#include <string>
#include <string_view>

#include "quilan/internal/diagrams/state/model.h"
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

}  // namespace quilan::diagrams::state
