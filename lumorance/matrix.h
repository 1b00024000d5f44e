/*
 * Declares the rain effect, its settings and the per-column state it works on. Build fills
 * columns_, which owns the column objects; the pending, active and full lists only point at them
 * and trade columns as the phases move forward. Build must succeed before Advance is called, once
 * per frame.
 */
#pragma once

// Green rain falls down the screen and the text resolves out of it.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct MatrixConfig {
  Color HighlightColor;
  std::vector<Color> RainColorGradient;
  std::vector<std::string> RainSymbols;
  // Idle ticks between steps, so 2 means a step on every third tick; filling columns use a third
  // of these.
  int RainFallDelayLow = 2, RainFallDelayHigh = 15;
  // Calls skipped between releases of columns while raining; the fill phase uses 1 instead.
  int RainColumnDelayLow = 3, RainColumnDelayHigh = 9;
  int RainTime = 15;  // seconds of effect clock; 0 or less rains for ever
  double SymbolSwapChance = 0.005;
  double ColorSwapChance = 0.001;
  // Counts column turns, not frames, since one counter serves the full columns together.
  int ResolveDelay = 3;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  int FinalGradientFrames = 3;
  GradientDirection FinalGradientDirection = Radial;
};

MatrixConfig DefaultMatrixConfig();

class Matrix : public Effect {
 public:
  enum matrixPhase { matrixRain = 0, matrixFill = 1, matrixResolve = 2 };
  enum matrixColumnPhase { columnRain = 0, columnFill = 1 };

  struct matrixRainColumn {
    std::vector<Character*> characters;  // top row first
    std::deque<Character*> pending;      // not yet shown this pass, top first
    std::vector<Character*> visible;     // oldest (highest) first, newest last
    matrixColumnPhase phase = columnRain;
    // Chance per step of moving down a row once the hold is over; set to 1 for active columns when
    // the rain ends.
    double dropChance = 0.08;
    int baseFallDelay = 0, activeFallDelay = 0;
    int length = 0, holdTime = 0;
    bool full = false;  // listed among the full columns

    void setup(Engine& engine, const MatrixConfig& config, matrixColumnPhase p);
    void tick(Engine& engine, const MatrixConfig& config, const std::vector<Color>& rainColors);
    void trim(Engine& engine, const std::vector<Color>& rainColors);
    void drop(Engine& engine);
    void fadeLast(Engine& engine, const std::vector<Color>& rainColors);
    Character* resolveChar(Engine& engine);
  };

  // resolveDelay_ reads config_ and not the moved-from argument, which works because config_ is
  // declared first.
  explicit Matrix(MatrixConfig config) : config_(std::move(config)), resolveDelay_(config_.ResolveDelay) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  matrixPhase phase() const { return phase_; }
  const std::vector<matrixRainColumn*>& activeColumns() const { return activeColumns_; }
  const std::vector<std::unique_ptr<matrixRainColumn>>& columns() const { return columns_; }

 private:
  void advanceRain(Engine& engine);
  void advanceResolve(Engine& engine);

  MatrixConfig config_;
  std::vector<std::unique_ptr<matrixRainColumn>> columns_;
  std::deque<matrixRainColumn*> pendingColumns_;
  // During the fill a column can be in both lists.
  std::vector<matrixRainColumn*> activeColumns_, fullColumns_;
  std::vector<Color> rainColors_;
  int columnDelay_ = 0;
  int resolveDelay_ = 0;
  bool finalFrameShown_ = false, rainComplete_ = false;
  matrixPhase phase_ = matrixRain;
  double rainStart_ = 0;
};

std::unique_ptr<Effect> NewMatrix(MatrixConfig config);

}  // namespace lumorance
