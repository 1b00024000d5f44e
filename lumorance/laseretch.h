#pragma once

// A laser beam cuts the text onto the screen one character at a time, throwing sparks.

#include <deque>
#include <memory>
#include <vector>

#include "lumorance/helpers.h"
#include "lumorance/particles.h"

namespace lumorance {

// The order the characters are etched in; only the random depth-first walk is defined.
enum EtchPattern : int { EtchSpanningTree = 0 };

struct LaserEtchConfig {
  lumorance::EtchPattern EtchPattern = EtchSpanningTree;
  int EtchSpeed = 1;
  int EtchDelay = 1;
  std::vector<Color> CoolGradientStops;
  std::vector<Color> LaserGradientStops;
  std::vector<Color> SparkGradientStops;
  int SparkCoolingFrames = 7;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

LaserEtchConfig DefaultLaserEtchConfig();

inline constexpr int kLaserSparks = 2000;

// A spark leaving origin: it arcs down to the canvas's bottom row.
void launchSpark(Engine& engine, Character& spark, Coord origin);

class LaserEtch : public Effect {
 public:
  explicit LaserEtch(LaserEtchConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  struct laser {
    Coord position{0, 0};
    std::vector<Character*> beamChars;  // the tip first
    std::unique_ptr<ParticlePool> sparks;
  };
  const laser& beam() const { return laser_; }
  size_t pending() const { return pendingChars_.size(); }

 private:
  base::Result<laser> makeLaser(Engine& engine);
  void reposition(Engine& engine, Coord target);
  void emitSparks(Engine& engine, int count);

  LaserEtchConfig config_;
  std::deque<Character*> pendingChars_;
  int charDelay_ = 0;
  laser laser_;
};

std::unique_ptr<Effect> NewLaserEtch(LaserEtchConfig config);

}  // namespace lumorance
