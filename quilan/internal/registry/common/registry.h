#pragma once

// The records of the eight diagram kinds, in their fixed order. A kind's package fills its
// record's Parse and Render.

#include <vector>

#include "quilan/internal/types/types.h"

namespace quilan::registry {

types::Diagram& Flowchart();
types::Diagram& Sequence();
types::Diagram& State();
types::Diagram& Class();
types::Diagram& Er();
types::Diagram& Pie();
types::Diagram& Mindmap();
types::Diagram& Gantt();

// Flowchart, sequence, state, class, er, pie, mindmap, gantt.
const std::vector<types::Diagram*>& Diagrams();

}  // namespace quilan::registry
