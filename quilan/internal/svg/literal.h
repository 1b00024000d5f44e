#pragma once

// Labels forced into a narrow room by breaking between characters, and named icons.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quilan/internal/text/label.h"

namespace quilan::svg {

text::Label BreakLabel(const text::Label& label, const text::TextMeasurer& m, double room);
// Cuts the line's last text span at its last break; the part moving on, and whether it moved.
std::pair<text::Span, bool> splitAtBreak(std::vector<text::Span>& line, const text::TextMeasurer& m, double size);
std::string IconSvg(std::string_view name, double x, double y, double side, const text::IconResolver& icons);

}  // namespace quilan::svg
