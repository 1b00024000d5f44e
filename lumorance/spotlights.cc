/*
 * Darkens the text and lets round beams wander over it, then draws them to the centre and widens
 * one until the text is lit. Build adds the moving spots, works out a bright and a dark look for
 * each input character and fills tables by character index. Advance lights what the beams cover,
 * counts down the search, sends the spots to the centre and, once they rest, grows the radius.
 * Lighting passes through illuminateChars, which compares this frame's lit characters with the
 * last frame's, and then through showsAlready and give, which skip looks that have not changed.
 * Build must come first, as it sizes the tables.
 */
#include "lumorance/spotlights.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"

namespace lumorance {

SpotlightsConfig DefaultSpotlightsConfig() {
  SpotlightsConfig c;
  c.FinalGradientStops = {MustParseColor("ab48ff"), MustParseColor("e7b2b2"), MustParseColor("fffebd")};
  c.FinalGradientSteps = {12};
  return c;
}

std::unique_ptr<Effect> NewSpotlights(SpotlightsConfig config) {
  return std::make_unique<Spotlights>(std::move(config));
}

ColorPair spotlightsAdjustPair(const ColorPair& colors, double brightness) {
  ColorPair out = colors;
  if (out.HasFg) out.Fg = AdjustColorBrightness(out.Fg, brightness);
  if (out.HasBg) out.Bg = AdjustColorBrightness(out.Bg, brightness);
  return out;
}

// Full brightness inside the core, then a linear fall to a floor of 0.2. With radius 10 and
// falloff 0.3 the core reaches 7; at distance 8.5 the result is 1 - 1.5 / 3 = 0.5, and at 10 it is
// 0.2. With falloff 0 the core is the whole radius, and anything beyond it gets the floor.
double spotlightsBrightness(double distance, int radius, double falloff) {
  const double full = radius * (1 - falloff);
  if (distance <= full) return 1;
  return std::max(0.2, 1 - (distance - full) / (radius * falloff));
}

// Draws again until a cell is far enough away. There is no limit on tries, so the canvas must hold
// a cell at that distance from origin.
Coord spotlightsCoordAtMinimumDistance(Engine& engine, Coord origin, int minimumDistance) {
  for (;;) {
    Coord c = engine.terminal.canvas.RandomCoord(engine.rng, false, false);
    if (FindLengthOfLine(origin, c, false) >= minimumDistance) return c;
  }
}

base::Status Spotlights::makeSpotlights(Engine& engine, int count) {
  const Canvas& cv = engine.terminal.canvas;
  const int minimumDistance = cv.Right / spotlightsMinimumTravelDivisor;
  for (int n = 0; n < count; n++) {
    Character* spot = engine.terminal.AddCharacter("O", cv.RandomCoord(engine.rng, true, false));
    spotlights_.push_back(spot);
    std::vector<Coord> targets = {cv.RandomCoord(engine.rng, false, false)};
    for (int i = 0; i < spotlightsSearchLegs; i++) {
      targets.push_back(spotlightsCoordAtMinimumDistance(engine, targets.back(), minimumDistance));
    }
    std::vector<std::string> ids;
    for (size_t i = 0; i < targets.size(); i++) {
      const double speed = engine.rng.Uniform(config_.SearchSpeedMin, config_.SearchSpeedMax);
      // Paths are named by their number as text, which is why Build starts a spot on path "0".
      Path* p = TRY(spot->motion.NewPath(std::to_string(i), {.Speed = speed, .Ease = InOutQuad, .HasEase = true}));
      TRY(p->NewWaypoint(targets[i], {cv.RandomCoord(engine.rng, true, false)}, ""));
      ids.push_back(p->ID);
    }
    engine.ChainPaths(*spot, ids, true);
    // Kept out of the chain: Advance activates it by name when the search is over.
    Path* centre = TRY(spot->motion.NewPath("center", {.Speed = 0.5, .Ease = InOutSine, .HasEase = true}));
    TRY(centre->NewWaypoint(cv.Center, {}, ""));
  }
  return base::Ok();
}

base::Status Spotlights::Build(Engine& engine) {
  // Searching ends when the countdown reaches 0; below 1 it never would.
  if (config_.SearchDuration < 1) {
    return base::Err(base::Errorf("spotlights: the search duration must be at least 1, got %d", config_.SearchDuration));
  }
  // Has to come before the tables are sized, since it adds characters to the terminal and the
  // tables are sized by the character count.
  TRY(makeSpotlights(engine, config_.SpotlightCount));
  FinalGradient fg = TRY(buildFinalGradient(engine, config_.FinalGradientStops,
                                            config_.FinalGradientSteps, config_.FinalGradientDirection));
  Terminal& t = engine.terminal;
  const bool dynamic = t.Config.existingColorHandling == DynamicExistingColors;
  colors_.assign(t.Characters.size(), {});
  hasColors_.assign(t.Characters.size(), 0);
  lightable_.assign(t.Characters.size(), 0);
  litMark_.assign(t.Characters.size(), 0);
  lastShown_.assign(t.Characters.size(), nullptr);
  lastWant_.assign(t.Characters.size(), {});
  inputs_ = t.GetCharacters(engine.rng, {.Input = true}, SortTopToBottomLeftToRight);
  for (Character* c : inputs_) {
    const ColorPair& in = c->animation.InputColors;
    spotlightsColors sc;
    if (!dynamic) {
      sc.bright = finalColors(engine, *c, fg);
      sc.dark = Fg(AdjustColorBrightness(sc.bright.Fg, 0.2));
    } else if (in.HasFg) {
      sc.bright = in;
      sc.dark = spotlightsAdjustPair(in, 0.2);
    } else {
      // Without a foreground there is nothing to dim, so a neutral grey makes the beam visible on
      // this character while the search lasts. The input background is kept.
      sc.bright = Fg(spotlightsNeutralGray);
      sc.bright.Bg = in.Bg;
      sc.bright.HasBg = in.HasBg;
      sc.dark = spotlightsAdjustPair(sc.bright, 0.2);
    }
    if (!c->IsVisible) t.SetCharacterVisibility(*c, true);
    sc.bare.Bg = in.Bg;
    sc.bare.HasBg = in.HasBg;
    // Once the beam expands, such a character drops the borrowed grey and shows just its own
    // background, if it has one.
    sc.bareWhenExpanding = dynamic && !in.HasFg;
    colors_[size_t(c->index)] = sc;
    hasColors_[size_t(c->index)] = 1;
    lightable_[size_t(c->index)] = !isPlainSpace(*c);
    c->animation.SetAppearance(c->InputSymbol, sc.dark, c->UsesInputColors);
  }
  cellsWide_ = std::max(t.canvas.Right, 0);
  cellsHigh_ = std::max(t.canvas.Top, 0);
  // One entry per cell, row by row from row 1, with -1 for no character. On a canvas 10 wide,
  // column 3 of row 2 is entry 1 * 10 + 2 = 12.
  cellIndex_.assign(size_t(cellsWide_) * size_t(cellsHigh_), -1);
  for (int row = 1; row <= cellsHigh_; row++) {
    for (int col = 1; col <= cellsWide_; col++) {
      if (const Character* c = t.CharacterAtInputCoord({col, row})) {
        cellIndex_[size_t(row - 1) * size_t(cellsWide_) + size_t(col - 1)] = c->index;
      }
    }
  }
  // Records whether some lightable character lies off the canvas, where the cell table cannot find
  // it. If so, illuminateChars takes the slower walk cell by cell.
  lightableOffCanvas_ = std::any_of(inputs_.begin(), inputs_.end(), [&](const Character* c) {
    return lightable_[size_t(c->index)] && !(c->InputCoord.Column >= 1 && c->InputCoord.Column <= cellsWide_ &&
                                             c->InputCoord.Row >= 1 && c->InputCoord.Row <= cellsHigh_);
  });
  // The radius comes from the shorter side: 24 rows by 80 columns with a ratio of 2 give 12. A
  // ratio below 1 is capped at the side itself, 24.
  const int smallest = std::min(t.canvas.Top, t.canvas.Right);
  const double range = std::min(std::floor(smallest / config_.BeamWidthRatio), double(smallest));
  // A ratio that gives no whole size (not a number, negative) leaves the smallest beam.
  illuminateRange_ = range >= 1 ? int(std::trunc(range)) : 1;
  searchDuration_ = config_.SearchDuration;
  searching_ = true;
  expanding_ = false;
  complete_ = false;
  for (Character* s : spotlights_) {
    engine.ActivatePath(*s, "0");
    engine.Activate(*s);
  }
  return base::Ok();
}

ColorPair Spotlights::shown(int index, const ColorPair& colors) const {
  const spotlightsColors& sc = colors_[size_t(index)];
  if (expanding_ && sc.bareWhenExpanding) return sc.bare;
  return colors;
}

void Spotlights::show(Engine& engine, int index, const ColorPair& colors) {
  ColorPair want;
  if (!showsAlready(engine, index, colors, want)) give(engine, index, want);
}

// Always fills want with the look to show and returns true if it is already there. After false the
// caller has to pass want to give, because lastWant_ has been updated and would otherwise describe
// colours that were not applied.
bool Spotlights::showsAlready(Engine& engine, int index, const ColorPair& colors, ColorPair& want) {
  want = shown(index, colors);
  const CharacterVisual* v = engine.terminal.fields.visual(size_t(index));
  // Given these colours here last, and showing what they gave: giving them again would too.
  if (v && v == lastShown_[size_t(index)] && lastWant_[size_t(index)] == want) return true;
  const Character& c = *engine.terminal.Characters[size_t(index)];
  lastWant_[size_t(index)] = want;
  // Most lit characters look the same as on the last frame.
  if (v && v->Colors == want && v->Symbol == c.InputSymbol && !v->Bold && !v->Italic && !v->Underline) {
    lastShown_[size_t(index)] = v;
    return true;
  }
  return false;
}

void Spotlights::give(Engine& engine, int index, const ColorPair& want) {
  Character& c = *engine.terminal.Characters[size_t(index)];
  c.animation.SetAppearance(c.InputSymbol, want, c.UsesInputColors);
  // Read after the change, so the next frame can recognise an untouched look by comparing
  // pointers.
  lastShown_[size_t(index)] = c.animation.currentVisual;
}

int Spotlights::indexAt(const Terminal& t, Coord at) const {
  if (at.Column >= 1 && at.Column <= cellsWide_ && at.Row >= 1 && at.Row <= cellsHigh_) {
    return cellIndex_[size_t(at.Row - 1) * size_t(cellsWide_) + size_t(at.Column - 1)];
  }
  const Character* c = t.CharacterAtInputCoord(at);
  return c ? c->index : -1;
}

// Collects the characters under the beams, darkens those that were lit last time and no longer
// are, and then colours the collected ones by their distance to the nearest beam.
void Spotlights::illuminateChars(Engine& engine, int radius) {
  const Terminal& t = engine.terminal;
  // Marks hold the number of the frame that set them, so they need no clearing. Counting up before
  // use keeps the initial 0 from passing as lit.
  const uint32_t frame = ++litFrame_;
  scratch_.clear();
  // Walked by index: the characters' records are read only for those whose look changes.
  auto light = [&](int i, Coord at) {
    // Skips empty cells, plain spaces and characters that another beam has already claimed in this
    // frame.
    if (i < 0 || !lightable_[size_t(i)] || litMark_[size_t(i)] == frame) return;
    litMark_[size_t(i)] = frame;
    scratch_.push_back({i, at});
  };
  for (const Character* spot : spotlights_) {
    if (lightableOffCanvas_) {
      ForEachCoordInCircle(spot->motion.CurrentCoord, radius, [&](Coord at) { light(indexAt(t, at), at); });
      continue;
    }
    // Every character a beam lights is on the canvas: a column is walked over its rows there.
    ForEachColumnInCircle(spot->motion.CurrentCoord, radius, [&](int x, int low, int high) {
      if (x < 1 || x > cellsWide_) return;
      // Points at row 1 of the column; each further row lies one canvas width on.
      const int* column = cellIndex_.data() + size_t(x - 1);
      for (int r = std::max(low, 1), last = std::min(high, cellsHigh_); r <= last; r++) {
        light(column[size_t(r - 1) * size_t(cellsWide_)], {x, r});
      }
    });
  }
  // illuminated_ still holds the previous frame's list here, so this has to run before the swap at
  // the end.
  for (const lit& l : illuminated_) {
    if (litMark_[size_t(l.index)] != frame) show(engine, l.index, colors_[size_t(l.index)].dark);
  }
  changes_.clear();
  spotAt_.clear();
  for (const Character* spot : spotlights_) spotAt_.push_back(spot->motion.CurrentCoord);
  const double full = radius * (1 - config_.BeamFalloff);
  for (const lit& l : scratch_) {
    // The nearest beam by the squared length FindLengthOfLine takes the root of: whole numbers,
    // exact as doubles, and the root of the least is the least of the roots.
    int64_t nearest = INT64_MAX;
    for (Coord spot : spotAt_) {
      // Rows count double in the distance: 3 columns and 2 rows away gives 9 + 16 = 25, a length
      // of 5.
      const int64_t dc = int64_t(l.at.Column) - spot.Column, dr = 2 * (int64_t(l.at.Row) - spot.Row);
      nearest = std::min(nearest, dc * dc + dr * dr);
    }
    const double distance = std::sqrt(double(nearest));
    ColorPair colors = colors_[size_t(l.index)].bright;
    if (distance > full) {
      const double brightness = spotlightsBrightness(distance, radius, config_.BeamFalloff);
      if (colors.HasFg) colors.Fg = dim_(colors.Fg, brightness);
      if (colors.HasBg) colors.Bg = dim_(colors.Bg, brightness);
    }
    ColorPair want;
    if (!showsAlready(engine, l.index, colors, want)) changes_.push_back({l.index, want});
  }
  // Given once all are known, each new look asked of the visual cache ahead of its turn: the
  // cache's table is large and mostly cold. Each character is given its own look, so the order
  // changes nothing.
  for (size_t n = 0; n < changes_.size(); n++) {
    if (n + 4 < changes_.size()) {
      const change& a = changes_[n + 4];
      t.visuals.readAhead(t.Characters[size_t(a.index)]->InputSymbol, {.Colors = a.colors});
    }
    give(engine, changes_[n].index, changes_[n].colors);
  }
  // This frame's list becomes the one to compare with next time, and the old list's storage is
  // reused.
  std::swap(illuminated_, scratch_);
}

// In dynamic mode the input characters end on their full colours, even where the beam's soft edge
// still dimmed them. As expanding_ is set by then, those without a foreground get their bare look.
void Spotlights::settle(Engine& engine) {
  if (engine.terminal.Config.existingColorHandling != DynamicExistingColors) return;
  for (Character* c : inputs_) show(engine, c->index, colors_[size_t(c->index)].bright);
}

bool Spotlights::Advance(Engine& engine) {
  if (complete_) return false;
  // Uses the spots' positions as left by the previous call; the update at the end moves them for
  // the next one.
  illuminateChars(engine, illuminateRange_);
  if (searching_) {
    searchDuration_--;
    // With a duration of 100, the 100th call turns the spots towards the centre.
    if (searchDuration_ == 0) {
      for (Character* s : spotlights_) engine.ActivatePath(*s, "center");
      searching_ = false;
    }
  }
  const bool moving = std::any_of(spotlights_.begin(), spotlights_.end(),
                                  [](const Character* s) { return s->motion.hasActivePath; });
  if (!moving) {
    // The resting spots cover the same circle, so one is enough from here on. Only the pointers
    // are dropped; the characters stay with the terminal.
    if (spotlights_.size() > 1) spotlights_.resize(1);
    expanding_ = true;
    illuminateRange_++;
    const Canvas& cv = engine.terminal.canvas;
    // For 80 columns by 24 rows the bound is floor(80 / 1.5) = 53, so the growth ends when the
    // radius reaches 54. That call still returns true, and the next one returns false.
    if (std::floor(std::max(cv.Top, cv.Right) / 1.5) < illuminateRange_) {
      complete_ = true;
      settle(engine);
    }
  }
  engine.Update();
  return true;
}

}  // namespace lumorance
