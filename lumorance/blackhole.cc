/*
 * Shows the text as stars, gathers some into a ring that swallows the rest, then throws all of
 * them back out as letters. Build picks the ring characters, gives the input characters their star
 * look and readies the forming, rotating and falling paths. Advance is a phase machine called once
 * per frame, which mostly reads the engine's active characters to tell when a phase is over. The
 * paths and scenes for the collapse and the explosion are made when those phases are reached.
 */
#include "lumorance/blackhole.h"

#include <algorithm>

namespace lumorance {

const base::Error errBlackholeNoStarColors("blackhole: StarColors needs at least one colour");

namespace {

const std::vector<std::string> kStarSymbols = {"*", "'", "`", "¤", "•", "°", "·"};
const std::vector<std::string> kPointSymbols = {"◦", "◎", "◉", "●", "◉", "◎", "◦"};

// Burst colours don't follow the config: StarColors colours the flickering point instead. The list
// is parsed on the first call and then kept.
const std::vector<Color>& explosionColors() {
  static const std::vector<Color> colors = {MustParseColor("ffcc0d"), MustParseColor("ff7326"),
                                            MustParseColor("ff194d"), MustParseColor("bf2669"),
                                            MustParseColor("702a8c"), MustParseColor("049dbf")};
  return colors;
}

// The starfield's colours, each with its fade to black.
struct starfield {
  std::vector<Color> colors;
  std::vector<std::vector<Color>> fades;
};

// fades[i] belongs to colors[i], so one random index picks both. Ten steps from a colour to black
// give eleven entries, both ends included.
base::Result<starfield> makeStarfield() {
  starfield s;
  s.colors = TRY(NewGradient({MustParseColor("4a4a4d"), MustParseColor("ffffff")}, {6}, false)).Spectrum;
  for (const Color& c : s.colors) {
    s.fades.push_back(TRY(NewGradient({c, MustParseColor("000000")}, {10}, false)).Spectrum);
  }
  return s;
}

}  // namespace

BlackholeConfig DefaultBlackholeConfig() {
  BlackholeConfig c;
  c.BlackholeColor = MustParseColor("ffffff");
  c.StarColors = {MustParseColor("ffcc0d"), MustParseColor("ff7326"), MustParseColor("ff194d"),
                  MustParseColor("bf2669"), MustParseColor("702a8c"), MustParseColor("049dbf")};
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("ffffff")};
  c.FinalGradientSteps = {9};
  return c;
}

std::unique_ptr<Effect> NewBlackhole(BlackholeConfig config) {
  return std::make_unique<Blackhole>(std::move(config));
}

base::Status Blackhole::Build(Engine& engine) {
  if (config_.StarColors.empty()) return base::Err(errBlackholeNoStarColors);
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  // The smaller of a fifth of the height and three tenths of the width, but at least 3. At 80 by
  // 24 that is 5 (from 4.8) against 24, so 5; at 10 by 5 it is 1 against 3, so the minimum of 3
  // applies.
  blackholeRadius_ = std::max(3, std::min(roundEven(0.2 * cv.Height), roundEven(0.3 * cv.Width)));
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  for (Character* c : t.InputCharacters) {
    finalColors_[c] = fg.mapping.At(c->InputCoord, fg.gradient.Spectrum.front());
    // Under dynamic colour handling, one coloured character is enough to switch the whole text in
    // buildCoolingScene.
    if (c->UsesInputColors) preexistingColors_ = true;
  }
  dynamic_ = t.Config.existingColorHandling == DynamicExistingColors;
  TRY(prepareBlackhole(engine));
  // Integer division spreads out the launches: 15 ring characters give 100 / 15 = 6, 4 give 25,
  // and bigger rings stay at 6. The inner max keeps empty text from dividing by zero.
  formationDelay_ = std::max(6, 100 / std::max<int>(1, int(blackholeChars_.size())));
  frameDelay_ = formationDelay_;
  phase_ = blackholeForming;
  awaitingBlackholeChars_.assign(blackholeChars_.begin(), blackholeChars_.end());
  return base::Ok();
}

