#pragma once

// Two bands cross the canvas, the first uncovering the characters in grey and the second
// colouring them.

#include <span>
#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

inline constexpr Color sweepMidGray{0x80, 0x80, 0x80};
const std::vector<Color>& sweepShadesOfGray();

struct SweepConfig {
  std::vector<std::string> SweepSymbols;
  CharacterGroup FirstSweepDirection = GroupColumnRightToLeft;
  CharacterGroup SecondSweepDirection = GroupColumnLeftToRight;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

SweepConfig DefaultSweepConfig();

// Hands out the groups of a band on an eased schedule of totalSteps calls.
struct sweepEaser {
  std::vector<std::vector<Character*>> sequence;
  Easing easing = InOutCirc;
  int totalSteps = 100;
  int currentStep = 0;
  double easedValue = 0;

  std::span<const std::vector<Character*>> step();
  void reset() {
    currentStep = 0;
    easedValue = 0;
  }
};

class Sweep : public Effect {
 public:
  explicit Sweep(SweepConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  SweepConfig config_;
  sweepEaser easer_;
  std::vector<std::vector<Character*>> groupsSecondSweep_;
  bool firstPhase_ = true;
  bool complete_ = false;
};

std::unique_ptr<Effect> NewSweep(SweepConfig config);

}  // namespace lumorance
