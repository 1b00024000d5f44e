#pragma once

// The text dims, rain falls across it, and lightning strikes light it up before the sky clears.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lumorance/helpers.h"
#include "lumorance/particles.h"

namespace lumorance {

inline constexpr int thunderstormStrikeBatch = 20, thunderstormStrikePool = 200, thunderstormRaindropCount = 50,
                     thunderstormSparkCount = 200, thunderstormGradientSteps = 7, thunderstormFadeSteps = 6,
                     thunderstormFlashFrameDuration = 6, thunderstormStrikeFadeDuration = 2,
                     thunderstormTextFadeDuration = 12;
inline constexpr Color thunderstormBackground{0, 0, 0};
inline constexpr Color thunderstormNeutralGray{0x80, 0x80, 0x80};
inline constexpr Color thunderstormRaindropColor{0xaa, 0xaa, 0xff};

struct ThunderstormConfig {
  Color LightningColor;
  Color GlowingTextColor;
  int TextGlowTime = 6;
  std::vector<std::string> RaindropSymbols;
  std::vector<std::string> SparkSymbols;
  Color SparkGlowColor;
  int SparkGlowTime = 18;
  int StormTime = 12;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
  int FinalGradientFrames = 3;
};

ThunderstormConfig DefaultThunderstormConfig();

// One run of an eased colour schedule: a colour index held for some ticks.
struct thunderstormEasedRun {
  int color = 0;
  int ticks = 0;
};

// A cubic Bezier easing from (0, 0) to (1, 1) through the two control points, solved for x.
double thunderstormBezierEase(double x1, double y1, double x2, double y2, double p);
// The colour runs of n colours of d ticks each, as the easing spreads them over n * d ticks.
std::vector<thunderstormEasedRun> thunderstormEaseSchedule(int n, int d, const std::function<double(double)>& easing);

class Thunderstorm : public Effect {
 public:
  enum thunderstormPhase { thunderstormPreStorm = 0, thunderstormWaiting = 1, thunderstormStorm = 2,
                           thunderstormComplete = 3 };

  explicit Thunderstorm(ThunderstormConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  thunderstormPhase phase() const { return phase_; }
  bool strikeInProgress() const { return strikeInProgress_; }
  size_t availableStrikeChars() const { return availableStrikeChars_.size(); }
  // Starts a strike now, as a storm frame's draw would.
  void strikeNow(Engine& engine) {
    strikeInProgress_ = true;
    lightningStrike(engine);
  }
  const std::vector<Character*>& pendingStrikeChars() const { return pendingStrikeChars_; }

 private:
  struct thunderstormText {
    Character* ch = nullptr;
    std::vector<ColorPair> flash;
  };

  void rainFall(Engine& engine);
  void setupRaindrop(Engine& engine, Character& drop);
  void buildStrikeCharacters(Engine& engine, int count);
  Character* nextStrikeChar(Engine& engine);
  void setupLightningStrike(Engine& engine, Character* neighbour);
  void lightningStrike(Engine& engine);
  void applyFlashEase(const std::vector<thunderstormEasedRun>& schedule);
  void stepLightningStrike(Engine& engine);
  void setupSparksForImpact(Engine& engine, Character& spark);
  void makeCharGlow(Engine& engine, Character& strike);
  void activateOnEveryCharacter(Engine& engine, const std::string& id);

  ThunderstormConfig config_;
  int delay_ = 0, strikeProgressionDelay_ = 0;
  std::unique_ptr<ParticlePool> rain_, sparks_;
  Gradient sparkGradient_;
  std::vector<Character*> pendingStrikeChars_, availableStrikeChars_, activeStrikeChars_, pendingGlowChars_;
  bool strikeInProgress_ = false;
  double strikeBranchChance_ = 0.05;
  thunderstormPhase phase_ = thunderstormPreStorm;
  double stormStartTime_ = 0;
  std::vector<thunderstormText> text_;
};

std::unique_ptr<Effect> NewThunderstorm(ThunderstormConfig config);

}  // namespace lumorance
