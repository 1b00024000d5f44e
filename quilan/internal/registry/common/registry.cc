/*
 * Each diagram kind has one record, built on first call and handed out by reference, so a change
 * made through its function is also seen through the list.
 */
#include "quilan/internal/registry/common/registry.h"

#include "quilan/internal/diagrams/gantt/render.h"

namespace quilan::registry {

namespace {

types::Diagram record(const char* type, bool math) {
  types::Diagram d;
  d.Type = type;
  d.Math = math;
  return d;
}

}  // namespace

// The function-local static makes the record available even to start-up code in other files.
#define QUILAN_RECORD(Fn, type, math)          \
  types::Diagram& Fn() {                       \
    static types::Diagram d = record(type, math); \
    return d;                                  \
  }

QUILAN_RECORD(Flowchart, "flowchart", true)
QUILAN_RECORD(Sequence, "sequence", true)
QUILAN_RECORD(State, "state", true)
QUILAN_RECORD(Class, "class", true)
QUILAN_RECORD(Er, "er", true)
QUILAN_RECORD(Pie, "pie", false)
QUILAN_RECORD(Mindmap, "mindmap", true)

types::Diagram& Gantt() {
  static types::Diagram d = [] {
    types::Diagram r = record("gantt", false);
    // Adapts the common signature: gantt's Parse takes three arguments, so the int and the limits
    // are dropped.
    r.Parse = [](std::string_view src, const types::ConfigMap& config, const std::optional<std::string>& title, int,
                 const types::ParseLimits&) { return diagrams::gantt::Parse(src, config, title); };
    r.Render = diagrams::gantt::Render;
    return r;
  }();
  return d;
}

#undef QUILAN_RECORD

// Holds the addresses of the same records, not copies; the order is fixed.
const std::vector<types::Diagram*>& Diagrams() {
  static const std::vector<types::Diagram*> list = {&Flowchart(), &Sequence(), &State(), &Class(),
                                                    &Er(),        &Pie(),      &Mindmap(), &Gantt()};
  return list;
}

}  // namespace quilan::registry
