// What the sidebar puts on and under its session rows from the cockpit and the sessions
// themselves: a session's agents and their needs, an agent's row, the title and lines of a
// session row, whether it shows a status icon, and the numbers that tell apart unnamed
// sessions of one name.

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/textutil.h"
#include "cmd/dravo/cockpit/panetext.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

constexpr ui::Cursor cursorHand = 1;

// Runs of white space as one space, the ends trimmed.
std::string oneSpaced(std::string_view s) {
  // Text of nothing but white space gives an empty string, which sessionLines has to allow for.
  std::string out;
  for (auto piece : base::text::Fields(s)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

}  // namespace

std::string harnessName(std::string_view harness) {
  if (harness.empty()) return loc::CockpitNoHarness();
  if (harness == "claude-code") return "claude";
  if (harness == "gemini-cli") return "gemini";
  return std::string(harness);
}

// Tells a terminal title such as "me@box:~/src" from a real name: an @ past the first character, a
// colon after it and no space before it. Such a title gives way to the harness name. "ask me@box:
// why" has a space before the @ and stays, and so does a title when no harness is known.
std::string sbAgentName(std::string_view name, std::string_view harness) {
  const size_t at = name.find('@', 1);
  const bool title = at != std::string_view::npos && name.substr(at).find(':') != std::string_view::npos &&
                     name.substr(0, at).find(' ') == std::string_view::npos;
  if (title && !harness.empty()) return harnessName(harness);
  if (name.empty()) return loc::CockpitUnnamed();
  return std::string(name);
}

std::string App::railLetter(const proto::Session& s) {
  if (s.Name.empty()) return {};
  // The machine is looked up last: most names have no letter.
  const auto& letters = ck.letters;
  auto it = letters.find(s.Name);
  if (it == letters.end() || hostOf(s.ID)->remote()) return {};
  return it->second;
}

// --- Agents of a session ---------------------------------------------------------------------

std::vector<sbAgent> App::sessionAgents(const proto::Session& s, const std::vector<ckNeed>& needs) {
  // Each entry pairs a place in ck.agents with a place in needs, -1 for no need. Both are plain
  // indexes, so the result holds only until either list changes.
  std::vector<sbAgent> out;
  const auto& agents = ck.agents;
  if (!ck.loaded || agents.empty() || hostOf(s.ID)->remote()) return out;
  // Asked for every session row each frame: the panes' own ids are looked up, not copied.
  std::unordered_set<std::string_view> panes;
  panes.reserve(s.Panes.size() + s.Others.size());
  for (const auto& p : s.Panes) panes.insert(p.ID);
  for (const auto& p : s.Others) panes.insert(p.ID);
  std::map<int, int> needOf;
  // Needs tied to no agent have a negative index and are passed over. Of several needs for one
  // agent the last wins: with needs 0 and 2 both on agent 3, needOf[3] is 2.
  for (size_t i = 0; i < needs.size(); i++) {
    if (needs[i].agent >= 0) needOf[needs[i].agent] = static_cast<int>(i);
  }
  for (size_t i = 0; i < agents.size(); i++) {
    const client::Agent& ag = agents[i];
    // An agent with a Host is left out even if its Window equals a pane id here, since ids are
    // matched for this machine only.
    if (!ag.Host.empty() || !panes.contains(ag.Window)) continue;
    auto need = needOf.find(static_cast<int>(i));
    out.push_back({static_cast<int>(i), need == needOf.end() ? -1 : need->second});
  }
  // A session without agents has nothing to rank.
  if (out.size() < 2) return out;
  const std::map<std::string, int> rank = paneRank(s);
  // at() throws for an unknown window, so paneRank must cover Others as well as Panes, both of
  // which were let through above. The stable sort keeps agents of one pane in the order of
  // ck.agents.
  std::stable_sort(out.begin(), out.end(), [&](const sbAgent& a, const sbAgent& b) {
    return rank.at(agents[static_cast<size_t>(a.i)].Window) < rank.at(agents[static_cast<size_t>(b.i)].Window);
  });
  return out;
}

// Gives the first item that matches both session and window, passing over "outbox" items and those
// of other hosts. The pointer leads into ck.items and must not be kept past a change of that list.
const client::AttentionItem* App::attentionOf(const client::Agent& ag) {
  if (!ag.Host.empty()) return nullptr;
  for (const auto& it : ck.items) {
    if (it.Kind == "outbox" || !it.Host.empty()) continue;
    if (it.Session == ag.Session && it.Window == ag.Window) return &it;
  }
  return nullptr;
}

// Counts agents and not needs: an agent with two needs adds one.
int App::sessionNeeds(const proto::Session& s) {
  const auto ags = sessionAgents(s, sbNeeds);
  return static_cast<int>(std::count_if(ags.begin(), ags.end(), [](const sbAgent& a) { return a.need >= 0; }));
}

// --- Agent row -------------------------------------------------------------------------------

void App::agentRow(ui::Context& c, const palette& pal, int agent, const ckNeed* need) {
  const auto& agents = ck.agents;
  if (agent < 0 || agent >= static_cast<int>(agents.size())) return;
  // A copy, so that the calls a click makes below cannot change the agent under the rest of the
  // row.
  const client::Agent ag = agents[static_cast<size_t>(agent)];

  const client::AttentionItem* item = nullptr;
  // A need without an item leaves item null on purpose of this branch: attentionOf is asked only
  // when the caller gave no need at all.
  if (need != nullptr) {
    if (need->item) item = &*need->item;
  } else {
    item = attentionOf(ag);
  }

  // Keyed by the window and not by the place in the list, so a row keeps its identity when the
  // order changes.
  c.Key("ag-" + ag.Window);
  ui::Element row = ui::Row(c)
                        .Height(38)
                        .Padding(0, 10, 0, 16)
                        .Gap(8)
                        .AlignItems(ui::Center)
                        .Radius(6)
                        .Cursor(cursorHand)
                        .Label(ag.Name);
  if (row.Hovered()) row.Background(pal.rowHover);
  // Tested before the single click, so a frame that reports both goes to the agent and does not
  // open the cockpit too.
  if (row.DoubleClicked()) {
    goToAgent(ag);
  } else if (row.Clicked()) {
    c.Invalidate();
    showInCockpit(ag.Key());
  }
  const auto line2 = ckLine2(item, ag, clock().WallNow());
  const std::string& verb = line2.first;
  const std::string& rest = line2.second;
  const bool silent = ag.State == "unknown" && ag.Reason == "silent" && item == nullptr;
  // The silent time in its text keeps changing.
  if (silent) c.After(1s);
  pointerTooltip(c, row, "ag-tip-" + ag.Window, loc::SidebarAgentTip());

  const auto shownStatus = ckShownStatus(item, ag);
  std::string status = shownStatus.first;
  bool unread = shownStatus.second;
  // A need shows as waiting and unread whatever the agent's own status says, except for an error,
  // which must not be hidden by it.
  if (need != nullptr && status != proto::kError) {
    status = std::string(proto::kWaiting);
    unread = true;
  }
  // Gathered over all agents of the cockpit and not just this session's. The icon below is drawn
  // from two different harnesses up; if each agent runs the same one it would tell nothing apart.
  std::set<std::string> harnesses;
  for (const auto& a : agents) {
    if (!a.Harness.empty()) harnesses.insert(a.Harness);
  }

  row.Children([&] {
    // The mark is placed by its own margin, with no column of its width around it.
    statusIconP(c, pal, status, unread, -1, 12).AlignSelf(ui::Start).Margin(4, 0, 0, 0);
    ui::Column(c).Grow(1).MinWidth(0).Gap(1).Children([&] {
      ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
        if (!ag.Group.empty() && ag.Host.empty() && !ag.Session.empty()) {
          const auto& letters = ck.letters;
          if (auto l = letters.find(ag.Session); l != letters.end()) attemptChip(c, pal, l->second);
        }
        ui::Element name =
            oneLine(c, paneText(sbAgentName(ckAgentName(ag), ag.Harness)), 12, need != nullptr ? 600 : 500)
                .TextColor(pal.text);
        // The time sits at the end by the name's free margin, its own margin standing for the
        // gap a spacer between them had; with no time, the name's margin holds that gap.
        if (need == nullptr || ag.StateAt <= 0) {
          name.Margin(0, 6, 0, 0);
          // Leaves only this inner row without a time; the second line is still drawn.
          return;
        }
        name.Margin(0, ui::Auto, 0, 0);
        ui::Text(c, ago(ag.StateAt / 1000000, clock().WallNow()))
            .FontSize(12)
            .TextColor(pal.textFaint)
            .FontFeatures("tnum")
            .SingleLine()
            .Shrink(0)
            .Margin(0, 0, 0, 6);
      });
      ui::Row(c).Gap(4).AlignItems(ui::Center).Children([&] {
        if (!ag.Harness.empty()) {
          if (harnesses.size() >= 2) {
            ui::Element icon = ui::Icon(c, harnessIcon(ag.Harness)).Size(12, 12).TextColor(pal.textMuted).Shrink(0);
            ui::Tooltip(icon, harnessName(ag.Harness));
          }
          // The harness is spelled out only when the line would otherwise be empty.
          if (verb.empty() && rest.empty()) {
            ui::Text(c, harnessName(ag.Harness)).FontSize(12).TextColor(pal.textMuted).SingleLine().Shrink(0);
          }
        }
        if (!verb.empty()) {
          ui::Text(c, paneText(verb)).FontSize(12).FontWeight(500).TextColor(pal.attnText).SingleLine().Shrink(0);
        }
        if (!rest.empty()) {
          // The fainter colour is for an old message of an idle or unknown agent that asks for
          // nothing. The running time of a silent agent keeps the normal muted colour.
          const bool quiet =
              item == nullptr && !ag.Message.empty() && !silent && (ag.State == "idle" || ag.State == "unknown");
          ui::Text(c, paneText(rest))
              .FontSize(12)
              .SingleLine()
              .Ellipsis("…")
              .MinWidth(0)
              .Shrink(1)
              .TextColor(quiet ? pal.textFaint : pal.textMuted);
        }
      });
    });
  });
}

