/*
 * Declares the effect and its settings. Build fills the list of shells and Advance takes them off
 * its back, so Build must come first.
 */
#pragma once

// Characters launch from the bottom in shells, burst apart, then fall into place.

#include <string>
#include <unordered_map>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct FireworksConfig {
  // When false, a shell bursts no lower than the row of its first character.
  bool ExplodeAnywhere = false;
  std::vector<Color> FireworkColors;
  std::string FireworkSymbol = "o";
  double FireworkVolume = 0.05;
  // The middle of the range: each wait is drawn between half and one and a half times this.
  int LaunchDelay = 45;
  // A share of the canvas's right edge, kept between 1 and 15 cells.
  double ExplodeDistance = 0.2;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Horizontal;
};

FireworksConfig DefaultFireworksConfig();

class Fireworks : public Effect {
 public:
  explicit Fireworks(FireworksConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const std::vector<std::vector<Character*>>& shells() const { return shells_; }
  int explodeDistance() const { return explodeDistance_; }
  // Right after a launch this is already one less than the delay drawn.
  int launchDelay() const { return launchDelay_; }

 private:
  base::Status prepareWaypoints(Engine& engine);
  base::Status prepareScenes(Engine& engine);

  FireworksConfig config_;
  std::vector<std::vector<Character*>> shells_;
  int fireworkVolume_ = 1;
  int explodeDistance_ = 1;
  std::unordered_map<Character*, ColorPair> finalColors_;
  int launchDelay_ = 0;
};

std::unique_ptr<Effect> NewFireworks(FireworksConfig config);

}  // namespace lumorance
