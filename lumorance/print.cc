/*
 * Types the canvas row by row on its bottom line and scrolls finished rows upward. Build prepares
 * a queue of rows whose characters all start on row 1, and Advance types from the current row
 * while the print head is at rest. When that row runs out, finishLine lifts the finished rows,
 * loads the next one and sends the head back. A row reaches its own height only through the lifts
 * made for the rows after it, so rows with nothing to type must still be counted.
 */
#include "lumorance/print.h"

#include <algorithm>

#include "base/format.h"

namespace lumorance {
namespace {

const std::vector<std::string> kPrintShades = {"█", "▓", "▒", "░"};

// Takes any container, since typed is a vector and untyped a deque.
bool hasNonFill(const auto& chars) {
  return std::any_of(chars.begin(), chars.end(), [](const Character* c) { return !c->IsFill; });
}

}  // namespace

PrintConfig DefaultPrintConfig() {
  PrintConfig c;
  c.FinalGradientStops = {MustParseColor("02b8bd"), MustParseColor("c1f0e3"), MustParseColor("00ffa0")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewPrint(PrintConfig config) { return std::make_unique<Print>(std::move(config)); }

Character* printRow::typeChar() {
  if (untyped.empty()) return nullptr;
  Character* c = untyped.front();
  untyped.pop_front();
  typed.push_back(c);
  return c;
}

// Lifts typed characters only. With three rows, the top one is typed on row 1 and lifted twice,
// ending on row 3.
void printRow::moveUp() {
  for (Character* c : typed) c->motion.SetCoordinate({c->motion.CurrentCoord.Column, c->motion.CurrentCoord.Row + 1});
}

base::Status Print::Build(Engine& engine) {
  // Both speeds are checked before the head is added, so a refused build adds no character to the
  // terminal.
  if (config_.PrintHeadReturnSpeed <= 0) {
    return base::Err(base::Errorf("print: the head return speed must be above 0, got %v", config_.PrintHeadReturnSpeed));
  }
  if (config_.PrintSpeed <= 0) {
    return base::Err(base::Errorf("print: the print speed must be at least 1, got %d", config_.PrintSpeed));
  }
  Terminal& t = engine.terminal;
  typingHead_ = t.AddCharacter("█", {1, 1});
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  const CharacterFilter all{.Input = true, .InnerFill = true, .OuterFill = true};
  // Uses the same filter as the rows below, so prepareRow finds a colour for each character it
  // looks up. A missing key would silently insert an empty pair.
  for (Character* c : t.GetCharacters(engine.rng, all, SortTopToBottomLeftToRight)) {
    finalColors_[c] = finalColors(engine, *c, fg, printFallbackColor);
  }
  for (const auto& row : t.GetCharactersGrouped(all, GroupRowTopToBottom)) {
    std::vector<Character*> chars = TRY(prepareRow(engine, row, dynamic));
    pendingRows_.push_back({{chars.begin(), chars.end()}, {}});
  }
  if (pendingRows_.empty()) return base::Err(base::Errorf("print: the canvas has no characters to type"));
  currentRow_ = std::move(pendingRows_.front());
  pendingRows_.pop_front();
  typing_ = true;
  lastColumn_ = 0;
  return base::Ok();
}

base::Result<std::vector<Character*>> Print::prepareRow(Engine& engine, const std::vector<Character*>& row,
                                                        bool dynamic) {
  std::vector<Character*> kept;
  // An empty row also counts as blank, because none_of is true for no elements. In dynamic mode a
  // space with a background colour is something to type.
  const bool blank = std::none_of(row.begin(), row.end(), [&](const Character* c) {
    return c->InputSymbol != " " || (dynamic && c->animation.InputColors.HasBg);
  });
  if (blank) {
    // A blank row is typed as its first cell, so the head still returns for it.
    if (!row.empty()) kept.push_back(row.front());
  } else {
    // Cells right of the last non-fill character are dropped. If the row's marks are all fill,
    // right stays 0 and nothing is kept.
    int right = 0;
    for (const Character* c : row) {
      if (!c->IsFill) right = std::max(right, c->InputCoord.Column);
    }
    for (Character* c : row) {
      if (c->InputCoord.Column <= right) kept.push_back(c);
    }
  }
  std::vector<std::string> symbols = kPrintShades;
  for (Character* c : kept) {
    c->motion.SetCoordinate({c->InputCoord.Column, 1});
    Scene* s = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 6});
    const ColorPair& fin = finalColors_[c];
    // Cuts the shared list back to the four shades, dropping the symbol added for the previous
    // character.
    symbols.resize(kPrintShades.size());
    if (!dynamic || fin.HasFg || fin.HasBg) {
      symbols.push_back(c->InputSymbol);
      std::optional<Gradient> toFg, toBg;
      // Five steps give six colours for five symbols, so the scene has six frames of duration 3,
      // the first shade appearing twice.
      if (!dynamic || fin.HasFg) toFg = TRY(NewGradient({printHeadColor, fin.Fg}, {5}, false));
      if (dynamic && fin.HasBg) toBg = TRY(NewGradient({printHeadColor, fin.Bg}, {5}, false));
      TRY(s->ApplyGradientToSymbols(symbols, 3, toFg ? &*toFg : nullptr, toBg ? &*toBg : nullptr));
    } else {
      // With no colour to fade to, five frames in the head colour cover the shades, and an
      // uncoloured sixth shows the symbol.
      Gradient head = TRY(NewGradient({printHeadColor, printHeadColor}, {4}, false));
      TRY(s->ApplyGradientToSymbols(symbols, 3, &head, nullptr));
      TRY(s->AddFrame(c->InputSymbol, 3, {}));
    }
    engine.ActivateScene(*c, s->ID);
  }
  return kept;
}

bool Print::Advance(Engine& engine) {
  if (engine.ActiveCount() == 0 && !typing_) return false;
  // Typing waits while the head is travelling, so the next row starts only after its return.
  if (!typingHead_->motion.hasActivePath) {
    if (!currentRow_.untyped.empty()) {
      // Build has refused speeds below 1, so the cast cannot turn a negative value into a huge
      // one.
      const size_t n = std::min(size_t(config_.PrintSpeed), currentRow_.untyped.size());
      for (size_t i = 0; i < n; i++) {
        Character* c = currentRow_.typeChar();
        if (!c) break;
        engine.terminal.SetCharacterVisibility(*c, true);
        engine.Activate(*c);
        lastColumn_ = c->InputCoord.Column;
      }
    } else {
      finishLine(engine);
    }
  }
  engine.Update();
  return true;
}

void Print::finishLine(Engine& engine) {
  // Stored before the lift below, so the row just typed scrolls with the others. After the last
  // row no lift follows, and it stays on row 1.
  processedRows_.push_back(std::move(currentRow_));
  currentRow_ = {};
  for (;;) {
    if (pendingRows_.empty()) {
      typing_ = false;
      return;
    }
    for (printRow& r : processedRows_) r.moveUp();
    currentRow_ = std::move(pendingRows_.front());
    pendingRows_.pop_front();
    trimCurrentRow(engine);
    if (!currentRow_.untyped.empty()) break;
    // Nothing left to type on this line (its only marks are fill): it still takes its line.
    processedRows_.push_back(std::move(currentRow_));
    currentRow_ = {};
  }
  Terminal& t = engine.terminal;
  typingHead_->motion.SetCoordinate({lastColumn_, 1});
  t.SetCharacterVisibility(*typingHead_, true);
  // On failure the head is hidden again. The next row is already loaded by then.
  if (!startCarriageReturn(engine, currentRow_.untyped.front()->InputCoord.Column)) {
    t.SetCharacterVisibility(*typingHead_, false);
    return;
  }
  // Registered once, since every return uses the same path ID and a further registration would add
  // another callback.
  if (!headEventHung_) {
    headEventHung_ = true;
    typingHead_->RegisterEvent(PathComplete, PathCaller("carriage_return_path"), Callback([](Engine& e, Character& c) {
      if (c.IsVisible) e.terminal.SetCharacterVisibility(c, false);
    }));
  }
  engine.Activate(*typingHead_);
}

void Print::trimCurrentRow(Engine& engine) {
  // Leading fill is skipped only between two rows that both hold real marks. finishLine has just
  // stored a row, so back() is valid.
  if (!hasNonFill(processedRows_.back().typed)) return;
  if (!hasNonFill(currentRow_.untyped)) return;
  // Starts one past the text. If the row's marks all lie beyond TextRight, the range is empty and
  // the whole row is removed.
  int left = engine.terminal.canvas.TextRight + 1;
  for (const Character* c : currentRow_.untyped) {
    if (!c->IsFill) left = std::min(left, c->InputCoord.Column);
  }
  const int right = engine.terminal.canvas.TextRight;
  std::erase_if(currentRow_.untyped, [&](const Character* c) {
    return c->InputCoord.Column < left || c->InputCoord.Column > right;
  });
}

base::Status Print::startCarriageReturn(Engine& engine, int column) {
  // The old route goes first, because each return builds a new path under the same ID.
  typingHead_->motion.ClearPaths();
  Path* p = TRY(typingHead_->motion.NewPath("carriage_return_path",
                                            {.Speed = config_.PrintHeadReturnSpeed, .Ease = config_.PrintHeadEasing, .HasEase = true}));
  TRY(p->NewWaypoint({column, 1}, {}, ""));
  engine.ActivatePath(*typingHead_, p->ID);
  return base::Ok();
}

}  // namespace lumorance
