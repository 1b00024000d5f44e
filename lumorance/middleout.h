#pragma once

// The text gathers at the centre of the canvas, spreads along one axis, then every character
// travels home while fading from a starting colour to its final one.

#include <map>
#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

enum ExpandDirection : int { ExpandVertical = 0, ExpandHorizontal = 1 };
const std::map<std::string, ExpandDirection>& expandDirectionNames();

struct MiddleoutConfig {
  Color StartingColor;
  ExpandDirection expandDirection = ExpandVertical;
  double CenterMovementSpeed = 0.6;
  double FullMovementSpeed = 0.6;
  Easing CenterEasing = InOutSine;
  Easing FullEasing = InOutSine;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

MiddleoutConfig DefaultMiddleoutConfig();

class Middleout : public Effect {
 public:
  explicit Middleout(MiddleoutConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  enum middleoutPhase { middleoutPhaseCenter = 0, middleoutPhaseFull = 1 };
  MiddleoutConfig config_;
  middleoutPhase phase_ = middleoutPhaseCenter;
  std::vector<Character*> copy_;
};

std::unique_ptr<Effect> NewMiddleout(MiddleoutConfig config);

}  // namespace lumorance
