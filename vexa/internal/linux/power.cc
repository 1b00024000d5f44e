/*
 * Follows the machine's power and network state and keeps it awake on request. System bus work is
 * asynchronous: start asks for the bus, and its arrival subscribes to logind's signals, looks up
 * the login session, builds the UPower proxy and sends the keep-awake requests that were waiting.
 * Those start-up calls hold the core weakly, so an answer that comes after the core has gone is
 * dropped. A keep-awake request is shared between its pending calls and its release function, so
 * an answer that arrives after the release is undone on arrival. The network watch stands apart
 * and keeps its last state under a mutex.
 */
#include "vexa/internal/linux/power.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <vector>

// Xlib last: its macros would rename the framework's words.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#undef Status

namespace vexa::gtkb {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
// Calls nothing waits for on the main thread.
constexpr int kCallMs = 10000;

// Null when GDK runs on another backend such as Wayland: the Xlib accessor is valid only for an
// X11 display, so callers test the result first.
Display* xDisplay() {
  GdkDisplay* d = gdk_display_get_default();
  return d != nullptr && GDK_IS_X11_DISPLAY(d) ? GDK_DISPLAY_XDISPLAY(d) : nullptr;
}

}  // namespace

// Only the sleep signal uses start: PrepareForSleep with true gives "suspend", with false
// "resume". Lock and Unlock ignore it, and other names give no event.
std::optional<std::string> logindEvent(std::string_view signal, bool start) {
  if (signal == "PrepareForSleep") return start ? "suspend" : "resume";
  if (signal == "Lock") return "lock-screen";
  if (signal == "Unlock") return "unlock-screen";
  return std::nullopt;
}

// One keep-awake request: the inhibitor's descriptor once logind answers, the screen saver's
// cookie or the X screen saver's suspension while the display is kept on.
struct awake {
  // released is set once and tells late answers to give back what they bring. suspended and
  // cookieHeld record which of the two display methods has something to undo.
  bool display = false, released = false, suspended = false, cookieHeld = false;
  std::string reason;
  // -1 while no inhibitor is held; otherwise this request owns the descriptor and closes it on
  // release.
  int fd = -1;
  // Meaningful only while cookieHeld is set; no cookie value is reserved to mean none.
  guint32 cookie = 0;
};

// Held by a shared pointer so that asynchronous answers can test through a weak one whether it
// still exists.
struct powerWatch::core {
  std::string app;
  std::function<void(const std::string&)> event;
  bool started = false, watching = false;
  GDBusConnection* system = nullptr;
  GDBusConnection* session = nullptr;
  // Set before the one attempt to connect, so a failed attempt is not repeated for later requests.
  bool sessionTried = false;
  std::vector<guint> subscriptions;
  // Our login session's object: logind signals Lock and Unlock on every session's, and only
  // ours locks this app's screen. Empty until logind has named it.
  std::string sessionPath;
  // Null until the proxy has been built, which is after the system bus has arrived.
  GDBusProxy* upower = nullptr;
  // Requests made before the system bus was there.
  std::vector<std::shared_ptr<awake>> early;
  // Weak, since a strong reference to itself would keep the core alive for good.
  std::weak_ptr<core> self;

  ~core() {
    // The signal handlers carry a raw pointer to this core, so they are unsubscribed while the
    // connection is still referenced.
    for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(system, id);
    if (upower != nullptr) g_object_unref(upower);
    if (system != nullptr) g_object_unref(system);
    if (session != nullptr) g_object_unref(session);
  }

  void start() {
    g_bus_get(
        G_BUS_TYPE_SYSTEM, nullptr,
        [](GObject*, GAsyncResult* res, gpointer p) {
          // Takes back the heap-allocated weak reference, so it is freed on each way out of the
          // callback.
          std::unique_ptr<std::weak_ptr<core>> w(static_cast<std::weak_ptr<core>*>(p));
          GDBusConnection* bus = g_bus_get_finish(res, nullptr);
          if (bus == nullptr) return;
          auto c = w->lock();
          if (!c) {
            g_object_unref(bus);
            return;
          }
          c->connected(bus);
        },
        new std::weak_ptr<core>(self));
  }

