// What the pane header places: the shared chip, the state, process and zoom chips, the icon
// before a pane's title, the pane controls shown on hover, and the big number label drawn
// over each pane while the key mode waits for a pane number.

#include <algorithm>
#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/icons.h"
#include "cmd/dravo/panes/header.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

// --- Chips ---------------------------------------------------------------------------------

void App::stateChip(ui::Context& c, const palette& pal, const proto::Pane& p, bool multi, const headerPlan& plan) {
  // stateText pairs the words with their font weight. Empty words mean this status has no chip, so
  // nothing is drawn and no key is set.
  const auto said = stateText(p);
  const std::string& text = said.first;
  const int weight = said.second;
  if (text.empty()) return;
  const bool waiting = p.Status == proto::kWaiting, working = p.Status == proto::kWorking;
  ui::Color bg = pal.chip, fg = pal.textMuted;
  // Only a waiting, failed or exited pane changes the colours. Every other status keeps the muted
  // pair set above.
  if (waiting) {
    bg = pal.attnFill;
    fg = pal.attnInk;
  } else if (p.Status == proto::kError || p.Status == proto::kExited) {
    bg = pal.danger.Alpha(0.10f);
    fg = pal.dangerText;
  }
  std::string shown = text;
  if (working) {
    // A negative Progress means there is no percentage, so the time since p.Since stands in. With
    // the message "build", a progress of 37 reads "build · 37%"; without a message it is just
    // "37%".
    const std::string live = p.Progress < 0 ? ago(p.Since, clock().WallNow()) : itoa(p.Progress) + "%";
    shown = p.Message.empty() ? live : p.Message + " · " + live;
  }
  // Only a waiting pane is asked for its need. For the others the pair stays empty, and an empty
  // verb makes the chip fall back to the plain text in shown.
  const auto need = waiting ? paneNeedWords(p) : std::pair<std::string, std::string>{};
  const std::string &verb = need.first, &rest = need.second;
  // A lone pane's hover controls have no close button, so once it has exited the button is placed
  // beside this chip instead.
  const bool closes = p.Status == proto::kExited && !multi;

  c.Key("state");
  ui::Element e = chip(c, pal, bg, fg, inPlace([&] {
    if (!verb.empty()) {
      oneLine(c, verb, 12, 600).Shrink(0);
      if (!rest.empty()) oneLine(c, rest, 12, 400);
      return;
    }
    ui::Element t = oneLine(c, shown, 12, weight);
    // Changing digits keep their width, so the chip does not twitch.
    if (working) t.FontFeatures("tnum");
  }));
  e.MaxWidth(stateCapWaiting);
  // A sized plan has already settled the widths, so the chip must not shrink further. Its stateW
  // covers the close button too, which is why closeRoom comes off when that button follows.
  // Without sizes the chip may shrink to nothing to let the header fit.
  if (plan.sized) {
    e.Shrink(0).MaxWidth(plan.stateW - (closes ? closeRoom : 0));
  } else {
    e.Shrink(1).MinWidth(0);
  }
  if (!closes) return;
  iconButton(c, "close-" + p.ID, closeIcon(), loc::PaneClose(), pal, [this, id = p.ID] {
    // The click only queues the closing, with a copy of the id. When the work runs, it looks for
    // the session that holds the pane at that time; if the pane has gone meanwhile, nothing
    // happens.
    later.push_back([this, id] {
      for (const proto::Session& s : st.Sessions) {
        if (s.PaneByID(id) == nullptr) continue;
        closePane(s, id, false);
        // Leave the loop right after closing: closing the last pane can take its session out of
        // the very list being walked.
        return;
      }
    });
  });
}

void App::paneChips(ui::Context& c, const palette& pal, const proto::Pane& p, bool multi, const headerPlan& plan) {
  if (plan.state) stateChip(c, pal, p, multi, plan);
  // The plan alone decides which chips appear. The state chip comes first, so a header without
  // room for the process name still tells the state.
  if (!plan.process) return;
  c.Key("process");
  ui::Element e = chip(c, pal, pal.chip, pal.textMuted, [&] { oneLine(c, p.Process, 12, 0); }).Shrink(0);
  ui::Tooltip(e, paneTexts.foreground);
  if (plan.sized) e.MaxWidth(plan.processW);
}

void App::zoomChip(ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p) {
  const std::string label = loc::PaneZoomedEnd();
  c.Key("zoomed");
  ui::Element b = ui::ButtonBase(c)
                      .Row()
                      .Height(20)
                      .Padding(0, 7)
                      .Gap(5)
                      .Radius(6)
                      .AlignItems(ui::Center)
                      .Shrink(0)
                      .Label(label)
                      .TextColor(pal.accentText);
  ui::Tooltip(b, withKeys(label, keys("pane.zoom")));
  // The hover state is read from the button just built, so the background can only be set after
  // the chain above.
  b.Background(pal.accent.Alpha(b.Hovered() ? 0.22f : 0.14f));
  // All panes but the zoomed one are hidden: three panes give 2. The size is made signed before
  // the subtraction, so it cannot wrap around.
  const int64_t hidden = static_cast<int64_t>(s.Panes.size()) - 1;
  b.Children(inPlace([&] {
    ui::Icon(c, unzoomIcon()).Size(12, 12);
    oneLine(c, loc::PaneZoomedHides(hidden), 12, 500);
  }));
  if (b.Clicked()) {
    // The session is looked up again by its id when the queued work runs, so a session that ended
    // in between is simply skipped.
    later.push_back([this, sid = s.ID, id = p.ID] {
      if (const proto::Session* now = sessionByID(sid)) zoomPane(*now, id);
    });
  }
}

