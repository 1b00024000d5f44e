// Host connections: the host list as the local daemon reports its links, dialling with
// retries and reconnects, closing, and the one merged state of every host's daemon.

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/filepath.h"
#include "base/format.h"
#include "base/log.h"
#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/dravo/client/stream.h"
#include "internal/session/hello.h"
#include "internal/session/verb_client.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ks = kelvo::session;

namespace {

bool sameName(std::string_view a, std::string_view b) { return base::text::ToLowerASCII(a) == base::text::ToLowerASCII(b); }

// Replaces every occurrence of from in s.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text. hostDialError replaces a command with the same
  // command plus " on box", so searching from the old position would find it again and never end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

}  // namespace

// --- host ----------------------------------------------------------------------------------

std::string host::label() const { return remote() ? name : loc::HostThisComputer(); }

std::unique_ptr<client::Dialer> host::dialer() const {
  if (remote()) return std::make_unique<client::Host>(name);
  return std::make_unique<client::Local>(true);
}

std::string host::shortDir(std::string_view dir) const {
  if (!remote()) return proto::ShortDir(dir);
  const char sep = windows() ? '\\' : '/';
  std::string home = info.home;
  // A reported home of "/home/me/" has to compare equal to "/home/me". A home that is only a
  // separator becomes empty here, and paths are then shown whole.
  if (!home.empty() && home.back() == sep) home.pop_back();
  if (home.empty()) return std::string(dir);
  auto same = [&](std::string_view a, std::string_view b) {
    return windows() ? sameName(a, b) : a == b;
  };
  if (same(dir, home)) return "~";
  if (dir.size() > home.size() && dir[home.size()] == sep && same(dir.substr(0, home.size()), home)) {
    return "~" + std::string(dir.substr(home.size()));
  }
  return std::string(dir);
}

