/*
 * Plays a storm over the input text: the text dims, rain falls while bolts strike at random, and
 * the text brightens again once the storm time is up. Build prepares the particle pools and the
 * scenes of each input character, and Advance then moves the phases on by one tick per call. A
 * bolt is laid out in full first, revealed a few characters at a time, and flashes together with
 * the text when its last character shows. Completion callbacks start the storm, light the text
 * under a faded bolt and allow the next strike. They hold a pointer to the effect, so it must stay
 * in place while the engine can fire them.
 */
#include "lumorance/thunderstorm.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumorance {
namespace {

const std::vector<std::string> kStrikeSymbols = {"\\", "/", "|"};
// What a branch may start with when it leaves to the right of a "/". That character sends its own
// line left, so a "/" is not offered here; kLeftArms mirrors this for a "\\".
const std::vector<std::string> kRightArms = {"|", "\\"};
const std::vector<std::string> kLeftArms = {"|", "/"};
const std::vector<int> kStep = {-1, 1};
const std::vector<int> kSparkSide = {1, -1};

ColorPair adjustPair(ColorPair p, double factor) {
  if (p.HasFg) p.Fg = AdjustColorBrightness(p.Fg, factor);
  if (p.HasBg) p.Bg = AdjustColorBrightness(p.Bg, factor);
  return p;
}

// One channel of a stepped pair gradient: `steps` entries, the end colour itself not among them.
base::Result<std::vector<std::optional<Color>>> channelSteps(std::optional<Color> start, std::optional<Color> end,
                                                             int steps) {
  // A channel missing on one side cannot be blended, so the side that has it is held for all
  // steps. With both missing, the entries are empty and the frames leave that channel unset.
  std::vector<std::optional<Color>> out;
  if (!start || !end) {
    std::optional<Color> only = end ? end : start;
    out.assign(size_t(steps), only);
    return out;
  }
  Gradient g = TRY(NewGradient({*start, *end}, {steps}, false));
  for (int i = 0; i < steps; i++) out.push_back(g.Spectrum[size_t(i)]);
  return out;
}

std::optional<Color> fgOf(const ColorPair& p) { return p.HasFg ? std::optional<Color>(p.Fg) : std::nullopt; }
std::optional<Color> bgOf(const ColorPair& p) { return p.HasBg ? std::optional<Color>(p.Bg) : std::nullopt; }

ColorPair pairOf(std::optional<Color> fg, std::optional<Color> bg) {
  ColorPair p;
  if (fg) p.Fg = *fg, p.HasFg = true;
  if (bg) p.Bg = *bg, p.HasBg = true;
  return p;
}

// Blends foreground and background separately, so one may be absent while the other changes. The
// frames stop short of the end pair; a caller that wants the scene to rest on it adds that frame
// itself, as Build does.
base::Status pairGradientFrames(Scene* s, const std::string& symbol, const ColorPair& start, const ColorPair& end,
                                int steps, int ticks) {
  auto fg = TRY(channelSteps(fgOf(start), fgOf(end), steps));
  auto bg = TRY(channelSteps(bgOf(start), bgOf(end), steps));
  for (int i = 0; i < steps; i++) TRY(s->AddFrame(symbol, ticks, {.Colors = pairOf(fg[size_t(i)], bg[size_t(i)])}));
  return base::Ok();
}

// The run's colour is used as an index unchecked, so pairs needs an entry for each of the n
// colours the schedule was made for.
base::Status addEasedFrames(Scene* s, const std::string& symbol, const std::vector<ColorPair>& pairs,
                            const std::vector<thunderstormEasedRun>& runs) {
  for (const thunderstormEasedRun& r : runs) TRY(s->AddFrame(symbol, r.ticks, {.Colors = pairs[size_t(r.color)]}));
  return base::Ok();
}

// Strike characters are all created as "|" and get their real symbol through SetAppearance, so the
// symbol on display has to be read from the current visual before falling back to the input
// symbol.
const std::string& shown(const Character& c) {
  return c.animation.currentVisual ? c.animation.currentVisual->Symbol : c.InputSymbol;
}

}  // namespace

