// Two overlays of the tile box: the strip of panes that do not fit, which brings one back
// when it is picked, and the ghost of a pane dragged by its header, whose last place the drop
// lands from.

#include <algorithm>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/panes/terms.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// The ghost's largest size, where the pointer holds it, and how solid it is.
constexpr float ghostMaxW = 480, ghostMaxH = 320;
// Taken off the pointer's place to give the shown ghost's top left corner, so the pointer stays 24
// pixels in and 12 down whatever the scale.
constexpr float holdX = 24, holdY = 12;
constexpr float ghostOpacity = 0.75f;

// An id the session does not list counts as not waiting, so a stale id neither moves forward in
// the strip nor adds to the waiting count.
bool waitingPane(const proto::Session& s, const std::string& id) {
  const proto::Pane* p = s.PaneByID(id);
  return p != nullptr && p->Status == "waiting";
}

}  // namespace

// --- The strip of hidden panes -------------------------------------------------------------

void App::hiddenStrip(ui::Context& c, const palette& pal, const proto::Session& s,
                      const std::vector<std::string>& hidden) {
  // The sort works on a copy and is stable, so panes of equal standing keep the caller's order: a,
  // b (waiting), c, d (waiting) becomes b, d, a, c.
  std::vector<std::string> order = hidden;
  std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
    return waitingPane(s, a) && !waitingPane(s, b);
  });
  const auto n = static_cast<int64_t>(hidden.size());
  const auto waiting = static_cast<int64_t>(std::count_if(hidden.begin(), hidden.end(),
                                                          [&](const std::string& id) { return waitingPane(s, id); }));
  std::string note = loc::PaneNarrow(n);
  // The middle sentence appears only when something waits. Three hidden panes with one waiting
  // read "3 panes do not fit. 1 needs you. Select one to show it."
  if (waiting > 0) note += " " + loc::PaneNarrowNeeds(waiting);
  note += " " + loc::PaneNarrowPick(n);

  const std::string sid = s.ID;
  // The focus change is put off so that it does not happen while the tree is being built from the
  // same session. The ids are captured by value and the session is looked up again when the work
  // runs, because it may have gone by then; in that case nothing happens.
  auto pick = [this, sid](const std::string& pane) {
    defer_([this, sid, pane] {
      const proto::Session* now = sessionByID(sid);
      if (now == nullptr) return;
      setFocus(*now, pane);
      ref(pane).Focus();
    });
  };

  c.Key("hidden-strip");
  ui::Row(c)
      .Absolute()
      .Left(0)
      .Right(0)
      .Bottom(0)
      .Height(28)
      .Padding(0, 3)
      .Gap(8)
      .AlignItems(ui::Center)
      .Radius(12)
      .ClipX()
      .Background(pal.chip)
      .Border(1, pal.cardBorder)
      .Children([&] {
        c.Key("hidden-note");
        ui::Element b = ui::ButtonBase(c).Height(22).Padding(0, 7).Radius(6).Shrink(0).Center().Label(note);
        if (b.Hovered()) b.Background(pal.rowHover);
        b.Children([&] {
          ui::Element t = ui::Text(c, note).FontSize(12).SingleLine();
          if (waiting > 0) {
            t.TextColor(pal.attnChip).FontWeight(500);
          } else {
            t.TextColor(pal.textMuted);
          }
        });
        // The sorted front is the first waiting pane, or the first hidden pane when none waits.
        // The empty check must stay, as front() of an empty vector is undefined.
        if (b.Clicked() && !order.empty()) pick(order.front());

        for (const auto& id : order) {
          const proto::Pane* p = s.PaneByID(id);
          if (p == nullptr) continue;
          const bool wait = p->Status == "waiting";
          const std::string name = p->PaneName();
          // The pane's id in the key ties the button to its pane and not to its place in the row,
          // which shifts when a pane starts waiting.
          c.Key("hidden-" + id);
          ui::Element e =
              ui::ButtonBase(c).Height(22).Padding(0, 8, 0, 6).Gap(5).Center().Radius(6).Shrink(0).Label(name);
          // The name drawn below is held to 160 wide, so the tooltip gives it in full.
          ui::Tooltip(e, name);
          ui::Color bg = wait ? pal.attnSoft : pal.card;
          // Mixing half way keeps a waiting pane's tint visible under the pointer.
          if (e.Hovered()) bg = bg.Mix(pal.rowHover, 0.5f);
          e.Background(bg).TextColor(wait ? pal.attnChip : pal.text);
          e.Children([&] {
            paneIcon(c, pal, *p, 12);
            ui::Text(c, name).FontWeight(500).FontSize(12).SingleLine().MaxWidth(160);
          });
          if (e.Clicked()) pick(id);
        }
      });
}

