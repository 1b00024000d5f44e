/*
 * Connects the state diagram kind to its parser and renderer, carrying the parsed StateDb from one
 * to the other inside a std::any.
 */
#include "quilan/internal/diagrams/state/index.h"

#include <memory>

#include "quilan/internal/diagrams/state/parser.h"
#include "quilan/internal/diagrams/state/render.h"

namespace quilan::diagrams::state {

void Install(types::Diagram& record) {
  record.Type = "state";
  record.Section.clear();
  record.KeepComments = false;
  record.Math = true;
  record.Parse = [](std::string_view source, const types::ConfigMap&, const std::optional<std::string>& title, int,
                    const types::ParseLimits& limits) -> std::any {
    auto db = std::make_shared<StateDb>();
    if (title && !title->empty()) db->Title = *title;
    parseState(source, *db, limits);
    // std::any_cast matches the stored type exactly, so this must stay a shared_ptr<const
    // StateDb>; returning db as it is would make the cast in Render yield null.
    return std::shared_ptr<const StateDb>(db);
  };
  record.Render = [](const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options) {
    const auto* db = std::any_cast<std::shared_ptr<const StateDb>>(&model);
    if (!db || !*db) types::Throw("The model is not a state diagram.", "semantic", {"state", "", 0, 0, ""});
    return renderState(**db, config, options);
  };
}

}  // namespace quilan::diagrams::state
