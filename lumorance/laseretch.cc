/*
 * Etches the text one character after another under a diagonal beam that throws sparks. Build
 * checks the configuration, gives each input character its cooling scene, queues the characters in
 * the order of a spanning tree walk and creates the beam and the spark pool. Advance then takes
 * characters from the queue at the configured pace, moves the beam to each and emits a spark
 * there. The effect ends when the queue is empty and no character is active.
 */
#include "lumorance/laseretch.h"

#include <algorithm>

#include "base/format.h"
#include "lumorance/spanning.h"

namespace lumorance {
namespace {

const std::vector<std::string> kLaserSparkSymbols = {".", ",", "*"};

}  // namespace

LaserEtchConfig DefaultLaserEtchConfig() {
  LaserEtchConfig c;
  c.CoolGradientStops = {MustParseColor("ffe680"), MustParseColor("ff7b00")};
  c.LaserGradientStops = {MustParseColor("ffffff"), MustParseColor("376cff")};
  c.SparkGradientStops = {MustParseColor("ffffff"), MustParseColor("ffe680"), MustParseColor("ff7b00"),
                          MustParseColor("1a0900")};
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("ffffff")};
  c.FinalGradientSteps = {8};
  return c;
}

std::unique_ptr<Effect> NewLaserEtch(LaserEtchConfig config) {
  return std::make_unique<LaserEtch>(std::move(config));
}

// Sends a spark to the bottom of the canvas, up to 20 columns to either side of its origin. The
// point between start and end lies from 10 rows below to 20 rows above the origin, which varies
// the arc. If the path or its waypoint cannot be made, the spark is not set in motion.
void launchSpark(Engine& engine, Character& spark, Coord origin) {
  auto path = spark.motion.NewPath("", {.Speed = 0.3, .Ease = OutSine, .HasEase = true});
  if (!path) return;
  int column = int(engine.rng.IntBetween(origin.Column - 20, origin.Column + 20));
  int lift = int(engine.rng.IntBetween(-10, 20));
  if (!(*path)->NewWaypoint({column, engine.terminal.canvas.Bottom}, {{column, origin.Row + lift}}, "")) return;
  engine.ActivatePath(spark, (*path)->ID);
  engine.ActivateScene(spark, "spark");
}

base::Status LaserEtch::Build(Engine& engine) {
  // Below 1, Advance would take nothing from the queue and would keep returning true.
  if (config_.EtchSpeed < 1) {
    return base::Err(base::Errorf("laseretch: etch speed must be at least 1, got %d", config_.EtchSpeed));
  }
  if (config_.EtchDelay < 0) {
    return base::Err(base::Errorf("laseretch: etch delay must not be negative, got %d", config_.EtchDelay));
  }
  if (config_.SparkCoolingFrames < 1) {
    return base::Err(base::Errorf("laseretch: spark cooling frames must be at least 1, got %d",
                                  config_.SparkCoolingFrames));
  }
  Terminal& t = engine.terminal;
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  const Color caret = MustParseColor("ffe680"), white = MustParseColor("ffffff");
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    std::vector<Color> stops = config_.CoolGradientStops;
    // Otherwise the cooling ends on the last cool colour, and a second ramp leads from there to
    // the input's own colours.
    if (!dynamic) stops.push_back(fg.mapping.At(c->InputCoord, fg.gradient.Spectrum.front()));
    Gradient cooling = TRY(NewGradient(stops, {8}, false));
    const Color coolEnd = cooling.Spectrum.back();
    Scene* spawn = c->animation.NewScene("spawn", {.UsesInputColors = c->UsesInputColors});
    TRY(spawn->AddFrame("^", 3, {.Colors = Fg(caret)}));
    for (const Color& colour : cooling.Spectrum) TRY(spawn->AddFrame(c->InputSymbol, 3, {.Colors = Fg(colour)}));
    if (dynamic) {
      const ColorPair& in = c->animation.InputColors;
      if (!in.HasFg && !in.HasBg) {
        // Without input colours there is no target to fade to, so the ramp goes to white and a
        // frame without colours follows.
        Gradient up = TRY(NewGradient({coolEnd, white}, {8}, false));
        TRY(spawn->ApplyGradientToSymbols({c->InputSymbol}, 3, &up, nullptr));
        TRY(spawn->AddFrame(c->InputSymbol, 3, {}));
      } else {
        // A side the input leaves uncoloured stays empty, and applyRampOrPlain then lays no ramp
        // for it.
        std::optional<Gradient> toFg, toBg;
        if (in.HasFg) toFg = TRY(NewGradient({coolEnd, in.Fg}, {8}, false));
        if (in.HasBg) toBg = TRY(NewGradient({coolEnd, in.Bg}, {8}, false));
        TRY(applyRampOrPlain(spawn, c->InputSymbol, 3, toFg, toBg));
      }
    }
    // Active but outside the active set: it plays from the caret once etched.
    engine.ActivateScene(*c, "spawn");
  }
  if (config_.EtchPattern == EtchSpanningTree) {
    // The walk runs to its end here, so Advance only has to pop characters in the order they were
    // linked.
    RecursiveBacktracker walk = TRY(NewRecursiveBacktracker(engine, nullptr, true));
    while (!walk.Complete) walk.Step(engine);
    pendingChars_.assign(walk.CharLinkOrder.begin(), walk.CharLinkOrder.end());
  }
  charDelay_ = 0;
  laser_ = TRY(makeLaser(engine));
  for (Character* b : laser_.beamChars) engine.Activate(*b);
  return base::Ok();
}

