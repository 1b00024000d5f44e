// Opening and closing the cockpit, fetching the agents and their attention items from the
// local daemon (one fetch in flight, one more when asked meanwhile), and the daemon's events.

#include <string>
#include <utility>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"

namespace dravo::app {

void App::toggleCockpit() {
  if (ck.open) {
    closeCockpit();
    return;
  }
  ck.open = true;
  moveKeys("view");
  reportView();
  refreshCockpit();
  // Opening undoes the zoom that going to an agent made, when it still holds.
  if (const size_t nul = ck.zoomed.find('\0'); nul != std::string::npos) {
    // The record is a session ID and a pane, split by a NUL byte.
    const std::string sid = ck.zoomed.substr(0, nul), pane = ck.zoomed.substr(nul + 1);
    // Cleared before acting on it, so one zoom is undone at most once, even when its session is
    // gone.
    ck.zoomed.clear();
    if (!sid.empty()) {
      if (const proto::Session* s = sessionByID(sid); s != nullptr && s->Zoomed == pane) zoomPane(*s, pane);
    }
  }
}

void App::closeCockpit() {
  ck.open = false;
  ck.reason.clear();
  moveKeys("view");
  reportView();
}

// Null unless the local host is connected and has a client; refreshCockpit then does nothing.
std::shared_ptr<client::Client> App::ckClient() const {
  if (hosts.empty()) return nullptr;
  const hostPtr& h = local();
  if (h->conn != connReady || !h->cl) return nullptr;
  return h->cl;
}

void App::refreshCockpit() {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  if (ck.fetching) {
    // However many requests arrive during a fetch, they collapse into one more, which ckFetched
    // starts.
    ck.again = true;
    return;
  }
  ck.fetching = true;
  ckFetches++;
  // The running fetch holds only a weak pointer, so it does not keep the App alive; if the App is
  // gone, the result is dropped.
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl] {
    base::Status second;
    auto got = cl->Agents(&second);
    auto self = weak.lock();
    if (!self) return;
    std::string err;
    client::Client::AgentsResult res;
    if (!got) {
      err = got.error().Message();
    } else if (!second) {
      // A failed attention list applies nothing of the agents either.
      err = second.error().Message();
    } else {
      res = std::move(*got);
    }
    self->update([self, err = std::move(err), res = std::move(res)]() mutable {
      self->ckFetched(std::move(err), std::move(res.agents), std::move(res.items));
    });
  });
}

void App::ckFetched(std::string err, std::vector<client::Agent> agents, std::vector<client::AttentionItem> items) {
  // Must be cleared before the refresh at the end, which would otherwise only set the again flag
  // and never fetch. An error leaves the earlier agents and items in place beside its message.
  ck.fetching = false;
  if (!err.empty()) {
    ck.err = std::move(err);
  } else {
    ck.err.clear();
    ck.agents = std::move(agents);
    ck.items = std::move(items);
    ck.loaded = true;
    ck.agentsAt = clock().Now();
    ckKeepAnswered();
    ck.letters = ckFanLetters(ck.agents);
    if (ck.undo && clock().Now() > ck.undo->until) ck.undo.reset();
  }
  if (ck.again) {
    // Reset before the new fetch, or each finished fetch would start another without end.
    ck.again = false;
    refreshCockpit();
  }
}

void App::cockpitEvent(const proto::DaemonEvent& ev) {
  const std::string& t = ev.Type;
  // While closed, only events in this list refetch, and nothing is fetched for threads, the board
  // or mail.
  if (!ck.open) {
    if (t == "attention" || t == "agent-seen" || t == "agent-state" || t == "agent-message" || t == "window-closed" ||
        t == "window-created") {
      refreshCockpit();
    }
    return;
  }
  const client::Agent* sel = ckSelectedAgent();
  const bool selected = sel != nullptr && sel->Window == ev.Window;
  if (t == "agent-state") {
    compareEvent(ev.Session);
    if (selected) {
      fetchQueued(*sel);
      // A thread whose last fetch failed gets another try when its agent changes state.
      if (threadErrored(threadKey(sel->Session, sel->Window))) fetchThread(*sel, true);
    }
    refreshCockpit();
  } else if (t == "fan-verdict") {
    compareEvent(ev.Session);
  } else if (t == "transcript") {
    if (selected) fetchThread(*sel, false);
  } else if (t == "task-changed" || t == "task-claimed" || t == "task-finished") {
    if (ck.view == 1) seam().fetchBoard(*this);
  } else if (t == "agent-message") {
    if (ck.tab == "mail" || ck.view == 2) seam().fetchMail(*this);
    refreshCockpit();
  } else if (t != "agent-activity") {
    refreshCockpit();
  }
}

}  // namespace dravo::app
