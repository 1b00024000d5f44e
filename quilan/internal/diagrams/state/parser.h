#pragma once

#include <string_view>

#include "quilan/internal/diagrams/state/lexer.h"
#include "quilan/internal/diagrams/state/model.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::state {

// Reads the source into db (setRootDoc) and returns the top-level document; raises an
// OrvyError at the first problem.
Document parseState(std::string_view src, StateDb& db, const types::ParseLimits& limits = {});
// The same over a token list already made.
Document parseTokens(std::string_view src, Tokens tokens, StateDb& db, const types::ParseLimits& limits);

}  // namespace quilan::diagrams::state
