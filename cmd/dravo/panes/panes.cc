// The pane area of a session's workspace and its pane cards: the area with its workspace
// slide, the dividers between tiles, the card with its header, body, veil and edges,
// focus-follows-mouse, dragging a pane onto another card, and the terminal body in its
// attaching, live, failed and host-down states with the lost-link badge.

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>

#include "base/format.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/panes/terms.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/locals.h"
#include "vexa/ui/media.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// Pointer shapes of the platform.
constexpr ui::Cursor columnResize = 16, rowResize = 17;

// A divider's ratio stays inside this range, so that no tile shrinks to nothing.
constexpr double ratioLo = 0.12, ratioHi = 0.88;

// An attach quicker than this never shows its spinner.
constexpr base::Duration attachQuiet = 250ms;

// What a drop zone shows and does: its preview in percent of the card (left, top, width,
// height), the side of the layout move, the label and the icon.
struct zoneLook {
  // Percent of the card, not pixels: dropPreview feeds these to springs, so a zone change on the
  // same card glides from one preview to the next.
  float l, t, w, h;
  // Handed to proto::Move by movePane. It is empty for zoneNone, which movePane turns away, and
  // for zoneSwap, which goes through proto::Swap instead.
  const char* side;
  // Functions rather than finished values, so the text and icon are fetched when the preview is
  // drawn. Both may be null, as in the first row, and dropPreview tests them before calling.
  std::string (*label)();
  const ui::SVG& (*icon)();
};

const zoneLook& lookOf(dropZone z) {
  // The rows must stand in the order of dropZone, because the zone's number is the index.
  static const std::array<zoneLook, 6> looks{{
      {0, 0, 0, 0, "", nullptr, nullptr},
      {0, 0, 50, 100, "left", loc::PaneSplitLeft, splitRightIcon},
      {50, 0, 50, 100, "right", loc::ActionSplitRight, splitRightIcon},
      {0, 0, 100, 50, "up", loc::PaneSplitUp, splitDownIcon},
      {0, 50, 100, 50, "down", loc::ActionSplitDown, splitDownIcon},
      {0, 0, 100, 100, "", loc::PaneSwap, swapIcon},
  }};
  // The clamp keeps an out-of-range zone inside the table: -1 reads row 0 and 9 reads row 5.
  return looks[static_cast<size_t>(std::clamp(static_cast<int>(z), 0, 5))];
}

// Sends the session's tree to its daemon; failures become toasts.
void sendLayout(App& a, const proto::Session& s) {
  // The params take a clone, so they share no nodes with the live tree, whose ratios a divider
  // drag rewrites in place.
  client::LayoutParams p{s.ID, proto::Clone(s.Layout)};
  auto v = base::json::ToValue(p);
  a.call(s.ID, "layout", v ? std::move(*v) : base::json::Value(nullptr));
}

void writeTree(const proto::LayoutPtr& l, std::string& out) {
  if (!l) return;
  if (proto::Leaf(l)) {
    out += ' ';
    out += l->Pane;
    return;
  }
  out += l->Row ? " (true " : " (false ";
  // As %.3f writes it, without a format string parsed for every node of every frame.
  if (std::isfinite(l->Ratio)) {
    // Room for the longest case: the largest finite double has 309 digits before the point, plus
    // the point and three decimals.
    char buf[400];
    // The sign is written by hand and the digits come from the absolute value, so a negative zero
    // still reads "-0.000", as printf has it.
    if (std::signbit(l->Ratio)) out += '-';
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(l->Ratio), std::chars_format::fixed, 3);
    out.append(buf, r.ptr);
  } else {
    // Infinity and NaN take the slow path, which gives them printf's spelling.
    out += base::Sprintf("%.3f", l->Ratio);
  }
  writeTree(l->A, out);
  writeTree(l->B, out);
  out += ")";
}

// A centred column of a spinner and what it waits for.
void waiting(ui::Context& c, const palette& pal, const std::string& text) {
  ui::Column(c).Grow(1).Center().Gap(10).Children([&] {
    ui::Spinner(c).Size(16, 16).TextColor(pal.textFaint);
    ui::Text(c, text).FontSize(12).TextColor(pal.textFaint);
  });
}

}  // namespace

// --- Pure pieces ---------------------------------------------------------------------------