void App::showInCockpit(const std::string& key) {
  // toggleCockpit would close a cockpit that is already open, hence the check.
  if (!ck.open) toggleCockpit();
  ck.view = 0;
  ck.jumpTo = std::make_unique<ckJump>(ckJump{key, ""});
  moveKeys("view");
}

// --- Session names and lines -----------------------------------------------------------------

const std::map<std::string, std::string>& App::sessionLabels() {
  // Both maps are members built afresh at each call, so the reference returned by an earlier call
  // shows the new labels too.
  sbSeen.clear();
  sbLabels.clear();
  for (const proto::Session& s : st.Sessions.all()) {
    if (!s.Name.empty()) continue;
    // Counted per host and shown name. Three unnamed sessions shown as "api" on one host get no
    // label, "2" and "3"; an "api" on another host starts again without one. The numbers follow
    // the order of the list, so they move up when an earlier session goes.
    const int n = ++sbSeen[{hostOf(s.ID)->name, s.DisplayName(set.SessionName)}];
    if (n > 1) sbLabels[s.ID] = std::to_string(n);
  }
  return sbLabels;
}

std::string App::railTitle(const proto::Session& s, bool nested) const {
  // A nested row is told apart by its branch; sessionLines then puts the session's name on the
  // second line.
  if (nested && s.Checkout && !s.Checkout->Branch.empty()) return s.Checkout->Branch;
  return s.DisplayName(set.SessionName);
}

