#pragma once

// The text flies in arcs into a picture of tuff baby, the built-in clip plays in it, then
// every character flies home and settles into its final colours.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

inline constexpr int tuffFrameCount = 55;
inline constexpr int tuffMaskHeight = 36;
inline constexpr int tuffMaskWidth = 72;
inline constexpr char tuffGround = '.';

// One frame of the clip: 36 lines of 72 tone levels, top line first.
using tuffFrame = std::array<std::string_view, tuffMaskHeight>;

// The decoded clip; decoded once, on the first call, from any thread.
const std::vector<tuffFrame>& tuffFrames();
// The tone level (0 to 5) of output cell (column, row) of the frame drawn width x height.
int tuffSample(const tuffFrame& grid, int column, int row, int width, int height);

struct tuffCell {
  Coord coord;
  std::array<uint8_t, tuffFrameCount> tones{};
};

struct TuffBabyConfig {
  Easing GatherEase = OutQuint;
  double GatherSpeed = 0.7;
  Easing HomeEase = InOutQuad;
  double HomeSpeed = 0.6;
  Easing ExitEase = Linear;
  double ExitSpeed = 3.0;
  int PoseFrames = 12;
  int Loops = 1;
  double SourceFrameRate = 10.0;
  std::vector<std::string> FillerSymbols;
  std::vector<Color> Tones;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

TuffBabyConfig DefaultTuffBabyConfig();

inline constexpr int tuffToneCount = 5;
inline constexpr int tuffRampSteps = 10;
inline constexpr int tuffSettleDuration = 2;
inline constexpr int tuffFlightLayer = 1;
inline constexpr int tuffBoldFrom = 4;

class TuffBaby : public Effect {
 public:
  enum tuffPhase { tuffGathering = 0, tuffPosing = 1, tuffPlaying = 2, tuffGoingHome = 3 };

  struct tuffPlacement {
    Character* ch = nullptr;
    ColorPair carried;
    std::array<uint8_t, tuffFrameCount> tones{};
    bool visible = false;
  };

  explicit TuffBaby(TuffBabyConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  // Every cell of the scaled picture that some frame covers, row by row from the top.
  static std::vector<tuffCell> layout(const Canvas& canvas);
  static Coord tuffNearestExit(const Canvas& canvas, Coord at);

  tuffPhase phase() const { return phase_; }
  int frame() const { return frame_; }
  const std::vector<tuffPlacement>& placed() const { return placed_; }
  const std::vector<Character*>& parked() const { return parked_; }
  const std::vector<Character*>& added() const { return added_; }

 private:
  struct chosenSplit {
    std::vector<Character*> chosen, parked;
  };
  chosenSplit chooseCharacters(Engine& engine, size_t cells) const;
  Color toneColor(int level) const { return config_.Tones[size_t(std::max(level, 1) - 1)]; }
  ColorPair startColors(const Character& c, const ColorPair& fin, bool dynamic) const;
  base::Result<ColorPair> dressForPicture(Character& c, const std::array<uint8_t, tuffFrameCount>& tones,
                                          const ColorPair& fin, bool dynamic);
  base::Status dressForExit(Character& c, const ColorPair& fin, bool dynamic);
  base::Status buildRamp(Character& c, const std::string& id, const ColorPair& from, const ColorPair& to,
                         int ticks, SyncMetric sync);
  base::Status buildFlights(Character& c, Coord target, Coord home, const ColorPair& fin, bool leaving);
  void carryFlightsOverBackgrounds(Engine& engine);
  void play(Engine& engine);
  void show(Engine& engine, int f);
  void beginHome(Engine& engine);

  TuffBabyConfig config_;
  std::vector<tuffPlacement> placed_;
  std::vector<Character*> parked_;
  std::vector<Character*> added_;
  tuffPhase phase_ = tuffGathering;
  int poseRemaining_ = 0;
  int frame_ = 0;
  double playStart_ = 0;
  int playFrames_ = 0;
  bool clipDone_ = false;
};

std::unique_ptr<Effect> NewTuffBaby(TuffBabyConfig config);

}  // namespace lumorance
