// The focus view of the selected agent: its header with the state pill, the place line and
// usage, the tab buttons with the choice of the open tab, the open tab's view, and the
// approval or question card.

#include <algorithm>
#include <array>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// The order is both the order of the tab buttons and the order ckStepTab walks, and isTab accepts
// only the names listed here. ckStepTab counts with a literal 4, so a change of length has to
// reach that arithmetic too.
const std::array<std::string_view, 4>& ckTabOrder() {
  static const std::array<std::string_view, 4> order = {"thread", "changes", "checkpoints", "mail"};
  return order;
}

namespace {

bool isTab(std::string_view t) { return std::ranges::find(ckTabOrder(), t) != ckTabOrder().end(); }

}  // namespace

// Whatever name is not matched, "thread" included, gets the thread title. "board" has a title here
// though it is not in ckTabOrder.
std::string ckTabTitle(std::string_view tab) {
  if (tab == "mail") return loc::CockpitTabMail();
  if (tab == "board") return loc::CockpitTabBoard();
  if (tab == "changes") return loc::CockpitTabChanges();
  if (tab == "checkpoints") return loc::CockpitTabCheckpoints();
  return loc::CockpitTabThread();
}

// A source with no words of its own comes back unchanged, so an unlisted one shows under its raw
// name instead of vanishing.
std::string ckSource(std::string_view source) {
  if (source == "osc") return loc::CockpitSourceOsc();
  if (source == "stall") return loc::CockpitSourceStall();
  if (source == "detect") return loc::CockpitSourceDetect();
  if (source == "screen") return loc::CockpitSourceScreen();
  if (source == "program") return loc::CockpitSourceProgram();
  if (source == "transcript") return loc::CockpitSourceTranscript();
  return std::string(source);
}

// The list names what to hide, so a source missing from it is shown in the place line. An empty
// source is hidden as well.
bool ckSourceShown(std::string_view source) {
  static constexpr std::array<std::string_view, 6> quiet = {"hook", "stall", "detect", "recent", "report", "activity"};
  return !source.empty() && std::ranges::find(quiet, source) == quiet.end();
}

// The side padding that holds the column at 760 in a wide view: a width of 1000 gives (1000 - 760)
// / 2 = 120 on each side. Below 808 the floor of 24 takes over, and a stacked view uses 14
// whatever its width.
float ckFocusInset(float focusW, bool stacked) { return stacked ? 14 : std::max(24.0f, (focusW - 760) / 2); }

// Picks the tab by precedence: an item that wants attention, then an agent in need or in error,
// then the tab chosen for this agent, then the tab picked last for whichever agent, then the
// thread. It is not a pure lookup, since a mail item also calls replyAsMail for the agent.
std::string App::ckTabFor(const ckRow& r) {
  const client::AttentionItem* it = ck.itemOf(r);
  // A snoozed, finished or outbox item does not force a tab and falls through to the agent's state
  // and the remembered choices.
  if (it != nullptr && it->SnoozedUntil == 0 && it->Kind != "finished" && it->Kind != "outbox") {
    if (it->Kind != "mail") return "thread";
    const client::Agent* ag = ck.agentOf(r);
    if (ag != nullptr) replyAsMail(ag->Key());
    return "mail";
  }
  const client::Agent* ag = ck.agentOf(r);
  if (ag != nullptr && (ag->State == "needs_input" || ag->State == "errored")) return "thread";
  if (ag != nullptr) {
    // The remembered name is checked against the tab order, so one that is no longer a tab is
    // passed over and the next choice applies.
    if (auto f = ck.chosen.find(ag->Key()); f != ck.chosen.end() && isTab(f->second)) return f->second;
  }
  if (isTab(ck.picked)) return ck.picked;
  return "thread";
}