dropZone zoneAt(float x, float y, float w, float h) {
  // The lower bound of 1 guards the division for a card that has no size yet.
  const float fx = x / std::max(w, 1.0f), fy = y / std::max(h, 1.0f);
  // The middle 40% in both directions is the swap zone; a pointer must be inside on both axes to
  // count.
  if (fx > 0.3f && fx < 0.7f && fy > 0.3f && fy < 0.7f) return zoneSwap;
  // The distances to the left, right, top and bottom edges, in the order of zoneLeft to zoneDown,
  // so the index of the smallest plus one is the zone. At (20, 50) on a 200 × 100 card they are
  // 0.1, 0.9, 0.5 and 0.5, which gives zoneLeft.
  const float d[4] = {fx, 1 - fx, fy, 1 - fy};
  int best = 0;
  for (int i = 1; i < 4; i++) {
    // The strict comparison lets the earlier edge win a tie: a pointer at 0.1, 0.1 lands left, not
    // up.
    if (d[i] < d[best]) best = i;
  }
  return static_cast<dropZone>(best + 1);
}

// Starts with the zoomed id. If that pane exists, the id is the whole signature, so changes to the
// tree beneath a zoom do not show in it. An id that names no pane stays as a prefix and the rest
// follows.
std::string layoutSig(const proto::Session& s) {
  std::string out = s.Zoomed;
  const bool zoomed = s.PaneByID(s.Zoomed) != nullptr;
  if (zoomed) return out;
  // With no tree or fewer than two panes there is nothing to split, so the focused pane alone
  // stands for the layout, if there is one.
  if (!s.Layout || s.Panes.size() < 2) {
    if (const proto::Pane* f = s.FocusPane()) out += " " + f->ID;
  } else {
    writeTree(s.Layout, out);
  }
  if (s.Arrange) {
    // Walks the panes in the session's own order and skips those without a rectangle, so the text
    // depends on that order and not on how the rectangles are stored.
    for (const proto::Pane& p : s.Panes) {
      auto it = s.Arrange->Rects.find(p.ID);
      if (it == s.Arrange->Rects.end()) continue;
      const proto::Rect& r = it->second;
      out += " " + p.ID + " " + itoa(r.X) + " " + itoa(r.Y) + " " + itoa(r.W) + " " + itoa(r.H);
    }
  }
  return out;
}

namespace {

// The tree's splits and their ratios, in pre-order.
void ratiosInto(const proto::LayoutPtr& l, std::vector<std::pair<const proto::Layout*, double>>& out) {
  // Leaves carry no ratio that matters here. The raw pointers written to out stay good only while
  // someone holds the tree, which sigKeep does through its tree field.
  if (!l || proto::Leaf(l)) return;
  out.emplace_back(l.get(), l->Ratio);
  ratiosInto(l->A, out);
  ratiosInto(l->B, out);
}

}  // namespace

const std::string& layoutSig(sigKeep& k, const proto::Session& s) {
  // Only a tree neither zoomed nor arranged is kept; the signature of the others is short.
  // Of a kept tree only the ratios change in place.
  const bool tree = s.Layout && s.Panes.size() >= 2 && !s.Arrange && s.PaneByID(s.Zoomed) == nullptr;
  // Comparing the tree by pointer is enough to know its shape, and the ratios are then checked one
  // by one because a divider drag writes them without replacing the tree. The returned reference
  // is k's own string, so the next call with the same k may change it.
  if (tree && k.tree == s.Layout && k.panes == s.Panes.size() && k.zoomed == s.Zoomed &&
      std::all_of(k.ratios.begin(), k.ratios.end(), [](const auto& r) { return r.first->Ratio == r.second; })) {
    return k.sig;
  }
  k.sig = layoutSig(s);
  // A null tree never equals a real one, so after a zoomed or arranged frame the next plain tiled
  // frame builds its signature afresh.
  k.tree.reset();
  k.ratios.clear();
  if (tree) {
    k.tree = s.Layout;
    ratiosInto(s.Layout, k.ratios);
    k.zoomed = s.Zoomed;
    k.panes = s.Panes.size();
  }
  return k.sig;
}

// --- The pane area -------------------------------------------------------------------------

