#include "vexa/internal/linux/notify.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/timer.h"
#include "base/utf8.h"
#include "vexa/internal/linux/pixbufs.h"
#include "vexa/internal/linux/shell.h"
#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kIface = "org.freedesktop.Notifications";
// The first look for the service holds the main thread at most this long per step.
constexpr int kLookMs = 500;
// Calls whose answers nothing waits for on the main thread.
constexpr int kCallMs = 10000;
// A bus that could not be reached is tried again after this long.
constexpr auto kRetry = std::chrono::seconds(5);
// Avatars travel as raw pixels: at most this many on a side.
constexpr int kMaxAvatar = 128;

using steady = std::chrono::steady_clock;

// At most n characters of s, cut between characters, invalid bytes replaced.
std::string firstChars(std::string_view s, size_t n) {
  std::string valid = base::utf8::Sanitize(s);
  std::string_view rest = valid;
  size_t at = 0;
  for (size_t i = 0; i < n && at < valid.size(); ++i) at += base::utf8::Decode(rest.substr(at)).size;
  valid.resize(at);
  return valid;
}

// The hint that carries a picture as pixels (width, height, row stride, alpha, bits per
// sample, channels, bytes); none when the bytes are no picture.
GVariant* imageData(const std::string& bytes) {
  GdkPixbuf* p = decodeImage(bytes);
  if (p == nullptr) return nullptr;
  int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
  if (w > kMaxAvatar || h > kMaxAvatar) {
    double k = static_cast<double>(kMaxAvatar) / std::max(w, h);
    GdkPixbuf* small = gdk_pixbuf_scale_simple(p, std::max(1, static_cast<int>(w * k)),
                                               std::max(1, static_cast<int>(h * k)), GDK_INTERP_BILINEAR);
    g_object_unref(p);
    if (small == nullptr) return nullptr;
    p = small;
  }
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, gdk_pixbuf_read_pixels(p),
                                               gdk_pixbuf_get_byte_length(p), 1);
  GVariant* v = g_variant_new("(iiibii@ay)", gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p),
                              gdk_pixbuf_get_rowstride(p), gdk_pixbuf_get_has_alpha(p),
                              gdk_pixbuf_get_bits_per_sample(p), gdk_pixbuf_get_n_channels(p), pixels);
  g_object_unref(p);
  return v;
}

}  // namespace

std::string sessionBusAddress() {
  const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (env != nullptr && *env != '\0') return env;
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  if (run == nullptr || *run == '\0') return "";
  std::string path = std::string(run) + "/bus";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
  gchar* escaped = g_dbus_address_escape_value(path.c_str());
  std::string out = std::string("unix:path=") + escaped;
  g_free(escaped);
  return out;
}

std::string notificationSummary(const platform::Notification& n) {
  return firstChars(n.Title, kMaxNotificationSummary);
}

std::string notificationBody(const platform::Notification& n, bool markup) {
  std::string text = n.Subtitle;
  if (!n.Body.empty()) {
    if (!text.empty()) text += '\n';
    text += n.Body;
  }
  // Cut before escaping, so that no entity is cut in half.
  text = firstChars(text, kMaxNotificationBody);
  return markup ? platform::EscapeMarkup(text) : text;
}

struct notifier::core {
  std::string app, address;
  std::function<void(const std::string&)> clicked;
  std::function<void(std::function<void()>)> post;

  GDBusConnection* bus = nullptr;
  std::vector<guint> subscriptions;
  gulong closed = 0;
  std::optional<steady::time_point> retryAt;

  // The service: its unique name on the bus (empty: none), whether the bus starts one on
  // demand, whether its server information and capabilities came back (whatever they said)
  // and whether it reads markup in bodies. gen counts replacements of the service, so that
  // late answers of an earlier one are told apart.
  std::string owner;
  bool activatable = false, answered = false, asking = false, markup = false;
  uint64_t gen = 0;

  struct waiting {
    platform::Notification n;
    done_fn done;
  };
  // Notifications shown before the service's answer, in their order.
  std::vector<waiting> queued;
  // A framework id's notification: the server's number once it answered, the Notify call
  // under way, a removal asked for meanwhile, and the newest notification waiting for that
  // call to end.
  struct entry {
    uint32_t server = 0;
    bool inFlight = false, removed = false;
    std::optional<waiting> next;
  };
  std::map<std::string, entry> byID;
  std::map<uint32_t, std::string> byServer;

