/*
 * Burns the text along the links of a random spanning tree, with smoke rising from burnt cells.
 * Build grows the whole tree, stores its link order and gives each character a flame scene and a
 * cooling scene. Advance lights a few characters from the front of that order on each call. When a
 * flame ends, one event starts the cooling and a second may emit a particle from the smoke pool,
 * which takes the particle back when its smoke scene completes.
 */
#include "lumorance/burn.h"

#include "lumorance/spanning.h"

namespace lumorance {
namespace {

// The order matters: the flame scene runs through these from small marks to a full block and back
// to a dot.
const std::vector<std::string> kBurnCharOrder = {"'", ".", "▖", "▙", "█", "▜", "▀", "▝", "."};
const std::vector<std::string> kBurnSmokeSymbols = {".", ",", "'", "`", "#", "*"};

}  // namespace

BurnConfig DefaultBurnConfig() {
  BurnConfig c;
  c.StartingColor = MustParseColor("837373");
  // Ordered from hottest to coolest. The last stop is also the colour from which every cooling
  // ramp starts.
  c.BurnColors = {MustParseColor("ffffff"), MustParseColor("fff75d"), MustParseColor("fe650d"),
                  MustParseColor("8A003C"), MustParseColor("510100")};
  c.FinalGradientStops = {MustParseColor("00c3ff"), MustParseColor("ffff1c")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewBurn(BurnConfig config) { return std::make_unique<Burn>(std::move(config)); }

ParticleFn makeSmokeInitializer(const Gradient& gradient) {
  // The spectrum is copied into the closure, so the function does not depend on the gradient it
  // was made from, which is a local of Build.
  return [spectrum = gradient.Spectrum](Engine&, Character& p) {
    Scene* s = p.animation.NewScene("smoke", {.UsesInputColors = p.UsesInputColors, .Frames = int(spectrum.size())});
    for (const Color& c : spectrum) (void)s->AddFrame(p.InputSymbol, 10, {.Colors = Fg(c)});
    p.Layer = 2;
  };
}

// Sends a particle from its origin to the row just above the canvas, up to 4 columns to either
// side: from column 10 it aims at 6 to 14. The path is made anew for each launch because the
// origin and the target change.
void launchSmoke(Engine& engine, Character& particle, Coord origin) {
  auto path = particle.motion.NewPath("", {.Speed = 0.5});
  if (!path) return;
  const Canvas& cv = engine.terminal.canvas;
  Coord target{int(engine.rng.IntBetween(origin.Column - 4, origin.Column + 4)), cv.Top + 1};
  if (!(*path)->NewWaypoint(target, {}, "")) return;
  engine.ActivatePath(particle, (*path)->ID);
  engine.ActivateScene(particle, "smoke");
}

base::Status Burn::Build(Engine& engine) {
  Terminal& t = engine.terminal;
  PrimsSimple tree = TRY(NewPrimsSimple(engine, nullptr, true));
  Gradient smokeColours = TRY(NewGradient({MustParseColor("504F4F"), MustParseColor("C7C7C7")}, {9}, false));
  smoke_ = TRY(NewParticlePool(kBurnSmokeSymbols, kBurnSmokeParticles, makeSmokeInitializer(smokeColours)));
  TRY(smoke_->Preallocate(engine, kBurnSmokeParticles));
  // Comes after Preallocate, so that the loop finds the particles and each one gets its reclaim
  // event.
  for (Character* p : smoke_->Particles) smoke_->ReclaimOnEvent(*p, SceneComplete, SceneCaller("smoke"), true, true);

  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Gradient fire = TRY(NewGradient(config_.BurnColors, {10}, false));
  const Color lastFire = fire.Spectrum.back();

  while (!tree.Complete) tree.Step(engine);
  // The tree is finished before the first frame, so Advance has only a queue to drain.
  charLinkOrder_.assign(tree.CharLinkOrder.begin(), tree.CharLinkOrder.end());

  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    const ColorPair& in = c->animation.InputColors;
    t.SetCharacterVisibility(*c, true);
    ColorPair start = Fg(config_.StartingColor);
    if (dynamic && in.HasBg) start.Bg = in.Bg, start.HasBg = true;
    c->animation.SetAppearance(c->InputSymbol, start, c->UsesInputColors);
    std::optional<Gradient> background;
    if (dynamic && in.HasBg) {
      // A gradient of one repeated colour, as long as the fire's, so the input background stays
      // steady under the changing flame.
      background = Gradient{};
      background->Spectrum.assign(fire.Spectrum.size(), in.Bg);
    }
    Scene* flame = c->animation.NewScene("burn", {.UsesInputColors = c->UsesInputColors});
    TRY(flame->ApplyGradientToSymbols(kBurnCharOrder, 4, &fire, background ? &*background : nullptr));
    Scene* cool = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors});
    TRY(addCoolingFrames(cool, *c, dynamic, lastFire, fg.mapping.At(c->InputCoord, fg.gradient.Spectrum.front())));
    c->RegisterEvent(SceneComplete, SceneCaller("burn"), ActivateScene(cool->ID));
    // A second handler on the same event, beside the one that starts the cooling. It captures
    // this, so the effect must outlive the engine's use of the event.
    c->RegisterEvent(SceneComplete, SceneCaller("burn"),
                     Callback([this](Engine& e, Character& ch) { onBurnComplete(e, ch); }));
  }
  return base::Ok();
}

