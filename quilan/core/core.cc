#include "quilan/core/core.h"

#include "quilan/internal/diagrams/class/index.h"
#include "quilan/internal/diagrams/er/index.h"
#include "quilan/internal/diagrams/flowchart/index.h"
#include "quilan/internal/diagrams/mindmap/mindmap.h"
#include "quilan/internal/diagrams/pie/pie.h"
#include "quilan/internal/diagrams/state/index.h"
#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/registry/common/registry.h"

namespace quilan::core {

const engine::Table& Diagrams() {
  static const engine::Table table = [] {
    diagrams::pie::Register();
    diagrams::mindmap::Register();
    diagrams::er::Install(registry::Er());
    diagrams::classdia::Install(registry::Class());
    diagrams::state::Install(registry::State());
    diagrams::sequence::Install(registry::Sequence());
    diagrams::flowchart::Install(registry::Flowchart());
    engine::Table t;
    for (const types::Diagram* d : registry::Diagrams()) t[d->Type] = d;
    return t;
  }();
  return table;
}

base::Result<types::Rendered> Render(std::string_view source, const types::RenderOptions& options) {
  return engine::Render(Diagrams(), source, options);
}

}  // namespace quilan::core
