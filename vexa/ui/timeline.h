#pragma once

// Timelines: tweens of one element and key laid out on one time axis (after, with or at an
// offset from earlier tweens or named labels) and played as a whole, with a start delay,
// repeats with pauses, alternation, pausing, reversing and seeking. The tweens are declared
// during the build, so the length played in a frame is the one the previous build declared.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "vexa/ui/motion.h"

namespace vexa::ui {

class context;
struct node;

struct TimelineOptions {
  uint64_t Run = 0;  // a change restarts the timeline
  int Repeat = 0;    // extra plays, or RepeatForever
  bool Alternate = false;
  base::Duration Delay{0};
  base::Duration RepeatDelay{0};
  bool Paused = false;
  bool Reverse = false;
  std::optional<base::Duration> Seek{};  // hold the play head at this time after the delay
  std::optional<float> Progress{};     // hold it at this fraction of the length
};

struct Tween {
  float From = 0, To = 0;
  base::Duration Duration{0};
  Easing Ease{};  // absent: EaseOut
};

inline constexpr uint8_t placeAfter = 0, placeWith = 1, placeAt = 2, placeLabel = 3;

// Where a tween or label goes. The label views the caller's text, which must outlive the call.
struct Placement {
  uint8_t kind = placeAfter;
  base::Duration at{0};
  std::string_view label;
};

// At the end of the previous tween, at its start, from the timeline's start, at a label; each
// plus the offset.
inline Placement PlaceAfter(base::Duration offset = base::Duration{0}) { return {placeAfter, offset, {}}; }
inline Placement PlaceWith(base::Duration offset = base::Duration{0}) { return {placeWith, offset, {}}; }
inline Placement PlaceAt(base::Duration at) { return {placeAt, at, {}}; }
inline Placement PlaceLabel(std::string_view name, base::Duration offset = base::Duration{0}) {
  return {placeLabel, offset, name};
}

struct tweenSeg {
  base::Duration start{0}, dur{0};
  float from = 0, to = 0;
  Easing ease;
};

struct timelineLabel {
  std::string name;
  base::Duration at{0};
};

struct timelineState {
  const node* elem = nullptr;  // the element of the last request
  uint64_t frame = 0;
  int pass = -1;
  base::MonoTime at{};
  bool started = false, built = false, moving = false, reverse = false, holding = false;
  uint64_t run = 0;
  base::Duration raw{0};       // the play head, start delay included
  base::Duration duration{0};  // the length the previous build declared
  base::Duration build{0};     // the furthest tween end declared in this build
  base::Duration t{0};         // the time inside one play
  bool done = false, over = false, atStart = false;
  uint64_t rested = 0;
  std::vector<tweenSeg> segs;
  std::vector<timelineLabel> labels;  // the first nlabels are this build's
  size_t nlabels = 0;
  base::Duration prevStart{0}, prevEnd{0};  // of the previous tween of this build
  TimelineOptions options;                  // of the last request
};

// The handle the view declares tweens on; an absent handle (no element, closed window) does
// nothing and answers From, 0 or false.
class Timeline {
 public:
  Timeline() = default;
  Timeline(context* c, timelineState* st) : c_(c), st_(st) {}

  template <class... P>
  float Tween(const ui::Tween& tw, const P&... placement) {
    const Placement p[] = {Placement{}, placement...};
    return tween(tw, p + 1, sizeof...(P));
  }
  template <class... P>
  void Label(std::string_view name, const P&... placement) {
    const Placement p[] = {Placement{}, placement...};
    label(name, p + 1, sizeof...(P));
  }
  base::Duration Duration() const;
  base::Duration Time() const;
  float Progress() const;
  bool Settled() const;
  bool Arrived() const;

  bool absent() const { return st_ == nullptr; }

  float tween(const ui::Tween& tw, const Placement* p, size_t n);
  void label(std::string_view name, const Placement* p, size_t n);

 private:
  base::Duration place(const Placement* p, size_t n) const;

  context* c_ = nullptr;
  timelineState* st_ = nullptr;
};

// The total play of the options over a length, repeats and their pauses included.
base::Duration timelineTotal(const TimelineOptions& o, base::Duration duration);

}  // namespace vexa::ui
