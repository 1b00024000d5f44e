#pragma once

#include <string>
#include <string_view>

#include "quilan/internal/text/label.h"

namespace quilan::diagrams::er {

// A table cell's label written left-aligned from x, the first baseline at y. mono holds the
// style bits the caller put on every span of the cell.
std::string textLeft(const text::Label& label, double x, double y, std::string_view attrs,
                     const text::IconResolver& icons, int mono);

}  // namespace quilan::diagrams::er

#include "quilan/internal/diagrams/er/types.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::er {

types::Rendered renderEr(const ErDb& db, const types::ConfigMap& config, const types::RenderOptions& options);
types::Rendered draw(const ErDb& db, const types::ConfigMap& config, const types::RenderOptions& options,
                     bool turned);
double numberOption(const types::ConfigMap& config, std::string_view key, double fallback);
std::string cellText(std::string_view raw);

}  // namespace quilan::diagrams::er
