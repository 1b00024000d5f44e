/*
 * Construction starts a thread that connects, exports the object, asks for the bus name and then
 * runs a main loop, and it returns only once that setup has ended. From then on bus calls are
 * dispatched one at a time on that thread, while a test reads copies of the recorded calls or
 * makes signals go out from its own thread. A mutex guards what both sides touch: the recorded
 * calls, the closed ids, the set of live notifications and the flag for the server information.
 * Destruction stops the loop, and the thread then fails whatever calls are still held before it
 * closes its connection.
 */
#pragma once

// A notification service for the notification tests and the benchmark: it owns
// org.freedesktop.Notifications on a given bus from a thread and main context of its own,
// records what it is asked, answers (or holds its answers), and emits the service's signals.

#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vexa::gtkb::testing {

// GDBus checks incoming arguments against this description before it calls the handler, so the
// format strings in method() have to change together with the signatures here.
inline constexpr const char* kNotificationsXML =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "</interface></node>";

// The notifier's first look blocks the caller's thread: the service answers from its own.
class fakeService {
 public:
  struct call {
    std::string app;
    uint32_t replaces = 0;
    std::string icon, summary, body;
    std::vector<std::string> actions;
    bool silent = false;
    int imageWidth = 0;  // of the picture hint; 0: none
    int32_t timeout = 0;
    // The id the Notify call was answered with, which later closings and signals refer to.
    uint32_t answer = 0;
  };

