/*
 * Gives each input character a scene that brightens and fades back, then starts these scenes group
 * by group along an eased curve. Build must run first, since it fills the groups and creates the
 * scenes that Advance starts by name. Each Advance takes one sweep step and one engine update, and
 * the scenes play on after their group was lit.
 */
#include "lumorance/highlight.h"

#include <algorithm>

namespace lumorance {

HighlightConfig DefaultHighlightConfig() {
  HighlightConfig c;
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewHighlight(HighlightConfig config) {
  return std::make_unique<Highlight>(std::move(config));
}

std::span<const std::vector<Character*>> highlightSweep::advance() {
  double e0 = easedValue;
  if (currentStep < totalSteps) {
    currentStep++;
    // The clamp keeps the value usable as a share of the groups, whatever the easing returns.
    easedValue = std::clamp(Ease(easing, double(currentStep) / totalSteps), 0.0, 1.0);
  }
  double n = double(groups.size());
  // The groups between the old and the new share fall due. With 8 groups, a move from 0.25 to 0.5
  // lights groups 2 and 3.
  size_t lo = size_t(n * e0);
  size_t hi = size_t(n * easedValue);
  // Slow parts of the curve often stay within one group, and once all steps are taken the two
  // shares are equal.
  if (hi <= lo) return {};
  return std::span(groups).subspan(lo, std::min(hi, groups.size()) - lo);
}

base::Status Highlight::Build(Engine& engine) {
  Terminal& t = engine.terminal;
  sweep_ = highlightSweep{};
  sweep_.groups = t.GetCharactersGrouped({.Input = true}, config_.HighlightDirection);
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair base;
    Color band;
    if (dynamic) {
      base = c->animation.InputColors;
      band = base.HasFg ? base.Fg : DynamicNeutralGrey;
    } else {
      band = fg.mapping.At(c->InputCoord, fg.gradient.Spectrum.front());
      base = Fg(band);
    }
    Color peak = AdjustColorBrightness(band, config_.HighlightBrightness);
    // The repeated peak makes a plateau: width 8 gives 3 + 8 + 3 steps and 15 colours, with the
    // peak from index 3 to 11. A width of 0 is refused by NewGradient.
    Gradient g = TRY(NewGradient({band, peak, peak, band}, {3, config_.HighlightWidth, 3}, false));
    c->animation.SetAppearance(c->InputSymbol, base, c->UsesInputColors);
    Scene* s = c->animation.NewScene("highlight", {.UsesInputColors = c->UsesInputColors,
                                                   .Frames = int(g.Spectrum.size())});
    for (size_t i = 0; i < g.Spectrum.size(); i++) {
      ColorPair colors = Fg(g.Spectrum[i]);
      colors.Bg = base.Bg;
      colors.HasBg = base.HasBg;
      // Without a base foreground the band ends on the plain look.
      if (!base.HasFg && i + 1 == g.Spectrum.size()) colors = base;
      TRY(s->AddFrame(c->InputSymbol, 2, {.Colors = colors}));
    }
    t.SetCharacterVisibility(*c, true);
  }
  return base::Ok();
}

bool Highlight::Advance(Engine& engine) {
  // Both tests are needed: early steps may light nothing, and the last groups still play when the
  // steps run out.
  if (engine.ActiveCount() == 0 && sweep_.currentStep >= sweep_.totalSteps) return false;
  for (const auto& group : sweep_.advance()) {
    for (Character* c : group) {
      engine.ActivateScene(*c, "highlight");
      engine.Activate(*c);
    }
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
