#include "quilan/internal/diagrams/er/index.h"

#include <memory>

#include "quilan/internal/diagrams/er/parser.h"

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
    return std::shared_ptr<const ErDb>(db);
  };
}

}  // namespace quilan::diagrams::er
