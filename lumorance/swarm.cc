/*
 * Cuts the input characters into groups that fly together through a chain of random areas and then
 * land on their own cells. Build makes the groups and gives each member its paths, scenes and
 * events. Advance launches groups one at a time from the back of swarms_, starting another once
 * fewer characters are active than the current group holds. The members share activeSwarmArea_:
 * when one of them heads for a later area, others may be pulled along. Advance recognises areas by
 * their path ids, so the form of those ids and the tests on them must change together.
 */
#include "lumorance/swarm.h"

#include <algorithm>
#include <cctype>

namespace lumorance {
namespace {

// Advance relies on both parts of this id: the number in front gives the order, and the text tells
// area paths from the others.
std::string areaID(int a) { return std::to_string(a) + "_swarm_area"; }

// "3_swarm_area" gives 3, while an empty id or one that starts with no digit gives -1. The cast
// matters because isdigit is undefined for negative char values.
int leadingDigit(const std::string& id) {
  return !id.empty() && std::isdigit(static_cast<unsigned char>(id[0])) ? id[0] - '0' : -1;
}

}  // namespace

SwarmConfig DefaultSwarmConfig() {
  SwarmConfig c;
  c.BaseColors = {MustParseColor("31a0d4")};
  c.FlashColor = MustParseColor("f2ea79");
  c.FinalGradientStops = {MustParseColor("31b900"), MustParseColor("f0ff65")};
  c.FinalGradientSteps = {12};
  return c;
}

Swarm::Swarm(SwarmConfig config) : config_(std::move(config)), activeSwarmArea_(areaID(0)) {}

std::unique_ptr<Effect> NewSwarm(SwarmConfig config) { return std::make_unique<Swarm>(std::move(config)); }

// Walks the sorted list backwards, so groups are cut from the top left onwards, and the last group
// cut is the first that Advance launches. size must be at least 1. Nine characters at size 4 make
// 4, 4 and 1; as 1 is less than 4 / 2, the last joins the one before, leaving 4 and 5. Ten make 4,
// 4 and 2, which stay.
base::Status Swarm::makeSwarms(Engine& engine, int size) {
  std::vector<Character*> chars = engine.terminal.GetCharacters(engine.rng, {.Input = true}, SortBottomToTopRightToLeft);
  std::vector<Character*> current;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    current.push_back(*it);
    // The exchange hands over the full group and leaves current empty for the next.
    if (int(current.size()) == size) swarms_.push_back(std::exchange(current, {}));
  }
  if (!current.empty()) swarms_.push_back(std::move(current));
  if (!swarms_.empty() && int(swarms_.back().size()) < size / 2) {
    // Reached when the only group is under half the size, such as 3 characters at size 8. The
    // error makes Build fail.
    if (swarms_.size() < 2) return base::Err(base::Error("swarm: no preceding swarm to merge the last one into"));
    // Moved out first, since pop_back destroys the element; after it, back() is the preceding
    // group.
    std::vector<Character*> last = std::move(swarms_.back());
    swarms_.pop_back();
    swarms_.back().insert(swarms_.back().end(), last.begin(), last.end());
  }
  return base::Ok();
}

base::Status Swarm::Build(Engine& engine) {
  // Each swarm picks a base colour by random index, which needs a list that is not empty.
  TRY(requireSome("swarm", "BaseColors", config_.BaseColors.size(), "colour"));
  Terminal& t = engine.terminal;
  const int n = int(t.InputCharacters.size());
  TRY(makeSwarms(engine, roundedCount(double(n) * config_.SwarmSize, 1)));
  // Set before the swarms are built, because buildSwarm reads it for the landing colours.
  final_ = TRY(buildFinalGradient(engine, config_.FinalGradientStops, config_.FinalGradientSteps,
                                  config_.FinalGradientDirection));
  const Canvas& cv = t.canvas;
  // Distances follow the smaller side. With Top 24 and Right 80, small is 24, the radius 12 and
  // the area size 8. The lower bounds keep them at 1 and 2 on tiny canvases.
  const int small = std::min(cv.Top, cv.Right);
  const int radius = std::max(1, small / 2);
  const int areaSize = std::max(1, small / 6) * 2;
  for (const auto& members : swarms_) TRY(buildSwarm(engine, members, radius, areaSize));
  callNext_ = true;
  activeSwarmArea_ = areaID(0);
  return base::Ok();
}

