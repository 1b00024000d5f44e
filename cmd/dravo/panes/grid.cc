// The work area's cell grid for the daemon, and the hold on pane resizes while things move.

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/panes/terms.h"
#include "vexa/modules.h"
#include "vexa/ui/context.h"
#include "vexa/ui/painter.h"
#include "vexa/window.h"

namespace dravo::app {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// The tail a release leaves, so that the last frame of a motion settles first.
constexpr base::Duration releaseTail = 40ms;

}  // namespace

// --- The cell and the grid -----------------------------------------------------------------

float wholePixels(float v, float scale) {
  // The twentieth of a pixel taken off before rounding up absorbs small overshoots: at scale 2,
  // 8.02 gives 15.99 and so 16 pixels, while 8.1 gives 16.15 and so 17. The floor of one pixel
  // keeps the result above zero, which reportGrid needs to divide by it.
  return std::max(1.0f, std::ceil(scale * v - 0.05f)) / scale;
}

std::pair<float, float> App::fontCell(float size, float scale) {
  std::string family = termFont().Family;
  if (base::text::TrimSpace(family).empty()) family = "monospace";
  const float sz = size > 0 ? size : 13;
  const int weight = static_cast<int>(std::clamp<int64_t>(set.FontWeight < 1 ? 400 : set.FontWeight, 100, 900));
  const float line = set.LineHeight > 0 ? set.LineHeight : 1;
  const float sc = scale > 0 ? scale : 1;
  // Only the last measure is kept, and it is compared after the defaults are filled in, so a size
  // of 0 and a size of 13 share it.
  if (cell.w > 0 && cell.family == family && cell.size == sz && cell.weight == weight && cell.line == line &&
      cell.scale == sc) {
    return {cell.w, cell.h};
  }
  ui::Font f;
  f.Family = family;
  f.Size = sz;
  f.Weight = weight;
  std::string ascii;
  for (char ch = ' '; ch <= '~'; ++ch) ascii.push_back(ch);
  float advance = 0;
  // The widest printable ASCII glyph sets the cell's width, so a font that isn't monospaced still
  // fits its cells.
  for (const ui::Glyph& g : ui::Shape(ascii, f)) advance = std::max(advance, g.Advance);
  const ui::FontMetrics m = f.Metrics();
  cell = cellSize{wholePixels(advance, sc), wholePixels(line * (m.Ascent + m.Descent + m.LineGap), sc), family, sz,
                  weight, line, sc};
  return {cell.w, cell.h};
}

float App::displayScale() {
  if (paintScale > 0) return paintScale;
  // Zero means not looked up yet. The 1 stored first stays when there is no window or no display
  // with a usable factor.
  if (screenScale == 0) {
    screenScale = 1;
    std::optional<vexa::Rectangle> at;
    if (win && winOpen) at = win->Bounds();
    bool first = true;
    // Without a window there is no application to ask for its displays either.
    for (const auto& d : win ? vexa::Screen().Displays() : std::vector<vexa::platform::Display>{}) {
      const bool holds = at && at->X >= d.Bounds.X && at->X < d.Bounds.X + d.Bounds.Width && at->Y >= d.Bounds.Y &&
                         at->Y < d.Bounds.Y + d.Bounds.Height;
      // The first display is the fallback and the one holding the window's top left corner
      // overrides it. The bounds are half open, so a corner on a shared edge belongs to one
      // display only.
      if ((first || holds) && d.ScaleFactor > 0) screenScale = static_cast<float>(d.ScaleFactor);
      first = false;
    }
  }
  return screenScale;
}

void App::reportGrid(ui::Context& c, const hostPtr& h, ui::Rect at) {
  if (at.W <= 0 || at.H <= 0 || !h) return;
  float zoom = c.Zoom();
  if (!(zoom > 0)) zoom = 1;
  const auto [w, hh] = fontCell(set.FontSize * zoom, displayScale());
  // The cast drops a partly visible cell: 700 points over 17 are 41 rows.
  const int cols = static_cast<int>(at.W / w), rows = static_cast<int>(at.H / hh);
  gridSeen = {cols, rows};
  // Compared with the grid last sent, not the one last seen, so a grid that sendGrid has cleared
  // after a failure goes out again.
  if (gridSeen != grid && h->cl) sendGrid(h, cols, rows);
}

