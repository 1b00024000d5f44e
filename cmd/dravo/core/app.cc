// The application object: its construction, the preference file, the update path, the
// daemon messages, taking a host's state, notifications and the window title.

#include "cmd/dravo/core/app.h"

#include <algorithm>
#include <thread>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/log.h"
#include "base/stored.h"
#include "base/utf8.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/kelvoset.h"
#include "cmd/dravo/settings/kelvotheme.h"
#include "internal/dravo/client/methods.h"
#include "vexa/app.h"
#include "vexa/mainloop.h"
#include "vexa/tray.h"
#include "vexa/window.h"

namespace dravo::app {

namespace loc = dravo::locales;

// Builds the App from optional dependencies, loads its preferences and settings, and turns
// messages from hosts into sessions, focus, terminals and notifications. A state message runs from
// event to setState, which merges it into st.Sessions and then calls notify and updateTitle on the
// merged result. Other threads hand their work to the UI queue through update, while go runs tasks
// on counted threads that endTasks can wait for. init must follow construction, as newApp does,
// because it fills the settings and the host list that the rest reads.
std::string printable(std::string_view s, bool keepLineFeeds) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    auto d = base::utf8::Decode(s.substr(i));
    // An invalid byte is written as an escape and skipped alone, so decoding starts again at the
    // very next byte. Byte 0xff gives the digits 15 and 15, written as \xff.
    if (!d.valid) {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
      continue;
    }
    char32_t r = d.rune;
    // Covers the control characters below space, DEL, and the range 0x80 to 0x9f, which also
    // arrives as valid UTF-8.
    bool control = r < 0x20 || (r >= 0x7f && r < 0xa0);
    if (control && !(keepLineFeeds && r == '\n')) {
      // The quoted form has a quote mark at each end; only the escape between them is kept.
      std::string q = base::QuoteRune(r);
      out += q.substr(1, q.size() - 2);
    } else {
      out.append(s.substr(i, d.size));
    }
    i += d.size;
  }
  return out;
}

// --- Construction --------------------------------------------------------------------------

App::App(appDeps deps)
    : clock_(deps.clock ? deps.clock : &base::SystemClock()),
      scheduler_(deps.scheduler ? deps.scheduler : &base::SystemScheduler()),
      leases_(std::make_shared<leaseHold>(*clock_, *scheduler_)),
      later_(deps.later ? std::move(deps.later) : std::make_unique<Later>()),
      connect_(deps.connect ? std::move(deps.connect) : client::Connect),
      connectHost_(deps.connectHost ? std::move(deps.connectHost)
                                    : [](const std::string& h) { return client::ConnectHost(h); }),
      method_(deps.method ? std::move(deps.method)
                          : [](client::Client& c, const std::string& m, const base::json::Value& p) {
                              return c.dispatch(m, p);
                            }),
      attach_(deps.attach ? std::move(deps.attach) : client::AttachVia) {
  // Shares the app's clock, so one given in deps drives tk as well.
  tk.clock = clock_;
}

// The order counts: the preferences are read before selected is taken from them, and both settings
// loads come before the pane environment is set and the applied copy is made. The list starts with
// one default host.
void App::init() {
  wakeForStoredFaults();
  loadPrefs();
  readSideBackup();
  set = settings::Load();
  loadKelvoSettings(set);
  client::SetPaneEnv(set.Env);
  problems = settings::Problems();
  applied = set.Clone();
  scrollbackMiB = set.Scrollback;
  selected = pr.Selected;
  hosts = {std::make_shared<host>()};
}

// Construction and init are separate steps because weak_from_this is empty inside a constructor;
// by the time init runs, the shared pointer owns the App.
std::shared_ptr<App> newApp(appDeps deps) {
  auto a = std::make_shared<App>(std::move(deps));
  a->init();
  return a;
}

// --- Update path ---------------------------------------------------------------------------

void App::setQueue(std::shared_ptr<uiQueue> q) {
  std::lock_guard lock(queueMu_);
  queue_ = std::move(q);
}

// Takes the queue pointer under the lock but posts after releasing it, so a post never holds up
// setQueue. With no queue set, the work is dropped.
void App::update(std::function<void()> fn) {
  std::shared_ptr<uiQueue> q;
  {
    std::lock_guard lock(queueMu_);
    q = queue_;
  }
  if (!q) return;
  // Work posted from a worker may reach the loop after the application is gone: it must not
  // run then. Before the application is owned (while it is built) there is nothing to check.
  std::weak_ptr<App> weak = weak_from_this();
  if (weak.expired()) {
    q->post(std::move(fn));
    return;
  }
  q->post([weak = std::move(weak), fn = std::move(fn)] {
    if (auto self = weak.lock(); self && !self->stopped_) fn();
  });
}

