#pragma once

// Four launchers circle the canvas edges and every so often fire a few characters, which fly
// from the launcher to their places.

#include <deque>
#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct OrbittingVolleyConfig {
  std::string TopLauncherSymbol = "\u2588";
  std::string RightLauncherSymbol = "\u2588";
  std::string BottomLauncherSymbol = "\u2588";
  std::string LeftLauncherSymbol = "\u2588";
  double LauncherMovementSpeed = 0.8;
  double CharacterMovementSpeed = 1.5;
  double VolleySize = 0.03;
  int LaunchDelay = 30;
  Easing CharacterEasing = OutSine;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Radial;
};

OrbittingVolleyConfig DefaultOrbittingVolleyConfig();

class OrbittingVolley : public Effect {
 public:
  explicit OrbittingVolley(OrbittingVolleyConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  // Characters each launcher fires per volley for a text of n input characters.
  static int VolleySize(int n, double share);

 private:
  struct orbittingVolleyLauncher {
    Character* character = nullptr;
    std::deque<Character*> magazine;
  };

  bool hasAmmo() const;
  base::Status buildLauncherPath(Engine& engine, Character& launcher);
  Character* launch(Engine& engine, orbittingVolleyLauncher& launcher);
  void setLauncherCoordinates(Engine& engine, Character& parent, Character& child);

  OrbittingVolleyConfig config_;
  CoordColorMap launcherGradient_;
  Color launcherFallback_;
  std::vector<orbittingVolleyLauncher> launchers_;
  int delay_ = 0;
  bool complete_ = false;
};

std::unique_ptr<Effect> NewOrbittingVolley(OrbittingVolleyConfig config);

}  // namespace lumorance
