// The rows of the agent list: group headings, the "more" row of a long group and the row of
// one agent or item with its menu; the harness icons and attempt chips other views share;
// and the sidebar's row that opens the cockpit.

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/utf8.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/cockpit/panetext.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/icons.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/thread/thread.h"
#include "internal/invisible/invisible.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// Draws the agent list one row at a time from a ckRow, whose indices lead back to the agent and
// the attention item it stands for. Clicks change the shared ck state, such as the selection and
// the folded or opened groups, and later draws show the result. Status, group titles and second
// lines come from the rules in rules.cc, and names and second lines pass through paneText before
// they are drawn. A row's menu selects the row first and then runs actions, several of which take
// no row of their own.
constexpr ui::Cursor cursorHand = 1;

}  // namespace

// Flattens the text first, then spells out what a reader could not see: an invisible or blank
// rune, a control character or a broken sequence becomes its code in brackets. An ESC that is
// still there after flattening shows as ⟦U+001B⟧.
std::string paneText(std::string_view s) {
  const std::string line = flat(s);
  std::string out;
  for (size_t i = 0; i < line.size();) {
    const base::utf8::Decoded d = base::utf8::Decode(std::string_view(line).substr(i));
    const char32_t r = d.rune;
    if (!d.valid || kelvo::invisible::Rune(r) || kelvo::invisible::Blank(r) || r < 0x20 || r == 0x7f) {
      // The longest case fits: three bytes for each bracket, two for U+, six digits for 10FFFF and
      // the closing zero make 15 of the 16.
      char buf[16];
      std::snprintf(buf, sizeof buf, "\u27e6U+%04X\u27e7", static_cast<unsigned>(d.valid ? r : 0xFFFD));
      out += buf;
    } else {
      out.append(line, i, d.size);
    }
    // Broken input advances by the decoded size too, so the loop relies on Decode reporting at
    // least one byte.
    i += d.size;
  }
  return out;
}

// Maps two harness ids to the shorter keys of the icon table. An empty harness is looked up under
// the no-harness text, and a key the table lacks gets the terminal icon.
const ui::SVG& harnessIcon(std::string_view harness) {
  std::string key(harness);
  if (key == "claude-code") key = "claude";
  else if (key == "gemini-cli") key = "gemini";
  else if (key.empty()) key = loc::CockpitNoHarness();
  const auto& icons = programIcons();
  if (auto f = icons.find(key); f != icons.end()) return f->second;
  return terminalIcon();
}

// The chip is a fixed 16 wide and does not shrink; ckRowView counts on that width when it works
// out the room left on a row. The label carries the full attempt text, since the letter alone says
// little.
void attemptChip(ui::Context& c, const palette& pal, const std::string& letter) {
  ui::Row(c)
      .Size(16, 16)
      .Shrink(0)
      .Radius(4)
      .Background(pal.accent.Alpha(0.16f))
      .AlignItems(ui::Center)
      .Justify(ui::Center)
      .Label(loc::CockpitAttempt(letter))
      .Children([&] {
        ui::Text(c, letter).FontSize(11).FontWeight(600).TextColor(pal.accentText).SingleLine();
      });
}

