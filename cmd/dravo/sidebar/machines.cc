// The machines section of the sidebar: a header with the add button, one row per other
// machine with its state, load or problem and the buttons that fix it, and below each row
// the machine's groups; the texts that describe a machine wherever it is mentioned, the tag
// and dot of its group headers, and its menu with the colour submenu. UI thread.

#include "cmd/dravo/sidebar/machines.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/sidebar/hostcolors.h"
#include "internal/dravo/settings/settings.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// The preference that folds a machine's sessions away.
std::string machineKey(const host& h) { return "machine:" + h.name; }

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// One decimal is given just for decimals == 1, and two for any other value: 1.256 reads "1.3" with
// 1 and "1.26" with 2.
std::string loadText(double load, int decimals) {
  return base::Sprintf(decimals == 1 ? "%.1f" : "%.2f", load);
}

// The load the report gives, as the tip and the status line say it.
std::string loadLine(const client::HostReport& r) { return loc::HostLoad(loadText(r.Load1, 2), r.Cores); }

}  // namespace

// --- Texts ---------------------------------------------------------------------------------

bool rawReason(std::string_view text) {
  // A reason counts as raw when it holds a colon and a space, a line break or "exit status", as
  // command output tends to. The test looks at nothing else, so a worded sentence with ": " in it
  // is raw as well. machineRow then shows plainReason's text in its place and keeps the full one
  // in a tooltip.
  return contains(text, ": ") || contains(text, "\n") || contains(text, "exit status");
}

// Turns raw output into one short sentence by the first phrase that matches, or gives back word
// when none does. "bash: kelvo: command not found" gives the no-kelvo text, while "host not found"
// names no kelvo and falls through to word.
std::string plainReason(std::string_view raw, const std::string& word) {
  // The phrases below are in lower case, so the text is lowered first; "Connection refused" would
  // not match otherwise.
  const std::string s = base::text::ToLowerASCII(raw);
  if (contains(s, "command not found") || (contains(s, "not found") && contains(s, "kelvo"))) {
    return loc::HostReasonNoKelvo();
  }
  // Order decides when a text holds several phrases: one with both "connection refused" and
  // "permission denied" is told as refused.
  if (contains(s, "connection refused")) return loc::HostReasonRefused();
  if (contains(s, "timed out") || contains(s, "no route to host")) return loc::HostReasonTimeout();
  if (contains(s, "permission denied") || contains(s, "host key")) return loc::HostReasonAuth();
  return word;
}

// The first match wins. A ready connection overrides whatever the last report says, and the
// statuses that need attention are tested before connFailed, so a failed connection with status
// "no_daemon" gets the attention colour and not the danger one. What is left, such as an alias or
// a machine still connecting, stays faint.
ui::Color App::hostDotColor(const palette& pal, const host& h) const {
  const std::string& st = h.rep.Status;
  if (h.conn == connReady) return linkUp(pal);
  if (h.conn == connVersion || st == "tailscale_check") return pal.attention;
  if (st == "no_daemon" || st == "no_kelvo" || st == "reconnecting") return pal.attention;
  if (h.conn == connFailed) return pal.danger;
  return pal.textFaint;
}

// Work in progress comes first, then the connection, then the reported status. An "update" in
// h.busy has no word here, so the machine keeps the one its connection or status gives;
// hostProblem is where an update is told.
std::string App::hostStatusWord(const host& h) const {
  if (h.busy == "start") return loc::HostStarting();
  if (h.busy == "install") return loc::HostInstallingShort();
  if (h.conn == connReady) return loc::HostStatusUp();
  if (h.conn == connAlias) return loc::HostStatusSameMachine();
  const std::string& st = h.rep.Status;
  // Ready connections have already returned, so "up" here means the machine was reported up while
  // its connection is not ready. An empty status, with no report yet, reads the same way.
  if (st == "up" || st.empty() || st == "connecting") return loc::StatusConnecting();
  if (st == "no_kelvo") return loc::HostStatusNoKelvo();
  if (st == "no_daemon") return loc::HostStatusNoDaemon();
  if (st == "incompatible") return loc::HostStatusOtherVersion();
  if (st == "reconnecting") return loc::HostStatusReconnecting();
  if (st == "tailscale_check") return loc::HostStatusSignIn();
  // Any status not named above ends here, so a new status value needs its own line or it will read
  // as unreachable.
  return loc::HostStatusUnreachable();
}

