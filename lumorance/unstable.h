/*
 * Holds the timing, settings and state of an effect driven one call at a time. Build picks the
 * jumbled cells and the targets in advance; Advance draws only the shoves and reads what Build
 * stored, so it must come second.
 */
#pragma once

// Scrambles the characters, shakes them until they fly apart, then puts them back.

#include <unordered_map>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

// These depend on each other. 12 gradient steps give 13 frames, and 13 * 10 ticks = 130 fits into
// the 150 rumble steps, so the fade reaches its last colour before the explosion.
inline constexpr int unstableGradientSteps = 12, unstableRumbleDuration = 10, unstableFinalDuration = 3,
                     unstableHoldTime = 30, unstableMaxRumbleSteps = 150, unstableFirstShoveStep = 30,
                     unstableStartModDelay = 18, unstableGradientFrames = 13;

struct UnstableConfig {
  Color UnstableColor;
  Easing ExplosionEase = OutExpo;
  double ExplosionSpeed = 1.0;
  Easing ReassemblyEase = OutExpo;
  double ReassemblySpeed = 1.0;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

UnstableConfig DefaultUnstableConfig();

class Unstable : public Effect {
 public:
  enum unstablePhase { unstableRumble = 0, unstableExplosion = 1, unstableReassembly = 2 };

  explicit Unstable(UnstableConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  unstablePhase phase() const { return phase_; }
  // Throws for a character that Build has not dealt a cell.
  Coord jumbled(Character* c) const { return jumbledCoords_.at(c); }
  // The rumble steps a shove fell on, for tests.
  const std::vector<int>& shoves() const { return shoves_; }

 private:
  Coord explosionTarget(Engine& engine);
  base::Status buildRumbleScene(Character& c, const ColorPair& start);
  base::Status buildFinalScene(Character& c, const ColorPair& final, bool dynamic);
  void rumbleStep(Engine& engine);
  void tickActive(Engine& engine, const std::string& pathID, bool waitForScene);

  UnstableConfig config_;
  std::vector<Character*> characters_;
  // The resting place each character returns to after a shove.
  std::unordered_map<Character*, Coord> jumbledCoords_;
  unstablePhase phase_ = unstableRumble;
  // All four count calls of Advance or steps, not seconds.
  int explosionHoldTime_ = 0, maxRumbleSteps_ = 0, currentRumbleSteps_ = 0, rumbleModDelay_ = 0;
  // Set by a shove and cleared by the next Advance, which takes the shove back.
  bool shoved_ = false;
  std::vector<Character*> ticking_;
  std::vector<int> shoves_;
};

std::unique_ptr<Effect> NewUnstable(UnstableConfig config);

}  // namespace lumorance
