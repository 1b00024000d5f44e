#pragma once

#include "quilan/internal/types/types.h"

namespace quilan::diagrams::flowchart {

// Fills the flowchart kind's registry record.
void Install(types::Diagram& record);

}  // namespace quilan::diagrams::flowchart