// The count goes up before the thread starts, so a waitTasks called right after go already sees
// the task. The counter has its own shared pointer, which lets it outlive the App.
void App::go(std::function<void()> fn) {
  std::shared_ptr<running> t = running_;
  {
    std::lock_guard lock(t->mu);
    t->n++;
  }
  // Null while the App is still being built and owned by no one yet.
  std::shared_ptr<App> hold = weak_from_this().lock();
  std::thread([t, hold = std::move(hold), fn = std::move(fn)]() mutable {
    fn();
    // What the task captured goes before it counts as returned, and the App last.
    fn = nullptr;
    // This may be the last reference, in which case the App is destroyed on this thread. It is
    // released before the lock is taken, so the destructor does not run with the mutex held.
    hold = nullptr;
    std::lock_guard lock(t->mu);
    if (--t->n == 0) t->cv.notify_all();
  }).detach();
}

// Returns false when tasks are still running at the limit; they are not stopped.
bool App::waitTasks(base::Duration limit) {
  std::unique_lock lock(running_->mu);
  return running_->cv.wait_for(lock, limit, [&] { return running_->n == 0; });
}

// Clients are closed before the wait, so the limit is not spent with their connections still open.
// The result tells whether all tasks returned in time.
bool App::endTasks(base::Duration limit) {
  stop();
  stopTasks();
  for (const hostPtr& h : hosts) {
    if (h->cl) (void)h->cl->Close();
  }
  return waitTasks(limit);
}

// The timer holds only a weak pointer, so a long delay does not keep the application alive; if it
// is gone when the timer fires, the work is dropped.
void App::after(base::Duration d, std::function<void()> fn) {
  std::weak_ptr<App> weak = weak_from_this();
  scheduler().After(d, [weak, fn = std::move(fn)]() mutable {
    auto self = weak.lock();
    if (!self) return;
    // The posted work keeps the application alive until it ran.
    self->update([self, fn = std::move(fn)] { fn(); });
  });
}

// --- Preferences ---------------------------------------------------------------------------

std::string prefsPath() { return base::filepath::Join({proto::Dir(), "app.json"}); }

base::Status writePrivate(const std::string& path, std::string_view b) { return base::WritePrivateFile(path, b); }

// Zero means not set. The sidebar then takes its default, while a right width of 0 stays 0 and
// skips the clamp. The font size is filled in but not clamped.
void clampPrefs(prefs& p) {
  if (p.SidebarWidth == 0) p.SidebarWidth = defaultSidebar;
  p.SidebarWidth = std::clamp(p.SidebarWidth, minSidebar, maxSidebar);
  if (p.RightWidth != 0) p.RightWidth = std::clamp(p.RightWidth, minSidebar, maxSidebar);
  if (p.FontSize == 0) p.FontSize = defaultFont;
}

// The preference file is read whole; anything larger is no file this app wrote.
constexpr size_t kPrefsLimit = 4 << 20;

void App::loadPrefs() {
  std::string path = prefsPath();
  base::StoredFile file(path, kPrefsLimit);
  if (auto data = file.Read(); data) {
    if (auto st = base::json::Unmarshal(*data, pr); !st) {
      base::Logf("dravo: %s: %v", path, st.error());
      // The values read before the fault stay; the file goes aside before a save replaces it.
      file.Unreadable(st.error());
    }
  }
  // Runs on every path, so a missing or unreadable file still ends with usable widths and a font
  // size.
  clampPrefs(pr);
}

void App::savePrefs() {
  pr.Selected = selected;
  auto text = base::json::MarshalIndent(pr, "", "  ");
  // A failed encoding leaves the file on disk as it was.
  if (!text) return;
  std::string path = prefsPath();
  if (auto st = writePrivate(path, *text); !st) base::Logf("dravo: save %s: %v", path, st.error());
}

// --- Messages ------------------------------------------------------------------------------

const proto::Session* App::sessionByID(std::string_view id) const {
  // The result points into st.Sessions and is good only until that list changes, which is why
  // setState looks the session up again after the merge.
  for (const auto& s : st.Sessions) {
    if (s.ID == id) return &s;
  }
  return nullptr;
}

bool App::watching(const std::string& id) {
  return !id.empty() && id == selected && active && focused && !ck.open;
}

