#pragma once

// Fire spreads through the text from a random cell, and each character cools into its colour
// behind it, giving off smoke.

#include <deque>
#include <memory>
#include <vector>

#include "lumorance/helpers.h"
#include "lumorance/particles.h"

namespace lumorance {

struct BurnConfig {
  Color StartingColor;
  std::vector<Color> BurnColors;
  double SmokeChance = 0.5;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

BurnConfig DefaultBurnConfig();

inline constexpr int kBurnSmokeParticles = 2000;

// The smoke routines, shared with the tests: the initializer gives a new particle its scene
// "smoke" over the gradient's colours; the emission sends it up from origin to one row above
// the canvas.
ParticleFn makeSmokeInitializer(const Gradient& gradient);
void launchSmoke(Engine& engine, Character& particle, Coord origin);

class Burn : public Effect {
 public:
  explicit Burn(BurnConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const std::deque<Character*>& charLinkOrder() const { return charLinkOrder_; }
  const ParticlePool* smoke() const { return smoke_.get(); }

 private:
  base::Status addCoolingFrames(Scene* s, const Character& c, bool dynamic, Color lastFire, Color final);
  void emitSmoke(Engine& engine, Coord origin);
  void onBurnComplete(Engine& engine, Character& c);

  BurnConfig config_;
  std::deque<Character*> charLinkOrder_;
  std::unique_ptr<ParticlePool> smoke_;
};

std::unique_ptr<Effect> NewBurn(BurnConfig config);

}  // namespace lumorance