  void connected(GDBusConnection* bus) {
    system = bus;
    auto onSignal = [](GDBusConnection*, const gchar*, const gchar* path, const gchar* iface, const gchar* signal,
                       GVariant* params, gpointer p) {
      auto* c = static_cast<core*>(p);
      if (!c->watching || signal == nullptr || !c->event) return;
      bool sessionSignal = iface != nullptr && std::string_view(iface) == "org.freedesktop.login1.Session";
      // Lock and Unlock arrive for all sessions on the machine, so those from another session, or
      // from before our own is known, are dropped. PrepareForSleep comes from the manager
      // interface and skips this test.
      if (sessionSignal && (c->sessionPath.empty() || path == nullptr || c->sessionPath != path)) return;
      gboolean start = FALSE;
      // Only the sleep signal carries a boolean. Lock and Unlock have no arguments, and reading
      // one from them would be a type error, so start stays false.
      if (g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) g_variant_get(params, "(b)", &start);
      if (auto e = logindEvent(signal, start)) c->event(*e);
    };
    subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, kLogind, "org.freedesktop.login1.Manager",
                                                               "PrepareForSleep", kLogindPath, nullptr,
                                                               G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr));
    for (const char* s : {"Lock", "Unlock"}) {
      // Subscribed without an object path, because our session's path is still being asked for;
      // the handler does the filtering.
      subscriptions.push_back(g_dbus_connection_signal_subscribe(bus, kLogind, "org.freedesktop.login1.Session", s,
                                                                 nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal,
                                                                 this, nullptr));
    }
    // The session this process runs in: the one XDG_SESSION_ID names, else logind's own choice.
    const char* id = g_getenv("XDG_SESSION_ID");
    g_dbus_connection_call(
        bus, kLogind, kLogindPath, "org.freedesktop.login1.Manager", "GetSession",
        g_variant_new("(s)", id != nullptr && *id != '\0' ? id : "auto"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        kCallMs, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer p) {
          std::unique_ptr<std::weak_ptr<core>> w(static_cast<std::weak_ptr<core>*>(p));
          GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
          if (r == nullptr) return;
          const gchar* path = nullptr;
          g_variant_get(r, "(&o)", &path);
          // The path points into the reply, so it is copied into the core's string before the
          // reply is unreferenced.
          if (auto c = w->lock()) c->sessionPath = path;
          g_variant_unref(r);
        },
        new std::weak_ptr<core>(self));
    // The proxy keeps OnBattery current, also across restarts of UPower.
    g_dbus_proxy_new(
        bus, G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS, nullptr, "org.freedesktop.UPower", "/org/freedesktop/UPower",
        "org.freedesktop.UPower", nullptr,
        [](GObject*, GAsyncResult* res, gpointer p) {
          std::unique_ptr<std::weak_ptr<core>> w(static_cast<std::weak_ptr<core>*>(p));
          GDBusProxy* proxy = g_dbus_proxy_new_finish(res, nullptr);
          auto c = w->lock();
          if (c && proxy != nullptr) {
            c->upower = proxy;
          } else if (proxy != nullptr) {
            g_object_unref(proxy);
          }
        },
        new std::weak_ptr<core>(self));
    // Runs once system is set, as inhibit calls through it. Requests released while they waited
    // are skipped there.
    for (auto& a : early) inhibit(a);
    early.clear();
  }

  // Asks logind for a lock that blocks sleep and idle. The lock lasts as long as the returned
  // descriptor is open, so closing it is the whole release.
  void inhibit(const std::shared_ptr<awake>& a) {
    if (a->released) return;
    g_dbus_connection_call_with_unix_fd_list(
        system, kLogind, kLogindPath, "org.freedesktop.login1.Manager", "Inhibit",
        g_variant_new("(ssss)", "sleep:idle", app.c_str(), a->reason.c_str(), "block"), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer p) {
          // The call holds the request strongly: the answer can still store or close its
          // descriptor after the caller has dropped the release function.
          std::unique_ptr<std::shared_ptr<awake>> a(static_cast<std::shared_ptr<awake>*>(p));
          GUnixFDList* fds = nullptr;
          GVariant* r = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(src), &fds, res, nullptr);
          int fd = -1;
          if (r != nullptr) {
            gint32 index = -1;
            // The "h" value is an index into the message's descriptor list, not a descriptor: 0
            // means the first one in the list.
            g_variant_get(r, "(h)", &index);
            if (fds != nullptr && index >= 0 && index < g_unix_fd_list_get_length(fds)) {
              // This returns a duplicate, so the descriptor stays open when the list is
              // unreferenced below.
              fd = g_unix_fd_list_get(fds, index, nullptr);
            }
            g_variant_unref(r);
          }
          if (fds != nullptr) g_object_unref(fds);
          if (fd < 0) return;
          // Released before logind answered: the inhibitor ends at once.
          if ((*a)->released) {
            ::close(fd);
          } else {
            (*a)->fd = fd;
          }
        },
        new std::shared_ptr<awake>(a));
  }

  GDBusConnection* sessionBus() {
    if (!sessionTried) {
      sessionTried = true;
      session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    return session;
  }

  static void suspendSaver(awake& a, bool on) {
    Display* dpy = xDisplay();
    int event = 0, error = 0;
    if (dpy == nullptr || !XScreenSaverQueryExtension(dpy, &event, &error)) return;
    XScreenSaverSuspend(dpy, on ? True : False);
    // Xlib buffers requests, and nothing here waits for a reply that would send this one.
    XFlush(dpy);
    a.suspended = on;
  }

  // The desktop's screen saver keeps the display on; without one, the X server's.
  void keepDisplay(const std::shared_ptr<awake>& a) {
    GDBusConnection* bus = sessionBus();
    if (bus == nullptr) {
      suspendSaver(*a, true);
      return;
    }
    struct call {
      std::shared_ptr<awake> a;
      GDBusConnection* bus;
    };
    g_dbus_connection_call(
        bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "Inhibit",
        g_variant_new("(ss)", app.c_str(), a->reason.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallMs,
        nullptr,
        [](GObject* src, GAsyncResult* res, gpointer p) {
          std::unique_ptr<call> k(static_cast<call*>(p));
          GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
          awake& a = *k->a;
          // No screen saver service answered, so the X server's own is suspended instead, unless
          // the request ended meanwhile.
          if (r == nullptr) {
            if (!a.released) suspendSaver(a, true);
            return;
          }
          g_variant_get(r, "(u)", &a.cookie);
          g_variant_unref(r);
          a.cookieHeld = true;
          // The release found no cookie to give back, so it falls to this late answer.
          if (a.released) uninhibit(k->bus, a);
        },
        new call{a, g_object_ref(bus)});
  }

  static void uninhibit(GDBusConnection* bus, awake& a) {
    if (!a.cookieHeld) return;
    // Cleared before the call, so a cookie is given back once.
    a.cookieHeld = false;
    // Does not start the service if it is no longer running, and nothing waits for the result.
    g_dbus_connection_call(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "UnInhibit", g_variant_new("(u)", a.cookie), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallMs, nullptr, nullptr, nullptr);
  }

  void release(awake& a) {
    // The release function may be called repeatedly; only the first call acts.
    if (a.released) return;
    a.released = true;
    if (a.fd >= 0) ::close(a.fd);
    a.fd = -1;
    if (session != nullptr) uninhibit(session, a);
    if (a.suspended) suspendSaver(a, false);
  }
};

powerWatch::powerWatch() : core_(std::make_shared<core>()) { core_->self = core_; }

powerWatch::~powerWatch() = default;

void powerWatch::start(std::string app, std::function<void(const std::string&)> event) {
  // A second start is ignored along with its name and callback.
  if (core_->started) return;
  core_->started = true;
  core_->app = std::move(app);
  core_->event = std::move(event);
  core_->start();
}

// Signals that arrive before this are dropped, not queued.
void powerWatch::Watch() { core_->watching = true; }

std::function<void()> powerWatch::KeepAwake(bool display, const std::string& reason) {
  // Before start there is no application name to give and no bus on its way, so the request has no
  // effect.
  if (!core_->started) return [] {};
  auto a = std::make_shared<awake>();
  a->display = display;
  a->reason = reason;
  if (core_->system != nullptr) {
    core_->inhibit(a);
  } else {
    core_->early.push_back(a);
  }
  if (display) core_->keepDisplay(a);
  // Shares the request but holds the core weakly, so a release function kept by the caller does
  // not prolong the core's life. Once the core has gone it closes the descriptor itself.
  return [a, w = std::weak_ptr<core>(core_)] {
    if (auto c = w.lock()) {
      c->release(*a);
    } else if (!a->released) {
      a->released = true;
      if (a->fd >= 0) ::close(a->fd);
      a->fd = -1;
    }
  };
}

bool powerWatch::OnBattery() {
  if (core_->upower == nullptr) return false;
  // Reads the proxy's cached value without a bus round trip; it is null when UPower has given
  // none, which counts as not on battery.
  GVariant* v = g_dbus_proxy_get_cached_property(core_->upower, "OnBattery");
  if (v == nullptr) return false;
  const bool on = g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
  g_variant_unref(v);
  return on;
}

std::chrono::nanoseconds powerWatch::IdleTime() {
  Display* dpy = xDisplay();
  int event = 0, error = 0;
  if (dpy == nullptr || !XScreenSaverQueryExtension(dpy, &event, &error)) return {};
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return {};
  std::chrono::nanoseconds idle{};
  // The server reports milliseconds: 90000 becomes 90 seconds. A failed query leaves zero, the
  // same answer as without X or the extension.
  if (XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info) != 0) idle = std::chrono::milliseconds(info->idle);
  XFree(info);
  return idle;
}

