#pragma once

// The sizes a drawing takes from its RenderOptions, kept finite: a host's font size,
// padding or text widths that are not finite and positive fall back to the defaults. A NaN
// or an infinity would spread into every coordinate of the layout and reach the SVG as
// "nan", which no viewer draws; a negative size or width would make boxes smaller than
// their text.

#include <memory>

#include "quilan/internal/text/label.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::common {

double FontSizeOf(const types::RenderOptions& o);  // 16 unless finite and positive
double PaddingOf(const types::RenderOptions& o);   // 8 unless finite and not negative
// The options' measurer with widths that are not finite and positive read as 0, else the
// built-in one.
std::shared_ptr<const text::TextMeasurer> MeasurerOf(const types::RenderOptions& o);
// MeasurerOf with the options' icons and math, for labels that draw them.
std::shared_ptr<const text::TextMeasurer> HostedMeasurerOf(const types::RenderOptions& o);

}  // namespace quilan::diagrams::common
