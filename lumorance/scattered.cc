/*
 * Build gives each input character a start position, an eased path home and a colour scene tied to
 * the distance travelled, then activates all three. Advance first holds the picture still for a
 * fixed number of calls, then updates the engine until no character is active. Build must come
 * first, since it fills the active set and sets the hold.
 */
#include "lumorance/scattered.h"

namespace lumorance {

ScatteredConfig DefaultScatteredConfig() {
  ScatteredConfig c;
  c.FinalGradientStops = {MustParseColor("ff9048"), MustParseColor("ab9dff"), MustParseColor("bdffea")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewScattered(ScatteredConfig config) {
  return std::make_unique<Scattered>(std::move(config));
}

base::Status Scattered::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  const Color c0 = fg.gradient.Spectrum.front();
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    // RandomCoord is called only when both sides are at least 2; a 1 by 5 canvas starts everyone
    // at {1, 1}.
    Coord start{1, 1};
    if (cv.Right >= 2 && cv.Top >= 2) start = cv.RandomCoord(engine.rng, false, false);
    c->motion.SetCoordinate(start);
    Path* p = TRY(c->motion.NewPath("", {.Speed = config_.MovementSpeed, .Ease = config_.MovementEasing, .HasEase = true}));
    TRY(p->NewWaypoint(c->InputCoord, {}, ""));
    // Registered before ActivatePath, so that the activation itself already lifts the character to
    // layer 1; landing puts it back on 0.
    c->RegisterEvent(PathActivated, PathCaller(p->ID), SetLayer(1));
    c->RegisterEvent(PathComplete, PathCaller(p->ID), SetLayer(0));
    engine.ActivatePath(*c, p->ID);
    t.SetCharacterVisibility(*c, true);
    Scene* ramp = c->animation.NewScene("", {.Sync = SyncDistance, .UsesInputColors = c->UsesInputColors, .Frames = 10});
    if (dynamic) {
      // With dynamic colours a single frame holds the final colours for the whole way, so there is
      // no ramp from c0.
      TRY(ramp->AddFrame(c->InputSymbol, config_.FinalGradientFrames, {.Colors = fin}));
    } else {
      Gradient g = TRY(NewGradient({c0, fin.Fg}, {10}, false));
      TRY(ramp->ApplyGradientToSymbols({c->InputSymbol}, config_.FinalGradientFrames, &g, nullptr));
    }
    engine.ActivateScene(*c, ramp->ID);
    engine.Activate(*c);
  }
  holdFrames_ = scatteredHoldFrames;
  return base::Ok();
}

bool Scattered::Advance(Engine& engine) {
  // Checked before the hold, so an empty text ends at once instead of waiting 25 calls.
  if (engine.ActiveCount() == 0) return false;
  if (holdFrames_ != 0) {
    holdFrames_--;
  } else {
    engine.Update();
  }
  return true;
}

}  // namespace lumorance
