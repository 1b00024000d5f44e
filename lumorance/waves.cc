/*
 * Gives every input character a wave scene and a settling scene, then releases the characters
 * group by group. Build makes both scenes, links them with an event and queues the groups; Advance
 * shows and activates one group per call, then updates the engine. Once the queue is empty,
 * Advance goes on until no character is active.
 */
#include "lumorance/waves.h"

namespace lumorance {

WavesConfig DefaultWavesConfig() {
  WavesConfig c;
  c.WaveSymbols = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█", "▇", "▆", "▅", "▄", "▃", "▂", "▁"};
  for (const char* hex : {"f0ff65", "ffb102", "31a0d4", "ffb102", "f0ff65"}) c.WaveGradientStops.push_back(MustParseColor(hex));
  c.WaveGradientSteps = {6};
  c.FinalGradientStops = {MustParseColor("ffb102"), MustParseColor("31a0d4"), MustParseColor("f0ff65")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewWaves(WavesConfig config) { return std::make_unique<Waves>(std::move(config)); }

base::Status Waves::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Gradient wave = TRY(NewGradient(config_.WaveGradientStops, config_.WaveGradientSteps, false));
  const Color settleStart = wave.Spectrum.back();
  Terminal& t = engine.terminal;
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    Scene* w = c->animation.NewScene("", {.Ease = config_.WaveEasing, .HasEase = true, .UsesInputColors = c->UsesInputColors});
    // Each pass appends to the same scene: with the defaults the 25 gradient colours give 25
    // frames, and 7 passes give 175.
    for (int i = 0; i < config_.WaveCount; i++) {
      TRY(w->ApplyGradientToSymbols(config_.WaveSymbols, config_.WaveLength, &wave, nullptr));
    }
    std::optional<Gradient> toFg, toBg;
    // A colour the character lacks leaves its ramp empty; with neither colour, settling is one
    // plain frame.
    if (fin.HasFg) toFg = TRY(NewGradient({settleStart, fin.Fg}, config_.FinalGradientSteps, false));
    if (fin.HasBg) toBg = TRY(NewGradient({settleStart, fin.Bg}, config_.FinalGradientSteps, false));
    Scene* settle = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors});
    TRY(applyRampOrPlain(settle, c->InputSymbol, 10, toFg, toBg));
    c->RegisterEvent(SceneComplete, SceneCaller(w->ID), ActivateScene(settle->ID));
    // The wave scene is chosen here, but the character itself is activated in Advance, when its
    // group comes up.
    engine.ActivateScene(*c, w->ID);
    if (dynamic) {
      // In this mode the text can be read before the wave arrives; otherwise a character stays
      // hidden until its group is released.
      c->animation.SetAppearance(c->InputSymbol, fin, c->UsesInputColors);
      t.SetCharacterVisibility(*c, true);
    }
  }
  for (auto& g : t.GetCharactersGrouped({.Input = true}, config_.WaveDirection)) pendingColumns_.push_back(std::move(g));
  return base::Ok();
}

bool Waves::Advance(Engine& engine) {
  if (pendingColumns_.empty()) {
    if (engine.ActiveCount() == 0) return false;
  } else {
    for (Character* c : pendingColumns_.front()) {
      engine.terminal.SetCharacterVisibility(*c, true);
      engine.Activate(*c);
    }
    pendingColumns_.pop_front();
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
