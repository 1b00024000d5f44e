// The smaller sections of the sidebar's list: the search row, the needs section, the agent and
// pane rows under each session, the files and new-session rows, and the order that places
// linked worktrees under their main checkout.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/sidebar/places.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "vexa/i18n/catalog.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

namespace {

// Builds the small rows of the sidebar, run again for each frame: every row sets its key, draws
// itself and acts on its own click in the same pass. Three things meet under a session: worktree
// order as indexes into the input, pane ranks, and the list of shell panes with their folders.
// sessionRails merges agents and shells by rank and can keep the shell texts between frames in the
// caller's keptRail. Kept data holds indexes and strings rather than pointers, so it has to be
// read against the session it was made from or an equal copy.
constexpr ui::Cursor cursorHand = 1;

// A section's header row, with its count when above 0.
void railHeader(ui::Context& c, const palette& pal, const std::string& key, const std::string& name, int count,
                ui::Color fg) {
  // The key goes before the row it names. A count of 0 or below leaves the name alone.
  c.Key(key);
  ui::Row(c)
      .Height(28)
      .Margin(4, 0, 2, 0)
      .Padding(0, 6, 0, pal.dark ? 13 : 12)
      .Gap(6)
      .AlignItems(ui::Center)
      .Children([&] {
        oneLine(c, name, 12, 500).TextColor(fg);
        if (count > 0) ui::Textf(c, "%d", count).FontSize(12).TextColor(pal.textFaint).FontFeatures("tnum").Shrink(0);
      });
}

// A pane's number in the shown language, formatted again only when the language changes:
// every numbered rail row of every frame asks.
const std::string& paneNumber(size_t n) {
  // Slot n holds the text for pane n, and an empty slot means not made yet. The returned reference
  // points into this vector, so a later call with a larger number or after a language change can
  // invalidate it; use it before asking again.
  static std::string locale;
  static std::vector<std::string> made;
  std::string now = vexa::i18n::CurrentLocale();
  if (now != locale) {
    // All texts go at once, since each was formatted in the old language.
    made.clear();
    locale = std::move(now);
  }
  // Numbers count from 1, so n itself is the index and slot 0 merely stays unused.
  if (made.size() <= n) made.resize(n + 1);
  if (made[n].empty()) made[n] = loc::Messages{locale}.SidebarPaneNumber(std::to_string(n));
  return made[n];
}

// A row of the rail: hand cursor, rounded, hovered look.
ui::Element railRow(ui::Context& c, const palette& pal, const std::string& key, float height) {
  c.Key(key);
  ui::Element row = ui::Row(c).Height(height).AlignItems(ui::Center).Radius(6).Cursor(cursorHand);
  // The hover colour is set here first, so a caller that sets its own background afterwards has
  // the last word.
  if (row.Hovered()) row.Background(pal.rowHover);
  return row;
}

}  // namespace

// --- Worktree order --------------------------------------------------------------------------

worktreePlaces worktreePlacesOf(const std::vector<const proto::Session*>& in,
                                const std::function<std::string(const proto::Session&)>& letter) {
  // The repositories whose main checkout is in the list. A linked worktree without its main here
  // is treated like any other session and keeps its place.
  std::set<std::string> mains;
  for (const proto::Session* s : in) {
    if (s->Checkout && !s->Checkout->Linked) mains.insert(s->Checkout->RepoRoot);
  }
  // Input indexes of the worktrees to be nested, by repository root, in input order.
  std::map<std::string, std::vector<size_t>> linked;
  for (size_t i = 0; i < in.size(); i++) {
    const auto& co = in[i]->Checkout;
    if (co && co->Linked && mains.contains(co->RepoRoot)) linked[co->RepoRoot].push_back(i);
  }
  worktreePlaces out;
  // With nothing to nest the order is the input's own, and letter is never called.
  if (linked.empty()) {
    out.order.resize(in.size());
    for (size_t i = 0; i < in.size(); i++) out.order[i] = i;
    out.nested.assign(in.size(), false);
    return out;
  }
  // Letters are fetched once for each nested worktree, not in every comparison of the sort. A null
  // letter function gives empty letters.
  std::vector<std::string> letters(in.size());
  for (const auto& [root, list] : linked) {
    for (size_t i : list) letters[i] = letter ? letter(*in[i]) : std::string();
  }
  for (auto& [root, list] : linked) {
    std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) {
      if (letters[a].empty() || letters[b].empty()) return false;
      return letters[a] < letters[b];
    });
  }
  // Roots whose worktrees are already placed. If two main checkouts share a root, the first takes
  // them all and the second stands alone, so no index comes out twice. Example: a linked worktree
  // of R at 0, R's main at 1 and a plain session at 2 give order 1, 0, 2 and nested false, true,
  // false.
  std::set<std::string> placed;
  for (size_t i = 0; i < in.size(); i++) {
    const auto& co = in[i]->Checkout;
    // This must stay the same test as the one that filled linked: a row skipped here but missing
    // there would vanish from the list, and the reverse would show it twice.
    if (co && co->Linked && mains.contains(co->RepoRoot)) continue;
    out.order.push_back(i);
    out.nested.push_back(false);
    if (!co || co->Linked || placed.contains(co->RepoRoot)) continue;
    placed.insert(co->RepoRoot);
    if (auto it = linked.find(co->RepoRoot); it != linked.end()) {
      for (size_t j : it->second) {
        out.order.push_back(j);
        out.nested.push_back(true);
      }
    }
  }
  return out;
}

