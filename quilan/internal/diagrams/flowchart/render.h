#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "quilan/internal/diagrams/flowchart/types.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::flowchart {

types::Rendered RenderFlowchart(const FlowDb& db, const types::ConfigMap& config,
                                const types::RenderOptions& options);
types::Rendered draw(const FlowDb& db, const types::ConfigMap& config, const types::RenderOptions& options,
                     bool turned, bool tight);

// One drawing of the chart, turned and tight or not.
using DrawFn = std::function<types::Rendered(bool turned, bool tight)>;
// The drawings RenderFlowchart makes, through draw: normal, tight, turned, turned tight.
types::Rendered fitted(const FlowDb& db, const types::RenderOptions& options, const DrawFn& draw);

// A positive number of the section, capped at 2000, else the fallback.
double numberOption(const js::Value::Map& section, std::string_view key, double fallback);
std::string withoutEdgeClasses(std::string_view classes);

}  // namespace quilan::diagrams::flowchart