void App::panes(ui::Context& c, const palette& pal, const proto::Session& s, bool right, ui::TitleBar bar,
                float shown) {
  if (s.Panes.empty()) {
    emptyWorkspace(c, pal, s, bar, shown);
    return;
  }
  const std::string view = s.ID + "/" + itoa(s.Workspace);
  const std::string& layout = layoutSig(laidSig, s);
  // A divider drag moves the tiles at once and is no layout change.
  if (drag && !drag->split.empty()) {
    // The tiles must stay under the pointer during a divider drag, so animations are off and the
    // new signature is stored before watchPanes gets to compare it.
    c.DisableAnimations();
    motion.layout = layout;
  }
  watchPanes(view, layout);
  // Uses the bounds of the element that workspacePanes binds to "ws-area", so it depends on that
  // name staying the same in both places.
  reportGrid(c, hostOf(s.ID), ref("ws-area").Bounds(c));

  const auto slid = slideOf(c, s);
  const wsSlide* slide = slid.first;
  const float k = slid.second;
  c.Key("ws-slide");
  ui::Element outer = ui::Column(c).Grow(1).Basis(0).MinWidth(0).MinHeight(0).AlignItems(ui::Stretch);
  if (slide) {
    outer.Clip();
  } else {
    // Taken only without a slide; while one runs, area keeps the value it had before.
    area = ref("ws-area").Bounds(c);
  }
  outer.Children(inPlace([&] {
    float dx = 0;
    if (slide) {
      // The two sides always lie w apart. With dir 1, w 1008 and k 0.25, the side leaving is at
      // -252 and the side arriving at 756.
      const float d = slide->dir, w = slide->w;
      // The session already shows the target workspace: the live panes slide in and the frozen
      // copy of the old view slides out.
      if (s.Workspace == slide->to) {
        frozenPanes(c, pal, slide->from, "ws-out", -d * w * k, w, slide->h);
        dx = d * w * (1 - k);
      } else if (slide->incoming) {
        frozenPanes(c, pal, *slide->incoming, "ws-in", d * w * (1 - k), w, slide->h);
        dx = -d * w * k;
      }
    }
    // The key carries session and workspace, so the elements of one workspace are not taken for
    // those of another.
    c.Key("ws-" + view);
    ui::Element live = ui::Column(c).Grow(1).Basis(0).MinWidth(0).MinHeight(0).AlignItems(ui::Stretch);
    if (dx != 0) live.Translate(dx, 0);
    workspacePanes(c, pal, s, right, live, bar, shown);
  }));
}

void App::workspacePanes(ui::Context& c, const palette& pal, const proto::Session& s, bool right, ui::Element ws,
                         ui::TitleBar bar, float shown) {
  ws.Bind(&ref("ws-area")).Children(inPlace([&] {
    // A zoom wins over an arrangement, and a lone pane is laid out as a tile even when the session
    // has an arrangement.
    if (s.PaneByID(s.Zoomed) != nullptr || !s.Arrange || s.Panes.size() < 2) {
      tiled(c, pal, bar, shown, s, right);
    } else {
      arranged(c, pal, s, right, bar, shown);
    }
  }));
}

// --- Dividers ------------------------------------------------------------------------------

void App::divider(ui::Context& c, const palette& pal, const proto::Session& s, const proto::LayoutPtr& node,
                  const std::string& key, ui::Rect strip, float w, float h) {
  // Changes the node's ratio in place while dragging and sends the layout once, at the end.
  // sendLayout clones s.Layout, so the new ratio reaches the daemon only if node belongs to that
  // tree.
  if (!node) return;
  const bool row = node->Row;
  c.Key(keyed("div-", key));
  ui::Element e = ui::Box(c)
                      .Absolute()
                      .Left(strip.X)
                      .Top(strip.Y)
                      .Width(strip.W)
                      .Height(strip.H)
                      .KeepFocus()
                      .Cursor(row ? columnResize : rowResize);
  if (e.Hovered() || e.Pressed()) {
    // The grip is a short bar along the divider's line, centred in the strip: 3 wide and 36 high
    // for a row split, the reverse for a column split. It lets the pointer through, so the strip
    // keeps the hover and the drag.
    const float gw = row ? 3 : 36, gh = row ? 36 : 3;
    e.Children([&] {
      ui::Box(c)
          .Absolute()
          .Left((strip.W - gw) / 2)
          .Top((strip.H - gh) / 2)
          .Size(gw, gh)
          .Radius(1.5f)
          .PassThrough()
          .Background(pal.textFaint.Alpha(0.7f));
    });
  }
  if (e.DoubleClicked()) {
    node->Ratio = 0.5;
    sendLayout(*this, s);
    return;
  }
  const float extent = row ? w : h;
  const auto [moved, dragged] = e.Dragged();
  if (dragged && extent > 0) {
    const float step = row ? moved.X : moved.Y;
    // The drag starts with the first movement, so that a click or a double-click is none.
    if (step != 0 && (!drag || drag->split != key)) {
      // A stored ratio outside 0 to 1 starts the drag from the middle instead.
      const double r = node->Ratio > 0 && node->Ratio < 1 ? node->Ratio : 0.5;
      drag = layoutDrag{s.ID, key, r};
    }
    if (step != 0 && drag && drag->split == key) {
      // The clamp applies to the sum, so coming back from past an end waits until the sum
      // is inside again.
      drag->ratio += step / extent;
      // With w at 1000, a ratio of 0.8 dragged 150 to the right sums to 0.95 and shows 0.88. Going
      // back 50 gives 0.90, still shown as 0.88; another 50 gives 0.85 and the divider moves
      // again.
      node->Ratio = std::clamp(drag->ratio, ratioLo, ratioHi);
    }
  } else if (!dragged && drag && drag->split == key && !e.Pressed()) {
    // Only the divider whose key began the drag may end it, since the other dividers also get here
    // in the same frame with no drag of their own.
    drag.reset();
    sendLayout(*this, s);
  }
}

