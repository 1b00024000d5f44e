/*
 * Builds the grid lines and the text blocks up front, then plays them through phases that only
 * move forward: lines grow, blocks fill in, lines shrink. groupTracker_ links the two halves:
 * Advance raises a block's count for each character it starts, and the callbacks registered in
 * Build lower it as scenes complete. The number of nonzero counts limits how many blocks run at
 * once and holds the lines in place until the text is done.
 */
#include "lumorance/synthgrid.h"

#include <algorithm>
#include <cstdlib>

#include "base/format.h"

namespace lumorance {

SynthGridConfig DefaultSynthGridConfig() {
  SynthGridConfig c;
  c.GridGradientStops = {MustParseColor("CC00CC"), MustParseColor("ffffff")};
  c.GridGradientSteps = {12};
  c.TextGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.TextGradientSteps = {12};
  c.TextGenerationSymbols = {"░", "▒", "▓"};
  return c;
}

std::unique_ptr<Effect> NewSynthGrid(SynthGridConfig config) {
  return std::make_unique<SynthGrid>(std::move(config));
}

// For 80 the inner span is 78 and the target 15. Both 13, which divides 78, and 11, which leaves
// 1, qualify; 13 is nearer and wins.
int synthGridEvenGap(int dimension) {
  const int d = dimension - 2;
  if (d <= 0) return 0;
  const int target = d / 5;
  int best = -1;
  for (int i = d; i >= 5; i--) {
    if (d % i > 1) continue;
    // Going down with a strict comparison, a tie keeps the larger gap.
    if (best < 0 || std::abs(i - target) < std::abs(best - target)) best = i;
  }
  // Dimensions 3 to 6 have an inner span below 5, so the loop finds no candidate.
  return best < 0 ? 4 : best;
}

// Moves up to three characters of a horizontal line per call but one of a vertical line: 80
// columns take 27 calls.
void SynthGrid::synthGridLine::extend(Engine& engine) {
  for (int i = 0; i < (direction == synthGridHorizontal ? 3 : 1) && !collapsed.empty(); i++) {
    Character* c = collapsed.front();
    collapsed.pop_front();
    if (!c->IsVisible) engine.terminal.SetCharacterVisibility(*c, true);
    extended.push_back(c);
  }
}

void SynthGrid::synthGridLine::collapse(Engine& engine) {
  // True only on the first call after the line is fully drawn. Reversing then makes the line
  // withdraw from its far end; later calls find collapsed filled and keep that order.
  if (collapsed.empty()) std::reverse(extended.begin(), extended.end());
  for (int i = 0; i < (direction == synthGridHorizontal ? 3 : 1) && !extended.empty(); i++) {
    Character* c = extended.front();
    extended.pop_front();
    if (c->IsVisible) engine.terminal.SetCharacterVisibility(*c, false);
    collapsed.push_back(c);
  }
}

base::Result<SynthGrid::synthGridLine> SynthGrid::makeGridLine(Engine& engine, Coord origin,
                                                               synthGridDirection direction,
                                                               const CoordColorMap& mapping, Color fallback) {
  const Canvas& cv = engine.terminal.canvas;
  std::vector<Coord> cells;
  if (direction == synthGridHorizontal) {
    for (int col = cv.Left; col <= cv.Right; col++) cells.push_back({col, origin.Row});
  } else {
    // Stops one row short, as the top row belongs to the horizontal border: rows 1 to 24 give 23
    // cells.
    for (int row = cv.Bottom; row <= cv.Top - 1; row++) cells.push_back({origin.Column, row});
  }
  const std::string& symbol = direction == synthGridHorizontal ? config_.GridRowSymbol : config_.GridColumnSymbol;
  synthGridLine line;
  line.direction = direction;
  for (Coord at : cells) {
    // The input coordinate is a placeholder and the real position goes to motion below, so these
    // characters are not picked up when the blocks collect theirs by input coordinate.
    Character* c = engine.terminal.AddCharacter(symbol, {0, 0});
    Scene* s = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 1});
    TRY(s->AddFrame(symbol, 1, {.Colors = Fg(mapping.At(at, fallback))}));
    engine.ActivateScene(*c, s->ID);
    c->Layer = 2;
    c->motion.SetCoordinate(at);
    line.characters.push_back(c);
  }
  line.collapsed.assign(line.characters.begin(), line.characters.end());
  return line;
}

