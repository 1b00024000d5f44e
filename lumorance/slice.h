/*
 * Declares the settings and the class of an effect with a vertical, a horizontal and a diagonal
 * form, with one private builder for each. The builders and sendTo return a Status, so a failure
 * while preparing a single character can be passed up through Build to its caller.
 */
#pragma once

// The screen is cut in two and the halves slide in from opposite edges.

#include <map>
#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

enum SliceDirection : int { SliceVertical = 0, SliceHorizontal = 1, SliceDiagonal = 2 };
const std::map<std::string, SliceDirection>& sliceDirectionNames();

struct SliceConfig {
  SliceDirection Direction = SliceVertical;
  double MovementSpeed = 0.25;
  Easing MovementEasing = InOutExpo;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Diagonal;
};

SliceConfig DefaultSliceConfig();

class Slice : public Effect {
 public:
  // The config is taken by value and moved in, so later changes to the caller's copy do not reach
  // the effect.
  explicit Slice(SliceConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

 private:
  base::Status sendTo(Engine& engine, Character& c, Coord origin, double speed);
  base::Status buildVertical(Engine& engine, double speed);
  base::Status buildHorizontal(Engine& engine, double speed);
  base::Status buildDiagonal(Engine& engine, double speed);

  SliceConfig config_;
};

std::unique_ptr<Effect> NewSlice(SliceConfig config);

}  // namespace lumorance
