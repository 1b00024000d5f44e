#pragma once

// Beams of light search the screen, meet in the middle, then widen until everything is lit.

#include <cstdint>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

inline constexpr int spotlightsSearchLegs = 10;
inline constexpr int spotlightsMinimumTravelDivisor = 4;
inline constexpr Color spotlightsNeutralGray{0x80, 0x80, 0x80};

struct SpotlightsConfig {
  double BeamWidthRatio = 2.0;
  double BeamFalloff = 0.3;
  int SearchDuration = 550;
  double SearchSpeedMin = 0.35;
  double SearchSpeedMax = 0.75;
  int SpotlightCount = 3;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

SpotlightsConfig DefaultSpotlightsConfig();

struct spotlightsColors {
  ColorPair bright, dark;
  // What the character shows while the beam widens under dynamic handling when the input gave
  // it no foreground: its input background alone.
  ColorPair bare;
  bool bareWhenExpanding = false;
};

// Both colours of the pair, where present, at that brightness.
ColorPair spotlightsAdjustPair(const ColorPair& colors, double brightness);
// The light at distance from a beam of that radius: full inside, fading over the outer share.
double spotlightsBrightness(double distance, int radius, double falloff);

class Spotlights : public Effect {
 public:
  explicit Spotlights(SpotlightsConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  const std::vector<Character*>& spotlights() const { return spotlights_; }
  int illuminateRange() const { return illuminateRange_; }

 private:
  base::Status makeSpotlights(Engine& engine, int count);
  void illuminateChars(Engine& engine, int radius);
  void settle(Engine& engine);
  // What c shows in those colours: under dynamic handling, while the beam widens, a character
  // the input gave no foreground keeps just its input background.
  ColorPair shown(int index, const ColorPair& colors) const;
  void show(Engine& engine, int index, const ColorPair& colors);
  // Whether the character at index already shows what colors give it, noted as asked for;
  // when not, want is what to give it.
  bool showsAlready(Engine& engine, int index, const ColorPair& colors, ColorPair& want);
  void give(Engine& engine, int index, const ColorPair& want);
  // The index of the input character at a cell, or -1.
  int indexAt(const Terminal& t, Coord at) const;

  SpotlightsConfig config_;
  std::vector<Character*> spotlights_;
  // The colours by character index; the lit sets are lists with a mark per character for the
  // frame that lit it, so a frame neither hashes nor allocates.
  std::vector<Character*> inputs_;
  std::vector<spotlightsColors> colors_;
  // Bytes, not bits: read for every cell under a beam every frame.
  std::vector<uint8_t> hasColors_;
  // Set for input characters with colours that are not plain spaces: those a beam lights.
  std::vector<uint8_t> lightable_;
  struct lit {
    int index;
    Coord at;
  };
  std::vector<lit> illuminated_, scratch_;
  // The lit characters whose look changes this frame, with the colours they are given.
  struct change {
    int index;
    ColorPair colors;
  };
  std::vector<change> changes_;
  std::vector<uint32_t> litMark_;
  // The beams' cells this frame, and the dimmed colours they gave.
  std::vector<Coord> spotAt_;
  BrightnessMemo dim_;
  // The input characters' indices by cell, row by row from the bottom, over the canvas.
  std::vector<int> cellIndex_;
  int cellsWide_ = 0, cellsHigh_ = 0;
  // Whether a character a beam lights stands off the canvas, where cellIndex_ does not reach.
  bool lightableOffCanvas_ = false;
  // The visual each character was last given here and the colours asked for: while it still
  // shows that visual, the same colours change nothing.
  std::vector<const CharacterVisual*> lastShown_;
  std::vector<ColorPair> lastWant_;
  uint32_t litFrame_ = 0;
  int illuminateRange_ = 1;
  int searchDuration_ = 0;
  bool searching_ = true, expanding_ = false, complete_ = false;
};

Coord spotlightsCoordAtMinimumDistance(Engine& engine, Coord origin, int minimumDistance);

std::unique_ptr<Effect> NewSpotlights(SpotlightsConfig config);

}  // namespace lumorance