// --- The drag ghost ------------------------------------------------------------------------

void App::dragGhost(ui::Context& c, const palette& pal, const proto::Session& s, ui::Element area,
                    const std::map<std::string, frac>& shownAt, const std::function<ui::Rect(const frac&)>& px) {
  const std::string id = motion.dragging;
  auto at = shownAt.find(id);
  const proto::Pane* p = s.PaneByID(id);
  // With no drag, no shown place or no such pane, the record is emptied, so a later drop finds no
  // stale place.
  if (id.empty() || at == shownAt.end() || p == nullptr) {
    motion.ghost = {};
    return;
  }
  const auto [ptr, inside] = area.PointerPosition();
  // Outside the area nothing is drawn, but the last ghost recorded inside stays for the drop. The
  // clearing above comes first, so an ended drag is cleared wherever the pointer is.
  if (!inside) return;
  const ui::Rect box = ref("tiles-" + s.ID).Bounds(c);
  const ui::Rect r = px(at->second);
  const float w = r.W, h = r.H;
  // One factor for both axes keeps the proportions, and the 1 stops enlargement. An 800 × 600 card
  // gives min(1, 0.6, 0.533), shown about 427 × 320. The inner max keeps a zero size from
  // dividing.
  const float sc = std::min({1.0f, ghostMaxW / std::max(w, 1.0f), ghostMaxH / std::max(h, 1.0f)});
  const float gx = ptr.X - holdX, gy = ptr.Y - holdY;
  // Places are shares of the box plus its gap of 8, and a tile's size includes that gap, hence the
  // + 8 on the ghost's own width and height. In an 800 × 600 box a ghost 320 high records 328 /
  // 608.
  const double W = box.W + 8, H = box.H + 8;
  motion.ghost = paneGhost{.pane = id,
                           .at = frac{gx / W, gy / H, (w * sc + 8) / W, (h * sc + 8) / H},
                           .when = c.Now()};

  std::shared_ptr<termEntry> e;
  if (auto it = terms.find(id); it != terms.end()) e = it->second;
  // The card is laid out at full size and then scaled, with its centre put where the shown ghost's
  // centre belongs. For w = 800, scale 0.533 and gx = 276, Left is 276 + 213.3 - 400 = 89.3. Input
  // is ignored because the ghost lies under the pointer and would otherwise cover the tiles below.
  c.Key("ghost");
  ui::Column(c)
      .Absolute()
      .AlignItems(ui::Stretch)
      .Size(w, h)
      .Left(gx + w * sc / 2 - w / 2)
      .Top(gy + h * sc / 2 - h / 2)
      .Scale(sc, sc)
      .Opacity(ghostOpacity)
      .Cache()
      .IgnoreInput(true)
      .Children([&] {
        c.Key("card");
        ui::Element card = ui::Column(c)
                               .Grow(1)
                               .Radius(12)
                               .Clip()
                               .Background(pal.card)
                               .Shadow(0, 14, 36, 0, pal.floatShadow);
        paned(card, pal);
        card.Children([&] {
          ui::Row(c).Height(44).Shrink(0).AlignItems(ui::Center).Padding(0, 10, 0, 16).Gap(8).Children([&] {
            paneIcon(c, pal, *p, 14);
            ui::Text(c, p->PaneName()).FontWeight(600).FontSize(13).TextColor(pal.text).SingleLine();
          });
          // A pane without a terminal gets a ghost of its header alone.
          if (e && e->term) {
            ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Children([&] {
              c.Key("term");
              vexa::terminal::View(c, e->term).Grow(1).MinHeight(0);
            });
          }
        });
      });
}

}  // namespace dravo::app
