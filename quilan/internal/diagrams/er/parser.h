#pragma once

#include <string_view>

#include "quilan/internal/diagrams/er/types.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::er {

// Subgraphs open inside one another beyond this are refused.
inline constexpr int kMaxNesting = 64;

// Fills db from src; raises an OrvyError (through types::Throw) at the first error.
void parseEr(std::string_view src, ErDb& db, const types::ParseLimits& limits = {});

}  // namespace quilan::diagrams::er