std::string host::joinPath(std::string_view dir, std::string_view name) const {
  if (windows()) {
    // Both kinds of slash are trimmed, so "C:/work//" and "a.txt" give "C:/work\a.txt". Unlike the
    // branch below, this one does not resolve "..".
    std::string d(dir);
    while (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
    return d + "\\" + std::string(name);
  }
  return base::filepath::Clean(std::string(dir) + "/" + std::string(name));
}

// --- Lookups -------------------------------------------------------------------------------

hostPtr App::hostOf(std::string_view id) const {
  // An id without an owner counts as the local machine's, so callers get a host even for an id
  // that has just left the state.
  if (auto it = owner.find(id); it != owner.end()) return it->second;
  return local();
}

hostPtr App::hostNamed(std::string_view name) const {
  for (const auto& h : hosts) {
    if (h->remote() && sameName(h->name, name)) return h;
  }
  return nullptr;
}

void App::setHostColor(const hostPtr& h, const std::string& color) {
  settings::Settings s = set.Clone();
  for (settings::Host& e : s.Hosts) {
    if (!sameName(e.Name, h->name)) continue;
    e.Color = color;
    h->cfg.Color = color;
    // Saved now, not when the settings window next draws: the window may never open before
    // the app ends.
    apply(std::move(s), true);
    // The settings copy was handed over above, so the loop over its hosts must not go on.
    return;
  }
}

settings::Host App::hostPrefs(std::string_view name) const {
  for (const auto& h : set.Hosts) {
    if (sameName(h.Name, name)) return h;
  }
  settings::Host out;
  out.Name = std::string(name);
  return out;
}

std::vector<proto::Session> App::sessionsOf(const hostPtr& h) const {
  std::vector<proto::Session> out;
  for (const auto& s : st.Sessions) {
    if (hostOf(s.ID) == h) out.push_back(s);
  }
  return out;
}

std::vector<proto::Project> App::projectsOf(const hostPtr& h) const {
  std::vector<proto::Project> out;
  for (const auto& p : st.Projects) {
    if (hostOf(p.ID) == h) out.push_back(p);
  }
  return out;
}

bool App::allLoaded() const {
  // Only a host that is still connecting and has sent no state holds this back. One that failed or
  // is an alias does not, or reselect would wait for it forever.
  return std::all_of(hosts.begin(), hosts.end(), [](const hostPtr& h) { return h->loaded || h->conn != connConnecting; });
}

bool App::listed(const hostPtr& h) const { return std::find(hosts.begin(), hosts.end(), h) != hosts.end(); }

std::string App::hostedName(const proto::Session& s) {
  std::string name = railTitle(s, false);
  hostPtr h = hostOf(s.ID);
  if (h->remote()) name += " · " + h->name;
  return name;
}

void App::newPaneOn(const std::string& session, const std::string& hostName) {
  const proto::Session* s = sessionByID(session);
  if (s == nullptr) return;
  std::string at = focusOf(*s);
  if (at.empty()) at = s->ID;
  client::CreateParams p;
  p.Split = at;
  p.Direction = "right";
  p.Host = hostName;
  split(*s, std::move(p));
}

// --- Reports -------------------------------------------------------------------------------

bool failedLink(std::string_view status) {
  return status == "no_kelvo" || status == "no_daemon" || status == "unreachable" || status == "incompatible" ||
         status == "tailscale_check";
}

std::string hostsShown(const std::vector<client::HostReport>& reports) {
  std::string out;
  for (const auto& r : reports) {
    // Whatever the window shows of a host has to be in this key, or refreshHostsOn drops a report
    // that changed only there. The load is rounded to one decimal: 0.42 and 0.44 both give 0.4 and
    // count as no change, while 0.46 gives 0.5.
    out += base::Sprintf("%s|%s|%s|%s|%s|%s|%s|%d|%.1f|%d|%d|%d|%s\n", r.Host, r.Addr, r.Status, r.Reason, r.Detail,
                         r.ApprovalURL, r.DaemonVersion, r.Cores, r.Load1, r.RTTMillis, r.Drops, r.Queued, r.Command);
  }
  return out;
}

void App::refreshHosts() {
  if (local()->cl) refreshHostsOn(local()->cl);
}

void App::refreshHostsOn(const std::shared_ptr<client::Client>& cl) {
  std::weak_ptr<App> weak = weak_from_this();
  // Requests are numbered in the order they are made, because their answers may come back in
  // another order.
  const uint64_t asked = ++hostsAsked;
  go([weak, cl, asked] {
    auto got = cl->Hosts();
    auto self = weak.lock();
    if (!got || !self) return;
    std::string key;
    bool same = false;
    {
      std::lock_guard lock(self->hostsMu);
      // Once the answer to request 5 has been taken, a late answer to request 4 ends here instead
      // of bringing back older reports.
      if (asked < self->hostsTaken) return;
      self->hostsTaken = asked;
      for (auto& r : got->hosts) {
        auto it = self->hostsLast.find(r.Host);
        // A host that is being tried again keeps showing why it failed. The kept status is also
        // what hostsLast stores, so it outlasts several tries: unreachable, connecting,
        // connecting, up is shown as unreachable three times, then up.
        if (r.Status == "connecting" && it != self->hostsLast.end() && failedLink(it->second.Status)) {
          r.Status = it->second.Status;
          r.Reason = it->second.Reason;
          r.Detail = it->second.Detail;
        }
      }
      self->hostsLast.clear();
      for (const auto& r : got->hosts) self->hostsLast[r.Host] = r;
      key = hostsShown(got->hosts);
      same = key == self->hostsKey;
      self->hostsKey = key;
    }
    if (same) return;
    self->update([self, reports = std::move(got->hosts), load = std::move(got->load)]() mutable {
      self->applyHosts(std::move(reports), std::move(load));
    });
  });
}

void App::watchHosts(const std::shared_ptr<client::Client>& cl) {
  // The client holds this callback, so a strong pointer to the client in it would keep the client
  // alive through itself.
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<client::Client> wc = cl;
  cl->WatchHosts([weak, wc] {
    auto self = weak.lock();
    auto c = wc.lock();
    if (self && c) self->refreshHostsOn(c);
  });
  refreshHostsOn(cl);
  // The new number ends a chain of ticks armed for an earlier client: at its next firing it sees
  // the difference, stops and clears hostsTicking, and tickHosts can start another.
  hostsWatch.fetch_add(1);
  tickHosts(cl);
}

void App::tickHosts(const std::shared_ptr<client::Client>& cl) {
  bool expected = false;
  // Only one chain runs at a time. applyHosts calls this with each list that has hosts in it, and
  // without the exchange each call would add another timer.
  if (!hostsTicking.compare_exchange_strong(expected, true)) return;
  armTick(cl, hostsWatch.load());
}

void App::armTick(const std::weak_ptr<client::Client>& cl, int64_t chain) {
  std::weak_ptr<App> weak = weak_from_this();
  scheduler().After(hostsEvery, [weak, cl, chain] {
    auto self = weak.lock();
    if (!self) return;
    size_t known;
    {
      std::lock_guard lock(self->hostsMu);
      known = self->hostsLast.size();
    }
    auto c = cl.lock();
    // The chain is the newest local connection's, and goes on while a host is known.
    if (self->hostsWatch.load() != chain || known == 0 || !c) {
      self->hostsTicking.store(false);
      return;
    }
    self->refreshHostsOn(c);
    self->armTick(cl, chain);
  });
}

void App::applyHosts(std::vector<client::HostReport> reports, client::HostReport load) {
  localLoad = std::move(load);
  if (local()->cl && !reports.empty()) tickHosts(local()->cl);
  // The local host is put at index 0, which is why the loops over other machines start at 1.
  std::vector<hostPtr> next{local()};
  for (const auto& r : reports) {
    // A known host keeps its object, and with it its client, retry count and sessions. Only its
    // report and settings are replaced.
    hostPtr h = hostNamed(r.Host);
    if (!h) {
      h = std::make_shared<host>();
      h->name = r.Host;
      h->conn = connConnecting;
    }
    h->rep = r;
    h->cfg = hostPrefs(r.Host);
    next.push_back(h);
  }
  std::vector<hostPtr> gone;
  for (const auto& h : hosts) {
    if (h->remote() && std::find(next.begin(), next.end(), h) == next.end()) gone.push_back(h);
  }
  for (const auto& h : gone) closeHost(h);
  hosts = std::move(next);
  hostsKnown = true;
  // Two hosts with the same instance are one daemon reached by two names. The first reported keeps
  // it: with a and b both at "i1", b becomes an alias of a. This must be settled before
  // followLink, which would otherwise dial both.
  std::map<std::string, std::string> firstOf;
  for (size_t i = 1; i < hosts.size(); ++i) {
    const hostPtr& h = hosts[i];
    h->alias.clear();
    if (h->rep.Instance.empty()) continue;
    if (auto it = firstOf.find(h->rep.Instance); it != firstOf.end()) {
      h->alias = it->second;
    } else {
      firstOf[h->rep.Instance] = h->name;
    }
  }
  // The local items go in unchanged. The call is there to rebuild the merged lists in the new
  // order of hosts.
  mergeState(local(), projectsOf(local()), sessionsOf(local()));
  for (size_t i = 1; i < hosts.size(); ++i) followLink(hosts[i]);
  reselect();
  updateTitle();
  redrawSettings();
}

void App::followLink(const hostPtr& h) {
  if (!h->alias.empty()) {
    if (h->cl || h->dialing || h->loaded) {
      closeHost(h);
      // closeHost has made the running dial stale, so connected will drop its result without
      // clearing this flag.
      h->dialing = false;
    }
    h->conn = connAlias;
    h->err.clear();
    return;
  }
  const std::string& s = h->rep.Status;
  if (s == "up") {
    client::LinkBack(h->name);
    // A client can outlive a short break of the link, since the connecting states below leave it
    // in place. When the link is up again, only the shown state has to be set back.
    if (h->cl) {
      h->conn = connReady;
      h->err.clear();
    } else if (!h->dialing && h->busy.empty()) {
      connectHost(h);
    }
  } else if (s.empty() || s == "connecting" || s == "reconnecting") {
    h->conn = connConnecting;
  } else if (s == "incompatible") {
    h->conn = connVersion;
    h->err = h->rep.Reason;
  } else {
    h->conn = connFailed;
    h->err = h->rep.Reason;
  }
}

void App::syncHosts() {
  for (size_t i = 1; i < hosts.size(); ++i) hosts[i]->cfg = hostPrefs(hosts[i]->name);
}

// --- Dialling ------------------------------------------------------------------------------

void App::connectHost(const hostPtr& h) {
  // Each dial gets its own number. Raising it makes the result of an earlier dial and any waiting
  // retry timer stale, and closeHost uses the same means.
  ++h->gen;
  if (h->conn != connReady) h->conn = connConnecting;
  h->dialing = true;
  const int64_t gen = h->gen;
  // A daemon lost under the app is not replaced unasked: the redial only looks for it.
  const bool noStart = h->lost.has_value();
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, h, gen, noStart] {
    auto self = weak.lock();
    if (!self) return;
    auto got = h->remote() ? self->connectHost_(h->name) : self->connect_(noStart);
    std::shared_ptr<client::Client> cl;
    std::optional<base::Error> err;
    if (got) {
      cl = std::move(*got);
    } else {
      err = got.error();
    }
    self->update([self, h, gen, cl, err] { self->connected(h, gen, cl, err); });
  });
}