bool App::sessionMarked(const proto::Session& s) {
  // A negative Progress means there is none. The checks on the session and its panes come first
  // because sessionAgents builds a set and a map for its answer.
  if (s.Status != proto::kIdle || s.Unread || s.Progress >= 0) return true;
  for (const proto::Pane& p : s.Panes) {
    if (!p.Agent.empty() || p.Status != proto::kIdle) return true;
  }
  return !sessionAgents(s, sbNeeds).empty();
}

sessionText App::sessionLines(const proto::Session& s, const std::optional<proto::GitInfo>& g, bool nested,
                              const host* on) {
  sessionText out;
  if (g) {
    out.line3 = gitShortOf(*g);
  } else {
    // The caller may pass the host it already has; with null it is looked up.
    out.line3 = (on != nullptr ? *on : *hostOf(s.ID)).shortDir(s.WorkDir());
  }
  if (!s.Message.empty() && !nested) {
    const std::string summary = oneSpaced(s.Message);
    out.msg = true;
    out.line2 = summary;
    const auto words = base::text::Fields(summary);
    // A message of blanks alone leaves no words, and front() on an empty list is undefined.
    const std::string first = words.empty() ? std::string() : base::text::ToLowerASCII(words.front());
    std::string tool, target;
    // The first word must match whole, in any case: "Approve" does, "approve:" does not. If ckAsk
    // cannot take the message apart, line2 stays the full summary and verb stays empty.
    if ((first == "approve" || first == "allow") && ckAsk(summary, tool, target)) {
      out.verb = loc::CockpitAllowTool(tool);
      out.line2 = ckShortTarget(tool, target, s.WorkDir());
    }
    return out;
  }
  // Joined as they come, without a list of copies: every row in view asks each frame.
  auto add = [&](std::string_view part) {
    if (!out.line2.empty()) out.line2 += " · ";
    out.line2 += part;
  };
  if (nested) {
    add(s.DisplayName(set.SessionName));
  } else if (const proto::Pane* p = s.FocusPane()) {
    // The first that is known of agent, process and shell, so a shell's name shows only when
    // nothing is reported to run in it.
    if (!p->Agent.empty()) {
      add(harnessName(p->Agent));
    } else if (!p->Process.empty()) {
      add(p->Process);
    } else if (!p->Shell.empty()) {
      add(p->Shell);
    }
  }
  // Others count too. A focused pane running vim beside two others gives "vim", the separator and
  // the text for 3 panes; a single pane gets no count.
  const auto total = static_cast<int64_t>(s.Panes.size() + s.Others.size());
  if (total > 1) add(loc::SidebarPanes(total));
  return out;
}

}  // namespace dravo::app
