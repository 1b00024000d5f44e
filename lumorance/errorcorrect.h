/*
 * Declares the effect and its settings. Build fills the queue of pairs and Advance empties it from
 * the front, so Build must come first.
 */
#pragma once

// The text stands in its final colours except for pairs of characters in each other's places;
// one pair after the other blinks, flies home as blocks and settles.

#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct ErrorCorrectConfig {
  // Pairs as a share of the character count. A pair uses two characters, so 0.5 already swaps all
  // of an even-sized text.
  double ErrorPairs = 0.1;
  int SwapDelay = 6;
  Color ErrorColor;
  Color CorrectColor;
  double MovementSpeed = 0.9;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

ErrorCorrectConfig DefaultErrorCorrectConfig();

class ErrorCorrect : public Effect {
 public:
  explicit ErrorCorrect(ErrorCorrectConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  // The pairs still waiting to start; a pair leaves when its blinking begins, not when it is home.
  const std::deque<std::pair<Character*, Character*>>& swapped() const { return swapped_; }

 private:
  Character* takeCharacter(Engine& engine, std::vector<Character*>& pool);
  base::Status transpose(Character& c, const Character& other);
  void layGhost(Engine& engine, Character& c);
  base::Status configureSwappedCharacter(Engine& engine, Character& c, const Gradient& correcting);
  base::Result<Scene*> buildSettleScene(Character& c, const ColorPair& fin);
  void carryMisplacedOverBackgrounds(Engine& engine);

  ErrorCorrectConfig config_;
  std::deque<std::pair<Character*, Character*>> swapped_;
  // Both members of each pair, kept apart from swapped_ because they are still away from home
  // after their pair has left that queue.
  std::vector<Character*> misplaced_;
  // Zero at first, so the first Advance starts a pair at once.
  int swapDelay_ = 0;
  std::unordered_map<Character*, ColorPair> finalColors_;
  bool dynamic_ = false;
};

std::unique_ptr<Effect> NewErrorCorrect(ErrorCorrectConfig config);

}  // namespace lumorance