// The same order as copies, for callers that want sessions rather than places. The pointers handed
// on reach into the input and serve only during this call; nested worktrees are reported by
// session ID instead of by position.
worktreeRows worktreeOrder(const std::vector<proto::Session>& in,
                           const std::function<std::string(const proto::Session&)>& letter) {
  std::vector<const proto::Session*> at;
  at.reserve(in.size());
  for (const auto& s : in) at.push_back(&s);
  const worktreePlaces places = worktreePlacesOf(at, letter);
  worktreeRows out;
  out.order.reserve(places.order.size());
  for (size_t k = 0; k < places.order.size(); k++) {
    out.order.push_back(in[places.order[k]]);
    if (places.nested[k]) out.nested.insert(in[places.order[k]].ID);
  }
  return out;
}

// --- Search and needs ------------------------------------------------------------------------

void App::railSearch(ui::Context& c, const palette& pal) {
  c.Key("rail-search");
  ui::Element row = ui::Row(c)
                        .Height(28)
                        .Margin(0, 0, 6, 0)
                        .Padding(0, 6, 0, 10)
                        .Gap(8)
                        .AlignItems(ui::Center)
                        .Radius(8)
                        .Background(pal.chip)
                        .Cursor(cursorHand)
                        .Label(loc::CommonSearch());
  if (row.Hovered()) row.Background(pal.rowHover).Border(1, pal.kbdBorder);
  row.Children([&] {
    ui::Icon(c, searchIcon()).Size(14, 14).TextColor(pal.textFaint).Shrink(0);
    // The shortcut sits at the end by the label's free margin, and its own margin stands for
    // the gap a spacer between them had; with none, the label's margin holds the spacer's gap.
    ui::Element label = oneLine(c, loc::CommonSearch(), 13, 0).TextColor(pal.textFaint);
    // Without a bound key there is no shortcut chip, and the label takes the plain margin.
    if (const std::string k = keys("palette.open"); !k.empty()) {
      label.Margin(0, ui::Auto, 0, 0);
      kbd(c, pal, k).Margin(0, 0, 0, 8);
    } else {
      label.Margin(0, 8, 0, 0);
    }
  });
  if (row.Clicked()) {
    c.Invalidate();
    openPalette();
  }
}

void App::needsSection(ui::Context& c, const palette& pal) {
  // Nothing is shown before the agents have loaded, as the needs refer to them by index.
  if (!ck.loaded || sbNeeds.empty()) return;
  const auto& agents = ck.agents;
  // Needs without an agent get no row here, so they are left out of the header's count too.
  const int shown = static_cast<int>(std::count_if(sbNeeds.begin(), sbNeeds.end(), [](const ckNeed& n) {
    return n.agent >= 0;
  }));
  if (shown == 0) return;
  c.Key("needs");
  ui::Column(c).Margin(0, 0, 12, 0).Children([&] {
    railHeader(c, pal, "needs-hdr", loc::StatusNeedsYou(), shown, pal.attnText);
    // While ck.open is set, the header with its count stays and the rows are left out.
    if (ck.open) return;
    int rows = 0;
    for (const ckNeed& need : sbNeeds) {
      if (need.agent < 0 || need.agent >= static_cast<int>(agents.size())) continue;
      // Reached only when a sixth row is due: eight needs give five rows and a last one for 3
      // more, while exactly five end the loop without it.
      if (rows == 5) {
        moreRow(c, pal, "needs-more", loc::SidebarMoreAgents(shown - 5), [this] { showInCockpit(""); });
        break;
      }
      agentRow(c, pal, need.agent, &need);
      rows++;
    }
  });
}

