// An arranged session on screen: the panes still in the tree as tiles, every pane with a
// rectangle at that rectangle, floating panes raised with their resize handles and cascaded
// when they lie outside the box, their drags, and the snap preview while one is moved.

#include <algorithm>
#include <cmath>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/look/design.h"
#include "internal/layout/snap.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace layout = kelvo::layout;

namespace {

// The pointer shapes of the resize handles.
constexpr ui::Cursor sideways = 4, upDown = 5, slashDown = 6, slashUp = 7;
// A cascade step, and the room a step must leave before the cascade starts again.
constexpr float cascadeStep = 24, cascadeRoom = 96;
// In pixels: a pane that ends 0.3 px past the edge through fractional cell sizes still counts as
// inside, and is not cascaded.
constexpr float fitSlack = 0.5f;
// Floating panes that do not reach the box's right or bottom edge give up this much there.
constexpr float floatGap = 8;

// The bounds are empty until the box has been laid out once, and pixel positions mean nothing
// before that.
bool measured(ui::Rect b) { return b.W > 0 && b.H > 0; }

}  // namespace

// --- Pure pieces ---------------------------------------------------------------------------

std::pair<float, float> cellPixels(const proto::Rect& box, ui::Rect bounds) {
  // The size of one cell in pixels: a box 100 cells wide on 1000 px gives 10. An empty box counts
  // as one cell, which avoids a division by zero.
  return {bounds.W / static_cast<float>(std::max(box.W, 1)), bounds.H / static_cast<float>(std::max(box.H, 1))};
}

// The way back from pixelRect, rounded to whole cells. With 100 cells on 1000 px, an x of 247
// becomes 24.7 and so cell 25, counted from box.X. Width and height never fall below one cell,
// however small the pixel rectangle; a point passed with no size comes back as one cell.
proto::Rect cellRect(const proto::Rect& box, ui::Rect bounds, ui::Rect r) {
  const double sx = (box.W <= 0 ? 1.0 : box.W) / (bounds.W < 1 ? 1.0 : bounds.W);
  const double sy = (box.H <= 0 ? 1.0 : box.H) / (bounds.H < 1 ? 1.0 : bounds.H);
  proto::Rect out;
  out.X = box.X + layout::truncToInt(std::round(r.X * sx));
  out.Y = box.Y + layout::truncToInt(std::round(r.Y * sy));
  out.W = std::max(1, layout::truncToInt(std::round(r.W * sx)));
  out.H = std::max(1, layout::truncToInt(std::round(r.H * sy)));
  return out;
}

// The result is relative to the corner of the drawn box, so the box's own origin comes off first.
// With box.X 10 and 10 px to a cell, cell 35 lies at 250 px.
ui::Rect pixelRect(const proto::Rect& box, ui::Rect bounds, const proto::Rect& r) {
  const auto [pxw, pxh] = cellPixels(box, bounds);
  return {pxw * static_cast<float>(r.X - box.X), pxh * static_cast<float>(r.Y - box.Y),
          pxw * static_cast<float>(r.W), pxh * static_cast<float>(r.H)};
}

// Works from the rectangle at the start of the drag plus the whole distance since, not from the
// last frame's result, so rounding and the minimum size do not build up during a drag.
ui::Rect floatDrag::rect(const proto::Rect& box, ui::Rect bounds) const {
  const ui::Rect r0 = pixelRect(box, bounds, start);
  // No edges means a move. The size stays, and the pane may leave the box while it is dragged;
  // dragFloat brings it back on release.
  if (edges == 0) return {r0.X + dx, r0.Y + dy, r0.W, r0.H};
  const auto [pxw, pxh] = cellPixels(box, bounds);
  const float minW = floatMinW * pxw, minH = floatMinH * pxh;
  ui::Rect r = r0;
  if (edges & edgeLeft) {
    // Dragging the left edge must leave the right one in place, so x follows from the width after
    // the minimum is applied. A pane at 0, 300 px wide with a minimum of 100, dragged by 280 ends
    // 100 wide at x 200 instead of being pushed along.
    r.W = std::max(r0.W - dx, minW);
    r.X = r0.X + r0.W - r.W;
  }
  if (edges & edgeRight) r.W = std::max(r.W + dx, minW);
  if (edges & edgeTop) {
    r.H = std::max(r0.H - dy, minH);
    r.Y = r0.Y + r0.H - r.H;
  }
  if (edges & edgeBottom) r.H = std::max(r.H + dy, minH);
  return r;
}

