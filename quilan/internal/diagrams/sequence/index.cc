/*
 * Fills in a diagram record with the settings and the parse and render callbacks for sequence
 * diagrams, passing the parsed model between them inside a std::any.
 */
#include <memory>

#include "quilan/internal/diagrams/sequence/sequence.h"

namespace quilan::diagrams::sequence {

void Install(types::Diagram& record) {
  record.Type = "sequence";
  record.Section.clear();
  record.KeepComments = false;
  record.Math = true;
  record.Parse = [](std::string_view source, const types::ConfigMap& config, const std::optional<std::string>& title,
                    int, const types::ParseLimits&) -> std::any {
    SeqDbOptions opts;
    auto top = config.find("wrap");
    if (top != config.end()) {
      if (auto* b = std::get_if<bool>(&top->second.v)) opts.Wrap = *b;
    }
    auto sec = config.find("sequence");
    if (sec != config.end()) {
      if (auto* m = std::get_if<js::Value::Map>(&sec->second.v)) {
        auto w = m->find("wrap");
        if (w != m->end()) {
          // A "wrap" present here with a non-boolean value counts as false, whereas a non-boolean
          // top-level one is ignored.
          auto* b = std::get_if<bool>(&w->second.v);
          opts.SequenceWrap = b && *b;
        }
      }
    }
    auto db = std::make_shared<SeqDb>(opts);
    if (title && !title->empty()) db->Title = *title;
    parseSequence(source, *db);
    // The std::any must hold exactly this const pointer type, since Render casts to it and a
    // std::any_cast to any other type throws.
    return std::shared_ptr<const SeqDb>(db);
  };
  record.Render = [](const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options) {
    return renderSequence(*std::any_cast<const std::shared_ptr<const SeqDb>&>(model), config, options);
  };
}

}  // namespace quilan::diagrams::sequence