ThunderstormConfig DefaultThunderstormConfig() {
  ThunderstormConfig c;
  c.LightningColor = MustParseColor("68A3E8");
  c.GlowingTextColor = MustParseColor("EF5411");
  c.RaindropSymbols = {"\\", ".", ","};
  c.SparkSymbols = {"*", ".", "'"};
  c.SparkGlowColor = MustParseColor("ff4d00");
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewThunderstorm(ThunderstormConfig config) {
  return std::make_unique<Thunderstorm>(std::move(config));
}

// Height at progress p of a cubic Bezier curve from (0, 0) to (1, 1). Newton's method first finds
// the t whose x is p, then y is taken at that t. With x1 0, y1 1.6, x2 1, y2 0 and p 0.5, the
// first guess t = 0.5 already gives x = 0.5, and y is 0.6 + 0 + 0.125 = 0.725.
double thunderstormBezierEase(double x1, double y1, double x2, double y2, double p) {
  if (p <= 0) return 0;
  if (p >= 1) return 1;
  auto curve = [](double a, double b, double t) {
    return 3 * a * (1 - t) * (1 - t) * t + 3 * b * (1 - t) * t * t + t * t * t;
  };
  double t = p;
  for (int i = 0; i < 20; i++) {
    const double x = curve(x1, x2, t);
    if (std::abs(x - p) < 1e-5) break;
    const double dx = 3 * (1 - t) * (1 - t) * x1 + 6 * (1 - t) * t * (x2 - x1) + 3 * t * t * (1 - x2);
    // A nearly flat slope would throw the next guess far away or divide by zero, so the current t
    // is kept.
    if (std::abs(dx) < 1e-6) break;
    t -= (x - p) / dx;
  }
  return curve(y1, y2, t);
}

// Lets the easing pick the colour for each of n * d ticks and merges equal neighbours into one
// run. The run lengths add up to n * d whatever the curve, while a colour may be skipped or come
// back. With n 3, d 2 and a linear easing, the rounded positions are 0, 1, 2, 2, 3, 4, which halve
// to colours 0, 0, 1, 1, 1, 2 and give runs of 2, 3 and 1 ticks.
std::vector<thunderstormEasedRun> thunderstormEaseSchedule(int n, int d, const std::function<double(double)>& easing) {
  std::vector<thunderstormEasedRun> runs;
  const int total = n * d;
  if (total <= 0 || d <= 0) return runs;
  for (int tick = 0; tick < total; tick++) {
    const double v = easing(double(tick) / double(total));
    // An easing may leave the range 0 to 1, as the lightning curve can, so the position is clamped
    // before the division. The index then stays within 0 to n - 1.
    const int index = std::clamp(roundEven(v * double(total - 1)), 0, total - 1) / d;
    if (!runs.empty() && runs.back().color == index) {
      runs.back().ticks++;
    } else {
      runs.push_back({index, 1});
    }
  }
  return runs;
}

base::Status Thunderstorm::Build(Engine& engine) {
  Terminal& t = engine.terminal;
  rain_ = TRY(NewParticlePool(config_.RaindropSymbols, 0, [](Engine&, Character& drop) {
    drop.Layer = 1;
    drop.animation.SetAppearance(drop.InputSymbol, Fg(thunderstormRaindropColor), drop.UsesInputColors);
  }));
  TRY(rain_->Preallocate(engine, thunderstormRaindropCount));
  // Must be set before the spark pool makes any character, because the pool's setup reads this
  // gradient to fill each "glow" scene.
  sparkGradient_ = TRY(NewGradient({config_.SparkGlowColor, thunderstormBackground}, {thunderstormGradientSteps}, false));
  sparks_ = TRY(NewParticlePool(config_.SparkSymbols, 2000, [this](Engine&, Character& spark) {
    spark.Layer = 2;
    Scene* s = spark.animation.NewScene("glow", {.Ease = InCirc, .HasEase = true, .UsesInputColors = spark.UsesInputColors});
    for (const Color& c : sparkGradient_.Spectrum) (void)s->AddFrame(spark.InputSymbol, config_.SparkGlowTime, {.Colors = Fg(c)});
  }));
  TRY(sparks_->Preallocate(engine, thunderstormSparkCount));
  stormStartTime_ = Clock::Elapsed(engine.clock ? &*engine.clock : nullptr);
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  buildStrikeCharacters(engine, thunderstormStrikePool);

  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  const int steps = thunderstormGradientSteps, fade = thunderstormTextFadeDuration;
  std::vector<Character*> chars = t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight);
  for (Character* c : chars) {
    const ColorPair& in = c->animation.InputColors;
    ColorPair visible, restore;
    if (dynamic) {
      visible = in;
      // Text without a foreground of its own needs some colour to dim and flash from, so gray
      // stands in during the storm. restore keeps the input as it was for the very end.
      if (!visible.HasFg) visible.Fg = thunderstormNeutralGray, visible.HasFg = true;
      restore = in;
    } else {
      visible = Fg(fg.mapping.At(c->InputCoord, fg.gradient.Spectrum.front()));
      restore = visible;
    }
    const ColorPair storm = adjustPair(visible, 0.5);
    const SceneOptions opts{.UsesInputColors = c->UsesInputColors};
    const std::string& sym = c->InputSymbol;

    Scene* glow = c->animation.NewScene("glow", opts);
    Gradient toStorm = TRY(NewGradient({config_.GlowingTextColor, storm.Fg}, {steps}, false));
    for (const Color& col : toStorm.Spectrum) TRY(glow->AddFrame(sym, config_.TextGlowTime, {.Colors = pairOf(col, bgOf(storm))}));
    if (dynamic) TRY(glow->AddFrame(sym, config_.TextGlowTime, {.Colors = storm}));

    Scene* fadeScene = c->animation.NewScene("fade", opts);
    Scene* unfade = c->animation.NewScene("unfade", opts);
    if (dynamic) {
      TRY(pairGradientFrames(fadeScene, sym, visible, storm, steps, fade));
      // pairGradientFrames leaves out its end pair, so this frame brings the text to the full
      // storm colour; the unfade scene below closes on visible in the same way.
      TRY(fadeScene->AddFrame(sym, fade, {.Colors = storm}));
      TRY(pairGradientFrames(unfade, sym, storm, visible, steps, fade));
      TRY(unfade->AddFrame(sym, fade, {.Colors = visible}));
      // Differs only where gray stood in for a missing foreground; this last frame takes the gray
      // away again.
      if (!(restore == visible)) TRY(unfade->AddFrame(sym, fade, {.Colors = restore}));
    } else {
      Gradient dim = TRY(NewGradient({visible.Fg, storm.Fg}, {steps}, false));
      for (const Color& col : dim.Spectrum) TRY(fadeScene->AddFrame(sym, fade, {.Colors = Fg(col)}));
      for (auto col = dim.Spectrum.rbegin(); col != dim.Spectrum.rend(); ++col) {
        TRY(unfade->AddFrame(sym, fade, {.Colors = Fg(*col)}));
      }
    }

    Gradient bright = TRY(NewGradient({storm.Fg, AdjustColorBrightness(visible.Fg, 1.7)}, {steps}, true));
    thunderstormText entry{c, {}};
    Scene* flash = c->animation.NewScene("flash", opts);
    for (const Color& col : bright.Spectrum) {
      // The colours are kept beside the scene because applyFlashEase lays them out again with new
      // timing for each strike.
      entry.flash.push_back(pairOf(col, bgOf(storm)));
      TRY(flash->AddFrame(sym, thunderstormFlashFrameDuration, {.Colors = entry.flash.back()}));
    }
    text_.push_back(std::move(entry));
    t.SetCharacterVisibility(*c, true);
  }
  if (!chars.empty()) {
    // The text characters start "fade" together, so the first one's completion serves for all. The
    // storm clock restarts here, which keeps the dimming out of StormTime.
    chars.front()->RegisterEvent(SceneComplete, SceneCaller("fade"), Callback([this](Engine& e, Character&) {
      phase_ = thunderstormStorm;
      stormStartTime_ = Clock::Elapsed(e.clock ? &*e.clock : nullptr);
    }));
  } else {
    // With no text there is no fade to wait for, so the effect goes straight to its last phase.
    phase_ = thunderstormComplete;
  }
  return base::Ok();
}

