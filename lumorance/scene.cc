/*
 * Builds the frame lists of scenes and keeps them in step with the progress that the animation
 * stores apart from them. A change to the active scene must first settle that progress, if the
 * ticks still count, or drop it, if they are lost. Otherwise later steps would use pointers and
 * counts that no longer match the frames.
 */
#include "lumorance/scene.h"

#include "base/format.h"

namespace lumorance {

base::Status Scene::AddFrame(const std::string& symbol, int duration, VisualParams params) {
  if (duration <= 0) {
    return base::Err(base::Errorf("a frame must last at least one tick, got %d", duration));
  }
  // Input colours replace the requested ones, while bold is only ever added.
  if (hasPreexisting) {
    params.Colors = preexistingColors;
    params.Bold = params.Bold || preexistingBold;
  }
  // The frames may move.
  if (owner && owner->KnownActive() == this) owner->settleTicks();
  int pos = int(allFrames.size());
  allFrames.push_back({visuals->get(symbol, params), duration, 0});
  easingTotalSteps += duration;
  // One entry per tick, so an easing step finds its frame directly: durations 2 and 3 give 0, 0,
  // 1, 1, 1. HasEase must therefore be set before the first frame is added.
  if (HasEase) frameIndexMap.insert(frameIndexMap.end(), size_t(duration), pos);
  return base::Ok();
}

base::Status Scene::ApplyGradientToSymbols(const std::vector<std::string>& symbols, int duration,
                                           const Gradient* fg, const Gradient* bg) {
  bool useFg = fg && !fg->Spectrum.empty();
  bool useBg = bg && !bg->Spectrum.empty();
  if (!useFg && !useBg) return base::Err("at least one gradient must have at least one colour");
  if (symbols.empty()) return base::Err("at least one symbol is needed");
  std::vector<ColorPair> pairs;
  if (useFg && useBg) {
    const auto& f = fg->Spectrum;
    const auto& b = bg->Spectrum;
    // cyclicDistribution takes the longer list first, so the roles of large and small swap when
    // the background has more colours.
    if (f.size() >= b.size()) {
      for (const auto& d : cyclicDistribution(f, b)) pairs.push_back({d.large, true, d.small, true});
    } else {
      for (const auto& d : cyclicDistribution(b, f)) pairs.push_back({d.small, true, d.large, true});
    }
  } else if (useFg) {
    for (Color c : fg->Spectrum) pairs.push_back(lumorance::Fg(c));
  } else {
    for (Color c : bg->Spectrum) pairs.push_back({{}, false, c, true});
  }
  // The longer list sets the number of frames: 12 colours over one symbol make 12 frames, and 3
  // symbols with one colour make 3.
  if (pairs.size() > symbols.size()) {
    for (const auto& d : cyclicDistribution(pairs, symbols)) {
      TRY(AddFrame(d.small, duration, VisualParams{false, false, false, d.large}));
    }
  } else {
    for (const auto& d : cyclicDistribution(symbols, pairs)) {
      TRY(AddFrame(d.large, duration, VisualParams{false, false, false, d.small}));
    }
  }
  return base::Ok();
}

base::Result<const CharacterVisual*> Scene::activate() const {
  if (Remaining() == 0) return base::Err(base::Errorf("scene %q has no frames", ID));
  return allFrames[next].Visual;
}

void Scene::reset() {
  if (owner && owner->KnownActive() == this) owner->dropTicks();
  // Starts at next because settleTicks clears the ticks of the frames it moves past.
  for (size_t f = next; f < allFrames.size(); f++) allFrames[f].ticksElapsed = 0;
  next = 0;
  easingStep = 0;
}

Scene* Animation::NewScene(std::string id, const SceneOptions& options) {
  if (id.empty()) id = scenes.nextAutoID();
  auto s = std::make_unique<Scene>();
  s->ID = id;
  s->IsLooping = options.Looping;
  s->Sync = options.Sync;
  s->Ease = options.Ease;
  s->HasEase = options.HasEase;
  s->visuals = visuals;
  s->owner = this;
  sceneChanges_++;
  if (options.Frames > 0) {
    s->allFrames.reserve(size_t(options.Frames));
  }
  // Copied now, so InputColors and InputBold must be set before the scene is made.
  if (existingColorHandling == AlwaysExistingColors && options.UsesInputColors) {
    s->preexistingColors = InputColors;
    s->preexistingBold = InputBold;
    s->hasPreexisting = true;
  }
  // Must happen before Set destroys the old scene, or active_ would dangle. hasActive stays true,
  // so active() finds the new scene by name.
  if (hasActive && id == activeScene) {
    // The scene shown is replaced, its ticks with it.
    dropTicks();
    active_ = nullptr;
  }
  return scenes.Set(id, std::move(s));
}

bool Animation::ActiveSceneIsComplete() const {
  Scene* s = active();
  if (!s) return true;
  if (s->Remaining() == 0) return true;
  return s->IsLooping;
}

void Animation::ClearScenes() {
  // Dropping first leaves clearActive nothing to settle; pending ticks would otherwise be written
  // to a scene already destroyed.
  dropTicks();
  sceneChanges_++;
  scenes.Clear();
  clearActive();
}

void Animation::SetAppearance(const std::string& symbol, const ColorPair& colors,
                              bool usesInputColors) {
  VisualParams p;
  p.Colors = colors;
  if (existingColorHandling == AlwaysExistingColors && usesInputColors) {
    p.Colors = InputColors;
    p.Bold = InputBold;
  }
  currentVisual = visuals->get(symbol, p);
}

}  // namespace lumorance
