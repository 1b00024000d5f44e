// The rows of the agent list: every item and agent in the group it wants, a row that leaves
// its group held there for a moment so the list does not jump under the pointer.

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"

namespace dravo::app {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// The end is exclusive: a row held since t is still held at t + 399 ms and moves at t + 400 ms.
constexpr base::Duration holdFor = 400ms;

}  // namespace

// Keeps two groups for each key: want, which the data asks for now, and shown, which follows it
// once holdFor has passed. With a null c no wake-up is asked for, and the row moves at the first
// build after the hold.
int App::ckHoldGroup(ui::Context* c, const std::string& key, int want, const std::pair<std::string, bool>& st,
                     base::MonoTime now) {
  // A new key that finds the map full empties it; running holds are lost and those rows go
  // straight to the group they want.
  if (ck.placed.size() >= ckMapCap && !ck.placed.contains(key)) ck.placed.clear();
  ckPlaced p;
  if (auto f = ck.placed.find(key); f != ck.placed.end()) {
    p = f->second;
    // Only a change of want sets since, or each build would prolong the hold. The time counts from
    // the fetch: data that landed at 1.0 s and was first built at 1.3 s moves the row at 1.4 s.
    if (want != p.want) {
      p.since = ck.moveSince(p, want, now);
      p.want = want;
    }
  } else {
    p.shown = p.want = want;
    p.since = now;
  }
  // An agent marked in placedFree leaves group 0 without a hold. The mark is erased only once the
  // row is outside group 0, so it outlasts builds made before the state changes.
  if (p.shown == 0 && p.want != 0 && ck.placedFree.contains(key)) p.shown = p.want;
  // Moving into "Needs you" is never held.
  if (p.want == 0 && p.shown != 0) p.shown = 0;
  if (p.shown != p.want) {
    if (now < p.since + holdFor) {
      if (c != nullptr) c->After(p.since + holdFor - now);
    } else {
      p.shown = p.want;
    }
  }
  if (p.shown != 0) ck.placedFree.erase(key);
  // During a hold the stored status stays the old one, which ckShownStatus then returns.
  if (p.shown == p.want) {
    p.st = st.first;
    p.unread = st.second;
  }
  const int shown = p.shown;
  ck.placed[key] = std::move(p);
  return shown;
}

std::pair<std::string, bool> App::ckShownStatus(const client::AttentionItem* it, const client::Agent& ag) {
  if (auto f = ck.placed.find(ag.Key()); f != ck.placed.end() && !f->second.st.empty() && ck.open) {
    const ckPlaced& p = f->second;
    // Worked out afresh, since the agent may have changed after the last build, when p.want is
    // still the old group.
    const int want = ckShownGroup(it, clock().WallNow(), ag);
    const base::MonoTime now = clock().Now();
    if ((p.shown != p.want || (want != p.want && want != 0)) && now < ck.moveSince(p, want, now) + holdFor) {
      return {p.st, p.unread};
    }
  }
  return ckStatus(it, ag);
}