hostDialResult hostDialError(std::string_view name, const base::Error& err) {
  if (const auto* pm = err.As<ks::ProtocolMismatchError>()) {
    // A call error as the cause means the daemon did answer and refused the protocol. Without one,
    // the daemon is reported as stopped.
    if (pm->Cause() != nullptr && pm->Cause()->As<ks::VerbCallError>() != nullptr) {
      return {loc::HostOtherProtocol(name), dialProtocol};
    }
    return {loc::HostDaemonStopped(name), dialStopped};
  }
  std::string text = err.Message();
  if (text.find("kill-server") != std::string::npos) {
    text = replaceAll(std::move(text), "'kelvo kill-server'", "'kelvo kill-server' on " + std::string(name));
  }
  return {text, dialOK};
}

void App::connected(const hostPtr& h, int64_t gen, std::shared_ptr<client::Client> cl,
                    std::optional<base::Error> err) {
  // The host was closed, dialled again or removed while this dial ran. The late client is closed
  // and nothing else is touched, not even dialing, which may belong to a newer dial.
  if (gen != h->gen || !listed(h)) {
    if (cl) go([cl] { (void)cl->Close(); });
    return;
  }
  h->dialing = false;
  if (!h->remote()) h->restarting = false;
  if (err || !cl) {
    h->cl = nullptr;
    // Counted before retryLater, which derives the wait from it: the first failure must read 1, as
    // a local count of 0 would mean no wait at all.
    ++h->retries;
    if (!h->remote()) {
      h->conn = connFailed;
      h->err = err ? err->Message() : std::string();
    } else if (h->rep.Status == "up") {
      h->conn = connFailed;
      auto r = hostDialError(h->name, err ? *err : base::Error("no client"));
      h->err = r.text;
      h->dialFail = r.cls;
    } else {
      followLink(h);
    }
    retryLater(h);
    // The quick redials are over and nothing listens where the lost daemon was.
    if (!h->remote() && h->lost && h->retries > localRetries && err && client::nothingListens(*err)) {
      daemonStopped(h);
    }
    // A failed host no longer holds back allLoaded, so a selection that was waiting for it can be
    // settled now.
    if (!h->loaded) reselect();
    return;
  }
  if (!h->remote()) {
    // The same process answers again: it was only out of reach. Another one is judged by its
    // first state, which may hold the sessions again.
    if (h->lost && h->lost->pid != 0 && cl->PID == h->lost->pid) h->lost.reset();
    // A daemon answers, so the offer to start one is over.
    if (h->loss && !h->loss->replaced) h->loss.reset();
  }
  h->cl = cl;
  h->conn = connReady;
  h->err.clear();
  h->retries = 0;
  h->dialFail = dialOK;
  h->daemonApp = cl->App;
  h->daemonFP = cl->Build;
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<client::Client> wc = cl;
  // The handler is set before the subscription is sent, so that no event arrives without one. It
  // holds the client weakly, as the client holds the handler.
  cl->OnEvent([weak, h, wc](const proto::Message& m) {
    auto self = weak.lock();
    auto c = wc.lock();
    if (!self || !c) return;
    self->update([self, h, c, m] { self->event(h, c, m); });
  });
  cl->Go("subscribe", base::json::Value(nullptr), nullptr);
  h->viewSent.reset();
  reportView();
  if (!h->remote()) sendGrid(h, 0, 0);
  if (h->remote()) {
    go([weak, h, cl] {
      client::HostFacts facts = client::HostInfo(*cl);
      auto self = weak.lock();
      if (!self) return;
      self->update([h, cl, facts] {
        // The host may have been closed or connected anew while the facts were fetched, and they
        // belong to this client only.
        if (h->cl != cl) return;
        h->info.os = facts.os;
        h->info.home = facts.home;
      });
    });
  } else {
    watchHosts(cl);
    watchTransfers(cl);
    refreshCockpit();
  }
  // This waits for as long as the client lives. Its end is reported together with the client, so
  // disconnected can tell an old one from the current one.
  go([weak, h, cl] {
    cl->Done()->Wait();
    if (auto self = weak.lock()) self->update([self, h, cl] { self->disconnected(h, cl); });
  });
}

