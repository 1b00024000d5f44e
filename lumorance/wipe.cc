/*
 * Uncovers the text group by group behind an eased edge, and covers groups again when the easing
 * swings back. Build groups the characters and gives each a scene named wipe; Advance waits out
 * the delay, takes one easing step, and starts or hides the groups the edge has crossed. The
 * engine is updated during the delay too, so running scenes play on.
 */
#include "lumorance/wipe.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lumorance {

WipeConfig DefaultWipeConfig() {
  WipeConfig c;
  c.FinalGradientStops = {MustParseColor("833ab4"), MustParseColor("fd1d1d"), MustParseColor("fcb045")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewWipe(WipeConfig config) { return std::make_unique<Wipe>(std::move(config)); }

wipeEaser::change wipeEaser::step() {
  const double previous = easedValue;
  if (currentStep < totalSteps) {
    currentStep++;
    // Clamping keeps the edge inside the sequence when an easing overshoots.
    easedValue = std::clamp(Ease(ease, double(currentStep) / double(totalSteps)), 0.0, 1.0);
  }
  change c;
  const double n = double(sequence.size());
  // Truncation uncovers a group only once the edge has passed all of it: with 10 groups, going
  // from 0.25 to 0.48 gives 2 and 4, so groups 2 and 3 are uncovered.
  const size_t a = size_t(std::trunc(n * previous)), b = size_t(std::trunc(n * easedValue));
  if (a < b) c.uncoverFrom = a, c.uncoverTo = b;
  if (b < a) c.coverFrom = b, c.coverTo = a;
  return c;
}

base::Status Wipe::Build(Engine& engine) {
  Terminal& t = engine.terminal;
  easer_.sequence = t.GetCharactersGrouped({.Input = true}, config_.WipeDirection);
  easer_.ease = config_.WipeEase;
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  // The default steps of 12 give 13 frames, as many as a ramp between two colours has.
  const int frames = 1 + std::accumulate(config_.FinalGradientSteps.begin(), config_.FinalGradientSteps.end(), 0);
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    Scene* s = c->animation.NewScene("wipe", {.UsesInputColors = c->UsesInputColors});
    if (dynamic) {
      for (int i = 0; i < frames; i++) TRY(s->AddFrame(c->InputSymbol, config_.FinalGradientFrames, {.Colors = fin}));
    } else {
      Gradient in = TRY(NewGradient({fg.gradient.Spectrum.front(), fin.Fg}, config_.FinalGradientSteps, false));
      TRY(s->ApplyGradientToSymbols({c->InputSymbol}, config_.FinalGradientFrames, &in, nullptr));
    }
  }
  return base::Ok();
}

bool Wipe::Advance(Engine& engine) {
  // Both tests are needed: characters play on after the last step, and the edge may have steps
  // left while no character is active.
  if (engine.ActiveCount() == 0 && easer_.isComplete()) return false;
  Terminal& t = engine.terminal;
  if (wipeDelay_ > 0) {
    wipeDelay_--;
  } else {
    wipeEaser::change ch = easer_.step();
    for (size_t g = ch.uncoverFrom; g < ch.uncoverTo; g++) {
      for (Character* c : easer_.sequence[g]) {
        engine.ActivateScene(*c, "wipe");
        t.SetCharacterVisibility(*c, true);
        engine.Activate(*c);
      }
    }
    for (size_t g = ch.coverFrom; g < ch.coverTo; g++) {
      for (Character* c : easer_.sequence[g]) {
        engine.DeactivateScene(*c, "");
        // Reset so that a group uncovered again plays its scene from the start.
        if (Scene* s = c->animation.GetScene("wipe")) s->reset();
        t.SetCharacterVisibility(*c, false);
      }
    }
    // With a delay of 2 every third call is a step, so 100 steps take 300 calls.
    wipeDelay_ = config_.WipeDelay;
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