// --- The pane card -------------------------------------------------------------------------

void App::paneCard(ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p, bool top,
                   bool left, bool right, bool multi, ui::TitleBar bar, float shown) {
  const std::string& id = p.ID;
  const bool focused = focusOf(s) == id;
  const bool floats = s.Arrange.has_value() && isFloating(id);
  ui::Color bg = pal.card;
  // Only terminal cards that sit in the tiling get the dimmed background; browser and floating
  // cards keep the full one.
  if (multi && !focused && !p.Browser() && set.DimUnfocused && !floats) bg = pal.cardDim;
  float opacity = spotlight && multi && !focused ? 0.28f : 1;

  c.Key(keyed("pane-", id));
  ui::Element card =
      ui::Column(c).Grow(1).Basis(0).MinWidth(0).MinHeight(0).Radius(12).Clip().Bind(&ref(keyed("card-", id)));
  // Cards listed in placed get no layout transition of their own; the rest are matched by pane id,
  // so they can glide from their former place even under another parent.
  if (!motion.placed.contains(id)) {
    ui::ElementTransition t;
    t.Animation = motionLayout().anim();
    t.Colors = true;
    t.Match = ui::ElementKey(paneMatch{id});
    card.Transition(t);
  }
  motion.add(motion.now, id);
  card.Background(card.AnimateColor("bg", bg, ui::Animation{.Duration = 120ms}));
  paned(card, pal);

  const ui::Rect box = card.Bounds();
  // An empty box is not stored, so cardBox keeps the last real size.
  if (box.W > 0) cardBox[id] = box;
  bool hovered = card.Hovered();
  if (set.FocusFollowsMouse && multi) followMouse(c, s, id, card, hovered, focused);
  if (!hovered && top && right) hovered = underControls(card, box.W);
  if (!focused && card.Pressed()) {
    setFocus(s, id);
    ref(id).Focus(c);
  }

  // Another pane of this session dragged over the card, and dropped on it.
  dropZone zone = zoneNone;
  if (multi) {
    // Panes of other sessions and the card's own pane are ignored, so a card never offers itself
    // as a target.
    if (auto [over, ok] = ui::DragOver<paneDrag>(card); ok && over.session == s.ID && over.pane != id) {
      if (auto [at, inside] = card.PointerPosition(); inside) zone = zoneAt(at.X, at.Y, box.W, box.H);
      if (zone != zoneNone) lastZone = zone;
    }
    if (auto [got, dropped] = ui::Drop<paneDrag>(card); dropped && got.session == s.ID && got.pane != id) {
      if (motion.ghost.pane == got.pane) motion.landing = motion.ghost;
      // Queued rather than done here, because movePane replaces the layout tree while this frame
      // is still drawing from the session. The ids are copied for the same reason. It uses
      // lastZone, so a drop still lands where the preview last was if this frame reports no zone.
      later.push_back([this, sid = s.ID, dragged = got.pane, id, z = lastZone] { movePane(sid, dragged, id, z); });
    }
  }

  bool gripDragged = false;
  card.Children(inPlace([&] {
    if (p.Browser()) {
      gripDragged = paneBrowser(c, pal, bar, shown, s, p, top, left, right, multi, focused, hovered);
    } else {
      gripDragged = paneHeader(c, pal, bar, shown, s, p, top, left, right, multi, focused, hovered);
      paneTerminal(c, pal, s, p, top);
    }
    if (!p.Browser() && multi && set.DimUnfocused) {
      c.Key("veil");
      // Starts below the header, so only the body is dimmed. It is built for the focused card too,
      // at opacity 0, so that it can fade both ways.
      ui::Element veil = ui::Box(c).Absolute().Top(top ? 44 : 32).Left(0).Right(0).Bottom(0).PassThrough();
      veil.Background(pal.veil).Opacity(veil.Animate("on", focused ? 0 : 1, 120ms));
    }
    if (zone != zoneNone) dropPreview(c, pal, id, zone);
    if (multi && focused) {
      c.Key("edge");
      ui::Box(c).Absolute().Fill().Left(0).Top(0).PassThrough().Radius(12).Border(1, pal.focusLine);
    }
    if (p.Status == "waiting") {
      // Over the terminal, so it lets the pointer through.
      c.Key("need-ring");
      ui::Box(c).Absolute().Fill().Left(0).Top(0).PassThrough().Radius(12).Border(2, pal.attention);
    }
  }));

  if (multi && focused && !pal.dark) {
    card.Shadow(0, 1, 2, 0, pal.cardShadow).Shadow(0, 1, 6, 0, pal.cardShadow2);
  }
  // At the full value the card is scaled to 0.985 and its opacity multiplied by 0.4; a card
  // already faded to 0.28 by the spotlight ends at about 0.11.
  const float v = card.AnimateTo("drag", gripDragged ? 1 : 0, motionQuick().anim());
  if (v > 0) {
    card.Cache().Scale(1 - 0.015f * v, 1 - 0.015f * v);
    opacity *= 1 - 0.6f * v;
  }
  if (opacity < 1) card.Opacity(opacity);
}