void App::retryLater(const hostPtr& h) {
  const int64_t gen = h->gen;
  base::Duration wait;
  if (h->remote()) {
    // The waits for failures one to six are 1, 2, 4, 8, 16 and 30 s, the last being 32 cut to 30.
    // The limit of 5 doublings also keeps the shift small however long a host stays away.
    int doublings = std::min(std::max(h->retries - 1, 0), 5);
    wait = std::min<base::Duration>(std::chrono::seconds(1) * (1 << doublings), std::chrono::seconds(30));
  } else {
    if (h->retries > localRetries) return;
    // The wait grows by 400 ms with each failure: 400, 800, 1200. Past localRetries no timer is
    // set, and the local daemon is left alone until something else dials it.
    wait = std::chrono::milliseconds(400) * h->retries;
  }
  after(wait, [this, h, gen] {
    // Timers are not cancelled. One that fires after a close or another dial finds a different
    // number and does nothing.
    if (h->gen != gen || h->cl || h->dialing) return;
    // A remote host whose link has gone down in the meantime is not dialled. followLink does that
    // when the link is reported up again.
    if (listed(h) && (!h->remote() || h->rep.Status == "up")) connectHost(h);
  });
}

void App::reconnect(const hostPtr& h) {
  if (listed(h) && !h->cl && h->busy.empty() && !h->dialing) connectHost(h);
}

