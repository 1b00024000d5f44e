#pragma once

// Balls drop from above the canvas onto their characters' cells, a row at a time from the
// bottom, bounce and turn into the characters.

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct BouncyBallsConfig {
  std::vector<Color> BallColors;
  std::vector<std::string> BallSymbols;
  int BallDelay = 4;
  double MovementSpeed = 0.45;
  Easing MovementEasing = OutBounce;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Diagonal;
};

BouncyBallsConfig DefaultBouncyBallsConfig();

class BouncyBalls : public Effect {
 public:
  explicit BouncyBalls(BouncyBallsConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  BouncyBallsConfig config_;
  std::vector<Character*> pending_;
  std::deque<int> rowOrder_;
  std::unordered_map<int, std::vector<Character*>> rowGroups_;
  int ballDelay_ = 0;
};

std::unique_ptr<Effect> NewBouncyBalls(BouncyBallsConfig config);

}  // namespace lumorance
