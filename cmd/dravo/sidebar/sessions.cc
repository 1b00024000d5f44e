// Sessions: the sidebar's groups and order, the selection, the terminals kept attached, app
// methods sent to the machine that owns an id, and the person's commands on sessions and
// projects, with the tasks that wait for the daemon and post their results back.

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "base/format.h"
#include "base/log.h"
#include "base/textutil.h"
#include "base/xdg.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/choose.h"
#include "cmd/dravo/sidebar/places.h"
#include "internal/dravo/cli/cli.h"
#include "vexa/app.h"
#include "vexa/mainloop.h"
#include "vexa/modules.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

// Keys typed after asking for a new session wait this long at most for its pane.
constexpr base::Duration createWait = std::chrono::seconds(5);
// A session asked for while its daemon is still being reached waits this long at most for
// it, looking this often.
constexpr base::Duration connectWait = std::chrono::seconds(10);
constexpr base::Duration connectPoll = std::chrono::milliseconds(50);

// Asks for the session once the host is connected; the keys typed meanwhile wait for it.
void newSessionOnceConnected(App& a, const hostPtr& h, const std::string& projectID, base::MonoTime until) {
  // Made anew in each round: it turns true when this round's timer fires, before newSessionOn or
  // the next round calls holdKeys under the same "create" name with a flag of its own.
  auto asked = std::make_shared<bool>(false);
  a.holdKeys("create", std::chrono::duration_cast<base::Duration>(until - a.clock().Now()), [asked] { return *asked; });
  a.after(connectPoll, [&a, h, projectID, until, asked] {
    *asked = true;
    // The client is looked at before the clock, so a connection that comes right at the deadline
    // still gets its session. A host that has left connConnecting without a client ends the
    // waiting silently.
    if (h->cl) {
      a.newSessionOn(h, projectID);
    } else if (h->conn == connConnecting && a.clock().Now() < until) {
      newSessionOnceConnected(a, h, projectID, until);
    }
  });
}

}  // namespace

// --- Groups and order ----------------------------------------------------------------------

namespace {

// The key under which a group's fold is kept. A project gives its id; the group of sessions
// without a listed project has an empty id and gives "other:box" on a remote host named box, and
// the empty string on the local one.
std::string keyOf(const proto::Project& p, const hostPtr& h) {
  if (!p.ID.empty()) return p.ID;
  return h && h->remote() ? "other:" + h->name : std::string();
}

}  // namespace

// Both forms of a group go through keyOf, so that a fold stored under one is found again through
// the other, as visibleOrder does with places.
std::string groupKey(const group& g) { return keyOf(g.project, g.host); }
std::string groupKey(const groupPlaces& g) { return keyOf(g.project, g.host); }

// The groups of one host as indices into a.st.Sessions, in the order of that list. The indices
// hold only until the list changes, so the result is for use at once, not for keeping. A project
// without sessions still gets its group.
std::vector<groupPlaces> hostGroupPlaces(const App& a, const hostPtr& h) {
  std::vector<groupPlaces> out;
  std::set<std::string> mine;
  for (const auto& p : a.st.Projects) {
    if (a.hostOf(p.ID) != h) continue;
    mine.insert(p.ID);
    groupPlaces g;
    g.host = h;
    g.project = p;
    for (size_t i = 0; i < a.st.Sessions.size(); i++) {
      if (a.st.Sessions[i].Project == p.ID) g.at.push_back(i);
    }
    out.push_back(std::move(g));
  }
  groupPlaces other;
  other.host = h;
  other.project.Name = loc::SidebarOtherProject();
  // A second pass for what the projects did not take: this host's sessions with no project, or
  // with one that is not listed for the host. The group's project keeps an empty ID, which is what
  // makes keyOf choose its special key.
  for (size_t i = 0; i < a.st.Sessions.size(); i++) {
    const proto::Session& s = a.st.Sessions[i];
    if (a.hostOf(s.ID) == h && !mine.contains(s.Project)) other.at.push_back(i);
  }
  // Unlike a project, this group exists only while it has sessions, and it comes after the host's
  // projects.
  if (!other.at.empty()) out.push_back(std::move(other));
  return out;
}

