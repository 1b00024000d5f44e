#pragma once

// The diagram library's entry: the registered kinds and rendering one diagram source to SVG.

#include <string_view>

#include "base/error.h"
#include "quilan/internal/engine/engine.h"
#include "quilan/internal/types/types.h"

namespace quilan::core {

// The library's start-up: every kind's record copied into the table by type name, and the
// text-art tables. Runs once however often it is called; a host calls it as the program
// starts, and Render calls it for a host that did not.
void Start();

// The registry's records by type name as Start filled them; empty before Start.
const engine::Table& Diagrams();

// Renders source with the kind its header names; the error carries a types::OrvyError.
base::Result<types::Rendered> Render(std::string_view source, const types::RenderOptions& options);

}  // namespace quilan::core