std::map<std::string, proto::Rect> cascadeRects(const proto::Arrange& a, const std::vector<std::string>& floating,
                                                ui::Rect bounds) {
  std::map<std::string, proto::Rect> out;
  // Without measured bounds nothing can be said to lie outside, so the stored rectangles stand.
  if (!measured(bounds)) return out;
  int step = 0;
  for (const auto& id : floating) {
    auto it = a.Rects.find(id);
    if (it == a.Rects.end()) continue;
    const ui::Rect r = pixelRect(a.Box, bounds, it->second);
    // A pane that fits keeps its stored rectangle and uses up no step; only the panes that stick
    // out are counted.
    if (r.X >= -fitSlack && r.Y >= -fitSlack && r.X + r.W <= bounds.W + fitSlack &&
        r.Y + r.H <= bounds.H + fitSlack) {
      continue;
    }
    // Each step must leave 96 px beyond its offset. In a box 200 px wide, step 4 needs 192 and is
    // taken, step 5 would need 216, so the cascade starts again at the corner.
    const float room = cascadeRoom + cascadeStep * static_cast<float>(step);
    if (bounds.W < room || bounds.H < room) step = 0;
    const float off = cascadeStep * static_cast<float>(step);
    // The size is cut to what is left beyond the offset, so a pane larger than the box still ends
    // at its edge. The result goes back to cells because arrangedPane expects them.
    out[id] = cellRect(a.Box, bounds, {off, off, std::min(r.W, bounds.W - off), std::min(r.H, bounds.H - off)});
    ++step;
  }
  return out;
}

std::optional<proto::Rect> snapped(const proto::Session& s, const proto::ArrangeParams& p) {
  // Only a move carries a pointer position in At. A resize leaves it unset, so it never snaps.
  if (!p.At || !s.Arrange) return std::nullopt;
  const proto::Rect& b = s.Arrange->Box;
  const layout::Rect region{b.X, b.Y, b.W, b.H};
  // The pointer's cell picks the zone, not the pane's rectangle. The preview and the release both
  // come through here, so the pane lands where the preview showed it.
  const layout::Snap zone = layout::SnapZoneAt(region, p.At->X, p.At->Y);
  if (zone == layout::kSnapNone) return std::nullopt;
  const layout::Rect r = layout::SnapBounds(region, zone);
  return proto::Rect{r.X, r.Y, r.W, r.H};
}

// --- Drawing -------------------------------------------------------------------------------

bool App::isFloating(const std::string& pane) const {
  // Answers from what arranged last recorded for the pane; a pane it has not seen counts as not
  // floating.
  auto it = floatHere.find(pane);
  return it != floatHere.end() && it->second;
}