void App::followMouse(ui::Context& c, const proto::Session& s, const std::string& pane, ui::Element card,
                      bool hovered, bool focused) {
  if (!set.FocusFollowsMouse) return;
  // Only the card under the pointer knows where it is.
  const auto [at, inside] = card.PointerPosition();
  if (inside) {
    const ui::Rect b = card.Bounds();
    const std::pair<float, float> p{b.X + at.X, b.Y + at.Y};
    // Read before hoverAt is overwritten. Positions are kept as card origin plus offset, so they
    // can be compared between cards and a card sliding under a resting pointer gives the same
    // point.
    const std::pair<float, float> prev = hoverAt;
    hoverAt = p;
    // Acts only on entering a card. Moving about inside the same one does not take back a focus
    // that has since been set elsewhere.
    if (hovered && hoverPane != pane) {
      hoverPane = pane;
      // A card that moved under a pointer at rest does not take the focus.
      if (p != prev && !focused) {
        setFocus(s, pane);
        ref(pane).Focus(c);
      }
    }
  }
  // Clearing makes a return to this card count as an entry. The comparison keeps a card just left
  // from wiping the id of one already entered in the same frame.
  if (!inside && hoverPane == pane) hoverPane.clear();
}

// --- Dragging panes ------------------------------------------------------------------------

