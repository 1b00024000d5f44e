/*
 * Makes the text look like a worn tape: lines jump sideways in split colours, a wave of three rows
 * drifts through, and bursts of snow cover everything before a clean redraw. Build prepares every
 * path and scene in advance, and the events registered there chain them, so starting one path can
 * carry a line out and back. Lines are known by their index in lines_, counted from the bottom
 * row. While glitching, Advance starts movements at random; the later phases first wait for the
 * active characters to finish.
 */
#include "lumorance/vhstape.h"

#include <algorithm>

namespace lumorance {
namespace {

const std::vector<std::string> kNoiseSymbols = {"#", "*", ".", ":"};

}  // namespace

VhsTapeConfig DefaultVhsTapeConfig() {
  VhsTapeConfig c;
  for (const char* hex : {"ffffff", "ff0000", "00ff00", "0000ff", "ffffff"}) c.GlitchLineColors.push_back(MustParseColor(hex));
  for (const char* hex : {"1e1e1f", "3c3b3d", "6d6c70", "a2a1a6", "cbc9cf", "ffffff"}) c.NoiseColors.push_back(MustParseColor(hex));
  c.FinalGradientStops = {MustParseColor("ab48ff"), MustParseColor("e7b2b2"), MustParseColor("fffebd")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewVhsTape(VhsTapeConfig config) { return std::make_unique<VhsTape>(std::move(config)); }

base::Status VhsTape::Build(Engine& engine) {
  // The noise frames draw an index below the size of this list, so it must not be empty.
  TRY(requireSome("vhstape", "NoiseColors", config_.NoiseColors.size(), "colour"));
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  // Both colour maps have to be full before buildLine runs, because it reads them for every
  // character.
  for (Character* c : t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
    ColorPair fin = finalColors(engine, *c, fg), stable = fin;
    // The stable pair is worn while the tape glitches and needs a foreground. The final pair keeps
    // it unset for the redraw.
    if (dynamic && !stable.HasFg) stable.Fg = DynamicNeutralGrey, stable.HasFg = true;
    stableColors_[c] = stable;
    finalColors_[c] = fin;
  }
  for (const auto& row : t.GetCharactersGrouped({.Input = true}, GroupRowBottomToTop)) {
    if (row.empty()) continue;
    TRY(buildLine(engine, row));
    // Lets glitchWave find a line by its canvas row. Rows without characters have no entry.
    lineByRow_[row.front()->InputCoord.Row] = lines_.size();
    lines_.push_back({row.front()->InputCoord.Row, row});
  }
  for (Character* c : t.InputCharacters) {
    t.SetCharacterVisibility(*c, true);
    engine.ActivateScene(*c, "base");
  }
  // Index 0 is the bottom row and Advance takes from the back, so the redraw runs from the top
  // down.
  for (size_t i = 0; i < lines_.size(); i++) toRedraw_.push_back(i);
  return base::Ok();
}

base::Status VhsTape::buildLine(Engine& engine, const std::vector<Character*>& chars) {
  Rng& rng = engine.rng;
  // Drawn once per line and not per character, so the whole row shifts by the same distance to the
  // same side.
  const int offset = int(rng.IntBetween(4, 25));
  const int direction = rng.IndexBelow(2) == 0 ? -1 : 1;
  const int hold = int(rng.IntBetween(1, 50));
  auto noise = [&](Scene* s) -> base::Status {
    const std::string& symbol = kNoiseSymbols[size_t(rng.IndexBelow(int64_t(kNoiseSymbols.size())))];
    const Color& colour = config_.NoiseColors[size_t(rng.IndexBelow(int64_t(config_.NoiseColors.size())))];
    return s->AddFrame(symbol, 2, {.Colors = Fg(colour)});
  };
  for (Character* c : chars) {
    const Coord in = c->InputCoord;
    auto path = [&](const std::string& id, Coord at, int holdTime) -> base::Status {
      Path* p = TRY(c->motion.NewPath(id, {.Speed = 2, .HoldTime = holdTime}));
      TRY(p->NewWaypoint(at, {}, id));
      return base::Ok();
    };
    TRY(path("glitch", {in.Column + offset * direction, in.Row}, hold));
    TRY(path("restore", in, 0));
    // The two wave paths differ only in reach, 8 or 14 columns to the right, which gives the wave
    // its bulge.
    TRY(path("glitch_wave_mid", {in.Column + 8, in.Row}, 0));
    TRY(path("glitch_wave_end", {in.Column + 14, in.Row}, 0));

    const ColorPair& stable = stableColors_[c];
    const SceneOptions opts{.UsesInputColors = c->UsesInputColors};
    TRY(c->animation.NewScene("base", opts)->AddFrame(c->InputSymbol, 1, {.Colors = stable}));
    SceneOptions stepped = opts;
    stepped.Sync = SyncStep;
    Scene* fwd = c->animation.NewScene("rgb_glitch_fwd", stepped);
    Scene* bwd = c->animation.NewScene("rgb_glitch_bwd", stepped);
    // Only the foreground is split; a stable background stays under it.
    auto glitchColour = [&](const Color& g) {
      ColorPair p = Fg(g);
      if (stable.HasBg) p.Bg = stable.Bg, p.HasBg = true;
      return p;
    };
    for (const Color& g : config_.GlitchLineColors) TRY(fwd->AddFrame(c->InputSymbol, 1, {.Colors = glitchColour(g)}));
    // The way back plays the colours in reverse order, so the split unwinds as the line returns.
    for (auto g = config_.GlitchLineColors.rbegin(); g != config_.GlitchLineColors.rend(); ++g) {
      TRY(bwd->AddFrame(c->InputSymbol, 1, {.Colors = glitchColour(*g)}));
    }
    Scene* snow = c->animation.NewScene("snow", opts);
    // 25 frames of 2 ticks make 50 ticks of snow, and the frame after them restores the stable
    // look. The final snow lasts 60 ticks and has no such frame, since the redraw takes over from
    // it.
    for (int i = 0; i < 25; i++) TRY(noise(snow));
    TRY(snow->AddFrame(c->InputSymbol, 1, {.Colors = stable}));
    Scene* finalSnow = c->animation.NewScene("final_snow", opts);
    for (int i = 0; i < 30; i++) TRY(noise(finalSnow));
    Scene* redraw = c->animation.NewScene("final_redraw", opts);
    TRY(redraw->AddFrame("█", 6, {.Colors = Fg(MustParseColor("ffffff"))}));
    TRY(redraw->AddFrame(c->InputSymbol, 1, {.Colors = finalColors_[c]}));

    // A glitch brings itself home: the end of its path starts the restore, and the end of the
    // backward scene returns to base. The wave paths have no event on completion, so a line in the
    // wave stays shifted until lineRestore is called.
    c->RegisterEvent(PathComplete, PathCaller("glitch"), ActivatePath("restore"));
    c->RegisterEvent(PathActivated, PathCaller("glitch"), ActivateScene("rgb_glitch_fwd"));
    c->RegisterEvent(PathActivated, PathCaller("restore"), ActivateScene("rgb_glitch_bwd"));
    c->RegisterEvent(PathActivated, PathCaller("glitch_wave_mid"), ActivateScene("rgb_glitch_fwd"));
    c->RegisterEvent(PathActivated, PathCaller("glitch_wave_end"), ActivateScene("rgb_glitch_fwd"));
    c->RegisterEvent(SceneComplete, SceneCaller("rgb_glitch_bwd"), ActivateScene("base"));
  }
  return base::Ok();
}

void VhsTape::lineSetHoldTime(size_t line, int hold) {
  for (Character* c : lines_[line].characters) {
    if (Path* p = c->motion.GetPath("glitch")) p->HoldTime = hold;
  }
}

// Speeds are drawn per character, from 40 / 40 = 1 to 40 / 20 = 2, so the edge of a moving line
// frays. The speed of the way back is set now because an event starts that path later.
void VhsTape::lineGlitch(Engine& engine, size_t line) {
  for (Character* c : lines_[line].characters) {
    Path* out = c->motion.GetPath("glitch");
    Path* back = c->motion.GetPath("restore");
    if (!out || !back) continue;
    out->Speed = 40.0 / double(engine.rng.IntBetween(20, 40));
    back->Speed = 40.0 / double(engine.rng.IntBetween(20, 40));
    engine.ActivatePath(*c, "glitch");
  }
}

void VhsTape::lineRestore(Engine& engine, size_t line) {
  for (Character* c : lines_[line].characters) {
    if (Path* back = c->motion.GetPath("restore")) back->Speed = 40.0 / double(engine.rng.IntBetween(20, 40));
    engine.ActivatePath(*c, "restore");
  }
}

bool VhsTape::lineMoving(size_t line) const {
  const auto& cs = lines_[line].characters;
  return std::any_of(cs.begin(), cs.end(), [](const Character* c) { return c->motion.hasActivePath; });
}

void VhsTape::activateLine(Engine& engine, size_t line) {
  for (Character* c : lines_[line].characters) engine.Activate(*c);
}

void VhsTape::glitchWave(Engine& engine) {
  const Canvas& cv = engine.terminal.canvas;
  if (!hasWaveTop_) {
    // The wave covers three rows, so a shorter text has none.
    if (cv.TextHeight < 3) return;
    // Starts in the upper part of the text, at least 3 rows up. For a height of 4 half is 2, so
    // the 3 applies.
    waveTop_ = cv.TextBottom + int(engine.rng.IntBetween(std::max(3, roundEven(cv.TextHeight / 2.0)), cv.TextHeight));
    hasWaveTop_ = true;
  }
  // The wave takes its next step only when all its lines have arrived.
  if (std::any_of(waveLines_.begin(), waveLines_.end(), [&](size_t l) { return lineMoving(l); })) return;
  if (!waveLines_.empty()) {
    int move = 0;
    // The wave stays put in 70% of the steps, goes up in 0.3 * 0.3 = 9% and down in the other 21%,
    // so over time it sinks.
    if (engine.rng.Float() < 0.3) move = engine.rng.Float() < 0.3 ? 1 : -1;
    waveTop_ = std::max(2, std::min(cv.TextTop, waveTop_ + move));
  }
  std::vector<size_t> now;
  for (int row = waveTop_ - 2; row <= waveTop_; row++) {
    if (auto it = lineByRow_.find(row); it != lineByRow_.end()) now.push_back(it->second);
  }
  // Lines the window has left must be sent home here, as nothing else brings them back while the
  // wave goes on.
  for (size_t l : waveLines_) {
    if (std::find(now.begin(), now.end(), l) != now.end()) continue;
    lineRestore(engine, l);
    activateLine(engine, l);
  }
  // The window has slipped below the text. With TextBottom at 1 a top of 2 would begin at row 0,
  // so the lines go home and the next call draws a new start.
  if (waveTop_ < cv.TextBottom + 2) {
    for (size_t l : now) {
      lineRestore(engine, l);
      activateLine(engine, l);
    }
    waveLines_.clear();
    hasWaveTop_ = false;
    return;
  }
  waveLines_ = now;
  // With three rows in the window the middle one goes furthest.
  static const char* const kWavePaths[] = {"glitch_wave_mid", "glitch_wave_end", "glitch_wave_mid"};
  for (size_t i = 0; i < waveLines_.size() && i < 3; i++) {
    for (Character* c : lines_[waveLines_[i]].characters) {
      engine.ActivatePath(*c, kWavePaths[i]);
      engine.Activate(*c);
    }
  }
}

void VhsTape::advanceGlitching(Engine& engine) {
  if (!std::any_of(waveLines_.begin(), waveLines_.end(), [&](size_t l) { return lineMoving(l); })) glitchWave(engine);
  // Finished lines are dropped first, which frees their places under the limit of three before a
  // new one is drawn.
  std::erase_if(glitchLines_, [&](size_t l) { return !lineMoving(l); });
  auto inWave = [&](size_t l) { return std::find(waveLines_.begin(), waveLines_.end(), l) != waveLines_.end(); };
  auto glitching = [&](size_t l) { return std::find(glitchLines_.begin(), glitchLines_.end(), l) != glitchLines_.end(); };
  // The chance is drawn first, so this test uses up one random number per call even when no line
  // can start.
  if (engine.rng.Float() < config_.GlitchLineChance && glitchLines_.size() < 3 && !lines_.empty()) {
    size_t l = size_t(engine.rng.IndexBelow(int64_t(lines_.size())));
    if (!inWave(l) && !glitching(l)) {
      // Replaces the hold chosen in buildLine, so a line that glitches again waits for a different
      // time.
      lineSetHoldTime(l, int(engine.rng.IntBetween(20, 75)));
      glitchLines_.push_back(l);
      lineGlitch(engine, l);
      activateLine(engine, l);
    }
  }
  if (engine.rng.Float() < config_.NoiseChance) {
    for (size_t l = 0; l < lines_.size(); l++) {
      for (Character* c : lines_[l].characters) engine.ActivateScene(*c, "snow");
      // Lines in the wave or in a glitch were activated when they set off; the others need it now
      // for their snow to play.
      if (!inWave(l) && !glitching(l)) activateLine(engine, l);
    }
  }
  // Counted in calls. Shifted lines are sent home before the phase ends, because glitchWave, which
  // would do it, no longer runs.
  if (++glitchingStepsElapsed_ >= config_.TotalGlitchTime) {
    for (size_t l : waveLines_) lineRestore(engine, l);
    for (size_t l : glitchLines_) lineRestore(engine, l);
    phase_ = vhsNoise;
  }
}

bool VhsTape::Advance(Engine& engine) {
  if (phase_ == vhsComplete && engine.ActiveCount() == 0) return false;
  if (phase_ == vhsGlitching) {
    advanceGlitching(engine);
  } else if (phase_ == vhsNoise) {
    // Waits for the last lines to get home and settle, so the final snow covers the text in its
    // proper place.
    if (engine.ActiveCount() == 0) {
      for (Character* c : engine.terminal.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight)) {
        engine.ActivateScene(*c, "final_snow");
        engine.Activate(*c);
      }
      phase_ = vhsRedraw;
    }
  } else if (phase_ == vhsRedraw) {
    // The first line waits for the snow to end. After that the flag lets one line start per call;
    // without it each would wait until the line above had finished.
    if (redrawing_ || engine.ActiveCount() == 0) {
      redrawing_ = true;
      if (!toRedraw_.empty()) {
        for (Character* c : lines_[toRedraw_.back()].characters) {
          engine.ActivateScene(*c, "final_redraw");
          engine.Activate(*c);
        }
        toRedraw_.pop_back();
      } else {
        phase_ = vhsComplete;
      }
    }
  }
  // Runs once per call in every phase, after the new scenes and paths are set, so they begin to
  // move in the same call.
  engine.Update();
  return true;
}

}  // namespace lumorance
