// The state rebuild: the daemon's rows become the app's state.

#include <algorithm>
#include <mutex>

#include "base/log.h"
#include "base/xdg.h"
#include "internal/dravo/client/keeper.h"

namespace dravo::client {

namespace {

// Logs a problem of the daemon's replies once, not at every rebuild.
void reportOnce(const std::string& text) {
  // The lock covers the comparison, the store and the logging, so two rebuilds that meet the same
  // problem at once still log it one time.
  static std::mutex mu;
  // Never destroyed: a client's rebuild runs on a task of its own, which may still be at work
  // while the process exits.
  static auto* last = new std::string;
  std::lock_guard lock(mu);
  // Only the latest text is kept: the same problem met again at the next rebuild stays silent,
  // while a different text logs.
  if (text == *last) return;
  *last = text;
  base::Log(text);
}

struct sessionList {
  std::vector<sessionRow> sessions;
};
BASE_JSON_FIELDS(sessionList, (sessions, "sessions"))

int rank(std::string_view status) {
  // The order in which one pane's status outweighs another's in its workspace: idle, error and
  // working panes together make the workspace read error. An unknown status ranks 0, below the
  // idle that a workspace begins with, so it never replaces anything.
  if (status == proto::kWaiting) return 4;
  if (status == proto::kError) return 3;
  if (status == proto::kWorking) return 2;
  if (status == proto::kIdle) return 1;
  return 0;
}

}  // namespace

// The tally comes by value because the shown workspace may be added to it. Numbers in the
// session's own order come first, the rest ascending: order 3, 1, 3 over tallied 1, 2, 3 and 12
// with a count of 0 gives 3, 1, 2.
std::vector<proto::Workspace> workspaceList(workspaceTally tally, int shown, const treeInfo& ti) {
  if (!tally.contains(shown)) {
    proto::Workspace w;
    w.N = shown;
    w.Status = std::string(proto::kIdle);
    tally[shown] = w;
  }
  std::vector<proto::Workspace> out;
  std::set<int> listed;
  auto add = [&](proto::Workspace w) {
    auto name = ti.wsNames.find(w.N);
    w.Name = name == ti.wsNames.end() ? "" : name->second;
    out.push_back(std::move(w));
  };
  for (int n : ti.wsOrder) {
    if (!listed.insert(n).second) continue;
    if (auto it = tally.find(n); it != tally.end()) add(it->second);
  }
  // Then 1 up to the session's count, ascending. Only tallied numbers can be listed, so the
  // walk goes over the tally: a huge count from the daemon costs nothing.
  const int last = std::max(ti.numWS, 9);
  for (const auto& [n, w] : tally) {
    if (n >= 1 && n <= last && !listed.contains(n)) add(w);
  }
  return out;
}

// buildMu is held to the end, so two rebuilds never interleave, while mu is taken here only around
// short steps on the shared maps. If list-sessions fails or does not decode, the return comes
// before anything is stored and the previous state stays.
base::Result<proto::State> stateKeeper::build() {
  std::lock_guard buildLock(buildMu);
  base::json::Raw raw = TRY(c->verb("list-sessions"));
  sessionList list;
  // Verb results are checked text (the reply line was), read without a second check.
  TRY(base::json::UnmarshalValid(raw.text, list));

  proto::State st;
  st.Started = started;
  st.Conversations = convGen.load() + 1;
  std::map<std::string, std::string> panes;
  std::map<std::string, std::string> names;
  std::set<std::string> projects;
  const std::string& host = c->Host();
  std::string home = host.empty() ? base::xdg::Home() : "";
  std::vector<reapJob> jobs;

  for (const sessionRow& row : list.sessions) {
    names[row.ID] = row.Name;
    std::string key = row.Space.empty() ? "sessions" : row.Space;
    // A session without a space goes to the project "sessions". On host m that gives the ID
    // m/sessions and a space "work" gives m/work, while without a host the bare key is the ID.
    std::string pid = host.empty() ? key : host + "/" + key;
    if (projects.insert(pid).second) {
      proto::Project p;
      p.ID = pid;
      p.Name = key == "sessions" ? "Sessions" : key;
      p.Dir = home;
      st.Projects.push_back(std::move(p));
    }
    auto wraw = c->verb("list-windows", base::json::Object{{"session", row.Name}});
    // A session whose windows cannot be listed is left out of this state; its name and project
    // stay, and the other sessions are still built.
    if (!wraw) continue;
    windowsReply wl;
    // What decodes is used; rows of another shape must not pass for no panes unsaid.
    if (auto st = base::json::UnmarshalValid(wraw->text, wl); !st) {
      reportOnce(base::Sprintf("dravo: the daemon's panes of session %q do not read: %v",
                               row.Name, st.error()));
    }

    proto::Session s;
    s.ID = row.ID;
    s.Project = pid;
    s.Name = userName(row.Name);
    s.Focus = wl.focused;
    int ws = std::max(wl.current, 1);
    s.Workspace = ws;
    if (row.Worktree && !row.Worktree->Repo.empty()) {
      s.Checkout = proto::Checkout{row.Worktree->Repo, row.Worktree->RepoRoot,
                                   row.Worktree->Branch, row.Worktree->Path,
                                   !row.Worktree->Main};
      // A worktree of its own: closing the session asks what removing it would lose.
      if (!row.Worktree->Main) s.Worktree = proto::Worktree{row.Worktree->Path, row.Worktree->Branch, "", ""};
    }
    treeInfo ti = readTree(row.Name, ws);
    exitedResult ex = c->exitedIn(wl.windows, ws);
    std::set<std::string> gone(ex.gone.begin(), ex.gone.end());
    if (!ex.gone.empty()) jobs.push_back(reapJob{row.Name, ex.gone, ex.end && !ti.tui});

    workspaceTally tally;
    std::vector<windowRow> shownRows;
    for (const windowRow& w : wl.windows) {
      // Recorded before the skips below: scratch, rail, exited and minimized windows still belong
      // to the session, and the clean-up of exits and closing at the end goes by this map.
      panes[w.ID] = row.ID;
      bool isGone = gone.contains(w.ID);
      if (w.Scratch && w.ScratchName == "scratch" && w.Workspace >= 1000) {
        if (!(ex.hide && isGone)) {
          proto::Pane p = pane(w);
          p.Workspace = w.Workspace;
          s.Scratch.push_back(std::move(p));
        }
      }
      if (w.Scratch || !w.Rail.empty()) continue;
      if (ex.hide && isGone) continue;
      proto::Pane p = pane(w);
      p.Shell = wl.shell;
      auto [it, fresh] = tally.try_emplace(w.Workspace);
      proto::Workspace& t = it->second;
      if (fresh) {
        t.N = w.Workspace;
        t.Status = std::string(proto::kIdle);
      }
      // Counted before the minimized check, so a minimized pane still adds to its workspace's
      // number, unread mark and status, though it appears in neither Panes nor Others.
      ++t.Panes;
      if (p.Unread) t.Unread = true;
      if (rank(p.Status) > rank(t.Status)) t.Status = p.Status;
      if (w.Minimized) continue;
      if (w.Workspace == ws) {
        if (w.Zoomed) ti.zoomByTUI = w.ID;
        shownRows.push_back(w);
        s.Panes.push_back(std::move(p));
      } else {
        p.Workspace = w.Workspace;
        s.Others.push_back(std::move(p));
      }
    }

    s.Workspaces = workspaceList(std::move(tally), ws, ti);
    s.TUI = ti.tui;
    s.Layout = layoutOf(row.ID, row.Name, shownRows, s.Focus, ti);
    s.LayoutMode = ti.mode();
    proto::Arrange a = ti.arrange(shownRows, s.Focus);
    if (s.LayoutMode != "bsp" || !a.Float.empty()) {
      s.Arrange = a;
      settle(*c, row.Name, ti, shownRows, s.Focus, a);
    }
    s.Zoomed = ti.zoomByTUI;
    if (s.Zoomed.empty()) {
      std::lock_guard lock(mu);
      auto z = zoom.find(row.ID);
      // The zoom kept in this client counts only while its pane is among the shown rows; otherwise
      // the entry stays in the map and is ignored.
      if (z != zoom.end()) {
        bool isShown = std::any_of(shownRows.begin(), shownRows.end(),
                                   [&](const windowRow& w) { return w.ID == z->second; });
        if (isShown) s.Zoomed = z->second;
      }
    }
    {
      std::lock_guard lock(mu);
      trees[row.ID] = ti;
      shown[row.ID] = shownRows;
    }
    int lead = proto::Lead(s.Panes, s.Focus);
    if (lead >= 0) {
      // Copies the lead pane's Pane part over that of the session. The search for a directory
      // comes after it and runs only if Dir is still empty.
      static_cast<proto::Pane&>(s) = s.Panes[static_cast<size_t>(lead)];
      s.Lead = s.Panes[static_cast<size_t>(lead)].ID;
    }
    if (s.Dir.empty()) {
      for (const windowRow& w : wl.windows) {
        if (w.Cwd.starts_with("/")) {
          s.Dir = w.Cwd;
          break;
        }
      }
    }
    if (s.Dir.empty() && !home.empty()) {
      std::string d = expandHome(row.Dir, home);
      if (d.starts_with("/")) s.Dir = d;
    }
    st.Sessions.push_back(std::move(s));
  }

  auto bare = [&](const std::string& id) {
    std::string_view v = id;
    if (!host.empty() && v.starts_with(host + "/")) v.remove_prefix(host.size() + 1);
    return v;
  };
  std::stable_sort(st.Projects.begin(), st.Projects.end(),
                   [&](const proto::Project& a, const proto::Project& b) {
                     std::string_view x = bare(a.ID), y = bare(b.ID);
                     // Equal names must compare false before the "sessions" checks: two entries of
                     // that name would otherwise each sort before the other, which
                     // std::stable_sort does not allow.
                     if (x == y) return false;
                     if (x == "sessions") return true;
                     if (y == "sessions") return false;
                     return x < y;
                   });

  {
    // The maps and the state change under one lock, so a reader holding mu sees them from the same
    // rebuild.
    std::lock_guard lock(mu);
    paneSession = panes;
    sessionName = names;
    st.Viewed = viewed;
    state = std::make_shared<const proto::State>(st);
    std::erase_if(exits, [&](const std::string& id) { return !panes.contains(id); });
    std::erase_if(closing, [&](const std::string& id) { return !panes.contains(id); });
  }
  // Handed over only once the new state is in place and mu is released.
  c->reap(std::move(jobs));
  return st;
}

}  // namespace dravo::client
