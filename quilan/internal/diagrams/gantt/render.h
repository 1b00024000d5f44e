#pragma once

// The gantt chart's drawing: rows, the time window, bars and labels, axis ticks, markers,
// excluded days and the today line, written as one SVG document.

#include "quilan/internal/diagrams/gantt/model.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::gantt {

// Schedules the model at the options' time and zone; raises the scheduling errors.
types::Rendered renderGantt(GanttDb& db, const types::ConfigMap& config, const types::RenderOptions& options);

// The gantt record's Parse and Render, for the registry.
std::any Parse(std::string_view source, const types::ConfigMap& config, const std::optional<std::string>& title);
types::Rendered Render(const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options);

}  // namespace quilan::diagrams::gantt