// The same groups with the sessions copied out of st, so the result stays good after the list
// changes, at the price of a copy per session.
std::vector<group> App::hostGroups(const hostPtr& h) const {
  std::vector<group> out;
  for (groupPlaces& p : hostGroupPlaces(*this, h)) {
    group g;
    g.host = std::move(p.host);
    g.project = std::move(p.project);
    g.sessions.reserve(p.at.size());
    for (size_t i : p.at) g.sessions.push_back(st.Sessions[i]);
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<group> App::groups() const {
  std::vector<group> out;
  for (const auto& h : hosts) {
    for (auto& g : hostGroups(h)) out.push_back(std::move(g));
  }
  return out;
}

// The session ids in sidebar order, as stepping through them and choosing a neighbor need them.
std::vector<std::string> App::visibleOrder() const {
  // By the groups' places, so that no session is copied.
  std::vector<std::string> out;
  for (const auto& h : hosts) {
    for (const groupPlaces& g : hostGroupPlaces(*this, h)) {
      auto it = pr.Collapsed.find(groupKey(g));
      const bool folded = it != pr.Collapsed.end() && it->second;
      for (size_t i : g.at) {
        const proto::Session& s = st.Sessions[i];
        // A folded group still yields the selected session. With A and B folded and B selected, B
        // alone is listed, so selectOffset and endSession have a place to start from.
        if (!folded || s.ID == selected) out.push_back(s.ID);
      }
    }
  }
  return out;
}

// --- Selection -----------------------------------------------------------------------------

void App::selectSession(const std::string& id) {
  // Points into the session list. What is needed from it, the pane ids and the focus, is read out
  // before the first ensureTerm, and the pointer is not used after that.
  const proto::Session* s = sessionByID(id);
  if (s == nullptr) return;
  // Selecting the same session again still attaches its panes, takes the focus and reports the
  // view; just the saving of the preferences is skipped.
  const bool changed = selected != id;
  selected = id;
  if (hostPtr h = hostOf(id); h->remote() && !h->cl) pokeHost(h);
  std::vector<std::string> panes;
  for (const auto& p : s->Panes) panes.push_back(p.ID);
  const std::string focus = focusOf(*s);
  for (const auto& p : panes) ensureTerm(p);
  if (!focus.empty()) touch(focus);
  focusTerminal();
  reportView();
  updateTitle();
  if (changed) savePrefs();
}

// Selects a session and makes sure it is seen. An unknown id returns before the cockpit is
// touched. The cockpit closes first because reportView, which selectSession runs, counts no
// session as shown while it is open.
void showSession(App& a, const std::string& id) {
  if (a.sessionByID(id) == nullptr) return;
  if (a.ck.open) a.closeCockpit();
  a.selectSession(id);
}

// Tells the connected hosts which session is in view, keeping two answers apart: the one being
// watched, for the daemon, and the one on screen, for the client's streams. Both can be empty, and
// either belongs to one host at most.
void App::reportView() {
  const std::string watched = watching(selected) ? selected : std::string();
  const hostPtr owner = watched.empty() ? nullptr : hostOf(watched);
  // The session on screen: its streams size its panes whichever of the app's windows has
  // the keyboard (the settings window, say), while the daemon's view is the person looking.
  const std::string shown = !selected.empty() && active && !ck.open ? selected : std::string();
  const hostPtr shownOn = shown.empty() ? nullptr : hostOf(shown);
  for (const auto& h : hosts) {
    if (!h->cl) continue;
    // Hosts that do not own the shown session are given an empty id, which clears what they had:
    // on a switch from a session of host A to one of host B, A gets the empty id and B the new
    // one.
    client::setView(*h->cl, h == shownOn ? shown : std::string());
    const std::string id = h == owner ? watched : std::string();
    // viewSent is optional so that "nothing sent yet" differs from "sent an empty view": the first
    // report goes out even when it is empty, and later ones when the id has changed.
    if (h->viewSent && *h->viewSent == id) continue;
    h->viewSent = id;
    client::ViewParams p;
    p.ID = id;
    // Quick switches must leave the daemon the last view; a failure is no one's business.
    reportOn(h, "view", "view", paramsOf(p), [](base::Status) {});
  }
}

void App::selectOffset(int d) {
  const std::vector<std::string> order = visibleOrder();
  if (order.empty()) return;
  const auto n = static_cast<int>(order.size());
  auto at = std::find(order.begin(), order.end(), selected);
  // The selection may be empty or gone from the list; then the first row is taken, whatever the
  // direction.
  if (at == order.end()) {
    showSession(*this, order.front());
    return;
  }
  const int i = static_cast<int>(at - order.begin());
  // The remainder of a negative number is negative in C++, hence the added n and the second
  // remainder. With n = 5, i = 0 and d = -1: -1 % 5 is -1, plus 5 is 4, the last row.
  showSession(*this, order[static_cast<size_t>(((i + d) % n + n) % n)]);
}

// Selects the next session that satisfies want, going on from the selected one and around the end.
// It goes through groups() and not visibleOrder(), so sessions in folded groups are found too.
// False means that none fits and the selection is unchanged.
bool App::jumpTo(const std::function<bool(const proto::Session&)>& want) {
  std::vector<std::string> ids;
  for (const auto& g : groups()) {
    for (const auto& s : g.sessions) ids.push_back(s.ID);
  }
  const auto n = static_cast<int>(ids.size());
  auto at = std::find(ids.begin(), ids.end(), selected);
  // With no selection in the list, -1 makes the first step land on index 0: for n = 4, (4 - 1 + 1)
  // % 4 = 0. From i = 2 the steps visit 3, 0, 1 and finally 2 itself, which is passed over as the
  // selected one.
  const int i = at == ids.end() ? -1 : static_cast<int>(at - ids.begin());
  for (int step = 1; step <= n; ++step) {
    const std::string& id = ids[static_cast<size_t>((n + i + step) % n)];
    const proto::Session* s = sessionByID(id);
    if (s == nullptr || id == selected || !want(*s)) continue;
    pr.Collapsed.erase(s->Project);
    selectSession(id);
    return true;
  }
  return false;
}

// --- App methods ---------------------------------------------------------------------------

void App::call(std::string_view id, const std::string& method, base::json::Value params,
               std::function<void(base::Status)> done) {
  callOn(hostOf(id), method, std::move(params), std::move(done));
}

// Runs one daemon method in a task and brings the result back through update(). A caller that
// gives no done has its failure shown as a toast and hears nothing of success.
void App::callOn(const hostPtr& h, const std::string& method, base::json::Value params,
                 std::function<void(base::Status)> done) {
  // With no client, done runs right here, before callOn returns, and not later through update().
  // Callers must have their state in place before they call; reportOn depends on this.
  if (!h->cl) {
    base::Error err(loc::HostNotConnected(h->label()));
    if (done) {
      done(base::Err(err));
    } else {
      toast(err.Message());
    }
    return;
  }
  // Weak, so that a call still under way does not keep the app alive; the client is captured as it
  // is now, and the call stays with it even if the host connects anew.
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, method, params = std::move(params), done = std::move(done)]() mutable {
    base::Status st;
    if (auto r = fn(*cl, method, params); !r) st = base::Err(r.error());
    // A success nobody waits for posts nothing back.
    if (st && !done) return;
    auto self = weak.lock();
    if (!self) return;
    self->update([self, st, done = std::move(done)] {
      if (done) {
        done(st);
      } else {
        self->toast(st.error().Message());
      }
    });
  });
}

