#pragma once

#include <string_view>

#include "quilan/internal/diagrams/flowchart/types.h"

namespace quilan::diagrams::flowchart {

// Fills db from source; raises an OrvyError (through types::Throw) at the first error.
void parseFlowchart(std::string_view source, FlowDb& db);

}  // namespace quilan::diagrams::flowchart
