#include "lumorance/engine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace lumorance {

void Engine::growMask() {
  if (activeMask_.size() < terminal.Characters.size()) activeMask_.resize(terminal.Characters.size(), 0);
}

void Engine::Activate(Character& c) {
  growMask();
  if (!activeMask_[size_t(c.index)]) {
    activeMask_[size_t(c.index)] = 1;
    activeCount_++;
    pending_.push_back(c.index);
  }
}

void Engine::Deactivate(Character& c) {
  growMask();
  if (activeMask_[size_t(c.index)]) {
    activeMask_[size_t(c.index)] = 0;
    activeCount_--;
    dropped_ = true;
  }
}

void Engine::ClearActive() {
  std::fill(activeMask_.begin(), activeMask_.end(), 0);
  activeCount_ = 0;
  active_.clear();
  pending_.clear();
}

void Engine::settle() {
  // Nothing activated or dropped since: the list is as the last settling left it.
  if (pending_.empty() && !dropped_) return;
  dropped_ = false;
  // The active list holds each index once, and a mask byte is 0 or 1: the deactivated are
  // dropped by writing every index and moving on by its byte.
  const uint8_t* const mask = activeMask_.data();
  if (pending_.empty()) {
    int* const out = active_.data();
    int* o = out;
    for (const int k : active_) {
      *o = k;
      o += mask[size_t(k)];
    }
    active_.resize(size_t(o - out));
    return;
  }
  // Merged through a kept buffer, dropping as it goes: std::inplace_merge would allocate one
  // every time. An index activated again after its deactivation is in both lists, and one
  // activated twice in the pending one twice: each goes out once.
  std::sort(pending_.begin(), pending_.end());
  merged_.resize(active_.size() + pending_.size());
  const int *a = active_.data(), *aEnd = a + active_.size();
  const int *b = pending_.data(), *bEnd = b + pending_.size();
  int* const out = merged_.data();
  int* o = out;
  while (b != bEnd) {
    const int next = *b++;
    while (b != bEnd && *b == next) b++;
    while (a != aEnd && *a < next) {
      const int k = *a++;
      *o = k;
      o += mask[size_t(k)];
    }
    if (a != aEnd && *a == next) a++;
    *o = next;
    o += mask[size_t(next)];
  }
  for (; a != aEnd; a++) {
    *o = *a;
    o += mask[size_t(*a)];
  }
  merged_.resize(size_t(o - out));
  active_.swap(merged_);
  pending_.clear();
}

const std::vector<Character*>& Engine::ActiveCharacters() {
  settle();
  snapshot_.clear();
  for (int k : active_) {
    if (size_t(k) < terminal.Characters.size()) snapshot_.push_back(terminal.Characters[size_t(k)].get());
  }
  return snapshot_;
}

void Engine::ActivatePath(Character& c, const std::string& pathID) { ActivatePath(c, c.motion.GetPath(pathID)); }

namespace {

// What a path's completion reads a frame or more from its activation: its actions and the path
// they go on with, in a chain met for the first time. Asked for while the path is at hand.
void readAheadCompletion(const actionsCache& k, const Motion& m) {
  if (!k.valid) return;
  __builtin_prefetch(k.list);
  __builtin_prefetch(k.actionsAt);
  if (!k.next || k.nextClears != m.Clears()) return;
  const char* next = reinterpret_cast<const char*>(k.next);
  for (size_t at = 0; at < sizeof(Path); at += 64) __builtin_prefetch(next + at);
}

}  // namespace

void Engine::ActivatePath(Character& c, Path* p) {
  if (!p || p->Segments.empty()) return;
  const Coord cur = c.motion.CurrentCoord;
  const double d = p->firstCurved ? FindLengthOfBezierCurve(cur, p->Segments[0].EndControl, p->firstEnd)
                                  : FindLengthOfLine(cur, p->firstEnd, true);
  // The first segment's last length out, this one in: it is 0 before the first activation.
  p->totalDistance = p->totalDistance + d - p->distances[0];
  // The first segment, made with the first waypoint, starts where the character is.
  Segment& origin = p->Segments[0];
  origin.Start = cur;
  origin.Distance = d;
  p->distances[0] = d;
  p->settled = 0;
  p->wholeFrom = 0;
  p->wholeSum = 0;
  p->holdTimeRemaining = p->HoldTime;
  p->maxSteps = pathSteps(p->totalDistance, p->Speed);
  // Into the character's fields, with the step count from 0.
  c.motion.SetActivePath(p);
  c.motion.progress.step = 0;
  for (Segment& s : p->Segments) s.enterTriggered = s.exitTriggered = false;
  // With no one to tell, the first segment is entered now rather than by the first step, so a
  // path a full step activates takes that step quickly. Registering for entries before the step
  // undoes it.
  if (!c.handler.isSubscribed(SegmentEntered)) p->Segments[0].enterTriggered = true;
  if (p->HasLayer) c.Layer = p->Layer;
  readAheadCompletion(p->onComplete, c.motion);
  if (c.handler.isSubscribed(PathActivated)) runActions(c, PathActivated, nullptr, callerPath, p->ID, {0, 0}, &p->onActivate);
}

