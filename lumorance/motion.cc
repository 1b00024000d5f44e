/*
 * Builds a character's paths and moves their progress in and out of the fields a step reads.
 * NewPath makes a path, NewWaypoint lengthens it segment by segment, and SetActivePath loads its
 * progress into the shared progress and segment records. While a path is active, its own step and
 * distance are stale; stash writes them back before another path takes over or the path is
 * deactivated.
 */
#include "lumorance/motion.h"

#include <algorithm>

#include "base/format.h"

namespace lumorance {

void Path::reuse() {
  // The lists are moved out first because assigning a fresh Path would drop their storage. The
  // assignment resets all other fields, the cached action lists among them, which could still
  // point at what the previous use found.
  std::vector<Segment> segments = std::move(Segments);
  std::vector<Waypoint> waypoints = std::move(Waypoints);
  std::vector<double> lengths = std::move(distances);
  *this = Path();
  segments.clear();
  waypoints.clear();
  lengths.clear();
  Segments = std::move(segments);
  Waypoints = std::move(waypoints);
  distances = std::move(lengths);
}

void Path::ReserveWaypoints(size_t n) {
  Waypoints.reserve(n);
  Segments.reserve(n);
  distances.reserve(n);
}

base::Result<Waypoint*> Path::NewWaypoint(Coord coord, std::vector<Coord> bezierControl,
                                          std::string id) {
  auto has = [&](const std::string& w) {
    for (const auto& wp : Waypoints) {
      if (wp.ID == w) return true;
    }
    return false;
  };
  if (!id.empty() && has(id)) {
    return base::Err(base::Errorf("path %q already has a waypoint %q", ID, id));
  }
  if (id.empty()) {
    // Counting starts at the number of waypoints: with "0" and "2" present it tries "2", finds it
    // taken and settles on "3".
    for (size_t n = Waypoints.size();; n++) {
      id = std::to_string(n);
      if (!has(id)) break;
    }
  }
  Waypoints.push_back({std::move(id), coord, std::move(bezierControl)});
  const Waypoint& cur = Waypoints.back();
  if (Waypoints.size() == 1) {
    // Made now, with no length until activation gives it a start: the frame a path starts in
    // then neither allocates nor copies the waypoint's curve.
    Segments.push_back({cur.coord, cur.coord, 0, false, false, cur.BezierControl, cur.ID});
    distances.push_back(0);
    firstEnd = cur.coord;
    firstCurved = !cur.BezierControl.empty();
    return &Waypoints.back();
  }
  const Waypoint& prev = Waypoints[Waypoints.size() - 2];
  double d = cur.BezierControl.empty() ? FindLengthOfLine(prev.coord, cur.coord, true)
                                       : FindLengthOfBezierCurve(prev.coord, cur.BezierControl, cur.coord);
  totalDistance += d;
  Segments.push_back({prev.coord, cur.coord, d, false, false, cur.BezierControl, cur.ID});
  distances.push_back(d);
  // Lengths 2 and 3 at speed 2 give 5 / 2 = 2.5, a tie that rounds to the even 2 steps.
  maxSteps = pathSteps(totalDistance, Speed);
  if (owner && owner->KnownActivePath() == this) owner->activeLengthChanged(*this);
  return &Waypoints.back();
}

base::Result<Path*> Motion::NewPath(std::string id, const PathOptions& opts) {
  // Written so that a speed that is no number is refused too.
  if (!(opts.Speed > 0)) return base::Err(base::Errorf("path speed must be above 0, got %v", opts.Speed));
  if (!id.empty() && paths.Has(id)) {
    return base::Err(base::Errorf("a path %q already exists on this character", id));
  }
  if (id.empty()) id = paths.nextAutoID();
  std::unique_ptr<Path> p = std::move(spare_);
  if (p) {
    p->reuse();
  } else {
    p = std::make_unique<Path>();
  }
  p->ID = id;
  p->owner = this;
  p->Speed = opts.Speed;
  p->Ease = opts.Ease;
  p->HasEase = opts.HasEase;
  p->Layer = opts.Layer;
  p->HasLayer = opts.HasLayer;
  p->HoldTime = opts.HoldTime;
  p->Loop = opts.Loop;
  p->holdTimeRemaining = opts.HoldTime;
  return paths.Set(id, std::move(p));
}

void Motion::SetActivePath(Path* p) {
  // Activating the path that is already active must keep the live progress, since the copy in p is
  // old. For another path, stash has to run before progress is overwritten.
  if (active_ != p) {
    if (active_) stash();
    progress.step = p->currentStep;
    progress.reached = p->lastDistanceReached;
  }
  activePath = p->ID;
  hasActivePath = true;
  active_ = p;
  progress.maxSteps = p->maxSteps;
  progress.total = p->totalDistance;
  setInverses();
  progress.ease = uint8_t(p->Ease);
  progress.hasEase = p->HasEase;
  progress.onSegment = false;
}

void Motion::activeLengthChanged(const Path& p) {
  progress.maxSteps = p.maxSteps;
  progress.total = p.totalDistance;
  setInverses();
  // The segments may have moved.
  progress.onSegment = false;
}

void Motion::setInverses() {
  // The floor of 1 keeps a path of no length from dividing by zero.
  segment.inverseTotal = 1 / std::max(progress.total, 1.0);
  segment.inverseSteps = 1 / double(std::max(progress.maxSteps, 1));
}

void Motion::stash() {
  active_->currentStep = progress.step;
  active_->lastDistanceReached = progress.reached;
}

void Motion::ClearPaths() {
  std::unique_ptr<Path> first = paths.ClearKeepingFirst();
  // A spare already held stays, and the first path is then freed here.
  if (!spare_) spare_ = std::move(first);
  activePath.clear();
  hasActivePath = false;
  progress.onSegment = false;
  active_ = nullptr;
  clears_++;
}

void Motion::DeactivatePath(const std::string& id) {
  if (id.empty() || id == activePath) DeactivateActivePath();
}

void Motion::DeactivateActivePath() {
  // Stashed while active_ still points at the path, so that SetActivePath can later resume it from
  // the same step.
  if (active_) stash();
  progress.onSegment = false;
  activePath.clear();
  hasActivePath = false;
  active_ = nullptr;
}

}  // namespace lumorance
