// The cockpit card in the centre of the main window: its layout at each width, the header
// with its count chips, the list column with its loading and empty states, and the grounds
// the cockpit's panels share.

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/thread/thread.h"
#include "vexa/ui/components.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/media.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// The ground is derived from the palette's card colour, so it follows the theme: a dark card is
// mixed with black, a light one with the sidebar colour.
ui::Color ckCodeBg(const palette& pal) {
  return pal.dark ? pal.card.Mix(ui::Color{0, 0, 0, 255}, 0.28f) : pal.card.Mix(pal.sidebar, 0.75f);
}

// Turns the centre width into the card's layout. Below 680 the list and the focus column take
// turns, and below 440 the header drops its chips as well. Side by side, the list gets what is
// left after 560, held between 236 and 316: a width of 700 gives 140, raised to 236; 840 gives
// 280; 1000 gives 440, cut to 316. The side column needs more than 1080.
ckLayout ckLayoutFor(float cw) {
  ckLayout l;
  l.stacked = cw < 680;
  l.narrow = cw < 440;
  l.fleetW = l.stacked ? cw - 16 : std::clamp(cw - 560, 236.0f, 316.0f);
  l.side = !l.stacked && cw > 1080;
  return l;
}

float App::ckCentreW() const { return side.rowW; }

// View 1 is the board, 2 the mail, and any other value the list. Board and mail are fetched again
// at each call, even when already in view. Going back to the list hands the keyboard to the fleet
// column, where cockpitKeys is attached.
void App::ckSetView(int v) {
  ck.view = v;
  if (v == 1) {
    fetchBoard();
    ck.focusView = true;
  } else if (v == 2) {
    fetchMail();
    ck.focusView = true;
  } else {
    ck.fleetFocus.Focus();
  }
}

void App::openMailView() {
  // The call is a toggle, so it runs only when the cockpit is closed; on an open one it would do
  // the opposite.
  if (!ck.open) toggleCockpit();
  ckSetView(2);
}

// Counts the needs of tier 1 that carry an item, and gives 0 until the cockpit has loaded. With
// tiers 1, 1 and 2, where one of the first two has no item, the result is 1.
int App::mailNeeds() const {
  if (!ck.loaded) return 0;
  int n = 0;
  for (const ckNeed& need : ck.needs()) n += need.tier == 1 && need.item ? 1 : 0;
  return n;
}

void App::ckViewButtons(ui::Context& c, const palette& pal) {
  auto button = [&](int v, const std::string& label, int n, const std::string& tip) {
    // The label is part of the element key, so the labels of the two buttons must differ.
    c.Key("view-" + label);
    ui::Element b = ui::Row(c).Height(24).Padding(0, 10, 0, 10).Gap(6).Radius(6).AlignItems(ui::Center).Shrink(0).Label(label);
    const bool current = ck.view == v;
    if (current) chosen(b.Background(pal.rowSelected), pal);
    else if (b.Pressed()) b.Background(pal.rowHover.Mix(pal.text, 0.1f));
    else if (b.Hovered()) b.Background(pal.rowHover);
    pointerTooltip(c, b, "view-tip-" + label, tip);
    b.Children([&] {
      ui::Text(c, label).FontSize(13).FontWeight(500).SingleLine().TextColor(current ? pal.text : pal.textMuted);
      if (n > 0) countBadge(c, n, pal.attnFill, pal.attnInk);
    });
    if (b.Clicked()) {
      // This button's colours were chosen from the old view before the click was read, so another
      // frame is needed to show the change.
      c.Invalidate();
      ckSetView(current ? 0 : v);
    }
  };
  button(1, loc::CockpitTabBoard(), 0, loc::CockpitShowBoard());
  button(2, loc::CockpitTabMail(), mailNeeds(), loc::CockpitShowMail());
}