// Joins just the parts that are known, so the result can be empty and callers test for that. A
// round trip below 1 ms is left out, and the session count waits for h.loaded, so a list that has
// not been loaded is not shown as zero sessions.
std::string App::hostSummary(const host& h) const {
  std::vector<std::string> parts;
  if (const std::string v = h.version(); !v.empty()) parts.push_back("kelvo " + v);
  if (h.rep.RTTMillis >= 1) parts.push_back(base::Sprintf("%d ms", h.rep.RTTMillis));
  if (h.loaded) {
    // A session belongs to the machine when hostOf gives this very object. The addresses are
    // compared, not the names, so h must be the host itself; a copy of it would count none.
    const auto n = std::count_if(st.Sessions.begin(), st.Sessions.end(),
                                 [&](const proto::Session& s) { return hostOf(s.ID).get() == &h; });
    parts.push_back(loc::HostSessions(static_cast<int64_t>(n)));
  }
  return base::text::Join(parts, " · ");
}

// The name and address are always the first line, and each other line is added when its value is
// present. The reason is dropped for a machine that is up, but the detail is kept in any status. A
// drop is told when there is both a count and a reason for it.
std::string App::hostTip(const host& h) const {
  const client::HostReport& r = h.rep;
  std::vector<std::string> lines{h.name + " · " + r.Addr};
  if (const std::string v = h.version(); !v.empty()) lines.push_back(loc::HostRunsKelvo(v));
  if (r.LoadKnown()) lines.push_back(loadLine(r));
  if (r.Status != "up" && !r.Reason.empty()) lines.push_back(r.Reason);
  if (!r.Detail.empty()) lines.push_back(r.Detail);
  if (r.Drops > 0 && !r.DropReason.empty()) lines.push_back(loc::HostLastDrop(r.DropReason));
  if (r.Queued > 0) lines.push_back(loc::HostQueued(r.Queued));
  return base::text::Join(lines, "\n");
}

// Gives the text of what is wrong or under way, or an empty string when there is nothing to tell.
// For a machine that is up, that is h.err, which may be empty.
std::string App::hostProblem(const host& h) const {
  if (h.busy == "start") return loc::HostStartingOn(h.name);
  if (h.busy == "install") return loc::HostInstalling(h.name);
  if (h.busy == "update") return loc::HostUpdating(h.name);
  const std::string& st = h.rep.Status;
  if (st == "up") return h.err;
  // Nothing is known of the machine before the first report list.
  if (st.empty() && !hostsKnown) return {};
  // For an unreachable machine the detail is preferred to the reason. Other statuses use the
  // reason, and an empty text falls back to the status word, so a "no_daemon" report without a
  // reason still says something.
  std::string text = st == "unreachable" && !h.rep.Detail.empty() ? h.rep.Detail : h.rep.Reason;
  return text.empty() ? hostStatusWord(h) : text;
}

// An unknown version is written "?" so the sentence keeps its shape. local() is dereferenced
// unchecked, so it has to give a host by the time this is called.
std::string App::hostVersionDetail(const host& h) const {
  const std::string v = h.version();
  return loc::HostVersionDetail(h.name, v.empty() ? "?" : v, local()->version());
}

std::string App::hostStatus(const host& h) const {
  // A problem is told even when the connection is ready: a machine that is up with h.err set shows
  // that error and not its summary.
  if (std::string p = hostProblem(h); !p.empty()) return p;
  if (h.conn != connReady) return hostStatusWord(h);
  std::string out = loc::HostStatusUp();
  if (const std::string sum = hostSummary(h); !sum.empty()) out += " · " + sum;
  if (h.rep.LoadKnown()) out += " · " + loadLine(h.rep);
  return out;
}

// --- The section ---------------------------------------------------------------------------

