/*
 * Declares the title helpers and the three ways of drawing again; the callbacks are called at
 * once, up to five times in FitWidth, so they must be able to draw repeatedly.
 */
#pragma once

// Diagram titles above the drawing, and drawing again to fit RenderOptions.MaxWidth.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quilan/internal/text/label.h"
#include "quilan/internal/types/types.h"

namespace quilan::svg {

// When a title was added, the first and last pieces of Content open and close a group around the
// drawing, so write them all, in order.
struct Titled {
  double Width = 0;
  double Height = 0;
  std::vector<std::string> Content;
};

text::Label TitleLabel(std::string_view title, const std::shared_ptr<const text::TextMeasurer>& m, double size,
                       double maxWidth);
Titled WithTitle(std::string_view title, const std::shared_ptr<const text::TextMeasurer>& m, double size, double pad,
                 double width, double height, std::vector<std::string> content);
double TitleRoom(const types::RenderOptions& o);
// Gives the natural width, cut to what MaxWidth leaves after around, but not below the smaller of
// least and natural.
double CapWidth(const types::RenderOptions& o, double natural, double least, double around);

using SizedFn = std::function<types::Rendered(double natural, bool tight)>;
using FlagFn = std::function<types::Rendered(bool)>;
// The first call passes tight as false; the later ones pass true.
types::Rendered FitWidth(const types::RenderOptions& o, double natural, double least, const SizedFn& draw);
types::Rendered TurnToFit(const types::RenderOptions& o, const FlagFn& draw);
types::Rendered Tighten(const types::RenderOptions& o, const FlagFn& draw);

}  // namespace quilan::svg
