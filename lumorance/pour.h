#pragma once

// Characters pour in from one edge of the screen, a row at a time, and settle into place.

#include <deque>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

enum PourDirection : int { PourDown = 0, PourUp = 1, PourLeft = 2, PourRight = 3 };

struct PourConfig {
  PourDirection Direction = PourDown;
  int PourSpeed = 2;
  double MovementSpeedLow = 0.4;
  double MovementSpeedHigh = 0.6;
  int Gap = 1;
  Color StartingColor;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  int FinalGradientFrames = 6;
  GradientDirection FinalGradientDirection = Vertical;
  Easing MovementEasing = InQuad;
};

PourConfig DefaultPourConfig();

class Pour : public Effect {
 public:
  explicit Pour(PourConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  PourConfig config_;
  std::deque<std::vector<Character*>> pendingGroups_;
  std::deque<Character*> currentGroup_;
  int gap_ = 0;
};

std::unique_ptr<Effect> NewPour(PourConfig config);

}  // namespace lumorance
