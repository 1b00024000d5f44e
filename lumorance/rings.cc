/*
 * Places shuffled characters on concentric rings, alternately scatters and spins them, and finally
 * sends them home. Build must come first: it computes the rings, gives ring characters numbered
 * paths around their ring, and gives the surplus an "external" path. Advance then steps a phase
 * machine, one frame a call. Paths and scenes are looked up by ID, so names such as "home",
 * "external", "disperse" and "gradient" tie Build to the later steps, and lastRingPath carries a
 * character's place on its ring across a dispersal.
 */
#include "lumorance/rings.h"

#include <algorithm>
#include <unordered_set>

namespace lumorance {
namespace {

// Called when the "external" path completes, so a surplus character vanishes on arrival until
// goHome shows it again.
void ringsHide(Engine& engine, Character& c) {
  if (c.IsVisible) engine.terminal.SetCharacterVisibility(c, false);
}

}  // namespace

RingsConfig DefaultRingsConfig() {
  RingsConfig c;
  c.RingColors = {MustParseColor("ab48ff"), MustParseColor("e7b2b2"), MustParseColor("fffebd")};
  c.FinalGradientStops = {MustParseColor("ab48ff"), MustParseColor("e7b2b2"), MustParseColor("fffebd")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewRings(RingsConfig config) { return std::make_unique<Rings>(std::move(config)); }

Rings::Rings(RingsConfig config)
    : config_(std::move(config)),
      spinTimeRemaining_(config_.SpinDuration),
      disperseTimeRemaining_(config_.DisperseDuration),
      cyclesRemaining_(config_.SpinDisperseCycles),
      openingFramesRemaining_(ringsOpeningFrames) {}

ringsRing Rings::newRingsRing(Engine& engine, int radius, Coord origin, std::vector<Coord> coords, int gap, Color color) {
  ringsRing r;
  r.radius = radius;
  r.origin = origin;
  // The reversed copy has to be made first, because the next line moves the points away.
  r.clockwise.assign(coords.rbegin(), coords.rend());
  r.counterClockwise = std::move(coords);
  r.ringGap = gap;
  r.ringColor = color;
  // Drawn once per ring, so its characters travel at one speed and keep their spacing.
  r.rotationSpeed = engine.rng.Uniform(config_.SpinSpeedLow, config_.SpinSpeedHigh);
  return r;
}

base::Status Rings::Build(Engine& engine) {
  TRY(requireSome("rings", "RingColors", config_.RingColors.size(), "colour"));
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  // A gap past the canvas's longer side gives the one ring all the same; kept there, the
  // dispersal squares it sizes stay within reach of the canvas and of an int.
  const int gap = std::min(roundedCount(std::min(cv.Right, cv.Top) * config_.RingGap, 1), std::max({cv.Right, cv.Top, 1}));
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  // With dynamic handling, each colour ramp gives way to a single frame in the character's final
  // colours.
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  inputOrder_ = t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight);
  for (Character* c : inputOrder_) {
    const ColorPair fin = finalColors(engine, *c, fg);
    finalColors_[c] = fin;
    Scene* start = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 1});
    TRY(start->AddFrame(c->InputSymbol, 1, {.Colors = fin}));
    Path* home = TRY(c->motion.NewPath("home", {.Speed = 0.8, .Ease = OutQuad, .HasEase = true}));
    TRY(home->NewWaypoint(c->InputCoord, {}, ""));
    engine.ActivateScene(*c, start->ID);
    t.SetCharacterVisibility(*c, true);
  }
  std::vector<Character*> shuffled = inputOrder_;
  engine.rng.Shuffle(shuffled);

  // On an 80 by 24 canvas with RingGap 0.1 the gap is 2, so the radii run 1, 3, 5 and on below 80,
  // unless a check inside stops them sooner.
  for (int radius = 1; radius < std::max(cv.Right, cv.Top); radius += gap) {
    std::vector<Coord> points = FindCoordsOnCircle(cv.Center, radius, radius * ringsCoordsPerRadius, true);
    // Without this exit the share below would be 0 / 0, and NaN passes the comparison, so an empty
    // ring would be added.
    if (points.empty()) break;
    const auto onCanvas = std::count_if(points.begin(), points.end(), [&](Coord p) { return cv.CoordIsInCanvas(p); });
    if (double(onCanvas) / double(points.size()) < 0.25) break;
    // rings_.size() is the index of the ring about to be added, so the colours repeat in turn. The
    // check at the top of Build keeps the modulo off zero.
    const Color color = config_.RingColors[rings_.size() % config_.RingColors.size()];
    rings_.push_back(newRingsRing(engine, radius, cv.Center, std::move(points), gap, color));
  }

