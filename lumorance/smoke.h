#pragma once

// Smoke seeps out from one cell across the canvas and colours the text as it passes.

#include <optional>
#include <string>
#include <vector>

#include "lumorance/helpers.h"
#include "lumorance/spanning.h"

namespace lumorance {

struct SmokeConfig {
  Color StartingColor;
  std::vector<std::string> SmokeSymbols;
  std::vector<Color> SmokeGradientStops;
  bool UseWholeCanvas = false;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

SmokeConfig DefaultSmokeConfig();

class Smoke : public Effect {
 public:
  explicit Smoke(SmokeConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  Character* start() const { return fillAlg_ ? fillAlg_->StartingChar : nullptr; }

 private:
  SmokeConfig config_;
  std::optional<BreadthFirst> fillAlg_;
};

std::unique_ptr<Effect> NewSmoke(SmokeConfig config);

}  // namespace lumorance