Coord Engine::pathStep(Character& c, Path* p) {
  if (p->Segments.empty()) return c.motion.CurrentCoord;
  pathProgress& g = c.motion.progress;
  if (p->maxSteps == 0 || g.step >= p->maxSteps || p->totalDistance == 0) {
    return p->Segments.back().End;
  }
  g.step++;
  double ratio = double(g.step) / double(p->maxSteps);
  double factor = p->HasEase ? pathEase_(p->Ease, ratio) : ratio;
  double toTravel = factor * p->totalDistance;
  g.reached = toTravel;
  int active = -1;
  // Paths are only dropped all at once, so the path is gone only when actions run by the
  // events cleared the character's paths.
  const uint64_t clears = c.motion.Clears();
  auto refresh = [&] {
    if (p && c.motion.Clears() != clears) p = nullptr;
    return p != nullptr;
  };
  for (size_t i = 0;; i++) {
    if (!refresh() || i >= p->Segments.size()) break;
    if (i < p->settled) {
      // Entered and left already: no event to raise, only its length to pass.
      if (i == p->wholeFrom && toTravel > p->wholeSum && toTravel < 0x1p52) {
        toTravel -= p->wholeSum;
        i = p->settled - 1;
        continue;
      }
      const double d = p->distances[i];
      if (toTravel <= d) {
        active = int(i);
        break;
      }
      toTravel -= d;
      continue;
    }
    Segment& s = p->Segments[i];
    if (toTravel <= s.Distance) {
      if (!s.enterTriggered) {
        s.enterTriggered = true;
        raise(c, SegmentEntered, s);
      }
      active = int(i);
      break;
    }
    toTravel -= s.Distance;
    if (!s.enterTriggered || !s.exitTriggered) {
      if (!s.enterTriggered) {
        s.enterTriggered = true;
        raise(c, SegmentEntered, s);
        if (!refresh() || i >= p->Segments.size()) break;
      }
      Segment& s2 = p->Segments[i];
      if (!s2.exitTriggered) {
        s2.exitTriggered = true;
        raise(c, SegmentExited, s2);
      }
      if (!refresh() || i >= p->Segments.size()) break;
    }
    const Segment& done = p->Segments[i];
    if (i == p->settled && done.enterTriggered && done.exitTriggered) {
      const double d = p->distances[i];
      if (d == std::trunc(d) && d < 0x1p52) {
        p->wholeSum += d;
      } else {
        p->wholeFrom = i + 1;
        p->wholeSum = 0;
      }
      p->settled++;
    }
  }
  if (!refresh() || p->Segments.empty()) return c.motion.CurrentCoord;
  if (active < 0 || size_t(active) >= p->Segments.size()) {
    active = int(p->Segments.size()) - 1;
    toTravel += p->Segments[size_t(active)].Distance;
  }
  const Segment& s = p->Segments[size_t(active)];
  double t = s.Distance == 0 ? 0 : toTravel / s.Distance;
  if (!p->HasEase) t = std::min(t, 1.0);
  if (!s.EndControl.empty()) return FindCoordOnBezierCurve(s.Start, s.EndControl, s.End, t);
  return FindCoordOnLine(s.Start, s.End, t);
}

CharacterFields::block* Engine::fieldsOf(const Character& c, size_t& j) {
  const size_t i = size_t(c.index);
  if (i >= terminal.fields.size()) return nullptr;
  CharacterFields::block& f = terminal.fields.at(i / CharacterFields::kBlock);
  j = i % CharacterFields::kBlock;
  return &f.path[j] == &c.motion.progress ? &f : nullptr;
}

void Engine::MotionMove(Character& c) {
  // As Update steps it: from the by-field store alone when that serves.
  size_t j = 0;
  if (CharacterFields::block* f = fieldsOf(c, j)) {
    if (!f->path[j].active) {
      f->previous[j] = f->coord[j];
      return;
    }
    if (moveQuickly(*f, j)) return;
  }
  moveFully(c);
}

void Engine::moveFully(Character& c) {
  moveSlowly(c);
  primeSegment(c.motion);
}

namespace {

double inverseOf(double d) { return d == 0 ? 0 : 1 / d; }

}  // namespace

void Engine::primeSegment(Motion& m) {
  const Path* p = m.KnownActivePath();
  pathProgress& g = m.progress;
  g.onSegment = false;
  // A path of no length steps fully.
  if (!p || g.total == 0) return;
  const size_t a = p->settled;
  const size_t n = p->Segments.size();
  // The segment's place and wholeFrom are kept in 32 bits; a longer path steps fully.
  if (n > UINT32_MAX) return;
  auto put = [&m, &g, p](double before, const Segment& s, size_t index, const double* distances, size_t wholeFrom,
                      bool pastEnd) {
    // Ends far out on either axis step fully.
    auto fits = [](int v) { return v >= INT16_MIN && v <= INT16_MAX; };
    if (!fits(s.Start.Column) || !fits(s.Start.Row) || !fits(s.End.Column) || !fits(s.End.Row)) return;
    g.before = before;
    g.distance = s.Distance;
    g.inverse = inverseOf(s.Distance);
    g.startColumn = int16_t(s.Start.Column);
    g.startRow = int16_t(s.Start.Row);
    g.endColumn = int16_t(s.End.Column);
    g.endRow = int16_t(s.End.Row);
    g.pastEnd = pastEnd;
    g.pass = distances ? passOneByOne : index > 0 || pastEnd ? passWhole : passNone;
    g.curved = !s.EndControl.empty();
    pathSegment& cold = m.segment;
    cold.path = p;
    cold.at = &s;
    cold.length = p->distances.data() + index;
    cold.control = g.curved ? &s.EndControl : nullptr;
    cold.distances = distances;
    cold.index = uint32_t(index);
    cold.wholeFrom = uint32_t(wholeFrom);
    g.onSegment = true;
  };
  // Earlier segments with a length that is not whole are passed one by one, as pathStep does.
  const bool oneByOne = p->wholeFrom != 0 && n > 1;
  if (a == n && n > 0) {
    // All left: pathStep passes them and puts what is beyond on the last.
    const Segment& s = p->Segments[n - 1];
    const double before = oneByOne || p->wholeFrom == 0 ? p->wholeSum : p->distances[0];
    put(before, s, n - 1, oneByOne ? p->distances.data() : nullptr, p->wholeFrom, true);
    return;
  }
  if (a >= n) return;
  const Segment& s = p->Segments[a];
  if (!s.enterTriggered) return;
  put(a > 0 ? p->wholeSum : 0, s, a, a > 0 && p->wholeFrom != 0 ? p->distances.data() : nullptr, p->wholeFrom, false);
}

