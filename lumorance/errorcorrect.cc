/*
 * Puts random pairs of input characters in each other's places, then sends the pairs home one
 * after the other. Build stores the final colours, draws the pairs and links each swapped
 * character's scenes and path by events. Advance starts the "error" scene of the next pair once
 * the delay has run out; from there the events lead on as the engine updates. The final colours
 * must be stored before a pair is configured, because its scenes are coloured from them.
 */
#include "lumorance/errorcorrect.h"

#include <cmath>

namespace lumorance {
namespace {

const char* const errorCorrectWipeIn[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
// Starts below the full block, which the flight scene has been showing until this wipe takes over.
const char* const errorCorrectWipeOut[] = {"▇", "▆", "▅", "▄", "▃", "▂", "▁"};
constexpr Color kWhite{255, 255, 255};

// A foreground with the final background, when there is one.
ColorPair onBg(Color fg, const ColorPair& fin) {
  ColorPair p = Fg(fg);
  p.Bg = fin.Bg;
  p.HasBg = fin.HasBg;
  return p;
}

}  // namespace

ErrorCorrectConfig DefaultErrorCorrectConfig() {
  ErrorCorrectConfig c;
  c.ErrorColor = MustParseColor("e74c3c");
  c.CorrectColor = MustParseColor("45bf55");
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewErrorCorrect(ErrorCorrectConfig config) {
  return std::make_unique<ErrorCorrect>(std::move(config));
}

base::Status ErrorCorrect::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  dynamic_ = t.Config.existingColorHandling == DynamicExistingColors;
  std::vector<Character*> chars = t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight);
  for (Character* c : chars) finalColors_[c] = finalColors(engine, *c, fg);
  for (Character* c : chars) {
    Scene* s = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors, .Frames = 1});
    TRY(s->AddFrame(c->InputSymbol, 1, {.Colors = finalColors_[c]}));
    engine.ActivateScene(*c, s->ID);
    t.SetCharacterVisibility(*c, true);
  }
  Gradient correcting = TRY(NewGradient({config_.ErrorColor, config_.CorrectColor}, {10}, false));
  std::vector<Character*> pool = t.InputCharacters;
  // At a share of 0.1, nine characters give 0.9 and no pair, ten give one.
  int pairs = wholeCount(config_.ErrorPairs * double(t.InputCharacters.size()), 0);
  // The pool limits the count too: 0.9 of 11 characters asks for more than five pairs, but after
  // five a single character is left.
  for (; pairs > 0 && pool.size() >= 2; pairs--) {
    Character* first = takeCharacter(engine, pool);
    Character* second = takeCharacter(engine, pool);
    TRY(transpose(*first, *second));
    TRY(transpose(*second, *first));
    swapped_.emplace_back(first, second);
    for (Character* c : {first, second}) {
      TRY(configureSwappedCharacter(engine, *c, correcting));
      layGhost(engine, *c);
      misplaced_.push_back(c);
    }
  }
  return base::Ok();
}

// Removes what it draws, so a character is in one pair at most. The pool must not be empty.
// Erasing keeps the rest in order, on which the pairs drawn for a given seed depend.
Character* ErrorCorrect::takeCharacter(Engine& engine, std::vector<Character*>& pool) {
  size_t i = size_t(engine.rng.IndexBelow(int64_t(pool.size())));
  Character* c = pool[i];
  pool.erase(pool.begin() + std::ptrdiff_t(i));
  return c;
}

// Moves c to the other's home cell and adds a path with its own home as the one waypoint. The path
// stays idle until the wipe-in scene completes.
base::Status ErrorCorrect::transpose(Character& c, const Character& other) {
  c.motion.CurrentCoord = other.InputCoord;
  Path* p = TRY(c.motion.NewPath("input_coord", {.Speed = config_.MovementSpeed}));
  TRY(p->NewWaypoint(c.InputCoord, {}, ""));
  return base::Ok();
}

// Leaves a blank with the input background on the home cell of a character that stands elsewhere.
// Layer -1 keeps it beneath the character when that lands on layer 0.
void ErrorCorrect::layGhost(Engine& engine, Character& c) {
  if (!dynamic_ || !c.animation.InputColors.HasBg) return;
  Character* ghost = engine.terminal.AddCharacter(" ", c.InputCoord);
  ghost->Layer = -1;
  ColorPair bg;
  bg.Bg = c.animation.InputColors.Bg;
  bg.HasBg = true;
  ghost->animation.SetAppearance(" ", bg, ghost->UsesInputColors);
  engine.terminal.SetCharacterVisibility(*ghost, true);
}

