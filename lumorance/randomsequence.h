/*
 * Declares the settings and the effect behind the shuffled fade-in: Build turns Speed into a batch
 * size and queues the characters, and Advance empties the queue.
 */
#pragma once

// Characters fade in one batch a frame in a random order until the text is whole.

#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

inline constexpr Color randomSequenceBackground{0, 0, 0};
inline constexpr int randomSequenceFadeSteps = 7;

struct RandomSequenceConfig {
  // Fraction of the whole text released per frame, cut to a whole number but at least one.
  double Speed = 0.007;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  int FinalGradientFrames = 8;
  GradientDirection FinalGradientDirection = Vertical;
};

RandomSequenceConfig DefaultRandomSequenceConfig();

class RandomSequence : public Effect {
 public:
  explicit RandomSequence(RandomSequenceConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  int charactersPerTick() const { return charactersPerTick_; }

 private:
  RandomSequenceConfig config_;
  // Borrowed from the terminal Build was given, so Advance needs that same engine.
  std::vector<Character*> pending_;
  int charactersPerTick_ = 1;
};

std::unique_ptr<Effect> NewRandomSequence(RandomSequenceConfig config);

}  // namespace lumorance