void App::moreRow(ui::Context& c, const palette& pal, const std::string& key, const std::string& label,
                  const std::function<void()>& fn) {
  ui::Element row = railRow(c, pal, key, 24).Padding(0, 10, 0, 36);
  row.Children([&] { ui::Text(c, label).FontSize(12).TextColor(pal.textMuted).SingleLine(); });
  if (row.Clicked()) {
    c.Invalidate();
    // Runs at once, during the build of the row, so fn may capture what lives only for this call.
    // An empty fn leaves the click without effect.
    if (fn) fn();
  }
}

// --- Rows under a session --------------------------------------------------------------------

std::map<std::string, int> App::paneRank(const proto::Session& s) const {
  // Ranks come first from the pane order, then from Panes it leaves out, then from Others. A pane
  // already ranked keeps its rank and uses up no number in the later loops. Example: order b, a
  // with Panes a, b, c and Others d gives b 0, a 1, c 2, d 3.
  std::map<std::string, int> rank;
  int next = 0;
  for (const std::string& id : paneOrder(s)) rank.emplace(id, next++);
  for (const proto::Pane& p : s.Panes) {
    if (rank.emplace(p.ID, next).second) next++;
  }
  for (const proto::Pane& p : s.Others) {
    if (rank.emplace(p.ID, next).second) next++;
  }
  return rank;
}

// Gives the shortest folder text that tells the pane from its session, or an empty one when the
// folder is unknown or the session's own. With the session in /w/app, a pane in /w/app/src/ui
// gives "src/ui", and one in /w/lib, whose relative path starts with "..", gives its DirName
// instead.
std::string paneFolder(const proto::Session& s, const proto::Pane& p, const host* h) {
  const std::string d = p.WorkDir();
  const std::string base = s.WorkDir();
  if (d.empty() || d == base) return {};
  // Asked before the relative path, so the home folder reads "~" even when the session's folder
  // lies above it.
  if (h != nullptr && h->shortDir(d) == "~") return "~";
  if (!base.empty()) {
    // Worked out from the text of the paths alone, without touching the disk, so the folder need
    // not exist on this machine.
    const std::string rel = std::filesystem::path(d).lexically_relative(base).generic_string();
    if (!rel.empty() && !rel.starts_with("..")) return rel;
  }
  return proto::DirName(d);
}