void App::machinesSection(ui::Context& c, const palette& pal, int gi, int* n) {
  std::vector<hostPtr> remotes;
  for (const hostPtr& h : hosts) {
    if (h->remote()) remotes.push_back(h);
  }
  // With no other machine the whole section goes, the header and its add button included.
  if (remotes.empty()) return;

  c.Key("machines");
  ui::Row(c)
      .Height(28)
      .Margin(gi != 0 ? 18.0f : 2.0f, 0, 3, 0)
      .Padding(0, 6, 0, pal.dark ? 13 : 12)
      .Gap(6)
      .AlignItems(ui::Center)
      .Children([&] {
        oneLine(c, loc::MachinesTitle(), 12.5f, 600).TextColor(pal.textMuted);
        ui::Textf(c, "%d", remotes.size())
            .FontSize(12.5f)
            .TextColor(pal.textFaint)
            .FontFeatures("tnum")
            .Shrink(0);
        ui::Spacer(c);
        c.Key("add-machine");
        ui::Element add = ui::ButtonBase(c)
                              .Size(20, 20)
                              .Radius(5)
                              .Center()
                              .Shrink(0)
                              .TextColor(pal.textFaint)
                              .Label(loc::MachineAdd());
        ui::Tooltip(add, loc::MachineAdd());
        if (add.Hovered()) add.Background(pal.rowHover).TextColor(pal.text);
        add.Children([&] { ui::Icon(c, plusIcon()).Size(13, 13); });
        if (add.Clicked()) openSettings("hosts");
      });

  for (const hostPtr& h : remotes) {
    machineRow(c, pal, h);
    // This is looked up after machineRow because a click there changes the same entry, and the
    // groups then fold or open in this very pass. A machine with no entry is open. Folding hides
    // the groups alone; the row and its detail lines stay.
    if (const auto it = pr.Collapsed.find(machineKey(*h)); it != pr.Collapsed.end() && it->second) continue;
    c.Key("in-" + h->name);
    ui::Column(c).Children([&] {
      std::vector<group> gs = hostGroups(h);
      // front() on an empty list is undefined, and a machine may have no groups.
      if (!gs.empty()) gs.front().first = true;
      // The header stands above every group here.
      for (const group& g : gs) groupView(c, pal, g, 1, n);
    });
  }
}

