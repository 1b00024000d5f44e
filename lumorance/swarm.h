/*
 * Declares the effect, its settings and the calls that drive it: Build cuts the text into swarms
 * or returns an error, then Advance is called until it returns false.
 */
#pragma once

// Characters fly in groups between a few gathering points, then settle into place.

#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

inline constexpr int swarmInnerPathsPerArea = 2;

struct SwarmConfig {
  // Build fails when this is empty.
  std::vector<Color> BaseColors;
  Color FlashColor;
  // A share of the characters, not a count: 95 characters at 0.1 give 9.5, rounded to 10, and a
  // last swarm of 5.
  double SwarmSize = 0.1;
  double SwarmCoordination = 0.8;
  int SwarmAreaCountLow = 2;
  int SwarmAreaCountHigh = 4;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Horizontal;
};

SwarmConfig DefaultSwarmConfig();

class Swarm : public Effect {
 public:
  explicit Swarm(SwarmConfig config);
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const std::vector<std::vector<Character*>>& swarms() const { return swarms_; }
  const std::string& activeSwarmArea() const { return activeSwarmArea_; }

 private:
  struct swarmArea {
    Coord focus;
    std::vector<Coord> coords;
  };
  base::Status makeSwarms(Engine& engine, int size);
  base::Status buildSwarm(Engine& engine, const std::vector<Character*>& members, int radius, int areaSize);

  SwarmConfig config_;
  // In text order, the front one holding the start; they take off from the back.
  std::vector<std::vector<Character*>> swarms_;
  bool callNext_ = true;
  std::string activeSwarmArea_;
  std::vector<Character*> currentSwarm_;
  FinalGradient final_;
};

std::unique_ptr<Effect> NewSwarm(SwarmConfig config);

}  // namespace lumorance
