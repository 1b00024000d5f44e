#pragma once

// Every character starts on the centre cell and all of them move out at once to their places,
// ramping from the final gradient's first colour to their own.

#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct ExpandConfig {
  Easing ExpandEasing = InOutQuart;
  double MovementSpeed = 0.35;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

ExpandConfig DefaultExpandConfig();

class Expand : public Effect {
 public:
  explicit Expand(ExpandConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  ExpandConfig config_;
};

std::unique_ptr<Effect> NewExpand(ExpandConfig config);

}  // namespace lumorance
