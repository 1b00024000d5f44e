/*
 * Sends every input character from one shared cell to its own place, a few more each frame. Build
 * gives each character a path, a scene and layer events, starts both on it, then queues it in
 * pending_ and shuffles the queue. Advance takes a random number of characters off the back of the
 * queue, at most volume_, and makes them visible and active. Once the queue is empty it only
 * updates the engine until nothing is active. Build has to run first, since it fills both the
 * queue and the limit.
 */
#include "lumorance/spray.h"

#include <cmath>

namespace lumorance {

SprayConfig DefaultSprayConfig() {
  SprayConfig c;
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewSpray(SprayConfig config) { return std::make_unique<Spray>(std::move(config)); }

// Halves are whole-number divisions. The default covers SprayEast and any value outside the enum:
// with Right 1000 and Top 4 it gives {999, 2}.
Coord sprayOrigin(const Canvas& cv, SprayPosition position) {
  switch (position) {
    case SprayNorth: return {cv.Right / 2, cv.Top};
    case SprayNorthEast: return {cv.Right - 1, cv.Top};
    case SpraySouth: return {cv.Right / 2, cv.Bottom};
    case SpraySouthEast: return {cv.Right - 1, cv.Bottom};
    case SprayWest: return {cv.Left, cv.Top / 2};
    case SprayNorthWest: return {cv.Left, cv.Top};
    case SpraySouthWest: return {cv.Left, cv.Bottom};
    case SprayCenter: return cv.Center;
    default: return {cv.Right - 1, cv.Top / 2};
  }
}

base::Status Spray::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const Coord start = sprayOrigin(t.canvas, config_.SprayPosition);
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    const double speed = engine.rng.Uniform(config_.MovementSpeedLow, config_.MovementSpeedHigh);
    c->motion.SetCoordinate(start);
    Path* p = TRY(c->motion.NewPath("", {.Speed = speed, .Ease = config_.MovementEasing, .HasEase = true}));
    TRY(p->NewWaypoint(c->InputCoord, {}, ""));
    // Both events are registered before ActivatePath below, so that activation already lifts the
    // character to layer 1. It drops back to 0 when it lands.
    c->RegisterEvent(PathActivated, PathCaller(p->ID), SetLayer(1));
    c->RegisterEvent(PathComplete, PathCaller(p->ID), SetLayer(0));
    Scene* s = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 7});
    // Under dynamic handling the colour stays the same for the whole flight. The other branch
    // draws a random start colour, so the two modes use up the random sequence differently for the
    // same seed.
    if (dynamic) {
      for (int i = 0; i < 7; i++) TRY(s->AddFrame(c->InputSymbol, 20, {.Colors = fin}));
    } else {
      const Color from = engine.rng.Choice(fg.gradient.Spectrum);
      Gradient ramp = TRY(NewGradient({from, fin.Fg}, {7}, false));
      TRY(s->ApplyGradientToSymbols({c->InputSymbol}, 20, &ramp, nullptr));
    }
    engine.ActivateScene(*c, s->ID);
    engine.ActivatePath(*c, p->ID);
    pending_.push_back(c);
  }
  engine.rng.Shuffle(pending_);
  // The least is 1, which keeps the range drawn in Advance valid: 1000 characters at 0.005 give 5,
  // while 150 give 0.75 and so 1.
  volume_ = wholeCount(double(pending_.size()) * config_.SprayVolume, 1);
  return base::Ok();
}

bool Spray::Advance(Engine& engine) {
  // Empty input ends here on the first call, as nothing was queued or activated.
  if (pending_.empty()) {
    if (engine.ActiveCount() == 0) return false;
    engine.Update();
    return true;
  }
  // At least one character leaves per call, so the queue always drains. The draw may exceed what
  // is left, hence the second loop condition.
  const int64_t n = engine.rng.IntBetween(1, volume_);
  for (int64_t i = 0; i < n && !pending_.empty(); i++) {
    Character* c = pending_.back();
    pending_.pop_back();
    if (!c->IsVisible) engine.terminal.SetCharacterVisibility(*c, true);
    engine.Activate(*c);
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