void App::dropPreview(ui::Context& c, const palette& pal, const std::string& target, dropZone zone) {
  previewShown = true;
  // Only a new target card restarts the fade; another zone of the same card keeps it running and
  // moves the preview through the springs.
  if (previewKey != target) {
    previewKey = target;
    previewSince = c.Now();
  }
  const float fade = std::min(1.0f, std::chrono::duration<float>(c.Now() - previewSince) / std::chrono::duration<float>(140ms));
  // Asks for the next frame until the 140 ms fade is over, as the pointer may be at rest and cause
  // none.
  if (fade < 1) c.AnimationFrame();
  const zoneLook& z = lookOf(zone);
  c.Key("drop");
  ui::Element e = ui::Column(c).Absolute().PassThrough().Padding(8).Opacity(std::max(fade, 0.0f));
  const ui::SpringOptions glide{.Duration = 300ms, .Bounce = 0.12};
  e.LeftPercent(e.Spring("l", z.l, glide))
      .TopPercent(e.Spring("t", z.t, glide))
      .WidthPercent(e.Spring("w", z.w, glide))
      .HeightPercent(e.Spring("h", z.h, glide));
  e.Children([&] {
    ui::Column(c)
        .Grow(1)
        .Radius(12)
        .AlignItems(ui::Center)
        .Background(pal.accent.Alpha(0.1f))
        .InsetShadow(0, 0, 28, 0, pal.accent.Alpha(0.22f))
        .Children([&] {
          // An empty spacer that pushes the label down by 22% of the preview's height.
          ui::Box(c).HeightPercent(22).Shrink(0);
          ui::Element pill = ui::Row(c)
                                 .Height(30)
                                 .Padding(0, 12)
                                 .Gap(7)
                                 .Radius(15)
                                 .AlignItems(ui::Center)
                                 .Background(pal.accentFill)
                                 .TextColor(pal.accentInk);
          floating(pill, pal);
          const float sc = pill.AnimateTo("scale", 0.9f + 0.1f * fade, ui::Snappy);
          pill.Scale(sc, sc).Children([&] {
            if (z.icon) ui::Icon(c, z.icon()).Size(14, 14);
            if (z.label) ui::Text(c, z.label()).FontSize(13).FontWeight(600).SingleLine();
          });
        });
  });
}

void App::movePane(const std::string& session, const std::string& dragged, const std::string& target,
                   dropZone zone) {
  // The move was queued, so the session is looked up again by id and may be gone by now.
  proto::Session* s = editSession(session);
  if (!s || zone == zoneNone || dragged == target) return;
  const bool rect = s->Arrange && s->Arrange->Rects.contains(dragged);
  // Without an arrangement, or when the dragged pane has no rectangle in it, the tree is edited
  // here and then sent. A pane with a rectangle is only ever swapped with the target, whatever the
  // zone.
  if (s->Layout && (!s->Arrange || !rect)) {
    s->Layout = zone == zoneSwap ? proto::Swap(s->Layout, dragged, target)
                                 : proto::Move(s->Layout, dragged, target, lookOf(zone).side);
    // A zoom would hide the result, so it ends with the move.
    s->Zoomed.clear();
    setFocus(*s, dragged);
    ref(dragged).Focus();
    sendLayout(*this, *s);
  } else if (s->Arrange) {
    arrange(*s, "swap", [&](proto::ArrangeParams& p) {
      p.Pane = dragged;
      p.Target = target;
    });
  }
}

// --- The terminal body ---------------------------------------------------------------------

