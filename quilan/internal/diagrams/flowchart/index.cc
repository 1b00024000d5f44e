/*
 * Connects the flowchart parser and renderer to a diagram record through two callbacks. Parse
 * fills a FlowDb and returns it inside a std::any; Render takes that same value back out and draws
 * it, so the two must agree on the stored type.
 */
#include "quilan/internal/diagrams/flowchart/index.h"

#include <memory>

#include "quilan/internal/diagrams/flowchart/parser.h"
#include "quilan/internal/diagrams/flowchart/render.h"

namespace quilan::diagrams::flowchart {

void Install(types::Diagram& record) {
  record.Type = "flowchart";
  record.Section.clear();
  record.KeepComments = false;
  record.Math = true;
  record.Parse = [](std::string_view source, const types::ConfigMap& config, const std::optional<std::string>& title,
                    int, const types::ParseLimits& limits) -> std::any {
    auto db = std::make_shared<FlowDb>();
    // Options go into the FlowDb before parseFlowchart runs on it.
    db->options.MaxEdges = limits.MaxEdges;
    if (auto f = config.find("flowchart"); f != config.end()) {
      // inheritDir counts only as a boolean inside a map; otherwise the FlowDb's own default
      // stays.
      if (const auto* m = std::get_if<js::Value::Map>(&f->second.v)) {
        if (auto it = m->find("inheritDir"); it != m->end()) {
          if (const bool* b = std::get_if<bool>(&it->second.v)) db->options.InheritDir = *b;
        }
      }
    }
    if (title && !title->empty()) db->Title = *title;
    parseFlowchart(source, *db);
    // The conversion to a pointer to const matters: any_cast in Render needs exactly this type and
    // throws on another.
    return std::shared_ptr<const FlowDb>(db);
  };
  record.Render = [](const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options) {
    return RenderFlowchart(*std::any_cast<const std::shared_ptr<const FlowDb>&>(model), config, options);
  };
}

}  // namespace quilan::diagrams::flowchart
