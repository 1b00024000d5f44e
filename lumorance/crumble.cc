/*
 * Prepares each character's scenes, paths and events once, then plays them in four stages, one
 * step per call. Build fills two separately shuffled queues; Advance draws on one while characters
 * fall and on the other while they are vacuumed, and leaves a stage only when the engine has no
 * active characters. Advance starts just the first link of a chain, by the names "weaken", "top"
 * and "input", and the events registered in Build carry on from there. Build must therefore run
 * first.
 */
#include "lumorance/crumble.h"

#include <algorithm>

namespace lumorance {
namespace {

constexpr Color kWhite{255, 255, 255};
const char* const kDust[] = {"*", ".", ","};

// Colours of one look, each side present or not.
struct Sides {
  std::optional<Color> fg, bg;
  // An absent side keeps its flag false and its colour at the default, so pairs lacking the same
  // side still compare equal byte for byte.
  ColorPair pair() const {
    ColorPair p;
    if (fg) p.Fg = *fg, p.HasFg = true;
    if (bg) p.Bg = *bg, p.HasBg = true;
    return p;
  }
};

std::optional<Color> scaled(std::optional<Color> c, double f) {
  if (!c) return std::nullopt;
  return AdjustColorBrightness(*c, f);
}

// A missing end is no error: it gives an empty optional, and only a failure of NewGradient itself
// is passed on.
base::Result<std::optional<Gradient>> ramp(std::optional<Color> from, std::optional<Color> to, int steps) {
  if (!from || !to) return std::optional<Gradient>();
  return std::optional<Gradient>(TRY(NewGradient({*from, *to}, {steps}, false)));
}


}  // namespace

CrumbleConfig DefaultCrumbleConfig() {
  CrumbleConfig c;
  c.FinalGradientStops = {MustParseColor("5CE1FF"), MustParseColor("FF8C00")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewCrumble(CrumbleConfig config) { return std::make_unique<Crumble>(std::move(config)); }

base::Status Crumble::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    Sides strong;
    bool noInputColour = false;
    if (dynamic) {
      const ColorPair& in = c->animation.InputColors;
      if (in.HasFg) strong.fg = in.Fg;
      if (in.HasBg) strong.bg = in.Bg;
      // Text without any colour borrows a grey so that it can still dim and flash. The flag makes
      // sure the grey is not what it ends on.
      if (!in.HasFg && !in.HasBg) {
        strong.fg = crumbleNeutralGray;
        noInputColour = true;
      }
    } else {
      // The fallback is evaluated even when the cell is mapped, so the spectrum must not be empty.
      strong.fg = fg.mapping.At(c->InputCoord, fg.gradient.Spectrum.front());
    }
    // Both looks are scaled from the strong colour, not one from the other: dust has 0.55 of its
    // lightness, not 0.65 times 0.55.
    Sides weak{scaled(strong.fg, 0.65), scaled(strong.bg, 0.65)};
    Sides dust{scaled(strong.fg, 0.55), scaled(strong.bg, 0.55)};
    auto weakenFg = TRY(ramp(weak.fg, dust.fg, 9));
    auto weakenBg = TRY(ramp(weak.bg, dust.bg, 9));
    auto flashFg = TRY(ramp(strong.fg, kWhite, 6));
    auto flashBg = TRY(ramp(strong.bg, kWhite, 6));
    // Without this ramp the closing scene gives a colourless character no foreground, as in its
    // input.
    auto strongFg = noInputColour ? std::optional<Gradient>() : TRY(ramp(kWhite, strong.fg, 9));
    auto strongBg = TRY(ramp(kWhite, strong.bg, 9));

    t.SetCharacterVisibility(*c, true);
    const SceneOptions opts{.UsesInputColors = c->UsesInputColors};
    Scene* initial = c->animation.NewScene("", opts);
    TRY(initial->AddFrame(c->InputSymbol, 1, {.Colors = weak.pair()}));
    engine.ActivateScene(*c, initial->ID);

    // The fall stays in the character's own column and ends on the canvas's bottom row.
    Path* fall = TRY(c->motion.NewPath("", {.Speed = 0.65, .Ease = OutBounce, .HasEase = true}));
    TRY(fall->NewWaypoint({c->InputCoord.Column, cv.Bottom}, {}, ""));
    std::string fallID = fall->ID;
    TRY(applyRampOrPlain(c->animation.NewScene("weaken", opts), c->InputSymbol, 4, weakenFg, weakenBg));
    Path* top = TRY(c->motion.NewPath("top", {.Speed = 1, .Ease = OutQuint, .HasEase = true}));
    TRY(top->NewWaypoint({c->InputCoord.Column, cv.Top}, {cv.Center}, ""));
    Path* home = TRY(c->motion.NewPath("input", {.Speed = 1}));
    TRY(home->NewWaypoint(c->InputCoord, {}, ""));
    Scene* flash = c->animation.NewScene("", opts);
    TRY(applyRampOrPlain(flash, c->InputSymbol, 4, flashFg, flashBg));
    std::string flashID = flash->ID;
    Scene* strengthen = c->animation.NewScene("", opts);
    TRY(applyRampOrPlain(strengthen, c->InputSymbol, 4, strongFg, strongBg));
    std::string strengthenID = strengthen->ID;
    SceneOptions dustOpts = opts;
    dustOpts.Sync = SyncDistance;
    Scene* dustScene = c->animation.NewScene("", dustOpts);
    // Each frame draws from the engine's shared generator, so changing the number of draws here
    // shifts the random choices that follow.
    for (int i = 0; i < 5; i++) {
      TRY(dustScene->AddFrame(kDust[engine.rng.IndexBelow(3)], 1, {.Colors = dust.pair()}));
    }
    std::string dustID = dustScene->ID;

    // The end of "weaken" sets off three things: the fall, the layer change and the dust. Later
    // the end of "input" starts the flash, whose end starts the strengthening. The path "top" has
    // no event here; the stage change in Advance follows it.
    c->RegisterEvent(SceneComplete, SceneCaller("weaken"), ActivatePath(fallID));
    c->RegisterEvent(SceneComplete, SceneCaller("weaken"), SetLayer(1));
    c->RegisterEvent(SceneComplete, SceneCaller("weaken"), ActivateScene(dustID));
    c->RegisterEvent(PathComplete, PathCaller("input"), ActivateScene(flashID));
    c->RegisterEvent(SceneComplete, SceneCaller(flashID), ActivateScene(strengthenID));
    pendingChars_.push_back(c);
  }
  std::vector<Character*> pending(pendingChars_.begin(), pendingChars_.end());
  engine.rng.Shuffle(pending);
  pendingChars_.assign(pending.begin(), pending.end());
  // Advance counts this down to 0 before the first release, so twelve calls pass with nothing
  // falling.
  fallDelay_ = 12;
  maxFallDelay_ = 12;
  minFallDelay_ = 9;
  fallGroupMaxSize_ = 1;
  reset_ = false;
  stage_ = crumbleFalling;
  // Shuffled anew, so characters are vacuumed in an order unrelated to the one they fell in.
  std::vector<Character*> unvacuumed = t.InputCharacters;
  engine.rng.Shuffle(unvacuumed);
  unvacuumedChars_.assign(unvacuumed.begin(), unvacuumed.end());
  return base::Ok();
}

bool Crumble::Advance(Engine& engine) {
  switch (stage_) {
    case crumbleFalling:
      if (!pendingChars_.empty()) {
        if (fallDelay_ > 0) {
          fallDelay_--;
        } else {
          int k = int(engine.rng.IntBetween(1, fallGroupMaxSize_));
          // The group may be larger than what is left, hence the second condition.
          for (int i = 0; i < k && !pendingChars_.empty(); i++) {
            Character* c = pendingChars_.front();
            pendingChars_.pop_front();
            engine.ActivateScene(*c, "weaken");
            engine.Activate(*c);
          }
          fallDelay_ = int(engine.rng.IntBetween(minFallDelay_, maxFallDelay_));
          // A draw above 4 speeds up the fall. Both delay bounds shrink by 1 and stop at 0, so the
          // minimum gets there after nine such draws and the maximum after twelve, and the minimum
          // never exceeds the maximum.
          if (engine.rng.IntBetween(1, 10) > 4) {
            fallGroupMaxSize_++;
            minFallDelay_ = std::max(0, minFallDelay_ - 1);
            maxFallDelay_ = std::max(0, maxFallDelay_ - 1);
          }
        }
      }
      // Both conditions matter: nothing is active during the first delay, and the queue runs empty
      // while the last characters are still falling.
      if (pendingChars_.empty() && engine.ActiveCount() == 0) stage_ = crumbleVacuuming;
      break;
    case crumbleVacuuming:
      if (!unvacuumedChars_.empty()) {
        int k = int(engine.rng.IntBetween(3, 10));
        for (int i = 0; i < k && !unvacuumedChars_.empty(); i++) {
          Character* c = unvacuumedChars_.front();
          unvacuumedChars_.pop_front();
          engine.ActivatePath(*c, "top");
          engine.Activate(*c);
        }
      }
      // The queue needs no test here, since any characters still in it would have led to some
      // being activated just above.
      if (engine.ActiveCount() == 0) stage_ = crumbleResetting;
      break;
    case crumbleResetting:
      // The paths home are started once; without the flag every call would start them again.
      if (!reset_) {
        for (Character* c : engine.terminal.GetCharacters(engine.rng, {.Input = true},
                                                          SortTopToBottomLeftToRight)) {
          engine.ActivatePath(*c, "input");
          engine.Activate(*c);
        }
        reset_ = true;
      }
      // This call still updates and returns true; the next one returns false without touching the
      // engine.
      if (engine.ActiveCount() == 0) stage_ = crumbleComplete;
      break;
    case crumbleComplete:
      return false;
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