void App::event(const hostPtr& h, const std::shared_ptr<client::Client>& cl, const proto::Message& m) {
  // A message from a client the host has since replaced is dropped, so late news from an old
  // connection cannot overwrite newer state.
  if (cl != h->cl) return;
  if (m.Event == "state") {
    if (m.State) setState(h, *m.State);
    if (!h->remote()) nudgeUsage();
  } else if (m.Event == "daemon") {
    if (h->remote() || !m.Daemon) return;
    if (m.Daemon->Type == "option-set") {
      kelvoOptionSet(*this, m.Daemon->Key, m.Daemon->Value);
      return;
    }
    cockpitEvent(*m.Daemon);
    nudgeUsage();
  } else if (m.Event == "notice") {
    if (!m.Notice) return;
    const proto::Session* s = sessionByID(m.Notice->Session);
    if (s == nullptr || watching(s->ID)) return;
    // In calm mode the notice is only counted.
    if (calm) {
      ++calmHeld;
      return;
    }
    std::string title = m.Notice->Title.empty() ? s->DisplayName(set.SessionName) : m.Notice->Title;
    if (h->remote()) title = h->name + ": " + title;
    showNotification(s->ID, title, m.Notice->Body);
  }
}

// Works in three phases: remember what the merge would lose, merge, then bring terminals, focus,
// selection and notifications in line with the result. Anything compared with the old state has to
// be captured before mergeState.
void App::setState(const hostPtr& h, proto::State in) {
  const bool hadAny = loaded;
  const bool hostHad = h->loaded;
  h->loaded = true;
  // The known conversations go stale when the host's generation number changes, and on its first
  // state, when there is no earlier number to compare with.
  if (in.Conversations != h->convGen || !hostHad) {
    h->convGen = in.Conversations;
    h->convKnown = false;
  }
  proto::LayoutPtr dragged;
  if (drag) {
    if (const proto::Session* s = sessionByID(drag->session)) dragged = s->Layout;
  }
  const std::map<std::string, proto::Session> before = snapshotSessions();
  const std::vector<std::string> order = visibleOrder();
  std::string focusBefore;
  if (const proto::Session* s = sessionByID(selected)) focusBefore = focusOf(*s);

  if (!h->remote()) settleLoss(h, in);
  mergeState(h, in.Projects, in.Sessions);
  if (const proto::Session* s = sessionByID(selected); s != nullptr && !focusBefore.empty()) {
    const std::string& now = focusOf(*s);
    // Keys go to the terminal holding the keyboard, so it moves with a focus the daemon moves,
    // as when the app moves it, unless something else took it. A promise to the pane the focus
    // left lapses: kept, it would read as a click back into that pane.
    const bool promised = wantFocus == focusBefore;
    if (now != focusBefore && (promised || focusNow == focusBefore)) {
      if (promised) wantFocus.clear();
      if (!now.empty() && keyTarget().pane == now) ref(now).Focus();
    }
  }
  if (!h->remote()) {
    st.Viewed = in.Viewed;
    st.Started = in.Started;
    st.Conversations = in.Conversations;
  }
  loaded = true;
  holdSwitches(before);

  if (drag && dragged) {
    // Puts back the layout from before the merge during a drag, so the daemon's copy does not undo
    // it midway. If the shape has changed, the new layout stays.
    for (auto& s : st.Sessions) {
      if (s.ID == drag->session && proto::SameShape(s.Layout, dragged)) s.Layout = dragged;
    }
  }

  // Read after the merge, so panes that vanished with this state lose their terminals and web
  // views here.
  const std::set<std::string> live = livePanes();
  for (const auto& id : termPanes()) {
    if (!live.contains(id)) dropTerm(id);
  }
  for (const auto& id : webPanes()) {
    if (!live.contains(id)) dropWeb(id);
  }
  quickChanged();

  if (const proto::Session* s = sessionByID(selected)) {
    for (const auto& p : shownPanes(*s)) ensureTerm(p);
    // The first state of all, or the first from the host that owns the selection, selects the
    // session in full, as nothing has been set up for it yet.
    if (!hadAny || (!hostHad && hostOf(selected) == h)) {
      selectSession(selected);
    } else if (!focusBefore.empty() && s->PaneByID(focusBefore) == nullptr && !live.contains(focusBefore)) {
      defer_([this] { focusTerminal(); });
    }
  } else {
    // The selected session is gone. The order saved before the merge still holds its place, so a
    // neighbour that survived can be found; with none left, reselect decides.
    std::string next = neighbor(order, selected, [this](std::string_view id) { return sessionByID(id) != nullptr; });
    if (!next.empty()) {
      selectSession(next);
    } else {
      reselect();
    }
  }
  notify(!hadAny);
  updateTitle();
}