  std::unordered_set<const Character*> placed;
  size_t next = 0;
  // Inner rings fill first, one character per point; whoever is left when the points run out
  // becomes surplus.
  for (size_t i = 0; i < rings_.size() && next < shuffled.size(); i++) {
    const size_t room = rings_[i].counterClockwise.size();
    for (size_t k = 0; k < room && next < shuffled.size(); k++) {
      Character* c = shuffled[next++];
      TRY(addCharacterToRing(engine, rings_[i], *c, i % 2 == 1, dynamic));
      placed.insert(c);
    }
  }
  for (Character* c : inputOrder_) {
    if (placed.contains(c)) continue;
    Path* out = TRY(c->motion.NewPath("external", {.Speed = 0.8, .Ease = OutSine, .HasEase = true}));
    TRY(out->NewWaypoint(cv.RandomCoord(engine.rng, true, false), {}, ""));
    nonRingChars_.push_back(c);
    c->RegisterEvent(PathComplete, PathCaller("external"), Callback(ringsHide));
  }
  return base::Ok();
}

// Gives the character one single-waypoint path per ring point, starting at its own slot, and
// chains them in order. With 7 points and slot 2, path "0" leads to point 2, "4" to point 6, and
// "5" wraps round to point 0.
base::Status Rings::addCharacterToRing(Engine& engine, ringsRing& ring, Character& c, bool clockwise, bool dynamic) {
  const ColorPair& fin = finalColors_[&c];
  const SceneOptions opts{.UsesInputColors = c.UsesInputColors, .Frames = dynamic ? 1 : 9};
  Scene* toRing = c.animation.NewScene("gradient", opts);
  if (dynamic) {
    TRY(toRing->AddFrame(c.InputSymbol, 1, {.Colors = fin}));
  } else {
    Gradient g = TRY(NewGradient({fin.Fg, ring.ringColor}, {ringsRingGradientSteps}, false));
    TRY(toRing->ApplyGradientToSymbols({c.InputSymbol}, 3, &g, nullptr));
  }
  const std::vector<Coord>& points = clockwise ? ring.clockwise : ring.counterClockwise;
  // The slot is the number of characters already on the ring, so it must be read before this one
  // is appended below.
  const size_t n = points.size(), slot = ring.characters.size();
  std::vector<std::string> ids;
  ids.reserve(n);
  for (size_t k = 0; k < n; k++) {
    Path* p = TRY(c.motion.NewPath(std::to_string(k), {.Speed = ring.rotationSpeed}));
    TRY(p->NewWaypoint(points[(slot + k) % n], {}, "0"));
    ids.push_back(p->ID);
  }
  if (ids.empty()) return base::Ok();
  ring.lastRingPath[&c] = "0";
  Scene* fromRing = c.animation.NewScene("disperse", opts);
  if (dynamic) {
    TRY(fromRing->AddFrame(c.InputSymbol, 1, {.Colors = fin}));
  } else {
    Gradient g = TRY(NewGradient({ring.ringColor, fin.Fg}, {ringsRingGradientSteps}, false));
    TRY(fromRing->ApplyGradientToSymbols({c.InputSymbol}, 10, &g, nullptr));
  }
  engine.ChainPaths(c, ids, true);
  ring.characters.push_back(&c);
  return base::Ok();
}

base::Result<Path*> Rings::makeDisperseWaypoints(Engine& engine, const ringsRing& ring, Character& c, Coord origin) {
  // Picked from the square around origin by place, without listing it.
  const size_t candidates = CountCoordsInRect(ring.ringGap);
  // The round number keeps this ID apart from those of other dispersals. Loop keeps the character
  // wandering among its waypoints until another path is activated.
  Path* p = TRY(c.motion.NewPath("disperse" + std::to_string(disperseRound_), {.Speed = 0.14, .Loop = true}));
  p->ReserveWaypoints(ringsDisperseWaypoints);
  for (int i = 0; i < ringsDisperseWaypoints; i++) {
    // IntBelow excludes its upper bound, so the index stays within 0 to candidates - 1.
    const Coord at = candidates == 0
                         ? origin
                         : CoordInRect(origin, ring.ringGap, size_t(engine.rng.IntBelow(0, int64_t(candidates))));
    TRY(p->NewWaypoint(at, {}, ""));
  }
  return p;
}

