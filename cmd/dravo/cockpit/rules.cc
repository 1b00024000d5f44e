// The cockpit's rules that read only the record: status words and groups, the needs list,
// the texts of an agent's second line, approval summaries, fan-out letters and names.

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/dravo/proto/proto.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

// Turns agents and attention items into what the cockpit shows, without drawing or changing them.
// ckStatus weighs an item against the agent's own state, ckShownGroup turns the result into a
// group, and ckLine2 picks the second line. The needs list merges both sources into one order,
// joining an item to its agent by threadKey. ckFanLetters has to run before ckAgentName, which
// uses its map to tell the attempts of a fan-out from other agents. The records hold nanoseconds,
// while workedFor and clock take milliseconds.
constexpr int64_t hourNs = 3'600'000'000'000;

int64_t wallNs(base::WallTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

bool finishedOrOutbox(const std::string& kind) { return kind == "finished" || kind == "outbox"; }

}  // namespace

// The zero byte keeps the two parts apart: "ab" with "c" and "a" with "bc" would otherwise give
// the same key.
std::string threadKey(std::string_view session, std::string_view window) {
  std::string k(session);
  k += '\0';
  k += window;
  return k;
}

// Without a request id there is nothing to answer, so such an approval is listed but does not
// count as held.
bool heldApproval(const client::AttentionItem& it) {
  return (it.Kind == "approval" || it.Kind == "plan") && !it.RequestID.empty();
}

// A negative index means the row has no item, and one past the end gives null too. The pointer
// leads into items and must not be kept across a change of that list.
const client::AttentionItem* cockpit::itemOf(const ckRow& r) const {
  if (r.item < 0 || static_cast<size_t>(r.item) >= items.size()) return nullptr;
  return &items[static_cast<size_t>(r.item)];
}

const client::Agent* cockpit::agentOf(const ckRow& r) const {
  if (r.agent < 0 || static_cast<size_t>(r.agent) >= agents.size()) return nullptr;
  return &agents[static_cast<size_t>(r.agent)];
}

// --- Status and groups -------------------------------------------------------------------------

std::pair<std::string, bool> ckStatus(const client::AttentionItem* it, const client::Agent& ag) {
  // A finished item of an agent that runs again is stale.
  if (it != nullptr && it->Kind == "finished" && (ag.State == "working" || ag.State == "needs_input")) it = nullptr;
  // Mail and resume items fall through to the agent's state, as they say nothing about its work.
  // Other kinds not named here count as waiting.
  if (it != nullptr) {
    if (it->Kind == "finished") return {std::string(proto::kIdle), true};
    if (it->Kind == "errored") return {std::string(proto::kError), true};
    if (it->Kind != "mail" && it->Kind != "resume") return {std::string(proto::kWaiting), true};
  }
  if (ag.State == "errored") return {std::string(proto::kError), true};
  if (ag.State == "working") return {std::string(proto::kWorking), false};
  if (ag.State == "needs_input") return {std::string(proto::kWaiting), true};
  if (ag.State == "done") {
    // An unread finish gives the same result as a finished item, so the agent lands in the review
    // group with or without one.
    if (ag.FinishedUnread) return {std::string(proto::kIdle), true};
    return {"done", false};
  }
  return {std::string(proto::kIdle), false};
}

// Waiting and failed agents come first, then working ones, then unread ones; age matters only for
// what is left. An agent that is done and read sits in group 3 after 30 minutes and in group 4
// after two hours. Without a StateAt it stays in 3.
int ckShownGroup(const client::AttentionItem* it, base::WallTime now, const client::Agent& ag) {
  auto [st, unread] = ckStatus(it, ag);
  int g = 3;
  if (st == proto::kWaiting || st == proto::kError) {
    g = 0;
  } else if (st == proto::kWorking) {
    g = 2;
  } else if (unread) {
    g = 1;
  } else if (ag.StateAt > 0 && wallNs(now) - ag.StateAt > hourNs) {
    g = 4;
  }
  // Settling moves an agent to group 4 even while it works, but does not hide one that needs an
  // answer or has failed.
  if (ag.Settled && g != 0) g = 4;
  return g;
}