base::Status Blackhole::prepareBlackhole(Engine& engine) {
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  const size_t want = size_t(3 * blackholeRadius_);
  // Draws from a copy without repeats, so the terminal's own list stays whole. Text shorter than
  // three times the radius ends up entirely on the ring.
  std::vector<Character*> left = t.InputCharacters;
  while (blackholeChars_.size() < want && !left.empty()) {
    size_t i = size_t(engine.rng.IndexBelow(int64_t(left.size())));
    blackholeChars_.push_back(left[i]);
    left.erase(left.begin() + std::ptrdiff_t(i));
  }
  onRing_.insert(blackholeChars_.begin(), blackholeChars_.end());

  std::vector<Coord> ring = FindCoordsOnCircle(cv.Center, blackholeRadius_, int(blackholeChars_.size()), true);
  for (size_t i = 0; i < blackholeChars_.size() && i < ring.size(); i++) {
    Character* c = blackholeChars_[i];
    Path* in = TRY(c->motion.NewPath("blackhole", {.Speed = 0.7, .Ease = InOutSine, .HasEase = true}));
    TRY(in->NewWaypoint(ring[i], {}, ""));
    Scene* look = c->animation.NewScene("blackhole", {.UsesInputColors = c->UsesInputColors, .Frames = 1});
    TRY(look->AddFrame("*", 1, {.Colors = Fg(config_.BlackholeColor)}));
    c->RegisterEvent(PathActivated, PathCaller("blackhole"), SetLayer(1));
    Path* turn = TRY(c->motion.NewPath("blackhole_rotation", {.Speed = 0.45, .Loop = true}));
    // The lap starts at the character's own place and wraps round: on a ring of 4, character 2
    // visits 2, 3, 0, 1. With the same speed for all, the ring keeps its order.
    for (size_t k = 0; k < ring.size(); k++) {
      TRY(turn->NewWaypoint(ring[(i + k) % ring.size()], {}, std::to_string(k)));
    }
  }

  starfield stars = TRY(makeStarfield());
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    t.SetCharacterVisibility(*c, true);
    const std::string& symbol = engine.rng.Choice(kStarSymbols);
    // Symbol and colour index are used again for the fade below, so it begins with the star's own
    // look.
    size_t colour = size_t(engine.rng.IndexBelow(int64_t(stars.colors.size())));
    Scene* star = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 1});
    TRY(star->AddFrame(symbol, 1, {.Colors = Fg(stars.colors[colour])}));
    engine.ActivateScene(*c, star->ID);
    // Ring characters stop here: they aren't scattered, get no falling path and aren't queued for
    // consumption.
    if (onRing_.contains(c)) continue;
    c->motion.SetCoordinate(cv.RandomCoord(engine.rng, false, false));
    Path* fall = TRY(c->motion.NewPath("singularity", {.Speed = engine.rng.Uniform(0.17, 0.3),
                                                       .Ease = InExpo, .HasEase = true}));
    TRY(fall->NewWaypoint(cv.Center, {}, ""));
    Scene* fade = c->animation.NewScene("", {.Sync = SyncDistance, .UsesInputColors = c->UsesInputColors});
    for (const Color& f : stars.fades[colour]) TRY(fade->AddFrame(symbol, 1, {.Colors = Fg(f)}));
    TRY(fade->AddFrame(" ", 1, {}));
    c->RegisterEvent(PathActivated, PathCaller("singularity"), SetLayer(2));
    c->RegisterEvent(PathActivated, PathCaller("singularity"), ActivateScene(fade->ID));
    awaitingConsumptionChars_.push_back(c);
  }
  engine.rng.Shuffle(awaitingConsumptionChars_);
  return base::Ok();
}

void Blackhole::rotateBlackhole(Engine& engine) {
  for (Character* c : blackholeChars_) {
    // This path loops, so ring characters stay active until collapseBlackhole gives them another.
    engine.ActivatePath(*c, "blackhole_rotation");
    engine.Activate(*c);
  }
}

// Moves the ring three cells outward and, on arrival, sends each character to the centre. The new
// paths take over from the endless rotation; while that ran, ringIsStill could not become true.
// The first character also gets 3 rounds of 7 symbols, 21 frames, played on a higher layer when it
// reaches the centre.
base::Status Blackhole::collapseBlackhole(Engine& engine) {
  const Canvas& cv = engine.terminal.canvas;
  std::vector<Coord> outer = FindCoordsOnCircle(cv.Center, blackholeRadius_ + 3, int(blackholeChars_.size()), true);
  for (size_t i = 0; i < blackholeChars_.size() && i < outer.size(); i++) {
    Character* c = blackholeChars_[i];
    Path* out = TRY(c->motion.NewPath("", {.Speed = 0.2, .Ease = InExpo, .HasEase = true}));
    TRY(out->NewWaypoint(outer[i], {}, ""));
    Path* in = TRY(c->motion.NewPath("", {.Speed = 0.3, .Ease = InExpo, .HasEase = true}));
    TRY(in->NewWaypoint(cv.Center, {}, ""));
    c->RegisterEvent(PathComplete, PathCaller(out->ID), ActivatePath(in->ID));
    if (i == 0) {
      Scene* point = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors});
      for (int round = 0; round < 3; round++) {
        for (const std::string& s : kPointSymbols) {
          TRY(point->AddFrame(s, 3, {.Colors = Fg(engine.rng.Choice(config_.StarColors))}));
        }
      }
      c->RegisterEvent(PathComplete, PathCaller(in->ID), ActivateScene(point->ID));
      c->RegisterEvent(PathComplete, PathCaller(in->ID), SetLayer(3));
    }
    engine.ActivatePath(*c, out->ID);
    engine.Activate(*c);
  }
  return base::Ok();
}

