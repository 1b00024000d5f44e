/*
 * Deals the characters out over the text's own cells, shakes them as one block, throws each to a
 * random point on the canvas edge and flies it home. Build prepares for each character a jumbled
 * cell, two paths and two scenes, and Advance later starts these by name, so Build must have
 * succeeded first. Advance works through the phases in order, and a call that ends one phase goes
 * straight on into the next. It returns false once the active set is empty in the last phase.
 */
#include "lumorance/unstable.h"

#include <algorithm>

namespace lumorance {
namespace {

// Row and column are drawn apart and both may be 0, so a shove can leave the text where it is.
const int kShoveOffsets[] = {-1, 0, 1};

}  // namespace

UnstableConfig DefaultUnstableConfig() {
  UnstableConfig c;
  c.UnstableColor = MustParseColor("ff9200");
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewUnstable(UnstableConfig config) {
  return std::make_unique<Unstable>(std::move(config));
}

// The edge is drawn first and the place along it second, so the four edges are equally likely
// whatever the shape of the canvas.
Coord Unstable::explosionTarget(Engine& engine) {
  const Canvas& cv = engine.terminal.canvas;
  switch (engine.rng.IntBetween(0, 3)) {
    case 0: return {cv.Left, cv.RandomRow(engine.rng, false)};
    case 1: return {cv.Right, cv.RandomRow(engine.rng, false)};
    case 2: return {cv.RandomColumn(engine.rng, false), cv.Bottom};
    default: return {cv.RandomColumn(engine.rng, false), cv.Top};
  }
}

// A gradient needs two ends, so a missing foreground starts from neutral grey. A missing
// background gets no gradient at all, which keeps the character from gaining one.
base::Status Unstable::buildRumbleScene(Character& c, const ColorPair& start) {
  Scene* s = c.animation.NewScene("rumble", {.UsesInputColors = c.UsesInputColors, .Frames = unstableGradientFrames});
  Gradient fg = TRY(NewGradient({start.HasFg ? start.Fg : DynamicNeutralGrey, config_.UnstableColor},
                                {unstableGradientSteps}, false));
  std::optional<Gradient> bg;
  if (start.HasBg) bg = TRY(NewGradient({start.Bg, config_.UnstableColor}, {unstableGradientSteps}, false));
  return s->ApplyGradientToSymbols({c.InputSymbol}, unstableRumbleDuration, &fg, bg ? &*bg : nullptr);
}

// Which colours the character ends on decides the branch. Outside dynamic handling only the
// foreground fades. In dynamic handling each colour present fades by itself, and with neither the
// fade goes to grey first. Fourteen allows for the 13 gradient frames and the closing frame that
// two of the branches add.
base::Status Unstable::buildFinalScene(Character& c, const ColorPair& final, bool dynamic) {
  Scene* s = c.animation.NewScene("final", {.UsesInputColors = c.UsesInputColors, .Frames = 14});
  const Color hot = config_.UnstableColor;
  if (!dynamic) {
    Gradient fg = TRY(NewGradient({hot, final.HasFg ? final.Fg : DynamicNeutralGrey}, {unstableGradientSteps}, false));
    return s->ApplyGradientToSymbols({c.InputSymbol}, unstableFinalDuration, &fg, nullptr);
  }
  if (final.HasFg || final.HasBg) {
    std::optional<Gradient> fg, bg;
    if (final.HasFg) fg = TRY(NewGradient({hot, final.Fg}, {unstableGradientSteps}, false));
    if (final.HasBg) bg = TRY(NewGradient({hot, final.Bg}, {unstableGradientSteps}, false));
    TRY(s->ApplyGradientToSymbols({c.InputSymbol}, unstableFinalDuration, fg ? &*fg : nullptr, bg ? &*bg : nullptr));
    // The closing frame carries the background alone, so the character ends with no foreground
    // set.
    if (!final.HasFg) {
      ColorPair only;
      only.Bg = final.Bg, only.HasBg = true;
      TRY(s->AddFrame(c.InputSymbol, unstableFinalDuration, {.Colors = only}));
    }
    return base::Ok();
  }
  // There is no final colour to fade to, so grey serves as the end of the gradient and a last
  // frame without colours follows it.
  Gradient grey = TRY(NewGradient({hot, DynamicNeutralGrey}, {unstableGradientSteps}, false));
  TRY(s->ApplyGradientToSymbols({c.InputSymbol}, unstableFinalDuration, &grey, nullptr));
  return s->AddFrame(c.InputSymbol, unstableFinalDuration, {});
}

base::Status Unstable::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  characters_ = t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight);
  // Holds every input cell once. Cells are drawn without putting them back, so the jumble is a
  // permutation: no two characters share a cell, though one may draw its own.
  std::vector<Coord> pool;
  for (Character* c : characters_) pool.push_back(c->InputCoord);
  for (Character* c : characters_) {
    ColorPair final = finalColors(engine, *c, fg), start = final;
    // Only the starting pair gets the grey. The final pair must stay unset, because
    // buildFinalScene chooses its branch by it.
    if (dynamic && !start.HasFg) start.Fg = DynamicNeutralGrey, start.HasFg = true;
    Coord target = explosionTarget(engine);
    // The pool has one cell per character and loses one each turn, so it still has at least one
    // here and the upper bound is never negative.
    size_t i = size_t(engine.rng.IntBetween(0, int64_t(pool.size()) - 1));
    Coord cell = pool[i];
    pool.erase(pool.begin() + std::ptrdiff_t(i));
    jumbledCoords_[c] = cell;
    c->motion.SetCoordinate(cell);
    Path* out = TRY(c->motion.NewPath("explosion", {.Speed = config_.ExplosionSpeed, .Ease = config_.ExplosionEase, .HasEase = true}));
    TRY(out->NewWaypoint(target, {}, ""));
    Path* home = TRY(c->motion.NewPath("reassembly", {.Speed = config_.ReassemblySpeed, .Ease = config_.ReassemblyEase, .HasEase = true}));
    TRY(home->NewWaypoint(c->InputCoord, {}, ""));
    TRY(buildRumbleScene(*c, start));
    TRY(buildFinalScene(*c, final, dynamic));
    engine.ActivateScene(*c, "rumble");
    // Comes after the scene is activated, so that the starting colours are what shows until the
    // first step.
    if (dynamic) c->animation.SetAppearance(c->InputSymbol, start, c->UsesInputColors);
    t.SetCharacterVisibility(*c, true);
  }
  phase_ = unstableRumble;
  explosionHoldTime_ = unstableHoldTime;
  maxRumbleSteps_ = unstableMaxRumbleSteps;
  currentRumbleSteps_ = 0;
  rumbleModDelay_ = unstableStartModDelay;
  shoved_ = false;
  return base::Ok();
}