namespace {

// v rounded as roundEven does it, when every value within margin of v rounds the same.
[[gnu::always_inline]] inline bool roundsSurely(double v, double margin, int& out) {
  if (!(std::fabs(v) < 0x1p51)) return false;
  const double r = (v + 0x1.8p52) - 0x1.8p52;
  if (!(std::fabs(v - r) < 0.5 - margin)) return false;
  out = int(r);
  return true;
}

// FindCoordOnLine from the segment's ends in g, for t the quotient on / distance (at most 1 when
// atMost1), from on times the distance's inverse, a product a few units in the last place from
// the quotient: the cell is the same unless a coordinate lands by halfway between two, when the
// quotient is left to the caller.
[[gnu::always_inline]] inline bool cellByInverse(const pathProgress& g, double on, bool atMost1, Coord& out) {
  double t = on * g.inverse;
  if (atMost1) t = std::min(t, 1.0);
  if (!(std::fabs(t) < 1024)) return false;
  const double u = 1 - t;
  // Ends of 16 bits: the margin below bounds each coordinate's (|a| + |b| + 1) (|t| + 1) 2^-40
  // at once, and no coordinate nears 2^51.
  const double within = 0.5 - (std::fabs(t) + 1) * 0x1p-18;
  const double column = u * g.startColumn + t * g.endColumn, row = u * g.startRow + t * g.endRow;
  const double c = (column + 0x1.8p52) - 0x1.8p52, r = (row + 0x1.8p52) - 0x1.8p52;
  if (!(std::fabs(column - c) < within) || !(std::fabs(row - r) < within)) return false;
  out = {int(c), int(r)};
  return true;
}

}  // namespace

// Inlined into the frame's loop: most characters take no other step.
[[gnu::always_inline]] inline bool Engine::moveQuickly(CharacterFields::block& f, size_t k) {
  pathProgress& g = f.path[k];
  // Set only for a path of some length.
  if (!g.onSegment || g.step + 1 >= g.maxSteps) return false;
  // As pathStep does it, for a step that stays on the segment: no event, nothing else read.
  const int step = g.step + 1;
  const double factor = g.hasEase ? pathEase_.atStep(Easing(g.ease), step, g.maxSteps) : double(step) / double(g.maxSteps);
  const double toTravel = factor * g.total;
  double on = toTravel;
  if (g.pass == passWhole) {
    if (!(on > g.before && on < 0x1p52)) return false;
    on -= g.before;
  } else if (g.pass == passOneByOne) {
    const pathSegment& s = f.segment[k];
    const size_t settled = g.pastEnd ? s.index + 1 : s.index;
    for (size_t i = 0; i < settled; i++) {
      if (i == s.wholeFrom && on > g.before && on < 0x1p52) {
        on -= g.before;
        break;
      }
      // Back on an earlier segment: the full step finds it.
      if (on <= s.distances[i]) return false;
      on -= s.distances[i];
    }
  }
  if (g.pastEnd) {
    on += g.distance;
  } else if (!(on <= g.distance)) {
    return false;
  }
  g.step = step;
  g.reached = toTravel;
  f.previous[k] = f.coord[k];
  if (!g.curved && g.distance != 0 && cellByInverse(g, on, !g.hasEase, f.coord[k])) return true;
  double t = g.distance == 0 ? 0 : on / g.distance;
  if (!g.hasEase) t = std::min(t, 1.0);
  const Coord start{g.startColumn, g.startRow}, end{g.endColumn, g.endRow};
  f.coord[k] = g.curved ? FindCoordOnBezierCurve(start, *f.segment[k].control, end, t) : FindCoordOnLine(start, end, t);
  return true;
}

void Engine::moveSlowly(Character& c) {
  Motion& m = c.motion;
  m.PreviousCoord = m.CurrentCoord;
  Path* p = m.ActivePath();
  if (!p || p->Segments.empty()) return;
  m.CurrentCoord = pathStep(c, p);
  // Actions run meanwhile may have replaced the active path.
  p = m.ActivePath();
  if (!p || m.progress.step != p->maxSteps) return;
  if (p->HoldTime != 0 && p->holdTimeRemaining == p->HoldTime) {
    if (!c.handler.isSubscribed(PathHolding)) {
      p->holdTimeRemaining--;
      return;
    }
    std::string id = p->ID;
    const uint64_t clears = m.Clears();
    raise(c, PathHolding, PathCaller(id));
    if (Path* q = m.Clears() == clears ? p : m.GetPath(id)) q->holdTimeRemaining--;
  } else if (p->holdTimeRemaining != 0) {
    p->holdTimeRemaining--;
  } else if (p->Loop && p->Segments.size() > 1) {
    m.DeactivateActivePath();
    ActivatePath(c, p);
  } else {
    m.completedPath = p->ID;
    m.DeactivateActivePath();
    if (c.handler.isSubscribed(PathComplete)) runActions(c, PathComplete, nullptr, callerPath, m.completedPath, {0, 0}, &p->onComplete);
  }
}

