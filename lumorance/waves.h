/*
 * Declares the settings of the wave effect and the class that keeps the queue of character groups
 * between Build, which fills it, and Advance, which takes one group from the front per call.
 */
#pragma once

// Waves travel across the screen and leave the characters behind them.

#include <deque>
#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

// The symbol, colour and step lists start empty, and DefaultWavesConfig fills them.
struct WavesConfig {
  std::vector<std::string> WaveSymbols;
  std::vector<Color> WaveGradientStops;
  std::vector<int> WaveGradientSteps;
  int WaveCount = 7;
  int WaveLength = 2;
  CharacterGroup WaveDirection = GroupColumnLeftToRight;
  Easing WaveEasing = InOutSine;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Diagonal;
};

WavesConfig DefaultWavesConfig();

class Waves : public Effect {
 public:
  explicit Waves(WavesConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  WavesConfig config_;
  std::deque<std::vector<Character*>> pendingColumns_;
};

std::unique_ptr<Effect> NewWaves(WavesConfig config);

}  // namespace lumorance