namespace {

// The shell panes of a session in pane order, leaving out those of its agents' windows, each
// with its folder when other than the session's and its number when it shares name and folder.
std::pair<std::vector<const proto::Pane*>, std::vector<std::string>> shellsOf(
    App& a, const proto::Session& s, const std::function<bool(std::string_view)>& agentWindow, const host* h) {
  std::pair<std::vector<const proto::Pane*>, std::vector<std::string>> out;
  // A session with a single pane gets no pane rows. The pointers in the result reach into s.Panes
  // and last only as long as that vector is left alone.
  if (s.Panes.size() + s.Others.size() <= 1) return out;
  // Each pane's place in the pane order, looked up once rather than in every comparison.
  const std::vector<std::string> order = a.paneOrder(s);
  // The keys are views into order, which therefore has to outlive this map.
  std::unordered_map<std::string_view, int> pos;
  pos.reserve(order.size());
  for (size_t k = 0; k < order.size(); k++) pos.emplace(order[k], static_cast<int>(k));
  std::vector<int> rank(s.Panes.size());
  std::vector<size_t> idx(s.Panes.size());
  for (size_t i = 0; i < idx.size(); i++) {
    idx[i] = i;
    auto it = pos.find(s.Panes[i].ID);
    // -1 marks a pane the order doesn't list.
    rank[i] = it == pos.end() ? -1 : it->second;
  }
  // Indexes are sorted, not panes, so i still tells the pane's place in s.Panes below. Unlisted
  // panes go last and, the sort being stable, keep their own order: ranks 2, -1, 0 give indexes 2,
  // 0, 1. Inside the lambda a is an index and hides the App.
  std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
    if (rank[a] < 0 || rank[b] < 0) return rank[a] >= 0 && rank[b] < 0;
    return rank[a] < rank[b];
  });

  std::vector<size_t> numbers;
  out.first.reserve(idx.size());
  out.second.reserve(idx.size());
  numbers.reserve(idx.size());
  for (size_t i : idx) {
    const proto::Pane& p = s.Panes[i];
    // A pane counts as an agent's either by its window or by its own Agent field; one of the two
    // is enough to leave it out.
    if (agentWindow(p.ID) || !p.Agent.empty()) continue;
    out.first.push_back(&p);
    out.second.push_back(paneFolder(s, p, h));
    // The number is the place in s.Panes, not the row's place on screen, so reordering the rows or
    // hiding agents' panes doesn't renumber the others.
    numbers.push_back(i + 1);
  }
  // Panes of one name in one folder are told apart by their numbers.
  std::vector<std::string> names;
  names.reserve(out.first.size());
  for (const proto::Pane* p : out.first) names.push_back(p->PaneName());
  // Counts panes by name and folder. The keys are views into names and out.second, so neither may
  // change while the map is in use.
  std::map<std::pair<std::string_view, std::string_view>, int> same;
  for (size_t i = 0; i < names.size(); i++) same[{names[i], out.second[i]}]++;
  // Decided for all panes before any detail is rewritten: the next loop edits the very strings the
  // map's keys look at.
  std::vector<bool> numbered(names.size());
  for (size_t i = 0; i < names.size(); i++) numbered[i] = same[{names[i], out.second[i]}] >= 2;
  for (size_t i = 0; i < names.size(); i++) {
    if (!numbered[i]) continue;
    std::string& d = out.second[i];
    const std::string& number = paneNumber(numbers[i]);
    // Two panes of one name in "src" read "src · " with their numbers; in the session's own folder
    // the number stands alone.
    d = d.empty() ? number : d + " · " + number;
  }
  return out;
}

// A pane's row with its name, detail and folder tip as made for it.
void paneLine(App& a, ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p,
              const std::string& name, const std::string& detail, std::string_view tip, bool focused) {
  ui::Element row = railRow(c, pal, a.keyed("pn-", p.ID), 26).Padding(0, 10, 0, 16).Gap(8).Label(name);
  rowTooltip(c, row, tip);
  row.Children([&] {
    // The mark stands in the row in its own width, with no box of that width around it; an
    // idle pane's terminal mark, which names nothing, is drawn by the name in the margin it
    // keeps for the mark and the gap after it.
    constexpr float mark = 12, gap = 8;
    // Idle with nothing unread. Any other state gets a real status icon as an element of the row.
    const bool plain = p.Status == proto::kIdle && !p.Unread;
    if (!plain) statusIconP(c, pal, p.Status, p.Unread, p.Progress, mark);
    ui::Element shown = oneLine(c, name, 12, 500).TextColor(focused ? pal.text : pal.textMuted);
    // The detail sits at the end by the name's free margin, its own margin standing for the
    // gap a spacer between them had: the same places, one element fewer.
    if (!detail.empty()) shown.Margin(0, ui::Auto, 0, 0);
    if (plain) {
      // Comes after the Margin call above, which sets all four sides and would wipe this one out.
      shown.MarginStart(mark + gap);
      shown.Draw([ink = pal.textFaint, rtl = c.Direction() == ui::RightToLeft](ui::Painter& pt, ui::Rect r) {
        // The mark lands in the reserved 20 units before the name: 12 for itself and 8 for the
        // gap, on the right of the name when the text runs right to left.
        const float x = rtl ? r.X + r.W + gap : r.X - gap - mark;
        pt.Icon(terminalIcon(), ui::Rect{x, r.Y + (r.H - mark) / 2, mark, mark}, ink);
      });
    }
    if (detail.empty()) return;
    ui::Text(c, detail)
        .FontSize(12)
        .TextColor(pal.textFaint)
        .SingleLine()
        .Ellipsis("…")
        .MinWidth(0)
        .Shrink(2)
        .MaxWidth(110)
        .Margin(0, 0, 0, 8);
  });
  if (row.Clicked()) {
    c.Invalidate();
    // The IDs are copied and the session is looked up again after the selection, so nothing below
    // relies on s or p still standing. If the session is gone by then, the focus stays as it was.
    const std::string sid = s.ID, pane = p.ID;
    if (sid != a.selected) a.selectSession(sid);
    if (const proto::Session* live = a.sessionByID(sid)) {
      a.setFocus(*live, pane);
      a.focusTerminal();
    }
  }
}

}  // namespace

