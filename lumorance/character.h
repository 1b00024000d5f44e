#pragma once

// The canvas an effect draws on, the characters on it with their event registrations, and the
// engine's clock.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumorance/geometry.h"
#include "lumorance/motion.h"
#include "lumorance/rng.h"
#include "lumorance/scene.h"

namespace lumorance {

class Engine;
class Character;

struct Canvas {
  int Top = 0, Right = 0, Bottom = 1, Left = 1;
  int CenterRow = 0, CenterColumn = 0;
  Coord Center;
  int Width = 0, Height = 0;
  int TextTop = 0, TextRight = 0, TextBottom = 1, TextLeft = 1;
  int TextWidth = 0, TextHeight = 0;
  int TextCenterRow = 0, TextCenterColumn = 0;
  Coord TextCenter;

  bool CoordIsInCanvas(Coord c) const {
    return Left <= c.Column && c.Column <= Right && Bottom <= c.Row && c.Row <= Top;
  }
  bool CoordIsInText(Coord c) const {
    return TextLeft <= c.Column && c.Column <= TextRight && TextBottom <= c.Row && c.Row <= TextTop;
  }
  int RandomColumn(Rng& rng, bool withinText) const;
  int RandomRow(Rng& rng, bool withinText) const;
  Coord RandomCoord(Rng& rng, bool outsideScope, bool withinText) const;
};

enum Event : int {
  SegmentEntered = 0,
  SegmentExited = 1,
  PathActivated = 2,
  PathComplete = 3,
  PathHolding = 4,
  SceneActivated = 5,
  SceneComplete = 6,
};

enum callerKind : int { callerScene = 0, callerPath = 1, callerWaypoint = 2 };

struct Caller {
  callerKind kind = callerScene;
  std::string id;
  Coord coord;
  bool operator==(const Caller&) const = default;
};

Caller PathCaller(std::string id);
Caller SceneCaller(std::string id);
Caller WaypointCaller(std::string id, Coord coord);

enum actionKind : int {
  actionActivatePath = 0,
  actionActivateScene = 1,
  actionDeactivatePath = 2,
  actionDeactivateScene = 3,
  actionResetAppearance = 4,
  actionSetLayer = 5,
  actionSetCoordinate = 6,
  actionCallback = 7,
};

using ActionCallback = std::function<void(Engine&, Character&)>;

// The path an action activates, as last found on the character it ran for.
struct pathCache {
  const Motion* owner = nullptr;
  uint64_t clears = 0;
  Path* path = nullptr;
};

// The scene an action activates, as last found on the character it ran for.
struct sceneCache {
  const Animation* owner = nullptr;
  uint64_t changes = 0;
  Scene* scene = nullptr;
};

struct Action {
  actionKind kind = actionActivatePath;
  std::string id;
  Coord coord;
  int layer = 0;
  // Shared, so running an action copies no closure and a callback that clears its
  // character's events still finishes.
  std::shared_ptr<const ActionCallback> callback;
  mutable pathCache found;
  mutable sceneCache foundScene;
};

Action ActivatePath(std::string id);
Action ActivateScene(std::string id);
Action DeactivatePath(std::string id);
Action DeactivateScene(std::string id);
Action ResetAppearance();
Action SetLayer(int layer);
Action SetCoordinate(Coord c);
Action Callback(ActionCallback fn);

// The cache for list, found while no event was cleared since clears.
actionsCache foundActions(uint64_t clears, const std::vector<Action>& list);

struct handlerKey {
  Event event;
  Caller from;
  bool operator==(const handlerKey&) const = default;
};

struct handlerKeyHash {
  size_t operator()(const handlerKey& k) const;
};

struct eventHandler {
  std::unique_ptr<std::unordered_map<handlerKey, std::vector<Action>, handlerKeyHash>> actions;
  uint8_t subscribed = 0;
  // Counts registrations and clears, so a run of actions knows when its list may have moved.
  uint64_t changes = 0;
  // Counts clears alone: a list found stays where it is until then.
  uint64_t clears = 0;
  bool isSubscribed(Event e) const { return (subscribed >> int(e)) & 1; }
};

// What a frame's step and paint read of every character, field by field in index order, so a
// walk over the characters in index order streams through a few arrays rather than touching
// each character's record. Blocks never move: characters hold references into them.
class CharacterFields {
 public:
  static constexpr size_t kBlock = 1024;
  // Value-initialised, so flags past the last character read as hidden.
  struct block {
    Coord coord[kBlock];
    const CharacterVisual* visual[kBlock];
    int layer[kBlock];
    bool visible[kBlock];
    Coord previous[kBlock];
    pathProgress path[kBlock];
    pathSegment segment[kBlock];
    sceneProgress scene[kBlock];
    sceneStepKind sceneKind[kBlock];
  };
  static_assert(kBlock % 8 == 0);

