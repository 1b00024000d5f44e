/*
 * Build gives every input character its final look, then sends the two parts of the text in from
 * opposite edges, split by column, row or diagonal. The three builders differ only in grouping and
 * origin; sendTo does the placing, the path and the activation. Build then reveals whatever was
 * activated, and Advance updates the engine until nothing is active.
 */
#include "lumorance/slice.h"

#include <deque>

namespace lumorance {

const std::map<std::string, SliceDirection>& sliceDirectionNames() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::map<std::string, SliceDirection> names = {
      {"vertical", SliceVertical}, {"horizontal", SliceHorizontal}, {"diagonal", SliceDiagonal}};
  return names;
}

SliceConfig DefaultSliceConfig() {
  SliceConfig c;
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewSlice(SliceConfig config) { return std::make_unique<Slice>(std::move(config)); }

base::Status Slice::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    c->animation.SetAppearance(c->InputSymbol, finalColors(engine, *c, fg), c->UsesInputColors);
  }
  switch (config_.Direction) {
    case SliceHorizontal: TRY(buildHorizontal(engine, 2 * config_.MovementSpeed)); break;
    case SliceDiagonal: TRY(buildDiagonal(engine, config_.MovementSpeed)); break;
    // Takes SliceVertical and any value outside the enum.
    default: TRY(buildVertical(engine, config_.MovementSpeed)); break;
  }
  // Only characters that sendTo activated are shown, and only after all of them stand at their
  // origins.
  std::vector<Character*> active = engine.ActiveCharacters();
  for (Character* c : active) t.SetCharacterVisibility(*c, true);
  return base::Ok();
}

// Places the character at origin before its path is activated, so that the move starts there and
// ends at InputCoord.
base::Status Slice::sendTo(Engine& engine, Character& c, Coord origin, double speed) {
  c.motion.SetCoordinate(origin);
  Path* p = TRY(c.motion.NewPath("input_path", {.Speed = speed, .Ease = config_.MovementEasing, .HasEase = true}));
  TRY(p->NewWaypoint(c.InputCoord, {}, ""));
  engine.ActivatePath(c, "input_path");
  engine.Activate(c);
  return base::Ok();
}

base::Status Slice::buildVertical(Engine& engine, double speed) {
  const Canvas& cv = engine.terminal.canvas;
  auto rows = engine.terminal.GetCharactersGrouped({.Input = true}, GroupRowBottomToTop);
  const size_t n = rows.size();
  // The left part goes through the rows from the bottom and the right part from the top: with five
  // rows, i = 0 takes the left of row 0 and the right of row 4. The column tests exclude each
  // other, so no character is sent twice.
  for (size_t i = 0; i < n; i++) {
    for (Character* c : rows[i]) {
      if (c->InputCoord.Column <= cv.TextCenterColumn) TRY(sendTo(engine, *c, {c->InputCoord.Column, cv.Top + 1}, speed));
    }
    for (Character* c : rows[n - 1 - i]) {
      if (c->InputCoord.Column > cv.TextCenterColumn) TRY(sendTo(engine, *c, {c->InputCoord.Column, cv.Bottom - 1}, speed));
    }
  }
  return base::Ok();
}

base::Status Slice::buildHorizontal(Engine& engine, double speed) {
  const Canvas& cv = engine.terminal.canvas;
  std::vector<std::vector<Character*>> columns;
  for (auto& col : engine.terminal.GetCharactersGrouped({.Input = true, .InnerFill = true, .OuterFill = true},
                                                        GroupColumnRightToLeft)) {
    // Fill characters are fetched too, but only those inside the text area stay. Dropping empty
    // columns keeps n to the text's own columns, so that i and n - 1 - i mirror each other within
    // the text.
    std::erase_if(col, [&](Character* c) { return !cv.CoordIsInText(c->InputCoord); });
    if (!col.empty()) columns.push_back(std::move(col));
  }
  const size_t n = columns.size();
  const int middle = cv.TextCenterRow;
  for (size_t i = 0; i < n; i++) {
    for (Character* c : columns[i]) {
      // The middle row belongs to the lower part, which enters from the left.
      if (c->InputCoord.Row <= middle) TRY(sendTo(engine, *c, {cv.Left - 1, c->InputCoord.Row}, speed));
    }
    for (Character* c : columns[n - 1 - i]) {
      if (c->InputCoord.Row > middle) TRY(sendTo(engine, *c, {cv.Right + 1, c->InputCoord.Row}, speed));
    }
  }
  return base::Ok();
}

base::Status Slice::buildDiagonal(Engine& engine, double speed) {
  const Canvas& cv = engine.terminal.canvas;
  auto diagonals = engine.terminal.GetCharactersGrouped({.Input = true}, GroupDiagonalBottomLeftToTopRight);
  // Rounds down, so the middle one of five diagonals goes to the upper part.
  const size_t half = diagonals.size() / 2;
  std::deque<std::vector<Character*>> lower(diagonals.begin(), diagonals.begin() + std::ptrdiff_t(half));
  std::deque<std::vector<Character*>> upper(diagonals.begin() + std::ptrdiff_t(half), diagonals.end());
  // Takes one diagonal from each part in turn until both run out: with two lower and three upper,
  // the last round sends an upper one alone.
  while (!lower.empty() || !upper.empty()) {
    if (!lower.empty()) {
      const auto& g = lower.front();
      // The whole diagonal starts in a single column, that of its first character here and of its
      // last in the upper part, and fans out on the way.
      const int column = g.front()->InputCoord.Column;
      for (Character* c : g) TRY(sendTo(engine, *c, {column, cv.Bottom - 1}, speed));
      // g refers into the deque, so the group is removed only after its last use.
      lower.pop_front();
    }
    if (!upper.empty()) {
      const auto& g = upper.front();
      const int column = g.back()->InputCoord.Column;
      for (Character* c : g) TRY(sendTo(engine, *c, {column, cv.Top + 1}, speed));
      upper.pop_front();
    }
  }
  return base::Ok();
}

bool Slice::Advance(Engine& engine) {
  // Tested before the update, so the call that lands the last character still returns true and the
  // next one ends the effect.
  if (engine.ActiveCount() == 0) return false;
  engine.Update();
  return true;
}

}  // namespace lumorance
