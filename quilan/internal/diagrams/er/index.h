#pragma once

#include "quilan/internal/types/types.h"

namespace quilan::diagrams::er {

// Fills the ER kind's registry record.
void Install(types::Diagram& record);

}  // namespace quilan::diagrams::er
