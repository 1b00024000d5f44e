/*
 * Declares the spray's settings, the mapping from a position to a canvas cell, and the effect that
 * uses both. Build queues the characters and sets the release limit, then Advance drains the
 * queue.
 */
#pragma once

// Characters shoot out of one point on the edge and land in place.

#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

enum SprayPosition : int {
  SprayEast = 0, SprayNorth, SprayNorthEast, SpraySouth, SpraySouthEast, SprayWest, SprayNorthWest,
  SpraySouthWest, SprayCenter,
};

struct SprayConfig {
  // The type is qualified because the member has the same name and hides it inside the struct.
  lumorance::SprayPosition SprayPosition = SprayEast;
  // A share of the input characters, not a count.
  double SprayVolume = 0.005;
  double MovementSpeedLow = 0.6;
  double MovementSpeedHigh = 1.4;
  Easing MovementEasing = OutExpo;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

SprayConfig DefaultSprayConfig();

Coord sprayOrigin(const Canvas& canvas, SprayPosition position);

class Spray : public Effect {
 public:
  explicit Spray(SprayConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  int volume() const { return volume_; }

 private:
  SprayConfig config_;
  std::vector<Character*> pending_;
  int volume_ = 1;
};

std::unique_ptr<Effect> NewSpray(SprayConfig config);

}  // namespace lumorance