base::Status ErrorCorrect::configureSwappedCharacter(Engine& engine, Character& c,
                                                     const Gradient& correcting) {
  const ColorPair fin = finalColors_[&c];
  ColorPair bgOnly;
  bgOnly.Bg = fin.Bg;
  bgOnly.HasBg = fin.HasBg;
  const SceneOptions opts{.UsesInputColors = c.UsesInputColors};

  Scene* wipeIn = c.animation.NewScene("", opts);
  for (const char* s : errorCorrectWipeIn) TRY(wipeIn->AddFrame(s, 3, {.Colors = onBg(config_.ErrorColor, fin)}));
  std::string wipeInID = wipeIn->ID;

  Scene* wipeOut = c.animation.NewScene("", opts);
  for (size_t i = 0; i < std::size(errorCorrectWipeOut); i++) {
    ColorPair colors = onBg(config_.CorrectColor, fin);
    // Index 6, the last of seven glyphs, takes the character's own colours under dynamic handling,
    // or the background alone if it has no foreground.
    if (dynamic_ && i + 1 == std::size(errorCorrectWipeOut)) colors = fin.HasFg ? onBg(fin.Fg, fin) : bgOnly;
    TRY(wipeOut->AddFrame(errorCorrectWipeOut[i], 3, {.Colors = colors}));
  }
  std::string wipeOutID = wipeOut->ID;

  Scene* initial = c.animation.NewScene("", opts);
  TRY(initial->AddFrame(c.InputSymbol, 1, {.Colors = onBg(config_.ErrorColor, fin)}));
  // Holds the character in the error colour until Advance reaches its pair.
  engine.ActivateScene(c, initial->ID);

  // Named, unlike the other scenes here, because Advance activates it by this ID.
  Scene* error = c.animation.NewScene("error", opts);
  for (int i = 0; i < 10; i++) {
    TRY(error->AddFrame("▓", 3, {.Colors = onBg(config_.ErrorColor, fin)}));
    TRY(error->AddFrame(c.InputSymbol, 3, {.Colors = onBg(kWhite, fin)}));
  }

  SceneOptions flightOpts = opts;
  flightOpts.Sync = SyncDistance;
  Scene* flight = c.animation.NewScene("", flightOpts);
  TRY(flight->ApplyGradientToSymbols({"█"}, 3, &correcting, nullptr));
  std::string flightID = flight->ID;

  Scene* settle = TRY(buildSettleScene(c, fin));
  std::string settleID = settle->ID;

  c.RegisterEvent(SceneComplete, SceneCaller("error"), ActivateScene(wipeInID));
  c.RegisterEvent(SceneComplete, SceneCaller(wipeInID), ActivateScene(flightID));
  // Hangs on the same event as the flight scene, so the block goes from error to correct colour
  // while it travels.
  c.RegisterEvent(SceneComplete, SceneCaller(wipeInID), ActivatePath("input_coord"));
  c.RegisterEvent(PathActivated, PathCaller("input_coord"), SetLayer(1));
  c.RegisterEvent(PathComplete, PathCaller("input_coord"), SetLayer(0));
  c.RegisterEvent(PathComplete, PathCaller("input_coord"), ActivateScene(wipeOutID));
  c.RegisterEvent(SceneComplete, SceneCaller(wipeOutID), ActivateScene(settleID));
  return base::Ok();
}

// Ramps from the correct colour to the final foreground; with no foreground there is nothing to
// ramp to, and one frame with the background does.
base::Result<Scene*> ErrorCorrect::buildSettleScene(Character& c, const ColorPair& fin) {
  Scene* s = c.animation.NewScene("", {.UsesInputColors = c.UsesInputColors});
  if (fin.HasFg) {
    Gradient g = TRY(NewGradient({config_.CorrectColor, fin.Fg}, {10}, false));
    for (Color col : g.Spectrum) TRY(s->AddFrame(c.InputSymbol, 3, {.Colors = onBg(col, fin)}));
  } else {
    ColorPair bgOnly;
    bgOnly.Bg = fin.Bg;
    bgOnly.HasBg = fin.HasBg;
    TRY(s->AddFrame(c.InputSymbol, 3, {.Colors = bgOnly}));
  }
  return s;
}

// Must follow engine.Update, as it compares the positions just moved. Characters that are home
// again are skipped by the coordinate check.
void ErrorCorrect::carryMisplacedOverBackgrounds(Engine& engine) {
  if (!dynamic_) return;
  for (Character* c : misplaced_) {
    if (c->IsVisible && c->motion.CurrentCoord != c->InputCoord) carryOverBackground(engine.terminal, *c);
  }
}

bool ErrorCorrect::Advance(Engine& engine) {
  // The call that brings the delay to 0 starts nothing; the next one does. A SwapDelay of 6
  // therefore starts pairs seven calls apart.
  if (swapped_.empty() || swapDelay_ > 0) {
    if (swapDelay_ > 0) swapDelay_--;
  } else {
    auto [a, b] = swapped_.front();
    swapped_.pop_front();
    for (Character* c : {a, b}) {
      engine.ActivateScene(*c, "error");
      engine.Activate(*c);
    }
    swapDelay_ = config_.SwapDelay;
  }
  if (engine.ActiveCount() == 0) return false;
  engine.Update();
  carryMisplacedOverBackgrounds(engine);
  return true;
}

}  // namespace lumorance