void App::arranged(ui::Context& c, const palette& pal, const proto::Session& s, bool right, ui::TitleBar bar,
                   float shown) {
  // The caller must pass a session that has an arrangement, as it is read here without a check.
  const proto::Arrange& a = *s.Arrange;
  const std::string key = "arrange-" + s.ID;
  ui::Handle& h = ref(key);
  // Read before the box is built, so these are the bounds of an earlier layout, and empty the
  // first time.
  const ui::Rect bounds = h.Bounds(c);

  const std::set<std::string> floating(a.Float.begin(), a.Float.end());
  for (const auto& p : s.Panes) floatHere[p.ID] = floating.contains(p.ID);

  std::vector<std::string> order;
  // The order is the drawing order, later panes on top. Panes of the tree come first; without a
  // tree, the panes that do not float take their place.
  if (s.Layout) {
    order = proto::Panes(s.Layout);
  } else {
    for (const auto& p : s.Panes) {
      if (!floating.contains(p.ID)) order.push_back(p.ID);
    }
  }
  std::vector<std::string> up = a.Float;
  // Moves the focused floating pane to the end and so to the top, while the others keep their
  // order: a, b, c with a focused becomes b, c, a. It works on a copy, so raising a pane does not
  // change the arrangement.
  if (auto f = std::find(up.begin(), up.end(), focusOf(s)); f != up.end()) std::rotate(f, f + 1, up.end());
  order.insert(order.end(), up.begin(), up.end());

  c.Key(key);
  ui::Element box = ui::Box(c).Grow(1).Basis(0).MinWidth(0).MinHeight(0).Clip().Bind(&h);
  if (fdrag.session == s.ID) {
    // The last position inside the box is kept when the pointer leaves it, and that one decides
    // the snap zone. It is updated before the children, which use it for the preview and the
    // release.
    if (auto [at, inside] = box.PointerPosition(); inside) {
      fdrag.px = at.X;
      fdrag.py = at.Y;
    }
  }
  // Takes the stored order, not the raised one; otherwise focusing a pane would shuffle the steps
  // of the cascade.
  const auto cascaded = cascadeRects(a, a.Float, bounds);

  box.Children([&] {
    // The tree's panes that have rectangles (all of them while the mode floats) are drawn at
    // their rectangles, not as tiles as well.
    proto::LayoutPtr rest = s.Layout;
    for (const auto& id : proto::Panes(s.Layout)) {
      if (a.Rects.contains(id)) rest = proto::Remove(rest, id);
    }
    // The same pointer means that no pane was taken out, so the session can be drawn as it is.
    // Otherwise a copy carries the smaller tree, and the real layout stays whole.
    if (rest && rest == s.Layout) {
      tiled(c, pal, bar, shown, s, right);
    } else if (rest) {
      proto::Session tiles = s;
      tiles.Layout = rest;
      tiled(c, pal, bar, shown, tiles, right);
    } else if (motion.moved) {
      // No tiles left to move: the sizes held while they moved go out.
      releaseLeases();
      motion.moved = false;
    }
    for (const auto& id : order) {
      // Ids without a pane in the session, or without a rectangle, are skipped; the latter are
      // drawn as tiles if the tree holds them.
      const proto::Pane* p = s.PaneByID(id);
      if (p == nullptr) continue;
      auto stored = a.Rects.find(id);
      if (stored == a.Rects.end()) continue;
      auto cas = cascaded.find(id);
      // A cascaded rectangle only changes where the pane is drawn. The stored one is left alone,
      // so the pane returns to its place when the box is large enough again.
      arrangedPane(c, pal, s, *p, cas != cascaded.end() ? cas->second : stored->second, floating.contains(id),
                   right, bar, shown, bounds);
    }
    masterLine(c, pal, s, bounds);
    snapPreview(c, pal, s, bounds);
  });
}

void App::arrangedPane(ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p,
                       const proto::Rect& r, bool floating, bool right, ui::TitleBar bar, float shown,
                       ui::Rect bounds) {
  const proto::Rect& box = s.Arrange->Box;
  const bool known = measured(bounds);
  ui::Rect px = pixelRect(box, bounds, r);
  // The dragged pane follows the pointer in pixels, without the jumps that whole cells would
  // bring.
  if (fdrag.session == s.ID && fdrag.pane == p.ID) px = fdrag.rect(box, bounds);
  const bool atRight = r.X + r.W >= box.X + box.W;
  const bool atBottom = r.Y + r.H >= box.Y + box.H;

  c.Key("at-" + p.ID);
  ui::Element e = ui::Column(c).Absolute().AlignItems(ui::Stretch);
  if (known) {
    if (floating) {
      // Keeps neighbouring floating panes apart: one 400 px wide that ends before the box's right
      // edge is drawn 392 wide, one that reaches the edge keeps all 400.
      if (!atRight) px.W = std::max(0.0f, px.W - floatGap);
      if (!atBottom) px.H = std::max(0.0f, px.H - floatGap);
    }
    e.Left(px.X).Top(px.Y).Width(px.W).Height(px.H);
  } else {
    // Before the first measurement the pane is placed by percentages, which need no pixel size.
    // The extra frame asked for below then places it by the measured bounds.
    const float bw = static_cast<float>(std::max(box.W, 1)), bh = static_cast<float>(std::max(box.H, 1));
    e.LeftPercent(100 * static_cast<float>(r.X - box.X) / bw)
        .TopPercent(100 * static_cast<float>(r.Y - box.Y) / bh)
        .WidthPercent(100 * static_cast<float>(r.W) / bw)
        .HeightPercent(100 * static_cast<float>(r.H) / bh);
    c.AnimationFrame();
  }
  float inner = px.W;
  if (floating) {
    e.Radius(12)
        .Background(pal.card)
        .Shadow(0, 1, 3, 0, pal.cardShadow)
        .Shadow(0, 14, 36, 0, pal.floatShadow);
  } else {
    // Each inner side gives 4 px, so two neighbours stand 8 px apart, while sides on the box's
    // border get none.
    const float t = r.Y > box.Y ? 4 : 0, l = r.X > box.X ? 4 : 0, rt = atRight ? 0 : 4, b = atBottom ? 0 : 4;
    e.Padding(t, rt, b, l);
    inner = px.W - l - rt;
  }
  // Holds the width left for the card inside the padding. Without a measurement the entry is
  // removed, so that no width from an earlier place is taken for the current one.
  if (known) {
    motion.width[p.ID] = std::max(0.0f, inner);
  } else {
    motion.width.erase(p.ID);
  }
  motion.placed.insert(p.ID);

  // Only panes that do not float count as touching the box's top, left or right side; a floating
  // card lying there is still a card of its own.
  const bool top = r.Y == box.Y && !floating, left = r.X == box.X && !floating;
  const bool edge = right && r.X + r.W == box.X + box.W && !floating;
  e.Children([&] {
    paneCard(c, pal, s, p, top, left, edge, true, bar, shown);
    // Built after the card, so the handles lie over its border and get the pointer first.
    if (floating) resizeEdges(c, s, p);
  });
}