void Thunderstorm::rainFall(Engine& engine) {
  if (delay_ > 0) {
    delay_--;
    return;
  }
  const Canvas& cv = engine.terminal.canvas;
  const int n = int(engine.rng.IntBetween(1, 6));
  for (int i = 0; i < n; i++) {
    // Drops drift right as they fall, so some must start left of the canvas to reach its lower
    // left part. With Top 24 and Bottom 1, a draw of 5 starts at column 4, row 25 and ends at
    // column 29, row 0: one column per row.
    const int c = int(engine.rng.IntBetween(1 - cv.Top, cv.Right));
    rain_->Emit(engine, {c - 1, cv.Top + 1}, "", true, {.ClearEvents = true},
                [this](Engine& e, Character& drop) { setupRaindrop(e, drop); });
  }
  delay_ = int(engine.rng.IntBetween(1, 7));
}

void Thunderstorm::setupRaindrop(Engine& engine, Character& drop) {
  const Canvas& cv = engine.terminal.canvas;
  auto path = drop.motion.NewPath("", {.Speed = engine.rng.Uniform(0.5, 1.5)});
  if (!path) return;
  if (!(*path)->NewWaypoint({drop.motion.CurrentCoord.Column + cv.Top + 1, cv.Bottom - 1}, {}, "")) return;
  // The reclaim is registered before the path is activated, so the drop goes back to the pool when
  // it has left the canvas at the bottom.
  rain_->ReclaimOnEvent(drop, PathComplete, PathCaller((*path)->ID), true, true);
  engine.ActivatePath(drop, (*path)->ID);
}