void App::ckHead(ui::Context& c, const palette& pal, const ckRow& r) {
  c.Key(r.key);
  ui::Element row =
      ui::Row(c).Height(28).Padding(0, 8, 0, 8).Gap(6).AlignItems(ui::Center).Radius(6).Margin(6, 0, 0, 0).Cursor(
          cursorHand);
  // Headings take part in the selection, by key like the agent rows, and the selected look wins
  // over hover.
  if (r.key == ck.sel) {
    row.Background(pal.rowSelected);
    chosen(row, pal);
  } else if (row.Hovered()) {
    row.Background(pal.rowHover);
  }
  if (row.Clicked()) {
    c.Invalidate();
    // Stores the opposite of what this row was built with. The chevron below still shows the old
    // state, so the Invalidate is needed to bring the new one up.
    ck.folded[r.group] = !r.folded;
  }
  row.Children([&] {
    ui::Icon(c, r.folded ? chevronIcon() : chevronDownIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
    oneLine(c, ckGroupTitle(r.group), 12, 500).TextColor(r.group == 0 ? pal.attnText : pal.textMuted);
    ui::Text(c, std::to_string(r.count)).FontSize(12).TextColor(pal.textFaint).FontFeatures("tnum").SingleLine().Shrink(0);
    ui::Box(c).Height(1).Grow(1).Margin(0, 0, 0, 6).Background(pal.divider);
  });
}

// A click marks the group as opened and nothing here closes it again; the row is only a one-way
// switch.
void App::ckMore(ui::Context& c, const palette& pal, const ckRow& r) {
  c.Key(r.key);
  ui::Element row = ui::Row(c).Height(30).Padding(0, 10, 0, 32).AlignItems(ui::Center).Radius(6).Cursor(cursorHand);
  if (row.Hovered()) row.Background(pal.rowHover);
  if (row.Clicked()) {
    c.Invalidate();
    ck.opened[r.group] = true;
  }
  row.Children([&] { ui::Text(c, loc::CockpitMore(r.count)).FontSize(12).TextColor(pal.textMuted).SingleLine(); });
}

void App::ckRowView(ui::Context& c, const palette& pal, const ckRow& r) {
  // Stands in for a missing agent, so that the code below can read empty fields instead of testing
  // the pointer each time. It is static because ag is a reference to it.
  static const client::Agent none;
  const client::Agent* agp = ck.agentOf(r);
  const client::Agent& ag = agp != nullptr ? *agp : none;
  const client::AttentionItem* it = ck.itemOf(r);
  std::string name = app::ckAgentName(ag, ck.letters);
  std::string harness = ag.Harness;
  // The item names the row only when there is no agent; otherwise the agent's name and harness
  // win, even if the item carries others.
  if (agp == nullptr && it != nullptr) {
    name = it->Name;
    harness = it->Harness;
  }
  name = paneText(name);
  if (name.empty()) name = loc::CockpitUnnamed();
  const base::WallTime wall = clock().WallNow();
  const auto line2 = ckLine2(it, ag, wall);
  const std::string& verb = line2.first;
  std::string rest = line2.second;
  const bool silent = ag.State == "unknown" && ag.Reason == "silent";
  // The silent time grows without new data, hence the one-second timer. With an item the second
  // line shows the item's text instead, so no timer is needed.
  if (it == nullptr && silent) c.After(1s);

  c.Key(r.key);
  ui::Element row = ui::Row(c)
                        .Height(48)
                        .Padding(0, 10, 0, 8)
                        .Gap(10)
                        .AlignItems(ui::Center)
                        .Radius(8)
                        .Margin(0, 0, 1, 0)
                        .Label(name);
  const bool selected = r.key == ck.sel;
  const bool focused = ck.fleetFocus.FocusWithin(c);
  if (pal.dark) row.Border(1, ui::Color{0, 0, 0, 0});
  ui::Color bg{0, 0, 0, 0};
  // A selected row keeps a paler mark while the focus is outside the list, so the choice stays
  // visible without looking active. Hover counts only for a row that is not selected.
  if (selected && focused) bg = pal.rowSelected;
  else if (selected) bg = pal.rowSelected.Alpha(0.6f);
  else if (row.Hovered()) bg = pal.rowHover;
  if (selected && focused) chosen(row, pal);
  row.Background(row.AnimateColor("bg", bg, ui::Animation{.Duration = std::chrono::milliseconds(120)}));
  // The ring is left out while the lightbox is up or the keys are owned elsewhere, even if the
  // list still has the focus. It is drawn one unit inside the row: 300 by 48 gives a ring of 298
  // by 46.
  if (selected && focused && !ckLightbox(*this) && !keysOwned()) {
    row.DrawOver([ring = pal.accent](ui::Painter& p, ui::Rect b) {
      p.Stroke(ui::Rect{b.X + 1, b.Y + 1, b.W - 2, b.H - 2}, ring, 8, 2);
    });
  }
  // The press already selects the row; opening it in the stacked layout below waits for the click.
  if (row.Pressed() || row.Clicked()) {
    ckSelect(r);
    holdKeys("row", base::Duration(0), [] { return true; });
  }
  if (row.Clicked() && ck.stacked) {
    ck.stackFocus = true;
    c.Invalidate();
  }
  if (row.DoubleClicked() && agp != nullptr) {
    // The deferred call runs after this draw, when the agent list may have changed, so it takes a
    // copy and not the reference into the list.
    const client::Agent copy = ag;
    defer_([this, copy] { goToAgent(copy); });
  }
  // The row is captured by value because the menu callback can outlive this call's reference.
  // ckRowMenu looks the agent and item up again from its indices.
  ui::ContextMenu(row, [this, r](ui::Menu& m) { ckRowMenu(m, r); });
  if (agp != nullptr && !ag.Cwd.empty()) {
    // Tidies the path by text alone, without touching the disk: /a/b/../c becomes /a/c.
    const std::string dir = std::filesystem::path(ag.Cwd).lexically_normal().string();
    rowTooltip(c, row, hostOf(ag.Session)->shortDir(dir));
  }

  const auto shownSt = ckShownStatus(it, ag);
  const std::string& status = shownSt.first;
  const bool unread = shownSt.second;
  // StateAt and Since are in nanoseconds and ago takes milliseconds. An item with a time of its
  // own replaces the agent's.
  int64_t ageMs = ag.StateAt / 1'000'000;
  if (it != nullptr && it->Since > 0) ageMs = it->Since / 1'000'000;
  const std::string age = ago(ageMs, wall);
  const int weight = unread || r.group == 0 ? 600 : 500;
  std::string letter;
  // The same three conditions as in ckFanLetters. The letters are keyed by session name alone, so
  // without the host test a remote agent could pick up the letter of a local session with the same
  // name.
  if (!ag.Group.empty() && ag.Host.empty() && !ag.Session.empty()) {
    if (auto l = ck.letters.find(ag.Session); l != ck.letters.end()) letter = l->second;
  }
  // Room left for the harness on the first line. Of the fixed parts, 18 is the row's padding, 14
  // the status icon and 28 the four gaps of 7. With a width of 300, an age of 30 and a name of
  // 120, 72 remain. The name is measured in the weight it is drawn in, or the sum would be off.
  float room = ck.fleetW - 16 - 18 - 2 - 14 - 28 - natural(c, age, 12, 400) - natural(c, name, 13, weight);
  // The attempt chip takes 16 and its gap 7.
  if (!letter.empty()) room -= 23;
  const std::string label = harnessName(harness);
  // The 16 is the harness icon of 12 and its gap of 4. With 72 left, a label of 50 fits (66) and
  // one of 60 does not (76); then the icon stands alone with a tooltip.
  const bool showLabel = ck.manyHarness && !harness.empty() && 16 + natural(c, label, 12, 400) <= room;
  const bool stopped = it == nullptr && !ag.Message.empty() && !silent && (ag.State == "idle" || ag.State == "unknown");
  // The task given at the start fills the line only while neither item nor agent has anything to
  // say. It is found by the agent's own name, not by the shown one.
  if (verb.empty() && rest.empty() && ag.Message.empty()) {
    if (auto t = ck.spawnTasks.find(ag.Name); t != ck.spawnTasks.end()) rest = t->second;
  }

  row.Children([&] {
    ui::Column(c).Grow(1).MinWidth(0).Gap(3).Children([&] {
      ui::Row(c).Gap(7).AlignItems(ui::Center).Children([&] {
        statusIconP(c, pal, status, unread, -1, 14);
        if (!letter.empty()) attemptChip(c, pal, letter);
        oneLine(c, name, 13, weight).TextColor(pal.text);
        // With a single known harness in the list the icon would tell nothing, so it is left out;
        // an agent without a harness still gets one.
        if (ck.manyHarness || harness.empty()) {
          ui::Row(c).Gap(4).Shrink(0).AlignItems(ui::Center).Children([&] {
            ui::Element icon = ui::Icon(c, harnessIcon(harness)).Size(12, 12).TextColor(pal.textFaint);
            if (showLabel) {
              ui::Text(c, label).FontSize(12).TextColor(pal.textMuted).SingleLine();
            } else if (!harness.empty()) {
              pointerTooltip(c, icon, "ck-harness-" + r.key, label);
            }
          });
        }
        ui::Spacer(c);
        ui::Text(c, age).FontSize(12).TextColor(pal.textFaint).FontFeatures("tnum").SingleLine().Shrink(0);
      });
      // The indent of 21 is the status icon's 14 and the gap of 7, which lines this text up with
      // what follows the icon.
      ui::Row(c).Margin(0, 0, 0, 21).MinWidth(0).Children([&] {
        if (!verb.empty() || !rest.empty()) {
          std::vector<ui::Span> spans;
          if (!verb.empty()) {
            ui::Span v;
            // The verb can hold a tool name taken from an item's summary, so it is spelled out
            // like the rest.
            v.Text = paneText(verb) + " ";
            v.Color = pal.attnText;
            v.Weight = 600;
            spans.push_back(std::move(v));
          }
          ui::Span t;
          t.Text = paneText(rest);
          t.Color = stopped ? pal.textFaint : pal.textMuted;
          spans.push_back(std::move(t));
          c.RichText(spans).FontSize(12).SingleLine().Ellipsis("…").MinWidth(0).Shrink(1);
        } else if (ag.State == "unknown" && silent && ag.StateAt > 0) {
          ui::Text(c, loc::CockpitNoReportFor(ckSilentFor(wall, ag))).FontSize(12).TextColor(pal.textFaint).SingleLine();
        } else {
          ui::Text(c, loc::CockpitNoActivity()).FontSize(12).TextColor(pal.textFaint).SingleLine();
        }
      });
    });
  });
}

void App::ckRowMenu(ui::Menu& m, const ckRow& r) {
  const client::Agent* agp = ck.agentOf(r);
  const client::AttentionItem* itp = ck.itemOf(r);
  // Copies, because selecting a row or running an action may change the lists that the two
  // pointers lead into.
  const std::optional<client::Agent> ag = agp ? std::optional(*agp) : std::nullopt;
  const std::optional<client::AttentionItem> it = itp ? std::optional(*itp) : std::nullopt;
  // Must run before the action: ckSettle, ckReject, ckSnooze and ckDismiss are not told which row
  // is meant.
  auto pick = [this, r] { ckSelect(r); };
  if (ag) {
    if (m.Item(loc::CockpitOpenPane()).Chosen()) {
      pick();
      goToAgent(*ag);
    }
    if (m.Item(loc::CockpitReply()).Chosen()) {
      pick();
      if (ui::Handle* box = replyRef()) box->Focus();
    }
    if (m.Item(ag->Settled ? loc::CockpitUnsettle() : loc::CockpitSettle()).Chosen()) {
      pick();
      ckSettle();
    }
  }
  if (!it) return;
  m.Separator();
  // An approval that holds a request can be allowed or rejected and gets no snooze entry below.
  const bool held = heldApproval(*it);
  if (held) {
    if (m.Item(loc::CockpitAllowOnce()).Chosen()) {
      pick();
      ckAskFor(0);
    }
    if (m.Item(loc::CockpitReject()).Chosen()) {
      pick();
      ckReject();
    }
  }
  // The test comes first so that the entry is not even added when there is no held mail.
  if (it->HeldID != 0 && m.Item(loc::CockpitPassMail()).Chosen()) {
    pick();
    ckPassHeld(*it);
  }
  if (!held && m.Item(it->SnoozedUntil != 0 ? loc::CockpitWake() : loc::CockpitSnooze()).Chosen()) {
    pick();
    ckSnooze();
  }
  if (m.Item(loc::CockpitDismiss()).Chosen()) {
    pick();
    ckDismiss();
  }
}

// --- The sidebar's agents row ------------------------------------------------------------------

void App::agentsRow(ui::Context& c, const palette& pal) {
  const int waiting = needsCount();
  c.Key("agents-row");
  ui::Element row = ui::Row(c)
                        .Height(32)
                        .Padding(0, 10, 0, 12)
                        .Gap(10)
                        .AlignItems(ui::Center)
                        .Radius(6)
                        .Margin(0, 0, 6, 0)
                        .Label(loc::ActionAgents())
                        .Cursor(cursorHand);
  if (pal.dark) row.Border(1, ui::Color{0, 0, 0, 0});
  if (ck.open) {
    row.Background(pal.rowSelected);
    chosen(row, pal);
  } else if (row.Hovered()) {
    row.Background(pal.rowHover);
  }
  pointerTooltip(c, row, "agents-tip", withKeys(loc::ActionAgents(), keys("agents.toggle")));
  // newHover was set by the previous draw, since the button is laid out further down. Without this
  // test a click on the plus could also toggle the cockpit.
  if (row.Clicked() && !ck.newHover) {
    c.Invalidate();
    toggleCockpit();
  }
  const bool over = row.Hovered();
  row.Children([&] {
    ui::Icon(c, agentsIcon()).Size(16, 16).TextColor(pal.textMuted).Shrink(0);
    oneLine(c, loc::ActionAgents(), 13, 500).TextColor(pal.text);
    ui::Spacer(c);
    if (waiting > 0) countBadge(c, waiting, pal.attnFill, pal.attnInk);
    c.Key("agents-new");
    ui::Element add = ui::Row(c)
                          .Size(22, 22)
                          .Radius(6)
                          .AlignItems(ui::Center)
                          .Justify(ui::Center)
                          .Shrink(0)
                          .Label(loc::CockpitNewAgent());
    const bool addOver = add.Hovered();
    ck.newHover = addOver;
    // The button is made transparent and not left out, so it keeps its place and the row does not
    // shift when the pointer enters.
    if (!over && !addOver) add.Opacity(0);
    if (addOver) add.Background(pal.rowHover);
    pointerTooltip(c, add, "agents-new-tip", withKeys(loc::CockpitNewAgent(), keys("agents.new")));
    if (add.Clicked()) {
      c.Invalidate();
      newAgent();
    }
    add.Children([&] { ui::Icon(c, plusIcon()).Size(14, 14).TextColor(pal.textMuted); });
  });
}

}  // namespace dravo::app