base::Result<LaserEtch::laser> LaserEtch::makeLaser(Engine& engine) {
  Terminal& t = engine.terminal;
  laser l;
  std::vector<Color> beamColours = TRY(NewGradient(config_.LaserGradientStops, {6}, true)).Spectrum;
  std::vector<Color> sparkColours = TRY(NewGradient(config_.SparkGradientStops, {3, 8}, false)).Spectrum;
  const int frames = config_.SparkCoolingFrames;
  // Colours and frame count are captured by value, so the function that sets up a particle does
  // not depend on the locals of makeLaser.
  l.sparks = TRY(NewParticlePool(kLaserSparkSymbols, 0, [sparkColours, frames](Engine&, Character& p) {
    p.Layer = 2;
    Scene* s = p.animation.NewScene("spark", {.UsesInputColors = p.UsesInputColors, .Frames = int(sparkColours.size())});
    for (const Color& c : sparkColours) (void)s->AddFrame(p.InputSymbol, frames, {.Colors = Fg(c)});
  }));
  TRY(l.sparks->Preallocate(engine, kLaserSparks));
  // Goes over the pool's particles, so it has to follow Preallocate. The end of a particle's spark
  // scene is what gives it back to the pool.
  for (Character* p : l.sparks->Particles) l.sparks->ReclaimOnEvent(*p, SceneComplete, SceneCaller("spark"), true, true);
  // One character for each row from 0 to Top, so the beam reaches the upper edge from whatever row
  // of the canvas it strikes.
  for (int i = 0; i <= t.canvas.Top; i++) {
    Character* b = t.AddCharacter(i == 0 ? "*" : "/", {i, i});
    b->Layer = 2;
    t.SetCharacterVisibility(*b, true);
    Scene* s = b->animation.NewScene("laser", {.Looping = true, .UsesInputColors = b->UsesInputColors});
    for (const Color& c : beamColours) TRY(s->AddFrame(b->InputSymbol, 3, {.Colors = Fg(c)}));
    // Each character starts one colour further along the loop than the one before, which makes the
    // colours run along the beam. The test guards begin() + 1 on an empty list.
    if (!beamColours.empty()) std::rotate(beamColours.begin(), beamColours.begin() + 1, beamColours.end());
    engine.ActivateScene(*b, "laser");
    l.beamChars.push_back(b);
  }
  return l;
}

void LaserEtch::reposition(Engine& engine, Coord target) {
  // Set before emitSparks, which takes its origin from here.
  laser_.position = target;
  for (size_t k = 0; k < laser_.beamChars.size(); k++) {
    // With the target at (5, 3), the head sits there and the character at k = 2 stands at (7, 5).
    laser_.beamChars[k]->motion.SetCoordinate({target.Column + int(k), target.Row + int(k)});
  }
  emitSparks(engine, 1);
}

void LaserEtch::emitSparks(Engine& engine, int count) {
  const Coord origin = laser_.position;
  for (int i = 0; i < count; i++) {
    // The origin is captured by value, so a spark keeps its starting cell when the laser moves on.
    laser_.sparks->Emit(engine, origin, "", true, {}, [origin](Engine& e, Character& p) { launchSpark(e, p, origin); });
  }
}

bool LaserEtch::Advance(Engine& engine) {
  Terminal& t = engine.terminal;
  if (pendingChars_.empty() && engine.ActiveCount() == 0) return false;
  if (charDelay_ > 0) {
    // With a delay of 2, two calls only count down and every third one etches.
    charDelay_--;
  } else {
    for (int i = 0; i < config_.EtchSpeed && !pendingChars_.empty(); i++) {
      Character* c = nullptr;
      // Plain spaces are passed over without using up the etch speed. The outer condition ensures
      // at least one pop, so c is not null below; if only spaces remain, the last one is etched.
      while (!pendingChars_.empty()) {
        c = pendingChars_.front();
        pendingChars_.pop_front();
        if (!isPlainSpace(*c)) break;
      }
      t.SetCharacterVisibility(*c, true);
      engine.Activate(*c);
      // Runs for each etched character, so a speed of 3 emits up to three sparks in a call and
      // leaves the beam on the last one.
      reposition(engine, c->InputCoord);
    }
    charDelay_ = config_.EtchDelay;
  }
  // Comes after the etching, so the beam disappears in the same call that empties the queue.
  for (Character* b : laser_.beamChars) {
    if (!pendingChars_.empty()) {
      engine.Activate(*b);
    } else if (b->IsVisible) {
      t.SetCharacterVisibility(*b, false);
    }
  }
  engine.Update();
  // Follows Update, so that the background is taken from the cell a spark or beam character has
  // now reached.
  carryAddedCharactersOverBackgrounds(engine);
  return true;
}

}  // namespace lumorance