void App::paneTerminal(ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p, bool top) {
  const std::string& id = p.ID;
  auto it = terms.find(id);
  if (it == terms.end()) {
    ensureTerm(id);
    // Looked up again because ensureTerm may have added the entry; e stays null if it did not, and
    // the code below allows for that.
    it = terms.find(id);
  }
  std::shared_ptr<termEntry> e;
  if (it != terms.end()) e = it->second;

  const bool copying = cm && cm->pane == id;
  if (!copying && e && e->term) {
    // The live terminal is the card's own child: most frames show nothing over it, so they
    // build no body around it. What does show over it lies in a layer over the body's place.
    c.Key("term");
    ui::Handle& handle = ref(id);
    ui::Element t = vexa::terminal::View(c, e->term).Grow(1).MinHeight(0).Bind(&handle);
    // The terminal asks for the keyboard before its find bar does, whether or not the layer
    // is built.
    const bool label = labelsShown(), finding = find.pane == id, lost = linkLost(id, *e);
    // Runs in each frame with a live terminal, directly or inside the layer, because it also
    // settles the keyboard focus and not just what is drawn on top.
    auto over = [&] {
      if (label) paneLabel(c, pal, s, id);
      if (auto link = e->term->HoveredLink()) imagePeek(id, link->target, link->rect, t.Bounds());
      const bool has = handle.Focused(c);
      if (has) focusNow = id;
      // A requested focus is given once and then cleared, so later frames do not pull the keyboard
      // back.
      if (wantFocus == id) {
        handle.Focus(c);
        wantFocus.clear();
      } else if (has && focusPrev != id && focusOf(s) != id) {
        // The user clicked into the terminal; a focus on its way elsewhere wins.
        const bool wanted = !wantFocus.empty() && s.PaneByID(wantFocus) != nullptr;
        // The session follows only a focus newly gained in this frame, and not while another
        // existing pane is still waiting for its own.
        if (!wanted && !landingFor(id)) setFocus(s, id);
      }
      if (finding) findBar(c, pal, id, e->term);
      if (lost) linkBadge(c, pal, id, *e);
    };
    if (!label && !finding && !lost) {
      over();
      return;
    }
    c.Key("body");
    ui::Box(c)
        .Absolute()
        .Top(top ? headerH : 32)
        .Left(0)
        .Right(0)
        .Bottom(0)
        .PassThrough()
        .Children(inPlace(std::move(over)));
    return;
  }

  c.Key("body");
  ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Children(inPlace([&] {
    if (copying) {
      copyView(c, pal);
      return;
    }
    // Only a pane without a live terminal needs its machine here.
    const hostPtr h = hostOf(id);
    if (!e && h->remote() && h->conn != connReady) {
      pendingInput(c, id);
      // An attempt under way, or a host that is busy, shows the spinner; otherwise the problem is
      // shown with a button to try again.
      if (h->conn == connConnecting || !h->busy.empty()) {
        waiting(c, pal, loc::HostReconnectingTo(h->name));
      } else {
        message(c, pal, hostProblem(*h), h->err, loc::CommonTryAgain(),
                [this, h] { later.push_back([this, h] { reconnectHost(h); }); });
      }
      return;
    }
    if (e && !e->err.empty()) {
      message(c, pal, loc::PaneCantShow(), e->err, loc::CommonTryAgain(), [this, id] {
        // The retry is queued, since it replaces the very entry this frame is drawing.
        later.push_back([this, id] {
          remakeTerm(*this, id);
          ensureTerm(id);
        });
      });
      return;
    }
    pendingInput(c, id);
    if (!e || clock().Now() - e->started <= attachQuiet) {
      // The body stays blank for the first 250 ms. The wake-up at 260 ms falls just past that
      // limit, so the spinner appears even if nothing else causes a frame.
      c.After(260ms);
      return;
    }
    ui::Column(c).Grow(1).Center().Children([&] {
      ui::Spinner(c).Size(16, 16).TextColor(pal.textFaint).Label(loc::PaneAttaching());
    });
  }));
}

bool App::linkLost(const std::string& pane, const termEntry& e) {
  // Without a stream there is no link to lose, and a pane on the local machine never counts as
  // lost. For a remote one, either a lost stream or a host connection that is not ready is enough.
  if (!e.stream) return false;
  const hostPtr h = hostOf(pane);
  return h->remote() && (e.stream->Lost() || h->conn != connReady);
}

void App::linkBadge(ui::Context& c, const palette& pal, const std::string& pane, const termEntry& e) {
  if (!linkLost(pane, e)) return;
  const hostPtr h = hostOf(pane);
  const bool lost = e.stream->Lost();
  c.Key("lost-veil");
  ui::Box(c).Absolute().Fill().Left(0).Top(0).PassThrough().Background(pal.veil);

  // The waiting text needs both an intact stream and a failed host connection; a lost stream reads
  // as reconnecting whatever the host's state.
  const std::string text = !lost && h->conn == connFailed ? loc::HostPaneWaiting(h->name)
                                                          : loc::HostPaneReconnecting(h->name);
  c.Key("lost");
  ui::Row(c)
      .Absolute()
      .Top(8)
      .Right(12)
      .Height(28)
      .Padding(0, 10, 0, 8)
      .Gap(7)
      .AlignItems(ui::Center)
      .Radius(14)
      .Background(pal.popover)
      .Border(1, pal.edgeHigh)
      .Label(text)
      .Children([&] {
        if (lost || h->conn == connConnecting) {
          ui::Spinner(c).Size(12, 12).TextColor(pal.textMuted);
        } else {
          const std::string& st = h->rep.Status;
          ui::Color dot = pal.textFaint;
          // Tested before the failed state, so a failed connection with one of these statuses
          // shows the attention colour rather than the danger one.
          if (h->conn == connVersion || st == "tailscale_check" || st == "no_daemon" || st == "no_kelvo" ||
              st == "reconnecting") {
            dot = pal.attention;
          } else if (h->conn == connFailed) {
            dot = pal.danger;
          }
          c.Key("dot");
          ui::Box(c).Size(7, 7).Shrink(0).Radius(3.5f).Background(dot);
        }
        ui::Text(c, text).FontSize(12).TextColor(pal.textMuted).SingleLine();
      });
}

}  // namespace dravo::app