void Engine::ChainPaths(Character& c, const std::vector<std::string>& ids, bool loop) {
  if (ids.size() < 2) return;
  for (size_t i = 1; i < ids.size(); i++) {
    c.RegisterEvent(PathComplete, PathCaller(ids[i - 1]), lumorance::ActivatePath(ids[i]));
  }
  if (loop) c.RegisterEvent(PathComplete, PathCaller(ids.back()), lumorance::ActivatePath(ids.front()));
}

void Engine::ActivateScene(Character& c, const std::string& sceneID) { ActivateScene(c, c.animation.GetScene(sceneID)); }

void Engine::ActivateScene(Character& c, Scene* s) {
  if (!s) return;
  // The frame it resumes at may have been passed in the by-field store.
  if (c.animation.KnownActive() == s) c.animation.settleTicks();
  auto v = s->activate();
  if (!v) return;
  c.animation.setActive(s);
  c.animation.currentVisual = *v;
  if (c.handler.isSubscribed(SceneActivated)) handleEvent(c, SceneActivated, SceneCaller(s->ID));
}

void Engine::DeactivateScene(Character& c, const std::string& sceneID) {
  if (sceneID.empty() || sceneID == c.animation.activeScene) c.animation.clearActive();
}

void Engine::StepAnimation(Character& c) {
  size_t j = 0;
  if (CharacterFields::block* f = fieldsOf(c, j); f && stepSceneQuickly(*f, j)) return;
  stepSceneFully(c);
}

void Engine::stepSceneFully(Character& c) {
  c.animation.settleTicks();
  stepSceneSlowly(c);
  primeScene(c);
}

void Engine::primeScene(Character& c) {
  sceneProgress& g = c.animation.progress;
  sceneStepKind& kind = c.animation.stepKind;
  kind = sceneStepSlow;
  const Scene* s = c.animation.active();
  if (!s) {
    if (!c.animation.hasActive) kind = sceneStepIdle;
    return;
  }
  if (s->Remaining() == 0) return;
  // A looping scene raises its completion at every step.
  if (s->IsLooping && c.handler.isSubscribed(SceneComplete)) return;
  g.looping = s->IsLooping;
  if (s->Sync == SyncNone && s->HasEase) {
    const int left = s->easingTotalSteps - s->easingStep - 1;
    if (s->easingTotalSteps == 0 || left <= 0) return;
    g.left = left;
    g.count = s->easingTotalSteps;
    g.firstStep = s->easingStep;
    g.stepVisuals = sharedStepVisuals(*s, false);
    g.frames = s->allFrames.data();
    g.indexMap = s->frameIndexMap.data();
    g.mapSize = int(s->frameIndexMap.size());
    g.shownIndex = -1;
    g.ease = uint8_t(s->Ease);
    kind = sceneStepEased;
    return;
  }
  if (s->Sync == SyncNone) {
    const lumorance::Frame& f = s->allFrames[s->next];
    const int left = f.Duration - f.ticksElapsed - 1;
    if (left <= 0) return;
    g.left = left;
    g.visual = f.Visual;
    g.frames = s->allFrames.data() + s->next;
    g.count = int(s->Remaining());
    g.shownIndex = 0;
    kind = sceneStepPlain;
    return;
  }
  g.frames = s->allFrames.data() + s->next;
  g.count = int(s->Remaining());
  if (s->sharedBy != this || s->sharedFor != s->allFrames.size()) {
    // Frames are only ever added: the list stays good while their count does.
    s->sharedFrames = sharedStepVisuals(*s, true);
    s->sharedBy = this;
    s->sharedFor = s->allFrames.size();
  }
  g.stepVisuals = s->sharedFrames ? s->sharedFrames + s->next : nullptr;
  g.shownIndex = -1;
  kind = s->Sync == SyncStep ? sceneStepSyncStep : sceneStepSyncDistance;
}

const CharacterVisual* const* Engine::sharedStepVisuals(const Scene& s, bool synced) {
  const size_t n = synced ? s.allFrames.size() : s.frameIndexMap.size();
  auto visualAt = [&s, synced](size_t i) { return s.allFrames[synced ? i : size_t(s.frameIndexMap[i])].Visual; };
  auto same = [&](stepList l) {
    if (l.size != n) return false;
    const CharacterVisual* const* v = stepStore_.data() + l.at;
    for (size_t i = 0; i < n; i++) {
      if (v[i] != visualAt(i)) return false;
    }
    return true;
  };
  if (lastStepList_.size != 0 && same(lastStepList_)) return stepStore_.data() + lastStepList_.at;
  uint64_t h = n;
  for (size_t i = 0; i < n; i++) h = (h ^ uint64_t(reinterpret_cast<uintptr_t>(visualAt(i)))) * 0x100000001b3ULL;
  // Open addressing, at most half full: a new list costs no allocation but the table's
  // doubling.
  size_t mask = stepLists_.size() - 1;
  size_t slot = stepLists_.empty() ? 0 : size_t(h * 0x9e3779b97f4a7c15ULL >> 32) & mask;
  for (; !stepLists_.empty() && stepLists_[slot].list.size != 0; slot = (slot + 1) & mask) {
    if (stepLists_[slot].hash == h && same(stepLists_[slot].list)) {
      lastStepList_ = stepLists_[slot].list;
      return stepStore_.data() + lastStepList_.at;
    }
  }
  if (n == 0 || stepStore_.size() + n > kMostStepEntries) return nullptr;
  // Room for all at once: the lists handed out point into it.
  if (stepStore_.capacity() < kMostStepEntries) stepStore_.reserve(kMostStepEntries);
  lastStepList_ = {uint32_t(stepStore_.size()), uint32_t(n)};
  for (size_t i = 0; i < n; i++) stepStore_.push_back(visualAt(i));
  if (2 * (stepListCount_ + 1) > stepLists_.size()) {
    std::vector<stepSlot> old(std::max<size_t>(256, 2 * stepLists_.size()));
    old.swap(stepLists_);
    mask = stepLists_.size() - 1;
    for (const stepSlot& e : old) {
      if (e.list.size == 0) continue;
      size_t at = size_t(e.hash * 0x9e3779b97f4a7c15ULL >> 32) & mask;
      while (stepLists_[at].list.size != 0) at = (at + 1) & mask;
      stepLists_[at] = e;
    }
    slot = size_t(h * 0x9e3779b97f4a7c15ULL >> 32) & mask;
    while (stepLists_[slot].list.size != 0) slot = (slot + 1) & mask;
  }
  stepLists_[slot] = {h, lastStepList_};
  stepListCount_++;
  return stepStore_.data() + lastStepList_.at;
}