void Thunderstorm::buildStrikeCharacters(Engine& engine, int count) {
  for (int i = 0; i < count; i++) availableStrikeChars_.push_back(engine.terminal.AddCharacter("|", {1, 1}));
}

// Takes a spare character and strips what its last strike left on it. A leftover "fade" callback
// would otherwise put it in the pool twice, or end a later strike too early.
Character* Thunderstorm::nextStrikeChar(Engine& engine) {
  if (availableStrikeChars_.empty()) buildStrikeCharacters(engine, thunderstormStrikeBatch);
  Character* c = availableStrikeChars_.back();
  availableStrikeChars_.pop_back();
  c->animation.ClearScenes();
  c->ClearEvents();
  return c;
}

// Lays out one line of the bolt downward from the top, or from beside neighbour when called for a
// branch. A branch is added in full before its parent line goes on, and stepLightningStrike
// reveals the characters in that same order. The final one therefore lies on the bottom row, where
// the sparks belong.
void Thunderstorm::setupLightningStrike(Engine& engine, Character* neighbour) {
  const Canvas& cv = engine.terminal.canvas;
  Rng& rng = engine.rng;
  int column = 0, row = 0;
  if (neighbour) {
    column = neighbour->motion.CurrentCoord.Column;
    row = neighbour->motion.CurrentCoord.Row;
  } else {
    column = int(rng.IntBetween(1, cv.Right));
    row = cv.Top;
  }
  while (row >= cv.Bottom) {
    if (availableStrikeChars_.empty()) buildStrikeCharacters(engine, thunderstormStrikeBatch);
    std::string symbol;
    const bool firstOfBranch = neighbour != nullptr;
    if (firstOfBranch) {
      const std::string& next = shown(*neighbour);
      if (next == "/") {
        symbol = rng.Choice(kRightArms);
        column++;
      } else if (next == "\\") {
        symbol = rng.Choice(kLeftArms);
        column--;
      } else {
        const int step = rng.Choice(kStep);
        column += step;
        symbol = step == 1 ? "\\" : "/";
      }
    } else {
      symbol = rng.Choice(kStrikeSymbols);
    }
    Character* c = nextStrikeChar(engine);
    c->motion.SetCoordinate({column, row});
    c->animation.SetAppearance(symbol, Fg(config_.LightningColor), c->UsesInputColors);
    // The next row continues from the foot of the slanted symbol: after a "\\" at column 10, the
    // character below goes to column 11.
    if (symbol == "/") column--;
    if (symbol == "\\") column++;
    pendingStrikeChars_.push_back(c);
    // Each level of branching lowers the chance by 0.01, so branches nest at most five deep.
    if (rng.Float() < strikeBranchChance_ && !firstOfBranch) {
      strikeBranchChance_ -= 0.01;
      setupLightningStrike(engine, c);
    }
    row--;
    neighbour = nullptr;
  }
  // Runs at the end of branches too, so the caller's remaining rows also continue with 0.05.
  strikeBranchChance_ = 0.05;
}

