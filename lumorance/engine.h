#pragma once

// The effect driver: keeps the active characters, moves each one step along its active path and
// one step through its active scene per frame, raises events and runs the registered actions.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumorance/character.h"
#include "lumorance/registry.h"
#include "lumorance/rng.h"
#include "lumorance/terminal.h"

namespace lumorance {

class Engine {
 public:
  Terminal terminal;
  lumorance::Rng rng;
  std::optional<lumorance::Clock> clock;

  int ActiveCount() const { return activeCount_; }
  void Activate(Character& c);
  void Deactivate(Character& c);
  void ClearActive();
  // The active characters in index order; the list is reused by the next call and by Update,
  // so code that changes the active set while walking it copies it first.
  const std::vector<Character*>& ActiveCharacters();

  void ActivatePath(Character& c, const std::string& pathID);
  // The same for a path of c's already found.
  void ActivatePath(Character& c, Path* p);
  void MotionMove(Character& c);
  void ChainPaths(Character& c, const std::vector<std::string>& pathIDs, bool loop);
  void ActivateScene(Character& c, const std::string& sceneID);
  // The same for a scene of c's already found; null does nothing.
  void ActivateScene(Character& c, Scene* s);
  void DeactivateScene(Character& c, const std::string& sceneID);
  void StepAnimation(Character& c);
  void Tick(Character& c);
  void Update();

  std::string Frame() { return terminal.Frame(); }
  const std::string& FrameView() { return terminal.FrameView(); }
  const std::vector<std::vector<const CharacterVisual*>>& FrameRows() { return terminal.FrameRows(); }

  // cache, when given, holds what the event found last and is brought up to date.
  void handleEvent(Character& c, Event event, const Caller& caller, actionsCache* cache = nullptr);

 private:
  // handleEvent for the caller given, or when that is null for the one of kind named id (at
  // coord), which only an action that runs others may change or end.
  void runActions(Character& c, Event event, const Caller* given, callerKind kind, const std::string& id, Coord coord,
                  actionsCache* cache);
  Coord pathStep(Character& c, Path* p);
  // The by-field block holding c and c's place j in it; null when c is not this engine's
  // terminal's.
  CharacterFields::block* fieldsOf(const Character& c, size_t& j);
  void moveSlowly(Character& c);
  // The full step, then what the next quick one needs.
  void moveFully(Character& c);
  // Notes the segment the active path's last step ended on, for moveQuickly.
  void primeSegment(Motion& m);
  // The step of the character at k of block f when it needs nothing but the by-field store;
  // false, having changed nothing, when it needs more.
  bool moveQuickly(CharacterFields::block& f, size_t k);
  void stepSceneSlowly(Character& c);
  void stepSceneFully(Character& c);
  void primeScene(Character& c);
  // The visual of each step of eased scene s, or of each frame of synced scene s, in a
  // list kept for every scene whose steps show the same, so that characters given one scene
  // read one list rather than each its own frames; null once kMostStepEntries entries are kept
  // and s shows none of them: its steps then read its own frames.
  const CharacterVisual* const* sharedStepVisuals(const Scene& s, bool synced);
  bool stepSceneQuickly(CharacterFields::block& f, size_t k);
  void stepSyncedScene(Character& c, Scene& s);
  void stepEasedScene(Character& c, Scene& s);
  void completeSceneIfFinished(Character& c, Scene& s);
  void growMask();
  void raise(Character& c, Event e, const Caller& caller) {
    if (c.handler.isSubscribed(e)) handleEvent(c, e, caller);
  }
  // Segment events come from the waypoint at the segment's end.
  void raise(Character& c, Event e, const Segment& s) {
    if (c.handler.isSubscribed(e)) runActions(c, e, nullptr, callerWaypoint, s.EndID, s.End, nullptr);
  }

  // Merges the characters activated since into the active list, drops the deactivated.
  void settle();

  // Bytes, not bits: read for every active character twice a frame.
  std::vector<uint8_t> activeMask_;
  int activeCount_ = 0;
  // Set when a character is dropped from the mask, so settling has the list to prune.
  bool dropped_ = false;
  // The active characters' indices in order, and those activated since the list was settled.
  std::vector<int> active_, pending_, merged_;
  std::vector<Character*> snapshot_;
  std::vector<int> stepping_;
  // What each stepped character's fields plainly said of it after its step, by place in stepping_.
  std::vector<uint8_t> knownAfter_;
  // Counts callback actions run, so a frame knows when one may have changed a character
  // stepped before or the active list.
  uint64_t callbackRuns_ = 0;
  EaseMemo pathEase_, sceneEase_;
  // Lists of step visuals by a hash of their entries, kept one after another in one store
  // never dropped while the engine lives; the one found last is tried first. Bounded by
  // entries, not lists: a text gives a list for each letter and final colour.
  static constexpr size_t kMostStepEntries = size_t(1) << 16;
  struct stepList {
    uint32_t at = 0, size = 0;
  };
  struct stepSlot {
    uint64_t hash = 0;
    // Of size 0 when the slot is free.
    stepList list;
  };
  std::vector<const CharacterVisual*> stepStore_;
  std::vector<stepSlot> stepLists_;
  size_t stepListCount_ = 0;
  stepList lastStepList_;
};

}  // namespace lumorance
