/*
 * Declares the settings and the class of the effect. Groups pass from pendingGroups_ to
 * activeGroups_ and leave once their last character is released, with currentGap_ timing the
 * handover.
 */
#pragma once

// Characters slide in from off screen, a row at a time, and settle into place.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

enum SlideGrouping : int { SlideByRow = 0, SlideByColumn = 1, SlideByDiagonal = 2 };
const std::map<std::string, SlideGrouping>& slideGroupingNames();

struct SlideConfig {
  double MovementSpeed = 0.8;
  SlideGrouping Grouping = SlideByRow;
  // Calls of Advance spent waiting before each group starts, the first included; Build rejects
  // negative values.
  int Gap = 2;
  bool ReverseDirection = false;
  // Alternates the entry side from group to group and overrides ReverseDirection.
  bool Merge = false;
  Easing MovementEasing = InOutQuad;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
  int FinalGradientFrames = 6;
};

SlideConfig DefaultSlideConfig();

class Slide : public Effect {
 public:
  explicit Slide(SlideConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  SlideConfig config_;
  // The character pointers come from the terminal given to Build and are not owned here, so that
  // engine must outlive their use.
  std::deque<std::deque<Character*>> pendingGroups_;
  std::vector<std::deque<Character*>> activeGroups_;
  int currentGap_ = 0;
};

std::unique_ptr<Effect> NewSlide(SlideConfig config);

}  // namespace lumorance