void Thunderstorm::lightningStrike(Engine& engine) {
  setupLightningStrike(engine, nullptr);
  auto strike = NewGradient({config_.LightningColor, AdjustColorBrightness(config_.LightningColor, 1.7)},
                            {thunderstormGradientSteps}, true);
  auto fade = NewGradient({config_.LightningColor, thunderstormBackground}, {thunderstormFadeSteps}, false);
  if (!strike || !fade) return;
  // One random curve per strike is shared by the bolt and the text, which keeps their flashes in
  // step.
  const double y2 = engine.rng.Uniform(-0.6, 0.4);
  auto schedule = thunderstormEaseSchedule(int(strike->Spectrum.size()), thunderstormFlashFrameDuration,
                                           [y2](double p) { return thunderstormBezierEase(0, 1.6, 1, y2, p); });
  std::vector<ColorPair> pairs;
  for (const Color& c : strike->Spectrum) pairs.push_back(Fg(c));
  for (Character* c : pendingStrikeChars_) {
    const std::string symbol = shown(*c);
    const SceneOptions opts{.UsesInputColors = c->UsesInputColors};
    if (!addEasedFrames(c->animation.NewScene("flash", opts), symbol, pairs, schedule)) return;
    Scene* f = c->animation.NewScene("fade", opts);
    for (const Color& col : fade->Spectrum) {
      if (!f->AddFrame(symbol, thunderstormStrikeFadeDuration, {.Colors = Fg(col)})) return;
    }
    c->Layer = 1;
    // Each strike character chains its own scenes: "flash" leads to "fade", and the end of "fade"
    // hides it, lights the text beneath and returns it to the spare ones.
    c->RegisterEvent(SceneComplete, SceneCaller("flash"), ActivateScene("fade"));
    c->RegisterEvent(SceneComplete, SceneCaller("fade"), Callback([](Engine& e, Character& ch) {
      e.terminal.SetCharacterVisibility(ch, false);
    }));
    c->RegisterEvent(SceneComplete, SceneCaller("fade"), Callback([this](Engine& e, Character& ch) { makeCharGlow(e, ch); }));
    c->RegisterEvent(SceneComplete, SceneCaller("fade"),
                     Callback([this](Engine&, Character& ch) { availableStrikeChars_.push_back(&ch); }));
  }
  applyFlashEase(schedule);
}

// Rebuilds every text flash with the strike's schedule. entry.flash must hold as many colours as
// the strike gradient; both are built with thunderstormGradientSteps.
void Thunderstorm::applyFlashEase(const std::vector<thunderstormEasedRun>& schedule) {
  for (const thunderstormText& entry : text_) {
    Scene* s = entry.ch->animation.NewScene("flash", {.UsesInputColors = entry.ch->UsesInputColors});
    if (!addEasedFrames(s, entry.ch->InputSymbol, entry.flash, schedule)) return;
  }
}

void Thunderstorm::stepLightningStrike(Engine& engine) {
  if (strikeProgressionDelay_ > 0) {
    strikeProgressionDelay_--;
    return;
  }
  // The strike stays in progress while the landed bolt flashes and fades, with nothing left to
  // reveal.
  if (pendingStrikeChars_.empty()) return;
  const int batch = int(engine.rng.IntBetween(1, 3));
  for (int i = 0; i < batch && !pendingStrikeChars_.empty(); i++) {
    Character* c = pendingStrikeChars_.front();
    pendingStrikeChars_.erase(pendingStrikeChars_.begin());
    activeStrikeChars_.push_back(c);
    engine.terminal.SetCharacterVisibility(*c, true);
    strikeProgressionDelay_ = 1;
    if (!pendingStrikeChars_.empty()) continue;
    // The bolt has landed.
    const Coord at = c->motion.CurrentCoord;
    const int n = int(engine.rng.IntBetween(12, 18));
    for (int k = 0; k < n; k++) {
      sparks_->Emit(engine, at, "", true, {.ClearEvents = true},
                    [this](Engine& e, Character& spark) { setupSparksForImpact(e, spark); });
    }
    // Set on the last character alone, so the next strike, and the end of the storm, wait until
    // this bolt has faded.
    c->RegisterEvent(SceneComplete, SceneCaller("fade"), Callback([this](Engine&, Character&) { strikeInProgress_ = false; }));
    for (Character* s : activeStrikeChars_) {
      engine.ActivateScene(*s, "flash");
      engine.Activate(*s);
    }
    activeStrikeChars_.clear();
    activateOnEveryCharacter(engine, "flash");
  }
}

