#pragma once

#include "quilan/internal/types/types.h"

namespace quilan::diagrams::classdia {

// Fills the class kind's registry record.
void Install(types::Diagram& record);

}  // namespace quilan::diagrams::classdia