// With dynamic handling and some input colour in the text, a character cools to its own colours,
// or gets one plain frame if it has none. Otherwise it cools to its place in the final gradient,
// so finalColors_ must be filled first.
base::Status Blackhole::buildCoolingScene(Character& c, Scene* s, Color explosion) {
  if (dynamic_ && preexistingColors_) {
    const ColorPair& in = c.animation.InputColors;
    std::optional<Gradient> fg, bg;
    if (in.HasFg) fg = TRY(NewGradient({explosion, in.Fg}, {10}, false));
    if (in.HasBg) bg = TRY(NewGradient({explosion, in.Bg}, {10}, false));
    if (!fg && !bg) return s->AddFrame(c.InputSymbol, 1, {});
    return applyRampOrPlain(s, c.InputSymbol, 20, fg, bg);
  }
  Gradient ramp = TRY(NewGradient({explosion, finalColors_[&c]}, {10}, false));
  return s->ApplyGradientToSymbols({c.InputSymbol}, 20, &ramp, nullptr);
}

base::Status Blackhole::explodeSingularity(Engine& engine) {
  Terminal& t = engine.terminal;
  static const std::vector<double> outSpeeds = {0.3, 0.4}, homeSpeeds = {0.04, 0.05, 0.06};
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    // The random draws for a character come in a fixed order; changing it changes what a given
    // seed shows.
    double outSpeed = engine.rng.Choice(outSpeeds);
    std::vector<Coord> near = FindCoordsOnCircle(c->InputCoord, 3, 5, true);
    Coord point = near.empty() ? c->InputCoord : engine.rng.Choice(near);
    double homeSpeed = engine.rng.Choice(homeSpeeds);
    Color colour = engine.rng.Choice(explosionColors());

    Path* out = TRY(c->motion.NewPath("", {.Speed = outSpeed, .Ease = OutExpo, .HasEase = true}));
    TRY(out->NewWaypoint(point, {}, ""));
    Path* home = TRY(c->motion.NewPath("", {.Speed = homeSpeed, .Ease = InCubic, .HasEase = true}));
    TRY(home->NewWaypoint(c->InputCoord, {}, ""));
    Scene* burst = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 1});
    TRY(burst->AddFrame(c->InputSymbol, 1, {.Colors = Fg(colour)}));
    Scene* cool = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors});
    TRY(buildCoolingScene(*c, cool, colour));
    // The letter holds its burst colour on the way out; cooling and the slower trip home start
    // together when that path ends.
    c->RegisterEvent(PathComplete, PathCaller(out->ID), ActivatePath(home->ID));
    c->RegisterEvent(PathComplete, PathCaller(out->ID), ActivateScene(cool->ID));
    engine.ActivateScene(*c, burst->ID);
    engine.ActivatePath(*c, out->ID);
    engine.Activate(*c);
  }
  return base::Ok();
}

// Waits for scenes as well as paths, because the first character goes on flickering at the centre
// after its path has ended.
bool Blackhole::ringIsStill() const {
  for (Character* c : blackholeChars_) {
    if (c->motion.hasActivePath || !c->animation.ActiveSceneIsComplete()) return false;
  }
  return true;
}

bool Blackhole::Advance(Engine& engine) {
  // A stored error is final: later calls keep returning false.
  if (!err_) return false;
  if (phase_ == blackholeCooling && engine.ActiveCount() == 0) return false;
  switch (phase_) {
    case blackholeForming: {
      const bool wasActive = engine.ActiveCount() > 0;
      if (!awaitingBlackholeChars_.empty()) {
        // The delay runs down to 0 first, so each character leaves a frame after it ends.
        if (frameDelay_ > 0) {
          frameDelay_--;
        } else {
          Character* c = awaitingBlackholeChars_.front();
          awaitingBlackholeChars_.pop_front();
          engine.ActivatePath(*c, "blackhole");
          engine.ActivateScene(*c, "blackhole");
          engine.Activate(*c);
          frameDelay_ = formationDelay_;
        }
      } else if (!wasActive) {
        // The queue is empty and nothing was active, so the last ring character has reached its
        // place.
        rotateBlackhole(engine);
        phase_ = blackholeConsuming;
      }
      break;
    }
    case blackholeConsuming:
      if (!consumptionStarted_) {
        consumptionStarted_ = true;
        // The stars all start on one frame; their random speeds and distances spread out the
        // arrivals.
        for (Character* c : awaitingConsumptionChars_) {
          engine.ActivatePath(*c, "singularity");
          engine.Activate(*c);
        }
        awaitingConsumptionChars_.clear();
      } else {
        const std::vector<Character*>& active = engine.ActiveCharacters();
        // The rotating ring keeps the engine busy, so waiting for an active count of zero would
        // not end. The phase is over when no active character is off the ring.
        if (std::all_of(active.begin(), active.end(), [&](Character* c) { return onRing_.contains(c); })) {
          phase_ = blackholeCollapsing;
        }
      }
      break;
    case blackholeCollapsing:
      if (auto st = collapseBlackhole(engine); !st) {
        err_ = st;
        return false;
      }
      phase_ = blackholeExploding;
      break;
    case blackholeExploding:
      if (ringIsStill()) {
        if (auto st = explodeSingularity(engine); !st) {
          err_ = st;
          return false;
        }
        phase_ = blackholeCooling;
      }
      break;
    // Nothing is left to start; the check at the top ends the effect once no character is active.
    case blackholeCooling:
      break;
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