void App::disconnected(const hostPtr& h, const std::shared_ptr<client::Client>& cl) {
  // closeHost and a newer connection both replace the client first, so the end of the old one is
  // no news.
  if (cl != h->cl) return;
  h->cl = nullptr;
  h->conn = connConnecting;
  if (h->remote()) {
    // The link itself may have broken, so its state is asked for before the redial. If followLink
    // dials within that second, reconnect sees the dial or the client and does nothing.
    refreshHosts();
    after(std::chrono::seconds(1), [this, h] {
      if (h->rep.Status == "up") reconnect(h);
    });
    return;
  }
  // The first record is kept if the daemon drops again before its state arrives, so the sessions
  // are still compared with those held at the start. A restart by the app itself is no loss and
  // leaves no record.
  if (!h->lost && !h->restarting) {
    lostDaemon was{cl->PID, {}};
    for (const auto& s : sessionsOf(h)) was.sessions.push_back(s.ID);
    h->lost = std::move(was);
  }
  // Only terminals and statuses go. The sessions stay in the merged state, so the window keeps
  // showing them during the quick redials.
  dropTerms(h);
  for (auto it = statuses.begin(); it != statuses.end();) {
    it = hostOf(it->first) == h ? statuses.erase(it) : std::next(it);
  }
  after(std::chrono::milliseconds(300), [this, h] { reconnect(h); });
}