// Inlined into the frame's loop, as the quick path step.
[[gnu::always_inline]] inline bool Engine::stepSceneQuickly(CharacterFields::block& f, size_t k) {
  const sceneStepKind kind = f.sceneKind[k];
  if (kind == sceneStepSlow) return false;
  if (kind == sceneStepIdle) return true;
  sceneProgress& g = f.scene[k];
  switch (kind) {
    case sceneStepSlow:
    case sceneStepIdle: break;
    case sceneStepPlain:
      if (g.left == 0) {
        // The frame ends and the next follows, the scene going on: the frames passed are
        // counted on the scene when it is next seen.
        if (g.shownIndex + 1 >= g.count) return false;
        const lumorance::Frame& next = g.frames[g.shownIndex + 1];
        const int left = next.Duration - next.ticksElapsed - 1;
        if (left < 0) return false;
        f.visual[k] = g.visual;
        g.shownIndex++;
        g.pending = 0;
        g.left = left;
        g.visual = next.Visual;
        return true;
      }
      // The frame goes on: neither its end nor the scene's.
      g.left--;
      g.pending++;
      f.visual[k] = g.visual;
      return true;
    case sceneStepEased: {
      // As stepEasedScene does it, for a step that does not end the pass.
      if (g.left == 0) return false;
      const int T = g.count;
      const double factor = sceneEase_.atStep(Easing(g.ease), g.firstStep + g.pending, T);
      const int i = std::clamp(roundEven(factor * (T - 1)), 0, T - 1);
      if (i < g.mapSize) {
        // The list is read only when the step shows another frame.
        if (i != g.shownIndex) {
          g.shownIndex = i;
          g.visual = g.stepVisuals ? g.stepVisuals[i] : g.frames[size_t(g.indexMap[i])].Visual;
        }
        f.visual[k] = g.visual;
      }
      g.left--;
      g.pending++;
      return true;
    }
    case sceneStepSyncStep:
    case sceneStepSyncDistance: {
      // As stepSyncedScene does it while the character has a path.
      const pathProgress& p = f.path[k];
      if (!p.active) return false;
      double done, whole, inverse;
      if (kind == sceneStepSyncStep) {
        done = double(std::max(p.step, 1));
        whole = double(std::max(p.maxSteps, 1));
        inverse = f.segment[k].inverseSteps;
      } else {
        whole = std::max(p.total, 1.0);
        double remaining = std::max(p.total - p.reached, 1.0);
        done = std::max(whole - remaining, 1.0);
        inverse = f.segment[k].inverseTotal;
      }
      const int n = g.count;
      // The product is within far less than the margin of what the quotient gives.
      const double q = done * inverse;
      int i = 0;
      if (!roundsSurely((n - 1) * q, double(n + 1) * (std::fabs(q) + 1) * 0x1p-40, i)) {
        i = roundEven((n - 1) * (done / whole));
      }
      i = std::clamp(i, 0, n - 1);
      if (i != g.shownIndex) {
        g.jump = g.shownIndex >= 0 && i > g.shownIndex ? i - g.shownIndex : 1;
        g.shownIndex = i;
        g.visual = g.stepVisuals ? g.stepVisuals[i] : g.frames[i].Visual;
      }
      f.visual[k] = g.visual;
      return true;
    }
  }
  return false;
}

void Engine::stepSceneSlowly(Character& c) {
  Scene* s = c.animation.active();
  if (!s || s->Remaining() == 0) return;
  if (s->Sync != SyncNone) {
    stepSyncedScene(c, *s);
  } else if (s->HasEase) {
    stepEasedScene(c, *s);
  } else {
    lumorance::Frame& f = s->allFrames[s->next];
    const CharacterVisual* v = f.Visual;
    if (++f.ticksElapsed == f.Duration) {
      f.ticksElapsed = 0;
      s->next++;
      if (s->IsLooping && s->Remaining() == 0) s->next = 0;
    }
    c.animation.currentVisual = v;
  }
  completeSceneIfFinished(c, *s);
}

