// Deciding frames: holding them while the window is hidden, pacing them to the display,
// choosing between a repaint frame and a full frame, deciding what follows a frame, the
// wake-up and repaint times, and closing.

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/log.h"
#include "vexa/ui/animstate.h"
#include "vexa/ui/contentpaint.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/focus_binding.h"
#include "vexa/ui/framestats.h"
#include "vexa/ui/handle.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/textparts.h"
#include "vexa/ui/webview.h"

namespace vexa::ui {

namespace {

using std::chrono::nanoseconds;

constexpr base::MonoTime none{};
constexpr auto earlyRepaint = std::chrono::milliseconds(1);

}  // namespace

std::unique_ptr<engine> newRuntime(engine::View view, ui::host* h) {
  auto rt = std::make_unique<engine>(std::move(view), h);
  rt->stats = newFrameStats();
  // The passes of the engine that the frame loop runs in its order.
  engine* e = rt.get();
  installPainter(*e);
  // The window keeps the text system it was made with, as its measurer and frame brackets do.
  paintOf(*e).text = &sharedTextRaster();
  installContentPaint(*e);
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
  // The developer tools take their keys and pointer events first, while the window allows them.
  installInspector(*rt);
  useTextFields(*rt);
  // Fields and selectable text have their edit menu without any builder of the program's.
  installMenus(*rt);
  rt->hooks.applyPoses = [e] { repose(*e); };
  rt->hooks.repaintParts = [e] { return repaintParts(*e) ? paintOf(*e).parts.ran : -1; };
  motionOf(*rt).onRepaint = [e] { e->repainting = e->repaintFull = e->untracked = true; };
  rt->hooks.replayHeld = [e](bool drop) {
    if (drop) {
      e->behind.clear();
    } else {
      e->replayBehind(false);
    }
  };
  // Drags, drops and accessibility.
  rt->hooks.forgetDragElement = [e] { e->forgetDragElement(); };
  rt->hooks.dragScroll = [e] { e->dragScroll(); };
  rt->hooks.dataTargetMoved = [e] { return e->dataTargetMoved(); };
  rt->hooks.syncDropFormats = [e] { e->syncDropFormats(); };
  rt->hooks.accessTree = [e] { return e->accessTree(); };
  rt->hooks.nativeDragSource = [e] { return e->nativeDragSource(); };
  rt->hooks.dropDrags = [e] { return e->dropDrags(); };
  // What drags, drops and accessibility ask of the window, through the host.
  windowAbilities& ab = rt->abilities;
  ab.startDataDrag = [e](transfer::Data d, std::any local, transfer::DragOptions o, float x, float y) {
    return e->host->startDataDrag(std::move(d), std::move(local), std::move(o), x, y);
  };
  ab.cancelDataDrag = [e] { e->host->cancelDataDrag(); };
  ab.setDropFormats = [e](const std::vector<transfer::Format>& f) { e->host->setDropFormats(f); };
  ab.updateAccessibility = [e](const platform::AccessTree& t) { e->host->updateAccessibility(t); };
  ab.platformWebView = [e](vexa::surface::WebView* v) { return e->host->platformWebView(v); };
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
  bool same = !inFrame && c.root && sz.w == painted[0] && sz.h == painted[1] && sz.scale == painted[2] &&
              textSys->Generation() == gen;
  if (redraw && same) {
    takeParts();
    repaintFrame(sz.w, sz.h, sz.scale);
  } else if (same && onlyParts()) {
    // Output drawn by the frame that asked for it leaves nothing to do.
    if (takeParts()) repaintFrame(sz.w, sz.h, sz.scale);
  } else {
    runFrame();
  }
}

void engine::askPart(uint64_t id, std::function<bool()> pending) {
  std::lock_guard lock(wakeMu);
  for (const auto& p : partsAsked) {
    if (p.first == id) return;
  }
  partsAsked.emplace_back(id, std::move(pending));
}

bool engine::onlyParts() {
  if (wholeAsked || animating || input || pressed || !keys.empty() || !retried.empty() || !behind.empty() ||
      zoomChanged) {
    return false;
  }
  std::lock_guard lock(wakeMu);
  return !partsAsked.empty();
}

bool engine::takeParts() {
  std::vector<std::pair<uint64_t, std::function<bool()>>> asked;
  {
    std::lock_guard lock(wakeMu);
    asked.swap(partsAsked);
  }
  partsNow.clear();
  for (auto& [id, pending] : asked) {
    if (!pending || pending()) partsNow.push_back(id);
  }
  return !partsNow.empty();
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
    // A rate so low that the count would not fit an int is held at the largest count.
    const float q = hz / fps + 0.05f;
    every = q >= static_cast<float>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : static_cast<int>(q);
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
