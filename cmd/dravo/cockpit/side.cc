// The details panel beside a wide cockpit's focus view: the selected agent's model, branch,
// folder, times and counts, and its subagents.

#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/cockpit/answer.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/sidebar/usage.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/ui/components.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// Builds the facts about the selected agent as pairs of label and value, then draws them as rows
// with the subagents below. ckDetails only reads state and drops a pair whose value is empty, so
// the panel has no blank rows. cockpitSide draws what is left in the order it was added.
std::vector<std::pair<std::string, std::string>> App::ckDetails(const client::Agent& ag) const {
  std::vector<std::pair<std::string, std::string>> rows;
  auto add = [&](std::string key, std::string value) {
    if (!value.empty()) rows.emplace_back(std::move(key), std::move(value));
  };
  std::string model;
  if (auto m = ag.Meta.find("model"); m != ag.Meta.end() && m->second.IsString()) model = m->second.AsString().value_or("");
  add(loc::CockpitDetailModel(), model);
  std::string branch;
  // The sessions here are matched by window id alone, so a remote agent is left out and shows no
  // branch.
  if (ag.Host.empty()) {
    for (const proto::Session& s : st.Sessions) {
      const proto::Pane* p = s.PaneByID(ag.Window);
      if (p == nullptr) continue;
      // The pane's own repository wins over the session's. The search ends at the first session
      // that has the pane, even if neither gives a branch.
      if (p->Git) branch = gitShortOf(*p->Git);
      else if (auto g = sessionGitOf(s)) branch = gitShortOf(*g);
      break;
    }
  }
  add(loc::CockpitDetailBranch(), branch);
  add(loc::CockpitDetailFolder(), ag.Host.empty() ? proto::ShortDir(ag.Cwd) : ag.Cwd);
  // StateAt is in nanoseconds and clock takes milliseconds. The prefix picks the free function,
  // not App's own clock().
  add(loc::CockpitDetailSince(), ag.StateAt > 0 ? app::clock(ag.StateAt / 1000000) : std::string());
  add(loc::CockpitDetailSource(), ckSourceShown(ag.Source) ? ckSource(ag.Source) : std::string());
  add(loc::CockpitDetailMail(), ag.Unread > 0 ? std::to_string(ag.Unread) : std::string());
  add(loc::CockpitDetailQueued(), ag.Queued > 0 ? std::to_string(ag.Queued) : std::string());
  return rows;
}

void App::cockpitSide(ui::Context& c, const palette& pal) {
  c.Key("side");
  ui::Column(c).Width(268).Shrink(0).Gap(10).Padding(16).Background(ckGround(pal)).AlignItems(ui::Stretch).Children([&] {
    const client::Agent* sel = ckSelectedAgent();
    // Without a selection the column is still drawn, empty and at its full width, so the layout
    // beside it does not jump.
    if (sel == nullptr) return;
    const client::Agent ag = *sel;
    ui::Text(c, loc::CockpitDetails()).FontSize(12).FontWeight(500).TextColor(pal.textMuted).SingleLine();
    for (const auto& row : ckDetails(ag)) {
      // Keyed by label and not by position, because rows come and go with their values.
      c.Key(row.first);
      ui::Row(c).Gap(8).Children([&] {
        oneLine(c, row.first, 12, 400).TextColor(pal.textFaint).Width(88).Shrink(0);
        oneLine(c, row.second, 12, 400).TextColor(pal.text);
      });
    }
    if (ag.SubagentList.empty()) return;
    ui::Text(c, loc::CockpitSubagents()).FontSize(12).FontWeight(500).TextColor(pal.textMuted).SingleLine().Margin(8, 0, 0, 0);
    for (size_t i = 0; i < ag.SubagentList.size(); i++) {
      const client::SubagentItem& sub = ag.SubagentList[i];
      // Type and label may repeat among subagents, so the position is the key.
      c.Key("sub-" + std::to_string(i));
      ui::Row(c).Gap(6).Children([&] {
        ui::Text(c, i + 1 == ag.SubagentList.size() ? "└" : "├").FontSize(12).TextColor(pal.textFaint).Shrink(0);
        ui::Text(c, sub.Type).FontSize(12).FontWeight(500).TextColor(pal.text).SingleLine().Shrink(0);
        oneLine(c, sub.Label, 12, 400).TextColor(pal.textMuted);
      });
    }
  });
}

}  // namespace dravo::app