void App::daemonStopped(const hostPtr& h) {
  // The count has to be read before lost is cleared. closeHost then takes the sessions out of the
  // merged state but leaves loss for the window to tell.
  h->loss = daemonLoss{static_cast<int>(h->lost->sessions.size()), false};
  h->lost.reset();
  closeHost(h);
  updateTitle();
}

void App::settleLoss(const hostPtr& h, const proto::State& in) {
  if (h->lost) {
    std::set<std::string> now;
    for (const auto& s : in.Sessions) now.insert(s.ID);
    // Sessions are compared by id. If s1 and s2 were held and the new state has s2 and s3, one
    // ended and a toast says so. If the new state is empty, two ended and loss tells it. If both
    // are back, nothing is said.
    const int ended = static_cast<int>(std::count_if(h->lost->sessions.begin(), h->lost->sessions.end(),
                                                     [&](const std::string& id) { return !now.contains(id); }));
    h->lost.reset();
    if (ended > 0) {
      // With sessions to show the window shows no start screen to say it on.
      if (in.Sessions.empty()) {
        h->loss = daemonLoss{ended, true};
        return;
      }
      toast(loc::DaemonRestartedToast(ended));
    }
  }
  if (h->loss && !in.Sessions.empty()) h->loss.reset();
}

void App::startAfterLoss(const hostPtr& h) {
  h->loss.reset();
  // connectHost reads lost to decide whether the dial may start a daemon, so it must be cleared
  // first. The retry count goes back to 0 for a full new round of quick redials.
  h->lost.reset();
  h->retries = 0;
  h->conn = connConnecting;
  connectHost(h);
}

void App::closeHost(const hostPtr& h) {
  ++h->gen;
  // This has to come before mergeState. Once the host's ids have left owner, hostOf gives the
  // local host for them, and a remote host's terminals would no longer be found.
  dropTerms(h);
  if (h->cl) {
    go([cl = h->cl] { (void)cl->Close(); });
    h->cl = nullptr;
  }
  mergeState(h, {}, {});
  h->loaded = false;
  // What the remaining sessions hold, scratch panes included, is collected after the merge. A web
  // pane that none of them holds is dropped.
  std::set<std::string> held;
  for (const auto& s : st.Sessions) {
    for (const auto& p : s.Panes) held.insert(p.ID);
    for (const auto& p : s.Scratch) held.insert(p.ID);
  }
  for (const auto& id : webPanes()) {
    if (!held.contains(id)) dropWeb(id);
  }
}

void App::dropTerms(const hostPtr& h) {
  for (const auto& id : termPanes()) {
    if (hostOf(id) == h) dropTerm(id);
  }
}

// --- The merged state ----------------------------------------------------------------------

