/*
 * Declares the settings and the Effect subclass for falling rain. State that outlives a single
 * call is held as raw Character pointers, in one flat list and in groups under integer keys, next
 * to a separate queue of integers.
 */
#pragma once

// Characters fall from the top of the screen as raindrops and settle into place.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct RainConfig {
  std::vector<Color> RainColors;
  double MovementSpeedLow = 0.33;
  double MovementSpeedHigh = 0.57;
  std::vector<std::string> RainSymbols;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Diagonal;
  Easing MovementEasing = InQuart;
};

RainConfig DefaultRainConfig();

class Rain : public Effect {
 public:
  explicit Rain(RainConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  RainConfig config_;
  // Borrowed pointers: this class never owns the characters.
  std::vector<Character*> pending_;
  std::deque<int> rowOrder_;
  // A std::map keeps its keys sorted, whereas rowOrder_ can hold any order.
  std::map<int, std::vector<Character*>> rowGroups_;
};

std::unique_ptr<Effect> NewRain(RainConfig config);

}  // namespace lumorance