// Shows the two largest units and cuts off the rest: 3,725,000 ms is 3725 s and gives "1h 2m",
// 65,000 gives "1m 5s" and 59,999 gives "59s".
std::string workedFor(int64_t ms) {
  const int64_t s = ms / 1000, m = s / 60, h = m / 60;
  char buf[48];
  if (h >= 1) {
    std::snprintf(buf, sizeof buf, "%lldh %lldm", static_cast<long long>(h), static_cast<long long>(m % 60));
  } else if (m % 60 >= 1) {
    std::snprintf(buf, sizeof buf, "%lldm %llds", static_cast<long long>(m % 60), static_cast<long long>(s % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%llds", static_cast<long long>(s % 60));
  }
  return buf;
}

std::string ckSilentFor(base::WallTime now, const client::Agent& ag) {
  const int64_t ms = (wallNs(now) - ag.StateAt) / 1'000'000;
  // A StateAt ahead of the clock would give a negative time, so it is shown as 0s.
  return workedFor(std::max<int64_t>(ms, 0));
}

// --- The needs list ----------------------------------------------------------------------------

std::vector<ckNeed> cockpit::needs() const {
  // Maps a thread to the index of its agent. Remote agents are left out, because the key has no
  // host in it. emplace keeps the first agent when two share a key.
  std::map<std::string, int> local;
  for (size_t i = 0; i < agents.size(); i++) {
    if (agents[i].Host.empty()) local.emplace(threadKey(agents[i].Session, agents[i].Window), static_cast<int>(i));
  }
  std::vector<ckNeed> out;
  // Maps an agent's index to its place in out. The places hold while out only grows, and are of no
  // use after the sort.
  std::map<int, size_t> at;
  for (size_t i = 0; i < agents.size(); i++) {
    const client::Agent& ag = agents[i];
    // Agents that wait or have failed are needs by themselves, at tier 0, even when no item speaks
    // for them.
    if (ag.State != "needs_input" && ag.State != "errored") continue;
    at[static_cast<int>(i)] = out.size();
    out.push_back({static_cast<int>(i), std::nullopt, 0, ag.StateAt});
  }
  for (const client::AttentionItem& it : items) {
    if (it.SnoozedUntil != 0 || finishedOrOutbox(it.Kind)) continue;
    // A lower tier sorts first: failures, then mail, then the rest.
    const int tier = it.Kind == "mail" ? 1 : it.Kind == "errored" ? 0 : 2;
    int agent = -1;
    if (!it.Window.empty() && it.Host.empty()) {
      if (auto f = local.find(threadKey(it.Session, it.Window)); f != local.end()) agent = f->second;
    }
    // An item without a local agent, a remote one included, stands alone and is not merged with
    // others.
    if (agent < 0) {
      out.push_back({-1, it, tier, it.Since});
      continue;
    }
    if (auto f = at.find(agent); f != at.end()) {
      // Several items of one agent become one need. The first item is kept, while the tier and the
      // time take the most urgent and the earliest. An agent in needs_input since 50 with an
      // approval since 40 stays at tier 0 and gets 40.
      ckNeed& n = out[f->second];
      if (!n.item) n.item = it;
      n.tier = std::min(n.tier, tier);
      if (it.Since > 0 && (n.since == 0 || n.since > it.Since)) n.since = it.Since;
      continue;
    }
    at[agent] = out.size();
    out.push_back({agent, it, tier, it.Since});
  }
  // The longest wait comes first within a tier. The stable sort keeps the order of the lists for
  // equal times, so rows do not swap places between draws.
  std::stable_sort(out.begin(), out.end(), [](const ckNeed& a, const ckNeed& b) {
    if (a.tier != b.tier) return a.tier < b.tier;
    return a.since < b.since;
  });
  return out;
}

std::set<int> cockpit::needAgents() const {
  std::set<int> out;
  for (const ckNeed& n : needs()) {
    if (n.agent >= 0) out.insert(n.agent);
  }
  return out;
}

// Says since when a row has wanted its present place. An unchanged wish keeps its time. A new one
// dates from the last agent update if that lies strictly between the old time and now: with since
// 10, agentsAt 14 and now 15 the result is 14; otherwise it is now.
base::MonoTime cockpit::moveSince(const ckPlaced& p, int want, base::MonoTime now) const {
  if (want == p.want) return p.since;
  if (agentsAt > p.since && agentsAt < now) return agentsAt;
  return now;
}

// --- Second lines ------------------------------------------------------------------------------

bool ckToolName(std::string_view word) {
  if (word.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(word[0]);
  if (!u_isalpha(static_cast<UChar32>(first))) return false;
  // Digits and the marks - . _ are fine after the first character, so "Web2" passes and "2Web"
  // does not. A space or a broken sequence rejects the whole word.
  for (size_t i = 0; i < word.size();) {
    const base::utf8::Decoded d = base::utf8::Decode(word.substr(i));
    if (!d.valid) return false;
    const auto r = static_cast<UChar32>(d.rune);
    if (!(u_isalpha(r) || u_isdigit(r) || r == '-' || r == '.' || r == '_')) return false;
    i += d.size;
  }
  return true;
}

// Splits a summary into tool and target, and leaves both untouched when it returns false. "Allow
// Bash: npm test" gives "Bash" and "npm test".
bool ckAsk(std::string_view summary, std::string& tool, std::string& target) {
  const size_t sp = summary.find(' ');
  if (sp == std::string_view::npos) return false;
  const std::string_view first = summary.substr(0, sp), rest = summary.substr(sp + 1);
  const std::string lower = base::text::ToLowerASCII(first);
  if (lower == "allow" || lower == "approve") {
    if (const size_t colon = rest.find(": ");
        colon != std::string_view::npos && rest.substr(0, colon).find(' ') == std::string_view::npos) {
      tool = std::string(rest.substr(0, colon));
      target = std::string(rest.substr(colon + 2));
      return true;
    }
    if (const size_t s2 = rest.find(' '); s2 != std::string_view::npos) {
      tool = std::string(rest.substr(0, s2));
      target = std::string(rest.substr(s2 + 1));
      return true;
    }
    // A lone word is the tool, without its question mark: "Approve Bash?" gives "Bash" and an
    // empty target.
    std::string_view t = rest;
    if (t.ends_with('?')) t.remove_suffix(1);
    tool = std::string(t);
    target.clear();
    return true;
  }
  // The form without a verb, such as "Bash: ls", counts only if the word before the colon could be
  // a tool name.
  if (first.ends_with(':') && ckToolName(first.substr(0, first.size() - 1))) {
    tool = std::string(first.substr(0, first.size() - 1));
    target = std::string(rest);
    return true;
  }
  return false;
}

// Shortens the absolute path of an edit; the target of another tool may be a command and is left
// as it is.
std::string ckShortTarget(const std::string& tool, const std::string& target, const std::string& folder) {
  const bool edits = tool == "Edit" || tool == "MultiEdit" || tool == "Write";
  if (!edits || target.empty() || target[0] != '/') return target;
  std::string_view dir = folder;
  if (dir.ends_with('/')) dir.remove_suffix(1);
  if (!dir.empty() && target.starts_with(std::string(dir) + "/")) return target.substr(dir.size() + 1);
  return proto::ShortDir(target);
}

std::pair<std::string, std::string> ckLine2(const client::AttentionItem* it, const client::Agent& ag,
                                            base::WallTime now) {
  // The first text is the highlighted verb, the second the rest. An item decides the line alone,
  // and the agent's message is used only without one.
  if (it != nullptr) {
    const std::string& k = it->Kind;
    if (k == "ask" || k == "question") return {loc::CockpitKindQuestion(), it->Summary};
    if (k == "mail") return {loc::CockpitMail(), it->Summary};
    if (k == "errored") return {loc::CockpitFailed(), it->Summary};
    if (k == "approval" || k == "plan") {
      std::string tool, target;
      if (ckAsk(it->Summary, tool, target)) return {loc::CockpitAllowTool(tool), ckShortTarget(tool, target, ag.Cwd)};
      return {loc::CockpitKindApproval(), it->Summary};
    }
    return {"", it->Summary};
  }
  if (ag.Message.empty()) return {"", ""};
  // Must come before the plain cases, so that a silent agent's message is shown with the time
  // since its last report. Without a StateAt it falls through to the bare message.
  if (ag.State == "unknown" && ag.Reason == "silent" && ag.StateAt > 0) {
    return {"", loc::CockpitSilentMessage(ckSilentFor(now, ag), ag.Message)};
  }
  if (ag.State == "idle" || (ag.State == "unknown" && ag.Reason != "silent")) {
    return {"", loc::CockpitStopped(ag.Message)};
  }
  return {"", ag.Message};
}

// --- Fan-out attempts --------------------------------------------------------------------------

namespace {

// The stem and number of an attempt session: "fix-2" is ("fix", 2); anything else, a number
// past 64 bits too, is itself with number 1.
std::pair<std::string_view, int64_t> fanParts(std::string_view s) {
  const size_t dash = s.rfind('-');
  if (dash == std::string_view::npos || dash < 1) return {s, 1};
  std::string_view num = s.substr(dash + 1);
  // from_chars takes no plus sign, so one is removed by hand.
  if (num.starts_with('+')) num.remove_prefix(1);
  int64_t n = 0;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), n);
  // The number must fill the rest of the text and be at least 2. "fix-1" and "fix-2b" therefore
  // stay whole with number 1, while "fix" and "fix-2" share a stem and sort in that order.
  if (num.empty() || ec != std::errc() || p != num.data() + num.size() || n < 2) return {s, 1};
  return {s.substr(0, dash), n};
}

}  // namespace

// By stem, number and whole text: comparing whole texts across stems alone is no strict weak
// order ("x-10" < "x-1a" < "x-9" < "x-10"), which std::sort needs.
int ckFanOrder(std::string_view a, std::string_view b) {
  auto [sa, na] = fanParts(a);
  auto [sb, nb] = fanParts(b);
  // The whole text breaks the tie between "fix-2" and "fix-02", which have the same stem and
  // number, so 0 means equal texts.
  const auto ta = std::tie(sa, na, a), tb = std::tie(sb, nb, b);
  return ta < tb ? -1 : tb < ta ? 1 : 0;
}

// Collects the local sessions of each group once, however many agents a session has. The sessions
// fix-10, fix and fix-2 get C, A and B.
std::map<std::string, std::string> ckFanLetters(const std::vector<client::Agent>& agents) {
  std::map<std::string, std::vector<std::string>> groups;
  for (const client::Agent& ag : agents) {
    if (ag.Group.empty() || !ag.Host.empty() || ag.Session.empty()) continue;
    auto& list = groups[ag.Group];
    if (std::find(list.begin(), list.end(), ag.Session) == list.end()) list.push_back(ag.Session);
  }
  std::map<std::string, std::string> out;
  for (auto& [_, list] : groups) {
    // A single attempt needs no letter, and ckAgentName then falls back to its own name.
    if (list.size() < 2) continue;
    std::sort(list.begin(), list.end(),
              [](const std::string& a, const std::string& b) { return ckFanOrder(a, b) < 0; });
    // The letters start again at A after 26 sessions.
    for (size_t i = 0; i < list.size(); i++) out[list[i]] = std::string(1, static_cast<char>('A' + i % 26));
  }
  return out;
}

std::string ckAgentName(const client::Agent& ag, const std::map<std::string, std::string>& letters) {
  if (!ag.Group.empty() && ag.Host.empty() && !ag.Session.empty()) {
    if (auto l = letters.find(ag.Session); l != letters.end() && !l->second.empty()) {
      // The first line of the prompt is the best name. Trimming comes first, so leading blank
      // lines do not leave it empty.
      if (auto m = ag.Meta.find("prompt"); m != ag.Meta.end() && m->second.IsString()) {
        const std::string_view p = base::text::TrimSpace(m->second.string_value());
        if (!p.empty()) return std::string(p.substr(0, p.find('\n')));
      }
      // Without a prompt the group gives the name: "x/fan-fix-login" loses its path and the prefix
      // and becomes "fix login".
      std::string_view g = ag.Group;
      if (const size_t slash = g.rfind('/'); slash != std::string_view::npos) g = g.substr(slash + 1);
      if (const size_t fan = g.rfind("fan-"); fan != std::string_view::npos && fan + 4 < g.size()) {
        g = g.substr(fan + 4);
      }
      std::string name(g);
      std::replace(name.begin(), name.end(), '-', ' ');
      name = std::string(base::text::TrimSpace(name));
      if (!name.empty()) return name;
    }
  }
  return ag.Name;
}

// --- Small texts -------------------------------------------------------------------------------

std::string ckGroupTitle(int group) {
  switch (group) {
    case 0: return loc::CockpitGroupNeeds();
    case 1: return loc::CockpitGroupReview();
    case 2: return loc::CockpitGroupWorking();
    case 3: return loc::CockpitGroupIdle();
    case 4: return loc::CockpitGroupSettled();
    default: return loc::CockpitGroupSnoozed();
  }
}

// Zero stands for no time and gives an empty text. Otherwise the result is the hour and minute in
// the local time zone.
std::string clock(int64_t ms) {
  if (ms == 0) return {};
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

}  // namespace dravo::app
