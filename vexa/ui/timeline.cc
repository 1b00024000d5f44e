/*
 * Plays the tweens an element declares while it is built against one play head, returning each
 * tween's value before later tweens are known. timelineOf opens a build: on a new frame it turns
 * the last build's furthest end into the played length and advances the clock, then tween and
 * label calls place themselves in order after what came before. The length therefore lags one
 * build behind, and tween sets the timeline moving again when a build outgrows it. The handle and
 * the helpers share one timelineState per element and key.
 */
#include "vexa/ui/timeline.h"

#include <algorithm>
#include <cmath>

#include "vexa/ui/animate.h"
#include "vexa/ui/animstate.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/keyframes.h"

namespace vexa::ui {

namespace {

using base::Duration;

// b must not be zero; both callers test the length first.
float fraction(Duration a, Duration b) { return static_cast<float>(a.count()) / static_cast<float>(b.count()); }

// Derives position and flags from the raw play head without adding elapsed time, so it can run
// again for a later pass of the same frame.
void cue(engine& rt, timelineState& s, const TimelineOptions& o) {
  bool seeking = o.Seek || o.Progress;
  if (o.Run != s.run) {
    s.run = o.Run;
    s.raw = Duration{0};
    s.done = s.over = false;
    s.rested = 0;
    // A reversed run starts at its far end: delay 50, length 100, one repeat and a pause of 20
    // give 50 + 20 + 200 = 270.
    if (o.Reverse) s.raw = o.Delay + timelineTotal(o, s.duration);
  }
  s.reverse = o.Reverse;
  if (o.Seek) s.raw = o.Delay + *o.Seek;
  if (o.Progress) {
    // The fraction is of a single play, without repeats or their pauses.
    s.raw = o.Delay + Duration{static_cast<int64_t>(static_cast<double>(*o.Progress) * static_cast<double>(s.duration.count()))};
  }
  if (seeking) s.over = false;
  else if (!o.Paused && rt.reduceMotion()) s.over = true;
  if (s.over) {
    // With alternation and an odd Repeat the last play runs backwards, so the end state is the
    // start: Repeat 1 goes forth and back.
    s.atStart = o.Reverse || (o.Alternate && o.Repeat % 2 != 0);
    s.t = s.atStart ? Duration{0} : s.duration;
    s.done = true;
    s.moving = false;
    s.holding = true;
    // Keeps the first frame at rest, which Arrived compares with the current one; 0 means not at
    // rest.
    if (s.rested == 0) s.rested = rt.frame;
    return;
  }
  // Stops the head at the end, so that reversing later takes effect at once. Skipped while no
  // length is known, which would pull the head back to the delay.
  if (o.Repeat != RepeatForever && s.duration.count() > 0) s.raw = std::min(s.raw, timelineTotal(o, s.duration) + o.Delay);
  s.raw = std::max(s.raw, Duration{0});
  playPosition p = playhead(s.raw - o.Delay, s.duration, o.Repeat, o.Alternate, o.RepeatDelay);
  s.t = p.at;
  s.done = p.over;
  // Without a length, the first build cannot tell an empty timeline from one whose tweens are
  // still to come, so only later builds count as done.
  if (s.raw - o.Delay > Duration{0} && s.duration.count() <= 0) s.done = s.built;
  if (o.Reverse) s.done = s.raw - o.Delay <= Duration{0};
  s.holding = o.Paused || seeking;
  s.moving = !s.done && !s.holding;
  if (s.done) {
    if (s.rested == 0) s.rested = rt.frame;
    return;
  }
  s.rested = 0;
  // A sought head needs one more build after the first, when the length is still zero.
  if (s.moving || (seeking && !s.built)) rt.animating = true;
}

void tick(engine& rt, timelineState& s, const TimelineOptions& o, base::MonoTime now) {
  if (!s.started) {
    s.started = true;
    s.at = now;
    s.run = o.Run;
  } else {
    s.built = true;
    Duration dt = now - s.at;
    // Updated even when nothing moves, so time spent paused is not added on resuming.
    s.at = now;
    if (dt.count() > 0 && s.moving) {
      // Playing back stops at the delay, and a head already inside the delay stays put: with delay
      // 100, a step of 50 takes 130 to 100 but leaves 60 alone.
      if (!s.reverse) s.raw += dt;
      else s.raw = std::max(s.raw - dt, std::min(o.Delay, s.raw));
    }
  }
  cue(rt, s, o);
}

Duration playLength(const timelineState& s) { return std::max(s.duration, s.build); }

}  // namespace

Duration timelineTotal(const TimelineOptions& o, Duration duration) {
  if (o.Repeat == RepeatForever || duration.count() <= 0) return duration;
  return o.RepeatDelay * o.Repeat + duration * (o.Repeat + 1);
}

Timeline timelineOf(node* n, const ElementKey& key, const TimelineOptions& o) {
  if (o.Repeat < RepeatForever || o.Delay.count() < 0 || o.RepeatDelay.count() < 0) {
    fail("ui: a Timeline Repeat must be RepeatForever or nonnegative, and its delays nonnegative");
  }
  if (o.Seek && o.Progress) fail("ui: a Timeline takes Seek or Progress, not both");
  motionTarget t = targetOf(n);
  if (!t) return Timeline();
  engine& rt = *t.rt;
  timelineState& s = *motionOf(t.st).timelines.insert(key).first;
  // The same element in the same frame and pass means a duplicate key; a later pass of the frame
  // is allowed and takes the else branch below.
  if (s.elem == n && s.frame == rt.frame && s.pass == rt.pass) {
    fail("ui: an element asked for its Timeline " + key.literal() +
         " twice in one build: give each timeline a key of its own");
  }
  s.elem = n;
  s.options = o;
  s.prevStart = s.prevEnd = Duration{0};
  if (s.frame != rt.frame) {
    s.frame = rt.frame;
    s.pass = rt.pass;
    s.duration = s.build;
    s.build = Duration{0};
    s.segs.clear();
    s.nlabels = 0;
    tick(rt, s, o, t.now);
  } else {
    // A repeated pass declares its tweens afresh but keeps duration and the clock, so time
    // advances once per frame.
    s.pass = rt.pass;
    s.build = Duration{0};
    s.segs.clear();
    s.nlabels = 0;
    cue(rt, s, o);
  }
  return Timeline(n->c, &s);
}

base::Duration Timeline::place(const Placement* p, size_t n) const {
  if (n > 1) fail("ui: a Timeline placement takes at most one Placement");
  Placement pl = n == 1 ? p[0] : Placement{};
  base::Duration at{0};
  switch (pl.kind) {
    case placeWith:
      at = st_->prevStart + pl.at;
      break;
    case placeAt:
      at = pl.at;
      break;
    case placeLabel: {
      // Searches backwards through this build's labels, so the latest of equal names wins and a
      // label must be declared before its use.
      size_t i = st_->nlabels;
      while (i > 0 && st_->labels[i - 1].name != pl.label) i--;
      if (i == 0) fail("ui: a Timeline has no label " + std::string(pl.label));
      at = st_->labels[i - 1].at + pl.at;
      break;
    }
    default:
      at = st_->prevEnd + pl.at;
  }
  // A negative offset cannot place anything before the start.
  return std::max(at, base::Duration{0});
}

float Timeline::tween(const ui::Tween& tw, const Placement* p, size_t n) {
  checkFinite(tw.From, "tween");
  checkFinite(tw.To, "tween");
  if (tw.Duration.count() < 0) fail("ui: animation durations must not be negative");
  if (!st_) return tw.From;
  timelineState& s = *st_;
  base::Duration start = place(p, n);
  s.segs.push_back(tweenSeg{start, tw.Duration, tw.From, tw.To, tw.Ease});
  base::Duration end = start + tw.Duration;
  // If the finished play was 200 long and this tween ends at 300, the timeline moves again to play
  // the rest.
  if (end > s.build) {
    s.build = end;
    if (s.done && !s.over && !s.reverse && !s.holding && s.duration < end) {
      s.moving = true;
      c_->rt->animating = true;
    }
  }
  s.prevStart = start;
  s.prevEnd = end;
  if (s.over) return s.atStart ? tw.From : tw.To;
  // A tween without length is a step at its start, which also avoids dividing by zero below.
  if (tw.Duration.count() <= 0) return s.t < start ? tw.From : tw.To;
  if (s.t <= start) return tw.From;
  if (s.t >= end) return tw.To;
  Easing ease = tw.Ease ? tw.Ease : Easing(EaseOut);
  return tw.From + (tw.To - tw.From) * ease(fraction(s.t - start, tw.Duration));
}

// Leaves prevStart and prevEnd alone, so a tween after a label still follows the previous tween.
void Timeline::label(std::string_view name, const Placement* p, size_t n) {
  if (!st_) return;
  base::Duration at = place(p, n);
  // Entries past the count keep their text storage for the next build.
  if (st_->nlabels == st_->labels.size()) st_->labels.emplace_back();
  timelineLabel& l = st_->labels[st_->nlabels++];
  l.name.assign(name);
  l.at = at;
}

base::Duration Timeline::Duration() const { return st_ ? playLength(*st_) : base::Duration{0}; }

base::Duration Timeline::Time() const {
  if (!st_) return base::Duration{0};
  if (st_->over) return st_->atStart ? base::Duration{0} : playLength(*st_);
  return std::min(st_->t, playLength(*st_));
}

float Timeline::Progress() const {
  if (!st_) return 0;
  const timelineState& s = *st_;
  base::Duration len = playLength(s);
  if (s.over) return s.atStart ? 0 : 1;
  if (len.count() > 0) return std::clamp(fraction(s.t, len), 0.0f, 1.0f);
  if (!s.done) return 0;
  return s.atStart ? 0 : 1;
}

bool Timeline::Settled() const {
  // Compares with the tweens declared so far, so the answer is complete only after the last of
  // them.
  return st_ && st_->done && (st_->over || st_->reverse || st_->duration >= st_->build);
}

bool Timeline::Arrived() const { return st_ && st_->rested != 0 && st_->rested == c_->rt->frame; }

}  // namespace vexa::ui
