#include "vexa/internal/linux/pacing.h"

namespace vexa::gtkb {

base::Duration refreshInterval(double rate) {
  int fps = rate <= 0 ? 60 : static_cast<int>(rate);
  if (fps < 30) fps = 30;
  return std::chrono::duration_cast<base::Duration>(std::chrono::nanoseconds(1000000000LL / fps));
}

pacer::pacer(pacerHost& h, const base::Clock& clock)
    : h_(h), clock_(clock), alive_(std::make_shared<pacer*>(this)) {}

pacer::~pacer() = default;

void pacer::startLink() {
  link_running_ = true;
  due_ = true;
  h_.startLink();
}

void pacer::request() {
  if (h_.closed()) return;
  auto interval = refreshInterval(h_.refreshRate());
  auto since = clock_.Now() - last_frame_;
  if (h_.hasLink()) {
    if (link_running_) {
      due_ = true;
      return;
    }
    // Asked from outside a frame with nothing presented for a refresh: a visible surface (or
    // one that has not shown its first frame) draws at the next turn of the loop rather than
    // at the next refresh. A frame that asks for another keeps to the refresh.
    bool shownLately = last_present_ && clock_.Now() - *last_present_ < interval;
    if (!framing_ && !shownLately && (h_.visible() || !drawn_)) {
      drawSoon();
      return;
    }
    startLink();
    return;
  }
  if (timing_) return;
  if (since < interval) {
    timing_ = true;
    h_.startTimer(std::chrono::duration_cast<base::Duration>(interval - since));
    return;
  }
  drawSoon();
}

void pacer::drawSoon() {
  if (soon_) return;
  soon_ = true;
  base::MonoTime stamp = last_frame_;
  std::weak_ptr<pacer*> alive = alive_;
  h_.post([alive, stamp] {
    auto p = alive.lock();
    if (!p) return;
    pacer& self = **p;
    self.soon_ = false;
    // A frame drawn since makes this one stale.
    if (self.h_.closed() || self.last_frame_ != stamp) return;
    self.frameNow(false);
  });
}

void pacer::tick() {
  if (due_ || deferred_) {
    due_ = false;
    // A paint for a new size is on its way and draws the frame itself.
    if (!resized_) frameNow(true);
    return;
  }
  link_running_ = false;
  h_.pauseLink();
}

void pacer::timer() {
  timing_ = false;
  frameNow(false);
}

void pacer::paint() {
  if (resized_) frameNow(false);
}

void pacer::frameNow(bool paced) {
  resized_ = false;
  last_frame_ = clock_.Now();
  if (h_.closed()) {
    deferred_ = false;
    return;
  }
  // A paint for a new size may draw inside a frame's present.
  bool outer = framing_;
  framing_ = true;
  bool put_off = h_.frame(paced);
  framing_ = outer;
  deferred_ = paced && put_off;
}

}  // namespace vexa::gtkb