  CharacterFields() = default;
  CharacterFields(const CharacterFields&) = delete;
  CharacterFields& operator=(const CharacterFields&) = delete;

  // Room for the next character, zeroed; its index is size() before the call.
  void add();
  size_t size() const { return size_; }
  size_t blocks() const { return blocks_.size(); }
  // The characters in block b.
  size_t countIn(size_t b) const { return b + 1 == blocks_.size() ? size_ - b * kBlock : kBlock; }
  block& at(size_t b) { return *blocks_[b]; }
  const block& at(size_t b) const { return *blocks_[b]; }

  Coord& coord(size_t i) { return blocks_[i / kBlock]->coord[i % kBlock]; }
  const CharacterVisual*& visual(size_t i) { return blocks_[i / kBlock]->visual[i % kBlock]; }
  int& layer(size_t i) { return blocks_[i / kBlock]->layer[i % kBlock]; }
  bool& visible(size_t i) { return blocks_[i / kBlock]->visible[i % kBlock]; }
  Coord& previous(size_t i) { return blocks_[i / kBlock]->previous[i % kBlock]; }
  pathProgress& path(size_t i) { return blocks_[i / kBlock]->path[i % kBlock]; }
  pathSegment& segment(size_t i) { return blocks_[i / kBlock]->segment[i % kBlock]; }
  sceneProgress& scene(size_t i) { return blocks_[i / kBlock]->scene[i % kBlock]; }
  sceneStepKind& sceneKind(size_t i) { return blocks_[i / kBlock]->sceneKind[i % kBlock]; }

 private:
  std::vector<std::unique_ptr<block>> blocks_;
  size_t size_ = 0;
};

// Aligned to a cache line, with what a step reads of a character (where its position is, its
// path, its scene and where its visual is: the tail of motion, the head of animation) in the
// third line, so a step touches one line of it; painting reads the by-field store alone.
class alignas(64) Character {
 public:
  // index is the character's place in fields, which must have room for it.
  Character(int id, std::string symbol, Coord coord, VisualCache* visuals, CharacterFields& fields, int index);

  Motion motion;
  Animation animation;
  int ID;
  int& Layer;
  Coord InputCoord;
  int index = 0;
  bool IsVisible = false;
  bool UsesInputColors = false;
  bool IsFill = false;
  std::string InputSymbol;
  std::vector<Character*> Links;
  eventHandler handler;

  bool IsActive() const { return motion.hasActivePath || !animation.ActiveSceneIsComplete(); }
  void RegisterEvent(Event event, Caller from, Action action);
  void ClearEvents();
};

std::unique_ptr<Character> newCharacter(int id, std::string symbol, Coord coord,
                                        VisualCache* visuals, CharacterFields& fields, int index);

// Seconds of effect time: a virtual clock moves only by its step per frame.
class Clock {
 public:
  static Clock Virtual(double step);
  static Clock Real();

  bool virtual_ = false;
  double now = 0;
  double step = 0;
  std::chrono::steady_clock::time_point start;
  double wallStart = 0;

  static double Wall(const Clock* c);
  static double Elapsed(const Clock* c);
  static void AdvanceFrame(Clock* c);
};

}  // namespace lumorance
