/*
 * Declares the crumble effect and its colour settings: Build prepares the characters, then Advance
 * is called repeatedly until it returns false.
 */
#pragma once

// The text weakens, crumbles into dust on the floor, is vacuumed off the top, then reforms.

#include <deque>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct CrumbleConfig {
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Diagonal;
};

CrumbleConfig DefaultCrumbleConfig();

inline constexpr Color crumbleNeutralGray{0x80, 0x80, 0x80};

class Crumble : public Effect {
 public:
  explicit Crumble(CrumbleConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  enum crumbleStage { crumbleFalling = 0, crumbleVacuuming = 1, crumbleResetting = 2, crumbleComplete = 3 };
  CrumbleConfig config_;
  // Both queues point to characters held by the engine's terminal and do not own them, so the
  // engine has to outlive their use.
  std::deque<Character*> pendingChars_;
  std::deque<Character*> unvacuumedChars_;
  // Delays are counted in calls to Advance, and the bounds narrow toward 0 during the fall.
  int fallDelay_ = 0, minFallDelay_ = 0, maxFallDelay_ = 0, fallGroupMaxSize_ = 0;
  bool reset_ = false;
  crumbleStage stage_ = crumbleFalling;
};

std::unique_ptr<Effect> NewCrumble(CrumbleConfig config);

}  // namespace lumorance
