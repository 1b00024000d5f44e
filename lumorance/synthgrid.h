/*
 * Declares an effect whose Build allocates every line and block and whose Advance then moves it
 * one step per call. Build appends to the line and block lists without clearing them, so an object
 * is meant for a single Build. The accessors expose progress without allowing changes.
 */
#pragma once

// A grid draws itself across the screen and fills its cells in block by block.

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

struct SynthGridConfig {
  std::vector<Color> GridGradientStops;
  std::vector<int> GridGradientSteps;
  GradientDirection GridGradientDirection = Diagonal;
  std::vector<Color> TextGradientStops;
  std::vector<int> TextGradientSteps;
  GradientDirection TextGradientDirection = Vertical;
  std::string GridRowSymbol = "─";
  std::string GridColumnSymbol = "│";
  std::vector<std::string> TextGenerationSymbols;
  // A share of all blocks, not a count. It must be above 0; at 1 it holds no block back.
  double MaxActiveBlocks = 0.1;
};

SynthGridConfig DefaultSynthGridConfig();

// The gap between inner grid lines for a canvas dimension: the divisor of the inner span
// (or one less) nearest a fifth of it.
int synthGridEvenGap(int dimension);

class SynthGrid : public Effect {
 public:
  enum synthGridPhase { synthGridExpand = 0, synthGridAddChars = 1, synthGridCollapse = 2, synthGridComplete = 3 };
  enum synthGridDirection { synthGridHorizontal = 0, synthGridVertical = 1 };

  struct synthGridGroup {
    // Index into groupTracker_, fixed before the blocks are shuffled.
    int number = 0;
    std::vector<Character*> characters;
  };
  struct synthGridLine {
    synthGridDirection direction = synthGridHorizontal;
    std::vector<Character*> characters;
    // Each character of the line is in exactly one of the two; characters keeps the full set in
    // drawing order throughout.
    std::deque<Character*> collapsed, extended;
    void extend(Engine& engine);
    void collapse(Engine& engine);
  };

  explicit SynthGrid(SynthGridConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  synthGridPhase phase() const { return phase_; }
  int totalGroupCount() const { return totalGroupCount_; }
  int activeGroups() const { return activeGroups_; }
  const std::vector<synthGridLine>& gridLines() const { return gridLines_; }

 private:
  base::Result<synthGridLine> makeGridLine(Engine& engine, Coord origin, synthGridDirection direction,
                                           const CoordColorMap& mapping, Color fallback);

  SynthGridConfig config_;
  std::deque<synthGridGroup> pendingGroups_;
  std::vector<synthGridLine> gridLines_;
  // For each block number, the characters started whose scenes have not completed; nonzero means
  // busy.
  std::vector<int> groupTracker_;
  std::unordered_map<Character*, ColorPair> finalColors_;
  synthGridPhase phase_ = synthGridExpand;
  // The second value is refreshed at the end of Advance, so the next call works with the last
  // count.
  int totalGroupCount_ = 0, activeGroups_ = 0;
};

std::unique_ptr<Effect> NewSynthGrid(SynthGridConfig config);

}  // namespace lumorance