base::Status Swarm::buildSwarm(Engine& engine, const std::vector<Character*>& members, int radius, int areaSize) {
  Terminal& t = engine.terminal;
  const Canvas& cv = t.canvas;
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  const Color base = config_.BaseColors[size_t(engine.rng.IndexBelow(int64_t(config_.BaseColors.size())))];
  std::vector<Color> rise = TRY(NewGradient({base, config_.FlashColor}, {7}, false)).Spectrum;
  // The flash climbs from the base colour, holds the flash colour for ten more frames, then runs
  // the same climb backwards to the base.
  std::vector<Color> flash = rise;
  flash.insert(flash.end(), 10, config_.FlashColor);
  flash.insert(flash.end(), rise.rbegin(), rise.rend());

  const Coord start = cv.RandomCoord(engine.rng, true, false);
  std::vector<swarmArea> areas;
  std::vector<std::pair<Coord, std::vector<Coord>>> candidates;  // kept per focus for this swarm
  Coord focus = start;
  const int count = int(engine.rng.IntBetween(config_.SwarmAreaCountLow, config_.SwarmAreaCountHigh));
  for (int i = 0; i < count; i++) {
    auto found = std::find_if(candidates.begin(), candidates.end(), [&](const auto& p) { return p.first == focus; });
    if (found == candidates.end()) {
      candidates.emplace_back(focus, FindCoordsOnCircle(focus, radius, 0, true));
      // emplace_back may move the storage and invalidates found, so it is taken again from the
      // end.
      found = candidates.end() - 1;
    }
    engine.rng.Shuffle(found->second);
    // The first cell inside the canvas after a shuffle is a random pick among those inside. If the
    // whole circle lies outside, a random coordinate stands in.
    auto inside = std::find_if(found->second.begin(), found->second.end(), [&](Coord c) { return cv.CoordIsInCanvas(c); });
    const Coord next = inside != found->second.end() ? *inside : cv.RandomCoord(engine.rng, false, false);
    std::vector<Coord> cells = FindCoordsInCircle(focus, areaSize);
    // A focus met a second time replaces its cells and adds no area, so there can be fewer areas
    // than count.
    auto same = std::find_if(areas.begin(), areas.end(), [&](const swarmArea& a) { return a.focus == focus; });
    if (same != areas.end()) {
      same->coords = std::move(cells);
    } else {
      areas.push_back({focus, std::move(cells)});
    }
    focus = next;
  }

  for (Character* c : members) {
    c->motion.SetCoordinate(start);
    const ColorPair& in = c->animation.InputColors;
    Scene* flashScene = c->animation.NewScene("", {.Sync = SyncDistance, .UsesInputColors = c->UsesInputColors,
                                                   .Frames = int(flash.size())});
    for (const Color& f : flash) {
      ColorPair p = Fg(f);
      // A character with only an input background has no foreground of its own to flash, so its
      // background takes the flash colour too.
      if (dynamic && in.HasBg && !in.HasFg) p.Bg = f, p.HasBg = true;
      TRY(flashScene->AddFrame(c->InputSymbol, 1, {.Colors = p}));
    }
    std::vector<std::string> chain;
    // Each member draws its own cell, which spreads the swarm over the area. An area without cells
    // falls back to its focus, so no index is drawn from an empty list.
    auto cellOf = [&](const swarmArea& a) {
      return a.coords.empty() ? a.focus : a.coords[size_t(engine.rng.IndexBelow(int64_t(a.coords.size())))];
    };
    for (size_t a = 0; a < areas.size(); a++) {
      const std::string id = areaID(int(a));
      Path* p = TRY(c->motion.NewPath(id, {.Speed = 0.4, .Ease = OutSine, .HasEase = true}));
      TRY(p->NewWaypoint(cellOf(areas[a]), {}, id));
      // The flash starts with each flight to an area and stops on arrival. The inner paths below
      // have no such events.
      c->RegisterEvent(PathActivated, PathCaller(id), ActivateScene(flashScene->ID));
      c->RegisterEvent(PathActivated, PathCaller(id), SetLayer(1));
      c->RegisterEvent(PathComplete, PathCaller(id), DeactivateScene(""));
      chain.push_back(id);
      for (int k = 0; k < swarmInnerPathsPerArea; k++) {
        // The number of paths so far serves as the id. Being a bare number, it is not taken for an
        // area in Advance.
        const std::string inner = std::to_string(c->motion.paths.Len());
        Path* q = TRY(c->motion.NewPath(inner, {.Speed = 0.18, .Ease = InOutSine, .HasEase = true}));
        TRY(q->NewWaypoint(cellOf(areas[a]), {}, std::to_string(c->motion.paths.Len())));
        chain.push_back(inner);
      }
    }
    Path* land = TRY(c->motion.NewPath("", {.Speed = 0.45, .Ease = InOutQuad, .HasEase = true}));
    TRY(land->NewWaypoint(c->InputCoord, {}, ""));
    chain.push_back(land->ID);

    Scene* settle = c->animation.NewScene("", {.UsesInputColors = c->UsesInputColors});
    if (!dynamic) {
      ColorPair fin = finalColors(engine, *c, final_);
      Gradient g = TRY(NewGradient({config_.FlashColor, fin.Fg}, {10}, false));
      for (const Color& col : g.Spectrum) TRY(settle->AddFrame(c->InputSymbol, 3, {.Colors = Fg(col)}));
    } else if (!in.HasFg && !in.HasBg) {
      // Without input colours there is no target to fade to, so the flash fades to white and a
      // last frame without colours follows.
      Gradient g = TRY(NewGradient({config_.FlashColor, MustParseColor("ffffff")}, {10}, false));
      for (const Color& col : g.Spectrum) TRY(settle->AddFrame(c->InputSymbol, 3, {.Colors = Fg(col)}));
      TRY(settle->AddFrame(c->InputSymbol, 3, {}));
    } else {
      std::optional<Gradient> fg, bg;
      // Only the colours the input gave get a ramp; the other stays unset.
      if (in.HasFg) fg = TRY(NewGradient({config_.FlashColor, in.Fg}, {10}, false));
      if (in.HasBg) bg = TRY(NewGradient({config_.FlashColor, in.Bg}, {10}, false));
      TRY(applyRampOrPlain(settle, c->InputSymbol, 3, fg, bg));
    }
    c->RegisterEvent(PathComplete, PathCaller(land->ID), ActivateScene(settle->ID));
    c->RegisterEvent(PathComplete, PathCaller(land->ID), SetLayer(0));
    // The flight home flashes as well, and landing swaps the flash for the settling scene.
    c->RegisterEvent(PathActivated, PathCaller(land->ID), ActivateScene(flashScene->ID));
    // The order is area 0, its inner paths, area 1 and so on, with the landing last. Every path
    // named here has been made above.
    engine.ChainPaths(*c, chain, false);
  }
  return base::Ok();
}