// Builds the header line and, below it, the detail: a summary, or the problem with its fixes. The
// name makes up both the element keys and the fold preference, so machines that shared a name
// would fold together.
void App::machineRow(ui::Context& c, const palette& pal, const hostPtr& h) {
  const std::string key = machineKey(*h);
  const auto folded = pr.Collapsed.find(key);
  const bool collapsed = folded != pr.Collapsed.end() && folded->second;
  const bool connected = h->conn == connReady;
  const std::string word = hostStatusWord(*h);
  const ui::Color dot = hostDotColor(pal, *h);
  const client::HostReport& r = h->rep;

  c.Key("machine-" + h->name);
  ui::Column(c).Margin(4, 0, 2, 0).Children([&] {
    c.Key("hdr");
    ui::Element row =
        ui::Row(c).Height(28).Padding(0, 6, 0, 8).Gap(7).AlignItems(ui::Center).Radius(6);
    const bool hovered = row.Hovered();
    if (hovered) row.Background(pal.rowHover);
    pointerTooltip(c, row, "tip-machine-" + h->name, hostTip(*h));
    // The menu is filled later, when the parameter h no longer exists, so the lambda holds its own
    // copy of the pointer. The deferred actions below do the same.
    ui::ContextMenu(row, [this, h](ui::Menu& m) { hostMenu(m, h); });
    // The add button lies inside the row, and this flag keeps a press on it from also folding the
    // machine.
    bool added = false;
    row.Children([&] {
      if (!h->busy.empty()) {
        ui::Spinner(c).Size(10, 10).TextColor(pal.textFaint).Shrink(0);
      } else {
        // The label gives the state in words, as the dot itself shows it by colour alone.
        ui::Box(c).Size(8, 8).Radius(4).Background(dot).Shrink(0).Label(word);
      }
      ui::Text(c, h->name)
          .FontSize(13)
          .FontWeight(650)
          .TextColor(pal.text)
          .SingleLine()
          .Ellipsis("…")
          .Shrink(1)
          .MinWidth(0);
      ui::Element chev = ui::Icon(c, chevronIcon()).Size(10, 10).TextColor(pal.textFaint).Shrink(0);
      // The chevron points at 0 degrees when folded and 90 when open. It fades out on an open row
      // that is not hovered, but stays on a folded one, so hidden groups leave a visible mark.
      chev.Rotate(chev.AnimateTo("turn", collapsed ? 0 : 90, ui::Snappy));
      chev.Opacity(chev.Animate("shown", collapsed || hovered ? 1 : 0, 120ms));
      ui::Spacer(c);
      // The right end holds one thing at a time: the add button while a connected row is hovered,
      // otherwise the load or the status word. The load needs a report of "up" with a known load,
      // and an alias gets the word instead.
      if (!(hovered && connected)) {
        if (h->conn != connAlias && r.Status == "up" && r.LoadKnown()) {
          loadMeter(c, pal, r);
        } else {
          ui::Text(c, word).FontSize(11.5f).FontWeight(500).TextColor(dot).SingleLine().Shrink(0);
        }
        return;
      }
      c.Key("add");
      ui::Element add = ui::ButtonBase(c)
                            .Size(20, 20)
                            .Radius(5)
                            .Center()
                            .Shrink(0)
                            .TextColor(pal.textMuted)
                            .Label(loc::NewSessionIn(h->name));
      ui::Tooltip(add, loc::NewSessionIn(h->name));
      if (add.Hovered()) add.Background(pal.control).TextColor(pal.text);
      add.Children([&] { ui::Icon(c, plusIcon()).Size(13, 13); });
      if (add.Clicked()) {
        added = true;
        defer_([this, h] { newSessionOn(h, ""); });
      }
    });
    if (!added && row.Clicked()) {
      // Indexing makes a missing entry as false, so the first click stores true. The second turns
      // it to false and erases it, which leaves just the folded machines in the preferences. The
      // reference f is dead after the erase and must not be used below it.
      bool& f = pr.Collapsed[key];
      f = !f;
      if (!f) pr.Collapsed.erase(key);
      savePrefs();
      // The chevron above was built from the value of collapsed read before the click, so another
      // frame is asked for to show the new state.
      c.AnimationFrame();
    }

    c.Key("detail");
    ui::Column(c).Padding(0, 6, 0, 23).Gap(6).Children([&] {
      if (h->conn == connAlias) {
        ui::Text(c, loc::HostSameMachineAs(h->alias)).FontSize(11.5f).TextColor(pal.textFaint).LineHeight(1.35f);
        return;
      }
      // A connected machine, or one that is up with no work and no error, gets at most the summary
      // line. The return also skips hostFixes, so no buttons appear under it.
      if (connected || (r.Status == "up" && h->busy.empty() && h->err.empty())) {
        if (const std::string sum = hostSummary(*h); !sum.empty()) {
          ui::Text(c, sum).FontSize(11.5f).TextColor(pal.textFaint).SingleLine().Ellipsis("…").MinWidth(0);
        }
        return;
      }
      if (const std::string problem = hostProblem(*h); !problem.empty()) {
        // For example, "ssh: connect to host box port 22: Connection refused" is raw because of
        // its ": ", shows as the refused text and keeps the whole line in the tooltip. A problem
        // shown as it stands gets no tooltip, which would only repeat it.
        const std::string shown = rawReason(problem) ? plainReason(problem, word) : problem;
        ui::Element t =
            ui::Text(c, shown).FontSize(12).TextColor(pal.textMuted).LineHeight(1.35f).Selectable();
        if (shown != problem) ui::Tooltip(t, problem);
      }
      hostFixes(c, pal, h);
    });
  });
}