  // Callbacks of GDBus hold a weak reference: they may come after the notifier is gone.
  std::weak_ptr<core> self;

  ~core() { disconnect(); }

  void disconnect() {
    if (bus == nullptr) return;
    for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(bus, id);
    subscriptions.clear();
    if (closed != 0) g_signal_handler_disconnect(bus, closed);
    closed = 0;
    g_object_unref(bus);
    bus = nullptr;
  }

  bool connect() {
    if (bus != nullptr) return true;
    if (address.empty()) return false;
    auto now = steady::now();
    if (retryAt && now < *retryAt) return false;
    retryAt = now + kRetry;
    // Connecting has no timeout of its own: a bus that takes the connection but never
    // answers is given up on through the cancellable.
    std::shared_ptr<GCancellable> cancel(g_cancellable_new(), g_object_unref);
    base::Timer t =
        base::AfterFunc(std::chrono::milliseconds(kLookMs), [cancel] { g_cancellable_cancel(cancel.get()); });
    GError* err = nullptr;
    bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel.get(), &err);
    t.Stop();
    if (bus == nullptr) {
      if (err != nullptr) g_error_free(err);
      return false;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    closed = g_signal_connect(bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer p) {
                                if (auto c = static_cast<std::weak_ptr<core>*>(p)->lock()) c->lost();
                              }),
                              &self);
    subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", kName);
    subscribe(nullptr, kIface, "ActionInvoked", kPath, nullptr);
    subscribe(nullptr, kIface, "NotificationClosed", kPath, nullptr);
    look();
    return true;
  }

  void subscribe(const char* sender, const char* iface, const char* member, const char* path, const char* arg0) {
    auto* data = new std::weak_ptr<core>(self);
    subscriptions.push_back(g_dbus_connection_signal_subscribe(
        bus, sender, iface, member, path, arg0, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar* from, const gchar*, const gchar*, const gchar* signal, GVariant* params,
           gpointer p) {
          if (auto c = static_cast<std::weak_ptr<core>*>(p)->lock()) c->signalled(from, signal, params);
        },
        data, [](gpointer p) { delete static_cast<std::weak_ptr<core>*>(p); }));
  }

  // The bus went away: everything shown there is out of reach; the next use connects again.
  void lost() {
    disconnect();
    retryAt.reset();
    activatable = false;
    setOwner("");
  }

  // The first look, bounded: who owns the name, and whether the bus would start a service
  // for it. Later the bus's owner changes keep this current.
  void look() {
    GError* err = nullptr;
    GVariant* who = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kName),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kLookMs, nullptr, &err);
    if (err != nullptr) g_clear_error(&err);
    if (who != nullptr) {
      const gchar* name = nullptr;
      g_variant_get(who, "(&s)", &name);
      setOwner(name);
      g_variant_unref(who);
    }
    GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kLookMs, nullptr, &err);
    if (err != nullptr) g_clear_error(&err);
    if (names != nullptr) {
      activatable = hasString(names, kName);
      g_variant_unref(names);
    }
  }

  // Whether a "(as)" answer lists s.
  static bool hasString(GVariant* list, std::string_view s) {
    bool found = false;
    GVariantIter* it = nullptr;
    g_variant_get(list, "(as)", &it);
    const gchar* v = nullptr;
    while (g_variant_iter_loop(it, "&s", &v)) found = found || s == v;
    g_variant_iter_free(it);
    return found;
  }

  // Another service (or none) owns the name: it is asked anew what it reads, and the
  // numbers of the one before mean nothing to it.
  void setOwner(const std::string& name) {
    if (name == owner) return;
    const bool replaced = !owner.empty();
    owner = name;
    answered = false;
    if (!replaced) return;
    ++gen;
    byServer.clear();
    for (auto it = byID.begin(); it != byID.end();) {
      it->second.server = 0;
      it = it->second.inFlight ? std::next(it) : byID.erase(it);
    }
  }

  bool supported() { return connect() && (!owner.empty() || activatable); }

  // Asks the service who it is and what it reads; the notifications shown meanwhile wait for
  // the answer and then go out in their order, whatever the answer was. The call may start
  // the service.
  void ask() {
    asking = true;
    struct call {
      std::weak_ptr<core> c;
      uint64_t gen;
    };
    g_dbus_connection_call(
        bus, kName, kPath, kIface, "GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NONE,
        kCallMs, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer p) {
          std::unique_ptr<call> k(static_cast<call*>(p));
          GVariant* info = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
          if (info != nullptr) g_variant_unref(info);
          auto c = k->c.lock();
          if (!c || c->bus == nullptr) return;
          g_dbus_connection_call(
              c->bus, kName, kPath, kIface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
              kCallMs, nullptr,
              [](GObject* src, GAsyncResult* res, gpointer p) {
                std::unique_ptr<call> k(static_cast<call*>(p));
                GVariant* caps = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
                if (auto c = k->c.lock()) c->answer(caps, k->gen);
                if (caps != nullptr) g_variant_unref(caps);
              },
              k.release());
        },
        new call{self, gen});
  }

  // The service's capabilities (none: it did not say) for the service of generation when.
  void answer(GVariant* caps, uint64_t when) {
    asking = false;
    if (when == gen && bus != nullptr) {
      answered = true;
      // Not knowing, escape: a pane's text must never become markup.
      markup = caps == nullptr || hasString(caps, "body-markup");
    }
    std::vector<waiting> out = std::move(queued);
    queued.clear();
    if (answered) {
      for (auto& w : out) add(w.n, std::move(w.done));
      return;
    }
    // The service was replaced meanwhile: ask the one there now, if any.
    if (!out.empty() && supported()) {
      queued = std::move(out);
      ask();
      return;
    }
    for (auto& w : out) finish(std::move(w.done), platform::ErrUnsupported());
  }

  void signalled(const gchar* from, const gchar* signal, GVariant* params) {
    std::string_view s = signal != nullptr ? signal : "";
    if (s == "NameOwnerChanged") {
      if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sss)"))) return;
      const gchar *name = nullptr, *old = nullptr, *now = nullptr;
      g_variant_get(params, "(&s&s&s)", &name, &old, &now);
      if (std::string_view(name) == kName) setOwner(now);
      return;
    }
    // Only the service we talk to speaks for our notifications.
    if (from == nullptr || owner.empty() || owner != from) return;
    if (s == "ActionInvoked" && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* key = nullptr;
      g_variant_get(params, "(u&s)", &id, &key);
      auto it = byServer.find(id);
      if (it == byServer.end() || std::string_view(key) != "default") return;
      std::string fw = it->second;
      if (clicked) clicked(fw);
    } else if (s == "NotificationClosed" && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0, reason = 0;
      g_variant_get(params, "(uu)", &id, &reason);
      auto it = byServer.find(id);
      if (it == byServer.end()) return;
      auto e = byID.find(it->second);
      byServer.erase(it);
      if (e == byID.end()) return;
      e->second.server = 0;
      if (!e->second.inFlight && !e->second.next) byID.erase(e);
    }
  }

  void finish(done_fn done, std::optional<base::Error> err) {
    if (!done) return;
    post([done = std::move(done), err = std::move(err)] { done(err); });
  }

  void show(const platform::Notification& n, done_fn done) {
    if (!supported()) {
      finish(std::move(done), platform::ErrUnsupported());
      return;
    }
    if (!answered) {
      queued.push_back(waiting{n, std::move(done)});
      if (!asking) ask();
      return;
    }
    add(n, std::move(done));
  }

  void add(const platform::Notification& n, done_fn done) {
    entry& e = byID[n.ID];
    e.removed = false;
    if (e.inFlight) {
      // Only the newest waits; the one it replaces before it was ever sent is done.
      if (e.next) finish(std::move(e.next->done), std::nullopt);
      e.next = waiting{n, std::move(done)};
      return;
    }
    send(n, std::move(done), e);
  }

  void send(const platform::Notification& n, done_fn done, entry& e) {
    e.inFlight = true;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", app.c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (n.Silent) g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    if (n.Sender && !n.Sender->ID.empty() && !n.Sender->Avatar.empty()) {
      if (GVariant* img = imageData(n.Sender->Avatar)) g_variant_builder_add(&hints, "{sv}", "image-data", img);
    }
    std::string summary = notificationSummary(n), body = notificationBody(n, markup);
    GVariant* params = g_variant_new("(susssasa{sv}i)", app.c_str(), e.server, "", summary.c_str(), body.c_str(),
                                     &actions, &hints, -1);
    struct call {
      std::weak_ptr<core> c;
      std::string id;
      done_fn done;
      uint64_t gen;
    };
    g_dbus_connection_call(
        bus, kName, kPath, kIface, "Notify", params, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallMs, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer p) {
          std::unique_ptr<call> k(static_cast<call*>(p));
          GError* err = nullptr;
          GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
          guint32 server = 0;
          std::optional<base::Error> failed;
          if (r != nullptr) {
            g_variant_get(r, "(u)", &server);
            g_variant_unref(r);
          } else {
            failed = base::Error("vexa: the notification service refused the notification: " +
                                 errorText(err, "no answer"));
          }
          if (auto c = k->c.lock()) c->notified(k->id, failed ? std::nullopt : std::optional<uint32_t>(server), k->gen);
          if (k->done) k->done(failed);
        },
        new call{self, n.ID, std::move(done), gen});
  }

  // The service answered the Notify call of id with its number (none: it failed).
  void notified(const std::string& id, std::optional<uint32_t> server, uint64_t when) {
    auto it = byID.find(id);
    if (it == byID.end()) return;
    entry& e = it->second;
    e.inFlight = false;
    if (server && when == gen) {
      if (e.server != 0 && e.server != *server) byServer.erase(e.server);
      e.server = *server;
      byServer[*server] = id;
      if (e.removed) close(*server);
    }
    if (e.removed) {
      if (e.server != 0) byServer.erase(e.server);
      byID.erase(it);
      return;
    }
    if (e.next) {
      waiting w = std::move(*e.next);
      e.next.reset();
      if (bus != nullptr && answered) {
        send(w.n, std::move(w.done), e);
        return;
      }
      finish(std::move(w.done), platform::ErrUnsupported());
    }
    if (e.server == 0) byID.erase(it);
  }

  void close(uint32_t server) {
    if (bus == nullptr || owner.empty()) return;
    g_dbus_connection_call(bus, owner.c_str(), kPath, kIface, "CloseNotification", g_variant_new("(u)", server),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallMs, nullptr, nullptr, nullptr);
  }

  // Completes the waiting notifications of the id (every one when id is none) unsent.
  void dropQueued(const std::optional<std::string>& id) {
    std::vector<waiting> gone;
    std::erase_if(queued, [&](waiting& w) {
      if (id && w.n.ID != *id) return false;
      gone.push_back(std::move(w));
      return true;
    });
    for (auto& w : gone) finish(std::move(w.done), std::nullopt);
  }

  void remove(const std::string& id) {
    dropQueued(id);
    auto it = byID.find(id);
    if (it == byID.end()) return;
    entry& e = it->second;
    if (e.next) {
      finish(std::move(e.next->done), std::nullopt);
      e.next.reset();
    }
    if (e.inFlight) {
      e.removed = true;
      return;
    }
    if (e.server != 0) {
      close(e.server);
      byServer.erase(e.server);
    }
    byID.erase(it);
  }
};

notifier::notifier(std::string appName, std::function<void(const std::string&)> clicked,
                   std::function<void(std::function<void()>)> post, std::string address)
    : core_(std::make_shared<core>()) {
  core_->app = std::move(appName);
  core_->clicked = std::move(clicked);
  core_->post = std::move(post);
  core_->address = std::move(address);
  core_->self = core_;
}

notifier::~notifier() = default;

bool notifier::supported() { return core_->supported(); }

void notifier::show(const platform::Notification& n, done_fn done) { core_->show(n, std::move(done)); }

void notifier::remove(const std::string& id) { core_->remove(id); }

void notifier::removeAll() {
  core_->dropQueued(std::nullopt);
  std::vector<std::string> ids;
  for (const auto& [id, e] : core_->byID) ids.push_back(id);
  for (const auto& id : ids) core_->remove(id);
}

}  // namespace vexa::gtkb
