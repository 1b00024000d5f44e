/*
 * Turns the user's motion settings into per-aspect switches and lengths, and answers at run time
 * whether an animation plays and for how long. applyMotionConfig fills Settings.Aspects from the
 * config, and the Settings queries read that array together with Motion, AnimationSpeed, Calm and
 * AnimationsSuppressed. Calm or AnimationsSuppressed turns off what MotionOn, MotionAllows and the
 * two style queries report. Lengths go through scaled, so a higher speed gives a shorter duration.
 */
#include <algorithm>

#include "internal/config/settings.h"

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;

int rank(std::string_view level) {
  if (level == "full") return 2;
  if (level == "basic") return 1;
  return 0;
}

int64_t clampMs(int64_t v) { return std::clamp<int64_t>(v, 0, 1000); }

int64_t speedOf(int64_t speed) {
  if (speed == 0) speed = 100;
  return std::clamp<int64_t>(speed, 25, 400);
}

// Speed is a percentage, so 300ms at 200 gives 150ms and at 50 gives 600ms. Zero counts as 100,
// and speedOf's floor of 25 keeps the divisor above zero.
base::Duration scaled(base::Duration d, int64_t speed) {
  return base::Duration(d.count() * 100 / speedOf(speed));
}

}  // namespace

// Lowest Motion level at which an aspect plays, in the same order as sources in applyMotionConfig.
const std::array<std::string_view, kMotionAspects> aspectLevels = {
    "basic", "basic", "basic", "full", "full", "basic", "basic", "full"};

void applyMotionConfig(const UserConfig& cfg, Settings& s) {
  MotionConfig m = cfg.Motion;
  const AppearanceConfig& a = cfg.Appearance;
  // Legacy appearance keys still set here override the motion table, but only in the local copy m.
  if (!a.WorkspaceTransition.empty()) m.Workspace = a.WorkspaceTransition;
  if (a.WorkspaceTransitionMs) m.WorkspaceMs = *a.WorkspaceTransitionMs;
  if (a.ZoomAnimation) m.Zoom = *a.ZoomAnimation ? "on" : "off";

  struct Source {
    const std::string* sw;
    const std::optional<int64_t>* ms;  // null for aspects without a length key
  };
  const Source sources[kMotionAspects] = {
      {&m.Workspace, &m.WorkspaceMs}, {&m.Layout, &m.LayoutMs}, {&m.Zoom, &m.ZoomMs},
      {&m.Overlays, &m.OverlaysMs},   {&m.Sidebar, nullptr},    {&m.Scroll, &m.ScrollMs},
      {&m.Copy, nullptr},             {&m.Confetti, nullptr}};
  for (int i = 0; i < kMotionAspects; i++) {
    AspectSetting& as = s.Aspects[size_t(i)];
    as.Off = *sources[i].sw == "off" || *sources[i].sw == "none";
    if (sources[i].ms && *sources[i].ms) {
      as.HasMs = true;
      as.Ms = clampMs(**sources[i].ms);
    } else {
      as.HasMs = false;
      as.Ms = 0;
    }
  }
  s.WorkspaceTransition = m.Workspace == "fade" ? "fade" : "slide";
  AspectSetting& ws = s.Aspects[MotionWorkspace];
  // Workspace alone gets a stored length when none is configured, so afterwards the 200ms passed
  // by WorkspaceTransitionDuration no longer decides it.
  if (!ws.HasMs) {
    ws.HasMs = true;
    ws.Ms = 200;
  }
}

bool Settings::MotionOn(MotionAspect a) const {
  if (a < 0 || a >= kMotionAspects) return false;
  if (Aspects[size_t(a)].Off || AnimationsSuppressed || Calm) return false;
  std::string_view lowest = aspectLevels[size_t(a)];
  if (lowest != "basic" && lowest != "full") return true;
  // With Motion at "basic" (1), an aspect listed as "full" (2) stays off while the "basic" ones
  // play.
  return rank(Motion) >= rank(lowest);
}

base::Duration Settings::MotionLength(MotionAspect a, base::Duration base) const {
  if (!MotionOn(a)) return base::Duration::zero();
  const AspectSetting& as = Aspects[size_t(a)];
  base::Duration d = as.HasMs ? base::Duration(std::chrono::milliseconds(as.Ms)) : base;
  return scaled(d, AnimationSpeed);
}

bool Settings::MotionAllows(std::string_view level) const {
  if (AnimationsSuppressed || Calm) return false;
  if (level == "full") return rank(Motion) == 2;
  if (level == "basic") return rank(Motion) >= 1;
  return true;
}

bool Settings::AnimationsOn() const { return Motion == "full" || Motion == "basic"; }

void Settings::SetAnimationsOn(bool on) { Motion = on ? "full" : "none"; }

std::string Settings::WorkspaceTransitionStyle() const {
  if (Aspects[MotionWorkspace].Off || AnimationsSuppressed || Calm || rank(Motion) < 1) {
    return "none";
  }
  return WorkspaceTransition == "fade" ? "fade" : "slide";
}

base::Duration Settings::WorkspaceTransitionDuration() const {
  return MotionLength(MotionWorkspace, 200ms);
}

base::Duration Settings::GetAnimationDuration() const { return MotionLength(MotionLayout, 300ms); }

// Works on the length already scaled by speed: 300ms gives 200ms, and zero stays zero when layout
// motion is off.
base::Duration Settings::GetFastAnimationDuration() const {
  return base::Duration(GetAnimationDuration().count() * 2 / 3);
}

std::string Settings::ThemeTransitionStyle() const {
  if (AnimationsSuppressed || Calm || rank(Motion) == 0) return "none";
  if (ThemeTransition == "circle" || ThemeTransition == "fade") return ThemeTransition;
  return "none";
}

base::Duration Settings::ThemeTransitionDuration() const {
  int64_t ms = ThemeTransitionMs == 0 ? 450 : ThemeTransitionMs;
  // The limits apply before scaling, so 2000ms at speed 25 comes out as 8000ms.
  ms = std::clamp<int64_t>(ms, 100, 2000);
  return scaled(std::chrono::milliseconds(ms), AnimationSpeed);
}

}  // namespace kelvo::config
