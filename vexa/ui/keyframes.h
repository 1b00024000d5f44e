#pragma once

// Keyframe sequences, which play a scalar through timed key values with repetition,
// alternation and delays, and cubic Bézier easings in the manner of CSS. The play head's time
// arithmetic is shared with timelines.

#include <cstdint>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "vexa/ui/motion.h"

namespace vexa::ui {

struct Keyframe {
  base::Duration At{0};  // from the start of one play
  float Value = 0;
  Easing Ease{};  // of the segment that ends here; absent: linear
};

inline constexpr int RepeatForever = -1;

struct KeyframeOptions {
  uint64_t Run = 0;  // a different value restarts the sequence
  int Repeat = 0;    // extra plays after the first, or RepeatForever
  bool Alternate = false;
  base::Duration Delay{0};
  base::Duration RepeatDelay{0};
};

// Where one repeating play stands after `raw` of elapsed time.
struct playPosition {
  base::Duration at{0};
  int64_t iteration = 0;
  bool over = false;
};
playPosition playhead(base::Duration raw, base::Duration d, int64_t repeat, bool alternate,
                      base::Duration repeatDelay);

// A running keyframe sequence of one element and key.
struct sequence {
  std::vector<Keyframe> frames;
  KeyframeOptions options;
  base::MonoTime start{};  // the start plus the delay
  float from = 0;          // replaces the first key on the first segment of the first play
  float value = 0;
  bool done = false;
  uint64_t rested = 0;

  float finalValue() const;
  std::pair<float, bool> sample(base::MonoTime now) const;
};

// Stops the program unless the frames and options may be played.
void checkKeyframes(const std::vector<Keyframe>& frames, const KeyframeOptions& o);

// The easing of the curve from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2).
Easing CubicBezier(float x1, float y1, float x2, float y2);

}  // namespace vexa::ui
