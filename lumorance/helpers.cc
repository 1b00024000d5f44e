/*
 * Settles the colours characters end on and turns configured numbers into usable counts. An effect
 * builds one FinalGradient, then asks it for the colour of each character's input cell; under
 * dynamic handling the input's own colours win instead. Failures of the gradient calls are passed
 * up to the caller through TRY.
 */
#include "lumorance/helpers.h"

#include <cmath>
#include <limits>

#include "base/format.h"

namespace lumorance {

void carryAddedCharactersOverBackgrounds(Engine& engine) {
  Terminal& t = engine.terminal;
  if (t.Config.existingColorHandling != DynamicExistingColors) return;
  for (Character* c : t.AddedCharacters) {
    if (c->IsVisible) carryOverBackground(t, *c);
  }
}

void carryOverBackground(const Terminal& t, Character& c) {
  const CharacterVisual* v = c.animation.currentVisual;
  // Without a visual or a foreground there is nothing to carry, and the character keeps its look.
  if (!v || !v->Colors.HasFg) return;
  // Starting from the foreground alone drops a background carried over from an earlier cell.
  ColorPair colors = Fg(v->Colors.Fg);
  Character* under = t.CharacterAtInputCoord(c.motion.CurrentCoord);
  if (under && under->IsVisible && under->animation.InputColors.HasBg) {
    colors.Bg = under->animation.InputColors.Bg;
    colors.HasBg = true;
  }
  c.animation.SetAppearance(v->Symbol, colors, c.UsesInputColors);
}

base::Result<FinalGradient> buildFinalGradient(const Engine& engine, const std::vector<Color>& stops,
                                               const std::vector<int>& steps,
                                               GradientDirection direction) {
  FinalGradient g;
  g.gradient = TRY(NewGradient(stops, steps, false));
  const Canvas& cv = engine.terminal.canvas;
  // The mapping spans the text rectangle, not the whole canvas, so a short text still shows the
  // full gradient.
  g.mapping = TRY(g.gradient.BuildCoordinateColorMapping(cv.TextBottom, cv.TextTop, cv.TextLeft,
                                                         cv.TextRight, direction));
  return g;
}

ColorPair finalColors(const Engine& engine, const Character& c, const FinalGradient& g) {
  // The spectrum must not be empty: front is evaluated even when dynamic handling leaves the
  // fallback unused.
  return finalColors(engine, c, g, g.gradient.Spectrum.front());
}

ColorPair finalColors(const Engine& engine, const Character& c, const FinalGradient& g, Color fallback) {
  if (engine.terminal.Config.existingColorHandling == DynamicExistingColors) {
    return c.animation.InputColors;
  }
  return Fg(g.mapping.At(c.InputCoord, fallback));
}

base::Status applyRampOrPlain(Scene* s, const std::string& symbol, int duration,
                              const std::optional<Gradient>& fg, const std::optional<Gradient>& bg) {
  if (!fg && !bg) return s->AddFrame(symbol, duration, {});
  // A null pointer stands for a ramp that is absent.
  return s->ApplyGradientToSymbols({symbol}, duration, fg ? &*fg : nullptr, bg ? &*bg : nullptr);
}

bool isPlainSpace(const Character& c) {
  const ColorPair& in = c.animation.InputColors;
  // A space with a background is a visible block of colour, so it does not count as plain.
  return c.InputSymbol == " " && !in.HasFg && !in.HasBg;
}

namespace {

int countWithin(double whole, int least) {
  // The comparison is negated so that NaN, for which it is false, also gives least.
  if (!(whole >= least)) return least;
  // Checked before the conversion: 3e9 ends as the largest int.
  if (whole >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return int(whole);
}

}  // namespace

int wholeCount(double value, int least) { return countWithin(std::trunc(value), least); }

// With least 0, a value of 2.5 gives 2 here and 3.5 gives 4, where wholeCount gives 2 and 3.
int roundedCount(double value, int least) { return countWithin(std::nearbyint(value), least); }

base::Status requireSome(std::string_view effect, std::string_view field, size_t size,
                         std::string_view noun) {
  if (size > 0) return base::Ok();
  return base::Err(base::Errorf("%s: %s needs at least one %s", effect, field, noun));
}

}  // namespace lumorance