// Sends reports of one kind to a host one at a time, keeping just the newest of those that arrive
// meanwhile. If A is under way and B and then C are reported, C replaces B and is sent after A. A
// replaced report is dropped together with its done, which is not called.
void App::reportOn(const hostPtr& h, const std::string& key, const std::string& method, base::json::Value params,
                   std::function<void(base::Status)> done) {
  if (auto it = h->reporting.find(key); it != h->reporting.end()) {
    it->second = host::report{method, std::move(params), std::move(done)};
    return;
  }
  // An entry without a report means "under way, nothing waiting". It must be there before callOn,
  // which may run the callback at once and expects to erase it; set afterwards, it would stay and
  // hold back all later reports of this key.
  h->reporting[key] = std::nullopt;
  std::weak_ptr<App> weak = weak_from_this();
  callOn(h, method, std::move(params), [weak, h, key, done = std::move(done)](base::Status st) {
    auto self = weak.lock();
    if (!self) return;
    // The waiting report is taken out and the entry erased before it is sent below; otherwise the
    // nested reportOn would find the entry and merely store the report again.
    std::optional<host::report> next;
    if (auto it = h->reporting.find(key); it != h->reporting.end()) {
      next = std::move(it->second);
      h->reporting.erase(it);
    }
    if (done) {
      done(st);
    } else if (!st) {
      self->toast(st.error().Message());
    }
    if (next) self->reportOn(h, key, next->method, std::move(next->params), std::move(next->done));
  });
}

