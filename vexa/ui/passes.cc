// One frame: a full frame (input first, up to three build passes of the view, layout, commit,
// paint, present, pruning and what follows) or a repaint frame (painting the tree of the last
// full frame again without running the view).

#include <algorithm>
#include <cmath>
#include <utility>

#include "vexa/ui/engine.h"
#include "vexa/ui/framestats.h"
#include "vexa/ui/focus_binding.h"
#include "vexa/ui/headless_host.h"

namespace vexa::ui {

namespace {

constexpr int maxPasses = 3;
// Counts the extra paints after the first, so one frame paints the tree at most three times.
constexpr int atlasRetries = 2;
constexpr float inspectorDefault = 420, inspectorMin = 260, contentMin = 160, narrowWindow = 520;

// endFrame however a frame ends.
struct frameEnd {
  engine* rt;
  ~frameEnd() { rt->endFrame(); }
};

Rect zoomed(Rect r, float z) {
  // A zoom of 0 is treated like 1, so an unset zoom does not collapse the rectangle to nothing.
  if (z == 0 || z == 1) return r;
  return Rect{r.X * z, r.Y * z, r.W * z, r.H * z};
}

}  // namespace

float engine::contentWidth(float width) {
  if (!insp.open) return width;
  if (insp.width == 0) insp.width = inspectorDefault;
  float panel;
  if (width < narrowWindow) {
    panel = width / 2;
  } else {
    panel = insp.width;
    // The window is at least 520 wide here, so width - contentMin is at least 360 and the two
    // bounds cannot conflict. At 540 the default 420 is cut to 380, leaving 160 for the content.
    // The stored insp.width is not changed, so the panel regains its size when the window widens.
    panel = std::min(std::max(panel, inspectorMin), width - contentMin);
  }
  insp.appW = std::max(width - panel, 0.0f);
  return insp.appW;
}

void engine::inspectorLap(int phase) {
  if (!insp.open) return;
  base::MonoTime t = now();
  if (phase < 0) {
    insp.lapAt = t;
    insp.keys.clear();
    return;
  }
  // Each phase is timed from the previous lap, so the calls must come in the order -1, 0, 1, 2.
  insp.times[static_cast<size_t>(phase)] = t - insp.lapAt;
  insp.lapAt = t;
  if (phase == 2) {
    // The history is a ring: once it is full, the newest frame overwrites the oldest.
    insp.history[insp.frames % insp.history.size()] = insp.times;
    insp.frames++;
  }
}

void engine::toggleInspector() {
  if (!insp.enabled) return;
  insp.open = !insp.open;
  insp.picking = false;
  insp.hovered = 0;
  if (!insp.open) {
    // What only the open panel needs goes with it; the choices stay for the next opening.
    std::vector<inspNode>().swap(insp.nodes);
    insp.sel = inspDetails{};
  }
  requestFrame();
}

void engine::paintTree(float width, float height, float scale) {
  paints++;
  if (hooks.paint) {
    hooks.paint(scene, c.root, width, height, scale);
    return;
  }
  // Without a painter the window shows the root's background.
  auto [pw, ph] = pixels(width, height, scale);
  Color bg = c.root ? c.root->bg : Color{};
  scene::Color clear{bg.R, bg.G, bg.B, bg.A};
  scene.Reset(pw, ph, clear);
  scene.Scale = scale;
  scene.Zoom = zoom();
  // The scene reports a background only when it is fully opaque; an alpha of 254 already gives the
  // zero colour.
  scene.Background = bg.A == 255 ? clear : scene::Color{};
}

void engine::runFrame() {
  // A call made from inside a running frame returns at once. The guard object is created after
  // this check, so such a call does not end the outer frame.
  if (inFrame || closed) return;
  inFrame = true;
  frameEnd ending{this};

  frame++;
  input = false;
  wholeAsked = false;
  focusRead = false;
  base::MonoTime t = frameTime();
  if (stats) stats->begin(t, textSys->LayoutsMade());
  inspectorLap(-1);
  zoomChanged = false;
  hostSize sz = size();
  float appW = contentWidth(sz.w);
  c.titleBar = titleBar();
  c.vibrancy = host->vibrancy();
  textSys->BeginFrame();
  gen = textSys->Generation();
  painted = {sz.w, sz.h, sz.scale};
  animating = repainting = repaintFull = untracked = false;
  // Requests for further frames last one frame: whatever still animates has to ask again while
  // this one is built or painted.
  repaintAt = {};
  repaintRate = 0;

  routeKeys();
  keyActs = false;
  glideWheels(t);
  if (hooks.forgetDragElement) hooks.forgetDragElement();
  if (hooks.dragScroll) hooks.dragScroll();
  if (hooks.scrollTextSelection) hooks.scrollTextSelection();
  if (listDrag) listDrag();

  // The nodes of the last frame stay intact while exiting elements are copied from them.
  if (exitsBuilt) {
    std::swap(c.chunks, c.spare);
    // The high-water mark travels with the chunks being set aside: with dirty at 40 and used at
    // 55, 55 goes into spareDirty. The other set brings its own mark back, and filling restarts at
    // 0.
    int lastDirty = std::max(c.dirty, c.used);
    c.dirty = c.spareDirty;
    c.spareDirty = lastDirty;
    c.used = 0;
  }

  auto remeasure = [&] {
    sz = size();
    appW = contentWidth(sz.w);
    c.titleBar = titleBar();
    painted = {sz.w, sz.h, sz.scale};
  };
  int passes = 0;
  for (int p = 0; p < maxPasses; p++) {
    pass = p;
    consumed = false;
    if (zoomChanged) {
      zoomChanged = false;
      remeasure();
    }
    nextRegs.clear();
    kept.clear();
    c.reset(t, appW, sz.h);
    view(publicCtx);
    passes++;
    // The view may have closed the window, so nothing after it runs; the guard still calls
    // endFrame.
    if (closing) return;
    if (hooks.buildToasts) hooks.buildToasts(c);
    if (c.overlay) c.root->add(c.overlay);
    if (insp.open && hooks.buildInspector) hooks.buildInspector(c, appW, sz.w, sz.h);
    if (seams.finalizeInputs) seams.finalizeInputs(true);
    for (state* s : typedInputs) s->typing = false;
    typedInputs.clear();
    runNoticeActions();
    applyFocusRequests();
    runActions();
    if (hooks.prepareSelectable) hooks.prepareSelectable();
    if (hooks.resolveMenu) hooks.resolveMenu();
    endPass();
    if (closing) return;
    // A pass that consumed something or changed the zoom may have made its own tree stale, so the
    // view runs again. After the third pass the last tree is used regardless.
    if (!consumed && !zoomChanged) break;
  }
  passesRun = passes;
  // The tree was built for the old zoom: another frame builds at the new one.
  if (zoomChanged) {
    remeasure();
    host->requestFrame();
  }
  if (stats) {
    stats->setPasses(passes);
    stats->lap(lapBuild, now());
  }
  inspectorLap(0);

  // Layout gets the width left beside the inspector, while commit and paint get the whole window,
  // panel included.
  if (hooks.layout) hooks.layout(c.root, appW, sz.h);
  if (hooks.commit) hooks.commit(c.root, sz.w, sz.h);
  if (hooks.dataTargetMoved && hooks.dataTargetMoved()) animating = true;
  for (auto& f : focusFields) f.second->commitMembers();
  texts.clear();
  if (hooks.syncTexts) hooks.syncTexts();
  if (stats) stats->lap(lapLayout, now());
  inspectorLap(1);
  // The snapshot counts with the paint, so layout times are the app's own.
  if (insp.open && hooks.snapshot) hooks.snapshot(c.root);

  paintTree(sz.w, sz.h, sz.scale);
  // Once room is made the whole tree is painted again. If the text system is still full after the
  // retries, the last scene is presented as it is.
  for (int i = 0; i < atlasRetries && textSys->Full(); i++) {
    textSys->MakeRoom();
    paintTree(sz.w, sz.h, sz.scale);
  }
  if (stats) stats->lap(lapPaint, now());
  host->present(scene);
  if (stats) stats->lap(lapPresent, now());
  if (hooks.placeWebViews) hooks.placeWebViews();
  handKeyboard();
  inspectorLap(2);

  Rect button = zoomed(maxButton, contentZoom);
  // The host is told only when the scaled box differs from the last one sent.
  if (button != maxSent) {
    maxSent = button;
    host->setMaximizeButton(button);
  }
  Rect menuButton = zoomed(appMenuBox, contentZoom);
  if (menuButton != appMenuSent) {
    appMenuSent = menuButton;
    host->setAppMenuButton(menuButton);
  }
  prune();
  if (hooks.syncDropFormats) hooks.syncDropFormats();
  if (hooks.agePictures) hooks.agePictures(frame);
  textSys->EndFrame();
  settleKeys();
  // nextRegs was cleared at the start of each pass, so regs now holds the registrations of the
  // final pass alone.
  std::swap(regs, nextRegs);
  updateTextInput();
  if (hooks.updateCursor) hooks.updateCursor();
  if (access && hooks.accessTree) {
    platform::AccessTree tree = hooks.accessTree();
    float z = contentZoom;
    if (z != 0 && z != 1) {
      for (auto& n : tree.Nodes) n.Bounds = {n.Bounds.X * z, n.Bounds.Y * z, n.Bounds.W * z, n.Bounds.H * z};
    }
    host->updateAccessibility(tree);
  }
  if (auto* windowless = dynamic_cast<headlessHost*>(host)) {
    windowless->announced.insert(windowless->announced.end(), announcements.begin(), announcements.end());
  }
  announcements.clear();

  next();
  // Keys left over need a full frame right away, so the pending redraw and repaint time are
  // dropped in its favour.
  if (!keys.empty() || !retried.empty()) {
    redraw = false;
    repaintDue = {};
    host->requestFrame();
  }
  rehover();
  armTimer();
  if (hooks.showMenu) hooks.showMenu();
  c.finish(exitsBuilt);
  byID.clear();
  if (stats) stats->end(now(), frame, textSys->LayoutsMade(), host->framePath());
}

void engine::repaintFrame(float width, float height, float scale) {
  if (inFrame || closed) return;
  inFrame = true;
  frameEnd ending{this};
  base::MonoTime start = now();
  if (stats) stats->begin(start, textSys->LayoutsMade());
  // Painter::Now reads this field, so draw callbacks see time advance although the view does not
  // run.
  c.now = frameTime();
  textSys->BeginFrame();
  repainting = repaintFull = untracked = false;
  repaintAt = {};
  repaintRate = 0;
  if (hooks.applyPoses) hooks.applyPoses();
  // Negative means the whole tree must be painted, which is also the answer without the hook; 0
  // means no callback ran, and a positive count means their ops were spliced into the kept scene.
  int parts = hooks.repaintParts ? hooks.repaintParts() : -1;
  partsNow.clear();
  if (parts < 0) paintTree(width, height, scale);
  for (int i = 0; i < atlasRetries && textSys->Full(); i++) {
    textSys->MakeRoom();
    paintTree(width, height, scale);
    // Forgets a partial result of 0, because the scene has now been painted anew and must reach
    // present.
    parts = -1;
  }
  if (stats) stats->lap(lapPaint, now());
  // Nothing was drawn again: the screen shows the scene already.
  if (parts == 0) {
    // BeginFrame has already run, so the text frame is closed here before leaving early.
    textSys->EndFrame();
    next();
    return;
  }
  if (insp.open) {
    base::MonoTime t = now();
    // No build or layout took place, so both count as zero and the whole time goes to the paint
    // phase.
    insp.times = {base::Duration{}, base::Duration{}, t - start};
    insp.history[insp.frames % insp.history.size()] = insp.times;
    insp.frames++;
    insp.lapAt = t;
  }
  host->present(scene);
  if (stats) stats->lap(lapPresent, now());
  textSys->EndFrame();
  next();
  if (stats) stats->end(now(), frame, textSys->LayoutsMade(), host->framePath());
}

}  // namespace vexa::ui