// Stores the choice three times: ck.tab is what gets drawn, ck.picked is the fallback for agents
// without a choice of their own, and ck.chosen holds the choice per agent. ckTabOpened runs last,
// when all of these are set.
void App::ckSetTab(const std::string& t) {
  ck.tab = t;
  ck.picked = t;
  if (const client::Agent* ag = ckSelectedAgent()) {
    // The whole map is dropped at the cap, before the insert, so it stays within ckMapCap entries.
    // Agents that lose their entry fall back to ck.picked in ckTabFor.
    if (ck.chosen.size() >= ckMapCap) ck.chosen.clear();
    ck.chosen[ag->Key()] = t;
  }
  ckTabOpened();
}

void App::ckStepTab(int d) {
  const auto& order = ckTabOrder();
  // If ck.tab is empty or unknown, stepping starts from the first tab.
  int pos = 0;
  for (size_t i = 0; i < order.size(); i++) {
    if (order[i] == ck.tab) pos = static_cast<int>(i);
  }
  // The second modulo keeps the index in 0 to 3 for negative steps too. From "thread", d = -1
  // gives 3, which is "mail"; d = -6 gives -2 % 4 = -2, then 2, which is "checkpoints".
  ckSetTab(std::string(order[static_cast<size_t>(((4 + d + pos) % 4 + 4) % 4)]));
}

// The order of the tests is the priority. Waiting, working and failed come before unread, so "to
// review" appears only on an agent in none of those states.
std::pair<std::string, ui::Color> App::ckStatePill(const palette& pal, const client::Agent& ag,
                                                   const client::AttentionItem* it) {
  const auto [st, unread] = ckShownStatus(it, ag);
  if (st == "waiting") return {loc::StatusNeedsYou(), pal.attnText};
  if (st == "working") return {loc::StatusWorking(), pal.work};
  if (st == "error") return {loc::StatusFailed(), pal.dangerText};
  if (unread) return {loc::CockpitToReview(), pal.done};
  // A silent agent of unknown state reads as working but in the muted colour, which sets it apart
  // from one whose status is "working".
  if (ag.State == "unknown" && ag.Reason == "silent" && st == "idle") return {loc::StatusWorking(), pal.textMuted};
  if (st == "done") return {loc::StatusDone(), pal.textMuted};
  return {loc::CockpitIdle(), pal.textMuted};
}

