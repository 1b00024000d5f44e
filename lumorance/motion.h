#pragma once

// A character's motion: named paths of waypoints travelled at a fixed speed, optionally eased,
// held at the end and looped. Stepping along a path is the engine's.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "lumorance/easing.h"
#include "lumorance/geometry.h"
#include "lumorance/rng.h"

namespace lumorance {

struct Action;
class Path;

// The action list an event from one caller found: a list stays in place until the events are
// cleared, an absence only until the next registration.
struct actionsCache {
  bool valid = false;
  uint64_t seen = 0;
  const std::vector<Action>* list = nullptr;
  // Where the list's actions were and the character's path the first of them activates, when
  // the list was found: for asking ahead only, as the list may have changed since. The path
  // stays while the character's paths are not cleared, which nextClears counts.
  const void* actionsAt = nullptr;
  Path* next = nullptr;
  uint64_t nextClears = 0;
  // Whether activating next is all the list does. Registering an event of the path's, the only
  // way to add to the list, finds it anew.
  bool onlyNext = false;
};

struct Waypoint {
  std::string ID;
  Coord coord;
  std::vector<Coord> BezierControl;
};

// A segment keeps what a step reads first: its two ends, length and event marks; then what the
// end waypoint's events and curve need.
struct Segment {
  Coord Start;
  Coord End;
  double Distance = 0;
  bool enterTriggered = false;
  bool exitTriggered = false;
  std::vector<Coord> EndControl;
  std::string EndID;
};

// How a step on the segment below passes the segments before it.
enum segmentPass : uint8_t {
  // None before it.
  passNone = 0,
  // All of whole length, summing to before.
  passWhole,
  // One by one, as the path's step does: see pathSegment.
  passOneByOne,
};

// The active path's progress and the segment its last step ended on, in one cache line kept by
// field beside the character's position: a step that stays on a straight segment it entered
// before reads and writes this line and nothing of the path's.
struct alignas(64) pathProgress {
  // The path's own, copied when it is made active or given a waypoint.
  double total = 0;
  double reached = 0;
  // The segment: the length of those before it, its own and 1 / its own (0 for none), so a step
  // multiplies where it can rather than divide.
  double before = 0;
  double distance = 0;
  double inverse = 0;
  int step = 0;
  // The path's own, as total.
  int maxSteps = 0;
  // The segment's ends, which fit 16 bits whenever onSegment is set.
  int16_t startColumn = 0, startRow = 0, endColumn = 0, endRow = 0;
  // An Easing, in a byte so that the whole fits the line.
  uint8_t ease = Linear;
  bool hasEase = false;
  // hasActivePath.
  bool active = false;
  // Set when the segment may serve the next step without the path.
  bool onSegment = false;
  // The last segment, with every segment left: a step beyond the path's end (an easing that
  // overshoots) still lands on it.
  bool pastEnd = false;
  segmentPass pass = passNone;
  // The segment's end has a curve, kept in pathSegment.
  bool curved = false;
};
static_assert(sizeof(pathProgress) == 64);

// What a step on the segment in pathProgress reads only when the segment ends in a curve or the
// segments before it are passed one by one: then those from wholeFrom on are whole and sum to
// before, and those before wholeFrom are passed by their distances. Also what a scene synced to
// the path reads.
struct alignas(64) pathSegment {
  const std::vector<Coord>* control = nullptr;
  const double* distances = nullptr;
  uint32_t index = 0;
  uint32_t wholeFrom = 0;
  // 1 / max(total, 1) and 1 / max(maxSteps, 1), for scenes synced to the path.
  double inverseTotal = 1, inverseSteps = 1;
  // Where the path, the segment and its length were when it was primed: for asking ahead of a
  // step that leaves it only, as they may have moved since.
  const Path* path = nullptr;
  const Segment* at = nullptr;
  const double* length = nullptr;
};
static_assert(sizeof(pathSegment) == 64);

class Motion;

// A path's step count: its distance over its speed, to the nearest integer, ties to even; so slow
// a path that its steps pass what an int holds keeps the largest count.
inline int pathSteps(double distance, double speed) {
  const double steps = distance / speed;
  return steps < double(std::numeric_limits<int>::max()) ? roundEven(steps) : std::numeric_limits<int>::max();
}

struct PathOptions {
  double Speed = 1;
  Easing Ease = Linear;
  bool HasEase = false;
  int Layer = 0;
  bool HasLayer = false;
  int HoldTime = 0;
  bool Loop = false;
};

// Aligned to a cache line, with what a step reads in the first two lines.
class alignas(64) Path {
 public:
  std::vector<Segment> Segments;
  // The segments' lengths beside them, and how many leading segments were entered and left
  // since the path was activated: a step walks those without touching the segments.
  std::vector<double> distances;
  double totalDistance = 0;
  // While the path is active these two live in its character's pathProgress, and come back
  // here when it stops being active.
  double lastDistanceReached = 0;
  size_t settled = 0;
  // The settled segments from wholeFrom on have whole lengths, summing to wholeSum: whole
  // numbers subtract from a distance exactly, so passing them at once gives the same distance
  // as passing them one by one.
  size_t wholeFrom = 0;
  double wholeSum = 0;
  int currentStep = 0;
  int maxSteps = 0;
  int holdTimeRemaining = 0;
  int HoldTime = 0;
  Easing Ease = Linear;
  bool HasEase = false;
  bool Loop = false;
  bool HasLayer = false;
  int Layer = 0;
  // The first waypoint's place and whether a curve leads there: activation reads these beside
  // the rest of the path, and only writes the first segment.
  Coord firstEnd;
  bool firstCurved = false;

