// Power and network state from the system's services, faked with python3-dbusmock on a bus of
// the test's own that stands in for the system bus (NetworkManager, logind, UPower), on a
// display of its own for the idle time and the screen saver.

#include "vexa/internal/linux/power.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/linux/xserver_test.h"


namespace vexa::gtkb {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPython = "/usr/bin/python3";
// The login session the scenario runs in (XDG_SESSION_ID c1) and another user's.
constexpr const char* kOurs = "/org/freedesktop/login1/session/c1";
constexpr const char* kTheirs = "/org/freedesktop/login1/session/c2";

bool haveDbusmock() {
  base::ProcessSpec spec;
  spec.argv = {kPython, "-c", "import dbusmock"};
  auto r = base::RunProcess(spec);
  return r && r->exit_code == 0;
}

TEST(Desktop, PowerAndNetworkFromTheSystemServices) {
  if (!base::LookPath(kPython) || !haveDbusmock()) {
    if (base::testutil::InCI()) FAIL() << "python3-dbusmock is not installed";
    GTEST_SKIP() << "python3-dbusmock is not installed";
  }
  testing::xServer x;
  if (!x.start(false)) {
    if (base::testutil::InCI()) FAIL() << "no test display: " << x.why;
    GTEST_SKIP() << "no test display (" << x.why << ")";
  }
  base::testutil::TempDir dir("vexa-system-bus");
  testing::sessionBus system;
  ASSERT_TRUE(system.start(dir.path(), x.env()));
  auto env = x.env();
  env.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + system.address());
  env.push_back("GIO_USE_NETWORK_MONITOR=networkmanager");
  env.push_back("XDG_SESSION_ID=c1");
  base::testutil::ChildOptions o;
  o.env = base::testutil::EnvWith(env);
  base::testutil::Child nm, logind, upower;
  ASSERT_TRUE(nm.Start({kPython, "-m", "dbusmock", "--system", "--template", "networkmanager"}, o));
  ASSERT_TRUE(logind.Start({kPython, "-m", "dbusmock", "--system", "--template", "logind"}, o));
  ASSERT_TRUE(upower.Start({kPython, "-m", "dbusmock", "--system", "--template", "upower", "-p", "{\"OnBattery\": true}"}, o));
  EXPECT_EQ(base::testutil::RunSelf("DesktopScenario.DISABLED_PowerAndNetwork", env), 0);
}

// A call on the system bus; its answer (none when it failed, with the failure added).
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* iface, const char* method,
               GVariant* params, const char* type = nullptr) {
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(bus, name, path, iface, method, params,
                                            type != nullptr ? G_VARIANT_TYPE(type) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                            60000, nullptr, &err);
  if (err != nullptr) {
    ADD_FAILURE() << method << ": " << err->message;
    g_error_free(err);
  }
  return r;
}
void mock(GDBusConnection* bus, const char* name, const char* path, const char* method, GVariant* params) {
  if (GVariant* r = call(bus, name, path, "org.freedesktop.DBus.Mock", method, params)) g_variant_unref(r);
}