// --- New sessions --------------------------------------------------------------------------

void App::newSession(const std::string& projectID) {
  // Without a project, the host of the selected session decides where the new one is made.
  newSessionOn(hostOf(projectID.empty() ? std::string_view(selected) : std::string_view(projectID)), projectID);
}

void App::newSessionOn(const hostPtr& h, const std::string& projectID) {
  if (!h->cl) {
    // Asked for at once after a start, before the daemon answers: made once it does.
    if (h->conn == connConnecting) newSessionOnceConnected(*this, h, projectID, base::TimeAfter(clock().Now(), connectWait));
    return;
  }
  client::CreateParams p;
  p.Project = projectID;
  // The selected session serves as a model only on the same host. Its pane size is always taken
  // then; its project, its place and perhaps its folder only if no project or its own was asked
  // for. Asking for project X while a session of Y is selected thus gives X with the size of Y's
  // pane and no After.
  if (const proto::Session* sel = sessionByID(selected); sel != nullptr && hostOf(sel->ID) == h) {
    if (projectID.empty() || projectID == sel->Project) {
      p.Project = sel->Project;
      p.After = sel->ID;
      if (set.NewSessionDir == "current") p.Dir = sel->WorkDir();
    }
    p.Cols = sel->LeadPane().Cols;
    p.Rows = sel->LeadPane().Rows;
  }
  // This machine's home path means nothing on a remote host, so the remote one is given "~"
  // instead.
  const std::string home = h->remote() ? std::string("~") : base::xdg::Home();
  // The "home" setting is applied after the model above and wins. The next line does the same when
  // there is no project to go by: none asked for or inherited, and none on the host.
  if (set.NewSessionDir == "home") p.Dir = home;
  if (p.Project.empty() && projectsOf(h).empty()) p.Dir = home;
  create(h, std::move(p), "");
}

