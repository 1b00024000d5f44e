#pragma once

// A character's animation: named scenes of frames (shared visuals held for some ticks), at most
// one of them active, and the visual the character shows now.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "lumorance/color.h"
#include "lumorance/easing.h"
#include "lumorance/motion.h"
#include "lumorance/rng.h"
#include "lumorance/visual.h"

namespace lumorance {

enum SyncMetric : int { SyncNone = 0, SyncDistance = 1, SyncStep = 2 };

enum ExistingColorHandling : int {
  IgnoreExistingColors = 0,
  DynamicExistingColors = 1,
  AlwaysExistingColors = 2,
};

struct Frame {
  const CharacterVisual* Visual = nullptr;
  int Duration = 1;
  int ticksElapsed = 0;
};

struct SceneOptions {
  bool Looping = false;
  SyncMetric Sync = SyncNone;
  Easing Ease = Linear;
  bool HasEase = false;
  bool UsesInputColors = false;
  int Frames = 0;
};

class Animation;

// Idle: no scene is active, so a step has nothing to do until one is. Kept by field apart from
// the rest of the scene's progress: an idle step reads the kind alone.
enum sceneStepKind : uint8_t {
  sceneStepSlow = 0, sceneStepIdle, sceneStepPlain, sceneStepEased, sceneStepSyncStep, sceneStepSyncDistance,
};

// What a frame step of the active scene needs when it neither ends a frame nor raises an event,
// kept by field beside the character's visual: such a step reads and writes these alone.
// One cache line, read by every step whose kind is neither slow nor idle.
struct alignas(64) sceneProgress {
  // Plain: the frame's visual. Eased and synced: the visual of shownIndex.
  const CharacterVisual* visual = nullptr;
  // Eased without a shared list: all the frames. Synced and plain: the frames still to play
  // when the scene was last seen.
  const Frame* frames = nullptr;
  // Eased: the visual of each step; synced: of each frame left. In a list shared by the scenes
  // whose steps show the same; when null, the frames are read.
  const CharacterVisual* const* stepVisuals = nullptr;
  const int* indexMap = nullptr;
  // The ticks (plain) or steps (eased) that may still be taken before the one that ends the
  // frame or the pass, and those taken here but not yet counted on the scene.
  int left = 0;
  int pending = 0;
  // Synced and plain: how many frames are left. Eased: the steps of a pass, and the pass's step
  // when the scene was last seen.
  int count = 0;
  int firstStep = 0;
  int mapSize = 0;
  // Plain: the frame shown, in frames; those before it ended here and are not yet counted on
  // the scene.
  int shownIndex = -1;
  // Synced: how far shownIndex moved when it last did, the likely next move.
  int jump = 1;
  // An Easing, in a byte so that the whole fits the line.
  uint8_t ease = Linear;
  bool looping = false;
};
static_assert(sizeof(sceneProgress) == 64);

// What a frame step reads first, in one cache line.
class alignas(64) Scene {
 public:
  std::vector<Frame> allFrames;
  // Frames play in the order they were added: those before next are played this pass.
  size_t next = 0;
  int easingTotalSteps = 0;
  int easingStep = 0;
  SyncMetric Sync = SyncNone;
  Easing Ease = Linear;
  bool IsLooping = false;
  bool HasEase = false;
  bool hasPreexisting = false;
  bool preexistingBold = false;
  std::vector<int> frameIndexMap;
  std::string ID;
  // What the scene's completion runs, found when registered or once per change of the
  // character's events.
  actionsCache onComplete;

  VisualCache* visuals = nullptr;
  // The animation that made the scene, told when the active scene's frames change.
  Animation* owner = nullptr;
  ColorPair preexistingColors;
  // The engine's shared list of every frame's visual for a synced scene, found when the scene
  // had sharedFor frames; null when the engine keeps no more lists.
  mutable const CharacterVisual* const* sharedFrames = nullptr;
  mutable const void* sharedBy = nullptr;
  mutable size_t sharedFor = 0;

  base::Status AddFrame(const std::string& symbol, int duration, VisualParams params);
  // Lays one or two gradients (either may be null) over the symbols.
  base::Status ApplyGradientToSymbols(const std::vector<std::string>& symbols, int duration,
                                      const Gradient* fg, const Gradient* bg);
  base::Result<const CharacterVisual*> activate() const;
  void reset();
  // The frames still to play this pass.
  size_t Remaining() const { return allFrames.size() - next; }
};

class Animation {
 public:
  // The visual shown and the scene's progress and step kind live in the terminal's by-field
  // store, at the character's index.
  Animation(const CharacterVisual*& shown, sceneProgress& progress, sceneStepKind& kind)
      : currentVisual(shown), progress(progress), stepKind(kind) {}
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

 private:
  // What a frame reads comes first, next to the character's own fields.
  // The active scene once found; a scene replaced or cleared is found again by name. Set only
  // while hasActive is.
  mutable Scene* active_ = nullptr;

 public:
  const CharacterVisual*& currentVisual;
  sceneProgress& progress;
  sceneStepKind& stepKind;
  bool hasActive = false;
  bool InputBold = false;
  ExistingColorHandling existingColorHandling = IgnoreExistingColors;
  OrderedMap<Scene> scenes;
  // Read only: set through setActive and clearActive, which keep the scene at hand.
  std::string activeScene;
  ColorPair InputColors;
  VisualCache* visuals = nullptr;

  Scene* NewScene(std::string id, const SceneOptions& options);
  Scene* GetScene(const std::string& id) const { return scenes.Get(id); }
  Scene* active() const {
    if (active_) return active_;
    if (!hasActive) return nullptr;
    active_ = scenes.Get(activeScene);
    return active_;
  }
  void setActive(Scene* s) {
    settleTicks();
    activeScene = s->ID;
    hasActive = true;
    active_ = s;
  }
  void clearActive() {
    settleTicks();
    activeScene.clear();
    hasActive = false;
    active_ = nullptr;
  }
  // Counts the ticks or steps taken in the by-field store on the active scene, and leaves the
  // next step to the engine's full one.
  void settleTicks() {
    if (stepKind == sceneStepPlain && progress.shownIndex > 0) {
      for (int i = 0; i < progress.shownIndex; i++) active_->allFrames[active_->next + size_t(i)].ticksElapsed = 0;
      active_->next += size_t(progress.shownIndex);
      progress.shownIndex = 0;
    }
    if (progress.pending != 0) {
      if (stepKind == sceneStepEased) {
        active_->easingStep += progress.pending;
      } else {
        active_->allFrames[active_->next].ticksElapsed += progress.pending;
      }
      progress.pending = 0;
    }
    stepKind = sceneStepSlow;
  }
  // The active scene was rewound: the ticks taken meanwhile are gone with the rest.
  void dropTicks() {
    progress.pending = 0;
    progress.shownIndex = -1;
    stepKind = sceneStepSlow;
  }
  // Counts NewScene and ClearScenes: a scene found by name stays good until then.
  uint64_t SceneChanges() const { return sceneChanges_; }
  // The active scene if already found, without a lookup: for reading ahead only.
  const Scene* KnownActive() const { return active_; }
  const CharacterVisual* CurrentVisual() const { return currentVisual; }
  bool ActiveSceneIsComplete() const;
  void ClearScenes();
  void SetAppearance(const std::string& symbol, const ColorPair& colors, bool usesInputColors);

 private:
  uint64_t sceneChanges_ = 0;
};

}  // namespace lumorance
