/*
 * Stacks all input characters on the canvas centre and sends each along an eased path to its own
 * cell while its colour ramps up from the gradient's first. Build activates everything, so Advance
 * has nothing to schedule and just updates until no character is active.
 */
#include "lumorance/expand.h"

namespace lumorance {

ExpandConfig DefaultExpandConfig() {
  ExpandConfig c;
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewExpand(ExpandConfig config) { return std::make_unique<Expand>(std::move(config)); }

base::Status Expand::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Color start = fg.gradient.Spectrum.front();
  Terminal& t = engine.terminal;
  bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    c->motion.CurrentCoord = t.canvas.Center;
    Path* p = TRY(c->motion.NewPath("", {.Speed = config_.MovementSpeed,
                                         .Ease = config_.ExpandEasing,
                                         .HasEase = true}));
    TRY(p->NewWaypoint(c->InputCoord, {}, ""));
    std::string pathID = p->ID;
    // Both events must be registered before ActivatePath below: that call raises the first one,
    // which puts the character on layer 1 while still in Build.
    c->RegisterEvent(PathActivated, PathCaller(pathID), SetLayer(1));
    c->RegisterEvent(PathComplete, PathCaller(pathID), SetLayer(0));
    t.SetCharacterVisibility(*c, true);
    engine.Activate(*c);
    engine.ActivatePath(*c, pathID);

    Scene* s = c->animation.NewScene("", {.Sync = SyncDistance, .UsesInputColors = c->UsesInputColors});
    // Under dynamic handling a character may lack a foreground or a background, so each ramp is
    // made only for a colour that exists, and an empty optional stands for a missing one.
    if (dynamic) {
      std::optional<Gradient> fgGrad, bgGrad;
      if (fin.HasFg) fgGrad = TRY(NewGradient({start, fin.Fg}, {10}, false));
      if (fin.HasBg) bgGrad = TRY(NewGradient({start, fin.Bg}, {10}, false));
      TRY(applyRampOrPlain(s, c->InputSymbol, 1, fgGrad, bgGrad));
    } else {
      Gradient ramp = TRY(NewGradient({start, fin.Fg}, {10}, false));
      TRY(s->ApplyGradientToSymbols({c->InputSymbol}, 5, &ramp, nullptr));
    }
    engine.ActivateScene(*c, s->ID);
  }
  return base::Ok();
}

bool Expand::Advance(Engine& engine) {
  // Empty text activates nothing, so the first call already returns false.
  if (engine.ActiveCount() == 0) return false;
  engine.Update();
  return true;
}

}  // namespace lumorance
