#pragma once

// The diagram library's entry: the registered kinds and rendering one diagram source to SVG.

#include <string_view>

#include "base/error.h"
#include "quilan/internal/engine/engine.h"
#include "quilan/internal/types/types.h"

namespace quilan::core {

// The registry's records by type name, filled once.
const engine::Table& Diagrams();

// Renders source with the kind its header names; the error carries a types::OrvyError.
base::Result<types::Rendered> Render(std::string_view source, const types::RenderOptions& options);

}  // namespace quilan::core