// Rows hold indexes into ck.agents and ck.items, so they must be built again when either list
// changes.
std::vector<ckRow> App::buildCockpitRows(ui::Context* c) {
  // Outside a frame the app clock stands in, so a hold still ends.
  const base::MonoTime now = c != nullptr ? c->Now() : clock().Now();
  const base::WallTime wall = clock().WallNow();
  std::map<std::string, int> byThread;
  for (size_t i = 0; i < ck.agents.size(); i++) {
    byThread.emplace(threadKey(ck.agents[i].Session, ck.agents[i].Window), static_cast<int>(i));
  }
  const std::vector<ckNeed> needs = ck.needs();
  std::set<int> needAgents;
  for (const ckNeed& n : needs) {
    if (n.agent >= 0) needAgents.insert(n.agent);
  }
  std::set<int> hasRow;
  std::array<std::vector<ckRow>, 6> groups;

  for (size_t ii = 0; ii < ck.items.size(); ii++) {
    const client::AttentionItem& it = ck.items[ii];
    if (it.Kind == "outbox") continue;
    // Snoozing is tested first: a snoozed "finished" item wants group 5, not 1.
    const int want = it.SnoozedUntil != 0 ? 5 : it.Kind == "finished" ? 1 : 0;
    int agent = -1;
    if (!it.Window.empty() && it.Host.empty()) {
      if (auto f = byThread.find(threadKey(it.Session, it.Window)); f != byThread.end()) agent = f->second;
    }
    if (it.Kind == "finished" && agent >= 0) {
      const auto st = ckStatus(&it, ck.agents[static_cast<size_t>(agent)]);
      // The agent is not lost by this skip: it is not yet in hasRow because of this item, so the
      // loop over the agents can still give it a row.
      if (needAgents.contains(agent) || st != std::pair<std::string, bool>{"idle", true}) continue;
    }
    if (agent >= 0 && hasRow.contains(agent)) continue;
    ckRow r;
    r.item = static_cast<int>(ii);
    r.key = "i:" + it.ID;
    if (agent >= 0) {
      hasRow.insert(agent);
      const client::Agent& ag = ck.agents[static_cast<size_t>(agent)];
      r.kind = ckAgentRow;
      r.agent = agent;
      // The hold goes by the agent's key, not the row's, so it carries on when an answered
      // question turns the row "i:q1" into an "a:" row.
      r.group = ckHoldGroup(c, ag.Key(), want, ckStatus(&it, ag), now);
    } else {
      r.kind = ckItemRow;
      r.group = want;
    }
    groups[static_cast<size_t>(r.group)].push_back(std::move(r));
  }
  for (size_t i = 0; i < ck.agents.size(); i++) {
    if (hasRow.contains(static_cast<int>(i))) continue;
    const client::Agent& ag = ck.agents[i];
    ckRow r;
    r.kind = ckAgentRow;
    r.agent = static_cast<int>(i);
    r.key = "a:" + ag.Key();
    r.group = ckHoldGroup(c, ag.Key(), ckShownGroup(nullptr, wall, ag), ckStatus(nullptr, ag), now);
    groups[static_cast<size_t>(r.group)].push_back(std::move(r));
  }

  // "Needs you" in the order of the needs list; rows it does not list go last.
  auto needPos = [&](const ckRow& r) {
    for (size_t i = 0; i < needs.size(); i++) {
      if (r.agent >= 0 ? needs[i].agent == r.agent
                       : (needs[i].agent < 0 && needs[i].item && ck.itemOf(r) != nullptr &&
                          needs[i].item->ID == ck.itemOf(r)->ID)) {
        return i;
      }
    }
    return needs.size();
  };
  std::stable_sort(groups[0].begin(), groups[0].end(),
                   [&](const ckRow& a, const ckRow& b) { return needPos(a) < needPos(b); });
  // The longest in its state comes first, an unknown time of 0 before all others, ties by name.
  // Group 5 keeps the order its rows were added in.
  for (size_t g = 1; g <= 4; g++) {
    std::stable_sort(groups[g].begin(), groups[g].end(), [&](const ckRow& a, const ckRow& b) {
      const client::Agent* x = ck.agentOf(a);
      const client::Agent* y = ck.agentOf(b);
      const int64_t ax = x ? x->StateAt : 0, ay = y ? y->StateAt : 0;
      if (ax != ay) return ax < ay;
      return (x ? x->Name : std::string()) < (y ? y->Name : std::string());
    });
  }

  std::vector<ckRow> out;
  for (int g = 0; g < 6; g++) {
    auto& rows = groups[static_cast<size_t>(g)];
    if (rows.empty() || (ck.needsOnly && g != 0)) continue;
    ckRow head;
    head.kind = ckHeading;
    head.group = g;
    head.count = static_cast<int>(rows.size());
    head.key = "h:" + std::to_string(g);
    auto f = ck.folded.find(g);
    head.folded = f != ck.folded.end() && f->second;
    out.push_back(head);
    if (head.folded) continue;
    const bool all = g == 0 || (ck.opened.contains(g) && ck.opened.at(g));
    for (size_t i = 0; i < rows.size(); i++) {
      // Of 12 rows, 8 are listed and the last row counts the other 4, while the heading still says
      // 12. A group of exactly 8 gets no such row.
      if (!all && i == 8) {
        ckRow more;
        more.kind = ckMoreRow;
        more.group = g;
        more.count = static_cast<int>(rows.size() - 8);
        more.key = "m:" + std::to_string(g);
        out.push_back(std::move(more));
        break;
      }
      out.push_back(std::move(rows[i]));
    }
  }
  return out;
}

}  // namespace dravo::app
