/*
 * Connects the ER parser and renderer to a diagram record through callbacks that pass the model
 * along in a std::any.
 */
#include "quilan/internal/diagrams/er/index.h"

#include <memory>

#include "quilan/internal/diagrams/er/parser.h"
#include "quilan/internal/diagrams/er/render.h"

namespace quilan::diagrams::er {

void Install(types::Diagram& record) {
  record.Type = "er";
  record.Section.clear();
  record.KeepComments = false;
  record.Math = true;
  record.Parse = [](std::string_view source, const types::ConfigMap&, const std::optional<std::string>& title, int,
                    const types::ParseLimits& limits) -> std::any {
    auto db = std::make_shared<ErDb>();
    if (title && !title->empty()) db->title = *title;
    parseEr(source, *db, limits);
    // The stored type must be exactly shared_ptr<const ErDb>, because the any_cast in Render
    // throws on a mismatch, even one of constness alone.
    return std::shared_ptr<const ErDb>(db);
  };
  record.Render = [](const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options) {
    return renderEr(*std::any_cast<const std::shared_ptr<const ErDb>&>(model), config, options);
  };
}

}  // namespace quilan::diagrams::er
