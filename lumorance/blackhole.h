/*
 * Declares the effect and its settings: Build fills the character lists and the ring measures,
 * Advance moves phase_ forward, and the accessors give a read-only view of that state.
 */
#pragma once

// The text becomes a starfield, a black hole swallows it, then the singularity explodes and
// puts it back.

#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

extern const base::Error errBlackholeNoStarColors;

struct BlackholeConfig {
  Color BlackholeColor;
  std::vector<Color> StarColors;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Diagonal;
};

BlackholeConfig DefaultBlackholeConfig();

class Blackhole : public Effect {
 public:
  // Advance goes through these in order and moves on by at most one per call.
  enum blackholePhase { blackholeForming = 0, blackholeConsuming = 1, blackholeCollapsing = 2,
                        blackholeExploding = 3, blackholeCooling = 4 };

  explicit Blackhole(BlackholeConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;
  // The error that ended Advance, if any.
  base::Status Err() const { return err_; }

  int blackholeRadius() const { return blackholeRadius_; }
  int formationDelay() const { return formationDelay_; }
  blackholePhase phase() const { return phase_; }
  const std::vector<Character*>& blackholeChars() const { return blackholeChars_; }

 private:
  base::Status prepareBlackhole(Engine& engine);
  void rotateBlackhole(Engine& engine);
  base::Status collapseBlackhole(Engine& engine);
  base::Status explodeSingularity(Engine& engine);
  base::Status buildCoolingScene(Character& c, Scene* s, Color explosion);
  bool ringIsStill() const;

  BlackholeConfig config_;
  // The index is the character's place on the ring; index 0 becomes the flickering point in the
  // collapse.
  std::vector<Character*> blackholeChars_;
  std::deque<Character*> awaitingBlackholeChars_;
  std::vector<Character*> awaitingConsumptionChars_;
  // Same members as blackholeChars_, kept for quick lookup, while that list keeps the order.
  std::unordered_set<Character*> onRing_;
  std::unordered_map<Character*, Color> finalColors_;
  // True if one or more input characters carry their own colours; it matters only together with
  // dynamic_.
  bool preexistingColors_ = false;
  bool consumptionStarted_ = false;
  bool dynamic_ = false;
  // formationDelay_ is the fixed gap between launches; frameDelay_ is the countdown, reloaded from
  // it after each launch.
  int blackholeRadius_ = 0, formationDelay_ = 0, frameDelay_ = 0;
  blackholePhase phase_ = blackholeForming;
  base::Status err_ = base::Ok();
};

std::unique_ptr<Effect> NewBlackhole(BlackholeConfig config);

}  // namespace lumorance