base::Status SynthGrid::Build(Engine& engine) {
  TRY(requireSome("synthgrid", "TextGenerationSymbols", config_.TextGenerationSymbols.size(), "symbol"));
  // Written as a negation so that NaN is refused too. At 0 no block could ever start and Advance
  // would not finish.
  if (!(config_.MaxActiveBlocks > 0)) {
    return base::Err(base::Errorf("synthgrid: MaxActiveBlocks must be above 0, got %v", config_.MaxActiveBlocks));
  }
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  Gradient grid = TRY(NewGradient(config_.GridGradientStops, config_.GridGradientSteps, false));
  CoordColorMap gridMap = TRY(grid.BuildCoordinateColorMapping(1, cv.Top, 1, cv.Right, config_.GridGradientDirection));
  const Color gridFallback = grid.Spectrum.front();
  Gradient text = TRY(NewGradient(config_.TextGradientStops, config_.TextGradientSteps, false));
  CoordColorMap textMap = TRY(text.BuildCoordinateColorMapping(cv.TextBottom, cv.TextTop, cv.TextLeft, cv.TextRight,
                                                                config_.TextGradientDirection));
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    if (dynamic) {
      finalColors_[c] = c->animation.InputColors;
    } else if (c->InputSymbol == " ") {
      finalColors_[c] = ColorPair{};
    } else {
      finalColors_[c] = Fg(textMap.At(c->InputCoord, text.Spectrum.front()));
    }
  }

  auto line = [&](Coord origin, synthGridDirection d) -> base::Status {
    gridLines_.push_back(TRY(makeGridLine(engine, origin, d, gridMap, gridFallback)));
    return base::Ok();
  };
  TRY(line({cv.Left, cv.Bottom}, synthGridHorizontal));
  TRY(line({cv.Left, cv.Top}, synthGridHorizontal));
  TRY(line({cv.Left, cv.Bottom}, synthGridVertical));
  TRY(line({cv.Right, cv.Bottom}, synthGridVertical));
  int rowGap = 0, columnGap = 0;
  // The gap comes from the longer side, with columns spaced about twice as wide as rows. A width
  // of 80 gives 13, so columns are 14 apart and rows 7; 40 by 100 gives 14, so rows are 15 apart
  // and columns 30.
  if (cv.Top > 2 * cv.Right) {
    const int g = synthGridEvenGap(cv.Top);
    rowGap = g + 1;
    columnGap = 2 * (g + 1);
  } else {
    const int g = synthGridEvenGap(cv.Right);
    columnGap = g + 1;
    rowGap = (g + 1) / 2;
  }
  std::vector<int> rows, columns;
  // A width of 2 gives a rowGap of 0; the step of at least 1 keeps the loop moving.
  for (int row = cv.Bottom + rowGap; row < cv.Top; row += std::max(1, rowGap)) {
    // Leaves out a line that would lie directly against the border.
    if (cv.Top - row > 1) {
      rows.push_back(row);
      TRY(line({cv.Left, row}, synthGridHorizontal));
    }
  }
  for (int col = cv.Left + columnGap; col < cv.Right; col += std::max(1, columnGap)) {
    if (cv.Right - col > 1) {
      columns.push_back(col);
      TRY(line({col, cv.Bottom}, synthGridVertical));
    }
  }
  // Block ends are exclusive, so these closing bounds take in the top row and the last column.
  rows.push_back(cv.Top + 1);
  columns.push_back(cv.Right + 1);

  int prevRow = 1;
  for (int r : rows) {
    int prevColumn = 1;
    for (int c : columns) {
      synthGridGroup g;
      // The cells under an inner line belong to the block that starts there, so no cell is in two
      // blocks.
      for (int row = prevRow; row < r; row++) {
        for (int col = prevColumn; col < c; col++) {
          if (Character* ch = t.CharacterAtInputCoord({col, row})) g.characters.push_back(ch);
        }
      }
      if (!g.characters.empty()) {
        // Blocks without characters are skipped before numbering, so the numbers run without holes
        // and index groupTracker_.
        g.number = int(pendingGroups_.size());
        pendingGroups_.push_back(std::move(g));
      }
      prevColumn = c;
    }
    prevRow = r;
  }
  groupTracker_.assign(pendingGroups_.size(), 0);
  const auto& symbols = config_.TextGenerationSymbols;
  for (const synthGridGroup& g : pendingGroups_) {
    for (Character* c : g.characters) {
      const int n = int(engine.rng.IntBetween(15, 30));
      Scene* s = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = n + 1});
      for (int i = 0; i < n; i++) {
        const std::string& sym = symbols[size_t(engine.rng.IndexBelow(int64_t(symbols.size())))];
        const Color& col = text.Spectrum[size_t(engine.rng.IndexBelow(int64_t(text.Spectrum.size())))];
        TRY(s->AddFrame(sym, 2, {.Colors = Fg(col)}));
      }
      // Fill characters have no entry, as only input characters were entered above, and end
      // without colours.
      auto fin = finalColors_.find(c);
      TRY(s->AddFrame(c->InputSymbol, 1, {.Colors = fin == finalColors_.end() ? ColorPair{} : fin->second}));
      engine.ActivateScene(*c, s->ID);
      // Copied because g refers to an element that is moved away below. The callback also holds
      // this, so the effect must stay at its address while scenes run.
      const int number = g.number;
      c->RegisterEvent(SceneComplete, SceneCaller(s->ID),
                       Callback([this, number](Engine&, Character&) { groupTracker_[size_t(number)]--; }));
    }
  }
  std::vector<synthGridGroup> order(std::make_move_iterator(pendingGroups_.begin()),
                                    std::make_move_iterator(pendingGroups_.end()));
  // Each block carries its number along, so the shuffle changes the starting order but not its
  // counter.
  engine.rng.Shuffle(order);
  pendingGroups_.assign(std::make_move_iterator(order.begin()), std::make_move_iterator(order.end()));
  phase_ = synthGridExpand;
  totalGroupCount_ = int(groupTracker_.size());
  // With no block to start, the input characters would otherwise stay hidden.
  if (totalGroupCount_ == 0) {
    for (Character* c : t.InputCharacters) {
      t.SetCharacterVisibility(*c, true);
      engine.Activate(*c);
    }
  }
  activeGroups_ = 0;
  return base::Ok();
}