// Lays eight handles around a floating pane. Each name serves both as the element's key and as the
// mark by which dragFloat knows which handle owns the drag.
void App::resizeEdges(ui::Context& c, const proto::Session& s, const proto::Pane& p) {
  struct handle {
    const char* name;
    int edges;
    ui::Cursor cursor;
  };
  static constexpr handle handles[] = {
      {"e-l", edgeLeft, sideways},
      {"e-r", edgeRight, sideways},
      {"e-t", edgeTop, upDown},
      {"e-b", edgeBottom, upDown},
      {"e-tl", edgeTop | edgeLeft, slashDown},
      {"e-br", edgeBottom | edgeRight, slashDown},
      {"e-tr", edgeTop | edgeRight, slashUp},
      {"e-bl", edgeBottom | edgeLeft, slashUp},
  };
  // An 8 px strip placed at -4 lies half outside and half inside the border. The inset of 16 keeps
  // the side strips clear of most of each corner square.
  constexpr float thick = 8, inset = 16, corner = 16, out = -4;
  for (const handle& hd : handles) {
    c.Key(hd.name);
    ui::Element e = ui::Box(c).Absolute().KeepFocus().Cursor(hd.cursor);
    const bool l = hd.edges & edgeLeft, rt = hd.edges & edgeRight, t = hd.edges & edgeTop, b = hd.edges & edgeBottom;
    if ((l || rt) && (t || b)) {
      e.Size(corner, corner);
      if (t) e.Top(out);
      if (b) e.Bottom(out);
      if (l) e.Left(out);
      if (rt) e.Right(out);
    } else if (l || rt) {
      e.Width(thick).Top(inset).Bottom(inset);
      if (l) e.Left(out);
      if (rt) e.Right(out);
    } else {
      e.Height(thick).Left(inset).Right(inset);
      if (t) e.Top(out);
      if (b) e.Bottom(out);
    }
    dragFloat(c, hd.name, e, s, p, hd.edges);
  }
}

