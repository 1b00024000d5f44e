#pragma once

// The text stands in its final colours while a band of brighter colour sweeps over it, group by
// group, slow at the ends and fast through the middle.

#include <span>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct HighlightConfig {
  double HighlightBrightness = 1.75;
  CharacterGroup HighlightDirection = GroupDiagonalBottomLeftToTopRight;
  int HighlightWidth = 8;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

HighlightConfig DefaultHighlightConfig();

// Which groups light up as the eased sweep moves one step.
struct highlightSweep {
  std::vector<std::vector<Character*>> groups;
  Easing easing = InOutCirc;
  int totalSteps = 100;
  int currentStep = 0;
  double easedValue = 0;
  // Moves one step; the groups to light now.
  std::span<const std::vector<Character*>> advance();
};

class Highlight : public Effect {
 public:
  explicit Highlight(HighlightConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  HighlightConfig config_;
  highlightSweep sweep_;
};

std::unique_ptr<Effect> NewHighlight(HighlightConfig config);

}  // namespace lumorance
