/*
 * Gives each input character a fade-in scene while it is hidden, then reveals the characters in
 * shuffled batches. Build must run before Advance: it sets the batch size and fills pending_, and
 * Advance drains that list from the back. Advance updates the engine after each batch and reports
 * the end once the list is empty and no character is active.
 */
#include "lumorance/randomsequence.h"

#include <algorithm>
#include <cmath>

namespace lumorance {

RandomSequenceConfig DefaultRandomSequenceConfig() {
  RandomSequenceConfig c;
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewRandomSequence(RandomSequenceConfig config) {
  return std::make_unique<RandomSequence>(std::move(config));
}

base::Status RandomSequence::Build(Engine& engine) {
  Terminal& t = engine.terminal;
  // A share past the whole text releases it all at once; one that is no number, one a frame.
  const double count = double(t.InputCharacters.size());
  // At the default Speed of 0.007, 1500 characters give 10.5, cut to 10; 100 characters give 0.7,
  // cut to 0, which the next line raises to 1.
  const double share = std::trunc(config_.Speed * count);
  // The share is capped while still a double, because casting an infinite or huge value to int is
  // undefined.
  charactersPerTick_ = share >= 1 ? int(std::min(share, count)) : 1;
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  const int frames = config_.FinalGradientFrames;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    if (c->IsVisible) t.SetCharacterVisibility(*c, false);
    Scene* s = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 8});
    if (fin.HasFg || fin.HasBg) {
      std::optional<Gradient> toFg, toBg;
      if (fin.HasFg) toFg = TRY(NewGradient({randomSequenceBackground, fin.Fg}, {randomSequenceFadeSteps}, false));
      if (fin.HasBg) toBg = TRY(NewGradient({randomSequenceBackground, fin.Bg}, {randomSequenceFadeSteps}, false));
      TRY(applyRampOrPlain(s, c->InputSymbol, frames, toFg, toBg));
    } else {
      Gradient grey = TRY(NewGradient({randomSequenceBackground, DynamicNeutralGrey}, {randomSequenceFadeSteps}, false));
      TRY(s->ApplyGradientToSymbols({c->InputSymbol}, frames, &grey, nullptr));
      TRY(s->AddFrame(c->InputSymbol, frames, {}));
    }
    engine.ActivateScene(*c, s->ID);
    pending_.push_back(c);
  }
  // Advance pops from the back, so this shuffle alone decides the order of appearance.
  engine.rng.Shuffle(pending_);
  return base::Ok();
}

bool RandomSequence::Advance(Engine& engine) {
  // An empty list is not enough to stop: the last batch is still fading while the engine has
  // active characters.
  if (pending_.empty() && engine.ActiveCount() == 0) return false;
  for (int i = 0; i < charactersPerTick_ && !pending_.empty(); i++) {
    Character* c = pending_.back();
    pending_.pop_back();
    engine.terminal.SetCharacterVisibility(*c, true);
    engine.Activate(*c);
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
