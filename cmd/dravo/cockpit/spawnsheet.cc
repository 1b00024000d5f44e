// The "New agent" sheet's life: opening in a folder (or for a task card), its presets, the
// setters that keep where, machine and attempts consistent, closing, and the folder probe's
// answer merged with the agents running now and the machines ranked.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "base/xdg.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

std::string cleanPath(const std::string& p) { return std::filesystem::path(p).lexically_normal().string(); }

std::string cleanDir(const std::string& p) {
  std::string c = cleanPath(p);
  while (c.size() > 1 && c.back() == '/') c.pop_back();
  return c;
}

bool presetEmpty(const spawnPreset& p) { return p == spawnPreset{}; }

// The processors this process saw at start.
int64_t startCores() {
  static const int64_t n = std::max<long>(sysconf(_SC_NPROCESSORS_ONLN), 0);
  return n;
}

}  // namespace

std::string App::spawnPath() const {
  const char* p = std::getenv("PATH");
  return p == nullptr ? std::string() : std::string(p);
}

std::string App::spawnImageDir() const { return base::xdg::CacheHome() + "/dravo/task-images"; }

std::pair<std::string, std::string> App::spawnFolder(bool cockpitOpen) {
  if (cockpitOpen) {
    if (const client::Agent* ag = ckSelectedAgent(); ag != nullptr && ag->Host.empty() && !ag->Cwd.empty() &&
                                                      ag->Cwd.front() == '/') {
      return {cleanDir(ag->Cwd), ag->Session};
    }
  }
  const std::string home = base::xdg::Home();
  if (const proto::Session* s = sessionByID(selected); s != nullptr) {
    const hostPtr h = hostOf(s->ID);
    if (!h || !h->remote()) {
      std::string label = s->Name;
      if (label.empty() && local()->cl) label = local()->cl->SessionName(s->ID);
      const std::string dir = s->WorkDir();
      return {!dir.empty() && dir.front() == '/' ? cleanDir(dir) : home, label};
    }
  }
  return {home, ""};
}

void App::newAgent() {
  if (!ckClient()) {
    toast(loc::SpawnNoDaemon());
    return;
  }
  const bool wasOpen = ck.open;
  if (!ck.open) toggleCockpit();
  if (ck.spawn) return;
  ck.cmp.reset();
  std::unique_ptr<spawnSheet> s = std::move(ck.spawnDraft);
  auto [folder, label] = spawnFolder(wasOpen);
  if (!s || s->folder != folder) {
    s = std::make_unique<spawnSheet>();
    s->attempts = 1;
    s->vary = {0};
    s->where = "folder";
    s->folder = folder;
    if (auto p = pr.Spawn.find(folder); p != pr.Spawn.end()) {
      spawnApplyPreset(*s, p->second);
    } else {
      spawnApplyPreset(*s, spawnPreset{});
    }
  }
  if (!s->failed) s->notice.clear();
  s->failed = false;
  s->open = true;
  s->starting = false;
  s->listOpen = false;
  s->card.reset();
  s->focusField = sfTask;
  s->focusAgain = true;
  s->focusTries = 0;
  s->session = label;
  s->gen = ++ck.spawnGen;
  spawnSeen(*s);
  spawnRank(*s);
  ck.spawn = std::move(s);
  spawnProbes++;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, folder = ck.spawn->folder, path = spawnPath(), gen = ck.spawn->gen] {
    spawnInfo info = readSpawnInfo(folder, path);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, gen, info = std::move(info)]() mutable { self->applySpawnInfo(gen, std::move(info)); });
  });
}

void App::newAgentFor(const std::string& session, const std::string& id, const std::string& title) {
  newAgent();
  if (!ck.spawn) return;
  spawnSheet& s = *ck.spawn;
  if (!spawnTrim(s.task.text).empty()) {
    s.say(loc::SpawnKeepsTask(id), sfTask);
    return;
  }
  s.task.text = title;
  s.followTask();
  s.card = std::make_unique<spawnCard>(spawnCard{session, id});
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  std::weak_ptr<App> weak = weak_from_this();
  const uint64_t gen = s.gen;
  go([weak, cl, session, id, title, gen] {
    base::json::Object args{{"session", session}, {"id", id}};
    auto raw = cl->Verb("get-task", std::move(args), false);
    std::string prompt;
    if (raw) {
      base::json::Value v;
      if (base::json::Unmarshal(raw->text, v)) {
        if (const base::json::Value* p = v.Find("prompt"); p != nullptr && p->IsString()) prompt = *p->AsString();
      }
    }
    auto self = weak.lock();
    if (!self || prompt.empty()) return;
    self->update([self, gen, title, prompt] {
      spawnSheet* sh = self->ck.spawn.get();
      if (sh == nullptr || !sh->open || sh->gen != gen || sh->task.text != title) return;
      sh->task.text = prompt;
      sh->followTask();
    });
  });
}

