/*
 * Splits the text into shells that rise from the bottom, burst around a shared point and fall to
 * their own cells. Build first forms the shells and gives each character three paths chained by
 * events, then adds the scenes, which those same path events switch. Advance launches shells from
 * the back of shells_ with a random wait between them, and goes on updating after the last launch
 * until no character is active.
 */
#include "lumorance/fireworks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumorance {
namespace {

constexpr Color kWhite{255, 255, 255};

}  // namespace

FireworksConfig DefaultFireworksConfig() {
  FireworksConfig c;
  c.FireworkColors = {MustParseColor("88F7E2"), MustParseColor("44D492"), MustParseColor("F5EB67"),
                      MustParseColor("FFA15C"), MustParseColor("FA233E")};
  c.FinalGradientStops = {MustParseColor("8A008A"), MustParseColor("00D1FF"), MustParseColor("FFFFFF")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewFireworks(FireworksConfig config) {
  return std::make_unique<Fireworks>(std::move(config));
}

base::Status Fireworks::Build(Engine& engine) {
  // Checked first because prepareScenes draws a colour for each shell from this list.
  TRY(requireSome("fireworks", "FireworkColors", config_.FireworkColors.size(), "colour"));
  const Terminal& t = engine.terminal;
  // A share of 0.05 makes shells of 5 from 100 characters. The minimum of 1 matters: a volume of 0
  // would never equal the size of a started shell, and all characters would end up in one.
  fireworkVolume_ = roundedCount(config_.FireworkVolume * double(t.InputCharacters.size()), 1);
  // At 0.2, a canvas 100 wide gives 20, cut to 15, and one 10 wide gives 2.
  explodeDistance_ = std::clamp(roundedCount(config_.ExplodeDistance * t.canvas.Right, 1), 1, 15);
  launchDelay_ = 0;
  // Has to run before prepareScenes, which walks the shells formed here.
  TRY(prepareWaypoints(engine));
  TRY(prepareScenes(engine));
  return base::Ok();
}

base::Status Fireworks::prepareWaypoints(Engine& engine) {
  const Canvas& cv = engine.terminal.canvas;
  std::vector<Character*> open;
  Coord burst;
  std::vector<Coord> area;
  for (Character* c : engine.terminal.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    // The first character of a shell settles the burst point and its circle for all the others.
    if (open.empty() || int(open.size()) == fireworkVolume_) {
      if (!open.empty()) shells_.push_back(std::move(open));
      // A moved-from vector has no guaranteed content, so it is cleared before reuse.
      open.clear();
      int column = int(engine.rng.IntBelow(0, cv.Right));
      // Characters come top row first, so this one's row is the highest in its shell. Bursting no
      // lower than that lets the whole shell fall home.
      int lowest = config_.ExplodeAnywhere ? cv.Bottom : c->InputCoord.Row;
      burst = {column, int(engine.rng.IntBelow(lowest, cv.Top + 1))};
      area = FindCoordsInCircle(burst, explodeDistance_);
      // Keeps the random pick below from facing an empty list.
      if (area.empty()) area.push_back(burst);
    }
    c->motion.CurrentCoord = {burst.Column, cv.Bottom};
    Path* apex = TRY(c->motion.NewPath("apex_pth", {.Speed = 0.35, .Ease = OutExpo, .HasEase = true,
                                                    .Layer = 2, .HasLayer = true}));
    TRY(apex->NewWaypoint(burst, {}, ""));
    Path* explode = TRY(c->motion.NewPath("explode_pth", {.Speed = engine.rng.Uniform(0.2, 0.4),
                                                          .Ease = OutCirc, .HasEase = true,
                                                          .Layer = 2, .HasLayer = true}));
    Coord cell = area[size_t(engine.rng.IndexBelow(int64_t(area.size())))];
    TRY(explode->NewWaypoint(cell, {}, ""));
    Coord p = ExtrapolateAlongRay(burst, cell, double(explodeDistance_ / 2));
    // Sinks seven rows from p but stops at row 1: row 20 gives 13, row 5 gives 1.
    TRY(explode->NewWaypoint({p.Column, std::max(1, p.Row - 7)}, {p}, ""));
    Path* home = TRY(c->motion.NewPath("input_pth", {.Speed = 0.6, .Ease = InOutQuart, .HasEase = true,
                                                     .Layer = 2, .HasLayer = true}));
    TRY(home->NewWaypoint(c->InputCoord, {{p.Column, 1}}, ""));
    c->RegisterEvent(PathComplete, PathCaller("apex_pth"), ActivatePath("explode_pth"));
    c->RegisterEvent(PathComplete, PathCaller("explode_pth"), ActivatePath("input_pth"));
    c->RegisterEvent(PathComplete, PathCaller("input_pth"), SetLayer(0));
    // Selects the path only. The character does not set off until Advance makes it visible and
    // active.
    engine.ActivatePath(*c, "apex_pth");
    open.push_back(c);
  }
  // The last shell may be smaller than the volume, so the loop does not push it. Empty text leaves
  // shells_ empty.
  if (!open.empty()) shells_.push_back(std::move(open));
  return base::Ok();
}

base::Status Fireworks::prepareScenes(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  for (Character* c : engine.terminal.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    finalColors_[c] = finalColors(engine, *c, fg);
  }
  for (const auto& shell : shells_) {
    Color shellColor = engine.rng.Choice(config_.FireworkColors);
    Gradient flare = TRY(NewGradient({shellColor, kWhite, shellColor}, {5}, false));
    for (Character* c : shell) {
      // Loops because the climb takes longer for a higher burst; the end of the apex path replaces
      // it with the burst scene.
      Scene* launch = c->animation.NewScene("", {.Looping = true, .UsesInputColors = c->UsesInputColors,
                                                 .Frames = 2});
      TRY(launch->AddFrame(config_.FireworkSymbol, 2, {.Colors = Fg(shellColor)}));
      TRY(launch->AddFrame(config_.FireworkSymbol, 1, {.Colors = Fg(kWhite)}));
      std::string launchID = launch->ID;
      Scene* burst = c->animation.NewScene("", {.Sync = SyncStep, .UsesInputColors = c->UsesInputColors,
                                                .Frames = int(flare.Spectrum.size())});
      for (Color col : flare.Spectrum) TRY(burst->AddFrame(c->InputSymbol, 2, {.Colors = Fg(col)}));
      std::string burstID = burst->ID;

      const ColorPair& fin = finalColors_[c];
      Scene* fall = c->animation.NewScene("fall_scn", {.UsesInputColors = c->UsesInputColors, .Frames = 16});
      std::optional<Gradient> fgGrad, bgGrad;
      if (fin.HasFg) fgGrad = TRY(NewGradient({shellColor, fin.Fg}, {15}, false));
      if (fin.HasBg) bgGrad = TRY(NewGradient({shellColor, fin.Bg}, {15}, false));
      TRY(applyRampOrPlain(fall, c->InputSymbol, 10, fgGrad, bgGrad));
      engine.ActivateScene(*c, launchID);
      c->RegisterEvent(PathComplete, PathCaller("apex_pth"), ActivateScene(burstID));
      // Tied to the start of the path home, not its end, so the colour changes during the fall.
      c->RegisterEvent(PathActivated, PathCaller("input_pth"), ActivateScene("fall_scn"));
    }
  }
  return base::Ok();
}

bool Fireworks::Advance(Engine& engine) {
  if (shells_.empty()) {
    if (engine.ActiveCount() == 0) return false;
    launchDelay_--;
    engine.Update();
    return true;
  }
  if (launchDelay_ <= 0) {
    for (Character* c : shells_.back()) {
      engine.terminal.SetCharacterVisibility(*c, true);
      engine.Activate(*c);
    }
    shells_.pop_back();
    // Half as much again as the largest delay would not fit an int.
    const double delay = std::trunc(config_.LaunchDelay * engine.rng.Uniform(0.5, 1.5));
    // The lower limit is one above the smallest int so that the decrement below cannot overflow.
    launchDelay_ = int(std::clamp(delay, double(std::numeric_limits<int>::min() + 1),
                                  double(std::numeric_limits<int>::max())));
  }
  // Also counts the launching call itself, so a drawn delay of 45 puts the next launch 45 calls
  // later.
  launchDelay_--;
  engine.Update();
  return true;
}

}  // namespace lumorance