// Sends ring characters from the text to the first point of their scatter path, which takes over
// when the approach completes, and launches the surplus.
base::Status Rings::startInitialDisperse(Engine& engine) {
  for (ringsRing& ring : rings_) {
    for (Character* c : ring.characters) {
      const Path* first = c->motion.GetPath("0");
      if (!first || first->Waypoints.empty()) continue;
      // Path "0" leads to the character's own ring slot, so the first scatter is centred there and
      // not on its place in the text.
      const Path* disperse = TRY(makeDisperseWaypoints(engine, ring, *c, first->Waypoints.front().coord));
      Path* approach = TRY(c->motion.NewPath("", {.Speed = 0.3, .Ease = OutCubic, .HasEase = true}));
      TRY(approach->NewWaypoint(disperse->Waypoints.front().coord, {}, ""));
      // The approach was created with an empty name, so its ID is read back from the path.
      c->RegisterEvent(PathComplete, PathCaller(approach->ID), ActivatePath(disperse->ID));
      engine.ActivateScene(*c, "disperse");
      engine.ActivatePath(*c, approach);
      engine.Activate(*c);
    }
  }
  disperseRound_++;
  for (Character* c : nonRingChars_) {
    engine.ActivatePath(*c, "external");
    engine.Activate(*c);
  }
  return base::Ok();
}

base::Status Rings::disperseRing(Engine& engine, ringsRing& ring) {
  for (Character* c : ring.characters) {
    // Must be saved before the scatter path is activated below, or the path under way would be
    // lost and spinRing could not return to it.
    ring.lastRingPath[c] = c->motion.hasActivePath ? c->motion.activePath : "0";
    Path* disperse = TRY(makeDisperseWaypoints(engine, ring, *c, c->motion.CurrentCoord));
    engine.ActivatePath(*c, disperse);
    engine.ActivateScene(*c, "disperse");
  }
  return base::Ok();
}

// Draws each character back to the waypoint of the path it left, slowly and in a straight step,
// then resumes that path on completion.
base::Status Rings::spinRing(Engine& engine, ringsRing& ring) {
  for (Character* c : ring.characters) {
    const Path* back = c->motion.GetPath(ring.lastRingPath[c]);
    if (!back || back->Waypoints.empty()) continue;
    Path* condense = TRY(c->motion.NewPath("", {.Speed = 0.1}));
    TRY(condense->NewWaypoint(back->Waypoints.front().coord, {}, ""));
    c->RegisterEvent(PathComplete, PathCaller(condense->ID), ActivatePath(back->ID));
    engine.ActivatePath(*c, condense);
    engine.ActivateScene(*c, "gradient");
  }
  return base::Ok();
}

void Rings::goHome(Engine& engine) {
  for (Character* c : inputOrder_) {
    if (!c->IsVisible) engine.terminal.SetCharacterVisibility(*c, true);
    engine.ActivatePath(*c, "home");
    engine.Activate(*c);
    // An "external" path marks the surplus, which was never given a "disperse" scene; ring
    // characters use that scene to fade back to their final colours.
    if (!c->motion.GetPath("external")) engine.ActivateScene(*c, "disperse");
  }
}

bool Rings::Advance(Engine& engine) {
  // Serves the planned end and a failed step alike: Advance has no way to return an error, so the
  // text is sent home instead.
  auto finish = [&] {
    phase_ = ringsPhaseFinal;
    goHome(engine);
  };
  switch (phase_) {
    case ringsPhaseStart:
      // The first 100 calls count down and call 101 only changes the phase, so the characters set
      // off on call 102.
      if (openingFramesRemaining_ != 0) {
        openingFramesRemaining_--;
      } else {
        phase_ = ringsPhaseDisperse;
      }
      break;
    case ringsPhaseDisperse:
      if (!initialDisperseComplete_) {
        initialDisperseComplete_ = true;
        if (!startInitialDisperse(engine)) finish();
      } else if (disperseTimeRemaining_ != 0) {
        disperseTimeRemaining_--;
      } else {
        // Set before the loop, so that finish has the last word on the phase if a ring fails.
        phase_ = ringsPhaseSpin;
        // Counted as a spin begins: the default 3 becomes 2, 1, 0, which gives three spins, the
        // last of them followed by finish.
        cyclesRemaining_--;
        spinTimeRemaining_ = config_.SpinDuration;
        for (ringsRing& ring : rings_) {
          if (!spinRing(engine, ring)) {
            finish();
            break;
          }
        }
      }
      break;
    case ringsPhaseSpin:
      if (spinTimeRemaining_ != 0) {
        spinTimeRemaining_--;
      } else if (cyclesRemaining_ != 0) {
        disperseTimeRemaining_ = config_.DisperseDuration;
        for (ringsRing& ring : rings_) {
          if (!disperseRing(engine, ring)) {
            finish();
            break;
          }
        }
        // finish may already have changed the phase inside the loop; without this test a failed
        // dispersal would be overwritten and the cycle would carry on.
        if (phase_ == ringsPhaseSpin) {
          disperseRound_++;
          phase_ = ringsPhaseDisperse;
        }
      } else {
        finish();
      }
      break;
    case ringsPhaseFinal:
      // The frame that notices the end still updates the engine and returns true; the next call
      // returns false.
      if (engine.ActiveCount() == 0) phase_ = ringsPhaseComplete;
      break;
    case ringsPhaseComplete:
      return false;
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