void App::create(const hostPtr& h, client::CreateParams p, const std::string& expand) {
  if (!h->cl) return;
  // The new session is shown where the cockpit was, and the keys typed meanwhile wait for it.
  if (ck.open) closeCockpit();
  // What is typed while the daemon makes the session is for its pane.
  auto answered = std::make_shared<bool>(false);
  holdKeys("create", createWait, [answered] { return *answered; });
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, h, cl = h->cl, fn = method_, params = paramsOf(p), expand, answered] {
    auto got = callFor<proto::Session>(fn, *cl, "create", params);
    auto self = weak.lock();
    if (!self) return;
    // Applied even after a reconnect: the daemon's next state confirms or drops it.
    self->update([self, h, got = std::move(got), expand, answered] {
      *answered = true;
      // The flag is set above, before the result is looked at, so that a failure lets go of the
      // held keys as well.
      if (!got) {
        self->toast(got.error().Message());
        return;
      }
      if (!expand.empty()) self->pr.Collapsed.erase(expand);
      // The session has to be in the list before it is selected, since selectSession ignores an id
      // it cannot find.
      self->addPending(h, *got);
      self->selectSession(got->ID);
    });
  });
}

// Lists a session the daemon has just made, so that it can be shown before the next state arrives.
// If that state came first, the id is known and nothing is added twice.
void App::addPending(const hostPtr& h, const proto::Session& s) {
  if (sessionByID(s.ID) != nullptr) return;
  // The session, its project and its panes are all tied to the host, as later calls are routed by
  // id.
  owner[s.ID] = h;
  if (!s.Project.empty()) owner[s.Project] = h;
  for (const auto& p : s.Panes) owner[p.ID] = h;
  st.Sessions.push_back(s);
  if (s.Project.empty()) return;
  const bool known = std::any_of(st.Projects.begin(), st.Projects.end(),
                                 [&](const proto::Project& p) { return p.ID == s.Project; });
  if (known) return;
  // A project not listed yet is made up from the lead pane's folder, its name being what DirName
  // gives; without it the session would be grouped under the sidebar's other project.
  proto::Project p;
  p.ID = s.Project;
  p.Name = proto::DirName(s.LeadPane().Dir);
  p.Dir = s.LeadPane().Dir;
  st.Projects.push_back(std::move(p));
}

// --- Projects ------------------------------------------------------------------------------

void App::openProject() {
  hostPtr h = hostOf(selected);
  // The system's folder dialog shows this machine's folders, so it serves only when the local host
  // is the only one.
  if (h->remote() || hosts.size() > 1) {
    openProjectOn(h);
    return;
  }
  if (!h->cl) return;
  vexa::OpenDialogOptions o;
  o.Parent = win.get();
  o.Title = loc::OpenProjectTitle();
  o.ButtonLabel = loc::CommonOpen();
  o.Message = loc::OpenProjectMessage();
  o.Directory = true;
  std::weak_ptr<App> weak = weak_from_this();
  // The window stays alive while its dialog is open.
  go([weak, o, keep = win] {
    auto got = vexa::Dialog().Open(o);
    // A dialog that failed and one that was dismissed end alike, without a message.
    if (!got || got->empty()) return;
    auto self = weak.lock();
    if (!self) return;
    self->update([self, dir = got->front()] { self->openProjectAt(self->local(), dir); });
  });
}

void App::openProjectAt(const hostPtr& h, const std::string& dir) {
  if (!h->cl) return;
  // The last argument asks for the absolute path check, which applies to folders of this machine
  // alone.
  openProjectDirs(h, h->cl, {dir}, !h->remote());
}