// Compares each session's lead pane with the status recorded last time and reports the changes. On
// the first state, or for a session not seen before, the status is only recorded, so starting up
// does not announce old news.
void App::notify(bool first) {
  int64_t waiting = 0;
  for (const auto& s : st.Sessions) {
    hostPtr h = hostOf(s.ID);
    if (h->remote() && h->conn != connReady) continue;
    const proto::Status status = s.LeadPane().Status;
    auto it = statuses.find(s.ID);
    const bool seen = it != statuses.end();
    const proto::Status prev = seen ? it->second : proto::Status();
    // Stored before any of the skips below, so a change passed over now is not reported later as
    // if it were new.
    statuses[s.ID] = status;
    // Counted before the skips, so the badge includes a waiting session even while it is being
    // watched.
    if (status == proto::kWaiting) ++waiting;
    if (first || !seen || prev == status || watching(s.ID)) continue;

    const std::string hosted = hostedName(s);
    const std::string& msg = s.LeadPane().Message;
    bool on = false, done = false;
    std::string title, body;
    if (status == proto::kWaiting) {
      on = set.NotifyWaiting;
      title = loc::NotifyNeedsYouTitle(hosted);
      body = msg.empty() ? loc::NotifyWaitingBody() : msg;
    } else if (status == proto::kError) {
      on = set.NotifyFailed;
      title = loc::NotifyFailedTitle(hosted);
      // The pane's own message wins; the general text is used only when it is empty.
      body = msg.empty() ? loc::NotifyFailedBody(s.LeadPane().PaneName()) : msg;
    } else if (status == proto::kIdle && prev == proto::kWorking && s.LeadPane().Unread &&
               (!s.LeadPane().Agent.empty() || !msg.empty())) {
      on = set.NotifyDone;
      done = true;
      title = loc::NotifyDoneTitle(hosted);
      if (msg.empty()) {
        const auto& names = proto::AgentNames();
        auto n = names.find(s.LeadPane().Agent);
        body = loc::NotifyDoneBody(n != names.end() ? n->second : s.LeadPane().Agent, h->shortDir(s.WorkDir()));
      } else {
        body = msg;
      }
    }
    if (!on) continue;
    // Calm mode holds back only finished work; waiting and failed sessions still notify.
    if (calm && done) {
      ++calmHeld;
      continue;
    }
    if (set.BounceDock && (status == proto::kWaiting || status == proto::kError)) vexa::App().Dock.Bounce(false);
    showNotification(s.ID, title, body);
  }
  for (auto it = statuses.begin(); it != statuses.end();) {
    hostPtr h = hostOf(it->first);
    // Forgetting a remote host's sessions while it is not ready makes them unseen again, so
    // reconnecting records their statuses without a burst of notifications.
    if (sessionByID(it->first) == nullptr || (h->remote() && h->conn != connReady)) {
      it = statuses.erase(it);
    } else {
      ++it;
    }
  }
  const int64_t shown = set.DockBadge ? waiting : 0;
  // The badge is set only when the number changes. Switching the setting off gives 0, which clears
  // a badge already shown.
  if (shown != badge) {
    badge = shown;
    vexa::App().SetBadgeCount(static_cast<int>(shown));
  }
}

// Notification texts come from programs in panes: valid UTF-8 (the bus refuses anything
// else), bounded, and cut between characters. Markup is the backend's to escape.
constexpr size_t kNotifyTitleLimit = 256;
constexpr size_t kNotifyBodyLimit = 1024;

// The limit is in bytes and includes the ellipsis, which takes 3 in UTF-8: a body over 1024 bytes
// is cut to at most 1021 before it is added. The limit must be at least 3, or the unsigned
// subtraction wraps.
std::string notificationText(std::string_view s, size_t limit) {
  std::string clean = base::utf8::Sanitize(s);
  if (clean.size() <= limit) return clean;
  static constexpr std::string_view kMore = "…";
  return std::string(base::utf8::TruncateBytes(clean, limit - kMore.size())) + std::string(kMore);
}

void App::showNotification(const std::string& id, const std::string& title, const std::string& body) {
  if (!vexa::NotificationsSupported()) return;
  auto n = vexa::NewNotification({.ID = "session/" + id,
                                  .Title = notificationText(title, kNotifyTitleLimit),
                                  .Body = notificationText(body, kNotifyBodyLimit),
                                  .Silent = !set.NotifySound,
                                  .Group = id});
  std::weak_ptr<App> weak = weak_from_this();
  // The click handler belongs to the notification, so a strong pointer to it in there would keep
  // it alive for good.
  std::weak_ptr<vexa::Notification> wn = n;
  n->OnClick([weak, wn, id] {
    auto self = weak.lock();
    if (!self) return;
    // The click may not come on the UI thread, so the selection change goes through the queue.
    self->update([self, id] {
      self->selectSession(id);
      self->showWindow();
    });
    if (auto note = wn.lock()) note->Close();
  });
  // Shown from a task, so a slow notification service does not hold up the caller; the captured
  // pointer keeps the notification alive until Show returns.
  go([n] {
    if (auto st = n->Show(); !st) base::Logf("dravo: notification: %v", st.error());
  });
}

void App::updateTitle() {
  if (!win) return;
  const proto::Session* s = sessionByID(selected);
  win->SetTitle(s == nullptr ? std::string("dravo") : hostedName(*s));
}

}  // namespace dravo::app
