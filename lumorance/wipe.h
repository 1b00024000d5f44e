#pragma once

// A line sweeps across the screen and the text appears behind it.

#include <utility>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct WipeConfig {
  CharacterGroup WipeDirection = GroupDiagonalTopLeftToBottomRight;
  int WipeDelay = 0;
  Easing WipeEase = InOutCirc;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
  int FinalGradientFrames = 3;
};

WipeConfig DefaultWipeConfig();

// The edge's eased progress over the groups: each step uncovers the groups it passes, or covers
// again those an overshooting easing swings back over.
struct wipeEaser {
  std::vector<std::vector<Character*>> sequence;
  Easing ease = Linear;
  int totalSteps = 100;
  int currentStep = 0;
  double easedValue = 0;

  // The groups uncovered and covered again by one step, as index ranges [first, last).
  struct change {
    size_t uncoverFrom = 0, uncoverTo = 0, coverFrom = 0, coverTo = 0;
  };
  change step();
  bool isComplete() const { return currentStep >= totalSteps; }
};

class Wipe : public Effect {
 public:
  explicit Wipe(WipeConfig config) : config_(std::move(config)), wipeDelay_(config_.WipeDelay) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const wipeEaser& easer() const { return easer_; }

 private:
  WipeConfig config_;
  wipeEaser easer_;
  int wipeDelay_ = 0;
};

std::unique_ptr<Effect> NewWipe(WipeConfig config);

}  // namespace lumorance