// Makes a project and a session for each folder, one after the other in a single task. A folder
// that fails is noted and the rest go on; the errors are shown together at the end, one per line.
void App::openProjectDirs(const hostPtr& h, const std::shared_ptr<client::Client>& cl, std::vector<std::string> dirs,
                          bool local) {
  if (!cl) return;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, h, cl, fn = method_, dirs = std::move(dirs), local] {
    std::vector<std::string> errs;
    std::set<std::string> handled;
    for (const auto& dir : dirs) {
      if (local && !dir.starts_with('/')) {
        errs.push_back(base::Sprintf("not an absolute directory: %s", dir));
        continue;
      }
      client::ProjectParams pp;
      pp.Dir = dir;
      auto project = callFor<proto::Project>(fn, *cl, "project.create", paramsOf(pp));
      if (!project) {
        errs.push_back(base::Errorf("%s: %w", dir, project.error()).Message());
        continue;
      }
      // Two folders of one project make one session.
      if (!handled.insert(project->ID).second) continue;
      client::CreateParams cp;
      cp.Project = project->ID;
      cp.Dir = dir;
      auto session = callFor<proto::Session>(fn, *cl, "create", paramsOf(cp));
      if (!session) {
        errs.push_back(base::Errorf("%s: %w", dir, session.error()).Message());
        continue;
      }
      auto self = weak.lock();
      if (!self) return;
      // Posted per folder, so sessions appear as they are made and the last one made ends up
      // selected.
      self->update([self, h, cl, p = std::move(*project), s = std::move(*session)] {
        // A result from a client the host no longer uses is dropped here, unlike in create().
        if (h->cl != cl) return;
        self->pr.Collapsed.erase(p.ID);
        const bool known = std::any_of(self->st.Projects.begin(), self->st.Projects.end(),
                                       [&](const proto::Project& q) { return q.ID == p.ID; });
        // Listed before addPending, which then finds the project by its id and does not make one
        // up from the pane's folder.
        if (!known) self->st.Projects.push_back(p);
        self->addPending(h, s);
        self->selectSession(s.ID);
      });
    }
    if (errs.empty()) return;
    std::string text;
    for (const auto& e : errs) text += (text.empty() ? "" : "\n") + e;
    auto self = weak.lock();
    if (!self) return;
    self->update([self, h, cl, text = std::move(text)] {
      if (h->cl == cl) self->toast(text);
    });
  });
}

// --- Closing -------------------------------------------------------------------------------

bool App::busy(const proto::Session& s) { return s.LeadPane().Running && s.LeadPane().Status != proto::kExited; }

int App::busyCount(const hostPtr& h) const {
  int n = 0;
  for (const auto& s : sessionsOf(h)) n += busy(s) ? 1 : 0;
  return n;
}

// Closes a session after up to three questions, in this order: unsaved edits, the worktree, the
// running program. Each returns here and the close resumes from its answer. With ask false none is
// put and the session ends at once.
void App::closeSession(std::string id, bool ask) {
  const proto::Session* s = sessionByID(id);
  if (s == nullptr) return;
  // Unsaved edits first, as closing their card asks; once saved or thrown away, the close
  // goes on to what it asks of a worktree or a running program.
  if (ask) {
    if (auto ts = sessionTargets(*s); !ts.empty()) {
      std::weak_ptr<App> weak = weak_from_this();
      askToLeave(std::move(ts), [weak, id] {
        // Starts over with ask still true, so the other questions are not lost. Edits left by then
        // are asked about again.
        if (auto self = weak.lock()) self->closeSession(id, true);
      });
      return;
    }
  }
  if (ask && s->Worktree && hostOf(id)->cl) {
    askCloseWorktree(id);
    return;
  }
  if (ask && set.ConfirmClose && busy(*s)) {
    // Reset as a whole, so that nothing of an earlier question shows in this one.
    confirm = {};
    confirm.open = true;
    confirm.title = loc::ConfirmCloseTitle(s->DisplayName(set.SessionName));
    confirm.detail = loc::ConfirmCloseSessionDetail(s->LeadPane().Process);
    confirm.action = loc::ActionCloseSession();
    confirm.destroy = true;
    // ask is false now, or the answer would bring up the same question again.
    confirm.run = [this, id] { closeSession(id, false); };
    return;
  }
  client::CloseParams p;
  p.ID = id;
  endSession(std::move(id), p);
}

