/*
 * Declares the settings, the record kept for one ring, and the effect that drives them through its
 * phases. Build splits the input characters between rings_ and nonRingChars_, and Advance works
 * from those lists, the countdowns and phase_.
 */
#pragma once

// Characters form spinning rings, scatter, and return to the text.

#include <string>
#include <unordered_map>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

inline constexpr int ringsOpeningFrames = 100;
inline constexpr int ringsCoordsPerRadius = 7;
inline constexpr int ringsDisperseWaypoints = 5;
inline constexpr int ringsRingGradientSteps = 8;

// Disperse and spin alternate; the other phases are passed through once.
enum ringsPhase : int {
  ringsPhaseStart = 0, ringsPhaseDisperse = 1, ringsPhaseSpin = 2, ringsPhaseFinal = 3, ringsPhaseComplete = 4,
};

struct RingsConfig {
  std::vector<Color> RingColors;
  // Fraction of the canvas's shorter side between rings: 0.1 of 25 is 2.5, which rounds to 2.
  double RingGap = 0.1;
  // Durations are counted in Advance calls.
  int SpinDuration = 200;
  double SpinSpeedLow = 0.25;
  double SpinSpeedHigh = 1.0;
  int DisperseDuration = 200;
  int SpinDisperseCycles = 3;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

RingsConfig DefaultRingsConfig();

struct ringsRing {
  int radius = 0;
  Coord origin;
  // The same points in opposite orders; rings with an odd index follow clockwise.
  std::vector<Coord> counterClockwise, clockwise;
  // Also sizes the square in which the ring's characters scatter.
  int ringGap = 0;
  Color ringColor;
  std::vector<Character*> characters;
  // ID of the path each character was on when last scattered, "0" before that; spinRing sends it
  // back there.
  std::unordered_map<const Character*, std::string> lastRingPath;
  double rotationSpeed = 0;
};

class Rings : public Effect {
 public:
  explicit Rings(RingsConfig config);
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const std::vector<ringsRing>& rings() const { return rings_; }
  const std::vector<Character*>& nonRingChars() const { return nonRingChars_; }
  ringsPhase phase() const { return phase_; }

 private:
  ringsRing newRingsRing(Engine& engine, int radius, Coord origin, std::vector<Coord> coords, int gap, Color color);
  base::Status addCharacterToRing(Engine& engine, ringsRing& ring, Character& c, bool clockwise, bool dynamic);
  base::Result<Path*> makeDisperseWaypoints(Engine& engine, const ringsRing& ring, Character& c, Coord origin);
  base::Status startInitialDisperse(Engine& engine);
  base::Status disperseRing(Engine& engine, ringsRing& ring);
  base::Status spinRing(Engine& engine, ringsRing& ring);
  void goHome(Engine& engine);

  // Must stay declared before the countdowns, whose initial values the constructor reads from it.
  RingsConfig config_;
  std::vector<ringsRing> rings_;
  std::vector<Character*> nonRingChars_;
  std::vector<Character*> inputOrder_;
  // Filled before any ring is populated, because addCharacterToRing looks the colours up here.
  std::unordered_map<const Character*, ColorPair> finalColors_;
  ringsPhase phase_ = ringsPhaseStart;
  bool initialDisperseComplete_ = false;
  int spinTimeRemaining_, disperseTimeRemaining_, cyclesRemaining_, openingFramesRemaining_;
  int disperseRound_ = 0;
};

std::unique_ptr<Effect> NewRings(RingsConfig config);

}  // namespace lumorance
