/*
 * Declares the settings, state and interface of an effect that moves through glitching, noise and
 * redraw to a complete phase. A caller runs Build once, checks its status, then calls Advance
 * frame after frame until it returns false. Phase, rows and the lists of affected lines are
 * members, so progress carries over from one Advance to the next and can be read in between.
 */
#pragma once

// Rows slip sideways and lose detail like a worn video tape, then the picture is redrawn.

#include <map>
#include <unordered_map>
#include <vector>

#include "lumorance/helpers.h"

namespace lumorance {

// The lists start empty, and Build refuses an empty NoiseColors, so begin from
// DefaultVhsTapeConfig and change single fields.
struct VhsTapeConfig {
  std::vector<Color> GlitchLineColors;
  std::vector<Color> NoiseColors;
  double GlitchLineChance = 0.05;
  double NoiseChance = 0.004;
  int TotalGlitchTime = 600;
  std::vector<Color> FinalGradientStops;
  std::vector<int> FinalGradientSteps;
  GradientDirection FinalGradientDirection = Vertical;
};

VhsTapeConfig DefaultVhsTapeConfig();

class VhsTape : public Effect {
 public:
  enum vhsPhase { vhsGlitching = 0, vhsNoise = 1, vhsRedraw = 2, vhsComplete = 3 };
  struct vhsLine {
    int row = 0;
    std::vector<Character*> characters;
  };

  explicit VhsTape(VhsTapeConfig config) : config_(std::move(config)) {}
  base::Status Build(Engine& engine) override;
  bool Advance(Engine& engine) override;

  vhsPhase phase() const { return phase_; }
  const std::vector<vhsLine>& lines() const { return lines_; }
  // Handed out by reference, so the contents change with later Advance calls; copy the list to
  // compare two frames.
  const std::vector<size_t>& waveLines() const { return waveLines_; }
  const std::vector<size_t>& glitchLines() const { return glitchLines_; }

 private:
  base::Status buildLine(Engine& engine, const std::vector<Character*>& chars);
  void lineSetHoldTime(size_t line, int hold);
  void lineGlitch(Engine& engine, size_t line);
  void lineRestore(Engine& engine, size_t line);
  void glitchWave(Engine& engine);
  void advanceGlitching(Engine& engine);
  bool lineMoving(size_t line) const;
  void activateLine(Engine& engine, size_t line);

  VhsTapeConfig config_;
  std::vector<vhsLine> lines_;
  std::map<int, size_t> lineByRow_;
  int waveTop_ = 0;
  bool hasWaveTop_ = false;
  std::vector<size_t> waveLines_, glitchLines_;
  std::unordered_map<Character*, ColorPair> stableColors_, finalColors_;
  int glitchingStepsElapsed_ = 0;
  vhsPhase phase_ = vhsGlitching;
  std::vector<size_t> toRedraw_;
  bool redrawing_ = false;
};

std::unique_ptr<Effect> NewVhsTape(VhsTapeConfig config);

}  // namespace lumorance
