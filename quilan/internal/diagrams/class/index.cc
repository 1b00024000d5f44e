/*
 * Connects the class diagram's parser and renderer to a registry record. Parse hands its result
 * over inside a std::any, and Render takes it out again, so both must agree on the exact stored
 * type.
 */
#include "quilan/internal/diagrams/class/index.h"

#include <memory>

#include "quilan/internal/diagrams/class/parser.h"
#include "quilan/internal/diagrams/class/render.h"

namespace quilan::diagrams::classdia {

void Install(types::Diagram& record) {
  record.Type = "class";
  record.Section.clear();
  record.KeepComments = false;
  record.Math = true;
  record.Parse = [](std::string_view source, const types::ConfigMap&, const std::optional<std::string>& title, int,
                    const types::ParseLimits& limits) -> std::any {
    auto db = std::make_shared<ClassDb>();
    if (title && !title->empty()) db->Title = *title;
    parseClassDiagram(source, *db, limits);
    // The conversion to a const pointer matters: any_cast matches types exactly, and storing db
    // itself would make the cast in Render throw.
    return std::shared_ptr<const ClassDb>(db);
  };
  record.Render = [](const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options) {
    return renderClass(*std::any_cast<const std::shared_ptr<const ClassDb>&>(model), config, options);
  };
}

}  // namespace quilan::diagrams::classdia