void App::cockpitCard(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown) {
  // The rows come first: the harness count, the header and the list all read ck.rows in this same
  // pass.
  ck.rows = buildCockpitRows(&c);
  std::set<std::string> harnesses;
  for (const ckRow& r : ck.rows) {
    if (r.kind == ckHeading) continue;
    const client::Agent* ag = ck.agentOf(r);
    const client::AttentionItem* it = ck.itemOf(r);
    // The agent's harness wins over the item's, and empty names are left out. Rows giving
    // "claude-code", "claude-code" and "" leave one name in the set, so manyHarness stays false.
    const std::string h = ag != nullptr ? ag->Harness : it != nullptr ? it->Harness : std::string();
    if (!h.empty()) harnesses.insert(h);
  }
  ck.manyHarness = harnesses.size() > 1;
  ckTakeJump();
  ckClamp();
  ckTakeAdvance(c);

  const float cw = ckCentreW();
  const ckLayout l = ckLayoutFor(cw);
  // Kept in ck because the header, drawn below, reads stacked and narrow from there instead of
  // working out the layout again.
  ck.stacked = l.stacked;
  ck.narrow = l.narrow;
  ck.fleetW = l.fleetW;
  // No rows before loading ends does not count as empty; that state keeps the usual columns, and
  // the list shows its spinner.
  const bool empty = ck.loaded && ck.rows.empty();

  c.Key("cockpit");
  ui::Element card = ui::Column(c).Grow(1).MinHeight(0).Radius(12).Background(pal.card).Clip();
  paned(card, pal);
  ck.cardRect = card.Bounds();
  card.Children([&] {
    cockpitHeader(c, pal, bar, shown);
    ui::Box(c).Height(1).Shrink(0).Background(pal.divider);
    c.Key("ck-body");
    ui::Row(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Children([&] {
      if (ck.view == 1 || ck.view == 2) {
        // The list is still built here, at no width, so its focus handle and key handling stay in
        // place while the board or the mail fills the card.
        cockpitFleet(c, pal, false, 0);
        if (ck.view == 1) boardView(c, pal, "");
        else humanMailView(c, pal);
      } else if (empty) {
        cockpitFleet(c, pal, true, 0);
      } else if (ck.stacked) {
        // One of the two fills the card: stackFocus hides the list and draws the focus column, and
        // without it the list takes the whole width.
        cockpitFleet(c, pal, !ck.stackFocus, 0);
        if (ck.stackFocus) focusColumn(c, pal);
      } else {
        cockpitFleet(c, pal, true, l.fleetW);
        ui::Box(c).Width(1).Shrink(0).Background(pal.divider);
        focusColumn(c, pal);
        if (l.side) {
          ui::Box(c).Width(1).Shrink(0).Background(pal.divider);
          cockpitSide(c, pal);
        }
      }
    });
    // The hints go away only for the empty list; the board and the mail keep them even when there
    // are no rows.
    if (!(empty && ck.view == 0)) {
      ui::Box(c).Height(1).Shrink(0).Background(pal.divider);
      cockpitHints(c, pal);
    }
    lightbox(*this, c, pal);
  });
}

void App::focusColumn(ui::Context& c, const palette& pal) {
  c.Key("focus");
  // With a basis and a minimum width of zero, the column takes the room that is left, and wide
  // content cannot push it wider.
  ui::Element col = ui::Column(c).Grow(1).Basis(0).MinWidth(0).AlignItems(ui::Stretch);
  // Set before the children are built, so cockpitFocus runs with this column's width already
  // stored.
  ck.focusW = col.Bounds().W;
  col.Children([&] { cockpitFocus(c, pal); });
}

// --- The header --------------------------------------------------------------------------------

namespace {

// One count button in the header. The group is both the index into the header's counts and the key
// into ck.folded; status and unread together choose the icon. The label is a function, called at
// each draw, because the table holding it is built only once.
struct countChip {
  const char* key;
  int group;
  const char* status;
  bool unread;
  std::string (*label)();
};

}  // namespace

void App::cockpitHeader(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown) {
  // Both arrays are indexed by a heading's group, which must therefore lie between 0 and 5. A
  // group without a heading keeps a count of 0 and gets no chip, save for group 0, which is
  // counted apart below.
  std::array<int, 6> count{};
  std::array<bool, 6> present{};
  for (const ckRow& r : ck.rows) {
    if (r.kind != ckHeading) continue;
    count[static_cast<size_t>(r.group)] = r.count;
    present[static_cast<size_t>(r.group)] = true;
  }
  // Once loaded, the needs are counted from their own list, so the number holds even when the rows
  // have no heading for them.
  if (ck.loaded) count[0] = static_cast<int>(ck.needs().size());
  const bool listShown = ck.view == 0 && !(ck.stacked && ck.stackFocus);

  c.Key("ck-head");
  ui::Row(c)
      .Height(44)
      .Shrink(0)
      .AlignItems(ui::Center)
      .Gap(12)
      .Padding(0, 10, 0, chrome.headerPad)
      .DragWindow()
      .Children([&] {
        // The button fades as the sidebar comes in: opacity is 1 at shown 0, 0.5 at 0.25, and
        // reaches 0 at 0.5, where it is no longer built.
        if (shown < 0.5f) {
          const float left = bar.Left + (ownControls ? 16.0f : 8.0f) - (chrome.sideW + chrome.mainPad);
          c.Key("ck-show-sidebar");
          ui::Row(c).Absolute().Top(0).Bottom(0).Left(left).Gap(2).AlignItems(ui::Center).Opacity(1 - 2 * shown).Children(
              [&] {
                iconButton(c, "show-sidebar", sidebarIcon(), withKeys(loc::SidebarShow(), keys("sidebar.toggle")), pal,
                           [this] { toggleSidebar(); });
              });
        }
        ui::Row(c).Gap(8).Shrink(0).AlignItems(ui::Center).Children([&] {
          roduz(c, pal, "roduz", 24, sessionByID(selected));
          ui::Text(c, loc::CockpitTitle()).FontSize(15).FontWeight(600).TextColor(pal.text).SingleLine().Shrink(0);
        });
        static const std::array<countChip, 4> chips = {{
            {"c-needs", 0, "waiting", true, &loc::CockpitCountNeeds},
            {"c-review", 1, "idle", true, &loc::CockpitCountReview},
            {"c-working", 2, "working", false, &loc::CockpitCountWorking},
            {"c-idle", 3, "idle", false, &loc::CockpitCountIdle},
        }};
        for (const countChip& ch : chips) {
          const int n = count[static_cast<size_t>(ch.group)];
          if (n == 0 || ck.narrow) continue;
          // The needs chip would repeat a heading already in view, so it is left out then. While
          // the needsOnly filter is on it stays, since clicking it turns the filter off.
          if (ch.group == 0 && present[0] && listShown && !ck.needsOnly) continue;
          const std::string label = ch.label();
          c.Key(ch.key);
          ui::Element b =
              ui::Row(c).Height(24).Padding(0, 8, 0, 8).Gap(6).Radius(6).AlignItems(ui::Center).Shrink(0).Label(label);
          if (ch.group == 0 && ck.needsOnly) b.Background(pal.attnSoft);
          else if (b.Hovered()) b.Background(pal.rowHover);
          if (b.Clicked()) {
            c.Invalidate();
            // From the board or the mail, a click only returns to the list and leaves the filter
            // and the folds alone. In the list, the needs chip flips its filter, and the others
            // open their group if it is folded but never fold it.
            if (ck.view != 0) {
              ckSetView(0);
            } else if (ch.group == 0) {
              ck.needsOnly = !ck.needsOnly;
            } else if (auto f = ck.folded.find(ch.group); f != ck.folded.end() && f->second) {
              f->second = false;
            }
          }
          // When stacked, the chip shows just its icon and number, so the tooltip carries the
          // words.
          if (ck.stacked) pointerTooltip(c, b, std::string(ch.key) + "-tip", label);
          b.Children([&] {
            statusIconP(c, pal, ch.status, ch.unread, -1, 12);
            // Tabular digits share one width, so the chip does not shift when a digit changes.
            ui::Text(c, std::to_string(n)).FontSize(13).FontWeight(600).TextColor(pal.text).FontFeatures("tnum").SingleLine();
            if (!ck.stacked) ui::Text(c, label).FontSize(12).TextColor(pal.textMuted).SingleLine();
          });
        }
        ui::Box(c).Width(1).Height(16).Shrink(0).Background(pal.divider);
        ckViewButtons(c, pal);
        ui::Spacer(c);
        if (!ck.err.empty()) {
          oneLine(c, ck.err, 12, 400).TextColor(pal.dangerText).MaxWidth(320);
        }
        const std::string newTip = withKeys(loc::CockpitNewAgent(), keys("agents.new"));
        if (ck.narrow) {
          iconButton(c, "ck-new", plusIcon(), newTip, pal, [this] { newAgent(); });
        } else if (newAgentButton(c, pal, newTip)) {
          newAgent();
        }
        iconButton(c, "ck-close", closeIcon(), withKeys(loc::CockpitClose(), keys("agents.toggle")), pal,
                   [this] { closeCockpit(); });
        controlsRoom(c, 0);
      });
}

// Draws the button and returns whether it was clicked in this pass; starting the agent is left to
// the caller.
bool newAgentButton(ui::Context& c, const palette& pal, const std::string& tip) {
  c.Key("ck-new");
  ui::Element b = ui::Row(c).Height(24).Padding(0, 10, 0, 8).Gap(6).Radius(8).AlignItems(ui::Center).Shrink(0).Label(
      loc::CockpitNewAgent());
  face(b, pal, pal.control);
  if (b.Pressed()) b.Background(pal.control.Mix(pal.text, 0.12f));
  else if (b.Hovered()) b.Background(pal.controlHover);
  pointerTooltip(c, b, "ck-new-tip", tip);
  b.Children([&] {
    ui::Icon(c, plusIcon()).Size(14, 14).TextColor(pal.text);
    ui::Text(c, loc::CockpitNewAgent()).FontSize(13).FontWeight(500).TextColor(pal.text).SingleLine();
  });
  return b.Clicked();
}

// --- The list column ---------------------------------------------------------------------------

void App::cockpitFleet(ui::Context& c, const palette& pal, bool shown, float width) {
  c.Key("fleet");
  ui::Element col = ui::Column(c)
                        .AlignItems(ui::Stretch)
                        .Background(ckGround(pal))
                        .Focusable()
                        .FocusRing(false)
                        .Bind(&ck.fleetFocus)
                        .Label(loc::CockpitTitle());
  // Three widths: none when hidden, a fixed one when width is above 0, and otherwise all the room
  // that is left.
  if (!shown) col.Width(0).Shrink(0);
  else if (width > 0) col.Width(width).Shrink(0);
  else col.Grow(1).Basis(0).MinWidth(0);
  const ui::Rect b = col.Bounds();
  // A hidden list leaves an empty rectangle, not the one from when it was last shown.
  ck.fleetRect = shown && b.W > 0 ? b : ui::Rect{};
  // This must come before the early return, or the keys would stop working whenever the list is
  // hidden.
  cockpitKeys(c, col);
  if (!shown) return;
  col.Children([&] {
    // Checked before the empty case, because the rows can also be empty just because nothing has
    // loaded yet.
    if (!ck.loaded) {
      ui::Column(c).Grow(1).AlignItems(ui::Center).Justify(ui::Center).Children([&] {
        ui::Spinner(c).Size(18, 18).TextColor(pal.textFaint);
      });
      return;
    }
    if (ck.rows.empty()) {
      cockpitEmpty(c, pal);
      return;
    }
    c.Key("rows");
    ui::Scroll(c).Grow(1).MinHeight(0).Padding(8, 8, 12, 8).AlignItems(ui::Stretch).Children([&] {
      for (const ckRow& r : ck.rows) {
        if (r.kind == ckHeading) ckHead(c, pal, r);
        else if (r.kind == ckMoreRow) ckMore(c, pal, r);
        else ckRowView(c, pal, r);
      }
    });
  });
}

void App::cockpitEmpty(ui::Context& c, const palette& pal) {
  // The button is built inside the block's callback, and its click starts the agent in the same
  // pass.
  emptyBlock(c, pal, &agentsIcon(), loc::CockpitEmptyTitle(), loc::CockpitEmptyDetail(), false, [&] {
    if (sizedButtonAt(c, "ck-empty-new", loc::CockpitNewAgent(), chordName(11), true, 28, 8, pal, false)) {
      newAgent();
    }
  });
}

}  // namespace dravo::app