// The colour follows LoadShare, with both limits inclusive: 0.65 stays faint, 0.7 to just under
// 0.9 takes the attention colour, and 0.9 or more the danger one. The higher limit must be tested
// first, or 0.95 would stop at the lower. The label has one decimal; the tooltip has two and the
// cores.
void App::loadMeter(ui::Context& c, const palette& pal, const client::HostReport& r) {
  const float ratio = r.LoadShare();
  ui::Color col = pal.textFaint;
  if (ratio >= 0.9f) {
    col = pal.dangerText;
  } else if (ratio >= 0.7f) {
    col = pal.attnText;
  }
  c.Key("load");
  ui::Element t = ui::Text(c, loc::HostLoadLabel(loadText(r.Load1, 1)))
                      .FontSize(12)
                      .FontFeatures("tnum")
                      .TextColor(col)
                      .SingleLine()
                      .Shrink(0);
  ui::Tooltip(t, loadLine(r));
}

// --- Group headers -------------------------------------------------------------------------

void App::hostTag(ui::Context& c, const palette& pal, const hostPtr& h) {
  // One colour serves for both the text and, at 14 percent, the background, so the tag stays
  // readable as one piece. A machine without a ready connection has the whole tag dimmed.
  const ui::Color col = hostColor(pal, *h);
  c.Key("host");
  ui::Element tag = ui::Row(c)
                        .Height(18)
                        .Padding(0, 6, 0, 6)
                        .Radius(5)
                        .AlignItems(ui::Center)
                        .Shrink(0)
                        .Background(col.Alpha(0.14f));
  ui::Tooltip(tag, hostTip(*h));
  if (h->conn != connReady) tag.Opacity(0.55f);
  tag.Children([&] { ui::Text(c, h->name).FontSize(11.5f).FontWeight(600).TextColor(col).SingleLine(); });
}

void App::hostState(ui::Context& c, const palette& pal, const hostPtr& h) {
  // A ready connection gets no dot at all, so a dot in a group header means the machine is not
  // connected at the moment.
  if (h->conn == connReady) return;
  const std::string word = hostStatusWord(*h);
  ui::Element dot = ui::Box(c)
                        .Size(7, 7)
                        .Radius(3.5f)
                        .Background(hostDotColor(pal, *h))
                        .Shrink(0)
                        .Margin(0, 4, 0, 0)
                        .Label(word);
  ui::Tooltip(dot, word);
}

// --- Fixes ---------------------------------------------------------------------------------

bool smallButton(ui::Context& c, const palette& pal, const std::string& key, const std::string& label,
                 bool primary) {
  // Returns true in the pass in which the button is clicked, so the caller acts on the result at
  // once. The key has to differ from those of its neighbours in the same row. Hovering mixes 6
  // percent of the text colour into either background, so both kinds of button react alike.
  const ui::Color fg = primary ? pal.accentInk : pal.text;
  ui::Color bg = primary ? pal.accentFill : pal.control;
  c.Key(key);
  ui::Element b = ui::ButtonBase(c).Height(24).Padding(0, 10, 0, 10).Radius(6).AlignItems(ui::Center).Label(label);
  if (b.Hovered()) bg = bg.Mix(pal.text, 0.06f);
  b.Background(bg);
  b.Children([&] { ui::Text(c, label).FontSize(12).FontWeight(500).TextColor(fg).SingleLine(); });
  return b.Clicked();
}