void App::spawnClose() {
  if (ck.spawn) {
    ck.spawn->open = false;
    ck.spawnDraft = std::move(ck.spawn);
  }
  ck.fleetFocus.Focus();
}

void App::spawnApplyPreset(spawnSheet& s, const spawnPreset& given) {
  spawnPreset p = given;
  if (presetEmpty(p)) {
    spawnPreset d;
    if (auto it = pr.Spawn.find(""); it != pr.Spawn.end()) {
      d.Agent = it->second.Agent;
      d.Model = it->second.Model;
    }
    p = d;
  }
  s.model = p.Model;
  s.base = p.Base;
  if (!p.Agent.empty() && !p.Folder && p.Attempts > 0) s.where = "worktree";
  s.attempts = std::clamp<int64_t>(p.Attempts, 1, spawnMaxAttempts);
  s.vary.resize(static_cast<size_t>(s.attempts), s.agent);
  if (!p.Agent.empty()) ck.spawnLast = p.Agent;
  if (!p.Host.empty()) {
    spawnMachine m;
    m.host = p.Host;
    s.machines = {m};
  }
}

void App::spawnSavePreset(spawnSheet& s, bool announce) {
  const spawnPresetFields f = spawnPresetOf(s);
  spawnPreset p;
  p.Agent = f.agent;
  p.Model = f.model;
  p.Folder = f.folder;
  p.Attempts = f.attempts;
  p.Host = f.host;
  p.Base = f.base;
  if (pr.Spawn.size() > spawnMaxPresets) pr.Spawn.clear();
  pr.Spawn[s.root.empty() ? s.folder : s.root] = p;
  spawnPreset only;
  only.Agent = f.agent;
  pr.Spawn[""] = only;
  savePrefs();
  if (announce) {
    s.notice.clear();
    toast(loc::SpawnSavedPreset());
  }
}

void App::spawnSetWhere(spawnSheet& s, const std::string& where) {
  const bool here = s.targetHost().empty();
  if (where == "worktree") {
    if (!s.worktreeOK()) {
      s.where = "folder";
      s.say(spawnNoWorktree(s), sfWhere);
      return;
    }
  } else if (!here) {
    s.where = "worktree";
    s.say(loc::SpawnFarWorktree(), sfWhere);
    return;
  }
  s.where = where;
  s.notice.clear();
  if (where == "folder") spawnSetAttempts(s, 1);
}

void App::spawnPickMachine(spawnSheet& s, int64_t i) {
  if (i < 0 || static_cast<size_t>(i) >= s.machines.size() || !s.machines[static_cast<size_t>(i)].up) return;
  s.machine = i;
  s.notice.clear();
  if (!s.machines[static_cast<size_t>(i)].host.empty()) {
    s.where = "worktree";
    if (s.repo.empty() || s.origin.empty()) s.say(spawnNoWorktree(s), sfMachine);
  }
}

void App::spawnSetAttempts(spawnSheet& s, int64_t n) {
  n = std::clamp<int64_t>(n, 1, spawnMaxAttempts);
  if (n != 1 && !s.worktree()) {
    if (s.worktreeOK()) {
      s.where = "worktree";
    } else {
      s.say(spawnNoWorktree(s), sfAttempts);
      n = 1;
    }
  }
  s.vary.resize(static_cast<size_t>(n), s.agent);
  s.attempts = n;
}

std::string App::spawnAgentName(const std::string& task) const {
  return spawnFreeName(task, [this](const std::string& name) {
    if (ck.spawnTasks.count(name) != 0) return true;
    return std::any_of(ck.agents.begin(), ck.agents.end(), [&](const client::Agent& a) { return a.Name == name; });
  });
}

// --- The probe's answer and the rankings -----------------------------------------------------