bool SynthGrid::Advance(Engine& engine) {
  if (pendingGroups_.empty() && engine.ActiveCount() == 0 && phase_ == synthGridComplete) return false;
  switch (phase_) {
    case synthGridExpand:
      if (std::all_of(gridLines_.begin(), gridLines_.end(), [](const synthGridLine& l) { return l.collapsed.empty(); })) {
        phase_ = synthGridAddChars;
      } else {
        for (synthGridLine& l : gridLines_) {
          // Shorter lines finish first and wait; the phase changes on the call after the longest
          // one is complete.
          if (!l.collapsed.empty()) l.extend(engine);
        }
      }
      break;
    case synthGridAddChars:
      // Starts at most one block per call. With 24 blocks at 0.1 the limit is 2.4, so counts of 0,
      // 1 and 2 pass and up to three run together.
      if (!pendingGroups_.empty() && double(activeGroups_) < double(totalGroupCount_) * config_.MaxActiveBlocks) {
        synthGridGroup g = std::move(pendingGroups_.front());
        pendingGroups_.pop_front();
        for (Character* c : g.characters) {
          if (!c->IsVisible) engine.terminal.SetCharacterVisibility(*c, true);
          engine.Activate(*c);
          groupTracker_[size_t(g.number)]++;
        }
      }
      if (pendingGroups_.empty() && engine.ActiveCount() == 0 && activeGroups_ == 0) phase_ = synthGridCollapse;
      break;
    case synthGridCollapse:
      if (std::all_of(gridLines_.begin(), gridLines_.end(), [](const synthGridLine& l) { return l.extended.empty(); })) {
        phase_ = synthGridComplete;
      } else {
        for (synthGridLine& l : gridLines_) {
          if (!l.extended.empty()) l.collapse(engine);
        }
      }
      break;
    case synthGridComplete:
      break;
  }
  engine.Update();
  // Counted after Update, so blocks that finish during it free their places for the next call.
  activeGroups_ = int(std::count_if(groupTracker_.begin(), groupTracker_.end(), [](int n) { return n != 0; }));
  return true;
}

}  // namespace lumorance
