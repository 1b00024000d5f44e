#pragma once

// Each character breaks into the binary digits of its code point; the digits travel a stair
// path onto its cell and collapse into it, then a diagonal wipe brings the text to full colour.

#include <deque>
#include <unordered_map>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct BinaryPathConfig {
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Radial;
  std::vector<Color> BinaryColors;
  double MovementSpeed = 1.0;
  double ActiveBinaryGroups = 0.08;
};

BinaryPathConfig DefaultBinaryPathConfig();

struct binaryRepresentation {
  Character* character = nullptr;
  std::vector<Character*> binaryCharacters;
  std::deque<Character*> pendingBinaryCharacters;
  // Where each of binaryCharacters stands, in the terminal's by-field store: asked every frame
  // of every travelling group, they sit side by side there rather than in each digit's record.
  std::vector<const Coord*> binaryCoords;
  Coord inputCoord;
  bool isActive = false;
};

class BinaryPath : public Effect {
 public:
  explicit BinaryPath(BinaryPathConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  int maxActiveGroups() const { return maxActiveGroups_; }
  // Every group in the order built; those not started yet are counted in notStarted_.
  const std::vector<binaryRepresentation*>& pendingReps() const { return pendingReps_; }

 private:
  base::Status buildRepresentation(Engine& engine, Character& c);
  std::vector<Coord> stairPath(Engine& engine, Coord target);
  void startGroups(Engine& engine);
  void stepGroups(Engine& engine);

  enum binaryPathPhase { binaryPathTravel = 0, binaryPathWipe = 1 };
  BinaryPathConfig config_;
  std::deque<binaryRepresentation> reps_;
  std::vector<binaryRepresentation*> pendingReps_;
  // How many of pendingReps_ are not started yet, as a Fenwick tree over their places: a start
  // picks the n-th of those left without moving the list's tail down.
  std::vector<int> notStarted_;
  size_t notStartedCount_ = 0;
  std::vector<binaryRepresentation*> activeReps_;
  int maxActiveGroups_ = 1;
  std::unordered_map<Character*, ColorPair> finalColors_;
  std::deque<std::vector<Character*>> finalWipeChars_;
  binaryPathPhase phase_ = binaryPathTravel;
  bool complete_ = false;
  bool lastFrameProvided_ = false;
};

std::unique_ptr<Effect> NewBinaryPath(BinaryPathConfig config);

}  // namespace lumorance