void App::cockpitFocus(ui::Context& c, const palette& pal) {
  // Headings and "more" rows can be selected but stand for no agent, so they get the same empty
  // view as no selection.
  const ckRow* r = ckSelected();
  if (r == nullptr || r->kind == ckHeading || r->kind == ckMoreRow) {
    emptyBlock(c, pal, nullptr, loc::CockpitPickAgent(), loc::CockpitPickAgentDetail(), false, nullptr);
    return;
  }
  const client::AttentionItem* ip = ck.itemOf(*r);
  // Item and agent are copied, so the rest of the draw does not depend on the pointers after a
  // click below has changed cockpit state.
  const std::optional<client::AttentionItem> item = ip != nullptr ? std::optional(*ip) : std::nullopt;
  client::Agent ag;
  if (const client::Agent* a = ck.agentOf(*r)) {
    ag = *a;
  } else if (item) {
    // An item whose agent is not found still gets a header, filled from the item. Group and Cwd
    // stay empty, so the attempt chip, the compare button and the path drop out.
    ag.Window = item->Window;
    ag.Session = item->Session;
    ag.Name = item->Name;
    ag.Harness = item->Harness;
    ag.Host = item->Host;
  }
  if (ck.tab.empty()) ck.tab = "thread";
  const float side = ckFocusInset(ck.focusW, ck.stacked);
  // A copy, because a click on a tab button changes ck.tab in the middle of this draw. Header,
  // view and reply box all keep to the tab the frame began with.
  const std::string tab = ck.tab;

  c.Key("ck-focus-head");
  ui::Column(c).Shrink(0).Padding(14, side, 0, side).Gap(4).AlignItems(ui::Stretch).Children([&] {
    ui::Row(c).Gap(10).AlignItems(ui::Center).MinHeight(24).Children([&] {
      if (ck.stacked) iconButton(c, "ck-back", chevronLeftIcon(), loc::CockpitBack(), pal, [this] { ck.stackFocus = false; });
      ui::Icon(c, harnessIcon(ag.Harness)).Size(16, 16).TextColor(pal.textMuted).Shrink(0);
      if (!ag.Group.empty() && ag.Host.empty() && !ag.Session.empty()) {
        if (auto l = ck.letters.find(ag.Session); l != ck.letters.end()) attemptChip(c, pal, l->second);
      }
      c.Key("ck-name");
      ui::Element name = oneLine(c, ckAgentName(ag), 15, 600).TextColor(pal.text).Cursor(ui::Cursor{1});  // a hand
      pointerTooltip(c, name, "ck-name", loc::CockpitOpenPane());
      if (name.Clicked() && !ag.Window.empty()) goToAgent(ag);
      if (!ck.narrow && !ag.Harness.empty()) {
        const std::string h = ag.Harness == "gemini-cli" ? "gemini" : ag.Harness == "claude-code" ? "claude" : ag.Harness;
        oneLine(c, h, 13, 400).TextColor(pal.textMuted).Shrink(0);
        if (auto m = ag.Meta.find("model"); m != ag.Meta.end() && m->second.IsString() && !m->second.string_value().empty()) {
          oneLine(c, "· " + m->second.string_value(), 13, 400).TextColor(pal.textFaint).Shrink(2);
        }
      }
      ui::Spacer(c);
      const std::pair<std::string, ui::Color> pill = ckStatePill(pal, ag, item ? &*item : nullptr);
      const std::string& word = pill.first;
      ui::Color ink = pill.second, ground = pill.second.Alpha(0.15f);
      // The word comes from ckShownStatus by way of ckStatePill, while the filled look depends on
      // ckStatus. The two are asked separately, so a change to one does not carry over to the
      // other.
      if (ckStatus(item ? &*item : nullptr, ag).first == "waiting") {
        ink = pal.attnInk;
        ground = pal.attnFill;
      }
      chip(c, pal, ground, ink, [&] {
        ui::Box(c).Width(6).Height(6).Radius(3).Background(ink);
        ui::Text(c, word).FontSize(12).FontWeight(500).SingleLine();
      }).Shrink(0);
      if (!ck.narrow && !ag.Group.empty() && ag.Host.empty() && !ag.Session.empty()) {
        // Comparing needs a second attempt: another local agent of the same group in a different
        // session.
        const bool others = std::any_of(ck.agents.begin(), ck.agents.end(), [&](const client::Agent& o) {
          return o.Group == ag.Group && o.Host.empty() && o.Session != ag.Session;
        });
        if (others && sizedButtonAt(c, "ck-compare", loc::CockpitCompare(), "", false, 24, 8, pal, false)) openCompare();
      }
      // Left out when the item's card brings its own way to open the pane, so the action is not
      // offered twice.
      if (!ag.Window.empty() && !(item && ckCardOpensPane(*item))) {
        const bool inReply = replyRef() != nullptr && replyRef()->FocusWithin(c);
        if (ck.narrow) {
          // The Enter hint shows only while there is no card and the reply box lacks focus.
          // ck.cardShown is set further down, so this reads the value of the frame before.
          iconButton(c, "ck-open", fileIcon(), loc::CockpitOpenPane() + " (↵)", pal, [this, ag] { goToAgent(ag); });
        } else if (sizedButtonAt(c, "ck-open", loc::CockpitOpenPane(), ck.cardShown || inReply ? "" : "↵", false, 24, 8,
                                 pal, false)) {
          goToAgent(ag);
        }
      }
    });
    std::string place = ag.Session;
    // The separator goes in only between parts that have text, so an empty session does not leave
    // a leading dot.
    auto add = [&](const std::string& s) {
      if (s.empty()) return;
      if (!place.empty()) place += " · ";
      place += s;
    };
    if (ag.Workspace > 0) add(loc::CockpitWorkspace(ag.Workspace));
    if (!ag.Cwd.empty()) add(local()->shortDir(ag.Cwd));
    if (ckSourceShown(ag.Source)) add(loc::CockpitStateFrom(ckSource(ag.Source)));
    oneLine(c, place, 12, 400).TextColor(pal.textFaint);
    agentUsage(c, pal, ag);
    // The tabs move with the arrow keys; narrow, they scroll sideways rather than squeeze.
    auto tabs = [&] {
      for (std::string_view t : ckTabOrder()) {
        c.Key("tab-" + std::string(t));
        ui::Element b = ui::ButtonBase(c).Row().Height(30).Padding(0, 10, 0, 10).Gap(6).AlignItems(ui::Center).Shrink(0)
                            .Radius(6).Label(ckTabTitle(t));
        if (b.Pressed()) b.Background(pal.rowHover.Mix(pal.text, 0.1f));
        const bool open = t == tab;
        if (open) {
          b.Children([&] {
            ui::Box(c).Absolute().Left(6).Right(6).Bottom(0).Height(2).Radius(1).Background(pal.accent);
          });
        }
        b.Children([&] {
          ui::Text(c, ckTabTitle(t)).FontSize(13).FontWeight(500).SingleLine().TextColor(open || b.Hovered() ? pal.text
                                                                                                            : pal.textMuted);
        });
        if (b.Clicked()) {
          // This frame goes on drawing the old tab, so another frame is requested to show the new
          // one.
          c.Invalidate();
          ckSetTab(std::string(t));
          ck.fleetFocus.Focus();
        }
      }
    };
    c.Key("tabs");
    if (ck.narrow) {
      ui::ScrollHorizontal(c).Shrink(0).Margin(10, 0, 0, 0).FocusGroup(ui::Horizontal).Children([&] {
        ui::Row(c).Gap(2).Children(tabs);
      });
    } else {
      ui::Row(c).Gap(2).Margin(10, 0, 0, 0).FocusGroup(ui::Horizontal).Children(tabs);
    }
  });
  ui::Box(c).Height(1).Shrink(0).Background(pal.divider);

  ck.cardShown = item && ckAnswerable(*item);
  // The least height the open tab keeps beside the card. A held edit squeezes it to 32 to leave
  // room for its rows, and ckEditBlock subtracts the same number when it works out how many rows
  // fit.
  ck.tabMin = item && item->Kind == "approval" && !item->RequestID.empty() && item->HeldEdit ? 32 : 120;
  // With an empty thread the view takes only the height of its content, the card follows right
  // below, and a growing gap after the card fills the rest.
  const bool under = ck.cardShown && tab == "thread" && threadEmpty(ag);
  c.Key("tab-" + tab);
  ui::Element view = ui::Column(c).Clip().AlignItems(ui::Stretch);
  if (!under) view.Grow(1).MinHeight(ck.tabMin);
  // Bounds are those of the last layout. ckEditBlock reads this height later in the same draw, as
  // space the card could still take.
  ck.tabH = view.Bounds().H;
  view.Children([&] { ckTabView(c, pal, tab, ag); });
  if (ck.cardShown) {
    c.Key("ck-card");
    ui::Element sc = ui::Scroll(c).MinHeight(64).AlignItems(ui::Stretch);
    // The visible window of the card. ckEditBlock cuts the edit box against it, so rows scrolled
    // out of the card are not counted as seen.
    ck.cardView = sc.Bounds();
    sc.Children([&] {
      c.Key("ck-card-in");
      ui::Element in = ui::Column(c).AlignItems(ui::Stretch);
      ck.cardH = in.Bounds().H;
      in.Children([&] { approvalCard(c, pal, ag, *item); });
    });
  } else if (tab != "thread" && tab != "mail") {
    // Without a card, the changes and checkpoints tabs end here, with neither gap nor reply box.
    return;
  }
  // Measured after the card, so that the card reads the gap of the frame before.
  if (under) {
    c.Key("ck-card-gap");
    ui::Element gap = ui::Box(c).Grow(1);
    ck.gapH = gap.Bounds().H;
  } else if (ck.cardShown) {
    // Reset because ckEditBlock adds the gap to its room; an old value would promise space that is
    // no longer there.
    ck.gapH = 0;
  }
  if (tab == "thread" || tab == "mail") replyBox(c, pal, ag);
}

}  // namespace dravo::app