void networkWatch::start(std::function<void(platform::NetworkStatus)> changed) {
  if (monitor_ != nullptr) return;
  changed_ = std::move(changed);
  monitor_ = g_network_monitor_get_default();
  if (monitor_ == nullptr) return;
  // The default monitor belongs to GIO, so the watch takes a reference of its own and drops it in
  // the destructor.
  g_object_ref(monitor_);
  {
    std::lock_guard lock(mu_);
    // The first state is stored before the signals are connected, so that update compares against
    // a real one.
    last_ = {g_network_monitor_get_network_available(monitor_) != FALSE,
             g_network_monitor_get_network_metered(monitor_) != FALSE};
  }
  signals_[0] = g_signal_connect_swapped(monitor_, "network-changed", G_CALLBACK(+[](networkWatch* n) { n->update(); }),
                                         this);
  signals_[1] = g_signal_connect_swapped(monitor_, "notify::network-metered",
                                         G_CALLBACK(+[](networkWatch* n) { n->update(); }), this);
}

networkWatch::~networkWatch() {
  if (monitor_ == nullptr) return;
  for (gulong s : signals_) {
    if (s != 0) g_signal_handler_disconnect(monitor_, s);
  }
  g_object_unref(monitor_);
}

platform::NetworkStatus networkWatch::Status() {
  std::lock_guard lock(mu_);
  return last_;
}

void networkWatch::update() {
  const platform::NetworkStatus now{g_network_monitor_get_network_available(monitor_) != FALSE,
                                    g_network_monitor_get_network_metered(monitor_) != FALSE};
  {
    std::lock_guard lock(mu_);
    // Both signals lead here and may fire with nothing new. Online and unmetered twice stops at
    // this line; online then turning metered goes on.
    if (now.Online == last_.Online && now.Metered == last_.Metered) return;
    last_ = now;
  }
  // Called with the mutex released, so the callback can call Status without deadlock. The state
  // above is stored even while nobody is watching.
  if (watching_ && changed_) changed_(now);
}

}  // namespace vexa::gtkb
