/*
 * Registers the diagram kinds once per process and publishes them as a table from type name to
 * record, which Render hands to the engine together with the source. Start builds the whole table
 * before storing its address, so a thread calling Diagrams sees either an empty table or the
 * complete one.
 */
#include "quilan/core/core.h"

#include <atomic>
#include <mutex>

#include "quilan/internal/diagrams/class/index.h"
#include "quilan/internal/diagrams/er/index.h"
#include "quilan/internal/diagrams/flowchart/index.h"
#include "quilan/internal/diagrams/mindmap/mindmap.h"
#include "quilan/internal/diagrams/pie/pie.h"
#include "quilan/internal/diagrams/state/index.h"
#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/registry/common/registry.h"
#include "quilan/text/textart.h"

namespace quilan::core {

namespace {

// Written once by Start, read-only afterwards.
std::atomic<const engine::Table*> registered{nullptr};

}  // namespace

void Start() {
  static std::once_flag once;
  std::call_once(once, [] {
    diagrams::pie::Register();
    diagrams::mindmap::Register();
    diagrams::er::Install(registry::Er());
    diagrams::classdia::Install(registry::Class());
    diagrams::state::Install(registry::State());
    diagrams::sequence::Install(registry::Sequence());
    diagrams::flowchart::Install(registry::Flowchart());
    auto* t = new engine::Table;
    // The table holds pointers to the registry's own records, which must therefore outlive it.
    for (const types::Diagram* d : registry::Diagrams()) (*t)[d->Type] = d;
    textart::strokeOf();
    // Pairs with the acquire load in Diagrams: whoever sees the pointer also sees the filled
    // table.
    registered.store(t, std::memory_order_release);
  });
}

const engine::Table& Diagrams() {
  // Never freed, so the returned reference stays valid until the process ends.
  static const engine::Table& none = *new engine::Table;
  const engine::Table* t = registered.load(std::memory_order_acquire);
  return t != nullptr ? *t : none;
}

base::Result<types::Rendered> Render(std::string_view source, const types::RenderOptions& options) {
  Start();
  return engine::Render(Diagrams(), source, options);
}

}  // namespace quilan::core
