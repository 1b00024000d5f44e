/*
 * Declares the typing effect and the state it carries between frames. A row moves from
 * pendingRows_ through currentRow_ to processedRows_, and inside a row characters pass from
 * untyped to typed, so trimming touches only what is still to come and lifting only what has been
 * typed.
 */
#pragma once

// Lines are typed out one at a time, and a print head runs back to the margin between them.

#include <deque>
#include <unordered_map>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

inline constexpr Color printHeadColor{0xff, 0xff, 0xff};
inline constexpr Color printFallbackColor{0xff, 0xff, 0xff};

struct PrintConfig {
  // Must be above 0, and PrintSpeed at least 1, or Build returns an error.
  double PrintHeadReturnSpeed = 1.5;
  int PrintSpeed = 2;
  Easing PrintHeadEasing = InOutQuad;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Diagonal;
};

PrintConfig DefaultPrintConfig();

struct printRow {
  std::deque<Character*> untyped;
  std::vector<Character*> typed;

  Character* typeChar();
  void moveUp();
};

class Print : public Effect {
 public:
  explicit Print(PrintConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const std::deque<printRow>& pendingRows() const { return pendingRows_; }
  const printRow& currentRow() const { return currentRow_; }
  Character* typingHead() const { return typingHead_; }

 private:
  base::Result<std::vector<Character*>> prepareRow(Engine& engine, const std::vector<Character*>& row,
                                                   bool dynamic);
  void finishLine(Engine& engine);
  void trimCurrentRow(Engine& engine);
  base::Status startCarriageReturn(Engine& engine, int column);

  PrintConfig config_;
  std::deque<printRow> pendingRows_;
  std::vector<printRow> processedRows_;
  printRow currentRow_;
  // Null until Build adds the head. Advance dereferences it unchecked, so a successful Build must
  // come first.
  Character* typingHead_ = nullptr;
  std::unordered_map<const Character*, ColorPair> finalColors_;
  // True from Build until finishLine finds no more rows. It keeps Advance going on frames with no
  // active character.
  bool typing_ = false;
  // Column of the last character typed, where the head starts its return.
  int lastColumn_ = 0;
  bool headEventHung_ = false;
};

std::unique_ptr<Effect> NewPrint(PrintConfig config);

}  // namespace lumorance