void App::sendGrid(const hostPtr& h, int cols, int rows) {
  std::pair<int, int> g{cols, rows};
  if (g == std::pair<int, int>{0, 0}) g = gridSeen;
  if (g == std::pair<int, int>{0, 0} || !h || !h->cl) return;
  // Recorded before the answer arrives, or each frame until then would send the same grid again.
  grid = g;
  client::GridParams p;
  p.Cols = g.first;
  p.Rows = g.second;
  std::weak_ptr<App> weak = weak_from_this();
  reportOn(h, "grid", "grid", paramsOf(p), [weak, g](base::Status st) {
    // A failed send is sent again by the next frame's report.
    if (st) return;
    auto self = weak.lock();
    // Cleared only if no newer grid has been sent meanwhile, whose record must stay.
    if (self && self->grid == g) self->grid = {0, 0};
  });
}

// --- The resize hold -----------------------------------------------------------------------

void leaseHold::armLocked(base::Duration d) {
  // The caller holds mu_. One timer serves all holds and is reset rather than added to.
  if (timer_) {
    timer_.Reset(d);
    return;
  }
  std::weak_ptr<leaseHold> weak = weak_from_this();
  timer_ = sched_.After(d, [weak] {
    if (auto self = weak.lock()) self->flush();
  });
}

void leaseHold::hold(base::Duration d) {
  std::lock_guard lock(mu_);
  const base::MonoTime t = base::TimeAfter(clock_.Now(), d);
  // A hold only ever extends the end; release is what brings it nearer.
  if (t < until_) return;
  until_ = t;
  armLocked(d);
}

void leaseHold::release() {
  std::lock_guard lock(mu_);
  until_ = base::TimeAfter(clock_.Now(), releaseTail);
  armLocked(releaseTail);
}

// True means the size is kept for flush and the caller must not send it. A later size for the same
// gate replaces the earlier one.
bool leaseHold::held(const std::weak_ptr<gated>& gate, leaseSize size) {
  if (gate.expired()) return false;
  std::lock_guard lock(mu_);
  if (clock_.Now() >= until_) return false;
  pending_[gate] = size;
  return true;
}

void leaseHold::flush() {
  std::map<std::weak_ptr<gated>, leaseSize, std::owner_less<>> taken;
  {
    std::lock_guard lock(mu_);
    const base::MonoTime now = clock_.Now();
    // The end may have moved since the timer was armed, so the rest is waited out and the sizes
    // stay pending.
    if (now < until_) {
      armLocked(until_ - now);
      return;
    }
    taken.swap(pending_);
  }
  // Sent outside the lock: a stream's send may wait on its connection.
  for (const auto& [weak, size] : taken) {
    auto g = weak.lock();
    if (!g) continue;
    if (auto s = g->stream()) (void)s->ResizePixels(size[0], size[1], size[2], size[3]);
  }
}

base::MonoTime leaseHold::until() const {
  std::lock_guard lock(mu_);
  return until_;
}

void App::holdLeases(base::Duration d) { leases_->hold(d); }
void App::releaseLeases() { leases_->release(); }

// --- The motion record ---------------------------------------------------------------------

void App::watchPanes(const std::string& view, const std::string& layout) {
  // Must come before the move below overwrites the set.
  if (motion.last) motion.spare(*motion.last);
  if (view == motion.view) {
    // Moved, not copied: this frame's set is filled afresh.
    motion.last = std::move(motion.now);
    // Longer than the tile animation, so the panes resize once they have landed.
    if (layout != motion.layout) holdLeases(motionLayoutDur + releaseTail);
  } else {
    motion.last.reset();
    motion.top.clear();
    motion.tiles.clear();
    motion.moved = false;
  }
  motion.spare(motion.now);
  motion.spare(motion.placed);
  motion.spareAllWidths();
  // Stored last, since the comparisons above need the previous frame's view and layout.
  motion.view = view;
  motion.layout = layout;
  motion.dragging.clear();
}

}  // namespace dravo::app
