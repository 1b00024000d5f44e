#pragma once

// Rows of the text scroll up the screen out of order, then the real rows scroll in behind them.

#include <deque>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct OverflowConfig {
  std::vector<Color> OverflowGradientStops;
  int OverflowCyclesLow = 2;
  int OverflowCyclesHigh = 4;
  int OverflowSpeed = 3;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

OverflowConfig DefaultOverflowConfig();

// One row on its way up: copies are recoloured by height, real rows keep their final look.
struct overflowRow {
  std::vector<Character*> characters;
  bool final = false;

  void setup();
  void moveUp();
  void setColor(const ColorPair& colors);
};

class Overflow : public Effect {
 public:
  explicit Overflow(OverflowConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const std::deque<overflowRow>& pendingRows() const { return pendingRows_; }
  const Gradient& overflowGradient() const { return overflowGradient_; }

 private:
  OverflowConfig config_;
  std::deque<overflowRow> pendingRows_;
  std::vector<overflowRow> activeRows_;
  int delay_ = 0;
  Gradient overflowGradient_;
};

std::unique_ptr<Effect> NewOverflow(OverflowConfig config);

}  // namespace lumorance
