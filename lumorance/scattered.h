/*
 * Declares the settings, factory and class of an effect that is built once and then advanced frame
 * by frame, with the remaining hold kept between calls.
 */
#pragma once

// Characters start in random places and gather into the text.

#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

inline constexpr int scatteredHoldFrames = 25;

struct ScatteredConfig {
  double MovementSpeed = 0.5;
  Easing MovementEasing = InOutBack;
  // Both lists are empty in a plain ScatteredConfig; DefaultScatteredConfig fills them.
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
  int FinalGradientFrames = 9;
};

ScatteredConfig DefaultScatteredConfig();

class Scattered : public Effect {
 public:
  explicit Scattered(ScatteredConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  ScatteredConfig config_;
  // Set by Build and counted down by Advance.
  int holdFrames_ = 0;
};

std::unique_ptr<Effect> NewScattered(ScatteredConfig config);

}  // namespace lumorance
