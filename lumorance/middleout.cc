/*
 * Sends the characters from the centre of the canvas to a middle line and from there home. Build
 * gives each input character two paths and a colour scene, and starts the first path. Advance runs
 * the engine until that leg is over, then starts the second path together with the scene; phase_
 * makes this switch happen once.
 */
#include "lumorance/middleout.h"

namespace lumorance {

// The map is made on first use and never destroyed, so the reference stays valid even during
// program exit.
const std::map<std::string, ExpandDirection>& expandDirectionNames() {
  static const auto* names = new std::map<std::string, ExpandDirection>{
      {"vertical", ExpandVertical}, {"horizontal", ExpandHorizontal}};
  return *names;
}

MiddleoutConfig DefaultMiddleoutConfig() {
  MiddleoutConfig c;
  c.StartingColor = MustParseColor("ffffff");
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewMiddleout(MiddleoutConfig config) {
  return std::make_unique<Middleout>(std::move(config));
}

base::Status Middleout::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    c->motion.CurrentCoord = cv.Center;
    Path* first = TRY(c->motion.NewPath("", {.Speed = config_.CenterMovementSpeed,
                                             .Ease = config_.CenterEasing,
                                             .HasEase = true}));
    // One coordinate comes from home and the other from the centre: with the centre at (10,5) and
    // home at (3,8), vertical goes through (3,5) and horizontal through (10,8).
    Coord mid = config_.expandDirection == ExpandHorizontal ? Coord{cv.CenterColumn, c->InputCoord.Row}
                                                             : Coord{c->InputCoord.Column, cv.CenterRow};
    TRY(first->NewWaypoint(mid, {}, ""));
    std::string firstID = first->ID;
    Path* full = TRY(c->motion.NewPath("full", {.Speed = config_.FullMovementSpeed,
                                                .Ease = config_.FullEasing,
                                                .HasEase = true}));
    TRY(full->NewWaypoint(c->InputCoord, {}, "full"));
    Scene* s = c->animation.NewScene("full", {.UsesInputColors = c->UsesInputColors, .Frames = 11});
    std::optional<Gradient> fgGrad, bgGrad;
    if (fin.HasFg) fgGrad = TRY(NewGradient({config_.StartingColor, fin.Fg}, {10}, false));
    // Both stops are the same colour, so the background holds still while the foreground fades.
    if (fin.HasBg) bgGrad = TRY(NewGradient({fin.Bg, fin.Bg}, {1}, false));
    if (fgGrad || bgGrad) {
      TRY(s->ApplyGradientToSymbols({c->InputSymbol}, 6, fgGrad ? &*fgGrad : nullptr,
                                    bgGrad ? &*bgGrad : nullptr));
    } else {
      TRY(s->AddFrame(c->InputSymbol, 6, {}));
    }
    engine.ActivatePath(*c, firstID);
    ColorPair start = Fg(config_.StartingColor);
    if (fin.HasBg) {
      start.Bg = fin.Bg;
      start.HasBg = true;
    }
    c->animation.SetAppearance(c->InputSymbol, start, c->UsesInputColors);
    t.SetCharacterVisibility(*c, true);
    engine.Activate(*c);
  }
  return base::Ok();
}

bool Middleout::Advance(Engine& engine) {
  // This must come before the end check below, since nothing is active at the end of the first leg
  // either. With no input characters the switch still happens and the same call returns false.
  if (phase_ == middleoutPhaseCenter && engine.ActiveCount() == 0) {
    phase_ = middleoutPhaseFull;
    for (Character* c : engine.terminal.GetCharacters(engine.rng, {.Input = true},
                                                      SortTopToBottomLeftToRight)) {
      engine.Activate(*c);
    }
    const auto& active = engine.ActiveCharacters();
    // Starting paths and scenes works on the engine, so the loop walks a copy and not the engine's
    // own collection.
    copy_.assign(active.begin(), active.end());
    for (Character* c : copy_) {
      engine.ActivatePath(*c, "full");
      engine.ActivateScene(*c, "full");
    }
  }
  if (engine.ActiveCount() == 0) return false;
  engine.Update();
  return true;
}

}  // namespace lumorance