void Engine::stepSyncedScene(Character& c, Scene& s) {
  Path* p = c.motion.ActivePath();
  if (p) {
    int n = int(s.Remaining());
    const double reached = c.motion.progress.reached;
    double progress;
    if (s.Sync == SyncStep) {
      progress = double(std::max(c.motion.progress.step, 1)) / double(std::max(p->maxSteps, 1));
    } else {
      double total = std::max(p->totalDistance, 1.0);
      double remaining = std::max(p->totalDistance - reached, 1.0);
      progress = std::max(total - remaining, 1.0) / total;
    }
    int i = std::clamp(roundEven((n - 1) * progress), 0, n - 1);
    c.animation.currentVisual = s.allFrames[s.next + size_t(i)].Visual;
    return;
  }
  c.animation.currentVisual = s.allFrames.back().Visual;
  s.next = s.allFrames.size();
}

void Engine::stepEasedScene(Character& c, Scene& s) {
  int T = s.easingTotalSteps;
  if (T == 0) return;
  double factor = sceneEase_(s.Ease, double(s.easingStep) / double(T));
  int i = std::clamp(roundEven(factor * (T - 1)), 0, T - 1);
  if (size_t(i) < s.frameIndexMap.size()) {
    c.animation.currentVisual = s.allFrames[size_t(s.frameIndexMap[size_t(i)])].Visual;
  }
  if (++s.easingStep == T) {
    if (s.IsLooping) {
      s.easingStep = 0;
    } else {
      s.next = s.allFrames.size();
    }
  }
}

void Engine::completeSceneIfFinished(Character& c, Scene& s) {
  if (s.Remaining() != 0 && !s.IsLooping) return;
  if (!s.IsLooping) {
    s.next = 0;
    s.easingStep = 0;
    c.animation.clearActive();
  }
  if (c.handler.isSubscribed(SceneComplete)) handleEvent(c, SceneComplete, SceneCaller(s.ID), &s.onComplete);
}

void Engine::Tick(Character& c) {
  MotionMove(c);
  StepAnimation(c);
}

namespace {

// A scene's frames are the character's own, apart from the fields: each step asks ahead, in two
// stages, for the frame a later character's scene will likely show next (the one after the
// last shown), so its line is on its way. A hint only, it changes nothing.
// Of the character at k of block f.
void readAheadFrameIndex(const CharacterFields::block& f, size_t k) {
  if (f.sceneKind[k] != sceneStepEased) return;
  const sceneProgress& g = f.scene[k];
  if (!g.stepVisuals && g.shownIndex + 1 < g.mapSize) __builtin_prefetch(g.indexMap + g.shownIndex + 1);
}

void readAheadFrame(const CharacterFields::block& f, size_t k) {
  const sceneStepKind kind = f.sceneKind[k];
  if (kind == sceneStepSlow || kind == sceneStepIdle) return;
  const sceneProgress& g = f.scene[k];
  if (kind == sceneStepEased) {
    if (!g.stepVisuals && g.shownIndex + 1 < g.mapSize) __builtin_prefetch(g.frames + g.indexMap[g.shownIndex + 1]);
  } else if (kind >= sceneStepSyncStep && !g.stepVisuals) {
    // A synced scene's frame moves on as far as it did last, near enough.
    if (g.shownIndex + g.jump < g.count) __builtin_prefetch(g.frames + g.shownIndex + g.jump);
  } else if (kind == sceneStepPlain && g.left == 0 && g.shownIndex + 1 < g.count) {
    __builtin_prefetch(g.frames + g.shownIndex + 1);
  }
}

// Steps that go through the character wait on its records: asked ahead in stages, as for the
// frames.
void readAheadCharacter(const Character& c) { __builtin_prefetch(&c.animation); }

// The path's records as the segment was primed, found without the character's: the path, the
// segment's length and event marks and, as a step that goes slowly mostly leaves the segment,
// the next one's ends, length, marks and curve. Where the last segment was, the next is past
// the list: asking for it costs nothing.
void readAheadPath(const pathSegment& s) {
  // Never primed: nothing to ask for, and no offset from null.
  if (s.path == nullptr || s.at == nullptr) return;
  const char* p = reinterpret_cast<const char*>(s.path);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
  const char* at = reinterpret_cast<const char*>(s.at);
  __builtin_prefetch(at + offsetof(Segment, Distance));
  __builtin_prefetch(at + sizeof(Segment));
  __builtin_prefetch(at + sizeof(Segment) + offsetof(Segment, EndControl));
  __builtin_prefetch(s.length);
}

void readAheadScene(const Character& c) {
  if (const Scene* s = c.animation.KnownActive()) __builtin_prefetch(s);
}

void readAheadSceneFrame(const Character& c) {
  if (const Scene* s = c.animation.KnownActive()) {
    if (s->next < s->allFrames.size()) __builtin_prefetch(&s->allFrames[s->next]);
  }
}

// Whether the next step of the character at k of block f goes through its records.
// Asked for every character of a frame: kept in the loop that asks.
[[gnu::always_inline]] inline bool stepsSlowly(const CharacterFields::block& f, size_t k) {
  const pathProgress& p = f.path[k];
  if (p.active) {
    if (!(p.onSegment && p.step + 1 < p.maxSteps)) return true;
    // Likely to leave the segment: the next step's distance, near enough, is past its end.
    if (!p.pastEnd && double(p.step + 1) * p.total > (p.before + p.distance) * double(p.maxSteps)) return true;
  }
  const sceneStepKind kind = f.sceneKind[k];
  if (kind == sceneStepPlain) return f.scene[k].left == 0 && f.scene[k].shownIndex + 1 >= f.scene[k].count;
  return kind == sceneStepSlow || (kind == sceneStepEased && f.scene[k].left == 0);
}

constexpr size_t kFewToReadAhead = 2048;

}  // namespace