  // A stalled service takes calls and never answers them; a holding one keeps its server
  // information back until release.
  enum class mode { answering, stalled, holding };
  fakeService(const std::string& address, std::vector<std::string> caps, bool stalled = false)
      : fakeService(address, std::move(caps), stalled ? mode::stalled : mode::answering) {}
  fakeService(const std::string& address, std::vector<std::string> caps, mode m)
      : caps_(std::move(caps)), stalled_(m == mode::stalled), holding_(m == mode::holding) {
    ctx_ = g_main_context_new();
    loop_ = g_main_loop_new(ctx_, FALSE);
    // Started in the constructor's body, when all members are initialized, including the mutex and
    // condition variable declared after the thread.
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(mu_);
    // What run() wrote before setting started_ under the mutex, such as conn_ and owns_, can be
    // read without the lock after this wait.
    cv_.wait(lock, [&] { return started_; });
  }
  ~fakeService() {
    g_main_loop_quit(loop_);
    // The thread uses the loop and the context until it ends, so both are unreferenced only after
    // the join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(ctx_);
  }
  bool owns() const { return owns_; }
  // Whether the server information was asked for.
  bool asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }
  // Answers the held server information, on the service's thread.
  void release() {
    g_main_context_invoke(
        ctx_,
        [](gpointer p) -> gboolean {
          auto* f = static_cast<fakeService*>(p);
          // Cleared on the service's thread, where method() reads it, so neither holding_ nor
          // held_ needs the mutex; later requests are answered at once.
          f->holding_ = false;
          for (auto* inv : f->held_) g_dbus_method_invocation_return_value(inv, serverInformation());
          // Returning a value consumes the invocation, so the list must be emptied or run() would
          // answer the same ones again at the end.
          f->held_.clear();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  static GVariant* serverInformation() { return g_variant_new("(ssss)", "fake", "nuvi", "1", "1.2"); }

  std::vector<call> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  std::vector<uint32_t> closed() {
    std::lock_guard lock(mu_);
    return closed_;
  }
  // The person clicks the notification (or one of its buttons): the action, then its closing,
  // as servers do for notifications that are not resident.
  void invoke(uint32_t id, const std::string& key) {
    emit("ActionInvoked", g_variant_new("(us)", id, key.c_str()));
    {
      std::lock_guard lock(mu_);
      // An id that is no longer live gets the action signal but no closing. The lock ends with
      // this block, before the second signal is emitted.
      if (live_.erase(id) == 0) return;
    }
    emit("NotificationClosed", g_variant_new("(uu)", id, 2u));
  }
  // Takes over the floating reference of params, so callers pass a fresh g_variant_new and don't
  // unref it.
  void emit(const char* signal, GVariant* params) {
    g_dbus_connection_emit_signal(conn_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  signal, params, nullptr);
  }

 private:
  void run(const std::string& address) {
    // GDBus dispatches an object's method calls on the context that is the thread's default at
    // registration, so this must come before the object is registered.
    g_main_context_push_thread_default(ctx_);
    // A connection of its own rather than the process's shared one, so that it can be closed at
    // the end without affecting other users of the bus.
    conn_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kNotificationsXML, nullptr);
    static const GDBusInterfaceVTable vtable = {&fakeService::method, nullptr, nullptr, {}};
    guint reg = 0;
    if (conn_ != nullptr) {
      // The object is exported before the name is requested, so a client that sees the name owned
      // also finds the object.
      reg = g_dbus_connection_register_object(conn_, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                              this, nullptr, nullptr);
      GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (r != nullptr) {
        guint32 got = 0;
        g_variant_get(r, "(u)", &got);
        owns_ = got == 1;
        g_variant_unref(r);
      }
    }
    {
      std::lock_guard lock(mu_);
      // Set even when the connection or the name request failed, since the constructor would
      // otherwise wait forever; tests learn the outcome from owns().
      started_ = true;
    }
    cv_.notify_all();
    g_main_loop_run(loop_);
    for (auto* inv : held_) g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.Failed", "gone");
    if (conn_ != nullptr) {
      if (reg != 0) g_dbus_connection_unregister_object(conn_, reg);
      g_dbus_connection_close_sync(conn_, nullptr, nullptr);
      g_object_unref(conn_);
    }
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(ctx_);
  }

  static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* params,
                     GDBusMethodInvocation* inv, gpointer p) {
    auto* f = static_cast<fakeService*>(p);
    std::string_view m = name;
    if (m == "GetServerInformation") {
      std::lock_guard lock(f->mu_);
      f->asked_ = true;
    }
    // A stalled service stops every method here, so its Notify and CloseNotification calls are not
    // recorded, though asked() still turns true.
    if (f->stalled_ || (f->holding_ && m == "GetServerInformation")) {
      f->held_.push_back(inv);
    } else if (m == "GetCapabilities") {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
      for (const auto& c : f->caps_) g_variant_builder_add(&b, "s", c.c_str());
      g_dbus_method_invocation_return_value(inv, g_variant_new("(as)", &b));
    } else if (m == "GetServerInformation") {
      g_dbus_method_invocation_return_value(inv, serverInformation());
    } else if (m == "Notify") {
      call c;
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      GVariantIter* actions = nullptr;
      GVariant* hints = nullptr;
      // The & strings point into params and are copied below; the iterator and the hints are owned
      // here and must be released.
      g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &c.replaces, &icon, &summary, &body, &actions, &hints,
                    &c.timeout);
      c.app = app;
      c.icon = icon;
      c.summary = summary;
      c.body = body;
      const gchar* a = nullptr;
      while (g_variant_iter_loop(actions, "&s", &a)) c.actions.emplace_back(a);
      g_variant_iter_free(actions);
      gboolean silent = FALSE;
      c.silent = g_variant_lookup(hints, "suppress-sound", "b", &silent) && silent;
      // A missing hint or one of another type gives null, and imageWidth stays 0.
      GVariant* img = g_variant_lookup_value(hints, "image-data", G_VARIANT_TYPE("(iiibiiay)"));
      if (img != nullptr) {
        g_variant_get_child(img, 0, "i", &c.imageWidth);
        g_variant_unref(img);
      }
      g_variant_unref(hints);
      {
        std::lock_guard lock(f->mu_);
        // A live id is reused, otherwise a new one is given: a first Notify gets 1, one replacing
        // 1 gets 1 again, and after 1 is closed another replacing 1 gets 2.
        c.answer = c.replaces != 0 && f->live_.contains(c.replaces) ? c.replaces : f->next_++;
        f->live_.insert(c.answer);
        // Recorded before the reply is sent, so a client that has its id can already find the call
        // in calls().
        f->calls_.push_back(c);
      }
      g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", c.answer));
    } else if (m == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(params, "(u)", &id);
      bool was = false;
      {
        std::lock_guard lock(f->mu_);
        f->closed_.push_back(id);
        was = f->live_.erase(id) > 0;
      }
      g_dbus_method_invocation_return_value(inv, nullptr);
      // Emitted after the reply and outside the lock; closing an unknown id is recorded and
      // answered but causes no signal.
      if (was) f->emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
    } else {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod", "no such method");
    }
  }

  std::vector<std::string> caps_;
  bool stalled_ = false, holding_ = false;  // holding_: fake thread only
  std::vector<GDBusMethodInvocation*> held_;  // fake thread only
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* conn_ = nullptr;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false, owns_ = false, asked_ = false;
  std::vector<call> calls_;
  std::vector<uint32_t> closed_;
  std::set<uint32_t> live_;
  uint32_t next_ = 1;
};

}  // namespace vexa::gtkb::testing