std::pair<std::vector<const proto::Pane*>, std::vector<std::string>> App::shellPanes(const proto::Session& s) {
  // The same bound as in shellsOf, tested early to spare the agent lookup.
  if (s.Panes.size() + s.Others.size() <= 1) return {};
  // The transparent comparison lets the set be searched by string_view without making a string.
  std::set<std::string, std::less<>> windows;
  const auto& agents = ck.agents;
  for (const sbAgent& a : sessionAgents(s, sbNeeds)) windows.insert(agents[static_cast<size_t>(a.i)].Window);
  return shellsOf(*this, s, [&windows](std::string_view id) { return windows.contains(id); }, hostOf(s.ID).get());
}

void App::railRows(ui::Context& c, const palette& pal, const proto::Session& s) {
  // With no kept texts to pass, the pane list is worked out afresh on each call.
  sessionRails(*this, c, pal, s, nullptr);
}

void sessionRails(App& a, ui::Context& c, const palette& pal, const proto::Session& s, keptRowTexts* kept) {
  const std::vector<sbAgent> ags = a.sessionAgents(s, a.sbNeeds);
  const auto& agents = a.ck.agents;
  std::optional<keptRail> made;  // made only for a row that keeps none
  // Both cases work through one reference: the caller's kept rail, or a local one that ends with
  // this call.
  keptRail& rail = kept != nullptr ? kept->rail : made.emplace();
  // The panes stand while the session's copy, its machine, the language and its agents do.
  bool same = rail.made && rail.agents.size() == ags.size();
  // Compares the windows in order, so agents that merely changed places also cause a rebuild.
  for (size_t i = 0; same && i < ags.size(); i++) same = rail.agents[i] == agents[static_cast<size_t>(ags[i].i)].Window;
  if (!same) {
    // Starting from an empty rail also drops the text of the row for what is left over, which may
    // be in another language.
    rail = keptRail{};
    rail.made = kept != nullptr;
    // Has to be filled before shellsOf runs, as its test for agents' windows searches this list.
    for (const sbAgent& ag : ags) rail.agents.push_back(agents[static_cast<size_t>(ag.i)].Window);
    const hostPtr h = a.hostOf(s.ID);
    const auto shells = shellsOf(
        a, s, [&rail](std::string_view id) { return std::ranges::find(rail.agents, id) != rail.agents.end(); },
        h.get());
    rail.panes.reserve(shells.first.size());
    for (size_t i = 0; i < shells.first.size(); i++) {
      const proto::Pane& p = *shells.first[i];
      // The pane is kept as its index in s.Panes, since a pointer would not survive the session
      // being copied anew. The strings are kept to save working out names and folders each frame.
      rail.panes.push_back(
          {static_cast<size_t>(&p - s.Panes.data()), p.PaneName(), shells.second[i], h->shortDir(p.WorkDir())});
    }
  }
  const std::vector<keptRail::pane>& panes = rail.panes;
  if (ags.empty() && panes.empty()) return;
  // Only an agent row is placed by rank.
  const std::map<std::string, int> pos = ags.empty() ? std::map<std::string, int>() : a.paneRank(s);
  // The focus held by the app for this session goes before the one the session itself reports.
  std::string focused = a.focus.contains(s.ID) ? a.focus.at(s.ID) : std::string();
  if (focused.empty()) focused = s.Focus;
  auto rankOf = [&](const std::string& id) {
    auto it = pos.find(id);
    // A window without a rank sorts after the ranked ones.
    return it == pos.end() ? static_cast<int>(pos.size()) : it->second;
  };
  c.Key("rail-" + s.ID);
  ui::Column(c).Margin(0, 0, 4, 0).Children([&] {
    // A merge of two lists, each keeping its own order: ai and pi are the next agent and the next
    // shell to place, and every round uses up one of them.
    size_t ai = 0, pi = 0;
    int built = 0;
    const size_t total = ags.size() + panes.size();
    while (ai < ags.size() || pi < panes.size()) {
      // Nine rows at most, then one for the rest. Seven agents and five shells leave 12 - 9 = 3;
      // exactly nine end the loop before this.
      if (built == 9) {
        const auto left = static_cast<int64_t>(total - ai - pi);
        // The text is formatted again only when the number left over changes.
        if (rail.moreLeft != left) {
          rail.moreLeft = left;
          rail.more = loc::SidebarMorePanes(left);
        }
        a.moreRow(c, pal, "rail-more", rail.more, [ap = &a, id = s.ID] { ap->selectSession(id); });
        break;
      }
      // Agents go first only with a strictly lower rank. Once the shells run out the test stops
      // before reading panes[pi], and with no agents left rankOf isn't called at all, which is why
      // pos may stay empty then.
      const bool agentNext =
          ai < ags.size() &&
          (pi >= panes.size() ||
           rankOf(agents[static_cast<size_t>(ags[ai].i)].Window) < rankOf(s.Panes[panes[pi].at].ID));
      if (agentNext) {
        const sbAgent& ag = ags[ai++];
        // A negative need means the agent is waiting for nothing listed, passed on as null.
        a.agentRow(c, pal, ag.i, ag.need >= 0 ? &a.sbNeeds[static_cast<size_t>(ag.need)] : nullptr);
      } else {
        const keptRail::pane& k = panes[pi];
        const proto::Pane& p = s.Panes[k.at];
        // The focused look needs the session to be selected too, so a pane that has focus in a
        // background session isn't lit.
        paneLine(a, c, pal, s, p, k.name, k.detail, k.tip, p.ID == focused && s.ID == a.selected);
        pi++;
      }
      built++;
    }
  });
}