// --- The icon ------------------------------------------------------------------------------

std::tuple<std::string, bool, bool> App::paneMark(const proto::Pane& p) {
  // Returns the status, the unread flag and whether a status mark replaces the program's icon. A
  // pane that is busy or unread speaks for itself, and the agents are not consulted.
  if (p.Status != proto::kIdle || p.Unread) return {p.Status, p.Unread, true};
  // An idle, read pane may still belong to a known agent. Only panes on a local host are matched,
  // and agents that carry a Host are passed over, so equal ids on different hosts are not mixed
  // up.
  if (ck.loaded && !ck.agents.empty() && !hostOf(p.ID)->remote()) {
    for (const client::Agent& ag : ck.agents) {
      if (!ag.Host.empty() || ag.Window != p.ID) continue;
      auto [st, unread] = ckStatus(attentionOf(ag), ag);
      return {std::move(st), unread, true};
    }
  }
  // No agent matched: the pane is idle, and it gets a mark only if it names an agent itself. A
  // plain shell therefore shows its program's icon.
  return {std::string(proto::kIdle), false, !p.Agent.empty()};
}

const ui::SVG& programIcon(const proto::Pane& p) {
  if (p.Browser()) return globeIcon();
  // The first name with an icon wins, in the order agent, process, runtime. An empty or unknown
  // name falls through to the next, and the terminal icon is the last resort.
  for (const std::string* name : {&p.Agent, &p.Process, &p.Runtime}) {
    if (name->empty()) continue;
    if (auto it = programIcons().find(*name); it != programIcons().end()) return it->second;
  }
  return terminalIcon();
}

void App::paneIcon(ui::Context& c, const palette& pal, const proto::Pane& p, float size) {
  const auto [st, unread, mark] = paneMark(p);
  c.Key("icon");
  // Both branches draw at the same size under the same key, so the title beside the icon does not
  // move when a mark comes or goes.
  if (mark) {
    statusIconP(c, pal, st, unread, p.Progress, size);
    return;
  }
  ui::Icon(c, programIcon(p)).Size(size, size).TextColor(pal.textFaint);
}

// --- Controls and labels -------------------------------------------------------------------

void App::paneControls(ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p, bool show,
                       bool multi) {
  c.Key("controls");
  ui::Element row = ui::Row(c).Gap(0).AlignItems(ui::Center).Shrink(0);
  // The opacity runs towards 1 or 0 over 120 ms, so for some frames after show turns false the row
  // is still partly visible.
  const float o = row.Animate("shown", show ? 1 : 0, 120ms);
  row.Opacity(o);
  if (!show) {
    // The fading row stops taking the pointer at once, not only when it has vanished.
    row.PassThrough();
    if (o <= 0) {
      row.Invisible();
      // Hidden buttons take no room, pointer or keys: only one holding the keyboard is built
      // once more, so that it lets the keyboard go as it hides.
      if (!row.FocusWithin()) return;
    }
  }
  const std::string sid = s.ID, id = p.ID;
  row.Children(inPlace([&] {
    iconButton(c, "split-r", splitRightIcon(), paneTexts.splitRight, pal, [&] { splitPane(s, id, "right"); });
    iconButton(c, "split-d", splitDownIcon(), paneTexts.splitDown, pal, [&] { splitPane(s, id, "down"); });
    // Zoom and close are offered only among several panes; a lone pane gets just the two splits.
    if (!multi) return;
    const bool zoomed = s.Zoomed == id;
    iconButton(c, "zoom", zoomed ? unzoomIcon() : zoomIcon(), zoomed ? paneTexts.showAll : paneTexts.zoom, pal,
               inPlace([&] {
                 // Only the queued work keeps copies of the ids.
                 later.push_back([this, sid, id] {
                   if (const proto::Session* now = sessionByID(sid)) zoomPane(*now, id);
                 });
               }));
    iconButton(c, "close", closeIcon(), paneTexts.close, pal, inPlace([&] {
      later.push_back([this, sid, id] {
        if (const proto::Session* now = sessionByID(sid)) closePane(*now, id, true);
      });
    }));
  }));
}

void App::paneLabel(ui::Context& c, const palette& pal, const proto::Session& s, const std::string& id) {
  // Labels are single digits, so ten panes are the most that can be told apart. With eleven, no
  // pane gets a label, not even the first.
  if (s.Panes.size() > 10) return;
  const auto it = std::find_if(s.Panes.begin(), s.Panes.end(), [&](const proto::Pane& p) { return p.ID == id; });
  if (it == s.Panes.end()) return;
  // Counts from 1 in the session's own order: the first pane is 1, the ninth 9, and the tenth
  // wraps to 0.
  const int64_t n = (it - s.Panes.begin() + 1) % 10;
  c.Key("label");
  // The outer box covers the whole pane to centre the number, and lets the pointer through to what
  // lies below.
  ui::Box(c).Absolute().Left(0).Top(0).Right(0).Bottom(0).Center().PassThrough().Children([&] {
    ui::Box(c).Padding(4, 28).Radius(18).Background(pal.accentFill).Children([&] {
      ui::Text(c, itoa(n)).FontSize(64).FontWeight(700).TextColor(pal.accentInk).SingleLine();
    });
  });
}

}  // namespace dravo::app
