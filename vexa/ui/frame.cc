// Deciding frames: holding them while the window is hidden, pacing them to the display,
// choosing between a repaint frame and a full frame, deciding what follows a frame, the
// wake-up and repaint times, and closing.

#include <atomic>
#include <chrono>
#include <cmath>

#include "base/log.h"
#include "vexa/ui/animstate.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/focus_binding.h"
#include "vexa/ui/handle.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/webview.h"

namespace vexa::ui {

namespace {

using std::chrono::nanoseconds;

constexpr base::MonoTime none{};
constexpr auto earlyRepaint = std::chrono::milliseconds(1);

std::atomic<int64_t> statsThreshold{0};

}  // namespace

void setFrameStats(base::Duration threshold) { statsThreshold.store(threshold.count()); }

base::Duration frameStatsThreshold() { return base::Duration(statsThreshold.load()); }

void frameStats::begin(base::MonoTime t, uint64_t frame, bool repaint) {
  start_ = last_ = t;
  frame_ = frame;
  repaint_ = repaint;
  passes_ = 0;
  for (auto& l : laps_) l = {};
}

void frameStats::lap(int phase, base::MonoTime t) {
  if (phase < 0 || phase > 2) return;
  laps_[phase] = t - last_;
  last_ = t;
}

bool frameStats::end(base::MonoTime t) {
  base::Duration took = t - start_;
  if (threshold_.count() <= 0 || took < threshold_) return false;
  if (repaint_) {
    base::Logf("ui: repaint of frame %d took %s", frame_, base::FormatDuration(took));
  } else {
    base::Logf("ui: frame %d took %s (build %s in %d passes, layout %s, paint %s)", frame_,
               base::FormatDuration(took), base::FormatDuration(laps_[0]), passes_,
               base::FormatDuration(laps_[1]), base::FormatDuration(laps_[2]));
  }
  return true;
}

std::unique_ptr<engine> newRuntime(engine::View view, ui::host* h) {
  auto rt = std::make_unique<engine>(std::move(view), h);
  if (base::Duration t = frameStatsThreshold(); t.count() > 0) rt->stats = std::make_unique<frameStats>(t);
  // The passes of the engine that the frame loop runs in its order.
  engine* e = rt.get();
  installPainter(*e);
  rt->hooks.paint = [e](scene::Scene& s, node* root, float w, float h, float scale) {
    paintFrame(*e, s, root, w, h, scale);
  };
  rt->hooks.placeWebViews = [e] { placeWebViews(*e); };
  rt->hooks.agePictures = [e](uint64_t frame) { paintOf(*e).svgs.agePictures(frame); };
  rt->hooks.tabOutOfWebView = [e](vexa::surface::WebView* v, bool back) { webViewTabOut(*e, v, back); };
  paintOf(*e).links.placeWebViews = [e](const std::vector<placedWebView>& views) { e->host->placeWebViews(views); };
  rt->hooks.layout = [e](node* root, float w, float h) { e->layoutTree(root, w, h); };
  rt->hooks.commit = [e](node* root, float w, float h) { e->commit(root, w, h); };
  rt->hooks.updateCursor = [e] { e->updateCursor(); };
  // Animations: layout transitions, matches and poses; poses in motion go on in repaint frames.
  useAnimations(*rt);
  rt->hooks.applyPoses = [e] { repose(*e); };
  motionOf(*rt).onRepaint = [e] { e->repainting = e->repaintFull = e->untracked = true; };
  rt->hooks.replayHeld = [e](bool drop) {
    if (drop) {
      e->behind.clear();
    } else {
      e->replayBehind(false);
    }
  };
  rt->hooks.nativeDragSource = [e]() -> uint64_t { return e->drag && e->drag->native ? e->drag->src : 0; };
  rt->hooks.dropDrags = [e] {
    bool native = e->drag && e->drag->native;
    e->drag.reset();
    e->incoming.reset();
    return native;
  };
  return rt;
}

base::MonoTime engine::frameTime() {
  if (frameAt != none) return std::exchange(frameAt, none);
  return now();
}

void engine::surfaceFrame() {
  if (holdFrame() || paceSkips()) return;
  base::MonoTime t = now();
  float hz = host->refreshRate();
  base::MonoTime due = std::exchange(pacedNext, none);
  pacedAt = t;
  // A callback close to the due time keeps the pacing grid from drifting.
  if (due != none) {
    nanoseconds late = t - due;
    if (late > -nanoseconds(earlyRepaint) && std::chrono::duration<double>(late).count() * hz < 1) pacedAt = due;
  }
  hostSize sz = size();
  if (redraw && !inFrame && c.root && sz.w == painted[0] && sz.h == painted[1] && sz.scale == painted[2] &&
      textSys->Generation() == gen) {
    repaintFrame(sz.w, sz.h, sz.scale);
  } else {
    runFrame();
  }
}

bool engine::holdFrame() {
  if (input || inFrame || !host->occluded()) return false;
  redraw = false;
  held = true;
  repaintDue = none;
  frameAt = none;
  host->repaintTimer(none);
  return true;
}

bool engine::paceSkips() {
  float hz = host->refreshRate();
  if (!redraw || paceEvery <= 1 || hz <= 0 || pacedAt == none) return false;
  auto limit = static_cast<int64_t>((static_cast<float>(paceEvery) - 0.5f) * 1e9f / hz);
  if ((now() - pacedAt).count() >= limit) return false;
  frameAt = none;
  if (host->framesAtOnce()) {
    base::MonoTime due = pacedAt + nanoseconds(static_cast<int64_t>(paceEvery * 1e9 / static_cast<double>(hz)));
    repaintDue = pacedNext = due;
    host->repaintTimer(due);
  } else {
    host->requestFrame();
  }
  return true;
}

void engine::pace(float fps) {
  float hz = host->refreshRate();
  int every = 1;
  float rate = 0;
  if (fps > 0 && hz > 0) {
    every = static_cast<int>(hz / fps + 0.05f);
    if (every < 2) every = 1;
    else rate = hz / static_cast<float>(every);
  }
  paceEvery = every;
  if (rate != paceRate) {
    paceRate = rate;
    host->setFrameRate(rate);
  }
}

void engine::next() {
  redraw = false;
  repaintDue = none;
  held = false;
  bool more = animating || repainting || repaintAt != none;
  if (more && host->occluded()) {
    held = true;
  } else if (animating) {
    pace(0);
    host->requestFrame();
  } else if (repainting) {
    redraw = true;
    pace(repaintFull ? 0 : repaintRate);
    host->requestFrame();
  } else if (repaintAt != none) {
    pace(0);
    redraw = true;
    repaintDue = repaintAt;
  } else {
    pace(0);
  }
  host->repaintTimer(repaintDue);
}

void engine::repaintNow() {
  if (repaintDue == none || now() < repaintDue - earlyRepaint) return;
  repaintDue = none;
  host->requestFrame();
}

void engine::scheduleAt(base::MonoTime t) {
  std::lock_guard lock(wakeMu);
  if (wakeAt == none || wakeAt > t) wakeAt = t;
}

void engine::armTimer() {
  base::MonoTime t;
  {
    std::lock_guard lock(wakeMu);
    t = std::exchange(wakeAt, none);
  }
  host->afterTimer(t);
}

void engine::close() {
  if (inFrame) {
    closing = true;
    return;
  }
  if (closed) return;
  closed = true;
  closing = false;
  focusFields.clear();
  for (auto& r : refs) {
    r->closed = true;
    r->requested = false;
  }
  refs.clear();
  parts.clear();
  typedInputs.clear();
  notices.clear();
  afterInputs.clear();
  inputs.clear();
  actions.clear();
  // Old Element values and the Context become inert; Services of other threads stop.
  arena->rt = nullptr;
  {
    std::lock_guard lock(self->mu);
    self->rt = nullptr;
  }
  textInputClosed = true;
  if (hooks.dropDrags && hooks.dropDrags()) host->cancelDataDrag();
  if (hooks.releaseTextInput) states.forEach([this](uint64_t, state*& st) { hooks.releaseTextInput(st); });
  host->afterTimer(none);
  host->repaintTimer(none);
}

void engine::endFrame() {
  inFrame = false;
  if (closing) close();
  if (hooks.replayHeld) hooks.replayHeld(closed);
}

}  // namespace vexa::ui