bool Swarm::Advance(Engine& engine) {
  if (swarms_.empty() && engine.ActiveCount() == 0) return false;
  if (!swarms_.empty() && callNext_) {
    callNext_ = false;
    currentSwarm_ = std::move(swarms_.back());
    swarms_.pop_back();
    // Progress is measured per swarm, so a new one has to start again from area 0.
    activeSwarmArea_ = areaID(0);
    for (Character* c : currentSwarm_) {
      engine.ActivatePath(*c, activeSwarmArea_);
      if (!c->IsVisible) engine.terminal.SetCharacterVisibility(*c, true);
      engine.Activate(*c);
    }
  }
  // For a swarm of 20 this holds once 19 or fewer characters are active. The count covers the
  // whole engine, so stragglers of earlier swarms delay the next launch, which comes on the
  // following call.
  if (engine.ActiveCount() < int(currentSwarm_.size())) callNext_ = true;
  for (Character* leader : currentSwarm_) {
    if (!leader->motion.hasActivePath) continue;
    const std::string& id = leader->motion.activePath;
    // A leader must be on an area path whose leading digit is higher than the current one. Members
    // on inner or landing paths are passed over, and the shared area never goes back.
    if (id == activeSwarmArea_ || id.find("swarm_area") == std::string::npos ||
        leadingDigit(id) <= leadingDigit(activeSwarmArea_)) {
      continue;
    }
    activeSwarmArea_ = id;
    for (Character* c : currentSwarm_) {
      // Each other member follows with its own random draw, so a higher SwarmCoordination keeps
      // the swarm closer together. Those not drawn carry on along their own chain.
      if (c != leader && engine.rng.Float() < config_.SwarmCoordination) engine.ActivatePath(*c, activeSwarmArea_);
    }
    // One leader per frame is enough; the rest are looked at again on the next call, against the
    // new area.
    break;
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