// Removes a session here first and then tells the daemon, without waiting for it. The id is taken
// by value because a caller's reference could point into the very entry erased below.
void App::endSession(std::string id, client::CloseParams p) {
  const proto::Session* s = sessionByID(id);
  if (s == nullptr) return;
  const hostPtr h = hostOf(id);
  std::vector<std::string> panes;
  for (const auto& pane : s->Panes) panes.push_back(pane.ID);
  if (id == selected) {
    // The neighbor is looked for while the session is still listed, as its place in the order is
    // what the search starts from. With no other session visible, the selection is left empty.
    std::string next = neighbor(visibleOrder(), id, [&](std::string_view other) { return other != id; });
    if (next.empty()) {
      selected.clear();
    } else {
      selectSession(next);
    }
  }
  for (const auto& pane : panes) dropTerm(pane);
  std::erase_if(st.Sessions.edit(), [&](const proto::Session& x) { return x.ID == id; });
  // The host was looked up before the entry went. There is no callback, so a refusal shows as a
  // toast.
  callOn(h, "close", paramsOf(p));
}

// Closes a whole group with one question about the unsaved edits of all its sessions. The closes
// then run with ask false, so neither worktrees nor running programs are asked about. The ids are
// copied, and one that is gone by the time of the answer is passed over by closeSession.
void App::closeAllSessions(const group& g, std::function<void()> then) {
  std::vector<std::string> ids;
  std::vector<editTarget> ts;
  for (const auto& s : g.sessions) {
    ids.push_back(s.ID);
    // The group is a copy that may be older than the list, so the edits are taken from the live
    // session, if there still is one.
    if (const proto::Session* live = sessionByID(s.ID)) {
      for (auto& t : sessionTargets(*live)) ts.push_back(std::move(t));
    }
  }
  std::weak_ptr<App> weak = weak_from_this();
  askToLeave(std::move(ts), [weak, ids = std::move(ids), then = std::move(then)] {
    auto self = weak.lock();
    if (!self) return;
    for (const auto& id : ids) self->closeSession(id, false);
    if (then) then();
  });
}

// --- Renaming and moving -------------------------------------------------------------------

void App::commitRename() {
  const std::string name(base::text::TrimSpace(renameBuf));
  // Emptied before anything else is decided, so the row leaves its editing state even when the
  // name is blank or unchanged and no rename is sent.
  const std::string id = std::exchange(renaming, std::string());
  proto::Session* s = editSession(id);
  if (s != nullptr && !name.empty() && name != s->DisplayName(set.SessionName)) {
    s->Name = name;
    client::RenameParams p;
    p.ID = id;
    p.Name = name;
    call(id, "rename", paramsOf(p));
    focusTerminal();
    updateTitle();
    return;
  }
  focusTerminal();
}

void App::commitProjectRename() {
  const std::string name(base::text::TrimSpace(renameBuf));
  const std::string id = std::exchange(renamingProject, std::string());
  for (auto& p : st.Projects) {
    if (p.ID != id) continue;
    if (!name.empty() && name != p.Name) {
      // The new name shows at once; the old one is kept for the case that the daemon refuses.
      const std::string before = std::exchange(p.Name, name);
      client::ProjectParams pp;
      pp.ID = id;
      pp.Name = name;
      std::weak_ptr<App> weak = weak_from_this();
      // The daemon's sessions take the name as their space, which is the project's id after.
      call(id, "project.rename", paramsOf(pp), [weak, id, name, before](base::Status st) {
        auto self = weak.lock();
        if (!self) return;
        if (!st) {
          for (auto& q : self->st.Projects) {
            // Put back only if the name is still the one this call set. If a was renamed to b and
            // then to c, a late failure of b leaves c alone.
            if (q.ID == id && q.Name == name) q.Name = before;
          }
          self->toast(st.error().Message());
          return;
        }
        const hostPtr h = self->hostOf(id);
        // The id the project has from now on: with the client's Host() "box" and the name "web" it
        // is "box/web", without a host plain "web".
        const std::string next = (h && h->cl && !h->cl->Host().empty() ? h->cl->Host() + "/" : "") + name;
        // The fold is stored under the id, so its entry is moved to the new key; otherwise a
        // folded project would spring open once the id changes. A project that is not folded has
        // no entry to move.
        if (auto folded = self->pr.Collapsed.extract(id)) {
          folded.key() = next;
          self->pr.Collapsed.insert(std::move(folded));
          self->savePrefs();
        }
      });
    }
    break;
  }
  focusTerminal();
}