void App::paneRow(ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p,
                  const std::string& detail, bool focused, const hostPtr& h) {
  // The detail is the caller's, while the tip is always the pane's own folder in short form.
  paneLine(*this, c, pal, s, p, p.PaneName(), detail, h->shortDir(p.WorkDir()), focused);
}

// --- Files and new session -------------------------------------------------------------------

void App::newSessionRow(ui::Context& c, const palette& pal) {
  ui::Element row = railRow(c, pal, "rail-new-session", 28)
                        .Margin(6, 0, 0, 0)
                        .Padding(0, 10, 0, 12)
                        .Gap(8)
                        .Label(loc::ActionNewSession());
  pointerTooltip(c, row, "rail-new-tip", withKeys(loc::ActionNewSession(), keys("session.new")));
  // One ink for icon and label, so both brighten together under the pointer.
  const ui::Color ink = row.Hovered() ? pal.text : pal.textMuted;
  row.Children([&] {
    ui::Icon(c, plusIcon()).Size(14, 14).TextColor(ink);
    oneLine(c, loc::ActionNewSession(), 13, 0).TextColor(ink);
  });
  if (row.Clicked()) {
    c.Invalidate();
    newSession("");
  }
}

void App::filesRow(ui::Context& c, const palette& pal) {
  const proto::Session* s = sessionByID(selected);
  // The row belongs to the selected session; with none there is nothing to show files of.
  if (s == nullptr) return;
  // pr.Side can say "files" while the window is too crowded for the side, so the row is lit only
  // if there is room or the side is forced.
  const bool on = pr.Side == "files" && (!side.crowded || side.forced);
  ui::Element row = railRow(c, pal, "rail-files", 28)
                        .Margin(10, 0, 0, 0)
                        .Padding(0, 10, 0, 12)
                        .Gap(8)
                        .Label(loc::SideFiles());
  // Set after railRow's hover colour, so the selected look holds under the pointer as well.
  if (on) row.Background(pal.rowSelected);
  pointerTooltip(c, row, "rail-files-tip", withKeys(loc::SidebarFilesTip(), keys("files.toggle")));
  const std::string dir = hostOf(s->ID)->shortDir(s->WorkDir());
  row.Children([&] {
    ui::Icon(c, folderIcon()).Size(14, 14).TextColor(pal.textMuted).Shrink(0);
    oneLine(c, loc::SideFiles(), 13, 500).TextColor(pal.text).Shrink(0);
    // Only the folder gives way in a narrow sidebar, down to an ellipsis; the icon and label keep
    // their width.
    ui::Text(c, dir).FontSize(12).TextColor(pal.textFaint).SingleLine().Ellipsis("…").MinWidth(0).Shrink(1);
  });
  if (row.Clicked()) {
    c.Invalidate();
    toggleSide("files");
  }
}

}  // namespace dravo::app
