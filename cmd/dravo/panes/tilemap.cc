// The tile map: the selected session's panes as small tiles on the mascot's screen, the
// focused one outlined brighter and the waiting ones lit; a pane that starts waiting blinks
// once, in steps of the frame clock.

#include <algorithm>
#include <map>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/sidebar/usage.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"

namespace dravo::app {

namespace ui = vexa::ui;

namespace {

// Where the mascot's empty screen lies in its 512 square, and one unit of its drawing.
constexpr float unitShare = 3.5f / 512;
constexpr float screenX = 151.0f / 512, screenY = 200.0f / 512;
constexpr float screenW = 210.0f / 512, screenH = 154.0f / 512;
// A blink: dark, lit, dark, then lit for good.
constexpr int blinkSteps = 3;

}  // namespace

std::vector<roduzTile> roduzTiles(const proto::Session& s) {
  std::map<std::string, frac> at;
  // A zoomed id that no pane of the session has is ignored, and the layout is used as if nothing
  // were zoomed.
  if (!s.Zoomed.empty() && s.PaneByID(s.Zoomed) != nullptr) {
    at[s.Zoomed] = frac{0, 0, 1, 1};
  } else if (s.Layout) {
    std::map<std::string, frac> from;
    std::vector<fracSplit> splits;
    layoutFracs(s.Layout, frac{0, 0, 1, 1}, "", nullptr, at, from, splits);
  } else {
    const double n = static_cast<double>(s.Panes.size());
    // Without a layout the panes become equal columns: of four, the third starts at 0.5 and is
    // 0.25 wide. With no panes the loop never runs, so the division by n is not reached.
    for (size_t i = 0; i < s.Panes.size(); i++) at[s.Panes[i].ID] = frac{static_cast<double>(i) / n, 0, 1 / n, 1};
  }
  std::vector<roduzTile> out;
  for (const proto::Pane& p : s.Panes) {
    auto it = at.find(p.ID);
    // Panes without a place are left out, which is how a zoomed pane hides the others.
    if (it == at.end()) continue;
    out.push_back(roduzTile{it->second, p.ID == s.Focus, p.Status == proto::kWaiting, p.ID});
  }
  return out;
}

// The first call only records who waits, so panes already waiting then do not blink. If several
// start at once, the last in tile order blinks.
void roduzNotice(roduzState& st, const std::vector<roduzTile>& tiles, base::MonoTime now, bool still) {
  std::set<std::string> waiting;
  for (const roduzTile& t : tiles) {
    if (!t.needs) continue;
    waiting.insert(t.paneID);
    if (st.seen && !still && !st.waiting.contains(t.paneID)) {
      st.blinkAt = now;
      st.blinkID = t.paneID;
    }
  }
  st.seen = true;
  st.waiting = std::move(waiting);
}

int roduzStep(base::Duration since) {
  if (since < base::Duration::zero()) return 0;
  // The minimum is taken before the cast, so a long time since the blink cannot overflow the int.
  return static_cast<int>(std::min<int64_t>(since / roduzStepDur, blinkSteps));
}

bool roduzLit(const roduzTile& t, const roduzState& st, base::MonoTime now, std::optional<base::Duration>* next) {
  if (next != nullptr) next->reset();
  if (!t.needs) return false;
  if (t.paneID != st.blinkID || st.blinkID.empty()) return true;
  const base::Duration since = now - st.blinkAt;
  const int step = roduzStep(since);
  if (step >= blinkSteps) return true;
  // The time left in this step: 1.25 steps in, the step is 1, the tile is lit and the next change
  // is 0.75 steps away.
  if (next != nullptr) *next = roduzStepDur * (step + 1) - since;
  return step % 2 == 1;
}

ui::Element App::roduz(ui::Context& c, const palette& pal, const std::string& key, float size,
                       const proto::Session* s) {
  c.Key(key);
  ui::Element box = ui::Box(c).Size(size, size).Shrink(0);
  if (s == nullptr) {
    box.Children([&] { ui::Icon(c, roduzFull()).Size(size, size); });
    return box;
  }
  box.Label(s->Name);
  std::vector<roduzTile> tiles = roduzTiles(*s);
  roduzNotice(roduzS, tiles, c.Now(), c.Instant() || c.Preferences().ReduceMotion);
  const ui::Color lit = pal.attention, fill = roduzTileFill(), edge = roduzTileEdge(), focusEdge = roduzFocusEdge();
  // Painting happens after this function returns, so the tiles and the blink state are captured by
  // value and the session pointer is not.
  box.Draw([tiles = std::move(tiles), st = roduzS, lit, fill, edge, focusEdge](ui::Painter& p, ui::Rect r) {
    p.Image(roduzBody(), r, ui::FillBox);
    const float u = r.W * unitShare;
    const float gap = std::max(3 * u, 1.0f), radius = std::max(4 * u, 1.0f), e = std::max(1.6f * u, 0.75f);
    const float ox = r.X + screenX * r.W, oy = r.Y + screenY * r.H;
    // The area is one gap too large and each tile gives one gap back. Two halves are then (W -
    // gap) / 2 wide each, with one gap between them, and the second ends at the screen's edge.
    const float sx = screenW * r.W + gap, sy = screenH * r.H + gap;
    for (const roduzTile& t : tiles) {
      const ui::Rect tr{ox + sx * static_cast<float>(t.r.x), oy + sy * static_cast<float>(t.r.y),
                        sx * static_cast<float>(t.r.w) - gap, sy * static_cast<float>(t.r.h) - gap};
      if (tr.W <= 0 || tr.H <= 0) continue;
      std::optional<base::Duration> next;
      if (roduzLit(t, st, p.Now(), &next)) {
        p.Fill(tr, lit, radius);
      } else {
        p.Fill(tr, fill, radius);
        if (t.focus) {
          p.Stroke(tr, focusEdge, radius, 1.25f * e);
        } else {
          p.Stroke(tr, edge, radius, e);
        }
      }
      // Only a tile in mid-blink sets next, so a settled map asks for no more frames.
      if (next) p.After(*next);
    }
  });
  return box;
}

}  // namespace dravo::app
