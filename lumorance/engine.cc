#include "lumorance/engine.h"

#include <algorithm>

namespace lumorance {

void Engine::growMask() {
  if (activeMask_.size() < terminal.Characters.size()) activeMask_.resize(terminal.Characters.size(), false);
}

void Engine::Activate(Character& c) {
  growMask();
  if (!activeMask_[size_t(c.index)]) {
    activeMask_[size_t(c.index)] = true;
    activeCount_++;
  }
}

void Engine::Deactivate(Character& c) {
  growMask();
  if (activeMask_[size_t(c.index)]) {
    activeMask_[size_t(c.index)] = false;
    activeCount_--;
  }
}

void Engine::ClearActive() {
  std::fill(activeMask_.begin(), activeMask_.end(), false);
  activeCount_ = 0;
}

const std::vector<Character*>& Engine::ActiveCharacters() {
  snapshot_.clear();
  size_t n = std::min(activeMask_.size(), terminal.Characters.size());
  for (size_t i = 0; i < n; i++) {
    if (activeMask_[i]) snapshot_.push_back(terminal.Characters[i].get());
  }
  return snapshot_;
}

void Engine::ActivatePath(Character& c, const std::string& pathID) {
  Path* p = c.motion.GetPath(pathID);
  if (!p || p->Waypoints.empty()) return;
  const Waypoint& first = p->Waypoints.front();
  Coord cur = c.motion.CurrentCoord;
  double d = first.BezierControl.empty() ? FindLengthOfLine(cur, first.coord, true)
                                         : FindLengthOfBezierCurve(cur, first.BezierControl, first.coord);
  Segment origin{Waypoint{"origin", cur, {}}, first, d};
  c.motion.activePath = pathID;
  c.motion.hasActivePath = true;
  if (p->hasOriginSegment) {
    p->totalDistance = p->totalDistance + d - p->originSegment.Distance;
    p->Segments[0] = origin;
  } else {
    p->totalDistance += d;
    p->Segments.insert(p->Segments.begin(), origin);
  }
  p->originSegment = origin;
  p->hasOriginSegment = true;
  p->currentStep = 0;
  p->holdTimeRemaining = p->HoldTime;
  p->maxSteps = roundEven(p->totalDistance / p->Speed);
  for (Segment& s : p->Segments) s.enterTriggered = s.exitTriggered = false;
  if (p->HasLayer) c.Layer = p->Layer;
  raise(c, PathActivated, PathCaller(pathID));
}

Coord Engine::pathStep(Character& c, const std::string& pathID) {
  Path* p = c.motion.GetPath(pathID);
  if (!p || p->Segments.empty()) return c.motion.CurrentCoord;
  if (p->maxSteps == 0 || p->currentStep >= p->maxSteps || p->totalDistance == 0) {
    return p->Segments.back().End.coord;
  }
  p->currentStep++;
  double ratio = double(p->currentStep) / double(p->maxSteps);
  double factor = p->HasEase ? Ease(p->Ease, ratio) : ratio;
  double toTravel = factor * p->totalDistance;
  p->lastDistanceReached = toTravel;
  int active = -1;
  // Actions run by the events may change or drop the path, so it is looked up again after
  // any of them ran; without handlers the pointer stays good.
  uint64_t runs = handlerRuns_;
  auto refresh = [&] {
    if (runs != handlerRuns_) {
      runs = handlerRuns_;
      p = c.motion.GetPath(pathID);
    }
    return p != nullptr;
  };
  for (size_t i = 0;; i++) {
    if (!refresh() || i >= p->Segments.size()) break;
    Segment& s = p->Segments[i];
    if (toTravel <= s.Distance) {
      if (!s.enterTriggered) {
        s.enterTriggered = true;
        raise(c, SegmentEntered, s.End);
      }
      active = int(i);
      break;
    }
    toTravel -= s.Distance;
    if (s.enterTriggered && s.exitTriggered) continue;
    if (!s.enterTriggered) {
      s.enterTriggered = true;
      raise(c, SegmentEntered, s.End);
      if (!refresh() || i >= p->Segments.size()) break;
    }
    Segment& s2 = p->Segments[i];
    if (!s2.exitTriggered) {
      s2.exitTriggered = true;
      raise(c, SegmentExited, s2.End);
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
  if (!s.End.BezierControl.empty()) return FindCoordOnBezierCurve(s.Start.coord, s.End.BezierControl, s.End.coord, t);
  return FindCoordOnLine(s.Start.coord, s.End.coord, t);
}

void Engine::MotionMove(Character& c) {
  Motion& m = c.motion;
  m.PreviousCoord = m.CurrentCoord;
  if (!m.hasActivePath) return;
  Path* p = m.GetPath(m.activePath);
  if (!p || p->Segments.empty()) return;
  uint64_t runs = handlerRuns_;
  std::string id = m.activePath;  // actions may replace the active path meanwhile
  m.CurrentCoord = pathStep(c, id);
  if (!m.hasActivePath) return;
  if (runs != handlerRuns_ || m.activePath != id) {
    id = m.activePath;
    p = m.GetPath(id);
  }
  if (!p || p->currentStep != p->maxSteps) return;
  if (p->HoldTime != 0 && p->holdTimeRemaining == p->HoldTime) {
    raise(c, PathHolding, PathCaller(id));
    if (Path* q = m.GetPath(id)) q->holdTimeRemaining--;
  } else if (p->holdTimeRemaining != 0) {
    p->holdTimeRemaining--;
  } else if (p->Loop && p->Segments.size() > 1) {
    m.activePath.clear();
    m.hasActivePath = false;
    ActivatePath(c, id);
  } else {
    m.completedPath = id;
    if (m.activePath == id) {
      m.activePath.clear();
      m.hasActivePath = false;
    }
    raise(c, PathComplete, PathCaller(id));
  }
}

void Engine::ChainPaths(Character& c, const std::vector<std::string>& ids, bool loop) {
  if (ids.size() < 2) return;
  for (size_t i = 1; i < ids.size(); i++) {
    c.RegisterEvent(PathComplete, PathCaller(ids[i - 1]), lumorance::ActivatePath(ids[i]));
  }
  if (loop) c.RegisterEvent(PathComplete, PathCaller(ids.back()), lumorance::ActivatePath(ids.front()));
}

void Engine::ActivateScene(Character& c, const std::string& sceneID) {
  Scene* s = c.animation.GetScene(sceneID);
  if (!s) return;
  auto v = s->activate();
  if (!v) return;
  c.animation.activeScene = sceneID;
  c.animation.hasActive = true;
  c.animation.currentVisual = *v;
  raise(c, SceneActivated, SceneCaller(sceneID));
}

void Engine::DeactivateScene(Character& c, const std::string& sceneID) {
  if (sceneID.empty() || sceneID == c.animation.activeScene) {
    c.animation.activeScene.clear();
    c.animation.hasActive = false;
  }
}

void Engine::StepAnimation(Character& c) {
  Scene* s = c.animation.active();
  if (!s || s->frames.empty()) return;
  if (s->Sync != SyncNone) {
    stepSyncedScene(c, *s);
  } else if (s->HasEase) {
    stepEasedScene(c, *s);
  } else {
    int head = s->frames.front();
    lumorance::Frame& f = s->allFrames[size_t(head)];
    const CharacterVisual* v = f.Visual;
    if (++f.ticksElapsed == f.Duration) {
      f.ticksElapsed = 0;
      s->playedFrames.push_back(head);
      s->frames.erase(s->frames.begin());
      if (s->IsLooping && s->frames.empty()) s->frames.swap(s->playedFrames);
    }
    c.animation.currentVisual = v;
  }
  completeSceneIfFinished(c, *s);
}

void Engine::stepSyncedScene(Character& c, Scene& s) {
  Path* p = c.motion.hasActivePath ? c.motion.GetPath(c.motion.activePath) : nullptr;
  if (p) {
    int n = int(s.frames.size());
    double progress;
    if (s.Sync == SyncStep) {
      progress = double(std::max(p->currentStep, 1)) / double(std::max(p->maxSteps, 1));
    } else {
      double total = std::max(p->totalDistance, 1.0);
      double remaining = std::max(p->totalDistance - p->lastDistanceReached, 1.0);
      progress = std::max(total - remaining, 1.0) / total;
    }
    int i = std::clamp(roundEven((n - 1) * progress), 0, n - 1);
    c.animation.currentVisual = s.allFrames[size_t(s.frames[size_t(i)])].Visual;
    return;
  }
  c.animation.currentVisual = s.allFrames[size_t(s.frames.back())].Visual;
  s.playedFrames.insert(s.playedFrames.end(), s.frames.begin(), s.frames.end());
  s.frames.clear();
}

void Engine::stepEasedScene(Character& c, Scene& s) {
  int T = s.easingTotalSteps;
  if (T == 0) return;
  double factor = Ease(s.Ease, double(s.easingStep) / double(T));
  int i = std::clamp(roundEven(factor * (T - 1)), 0, T - 1);
  if (size_t(i) < s.frameIndexMap.size()) {
    c.animation.currentVisual = s.allFrames[size_t(s.frameIndexMap[size_t(i)])].Visual;
  }
  if (++s.easingStep == T) {
    if (s.IsLooping) {
      s.easingStep = 0;
    } else {
      s.playedFrames.insert(s.playedFrames.end(), s.frames.begin(), s.frames.end());
      s.frames.clear();
    }
  }
}

void Engine::completeSceneIfFinished(Character& c, Scene& s) {
  if (!s.frames.empty() && !s.IsLooping) return;
  if (!s.IsLooping) {
    s.frames.swap(s.playedFrames);
    s.playedFrames.clear();
    s.easingStep = 0;
    c.animation.activeScene.clear();
    c.animation.hasActive = false;
  }
  std::string id = s.ID;
  raise(c, SceneComplete, SceneCaller(std::move(id)));
}

void Engine::Tick(Character& c) {
  MotionMove(c);
  StepAnimation(c);
}

void Engine::Update() {
  ActiveCharacters();
  for (Character* c : snapshot_) Tick(*c);
  growMask();
  for (size_t i = 0; i < activeMask_.size() && i < terminal.Characters.size(); i++) {
    if (!activeMask_[i]) continue;
    Character& c = *terminal.Characters[i];
    if (!c.motion.hasActivePath && c.animation.ActiveSceneIsComplete()) {
      activeMask_[i] = false;
      activeCount_--;
    }
  }
  if (clock) Clock::AdvanceFrame(&*clock);
}

void Engine::handleEvent(Character& c, Event event, const Caller& caller) {
  if (!c.handler.actions) return;
  handlerRuns_++;
  handlerKey key{event, caller};
  for (size_t i = 0;; i++) {
    if (!c.handler.actions) return;
    auto it = c.handler.actions->find(key);
    if (it == c.handler.actions->end() || i >= it->second.size()) return;
    Action a = it->second[i];
    switch (a.kind) {
      case actionActivatePath: ActivatePath(c, a.id); break;
      case actionActivateScene: ActivateScene(c, a.id); break;
      case actionDeactivatePath: c.motion.DeactivatePath(a.id); break;
      case actionDeactivateScene: DeactivateScene(c, a.id); break;
      case actionResetAppearance: c.animation.SetAppearance(c.InputSymbol, {}, c.UsesInputColors); break;
      case actionSetLayer: c.Layer = a.layer; break;
      case actionSetCoordinate: c.motion.CurrentCoord = a.coord; break;
      case actionCallback:
        if (a.callback) a.callback(*this, c);
        break;
    }
  }
}

}  // namespace lumorance

