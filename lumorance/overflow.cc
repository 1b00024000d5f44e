/*
 * Scrolls rows up from below the canvas: shuffled copies of the text's rows first, then the real
 * ones. Build queues them in pendingRows_; Advance releases a random number at a time into
 * activeRows_, lifting the rows already there by one for each release, so a row's height counts
 * the releases since it came in. A row in either list must hold at least one character, because
 * Advance reads the first one's position for the whole row.
 */
#include "lumorance/overflow.h"

namespace lumorance {

OverflowConfig DefaultOverflowConfig() {
  OverflowConfig c;
  c.OverflowGradientStops = {MustParseColor("f2ebc0"), MustParseColor("8dbfb3"), MustParseColor("f2ebc0")};
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewOverflow(OverflowConfig config) {
  return std::make_unique<Overflow>(std::move(config));
}

void overflowRow::setup() {
  // Row 0 lies just below the canvas; the moveUp that follows in Advance brings the row to row 1.
  for (Character* c : characters) c->motion.SetCoordinate({c->InputCoord.Column, 0});
}

void overflowRow::moveUp() {
  for (Character* c : characters) {
    c->motion.SetCoordinate({c->motion.CurrentCoord.Column, c->motion.CurrentCoord.Row + 1});
  }
}

void overflowRow::setColor(const ColorPair& colors) {
  for (Character* c : characters) c->animation.SetAppearance(c->InputSymbol, colors, c->UsesInputColors);
}

base::Status Overflow::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  const Color black = MustParseColor("000000");
  Terminal& t = engine.terminal;
  if (config_.OverflowCyclesHigh > 0) {
    auto rows = t.GetCharactersGrouped({.Input = true}, GroupRowTopToBottom);
    const int64_t cycles = engine.rng.IntBetween(config_.OverflowCyclesLow, config_.OverflowCyclesHigh);
    for (int64_t i = 0; i < cycles; i++) {
      engine.rng.Shuffle(rows);
      for (const auto& row : rows) {
        overflowRow copy;
        for (Character* c : row) {
          Character* dup = t.AddCharacter(c->InputSymbol, c->InputCoord);
          dup->UsesInputColors = true;
          dup->animation.InputColors = c->animation.InputColors;
          copy.characters.push_back(dup);
        }
        if (!copy.characters.empty()) pendingRows_.push_back(std::move(copy));
      }
    }
  }
  // Top row first, because each release lifts the earlier rows: on a canvas 5 rows high with all
  // rows queued, the first real row enters at 1 and the four after it raise it to 5.
  for (auto& row : t.GetCharactersGrouped({.Input = true, .InnerFill = true, .OuterFill = true}, GroupRowTopToBottom)) {
    if (row.empty()) continue;
    for (Character* c : row) {
      c->animation.SetAppearance(c->animation.currentVisual->Symbol, finalColors(engine, *c, fg, black),
                                 c->UsesInputColors);
    }
    pendingRows_.push_back({std::move(row), true});
  }
  delay_ = 0;
  // Three stops make two pairs, so a Top of 24 gives 12 steps each and 25 colours, enough to index
  // by row. The floors of 1 avoid dividing by zero with a single stop and asking for zero steps on
  // a low canvas.
  const int pairs = std::max(1, int(config_.OverflowGradientStops.size()) - 1);
  overflowGradient_ = TRY(NewGradient(config_.OverflowGradientStops, {std::max(1, t.canvas.Top / pairs)}, false));
  return base::Ok();
}

bool Overflow::Advance(Engine& engine) {
  if (pendingRows_.empty()) return false;
  if (delay_ != 0) {
    delay_--;
  } else {
    const int64_t n = engine.rng.IntBetween(1, config_.OverflowSpeed);
    const auto& spectrum = overflowGradient_.Spectrum;
    for (int64_t i = 0; i < n && !pendingRows_.empty(); i++) {
      for (overflowRow& row : activeRows_) {
        row.moveUp();
        if (!row.final) {
          const int line = row.characters.front()->motion.CurrentCoord.Row;
          // Several releases in one call can lift a row past the top before it is erased below, so
          // the index is capped at the last colour.
          row.setColor(Fg(spectrum[size_t(std::min(int(spectrum.size()) - 1, line))]));
        }
      }
      overflowRow row = std::move(pendingRows_.front());
      pendingRows_.pop_front();
      row.setup();
      row.moveUp();
      if (!row.final) row.setColor(Fg(spectrum.front()));
      for (Character* c : row.characters) engine.terminal.SetCharacterVisibility(*c, true);
      activeRows_.push_back(std::move(row));
    }
    delay_ = int(engine.rng.IntBetween(0, 3));
  }
  const int top = engine.terminal.canvas.Top;
  std::erase_if(activeRows_, [&](const overflowRow& r) { return r.characters.front()->motion.CurrentCoord.Row > top; });
  engine.Update();
  return true;
}

}  // namespace lumorance