void App::moveSession(const std::string& id, const std::string& project) {
  // Changed here at once, so the row changes groups without waiting. The daemon is asked even if
  // the session is not found here.
  if (proto::Session* s = editSession(id)) s->Project = project;
  client::MoveParams p;
  p.ID = id;
  p.Project = project;
  p.Index = -1;
  call(id, "move", paramsOf(p));
}

void App::toggleProject(const std::string& key) {
  // A missing key is created as false and so becomes true on the first toggle; the second makes it
  // false and removes it, so an unfolded group leaves no entry behind.
  bool& folded = pr.Collapsed[key];
  folded = !folded;
  if (!folded) pr.Collapsed.erase(key);
  savePrefs();
}

// --- Quit and restart ----------------------------------------------------------------------

std::string App::quitAllDetail(int64_t n, bool otherHosts) const {
  std::string out = loc::ConfirmQuitAllDetail(n);
  if (otherHosts) out += " " + loc::ConfirmQuitAllHosts();
  return out;
}

void App::quitAndEnd() {
  // Unsaved edits of the whole app come first. The answer runs this method again, and the
  // confirmation opens once no edits are left.
  if (auto ts = allTargets(); !ts.empty()) {
    std::weak_ptr<App> weak = weak_from_this();
    askToLeave(std::move(ts), [weak] {
      if (auto self = weak.lock()) self->quitAndEnd();
    });
    return;
  }
  // Counts the local sessions alone, as the shutdown goes to the local daemon and to no other.
  const auto n = static_cast<int64_t>(sessionsOf(local()).size());
  confirm = {};
  confirm.open = true;
  confirm.title = loc::ConfirmQuitAllTitle();
  confirm.detail = quitAllDetail(n, hosts.size() > 1);
  confirm.action = loc::ConfirmQuitAllAction();
  confirm.destroy = true;
  confirm.run = [this] {
    // Other machines' sessions keep running. The app quits once the local daemon's have
    // ended, or when there is no daemon to end them; sessions that live on keep it open and
    // say why, as quitting would claim they ended.
    std::weak_ptr<App> weak = weak_from_this();
    go([weak, cl = local()->cl, fn = method_] {
      if (cl) {
        if (auto r = fn(*cl, "shutdown", base::json::Value(nullptr)); !r) {
          base::Logf("dravo: stop the daemon: %v", r.error());
          if (auto self = weak.lock()) self->update([self, msg = r.error().Message()] { self->toast(msg); });
          return;
        }
      }
      // The task does not run on the main thread, so quitting is posted there.
      vexa::postMain([] { vexa::App().Quit(); });
    });
  };
}

void App::restartDaemon() {
  const hostPtr h = local();
  // Set before the restart begins, so that a session asked for while there is no client is waited
  // for by newSessionOn and not dropped.
  h->conn = connConnecting;
  // Asked for: the drop it brings is no loss to tell.
  h->restarting = true;
  h->lost.reset();
  h->loss.reset();
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, h] {
    // Blocks until the command is done, which is why it runs in a task; the host is touched again
    // only inside update().
    base::Status st = cli::run({"restart-server", "--yes"});
    auto self = weak.lock();
    if (!self) return;
    self->update([self, h, st] {
      if (!st) {
        // No restart took place, so a later drop has to count as a loss again.
        h->restarting = false;
        h->conn = connFailed;
        h->err = st.error().Message();
        return;
      }
      self->connectHost(h);
    });
  });
}

}  // namespace dravo::app
