#pragma once

#include <string>
#include <string_view>

#include "quilan/internal/diagrams/class/types.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::classdia {

types::Rendered renderClass(const ClassDb& db, const types::ConfigMap& config, const types::RenderOptions& options);
// One drawing: turned forces top to bottom; tight leaves out the extra title room of crossed
// namespaces.
types::Rendered draw(const ClassDb& db, const types::ConfigMap& config, const types::RenderOptions& options,
                     bool turned, bool tight);
// A floating-point option of the "class" map above 0, capped at 2000; else fallback.
double numberOption(const types::ConfigMap& config, std::string_view key, double fallback);

}  // namespace quilan::diagrams::classdia