void Unstable::rumbleStep(Engine& engine) {
  // Shoves speed up because each one shortens the delay. The first multiple of 18 after step 30 is
  // 36, then come 51 = 3 * 17 and 64 = 4 * 16. The delay is down to 1 after step 130, and from
  // then on every step is a shove.
  if (currentRumbleSteps_ > unstableFirstShoveStep && currentRumbleSteps_ % rumbleModDelay_ == 0) {
    const int row = kShoveOffsets[engine.rng.IndexBelow(3)];
    const int column = kShoveOffsets[engine.rng.IndexBelow(3)];
    for (Character* c : characters_) {
      Coord at = c->motion.CurrentCoord;
      c->motion.SetCoordinate({at.Column + column, at.Row + row});
      engine.StepAnimation(*c);
    }
    shoved_ = true;
    shoves_.push_back(currentRumbleSteps_);
    // The floor of 1 keeps the remainder above from dividing by zero.
    rumbleModDelay_ = std::max(1, rumbleModDelay_ - 1);
  } else {
    for (Character* c : characters_) engine.StepAnimation(*c);
  }
  currentRumbleSteps_++;
}

void Unstable::tickActive(Engine& engine, const std::string& pathID, bool waitForScene) {
  // Works on a copy, since Deactivate changes the active set while the loop below is still
  // running.
  ticking_ = engine.ActiveCharacters();
  for (Character* c : ticking_) engine.Tick(*c);
  for (Character* c : ticking_) {
    const Path* p = c->motion.GetPath(pathID);
    // Each path has a single waypoint, so the first is also the destination. A character that has
    // not reached it stays active.
    if (!p || p->Waypoints.empty() || c->motion.CurrentCoord != p->Waypoints.front().coord) continue;
    // Without this wait a character that lands before its fade is over would stop in a colour
    // between hot and final.
    if (waitForScene && !c->animation.ActiveSceneIsComplete()) continue;
    engine.Deactivate(*c);
  }
}

bool Unstable::Advance(Engine& engine) {
  // Undoing the shove before anything else makes it last one call. It also brings a shove on the
  // last rumble step back before the explosion paths start.
  if (shoved_) {
    for (Character* c : characters_) c->motion.SetCoordinate(jumbledCoords_[c]);
    shoved_ = false;
  }
  bool result = false;
  if (phase_ == unstableRumble) {
    if (currentRumbleSteps_ < maxRumbleSteps_) {
      rumbleStep(engine);
      result = true;
    } else {
      phase_ = unstableExplosion;
      for (Character* c : characters_) engine.ActivatePath(*c, "explosion");
      engine.ClearActive();
      for (Character* c : characters_) engine.Activate(*c);
    }
  }
  // Not an else, so the call that ends the rumble already ticks the explosion.
  if (phase_ == unstableExplosion) {
    if (engine.ActiveCount() > 0) {
      tickActive(engine, "explosion", false);
      // The hold is counted only once the last character has arrived, so the empty text stands for
      // 30 calls.
      result = true;
    } else if (explosionHoldTime_ > 0) {
      explosionHoldTime_--;
      result = true;
    } else {
      phase_ = unstableReassembly;
      for (Character* c : characters_) {
        engine.ActivateScene(*c, "final");
        engine.Activate(*c);
        engine.ActivatePath(*c, "reassembly");
      }
    }
  }
  if (phase_ == unstableReassembly && engine.ActiveCount() > 0) {
    tickActive(engine, "reassembly", true);
    return true;
  }
  return result;
}

}  // namespace lumorance