// Runs every frame for each handle, with no edges standing for a move, and returns true while the
// drag belongs to this element, including the frame of its release.
bool App::dragFloat(ui::Context& c, const std::string& el, ui::Element handle, const proto::Session& s,
                    const proto::Pane& p, int edges) {
  // There is one fdrag for the whole app, so session, pane and element must all match; otherwise
  // the other handles of the same pane would act on the drag too.
  bool owns = fdrag.session == s.ID && fdrag.pane == p.ID && fdrag.el == el;
  const auto [moved, dragged] = handle.Dragged();
  if (dragged) {
    if (!owns) {
      // A press that has not moved yet starts nothing, so a plain click neither shifts the pane
      // nor sends a rectangle.
      if ((moved.X == 0 && moved.Y == 0) || !s.Arrange) return false;
      auto stored = s.Arrange->Rects.find(p.ID);
      if (stored == s.Arrange->Rects.end()) return false;
      // A cascaded pane is not drawn at its stored rectangle. Starting from the place where it is
      // seen keeps it from jumping at the first movement.
      const auto cascaded = cascadeRects(*s.Arrange, s.Arrange->Float, ref("arrange-" + s.ID).Bounds(c));
      auto cas = cascaded.find(p.ID);
      fdrag = floatDrag{.session = s.ID,
                        .pane = p.ID,
                        .el = el,
                        .edges = edges,
                        .start = cas != cascaded.end() ? cas->second : stored->second,
                        .px = fdrag.px,
                        .py = fdrag.py};
      // The focus also raises the pane, since arranged draws the focused floating pane last.
      setFocus(s, p.ID);
      owns = true;
    }
    // Dragged reports the movement since the last frame, so the distance has to be added up here.
    fdrag.dx += moved.X;
    fdrag.dy += moved.Y;
    return true;
  }
  if (!owns) return false;
  // Still held, but not moving in this frame: the drag stays open.
  if (handle.Pressed()) return true;

  // Released: the local arrangement shows the result at once, the daemon hears the
  // rectangle as dragged and where the pointer let go.
  proto::Session* live = editSession(s.ID);
  // The session or its arrangement can go away during the drag; then the drag is dropped and
  // nothing is sent.
  if (live == nullptr || !live->Arrange) {
    fdrag = {};
    return true;
  }
  const proto::Rect box = live->Arrange->Box;
  const ui::Rect bounds = ref("arrange-" + s.ID).Bounds(c);
  proto::ArrangeParams req;
  req.Session = s.ID;
  req.Op = "rect";
  req.Pane = p.ID;
  proto::Rect r = cellRect(box, bounds, fdrag.rect(box, bounds));
  if (fdrag.edges == 0) {
    req.At = cellRect(box, bounds, {fdrag.px, fdrag.py, 0, 0});
    // Brings a moved pane back inside the box: 30 cells wide at 85 in a box of 100 lands at 70. A
    // pane wider than the box goes to its start instead, because clamp must not get an upper limit
    // below the lower one.
    r.X = r.W > box.W ? box.X : std::clamp(r.X, box.X, box.X + box.W - r.W);
    r.Y = r.H > box.H ? box.Y : std::clamp(r.Y, box.Y, box.Y + box.H - r.H);
  }
  req.Rect = r;
  // Without a snap zone the dragged rectangle itself is stored.
  live->Arrange->Rects[p.ID] = snapped(*live, req).value_or(r);
  fdrag = {};
  call(req.Session, "arrange", paramsOf(req));
  return true;
}

void App::snapPreview(ui::Context& c, const palette& pal, const proto::Session& s, ui::Rect bounds) {
  // Only a move can snap, so resizing shows no preview.
  if (fdrag.session != s.ID || fdrag.edges != 0 || !measured(bounds) || !s.Arrange) return;
  const proto::Rect& box = s.Arrange->Box;
  proto::ArrangeParams at;
  at.At = cellRect(box, bounds, {fdrag.px, fdrag.py, 0, 0});
  const auto zone = snapped(s, at);
  if (!zone) return;
  const auto [pxw, pxh] = cellPixels(box, bounds);
  c.Key("snap");
  // Inset by 4 px on each side, so a zone 500 px wide shows a preview of 492. It lets the pointer
  // through, as the drag goes on beneath it.
  ui::Box(c)
      .Absolute()
      .PassThrough()
      .Left(pxw * static_cast<float>(zone->X - box.X) + 4)
      .Top(pxh * static_cast<float>(zone->Y - box.Y) + 4)
      .Width(std::max(0.0f, pxw * static_cast<float>(zone->W) - 8))
      .Height(std::max(0.0f, pxh * static_cast<float>(zone->H) - 8))
      .Radius(14)
      .Background(pal.accent.Alpha(0.1f))
      .InsetShadow(0, 0, 28, 0, pal.accent.Alpha(0.25f));
}

}  // namespace dravo::app
