/*
 * Sends the input characters flying from four moving launchers to their places in the text. Build
 * gives each character a path home, puts the launchers on the corners and deals the characters
 * into their magazines. Advance moves the top launcher along its path, derives the other three
 * positions from it and fires a volley whenever delay_ has run out. Once the magazines are empty
 * and the flights are over, one last frame hides the launchers.
 */
#include "lumorance/orbittingvolley.h"

#include <algorithm>
#include <cmath>

namespace lumorance {

OrbittingVolleyConfig DefaultOrbittingVolleyConfig() {
  OrbittingVolleyConfig c;
  c.FinalGradientStops = {MustParseColor("FFA15C"), MustParseColor("44D492")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewOrbittingVolley(OrbittingVolleyConfig config) {
  return std::make_unique<OrbittingVolley>(std::move(config));
}

// share is the part of the text fired by all four launchers together, hence the quarter: 1000
// characters at 0.03 give 7.5 each before wholeCount makes that a count.
int OrbittingVolley::VolleySize(int n, double share) {
  return wholeCount(n * share * 0.25, 1);
}

base::Status OrbittingVolley::Build(Engine& engine) {
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  launcherGradient_ = TRY(fg.gradient.BuildCoordinateColorMapping(cv.Bottom, cv.Top, cv.Left, cv.Right,
                                                                  config_.FinalGradientDirection));
  launcherFallback_ = fg.gradient.Spectrum.front();
  Color last = fg.gradient.Spectrum.back();
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg);
    Path* p = TRY(c->motion.NewPath("input_path", {.Speed = config_.CharacterMovementSpeed,
                                                   .Ease = config_.CharacterEasing,
                                                   .HasEase = true,
                                                   .Layer = 1,
                                                   .HasLayer = true}));
    TRY(p->NewWaypoint(c->InputCoord, {}, ""));
    c->RegisterEvent(PathComplete, PathCaller("input_path"), SetLayer(0));
    c->animation.SetAppearance(c->InputSymbol, fin, c->UsesInputColors);
  }
  // The order matters: index 0 is the launcher that gets the path, and setLauncherCoordinates
  // tells the others apart by the corner they are given here.
  const std::pair<const std::string*, Coord> spots[4] = {
      {&config_.TopLauncherSymbol, {cv.Left, cv.Top}},
      {&config_.RightLauncherSymbol, {cv.Right, cv.Top}},
      {&config_.BottomLauncherSymbol, {cv.Right, cv.Bottom}},
      {&config_.LeftLauncherSymbol, {cv.Left, cv.Bottom}},
  };
  launchers_.clear();
  for (const auto& [symbol, at] : spots) {
    Character* l = t.AddCharacter(*symbol, at);
    l->Layer = 2;
    t.SetCharacterVisibility(*l, true);
    engine.Activate(*l);
    launchers_.push_back({l, {}});
  }
  Character& top = *launchers_[0].character;
  top.animation.SetAppearance(config_.TopLauncherSymbol, Fg(last), top.UsesInputColors);
  TRY(buildLauncherPath(engine, top));
  engine.ActivatePath(top, "perimeter");
  size_t k = 0;
  for (const auto& group : t.GetCharactersGrouped({.Input = true}, GroupCenterToOutside)) {
    // k runs on across groups, so characters 0, 4 and 8 go to the top launcher and 1, 5 and 9 to
    // the right one, and the magazines differ by at most one character.
    for (Character* c : group) launchers_[k++ % 4].magazine.push_back(c);
  }
  delay_ = 0;
  return base::Ok();
}

base::Status OrbittingVolley::buildLauncherPath(Engine& engine, Character& launcher) {
  const Canvas& cv = engine.terminal.canvas;
  const Coord corners[2] = {{cv.Left, cv.Top}, {cv.Right, cv.Top}};
  int start = launcher.InputCoord == corners[1] ? 1 : 0;
  Path* p = TRY(launcher.motion.NewPath("perimeter", {.Speed = config_.LauncherMovementSpeed,
                                                     .Layer = 2,
                                                     .HasLayer = true}));
  TRY(p->NewWaypoint(corners[start], {}, ""));
  TRY(p->NewWaypoint(corners[1 - start], {}, ""));
  return base::Ok();
}

bool OrbittingVolley::hasAmmo() const {
  return std::any_of(launchers_.begin(), launchers_.end(),
                     [](const auto& l) { return !l.magazine.empty(); });
}

Character* OrbittingVolley::launch(Engine& engine, orbittingVolleyLauncher& launcher) {
  if (launcher.magazine.empty()) return nullptr;
  Character* c = launcher.magazine.front();
  launcher.magazine.pop_front();
  // The position is set before activation because the path's first segment starts where the
  // character is.
  c->motion.CurrentCoord = launcher.character->motion.CurrentCoord;
  engine.ActivatePath(*c, "input_path");
  engine.terminal.SetCharacterVisibility(*c, true);
  return c;
}

void OrbittingVolley::setLauncherCoordinates(Engine& engine, Character& parent, Character& child) {
  const Canvas& cv = engine.terminal.canvas;
  // With Right 80, Top 24 and Bottom 1, a parent at column 40 gives 0.5: the right launcher is at
  // row 24 - 12 = 12, the bottom one at column 40 and the left one at row 13.
  double progress = double(parent.motion.CurrentCoord.Column) / double(cv.Right);
  Coord& at = child.motion.CurrentCoord;
  if (child.InputCoord == Coord{cv.Right, cv.Top}) {
    at = {cv.Right, std::max(1, cv.Top - int(std::trunc(progress * cv.Top)))};
  } else if (child.InputCoord == Coord{cv.Right, cv.Bottom}) {
    at = {std::max(1, cv.Right - int(std::trunc(progress * cv.Right))), cv.Bottom};
  } else if (child.InputCoord == Coord{cv.Left, cv.Bottom}) {
    at = {cv.Left, std::min(cv.Top, cv.Bottom + int(std::trunc(progress * cv.Top)))};
  }
  child.animation.SetAppearance(child.InputSymbol, Fg(launcherGradient_.At(at, launcherFallback_)),
                                child.UsesInputColors);
}

bool OrbittingVolley::Advance(Engine& engine) {
  // The count may still be 1 because the top launcher itself is activated again for each lap. The
  // first pass through here hides the launchers and returns true, so that change still gets a
  // frame; the next returns false.
  if (!hasAmmo() && engine.ActiveCount() <= 1) {
    if (complete_) return false;
    complete_ = true;
    for (auto& l : launchers_) engine.terminal.SetCharacterVisibility(*l.character, false);
    return true;
  }
  Character& main = *launchers_[0].character;
  // A finished lap starts again from the first waypoint. Without the jump, the path would begin at
  // the far corner and travel back first.
  if (!main.motion.hasActivePath) {
    if (Path* p = main.motion.GetPath("perimeter"); p && !p->Waypoints.empty()) {
      main.motion.CurrentCoord = p->Waypoints.front().coord;
    }
    engine.ActivatePath(main, "perimeter");
    engine.Activate(main);
  }
  main.animation.SetAppearance(config_.TopLauncherSymbol,
                               Fg(launcherGradient_.At(main.motion.CurrentCoord, launcherFallback_)),
                               main.UsesInputColors);
  // Done before firing, as launch copies the launcher's position.
  for (size_t i = 1; i < launchers_.size(); i++) {
    setLauncherCoordinates(engine, main, *launchers_[i].character);
  }
  if (delay_ != 0) {
    delay_--;
  } else {
    int per = VolleySize(int(engine.terminal.InputCharacters.size()), config_.VolleySize);
    for (auto& l : launchers_) {
      for (int i = 0; i < per; i++) {
        Character* c = launch(engine, l);
        if (!c) break;
        engine.Activate(*c);
      }
    }
    // A delay of 30 counts down over 30 calls, so volleys come 31 calls apart.
    delay_ = config_.LaunchDelay;
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