void App::applySpawnInfo(uint64_t gen, spawnInfo info) {
  spawnSheet* s = ck.spawn.get();
  if (s == nullptr || s->gen != gen) return;
  std::string picked = ck.spawnLast;
  if (s->read) {
    if (const spawnAgent* a = s->chosen()) picked = a->id;
  }
  const std::vector<std::string> ids = spawnAttemptIDs(*s);
  std::vector<spawnAgent> agents = std::move(info.agents);
  for (spawnAgent& a : agents) {
    for (const spawnAgent& old : s->agents) {
      if (old.id == a.id) a.seen = old.seen;
    }
  }
  for (const spawnAgent& old : s->agents) {
    if (std::none_of(agents.begin(), agents.end(), [&](const spawnAgent& a) { return a.id == old.id; })) {
      agents.push_back(old);
    }
  }
  s->agents = std::move(agents);
  spawnSortAgentsAs(*s, picked, ids);
  s->read = true;
  s->repo = info.repo;
  s->root = info.root;
  s->head = info.head;
  s->origin = info.origin;
  s->dirty = info.dirty;
  s->branches = info.branches;
  if (s->repo.empty()) {
    s->where = "folder";
    s->attempts = 1;
    s->vary.clear();
  }
  if (s->base.empty() || std::find(s->branches.begin(), s->branches.end(), s->base) == s->branches.end()) {
    s->base = s->head;
  }
  if (!s->root.empty() && s->root != s->folder) {
    auto own = pr.Spawn.find(s->folder);
    if (auto r = pr.Spawn.find(s->root); r != pr.Spawn.end() && (own == pr.Spawn.end() || presetEmpty(own->second))) {
      spawnApplyPreset(*s, r->second);
      spawnSortAgents(*s);
      spawnRank(*s);
    }
  }
  spawnSetAttempts(*s, s->attempts);
}

void App::spawnSeen(spawnSheet& s) {
  s.models.clear();
  std::map<std::string, int64_t> count;
  std::vector<std::string> order;
  for (const client::Agent& a : ck.agents) {
    // An agent running elsewhere says nothing of what this machine can start.
    if (a.Harness.empty() || !a.Host.empty()) continue;
    if (count[a.Harness]++ == 0) order.push_back(a.Harness);
    if (auto m = a.Meta.find("model"); m != a.Meta.end() && m->second.IsString()) {
      const std::string model = *m->second.AsString();
      std::vector<std::string>& list = s.models[a.Harness];
      if (!model.empty() && std::find(list.begin(), list.end(), model) == list.end()) list.push_back(model);
    }
  }
  for (spawnAgent& a : s.agents) {
    auto it = count.find(a.id);
    a.seen = it == count.end() ? 0 : it->second;
  }
  for (const std::string& h : order) {
    if (std::none_of(s.agents.begin(), s.agents.end(), [&](const spawnAgent& a) { return a.id == h; })) {
      s.agents.push_back(spawnAgent{h, spawnCmdOf(h), count[h], false});
    }
  }
  spawnSortAgents(s);
}

void App::spawnSortAgents(spawnSheet& s) {
  std::string picked = ck.spawnLast;
  if (s.read) {
    if (const spawnAgent* a = s.chosen()) picked = a->id;
  }
  spawnSortAgentsAs(s, picked, spawnAttemptIDs(s));
}

void App::spawnRank(spawnSheet& s) {
  const std::string remembered = s.targetHost();
  std::map<std::string, int64_t> working;
  for (const client::Agent& a : ck.agents) {
    if (a.State == "working") working[a.Host]++;
  }
  const auto loadFrom = [](spawnMachine& m, const client::HostReport& r) {
    if (r.Cores > 0 && r.LoadOK.value_or(true)) {
      m.cores = r.Cores;
      m.load = r.Load1;
      m.loadOK = true;
      return true;
    }
    return false;
  };
  std::vector<spawnMachine> raw;
  spawnMachine here;
  char hn[256] = {};
  std::string name;
  if (gethostname(hn, sizeof hn - 1) == 0) name = hn;
  if (const size_t dot = name.find('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  here.name = name.empty() ? loc::HostThisComputer() : name;
  here.working = working[""];
  here.up = true;
  if (!loadFrom(here, localLoad)) {
    if (auto l = spawnLoadAvg()) {
      here.cores = startCores();
      here.load = *l;
      here.loadOK = true;
    }
  }
  raw.push_back(here);
  for (size_t i = 1; i < hosts.size(); i++) {
    const hostPtr& h = hosts[i];
    spawnMachine m;
    m.host = h->name;
    m.name = h->name;
    m.working = std::max<int64_t>(working[h->name], h->rep.AgentsWorking);
    m.up = h->rep.Status == "up" && h->cl != nullptr;
    loadFrom(m, h->rep);
    raw.push_back(std::move(m));
  }
  spawnRankMachines(s, std::move(raw), remembered);
}

}  // namespace dravo::app