TEST(DesktopScenario, DISABLED_PowerAndNetwork) {
  GDBusConnection* sys = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(sys, nullptr);
  auto owned = [&](const char* name) {
    GVariant* r = g_dbus_connection_call_sync(sys, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                              G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean has = FALSE;
    if (r != nullptr) {
      g_variant_get(r, "(b)", &has);
      g_variant_unref(r);
    }
    return has != FALSE;
  };
  ASSERT_TRUE(base::testutil::Eventually(
      [&] {
        return owned("org.freedesktop.NetworkManager") && owned("org.freedesktop.login1") &&
               owned("org.freedesktop.UPower");
      },
      60s));
  constexpr const char* kNM = "org.freedesktop.NetworkManager";
  constexpr const char* kNMPath = "/org/freedesktop/NetworkManager";
  mock(sys, kNM, kNMPath, "AddProperty", g_variant_new("(ssv)", kNM, "Metered", g_variant_new_uint32(2)));
  auto metered = [&](bool on) {
    // NetworkManager's metered values: 1 yes, 2 no.
    mock(sys, kNM, kNMPath, "SetProperty", g_variant_new("(sssv)", kNMPath, kNM, "Metered", g_variant_new_uint32(on ? 1 : 2)));
  };

  testing::serviceDesk d;
  ASSERT_TRUE(d.b);
  Backend& b = *d.b;
  base::testutil::TempDir scratch("vexa-power");

  // Network: the state at start, silently; a change before Watch is heard but not raised.
  auto st = b.Network().Status();
  EXPECT_TRUE(st.Online);
  EXPECT_FALSE(st.Metered);
  metered(true);
  EXPECT_TRUE(d.settle([&] { return b.Network().Status().Metered; }, 60s));
  metered(false);
  EXPECT_TRUE(d.settle([&] { return !b.Network().Status().Metered; }, 60s));
  EXPECT_TRUE(d.app.network.empty());
  b.Network().Watch();
  metered(true);
  ASSERT_TRUE(d.settle([&] { return !d.app.network.empty(); }, 60s));
  EXPECT_TRUE(d.app.network[0].Online);
  EXPECT_TRUE(d.app.network[0].Metered);

  // Power events: none before Watch, then each once. The test hears logind's signals too, after
  // the backend, so that it knows when one has been handled.
  int heard = 0;
  guint sub = g_dbus_connection_signal_subscribe(
      sys, "org.freedesktop.login1", nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer p) {
        ++*static_cast<int*>(p);
      },
      &heard, nullptr);
  // Our session and another user's.
  mock(sys, "org.freedesktop.login1", "/org/freedesktop/login1", "AddSession",
       g_variant_new("(ssusb)", "c1", "seat0", 1000, "us", TRUE));
  mock(sys, "org.freedesktop.login1", "/org/freedesktop/login1", "AddSession",
       g_variant_new("(ssusb)", "c2", "seat0", 1001, "them", FALSE));
  // Emits the signal from logind (from a session's object for the session's signals), with a
  // flag when given one.
  auto emit = [&](const char* iface, const char* signal, std::optional<bool> flag = std::nullopt,
                  const char* session = kOurs) {
    const int before = heard;
    GVariant* arg = flag ? g_variant_new_variant(g_variant_new_boolean(*flag)) : nullptr;
    bool manager = std::string_view(iface) == "org.freedesktop.login1.Manager";
    mock(sys, "org.freedesktop.login1", manager ? "/org/freedesktop/login1" : session, "EmitSignal",
         g_variant_new("(sss@av)", iface, signal, flag ? "b" : "", g_variant_new_array(G_VARIANT_TYPE_VARIANT, &arg, flag ? 1 : 0)));
    EXPECT_TRUE(d.settle([&] { return heard > before; }, 60s)) << signal;
  };
  auto events = [&] {
    std::vector<std::string> out;
    for (const auto& l : d.app.log) {
      if (l.starts_with("PowerEvent ")) out.push_back(l.substr(11));
    }
    return out;
  };
  constexpr const char* kManager = "org.freedesktop.login1.Manager";
  constexpr const char* kSession = "org.freedesktop.login1.Session";
  emit(kManager, "PrepareForSleep", true);
  emit(kSession, "Lock");
  EXPECT_TRUE(events().empty());
  b.Power().Watch();
  // The backend has asked logind for our session (its answer comes before what logind sends
  // later).
  ASSERT_TRUE(d.settle(
      [&] {
        GVariant* r = call(sys, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock",
                           "GetMethodCalls", g_variant_new("(s)", "GetSession"), "(a(tav))");
        if (r == nullptr) return false;
        GVariantIter* it = nullptr;
        g_variant_get(r, "(a(tav))", &it);
        bool asked = g_variant_iter_n_children(it) > 0;
        g_variant_iter_free(it);
        g_variant_unref(r);
        return asked;
      },
      60s));
  emit(kManager, "PrepareForSleep", true);
  emit(kManager, "PrepareForSleep", false);
  // Another session locking is not ours.
  emit(kSession, "Lock", std::nullopt, kTheirs);
  emit(kSession, "Unlock", std::nullopt, kTheirs);
  emit(kSession, "Lock");
  emit(kSession, "Unlock");
  EXPECT_EQ(events(), (std::vector<std::string>{"suspend", "resume", "lock-screen", "unlock-screen"}));
  g_dbus_connection_signal_unsubscribe(sys, sub);

  // Keeping awake: logind's inhibitor, held until the release; the display as well through
  // the X server's screen saver when the desktop has none.
  auto inhibitors = [&] {
    std::vector<std::string> out;
    GVariant* r = call(sys, "org.freedesktop.login1", "/org/freedesktop/login1", kManager, "ListInhibitors", nullptr,
                       "(a(ssssuu))");
    if (r == nullptr) return out;
    GVariantIter* it = nullptr;
    g_variant_get(r, "(a(ssssuu))", &it);
    const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    guint32 uid = 0, pid = 0;
    while (g_variant_iter_loop(it, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid)) {
      out.push_back(std::string(what) + "|" + who + "|" + why + "|" + mode);
    }
    g_variant_iter_free(it);
    g_variant_unref(r);
    return out;
  };
  auto release = b.Power().KeepAwake(false, "building");
  EXPECT_TRUE(d.settle([&] { return inhibitors().size() == 1; }, 60s));
  EXPECT_EQ(inhibitors(), std::vector<std::string>{"sleep:idle|test|building|block"});
  d.idle(100ms);
  EXPECT_EQ(inhibitors().size(), 1u) << "held until released";
  release();
  EXPECT_TRUE(d.settle([&] { return inhibitors().empty(); }, 60s));
  release();

  // With the display: without a screen saver on the session bus the X server's is suspended
  // (the inhibitor still comes and goes); with one, it is asked and told again.
  auto noSaver = b.Power().KeepAwake(true, "presenting");
  EXPECT_TRUE(d.settle([&] { return inhibitors().size() == 1; }, 60s));
  noSaver();
  EXPECT_TRUE(d.settle([&] { return inhibitors().empty(); }, 60s));
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(session, nullptr);
  constexpr const char* kSaver = "org.freedesktop.ScreenSaver";
  constexpr const char* kSaverPath = "/org/freedesktop/ScreenSaver";
  base::testutil::Child saver;
  ASSERT_TRUE(saver.Start({kPython, "-m", "dbusmock", "--session", kSaver, kSaverPath, kSaver}));
  ASSERT_TRUE(base::testutil::Eventually(
      [&] {
        GVariant* r = g_dbus_connection_call_sync(session, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kSaver),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        gboolean has = FALSE;
        if (r != nullptr) {
          g_variant_get(r, "(b)", &has);
          g_variant_unref(r);
        }
        return has != FALSE;
      },
      60s));
  mock(session, kSaver, kSaverPath, "AddMethod", g_variant_new("(sssss)", kSaver, "Inhibit", "ss", "u", "ret = 7"));
  mock(session, kSaver, kSaverPath, "AddMethod", g_variant_new("(sssss)", kSaver, "UnInhibit", "u", "", ""));
  auto saverCalls = [&] {
    std::vector<std::string> out;
    GVariant* r = call(session, kSaver, kSaverPath, "org.freedesktop.DBus.Mock", "GetCalls", nullptr, "(a(tsav))");
    if (r == nullptr) return out;
    GVariantIter* it = nullptr;
    g_variant_get(r, "(a(tsav))", &it);
    guint64 when = 0;
    const gchar* method = nullptr;
    GVariantIter* args = nullptr;
    while (g_variant_iter_loop(it, "(t&sav)", &when, &method, &args)) {
      std::string line = method;
      GVariant* a = nullptr;
      while (g_variant_iter_loop(args, "v", &a)) {
        gchar* text = g_variant_print(a, FALSE);
        line += std::string(" ") + text;
        g_free(text);
      }
      out.push_back(line);
    }
    g_variant_iter_free(it);
    g_variant_unref(r);
    return out;
  };
  auto display = b.Power().KeepAwake(true, "presenting");
  EXPECT_TRUE(d.settle([&] { return inhibitors().size() == 1 && saverCalls().size() == 1; }, 60s));
  EXPECT_EQ(saverCalls(), std::vector<std::string>{"Inhibit 'test' 'presenting'"});
  display();
  EXPECT_TRUE(d.settle([&] { return inhibitors().empty() && saverCalls().size() == 2; }, 60s));
  EXPECT_EQ(saverCalls().back(), "UnInhibit 7");
  g_object_unref(session);

  // On battery as UPower says, and as it changes.
  EXPECT_TRUE(d.settle([&] { return b.Power().OnBattery(); }, 60s));
  if (GVariant* r = call(sys, "org.freedesktop.UPower", "/org/freedesktop/UPower", "org.freedesktop.DBus.Properties",
                         "Set", g_variant_new("(ssv)", "org.freedesktop.UPower", "OnBattery", g_variant_new_boolean(FALSE)))) {
    g_variant_unref(r);
  }
  EXPECT_TRUE(d.settle([&] { return !b.Power().OnBattery(); }, 60s));

  // Idle time grows while nobody types, and starts again at a key.
  const auto start = b.Power().IdleTime();
  EXPECT_TRUE(d.settle([&] { return b.Power().IdleTime() >= start + 1s; }, 60s));
  const auto idle = b.Power().IdleTime();
  EXPECT_EQ(testing::pumpRun(d, scratch.path(), {"xdotool", "key", "shift"}).code, 0);
  EXPECT_LT(b.Power().IdleTime(), idle);
  g_object_unref(sys);
}

}  // namespace
}  // namespace vexa::gtkb
