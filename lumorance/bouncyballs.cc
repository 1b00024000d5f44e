/*
 * Turns each input character into a ball that falls to its cell and settles into the character
 * there. Build prepares everything up front: a one-frame ball scene, a settling scene, a start
 * point at or above the top row and a path home, then files the characters by row. Advance moves
 * one row at a time from rowGroups_ into pending_ and lets it out in random handfuls. Build must
 * run first, since Advance only drains what Build left behind.
 */
#include "lumorance/bouncyballs.h"

#include <algorithm>

namespace lumorance {

BouncyBallsConfig DefaultBouncyBallsConfig() {
  BouncyBallsConfig c;
  c.BallColors = {MustParseColor("d1f4a5"), MustParseColor("96e2a4"), MustParseColor("5acda9")};
  c.BallSymbols = {"*", "o", "O", "0", "."};
  c.FinalGradientStops = {MustParseColor("f8ffae"), MustParseColor("43c6ac")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewBouncyBalls(BouncyBallsConfig config) {
  return std::make_unique<BouncyBalls>(std::move(config));
}

base::Status BouncyBalls::Build(Engine& engine) {
  TRY(requireSome("bouncyballs", "BallColors", config_.BallColors.size(), "colour"));
  TRY(requireSome("bouncyballs", "BallSymbols", config_.BallSymbols.size(), "symbol"));
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    Color ballColor = engine.rng.Choice(config_.BallColors);
    const std::string& symbol = engine.rng.Choice(config_.BallSymbols);
    Scene* ball = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 1});
    TRY(ball->AddFrame(symbol, 1, {.Colors = Fg(ballColor)}));
    std::string ballID = ball->ID;

    Scene* settle = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 11});
    std::optional<Gradient> fgGrad, bgGrad;
    // Ten steps between two stops give 11 colours, which is the Frames count above. A side without
    // a final colour gets no ramp.
    if (fin.HasFg) fgGrad = TRY(NewGradient({ballColor, fin.Fg}, {10}, false));
    if (fin.HasBg) bgGrad = TRY(NewGradient({ballColor, fin.Bg}, {10}, false));
    TRY(applyRampOrPlain(settle, c->InputSymbol, 6, fgGrad, bgGrad));
    std::string settleID = settle->ID;

    double u = engine.rng.Uniform(1, 1.5);
    // The column is already the character's own, so the start differs from the target only in row.
    // With Top 24 the start row falls between 24 and 35.
    c->motion.CurrentCoord = {c->InputCoord.Column, int(t.canvas.Top * u)};
    Path* p = TRY(c->motion.NewPath("", {.Speed = config_.MovementSpeed,
                                         .Ease = config_.MovementEasing,
                                         .HasEase = true}));
    TRY(p->NewWaypoint(c->InputCoord, {}, ""));
    std::string pathID = p->ID;
    engine.ActivatePath(*c, pathID);
    engine.ActivateScene(*c, ballID);
    // Landing is the only trigger for the settling scene; without this event the character would
    // stay a ball.
    c->RegisterEvent(PathComplete, PathCaller(pathID), ActivateScene(settleID));
    rowGroups_[c->InputCoord.Row].push_back(c);
  }
  // rowGroups_ has no order of its own, so the rows are sorted here. Rows count upwards, so
  // ascending order releases the bottom one first.
  std::vector<int> rows;
  for (const auto& [row, chars] : rowGroups_) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rowOrder_.assign(rows.begin(), rows.end());
  ballDelay_ = 0;
  return base::Ok();
}

bool BouncyBalls::Advance(Engine& engine) {
  if (rowOrder_.empty() && pending_.empty() && engine.ActiveCount() == 0) return false;
  // A new row is fetched only when pending_ has run out, so no row starts before the one below it
  // is fully released.
  if (pending_.empty() && !rowOrder_.empty()) {
    pending_ = rowGroups_[rowOrder_.front()];
    rowOrder_.pop_front();
  }
  if (!pending_.empty()) {
    // With a BallDelay of 4, a release on call 1 is followed by four calls that only count down,
    // and the next release comes on call 6. The count carries over from one row to the next.
    if (ballDelay_ > 0) {
      ballDelay_--;
    } else {
      int n = int(engine.rng.IntBetween(2, 6));
      for (int i = 0; i < n && !pending_.empty(); i++) {
        size_t at = size_t(engine.rng.IndexBelow(int64_t(pending_.size())));
        Character* c = pending_[at];
        pending_.erase(pending_.begin() + std::ptrdiff_t(at));
        engine.terminal.SetCharacterVisibility(*c, true);
        engine.Activate(*c);
      }
      ballDelay_ = config_.BallDelay;
    }
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