void Engine::Update() {
  settle();
  // Stepped by index from a copy: actions may change the active list meanwhile.
  // Grown by doubling: assign alone would allocate anew each frame the active list grows.
  if (stepping_.capacity() < active_.size()) stepping_.reserve(2 * active_.size());
  stepping_.assign(active_.begin(), active_.end());
  const size_t count = terminal.Characters.size();
  CharacterFields& fields = terminal.fields;
  auto blockOf = [&](int k) -> const CharacterFields::block& { return fields.at(size_t(k) / CharacterFields::kBlock); };
  auto placeOf = [](int k) { return size_t(k) % CharacterFields::kBlock; };
  // Few characters' records stay in cache from one frame to the next: asking ahead for them
  // only costs the asking.
  const size_t ahead = stepping_.size() >= kFewToReadAhead ? stepping_.size() : 0;
  // Whether the character at n steps slowly, asked once, 12 ahead, and kept for the later
  // stages by n modulo 16: a hint only, it need not stay true meanwhile.
  bool slowAt[16] = {};
  auto slowly = [&](int a) {
    return size_t(a) < count &&
           stepsSlowly(fields.at(size_t(a) / CharacterFields::kBlock), size_t(a) % CharacterFields::kBlock);
  };
  for (size_t n = 0; n < 12 && n < ahead; n++) slowAt[n] = slowly(stepping_[n]);
  // Moving, or showing a scene that is neither done nor looping: still active; neither moving
  // nor showing any scene: done. Either known without a look at the character's records.
  enum : uint8_t { lookAtRecords, stillActive, done };
  auto plainly = [&](int k) -> uint8_t {
    const CharacterFields::block& f = fields.at(size_t(k) / CharacterFields::kBlock);
    const size_t j = size_t(k) % CharacterFields::kBlock;
    if (f.path[j].active) return stillActive;
    const sceneStepKind kind = f.sceneKind[j];
    if (kind == sceneStepIdle) return done;
    return kind != sceneStepSlow && !f.scene[j].looping ? stillActive : lookAtRecords;
  };
  // What plainly gives for each character as its step ends, while its fields are at hand: it
  // holds after the last step when no callback ran meanwhile, as the other actions change only
  // the character they ran for, whose step is over by then, and never the active list.
  const uint64_t runsBefore = callbackRuns_;
  if (knownAfter_.capacity() < stepping_.size()) knownAfter_.reserve(2 * stepping_.size());
  knownAfter_.resize(stepping_.size());
  for (size_t n = 0; n < stepping_.size(); n++) {
    const int k = stepping_[n];
    if (n + 12 < ahead) {
      const int a = stepping_[n + 12];
      const bool slow = slowly(a);
      slowAt[(n + 12) % 16] = slow;
      if (size_t(a) < count) readAheadFrameIndex(blockOf(a), placeOf(a));
      if (slow) {
        readAheadCharacter(*terminal.Characters[size_t(a)]);
        __builtin_prefetch(&blockOf(a).segment[placeOf(a)]);
      }
    }
    if (n + 8 < ahead && slowAt[(n + 8) % 16]) {
      const int a = stepping_[n + 8];
      readAheadPath(blockOf(a).segment[placeOf(a)]);
      readAheadScene(*terminal.Characters[size_t(a)]);
    }
    if (n + 6 < ahead && size_t(stepping_[n + 6]) < count) readAheadFrame(blockOf(stepping_[n + 6]), placeOf(stepping_[n + 6]));
    if (n + 4 < ahead && slowAt[(n + 4) % 16]) readAheadSceneFrame(*terminal.Characters[size_t(stepping_[n + 4])]);
    if (size_t(k) >= count) {
      knownAfter_[n] = stillActive;
      continue;
    }
    CharacterFields::block& f = fields.at(size_t(k) / CharacterFields::kBlock);
    const size_t j = size_t(k) % CharacterFields::kBlock;
    // Most steps read the by-field store alone; the rest go through the character.
    if (!f.path[j].active) {
      // MotionMove without a path only keeps the position as the previous one.
      f.previous[j] = f.coord[j];
    } else if (!moveQuickly(f, j)) {
      moveFully(*terminal.Characters[size_t(k)]);
    }
    if (!stepSceneQuickly(f, j)) stepSceneFully(*terminal.Characters[size_t(k)]);
    knownAfter_[n] = plainly(k);
  }
  growMask();
  settle();
  // Drops the character at k when it is done: plainly so, or by its records.
  auto settleOne = [&](int k, uint8_t known) {
    if (known == stillActive) return;
    if (known == lookAtRecords) {
      const Character& c = *terminal.Characters[size_t(k)];
      if (c.motion.hasActivePath || !c.animation.ActiveSceneIsComplete()) return;
    }
    activeMask_[size_t(k)] = 0;
    activeCount_--;
    dropped_ = true;
  };
  if (callbackRuns_ == runsBefore && active_.size() == stepping_.size()) {
    constexpr uint64_t allStill = 0x0101010101010101ULL * stillActive;
    const size_t n = active_.size();
    for (size_t i = 0; i < n; i++) {
      // Most are still active: passed eight at a time, when the eight after hold none to ask ahead for.
      if (i % 8 == 0 && i + 16 <= n) {
        uint64_t here, next;
        std::memcpy(&here, knownAfter_.data() + i, sizeof here);
        std::memcpy(&next, knownAfter_.data() + i + 8, sizeof next);
        if (here == allStill && next == allStill) {
          i += 7;
          continue;
        }
      }
      if (i + 8 < n && knownAfter_[i + 8] == lookAtRecords) readAheadCharacter(*terminal.Characters[size_t(active_[i + 8])]);
      settleOne(active_[i], knownAfter_[i]);
    }
    if (clock) Clock::AdvanceFrame(&*clock);
    return;
  }
  const size_t settledAhead = active_.size() >= kFewToReadAhead ? active_.size() : 0;
  // What plainly gives for the character at i, asked once, 8 ahead, and kept by i modulo 16:
  // nothing here changes what it reads.
  uint8_t knownAt[16] = {};
  for (size_t i = 0; i < 8 && i < settledAhead; i++) {
    if (size_t(active_[i]) < count) knownAt[i] = plainly(active_[i]);
  }
  for (size_t i = 0; i < active_.size(); i++) {
    if (i + 8 < settledAhead && size_t(active_[i + 8]) < count) {
      knownAt[(i + 8) % 16] = plainly(active_[i + 8]);
      if (knownAt[(i + 8) % 16] == lookAtRecords) readAheadCharacter(*terminal.Characters[size_t(active_[i + 8])]);
    }
    if (i + 4 < settledAhead && size_t(active_[i + 4]) < count && knownAt[(i + 4) % 16] == lookAtRecords) {
      if (const Scene* s = terminal.Characters[size_t(active_[i + 4])]->animation.KnownActive()) __builtin_prefetch(s);
    }
    const int k = active_[i];
    if (size_t(k) >= count) continue;
    settleOne(k, i < settledAhead ? knownAt[i % 16] : plainly(k));
  }
  if (clock) Clock::AdvanceFrame(&*clock);
}

