#pragma once

#include "quilan/internal/types/types.h"

namespace quilan::diagrams::state {

// Fills the state kind's registry record.
void Install(types::Diagram& record);

}  // namespace quilan::diagrams::state