  std::string ID;
  double Speed = 1;
  // Added to by NewWaypoint alone, which keeps a segment ending at each: the first one's starts
  // where the character is when the path is made active, and activation reads it alone.
  std::vector<Waypoint> Waypoints;
  // The motion that made the path, told when a waypoint changes the active path's length.
  Motion* owner = nullptr;
  // What the path's completion and activation run, found when registered or once per change
  // of the character's events.
  actionsCache onComplete, onActivate;

  base::Result<Waypoint*> NewWaypoint(Coord coord, std::vector<Coord> bezierControl,
                                      std::string id);
  // Room for n waypoints and their segments, for a path whose length is known when made.
  void ReserveWaypoints(size_t n);
  // Back to a new path's state, keeping what the lists hold room for.
  void reuse();
};

class Motion {
 public:
  // The position, the path's progress and the last segment live in the terminal's by-field
  // store, at the character's index.
  Motion(Coord& at, Coord& previous, pathProgress& progress, pathSegment& segment)
      : CurrentCoord(at), PreviousCoord(previous), progress(progress), segment(segment), hasActivePath(progress.active) {}
  Motion(const Motion&) = delete;
  Motion& operator=(const Motion&) = delete;

  OrderedMap<Path> paths;
  // Read only: set through SetActivePath and DeactivatePath, which keep the path at hand.
  std::string activePath;
  std::string completedPath;

 private:
  // A cleared path kept for the next new one: a particle given a new path on each launch
  // allocates nothing.
  std::unique_ptr<Path> spare_;

 public:
  Coord& CurrentCoord;
  Coord& PreviousCoord;
  pathProgress& progress;
  pathSegment& segment;

  base::Result<Path*> NewPath(std::string id, const PathOptions& opts);
  Path* GetPath(const std::string& id) const { return paths.Get(id); }
  // The active path, found by name only when the paths were cleared since it was activated.
  Path* ActivePath() {
    if (active_) return active_;
    if (!hasActivePath) return nullptr;
    active_ = paths.Get(activePath);
    return active_;
  }
  // Also brings the path's progress into the character's fields.
  void SetActivePath(Path* p);
  // The active path if already found, without a lookup: for reading ahead only.
  const Path* KnownActivePath() const { return active_; }
  // Counts ClearPaths calls: a path held across one may be gone.
  uint64_t Clears() const { return clears_; }
  void ClearPaths();
  bool MovementIsComplete() const { return !hasActivePath; }
  // The active path when id is empty or names it.
  void DeactivatePath(const std::string& id);
  void DeactivateActivePath();
  void SetCoordinate(Coord c) { CurrentCoord = c; }
  // A waypoint was added to the active path p.
  void activeLengthChanged(const Path& p);

 private:
  // Paths are never replaced, only cleared all at once, so a found path stays good until then.
  // Set only while hasActivePath is.
  Path* active_ = nullptr;
  uint64_t clears_ = 0;
  // The active path's progress back into it.
  void stash();
  void setInverses();

 public:
  // progress.active.
  bool& hasActivePath;
};

}  // namespace lumorance