void App::mergeState(const hostPtr& h, const std::vector<proto::Project>& projects,
                     const std::vector<proto::Session>& sessions) {
  // The new map is built apart because hostOf still needs the old one to sort the current items by
  // host. It replaces owner only at the end. The given items replace those of h, the other hosts
  // keep theirs, and the result follows the order of hosts, local first.
  decltype(owner) nextOwner;
  std::vector<proto::Project> nextProjects;
  std::vector<proto::Session> nextSessions;
  for (const auto& o : hosts) {
    std::vector<proto::Project> ps;
    std::vector<proto::Session> ss;
    if (o == h) {
      ps = projects;
      ss = sessions;
    } else {
      for (const auto& p : st.Projects) {
        if (hostOf(p.ID) == o) ps.push_back(p);
      }
      for (const auto& s : st.Sessions) {
        if (hostOf(s.ID) == o) ss.push_back(s);
      }
    }
    for (const auto& p : ps) nextOwner[p.ID] = o;
    for (const auto& s : ss) {
      nextOwner[s.ID] = o;
      for (const auto& p : s.Panes) nextOwner[p.ID] = o;
      for (const auto& p : s.Scratch) nextOwner[p.ID] = o;
    }
    nextProjects.insert(nextProjects.end(), ps.begin(), ps.end());
    nextSessions.insert(nextSessions.end(), ss.begin(), ss.end());
  }
  st.Projects = std::move(nextProjects);
  st.Sessions = std::move(nextSessions);
  owner = std::move(nextOwner);
}

void App::reselect() {
  if (sessionByID(selected) != nullptr) return;
  std::vector<std::string> order = visibleOrder();
  if (order.empty()) {
    // With nothing to show yet, the selection is kept while some host may still bring its session.
    if (allLoaded()) selected.clear();
    return;
  }
  // The selected session may belong to a host that is still connecting. Moving on now would lose
  // the choice just before it arrives.
  if (!selected.empty() && !allLoaded()) return;
  selectSession(order.front());
}

std::string neighbor(const std::vector<std::string>& order, std::string_view id,
                     const std::function<bool(std::string_view)>& have) {
  // Looks behind id first, then backwards from it, and does not return the entry at id's own
  // position. In a, b, c, d with id b and only a and d left, the answer is d. An id missing from
  // the order gives an empty string.
  auto at = std::find(order.begin(), order.end(), id);
  if (at == order.end()) return {};
  for (auto it = std::next(at); it != order.end(); ++it) {
    if (have(*it)) return *it;
  }
  for (auto it = at; it != order.begin();) {
    --it;
    if (have(*it)) return *it;
  }
  return {};
}

// --- Retry requests ------------------------------------------------------------------------

void App::pokeHost(const hostPtr& h) {
  std::shared_ptr<client::Client> cl = local()->cl;
  if (!cl) return;
  const base::MonoTime now = clock().Now();
  // The zero time means never poked. Without that check, a first poke could be refused while the
  // clock still reads less than pokeEvery.
  if (h->poked != base::MonoTime{} && now - h->poked < pokeEvery) return;
  h->poked = now;
  go([cl, name = h->name] {
    // The daemon's texts go to the log escaped.
    if (auto st = cl->RetryHost(name); !st) {
      base::Logf("dravo: dial %s: %s", printable(name), printable(st.error().Message()));
    }
  });
}

void App::pokeWhileLost(const std::string& id, const std::shared_ptr<client::Stream>& stream) {
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<client::Stream> ws = stream;
  scheduler().After(pokeEvery, [weak, ws, id] {
    auto self = weak.lock();
    auto s = ws.lock();
    // The chain ends here when the stream is connected again, gone or destroyed.
    if (!self || !s || !s->Lost() || s->Gone.Fired()) return;
    self->update([self, id] {
      const proto::Session* sel = self->sessionByID(self->selected);
      if (sel == nullptr) return;
      auto shown = self->shownPanes(*sel);
      // Only a pane on screen is worth a retry request. The chain below goes on either way, so the
      // requests resume when the person comes back to the pane.
      if (std::find(shown.begin(), shown.end(), id) != shown.end()) self->pokeHost(self->hostOf(id));
    });
    self->pokeWhileLost(id, s);
  });
}

}  // namespace dravo::app
