#pragma once

// Groups of characters ride bubbles down the canvas; each bubble pops at its landing row and
// drops its characters into place.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

enum PopCondition : int { PopOnRow = 0, PopOnBottom = 1, PopAnywhere = 2 };
const std::map<std::string, PopCondition>& popConditionNames();

struct BubblesConfig {
  bool Rainbow = false;
  std::vector<Color> BubbleColors;
  Color PopColor;
  double BubbleSpeed = 0.5;
  int BubbleDelay = 20;
  PopCondition popCondition = PopOnRow;
  // Read by no step of the effect; kept so configurations that carry it still load.
  Easing MovementEasing = InOutSine;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Diagonal;
};

BubblesConfig DefaultBubblesConfig();

struct bubble {
  std::vector<Character*> characters;
  int radius = 1;
  Character* anchor = nullptr;
  int lowestRow = 0;
  bool landed = false;
};

class Bubbles : public Effect {
 public:
  explicit Bubbles(BubblesConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const std::deque<bubble>& waiting() const { return waiting_; }

 private:
  base::Result<bubble> makeBubble(Engine& engine, Coord origin, std::vector<Character*> characters);
  void setCharacterCoordinates(Engine& engine, bubble& b);
  void pop(Engine& engine, bubble& b);
  void move(Engine& engine, bubble& b);

  BubblesConfig config_;
  std::deque<bubble> waiting_;
  std::vector<bubble> animating_;
  Gradient rainbow_;
  int stepsSinceLastBubble_ = 0;
};

std::unique_ptr<Effect> NewBubbles(BubblesConfig config);

}  // namespace lumorance