void Thunderstorm::setupSparksForImpact(Engine& engine, Character& spark) {
  const Canvas& cv = engine.terminal.canvas;
  auto path = spark.motion.NewPath("", {.Speed = engine.rng.Uniform(0.1, 0.25), .Ease = OutQuint, .HasEase = true,
                                        .HoldTime = 30});
  const int distance = int(engine.rng.IntBetween(4, 20));
  const int offset = distance * engine.rng.Choice(kSparkSide);
  const Coord at = spark.motion.CurrentCoord;
  // Integer division drops the fraction toward zero, so the two signs are handled apart: an offset
  // of 7 gives 4, and -7 gives -3.
  const int half = offset >= 0 ? (offset + 1) / 2 : -((-offset) / 2);  // rounded toward positive infinity
  const int height = int(engine.rng.IntBetween(1, cv.Top));
  // The spark's life is tied to its "glow" scene rather than its path, so it is reclaimed when the
  // glow ends, wherever it is by then.
  sparks_->ReclaimOnEvent(spark, SceneComplete, SceneCaller("glow"), true, true);
  engine.ActivateScene(spark, "glow");
  if (!path) return;
  if (!(*path)->NewWaypoint({at.Column + offset, cv.Bottom}, {{at.Column + half, height}}, "")) return;
  engine.ActivatePath(spark, (*path)->ID);
}

void Thunderstorm::makeCharGlow(Engine& engine, Character& strike) {
  Character* under = engine.terminal.CharacterAtInputCoord(strike.motion.CurrentCoord);
  // Build makes only input text visible, so this also passes over characters that were given no
  // "glow" scene.
  if (!under || !under->IsVisible) return;
  engine.ActivateScene(*under, "glow");
  // Queued instead of activated inside the callback; Advance hands the queue to the engine on its
  // next storm tick, before Update.
  pendingGlowChars_.push_back(under);
}

void Thunderstorm::activateOnEveryCharacter(Engine& engine, const std::string& id) {
  for (Character* c : engine.terminal.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    engine.ActivateScene(*c, id);
    engine.Activate(*c);
  }
}

// Returns false only in the last phase with nothing active, so drops still falling and the
// "unfade" scenes play out first. The waiting phase has no branch here: it just updates until the
// "fade" callback switches to the storm.
bool Thunderstorm::Advance(Engine& engine) {
  if (engine.ActiveCount() == 0 && phase_ == thunderstormComplete) return false;
  if (phase_ == thunderstormPreStorm) {
    activateOnEveryCharacter(engine, "fade");
    phase_ = thunderstormWaiting;
  } else if (phase_ == thunderstormStorm) {
    rainFall(engine);
    if (!strikeInProgress_ && engine.rng.Float() < 0.008) {
      strikeInProgress_ = true;
      lightningStrike(engine);
    }
    if (strikeInProgress_) stepLightningStrike(engine);
    for (Character* c : pendingGlowChars_) engine.Activate(*c);
    pendingGlowChars_.clear();
    // A strike under way holds the storm open past StormTime, so the text never brightens in the
    // middle of a bolt.
    if (Clock::Elapsed(engine.clock ? &*engine.clock : nullptr) - stormStartTime_ >= config_.StormTime &&
        !strikeInProgress_) {
      activateOnEveryCharacter(engine, "unfade");
      phase_ = thunderstormComplete;
    }
  }
  engine.Update();
  carryAddedCharactersOverBackgrounds(engine);
  return true;
}

}  // namespace lumorance