void Engine::handleEvent(Character& c, Event event, const Caller& caller, actionsCache* cache) {
  runActions(c, event, &caller, caller.kind, caller.id, caller.coord, cache);
}

void Engine::runActions(Character& c, Event event, const Caller* given, callerKind kind, const std::string& id,
                        Coord coord, actionsCache* cache) {
  if (!c.handler.actions) return;
  // Made only when the actions are looked up by it, most often never.
  std::optional<handlerKey> key;
  auto keyed = [&]() -> const handlerKey& {
    if (!key) key = handlerKey{event, given ? *given : Caller{kind, id, coord}};
    return *key;
  };
  const std::vector<Action>* list = nullptr;
  uint64_t seen = 0;
  if (cache) {
    const bool good = cache->valid && cache->seen == (cache->list ? c.handler.clears : c.handler.changes);
    if (!good) {
      auto it = c.handler.actions->find(keyed());
      if (it == c.handler.actions->end()) {
        *cache = {true, c.handler.changes, nullptr};
      } else {
        *cache = foundActions(c.handler.clears, it->second);
      }
    }
    list = cache->list;
    if (!list) return;
    seen = c.handler.changes;
  }
  size_t first = 0;
  // A chain's next path is activated without a look at the list, which it found last.
  if (cache && cache->onlyNext && cache->next && cache->nextClears == c.motion.Clears()) {
    if (!given && c.handler.isSubscribed(PathActivated)) keyed();
    ActivatePath(c, cache->next);
    // The list ends there unless the activation's actions added to it.
    if (seen == c.handler.changes) return;
    first = 1;
  }
  for (size_t i = first;; i++) {
    // Actions may register or clear events: the list is found again only after they did.
    if (!list || seen != c.handler.changes) {
      if (!c.handler.actions) return;
      auto it = c.handler.actions->find(keyed());
      if (it == c.handler.actions->end()) return;
      list = &it->second;
      seen = c.handler.changes;
    }
    if (i >= list->size()) return;
    const Action& a = (*list)[i];
    // Only an action that runs others may change what id names: the key is made first.
    if (!given && (a.kind == actionCallback || (a.kind == actionActivatePath && c.handler.isSubscribed(PathActivated)) ||
                   (a.kind == actionActivateScene && c.handler.isSubscribed(SceneActivated)))) {
      keyed();
    }
    switch (a.kind) {
      case actionActivatePath: {
        // Found by name once per clearing of the character's paths.
        pathCache& k = a.found;
        if (k.owner != &c.motion || k.clears != c.motion.Clears() || !k.path) {
          k = {&c.motion, c.motion.Clears(), c.motion.GetPath(a.id)};
        }
        ActivatePath(c, k.path);
        break;
      }
      case actionActivateScene: {
        // Found by name once per change of the character's scenes.
        sceneCache& k = a.foundScene;
        if (k.owner != &c.animation || k.changes != c.animation.SceneChanges()) {
          k = {&c.animation, c.animation.SceneChanges(), c.animation.GetScene(a.id)};
        }
        ActivateScene(c, k.scene);
        break;
      }
      case actionDeactivatePath: c.motion.DeactivatePath(a.id); break;
      case actionDeactivateScene: DeactivateScene(c, a.id); break;
      case actionResetAppearance: c.animation.SetAppearance(c.InputSymbol, {}, c.UsesInputColors); break;
      case actionSetLayer: c.Layer = a.layer; break;
      case actionSetCoordinate: c.motion.CurrentCoord = a.coord; break;
      case actionCallback:
        callbackRuns_++;
        if (std::shared_ptr<const ActionCallback> fn = a.callback) (*fn)(*this, c);
        break;
    }
  }
}

}  // namespace lumorance

