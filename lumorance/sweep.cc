/*
 * Prepares two scenes for each character and two lists of character groups, then plays the lists
 * one after the other through a single easer. Build must succeed before Advance is called, since
 * it fills the easer and creates the scenes that Advance starts by name. The easer decides how
 * many groups a call releases, and firstPhase_ decides which of the two scenes they get.
 */
#include "lumorance/sweep.h"

#include <algorithm>
#include <cmath>

namespace lumorance {

const std::vector<Color>& sweepShadesOfGray() {
  static const std::vector<Color> shades = {MustParseColor("A0A0A0"), MustParseColor("808080"), MustParseColor("404040"),
                                            MustParseColor("202020"), MustParseColor("101010")};
  return shades;
}

SweepConfig DefaultSweepConfig() {
  SweepConfig c;
  c.SweepSymbols = {"█", "▓", "▒", "░"};
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("ffffff")};
  c.FinalGradientSteps = {8};
  return c;
}

std::unique_ptr<Effect> NewSweep(SweepConfig config) { return std::make_unique<Sweep>(std::move(config)); }

// Returns the groups between the previous eased position and the new one, so successive calls join
// up without gaps. With 40 groups, going from 0.25 to 0.32 gives trunc(10) to trunc(12.8), groups
// 10 and 11. Once the steps are used up both positions are equal and the result is empty. The span
// points into sequence, which must not change while it is being read.
std::span<const std::vector<Character*>> sweepEaser::step() {
  const double previous = easedValue;
  if (currentStep < totalSteps) {
    currentStep++;
    // The clamp keeps the end index within the sequence for easings that overshoot 1.
    easedValue = std::clamp(Ease(easing, double(currentStep) / totalSteps), 0.0, 1.0);
  }
  const double n = double(sequence.size());
  const size_t from = size_t(std::trunc(n * previous)), to = size_t(std::trunc(n * easedValue));
  if (sequence.empty() || from >= to) return {};
  return std::span(sequence).subspan(from, to - from);
}

base::Status Sweep::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  std::vector<Color> palette = fg.gradient.Spectrum;
  if (dynamic) {
    // Repeats are kept, so a colour used by many characters is drawn more often.
    std::vector<Color> input;
    for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
      const ColorPair& in = c->animation.InputColors;
      if (in.HasFg) input.push_back(in.Fg);
      if (in.HasBg) input.push_back(in.Bg);
    }
    // Input without colours keeps the gradient; an empty palette would leave nothing to draw from
    // below.
    if (!input.empty()) palette = std::move(input);
  }
  const CharacterFilter all{.Input = true, .InnerFill = true, .OuterFill = true};
  const auto& shades = sweepShadesOfGray();
  for (Character* c : t.GetCharacters(engine.rng, all, SortTopToBottomLeftToRight)) {
    ColorPair fin;
    if (!c->IsFill) {
      fin = finalColors(engine, *c, fg);
    } else if (!dynamic) {
      fin = Fg(MustParseColor("000000"));
    }
    // Under dynamic handling the input background stays under the band symbols.
    ColorPair kept;
    if (dynamic && c->animation.InputColors.HasBg) {
      kept.Bg = c->animation.InputColors.Bg;
      kept.HasBg = true;
    }
    auto over = [&](Color fgColor) {
      ColorPair p = kept;
      p.Fg = fgColor;
      p.HasFg = true;
      return p;
    };
    // One frame for each symbol and one for the character itself: four symbols make 5.
    const SceneOptions opts{.UsesInputColors = c->UsesInputColors, .Frames = int(config_.SweepSymbols.size()) + 1};
    Scene* first = c->animation.NewScene("initial_sweep", opts);
    for (const std::string& sym : config_.SweepSymbols) {
      TRY(first->AddFrame(sym, 5, {.Colors = over(shades[size_t(engine.rng.IndexBelow(int64_t(shades.size())))])}));
    }
    TRY(first->AddFrame(c->InputSymbol, 1, {.Colors = over(sweepMidGray)}));
    Scene* second = c->animation.NewScene("second_sweep", opts);
    for (const std::string& sym : config_.SweepSymbols) {
      TRY(second->AddFrame(sym, 5, {.Colors = over(palette[size_t(engine.rng.IndexBelow(int64_t(palette.size())))])}));
    }
    TRY(second->AddFrame(c->InputSymbol, 1, {.Colors = fin}));
  }
  easer_ = {.sequence = t.GetCharactersGrouped(all, config_.FirstSweepDirection), .easing = InOutCirc,
            .totalSteps = 100, .currentStep = 0, .easedValue = 0};
  groupsSecondSweep_ = t.GetCharactersGrouped(all, config_.SecondSweepDirection);
  return base::Ok();
}

bool Sweep::Advance(Engine& engine) {
  // Both tests are needed: the slow start of the easing can release no group for some calls,
  // leaving nothing active long before the end.
  if (engine.ActiveCount() == 0 && complete_) return false;
  for (const auto& group : easer_.step()) {
    for (Character* c : group) {
      if (firstPhase_) {
        if (!c->IsVisible) engine.terminal.SetCharacterVisibility(*c, true);
        engine.ActivateScene(*c, "initial_sweep");
      } else {
        engine.ActivateScene(*c, "second_sweep");
      }
      engine.Activate(*c);
    }
  }
  if (easer_.currentStep >= easer_.totalSteps) {
    if (firstPhase_) {
      // At 100 steps a band, call 100 gets here and call 200 sets complete_. Without the reset the
      // easer would count as finished and hand out none of the second list.
      easer_.sequence = std::move(groupsSecondSweep_);
      easer_.reset();
      firstPhase_ = false;
    } else {
      complete_ = true;
    }
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
