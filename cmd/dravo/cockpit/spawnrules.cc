// The sheet's rules that need nothing of the app: the worktree rule, presets, rankings,
// the checks of a start, its request and the command line of each attempt.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <unistd.h>

#include "cmd/dravo/cockpit/spawn.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/session/state.h"

namespace dravo::app {

namespace loc = dravo::locales;

// The index may be out of range, for example while agents is empty, so callers must handle null.
// The pointer goes into agents and does not survive a change to that vector; after a sort it may
// show another agent.
const spawnAgent* spawnSheet::chosen() const {
  if (agent < 0 || static_cast<size_t>(agent) >= agents.size()) return nullptr;
  return &agents[static_cast<size_t>(agent)];
}

const spawnMachine* spawnSheet::chosenMachine() const {
  if (machine < 0 || static_cast<size_t>(machine) >= machines.size()) return nullptr;
  return &machines[static_cast<size_t>(machine)];
}

// An empty host stands for this machine, and is also the answer when no machine is chosen.
std::string spawnSheet::targetHost() const {
  const spawnMachine* m = chosenMachine();
  return m == nullptr ? std::string() : m->host;
}

// Another machine cannot use the local folder, so there the repository must have an origin, which
// spawnBuild sends as the URL.
bool spawnSheet::worktreeOK() const { return !repo.empty() && (targetHost().empty() || !origin.empty()); }

void spawnSheet::say(std::string text, spawnField at) {
  notice = std::move(text);
  noticeAt = at;
}

// The shell command line of attempt i. Attempt 0 is always the chosen agent; later ones follow
// vary, and fall back to the chosen agent where vary has no valid index. The model is added only
// for the chosen agent, since a model name for one agent may mean nothing to another.
std::string spawnSheet::spec(size_t i) const {
  const spawnAgent* a = chosen();
  bool own = true;
  if (i > 0 && i < vary.size()) {
    const int64_t v = vary[i];
    if (v >= 0 && static_cast<size_t>(v) < agents.size()) {
      own = v == agent;
      a = &agents[static_cast<size_t>(v)];
    }
  }
  if (a == nullptr) return {};
  std::string line = a->cmd;
  const std::string m = spawnTrim(model);
  if (!m.empty() && own) {
    line += " --model '";
    for (char c : m) {
      // Inside single quotes only the quote itself needs care: close, escaped quote, reopen. The
      // model o'b comes out as 'o'\''b'.
      if (c == '\'') {
        line += "'\\''";
      } else {
        line += c;
      }
    }
    line += '\'';
  }
  return line;
}

// Expects a sheet that cannot have a worktree. An unread sheet comes first because its empty repo
// says nothing yet; the last message assumes that only the origin is lacking.
std::string spawnNoWorktree(const spawnSheet& s) {
  if (!s.read) return loc::SpawnReading();
  if (s.repo.empty()) return loc::SpawnNoRepo();
  return loc::SpawnNoOrigin(s.targetHost());
}

spawnPresetFields spawnPresetOf(const spawnSheet& s) {
  spawnPresetFields p;
  p.model = spawnTrim(s.model);
  p.folder = !s.worktree();
  p.attempts = s.attempts;
  p.host = s.targetHost();
  p.base = spawnTrim(s.base);
  // A base equal to the current branch is kept as empty, so the preset does not pin a branch that
  // merely happened to be checked out.
  if (p.base == s.head) p.base.clear();
  if (const spawnAgent* a = s.chosen()) p.agent = a->id;
  return p;
}

// --- Rankings --------------------------------------------------------------------------------

const std::vector<std::string>& spawnCommon() {
  static const std::vector<std::string> ids = {"claude-code", "codex", "gemini", "opencode"};
  return ids;
}

std::string spawnCmdOf(std::string_view harness) {
  if (harness == "claude-code") return "claude";
  if (harness == "gemini-cli") return "gemini";
  return std::string(harness);
}

// Take these before the agents are sorted: vary holds indexes, which the sort makes stale, and
// spawnSortAgentsAs turns the ids back into indexes. An invalid index still yields an entry, so
// positions keep matching attempts.
std::vector<std::string> spawnAttemptIDs(const spawnSheet& s) {
  std::vector<std::string> ids;
  for (int64_t v : s.vary) {
    ids.push_back(v >= 0 && static_cast<size_t>(v) < s.agents.size() ? s.agents[static_cast<size_t>(v)].id
                                                                     : std::string());
  }
  return ids;
}

namespace {

// An id that is not in the list gives the list's size, which sorts after every common one.
size_t commonAt(const std::string& id) {
  const auto& c = spawnCommon();
  return static_cast<size_t>(std::find(c.begin(), c.end(), id) - c.begin());
}

// Lower sorts first: running agents, then installed, then the common ones that are missing, then
// the rest.
int tierOf(const spawnAgent& a) {
  if (a.seen > 0) return 0;
  if (a.installed) return 1;
  if (commonAt(a.id) < spawnCommon().size()) return 2;
  return 3;
}

int64_t indexOf(const std::vector<spawnAgent>& agents, const std::string& id) {
  for (size_t i = 0; i < agents.size(); i++) {
    if (agents[i].id == id) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace

// Sorts by tier, then by more running, then by the common order, then by command, and afterwards
// points the selection at the same agents again. An id no longer present falls back to index 0.
void spawnSortAgentsAs(spawnSheet& s, const std::string& picked, const std::vector<std::string>& attemptIDs) {
  std::stable_sort(s.agents.begin(), s.agents.end(), [](const spawnAgent& x, const spawnAgent& y) {
    if (tierOf(x) != tierOf(y)) return tierOf(x) < tierOf(y);
    if (x.seen != y.seen) return x.seen > y.seen;
    if (commonAt(x.id) != commonAt(y.id)) return commonAt(x.id) < commonAt(y.id);
    return x.cmd < y.cmd;
  });
  s.agent = std::max<int64_t>(indexOf(s.agents, picked), 0);
  for (size_t i = 0; i < s.vary.size(); i++) {
    s.vary[i] = i < attemptIDs.size() ? std::max<int64_t>(indexOf(s.agents, attemptIDs[i]), 0) : 0;
  }
}

// Idle cores less half a point per working agent. With 8 cores, load 2 and 2 working: used is
// 0.25, so 0.75 * 8 - 1 = 5. Cores are held to 1 to 256, and a NaN load passes through as a NaN
// score.
double spawnScore(const spawnMachine& m) {
  const double cores = static_cast<double>(std::max<int64_t>(m.cores, 1));
  const double used = std::min(std::max(m.load / cores, 0.0), 1.0);
  return (1 - used) * std::min(cores, 256.0) - 0.5 * static_cast<double>(m.working);
}

void spawnRankMachines(spawnSheet& s, std::vector<spawnMachine> raw, const std::string& remembered) {
  std::stable_sort(raw.begin(), raw.end(), [](const spawnMachine& x, const spawnMachine& y) {
    if (x.up != y.up) return x.up;
    if (x.loadOK != y.loadOK) return x.loadOK;
    if (x.loadOK) {
      const double a = spawnScore(x), b = spawnScore(y);
      // NaN compares false with everything, which would break the strict ordering that the sort
      // requires, so NaN scores are put after all numbers and tie among themselves.
      if (std::isnan(a) != std::isnan(b)) return !std::isnan(a);
      if (!std::isnan(a) && a != b) return a > b;
      return false;
    }
    return x.working < y.working;
  });
  s.machines = std::move(raw);
  s.machine = 0;
  if (remembered.empty()) return;
  for (size_t i = 0; i < s.machines.size(); i++) {
    // The remembered machine wins over the ranking only while it is up; otherwise the best ranked
    // one, index 0, stays chosen.
    if (s.machines[i].host == remembered && s.machines[i].up) {
      s.machine = static_cast<int64_t>(i);
      return;
    }
  }
}

std::optional<double> spawnLoadAvg(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  char buf[128] = {};
  // A file shorter than the buffer sets the stream's fail bit, so the length is taken from gcount
  // and the stream state is not tested again.
  in.read(buf, sizeof buf - 1);
  std::string text(buf, static_cast<size_t>(in.gcount()));
  text = text.substr(0, text.find(' '));
  if (text.empty()) return std::nullopt;
  try {
    size_t used = 0;
    const double v = std::stod(text, &used);
    // stod stops at the first character it cannot use, so "0.42x" would pass as 0.42 without this.
    // Text with no number at all, or one out of range, throws and ends in the catch.
    if (used != text.size()) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

// A command with a slash is tested as a path of its own; a bare name is looked for in each entry
// of path, in the way a shell does.
bool spawnInstalled(std::string_view cmd, std::string_view path) {
  if (cmd.empty()) return false;
  if (cmd.find('/') != std::string_view::npos) return access(std::string(cmd).c_str(), X_OK) == 0;
  size_t b = 0;
  // The bound is inclusive so that an empty last entry counts. For "/bin:" b goes 0, 5, 6, and at
  // 5 the entry is empty, which means the current folder.
  while (b <= path.size()) {
    size_t e = path.find(':', b);
    if (e == std::string_view::npos) e = path.size();
    std::string dir(path.substr(b, e - b));
    if (dir.empty()) dir = ".";
    const std::string full = dir + "/" + std::string(cmd);
    if (access(full.c_str(), X_OK) == 0) return true;
    b = e + 1;
  }
  return false;
}

// --- Starting --------------------------------------------------------------------------------

bool spawnSafeCmd(std::string_view cmd) {
  // A leading dash would make the command read as an option. The characters allowed below leave
  // out spaces, quotes and all else a shell would interpret.
  if (cmd.empty() || cmd.front() == '-') return false;
  return std::all_of(cmd.begin(), cmd.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '/' || c == '+' || c == '-';
  });
}

bool spawnBranchChars(std::string_view b) {
  return std::all_of(b.begin(), b.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-';
  });
}

// Returns the first objection with the field it belongs to, or nothing when the start may go
// ahead. The order matters: the sheet's own state comes before its fields, and later checks rely
// on earlier ones, as the branch characters do on a branch that is not empty.
std::optional<std::pair<std::string, spawnField>> spawnCheck(const spawnSheet& s) {
  using out = std::pair<std::string, spawnField>;
  const bool here = s.targetHost().empty();
  const spawnAgent* a = s.chosen();
  const std::string model = spawnTrim(s.model), branch = spawnTrim(s.branch), base = spawnTrim(s.base);
  if (s.starting) return out{loc::SpawnStarting(), sfSheet};
  if (!s.read) return out{loc::SpawnReadingAll(), sfSheet};
  if (spawnTrim(s.task.text).empty()) return out{loc::SpawnWriteTask(), sfTask};
  if (a == nullptr) return out{loc::SpawnNoAgent(), sfAgent};
  if (here) {
    // Every attempt's command goes unquoted to a pane: it must be a plain, installed one.
    for (size_t i = 0; i < static_cast<size_t>(std::max<int64_t>(s.attempts, 1)); i++) {
      const spawnAgent* ai = a;
      if (i > 0 && i < s.vary.size() && s.vary[i] >= 0 && static_cast<size_t>(s.vary[i]) < s.agents.size()) {
        ai = &s.agents[static_cast<size_t>(s.vary[i])];
      }
      // Without a worktree only the chosen agent is started, so the other attempts need no check.
      if (!s.worktree() && i > 0) break;
      if (!ai->installed || !spawnSafeCmd(ai->cmd)) return out{loc::SpawnNotInstalled(ai->cmd), sfAgent};
    }
  } else if (!spawnSafeCmd(a->cmd)) {
    // The installed flag was found on this machine's search path and says nothing of another, so
    // only the command's form is checked here.
    return out{loc::SpawnNotInstalled(a->cmd), sfAgent};
  }
  // The model is passed as an argument after --model, where a leading dash could be taken for
  // another option.
  if (!model.empty() && model.front() == '-') return out{loc::SpawnBadModel(), sfModel};
  if (s.worktree()) {
    if (s.repo.empty()) return out{spawnNoWorktree(s), sfWhere};
    if (!here && s.origin.empty()) return out{spawnNoWorktree(s), sfWhere};
    if (branch.empty()) return out{loc::SpawnWriteBranch(), sfBranch};
    if (!spawnBranchChars(branch)) return out{loc::SpawnBranchChars(), sfBranch};
    if (!kelvo::session::FanNameRefOK(branch)) return out{loc::SpawnBranchGit(), sfBranch};
    if (!base.empty() && base.front() == '-') return out{loc::SpawnBadBase(), sfBase};
  }
  // The images are saved as files on this machine, and their paths would lead nowhere on another.
  if (!here && !s.task.images.empty()) return out{loc::SpawnFarImages(), sfTask};
  return std::nullopt;
}

namespace {

// The URL without a user and password: credentials never go to another machine.
std::string withoutUser(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t hostAt = scheme + 3;
  const size_t slash = url.find('/', hostAt);
  // The search starts at the first slash after the host, so an @ in the path is left alone, and
  // takes the last @ before it, so a password may hold one. After the scheme, user:pw@host/a@b
  // becomes host/a@b. A form without "://" is returned as it is.
  const size_t at = url.rfind('@', slash == std::string::npos ? url.size() : slash);
  if (at == std::string::npos || at < hostAt) return url;
  return url.substr(0, hostAt) + url.substr(at + 1);
}

}  // namespace

// Meant for a sheet that spawnCheck has passed. Without a worktree it asks for one agent in the
// folder; with one it asks for a fan of attempts on the branch.
spawnRequest spawnBuild(const spawnSheet& s, const spawnTarget& t) {
  spawnRequest r;
  std::string prompt = spawnTrim(s.task.text);
  // Saved paths pair with images by position, and the shorter list ends the loop. The text "Fix
  // it" with image 2 saved at p becomes "Fix it [Image #2] p".
  for (size_t i = 0; i < t.images.size() && i < s.task.images.size(); i++) {
    prompt += " [Image #" + std::to_string(s.task.images[i].n) + "] " + t.images[i];
  }
  r.params["prompt"] = prompt;
  // The search path belongs to this machine, so it goes only with a local start.
  if (t.local) r.params["env"] = base::json::Object{{"PATH", t.path}};
  const spawnAgent* a = s.chosen();
  const std::string cmd = a == nullptr ? std::string() : a->cmd;
  if (!s.worktree()) {
    r.verb = "start-agent";
    r.subject = cmd;
    r.params["agent"] = cmd;
    const std::string model = spawnTrim(s.model);
    // The model is an array element of its own here and needs no quoting, unlike in the command
    // line that spec builds.
    if (!model.empty()) r.params["args"] = base::json::Array{"--model", model};
    r.params["cwd"] = s.folder;
    if (!s.session.empty()) r.params["session"] = s.session;
    if (!t.name.empty()) {
      r.params["name"] = t.name;
      if (s.session.empty() && !t.sessionNamed) r.params["session"] = t.name;
    }
    // Must come after the session choices above, because a card's session replaces them.
    if (t.local && s.card) {
      r.params["session"] = s.card->session;
      r.params["task"] = s.card->id;
    }
    return r;
  }
  r.verb = "fan";
  const std::string branch = spawnTrim(s.branch), base = spawnTrim(s.base);
  r.subject = branch;
  r.params["count"] = s.attempts;
  r.params["name"] = branch;
  if (!base.empty()) r.params["base"] = base;
  std::vector<std::string> specs;
  bool same = true;
  for (size_t i = 0; i < static_cast<size_t>(s.attempts); i++) {
    specs.push_back(s.spec(i));
    same = same && specs.back() == specs.front();
  }
  // Equal command lines go as a single agent with the count; as soon as one differs, the list
  // names every attempt in order.
  if (same) {
    r.params["agent"] = specs.empty() ? s.spec(0) : specs.front();
  } else {
    base::json::Array list;
    for (const std::string& sp : specs) list.emplace_back(sp);
    r.params["agents"] = std::move(list);
  }
  if (t.local) {
    r.params["repo"] = s.folder;
  } else {
    r.params["repo_url"] = withoutUser(s.origin);
  }
  if (t.local && s.card) {
    r.params["task"] = s.card->id;
    r.params["task_session"] = s.card->session;
  }
  return r;
}

// The stem, or else the last part of the branch, names the windows. Three sessions on
// agent/fix-login-page get fix-login-page-a, -b and -c; a single one gets no letter.
std::vector<std::string> spawnWindowNames(const std::string& stem, const std::string& branch, size_t sessions) {
  std::string st = stem;
  if (st.empty()) {
    const size_t slash = branch.rfind('/');
    st = slash == std::string::npos ? branch : branch.substr(slash + 1);
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < sessions; i++) {
    if (sessions < 2) {
      out.push_back(st);
    } else {
      out.push_back(st + "-" + static_cast<char>('a' + static_cast<int>(i % 26)));
    }
  }
  return out;
}

// --- The view's rules ------------------------------------------------------------------------

double spawnShare(const spawnMachine& m) {
  // A load that is no number has no share; its percentage would be a cast of NaN.
  if (m.cores <= 0 || std::isnan(m.load)) return 0;
  // Load can exceed the core count, so 6 on 4 cores is shown as a full share of 1 and not 1.5.
  return std::min(std::max(m.load / static_cast<double>(m.cores), 0.0), 1.0);
}

std::string spawnPercent(double f) { return std::to_string(static_cast<int>(std::floor(f * 100 + 0.5))) + "%"; }

// At most four chips, with the chosen one among them: of 7 with number 5 chosen they are 0, 1, 2
// and 5, the choice taking the fourth place.
std::vector<size_t> spawnChips(size_t count, int64_t chosen) {
  std::vector<size_t> out;
  const size_t pick = chosen < 0 ? 0 : static_cast<size_t>(chosen);
  const size_t head = std::min<size_t>(count, 4);
  const bool inHead = pick < head;
  for (size_t i = 0; i < (inHead ? head : 3); i++) out.push_back(i);
  if (!inHead && pick < count) out.push_back(pick);
  return out;
}

// Deals the usable agents out to the attempts in turn, beginning with the chosen one. With a pool
// of 0, 2, 3, agent 2 chosen and 4 attempts, vary becomes 2, 3, 0, 2. An empty pool leaves vary
// untouched.
void spawnVary(spawnSheet& s) {
  std::vector<int64_t> pool;
  for (size_t i = 0; i < s.agents.size(); i++) {
    if (s.agents[i].installed || s.agents[i].seen > 0) pool.push_back(static_cast<int64_t>(i));
  }
  if (pool.empty()) return;
  const auto at = std::find(pool.begin(), pool.end(), s.agent);
  const bool in = at != pool.end();
  const size_t j = in ? static_cast<size_t>(at - pool.begin()) : 0;
  s.vary.resize(static_cast<size_t>(std::max<int64_t>(s.attempts, 1)));
  for (size_t k = 0; k < s.vary.size(); k++) s.vary[k] = pool[(k + (in ? j : 0)) % pool.size()];
}

void spawnChoose(spawnSheet& s, int64_t i) {
  if (s.agents.empty()) return;
  const auto n = static_cast<int64_t>(s.agents.size());
  // Wraps both ways, since % keeps the sign in C++: with 4 agents, -1 gives 3 and 4 gives 0.
  s.agent = ((i % n) + n) % n;
  if (s.vary.empty()) s.vary.push_back(s.agent);
  // The first attempt must follow the choice, as spec takes attempt 0 from agent and not from
  // vary.
  s.vary[0] = s.agent;
  if (s.noticeAt == sfAgent) s.notice.clear();
}

std::vector<std::string> spawnComboRows(std::string_view value, const std::vector<std::string>& suggestions) {
  const auto lower = [](std::string_view t) {
    std::string out(t);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string filter = lower(spawnTrim(value));
  // A value that is already one of the suggestions lists them all, so a field holding a finished
  // choice still offers the others. Otherwise "LOG" keeps "fix/login", ignoring case.
  if (filter.empty() || std::find(suggestions.begin(), suggestions.end(), value) != suggestions.end()) {
    return suggestions;
  }
  std::vector<std::string> out;
  for (const std::string& sgg : suggestions) {
    if (lower(sgg).find(filter) != std::string::npos) out.push_back(sgg);
  }
  return out;
}

std::string spawnAgentNote(const spawnAgent& a) {
  // Running is tested before installed, as in tierOf, so the note agrees with the agent's rank.
  if (a.seen > 0) return loc::SpawnAgentRunning(a.seen);
  if (a.installed) return loc::SpawnAgentInstalled();
  return loc::SpawnAgentMissing();
}

}  // namespace dravo::app