// Fades from the last fire colour to the character's resting colour in 9 frames, 8 steps plus the
// start. With dynamic colours and no input foreground there is nothing to fade to, so a single
// frame shows the symbol with its input background, if it has one.
base::Status Burn::addCoolingFrames(Scene* s, const Character& c, bool dynamic, Color lastFire, Color final) {
  const ColorPair& in = c.animation.InputColors;
  if (dynamic && !in.HasFg) {
    ColorPair only;
    if (in.HasBg) only.Bg = in.Bg, only.HasBg = true;
    return s->AddFrame(c.InputSymbol, 4, {.Colors = only});
  }
  Gradient ramp = TRY(NewGradient({lastFire, dynamic ? in.Fg : final}, {8}, false));
  for (const Color& colour : ramp.Spectrum) {
    ColorPair p = Fg(colour);
    if (dynamic && in.HasBg) p.Bg = in.Bg, p.HasBg = true;
    TRY(s->AddFrame(c.InputSymbol, 4, {.Colors = p}));
  }
  return base::Ok();
}

void Burn::emitSmoke(Engine& engine, Coord origin) {
  // A draw above SmokeChance emits nothing: at 0.3, a draw of 0.5 stops here and 0.1 goes on.
  if (engine.rng.Float() > config_.SmokeChance) return;
  smoke_->Emit(engine, origin, "", true, {}, [origin](Engine& e, Character& p) { launchSmoke(e, p, origin); });
}

void Burn::onBurnComplete(Engine& engine, Character& c) { emitSmoke(engine, c.InputCoord); }

bool Burn::Advance(Engine& engine) {
  if (charLinkOrder_.empty() && engine.ActiveCount() == 0) return false;
  const bool ignore = engine.terminal.Config.existingColorHandling == IgnoreExistingColors;
  int n = int(engine.rng.IntBetween(2, 4));
  for (int i = 0; i < n && !charLinkOrder_.empty(); i++) {
    Character* c = charLinkOrder_.front();
    charLinkOrder_.pop_front();
    const ColorPair& in = c->animation.InputColors;
    // A space with no colour to show is dropped without burning but still uses up one of this
    // call's 2 to 4 turns. A space with an input background burns unless existing colours are
    // ignored.
    if (c->InputSymbol == " " && (ignore || (!in.HasFg && !in.HasBg))) continue;
    engine.ActivateScene(*c, "burn");
    engine.Activate(*c);
  }
  engine.Update();
  carryAddedCharactersOverBackgrounds(engine);
  return true;
}

}  // namespace lumorance
