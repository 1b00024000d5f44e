/*
 * Rains random symbols down the canvas, then fills its columns and turns the symbols into the
 * text. Build makes the column objects and queues them in random order; Advance runs advanceRain
 * or advanceResolve, then the engine's update. A column goes from the pending list to the active
 * one, is ticked there, and returns to pending once its trail has gone. When the rain time is
 * over, recycled columns fill instead and gather in the full list, which advanceResolve empties
 * character by character.
 */
#include "lumorance/matrix.h"

#include <algorithm>

#include "base/utf8.h"

namespace lumorance {
namespace {

std::vector<std::string> defaultRainSymbols() {
  std::vector<std::string> s = {"2", "5", "9", "8", "Z", "*", ")", ":", ".", "\"", "=", "+", "-", "¦", "|", "_"};
  const std::pair<char32_t, char32_t> kana[] = {{0xFF66, 0xFF66}, {0xFF71, 0xFF71}, {0xFF73, 0xFF77},
                                                {0xFF79, 0xFF80}, {0xFF82, 0xFF83}, {0xFF85, 0xFF88},
                                                {0xFF8A, 0xFF8B}, {0xFF8E, 0xFF95}, {0xFF97, 0xFF98},
                                                {0xFF9C, 0xFF9C}};
  for (auto [lo, hi] : kana) {
    for (char32_t r = lo; r <= hi; r++) s.push_back(base::utf8::Encode(r));
  }
  return s;
}

const Color* foreground(const Character& c) {
  const CharacterVisual* v = c.animation.currentVisual;
  return v && v->Colors.HasFg ? &v->Colors.Fg : nullptr;
}

const std::string& shownSymbol(const Character& c) {
  const CharacterVisual* v = c.animation.currentVisual;
  return v ? v->Symbol : c.InputSymbol;
}

void show(Character& c, const std::string& symbol, const Color* fg) {
  c.animation.SetAppearance(symbol, fg ? Fg(*fg) : ColorPair{}, c.UsesInputColors);
}

}  // namespace

MatrixConfig DefaultMatrixConfig() {
  MatrixConfig c;
  c.HighlightColor = MustParseColor("dbffdb");
  c.RainColorGradient = {MustParseColor("92be92"), MustParseColor("185318")};
  c.RainSymbols = defaultRainSymbols();
  c.FinalGradientStops = {MustParseColor("92be92"), MustParseColor("336b33")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewMatrix(MatrixConfig config) { return std::make_unique<Matrix>(std::move(config)); }

// Resets the column for another pass. A filling column gets a third of the fall delay (2 to 15
// becomes 1 to 5) and its whole height as length; a raining one gets a random length from a tenth
// of its height up, so 8 rows give 1 to 8. dropChance and full keep their values.
void Matrix::matrixRainColumn::setup(Engine& engine, const MatrixConfig& config, matrixColumnPhase p) {
  Terminal& t = engine.terminal;
  pending.clear();
  phase = p;
  for (Character* c : characters) {
    if (c->IsVisible) t.SetCharacterVisibility(*c, false);
    pending.push_back(c);
    // drop moves characters below their home row, so they must be put back before they can fall
    // again.
    c->motion.SetCoordinate(c->InputCoord);
  }
  visible.clear();
  const int n = int(characters.size());
  if (p == columnFill) {
    baseFallDelay = int(engine.rng.IntBetween(std::max(1, config.RainFallDelayLow / 3),
                                              std::max(1, config.RainFallDelayHigh / 3)));
    length = n;
  } else {
    baseFallDelay = int(engine.rng.IntBetween(config.RainFallDelayLow, config.RainFallDelayHigh));
    length = int(engine.rng.IntBetween(std::max(1, int(0.1 * n)), n));
  }
  // Zero lets the first tick after release show a character; without it advanceRain would discard
  // the column for having nothing visible.
  activeFallDelay = 0;
  // Counted in steps, not ticks; a trail shorter than the column gets no hold.
  holdTime = length == n ? int(engine.rng.IntBetween(20, 45)) : 0;
}

// Takes one step every baseFallDelay + 1 ticks, so a delay of 2 steps on ticks 1, 4 and 7. A step
// shows the next pending character or, when none is left, holds and then drains a raining column.
// The random swaps at the end run on every tick, waiting or not.
void Matrix::matrixRainColumn::tick(Engine& engine, const MatrixConfig& config,
                                    const std::vector<Color>& rainColors) {
  Rng& rng = engine.rng;
  auto rainColour = [&]() -> const Color& { return rainColors[size_t(rng.IndexBelow(int64_t(rainColors.size())))]; };
  auto rainSymbol = [&]() -> const std::string& {
    return config.RainSymbols[size_t(rng.IndexBelow(int64_t(config.RainSymbols.size())))];
  };
  if (activeFallDelay > 0) {
    activeFallDelay--;
  } else {
    if (!pending.empty()) {
      Character* next = pending.front();
      pending.pop_front();
      show(*next, rainSymbol(), &config.HighlightColor);
      if (!visible.empty()) show(*visible.back(), shownSymbol(*visible.back()), &rainColour());
      engine.terminal.SetCharacterVisibility(*next, true);
      visible.push_back(next);
    } else if (!visible.empty()) {
      Character* newest = visible.back();
      if (const Color* fg = foreground(*newest); fg && *fg == config.HighlightColor) {
        show(*newest, shownSymbol(*newest), &rainColour());
      }
      if (holdTime > 0) {
        holdTime--;
      } else if (phase == columnRain) {
        if (rng.Float() < dropChance) drop(engine);
        trim(engine, rainColors);
      }
    }
    // With length 3, showing a fourth character hides the top one, so the trail moves down.
    if (int(visible.size()) > length) trim(engine, rainColors);
    activeFallDelay = baseFallDelay;
  }
  for (Character* c : visible) {
    const std::string* symbol = nullptr;
    const Color* colour = nullptr;
    if (rng.Float() < config.SymbolSwapChance) symbol = &rainSymbol();
    if (rng.Float() < config.ColorSwapChance) colour = &rainColour();
    if (!symbol && !colour) continue;
    const Color* fg = foreground(*c);
    const std::string& now = shownSymbol(*c);
    const std::string& nextSymbol = symbol ? *symbol : now;
    const Color* nextFg = colour ? colour : fg;
    // nextFg falls back to fg, so it is null only when fg is null too; a draw that changes nothing
    // skips the show call.
    bool sameColour = (nextFg == nullptr) == (fg == nullptr) && (!fg || *nextFg == *fg);
    if (nextSymbol != now || !sameColour) show(*c, nextSymbol, nextFg);
  }
}

// Hides the oldest character and dims the one that becomes the top, unless that one is alone. The
// empty check matters because drop may just have removed the last character.
void Matrix::matrixRainColumn::trim(Engine& engine, const std::vector<Color>& rainColors) {
  if (visible.empty()) return;
  engine.terminal.SetCharacterVisibility(*visible.front(), false);
  visible.erase(visible.begin());
  if (visible.size() >= 2) fadeLast(engine, rainColors);
}

// Picks among the last three rain colours, or as many as there are, and darkens the pick: 7
// colours leave indexes 4 to 6. visible must not be empty.
void Matrix::matrixRainColumn::fadeLast(Engine& engine, const std::vector<Color>& rainColors) {
  const size_t from = rainColors.size() > 3 ? rainColors.size() - 3 : 0;
  const size_t span = rainColors.size() - from;
  const Color dark = rainColors[from + size_t(engine.rng.IndexBelow(int64_t(span)))];
  const Color dim = AdjustColorBrightness(dark, 0.65);
  show(*visible.front(), shownSymbol(*visible.front()), &dim);
}

// Rows count upwards, so falling lowers the row. A character pushed under the bottom row is hidden
// and removed: with a bottom of 1, one on row 1 goes to 0 and leaves.
void Matrix::matrixRainColumn::drop(Engine& engine) {
  const int bottom = engine.terminal.canvas.Bottom;
  std::erase_if(visible, [&](Character* c) {
    Coord at = c->motion.CurrentCoord;
    at.Row--;
    c->motion.SetCoordinate(at);
    if (at.Row >= bottom) return false;
    engine.terminal.SetCharacterVisibility(*c, false);
    return true;
  });
}

Character* Matrix::matrixRainColumn::resolveChar(Engine& engine) {
  size_t i = size_t(engine.rng.IntBetween(0, int64_t(visible.size()) - 1));
  Character* c = visible[i];
  visible.erase(visible.begin() + std::ptrdiff_t(i));
  return c;
}

base::Status Matrix::Build(Engine& engine) {
  TRY(requireSome("matrix", "RainSymbols", config_.RainSymbols.size(), "symbol"));
  Terminal& t = engine.terminal;
  rainColors_ = TRY(NewGradient(config_.RainColorGradient, {6}, false)).Spectrum;
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    std::optional<Gradient> toFg, toBg;
    if (fin.HasFg) toFg = TRY(NewGradient({config_.HighlightColor, fin.Fg}, {8}, false));
    if (fin.HasBg) toBg = TRY(NewGradient({config_.HighlightColor, fin.Bg}, {8}, false));
    TRY(applyRampOrPlain(c->animation.NewScene("resolve", {.UsesInputColors = c->UsesInputColors}),
                         c->InputSymbol, config_.FinalGradientFrames, toFg, toBg));
  }
  for (auto& group : t.GetCharactersGrouped({.Input = true, .InnerFill = true, .OuterFill = true},
                                            GroupColumnLeftToRight)) {
    auto col = std::make_unique<matrixRainColumn>();
    // The groups come bottom row first; reversing them makes the column fall from the top.
    col->characters.assign(group.rbegin(), group.rend());
    col->dropChance = 0.08;
    col->setup(engine, config_, columnRain);
    pendingColumns_.push_back(col.get());
    columns_.push_back(std::move(col));
  }
  std::vector<matrixRainColumn*> order(pendingColumns_.begin(), pendingColumns_.end());
  engine.rng.Shuffle(order);
  pendingColumns_.assign(order.begin(), order.end());
  rainStart_ = Clock::Wall(engine.clock ? &*engine.clock : nullptr);
  return base::Ok();
}

void Matrix::advanceRain(Engine& engine) {
  if (columnDelay_ > 0) {
    columnDelay_--;
  } else if (phase_ == matrixFill) {
    activeColumns_.insert(activeColumns_.end(), pendingColumns_.begin(), pendingColumns_.end());
    pendingColumns_.clear();
    columnDelay_ = 1;
  } else {
    int n = int(engine.rng.IntBetween(1, 3));
    for (int i = 0; i < n && !pendingColumns_.empty(); i++) {
      activeColumns_.push_back(pendingColumns_.front());
      pendingColumns_.pop_front();
    }
    columnDelay_ = int(engine.rng.IntBetween(config_.RainColumnDelayLow, config_.RainColumnDelayHigh));
  }
  for (matrixRainColumn* col : activeColumns_) {
    col->tick(engine, config_, rainColors_);
    if (!col->pending.empty()) continue;
    if (col->phase == columnFill) {
      // A full column stays active and is ticked again on later calls, so the flag keeps it from
      // being listed twice.
      if (!col->full) {
        col->full = true;
        fullColumns_.push_back(col);
      }
    } else if (col->visible.empty()) {
      col->setup(engine, config_, phase_ == matrixFill ? columnFill : columnRain);
      pendingColumns_.push_back(col);
    }
  }
  std::erase_if(activeColumns_, [](matrixRainColumn* c) { return c->visible.empty(); });
  if (phase_ == matrixFill) {
    bool filled = std::all_of(activeColumns_.begin(), activeColumns_.end(), [](matrixRainColumn* c) {
      return c->phase == columnFill && c->pending.empty();
    });
    if (pendingColumns_.empty() && filled) {
      phase_ = matrixResolve;
      activeColumns_.clear();
    }
  } else if (config_.RainTime > 0 &&
             Clock::Wall(engine.clock ? &*engine.clock : nullptr) - rainStart_ > config_.RainTime) {
    rainComplete_ = true;
    phase_ = matrixFill;
    // Raining columns still finish their fall, then drop and lose a character on every step until
    // they can come back as filling ones.
    for (matrixRainColumn* col : activeColumns_) {
      col->holdTime = 0;
      col->dropChance = 1;
    }
    for (matrixRainColumn* col : pendingColumns_) col->setup(engine, config_, columnFill);
  }
}

void Matrix::advanceResolve(Engine& engine) {
  for (matrixRainColumn* col : fullColumns_) {
    col->tick(engine, config_, rainColors_);
    if (col->visible.empty()) continue;
    // The delay is shared by the columns, not kept for each one: with 16 full columns and a delay
    // of 3, the first call resolves from the 4th, 8th, 12th and 16th.
    if (resolveDelay_ > 0) {
      resolveDelay_--;
      continue;
    }
    int n = int(engine.rng.IntBetween(1, 4));
    for (int i = 0; i < n && !col->visible.empty(); i++) {
      Character* c = col->resolveChar(engine);
      // The rain made these cells visible too, so spaces must be hidden again.
      if (isPlainSpace(*c)) {
        engine.terminal.SetCharacterVisibility(*c, false);
      } else {
        engine.ActivateScene(*c, "resolve");
        engine.Activate(*c);
      }
    }
    resolveDelay_ = config_.ResolveDelay;
  }
  std::erase_if(fullColumns_, [](matrixRainColumn* c) { return c->visible.empty(); });
}

bool Matrix::Advance(Engine& engine) {
  if (phase_ == matrixResolve) {
    advanceResolve(engine);
  } else {
    advanceRain(engine);
  }
  // ActiveCount holds the end back until the resolve scenes have finished; then one further frame
  // is let through before false is returned.
  if (pendingColumns_.empty() && activeColumns_.empty() && fullColumns_.empty() && engine.ActiveCount() == 0 &&
      rainComplete_) {
    if (finalFrameShown_) return false;
    finalFrameShown_ = true;
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