void App::hostFixes(ui::Context& c, const palette& pal, const hostPtr& h) {
  // While a start, install or update is running there are no buttons, so a second one cannot be
  // begun from here.
  if (!h->busy.empty()) return;
  const std::string& st = h->rep.Status;
  c.Key("fixes");
  ui::Row(c).Gap(6).Children([&] {
    // The action is passed to defer_ and not run while the row is being built. It may outlive this
    // call, so the actions below capture h by value, never by reference.
    auto fix = [&](const char* key, const std::string& label, bool primary, std::function<void()> run) {
      if (smallButton(c, pal, key, label, primary)) defer_(std::move(run));
    };
    // The machine answers, but the dial failed: a stopped daemon offers a start and a protocol
    // mismatch an update, as the primary button. The later tests need a status other than "up", so
    // the keys "start" and "update" cannot occur twice in one row.
    if (st == "up" && h->dialFail == dialStopped) {
      fix("start", loc::HostStartDaemon(), true, [this, h] { startHostDaemon(h); });
    } else if (st == "up" && h->dialFail == dialProtocol) {
      fix("update", loc::CommonUpdate(), true, [this, h] { offerHostUpdate(h); });
    }
    if (st == "no_kelvo") fix("install", loc::HostInstallKelvo(), false, [this, h] { offerInstall(h); });
    if (st == "no_daemon") fix("start", loc::HostStartDaemon(), false, [this, h] { startHostDaemon(h); });
    if (st == "incompatible") fix("update", loc::CommonUpdate(), false, [this, h] { offerHostUpdate(h); });
    // The address is copied into the action, so a report that comes in before it runs does not
    // change the page that is opened. Without an address there is no button.
    if (st == "tailscale_check" && !h->rep.ApprovalURL.empty()) {
      fix("signin", loc::HostSignIn(), false, [this, url = h->rep.ApprovalURL] { openExternal(*this, url); });
    }
    // Trying again is offered beside the specific fix, not instead of it: "no_daemon" shows both
    // start and retry. It is left out while a connection is already being made.
    if (st != "connecting" && st != "reconnecting") {
      fix("retry", loc::CommonTryAgain(), false, [this, h] { reconnectHost(h); });
    }
  });
}

// --- Menus ---------------------------------------------------------------------------------

void App::hostMenu(ui::Menu& m, const hostPtr& h) {
  // New sessions and projects need a ready connection, and their items are greyed without one,
  // whereas starting, installing and updating depend on no other work being under way.
  const bool connected = h->conn == connReady;
  const bool idle = h->busy.empty();
  const std::string& st = h->rep.Status;
  if (m.Item(loc::ActionNewSession()).Disabled(!connected).Chosen()) defer_([this, h] { newSessionOn(h, ""); });
  if (m.Item(loc::ActionOpenProject()).Disabled(!connected).Chosen()) {
    defer_([this, h] { openProjectOn(h); });
  }
  m.Separator();
  if (m.Item(loc::HostReconnect()).Chosen()) defer_([this, h] { reconnectHost(h); });
  // The status is tested before Item is called, so the entry is not even added for a machine in
  // another state. The install entry below works the same way.
  if (st == "no_daemon" && m.Item(loc::HostStartDaemon()).Disabled(!idle).Chosen()) {
    defer_([this, h] { startHostDaemon(h); });
  }
  if (st == "no_kelvo" && m.Item(loc::HostInstallKelvo()).Disabled(!idle).Chosen()) offerInstall(h);
  // An update can be chosen for a machine that is up as well as for an incompatible one; in other
  // states the item stays in the menu, greyed.
  const bool updatable = idle && (st == "incompatible" || st == "up");
  if (m.Item(loc::HostUpdateAction(h->name)).Disabled(!updatable).Chosen()) offerHostUpdate(h);
  colorMenu(m, h);
  m.Separator();
  if (m.Item(loc::HostCopyAddress()).Chosen()) copyText = h->addr();
  if (m.Item(loc::HostSettings()).Chosen()) openSettings("hosts");
  // Choosing this sets up a confirmation in confirm; the menu itself removes nothing.
  if (m.Item(loc::HostRemove()).Chosen()) confirm = removeHostConfirmation(h);
}

void App::colorMenu(ui::Menu& m, const hostPtr& h) {
  // An empty colour stands for the automatic one, both in the check mark and in what setHostColor
  // is given. A stored name that is not in HostColors leaves every item unchecked.
  m.Submenu(loc::HostColor(), [this, h](ui::Menu& sub) {
    if (sub.Item(loc::HostColorAuto()).Checked(h->cfg.Color.empty()).Chosen()) setHostColor(h, "");
    sub.Separator();
    for (std::string_view name : settings::HostColors) {
      if (sub.Item(colorLabel(name)).Checked(h->cfg.Color == name).Chosen()) setHostColor(h, std::string(name));
    }
  });
}

}  // namespace dravo::app
