/*
 * Spreads a scene of smoke symbols from one start cell along a random spanning tree, with each
 * reached character then painted in its final colours. Build grows the whole tree first and
 * prepares a smoke and a paint scene for the characters; Advance then follows the links level by
 * level and activates the characters found. The two share fillAlg_, which is set only at the end
 * of a successful Build.
 */
#include "lumorance/smoke.h"

namespace lumorance {

SmokeConfig DefaultSmokeConfig() {
  SmokeConfig c;
  c.StartingColor = MustParseColor("7A7A7A");
  c.SmokeSymbols = {"░", "▒", "▓", "▒", "░"};
  c.SmokeGradientStops = {MustParseColor("242424"), MustParseColor("FFFFFF")};
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewSmoke(SmokeConfig config) { return std::make_unique<Smoke>(std::move(config)); }

base::Status Smoke::Build(Engine& engine) {
  Terminal& t = engine.terminal;
  // Confines both the tree and the choice of start to the text area. The walk follows links alone,
  // so characters left out of the tree keep the look they get in Build.
  const bool limit = !config_.UseWholeCanvas;
  PrimsWeighted tree = TRY(NewPrimsWeighted(engine, nullptr, limit));
  const Coord from = t.canvas.RandomCoord(engine.rng, false, limit);
  // If there is no character at the drawn cell, the null start makes the walk draw another cell
  // itself. Creating the walk before the tree is grown is fine, because links are read only when
  // it steps.
  BreadthFirst walk = TRY(NewBreadthFirst(engine, t.CharacterAtInputCoord(from), limit));
  const Color black = MustParseColor("000000");
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  std::vector<Color> smokeStops = config_.SmokeGradientStops;
  // The final stops are added in reverse, so with the defaults the smoke runs from dark grey
  // through white and 00D1FF to 8A008A, the colour at which the paint ramp begins.
  smokeStops.insert(smokeStops.end(), config_.FinalGradientStops.rbegin(), config_.FinalGradientStops.rend());
  Gradient smoke = TRY(NewGradient(smokeStops, {3, 4}, false));
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  const std::vector<std::string>& symbols = config_.SmokeSymbols;

  for (Character* c : t.GetCharacters(engine.rng, {.Input = true, .InnerFill = true, .OuterFill = true},
                                      SortTopToBottomLeftToRight)) {
    if (!c->IsVisible) t.SetCharacterVisibility(*c, true);
    const ColorPair& in = c->animation.InputColors;
    // In dynamic mode, fin stays empty for a character without input colours, so its scenes carry
    // no colours and it ends uncoloured.
    ColorPair base = Fg(config_.StartingColor), fin;
    if (!dynamic) {
      fin = finalColors(engine, *c, fg, black);
    } else if (in.HasFg || in.HasBg) {
      base = {};
      // Only the foreground is halved; an input background is shown unchanged from the start.
      if (in.HasFg) base = Fg(AdjustColorBrightness(in.Fg, 0.5));
      base.Bg = in.Bg;
      base.HasBg = in.HasBg;
      fin = in;
    }
    const SceneOptions opts{.UsesInputColors = c->UsesInputColors};
    if (dynamic) {
      Scene* paint = c->animation.NewScene("paint", {.UsesInputColors = c->UsesInputColors, .Frames = 1});
      TRY(paint->AddFrame(c->InputSymbol, 5, {.Colors = fin}));
      Scene* s = c->animation.NewScene("smoke", {.UsesInputColors = c->UsesInputColors, .Frames = int(symbols.size())});
      for (const std::string& sym : symbols) TRY(s->AddFrame(sym, 10, {.Colors = fin}));
    } else {
      std::vector<Color> paintStops = config_.FinalGradientStops;
      // The character's own colour goes last, so the paint passes through the shared stops and
      // comes to rest on the final look.
      paintStops.push_back(fin.Fg);
      Gradient ramp = TRY(NewGradient(paintStops, {5}, false));
      Scene* paint = c->animation.NewScene("paint", {.UsesInputColors = opts.UsesInputColors, .Frames = int(ramp.Spectrum.size())});
      TRY(paint->ApplyGradientToSymbols({c->InputSymbol}, 5, &ramp, nullptr));
      Scene* s = c->animation.NewScene(
          "smoke", {.UsesInputColors = opts.UsesInputColors, .Frames = int(std::max(symbols.size(), smoke.Spectrum.size()))});
      TRY(s->ApplyGradientToSymbols(symbols, 3, &smoke, nullptr));
    }
    // This link between the scenes is why Advance activates just the smoke.
    c->RegisterEvent(SceneComplete, SceneCaller("smoke"), ActivateScene("paint"));
    c->animation.SetAppearance(c->InputSymbol, base, c->UsesInputColors);
  }
  while (!tree.Complete) tree.Step(engine);
  // The walk counts its start as explored from the outset and does not report it, so it has to be
  // lit here.
  engine.ActivateScene(*walk.StartingChar, "smoke");
  engine.Activate(*walk.StartingChar);
  fillAlg_ = std::move(walk);
  return base::Ok();
}

bool Smoke::Advance(Engine& engine) {
  if (!fillAlg_) return false;
  // The walk finishes before the scenes do. From here on no one new is lit, and updates continue
  // until the last active character is done.
  if (fillAlg_->Complete) {
    if (engine.ActiveCount() == 0) return false;
    engine.Update();
    return true;
  }
  fillAlg_->Step();
  for (Character* c : fillAlg_->ExploredLastStep) {
    engine.ActivateScene(*c, "smoke");
    engine.Activate(*c);
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
