#pragma once

#include <string_view>

#include "quilan/internal/diagrams/class/types.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::classdia {

// Namespaces nested or dotted deeper than this are refused.
inline constexpr int kMaxNesting = 64;

// Fills db from src; raises an OrvyError (through types::Throw) at the first error.
void parseClassDiagram(std::string_view src, ClassDb& db, const types::ParseLimits& limits = {});

}  // namespace quilan::diagrams::classdia
