// The desktop services of the Linux backend next to the bare libraries in the same run: 1,000
// notifications shown and answered by a notification service on a private bus, against the
// same Notify calls made with GDBus alone; and 1,000 secrets stored and read back in
// gnome-keyring-daemon, against the same calls made with libsecret alone. Goal: at most 1.2x.

#include <libsecret/secret.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "vexa/internal/linux/notify.h"
#include "vexa/internal/linux/notifysvc_test.h"
#include "vexa/internal/linux/secrets.h"
#include "vexa/internal/linux/xserver_test.h"

namespace {

using namespace vexa;
using Clock = std::chrono::steady_clock;

// Measures two wrappers, notifier and secretStore, by sending equal work through each and through
// the plain library, then reporting the ratio of total times. Both benchmarks share one private
// bus, started on first use, and skip with an error if what they need did not come up.
// Notifications are asynchronous: a burst of calls is issued and the main context is turned until
// the callbacks have been counted. Secrets are synchronous and timed one store and lookup at a
// time.
constexpr int Count = 1000;
constexpr double Goal = 1.2;

// A private session bus for this process, with a home of its own; with keyring, the
// keyring daemon serves secrets on it.
struct bus {
  base::testutil::TempDir dir{"vexa-desksvc-bench"};
  gtkb::testing::sessionBus b;
  bool ok = false, keyring = false;
  // The order matters: the bus must run before its address is known, and the environment must be
  // set before the daemon starts and looks for that bus. If the bus fails, both flags stay false;
  // if only the daemon fails, ok is true and notifications can still be measured.
  bus() {
    auto env = base::testutil::HomeEnv(dir.path());
    if (!b.start(dir.path(), env)) return;
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + b.address());
    for (const auto& e : env) {
      // Only the first equals sign splits the entry, because a bus address holds more of them: in
      // NAME=unix:path=/x the value is unix:path=/x.
      auto eq = e.find('=');
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    ok = true;
    base::ProcessSpec spec;
    spec.argv = {"gnome-keyring-daemon", "--daemonize", "--unlock", "--components=secrets"};
    // With --unlock the daemon reads the password from standard input, so no prompt appears. With
    // --daemonize the started process exits while the daemon lives on, which is why its exit code
    // can be checked below.
    spec.stdin_data = "bench password";
    spec.stdout_mode = base::ProcessOutput::kDiscard;
    spec.stderr_mode = base::ProcessOutput::kDiscard;
    auto r = base::RunProcess(spec);
    keyring = r && r->exit_code == 0;
  }
};

bus& theBus() {
  static bus b;
  return b;
}

// Callbacks run on the calling thread, inside the iteration. Passing TRUE lets it sleep until a
// source is ready instead of spinning.
void turnUntil(const std::function<bool()>& ok) {
  auto until = Clock::now() + std::chrono::seconds(60);
  while (!ok() && Clock::now() < until) g_main_context_iteration(nullptr, TRUE);
}

double seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void BM_Notifications(benchmark::State& state) {
  bus& b = theBus();
  if (!b.ok) {
    state.SkipWithError("no session bus");
    return;
  }
  gtkb::testing::fakeService svc(b.b.address(), {"body", "body-markup", "actions"});
  std::vector<std::function<void()>> posted;
  // The list posted is captured by reference and declared before the notifier, so it outlives it.
  gtkb::notifier n("Nuvi", [](const std::string&) {}, [&](std::function<void()> fn) { posted.push_back(std::move(fn)); },
                   b.b.address());
  // The bare side gets its own connection, so the two sides do not queue behind each other. The
  // message bus flag makes GDBus send the Hello call that a bus demands before any other.
  GDBusConnection* bare = g_dbus_connection_new_for_address_sync(
      b.b.address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!n.supported() || bare == nullptr) {
    state.SkipWithError("the notification service did not come up");
    return;
  }
  // The first answer of the service is not what is measured.
  bool first = false;
  platform::Notification warm;
  warm.ID = "warm";
  warm.Title = "Warm";
  warm.Body = "up";
  n.show(warm, [&](std::optional<base::Error>) { first = true; });
  turnUntil([&] { return first; });

  double ours = 0, peer = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    int done = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < Count; ++i) {
      platform::Notification note;
      // The round is part of the ID, as in n2-17, so later rounds do not reuse an ID already
      // shown.
      note.ID = "n" + std::to_string(round) + "-" + std::to_string(i);
      note.Title = "Build finished";
      note.Body = "session " + std::to_string(i) + " <needs> you";
      // A failed notification is counted too, so an error does not keep the wait going.
      n.show(note, [&](std::optional<base::Error>) { ++done; });
    }
    turnUntil([&] { return done == Count; });
    ours += seconds(t0);

    int answered = 0;
    t0 = Clock::now();
    for (int i = 0; i < Count; ++i) {
      // g_variant_new consumes both builders, so they are not cleared here. The hints stay an
      // empty dictionary.
      GVariantBuilder actions, hints;
      g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&actions, "s", "default");
      g_variant_builder_add(&actions, "s", "Nuvi");
      g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
      // The service announces body-markup, so angle brackets must be escaped. This side sends text
      // that is already escaped, while the notifier is handed the raw form.
      std::string body = "session " + std::to_string(i) + " &lt;needs&gt; you";
      g_dbus_connection_call(
          bare, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
          "Notify",
          g_variant_new("(susssasa{sv}i)", "Nuvi", 0u, "", "Build finished", body.c_str(), &actions, &hints, -1),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
          [](GObject* src, GAsyncResult* res, gpointer p) {
            // The result is null on error; a reply is owned here and released. Either way the call
            // counts as answered.
            GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
            if (r != nullptr) g_variant_unref(r);
            ++*static_cast<int*>(p);
          },
          &answered);
    }
    turnUntil([&] { return answered == Count; });
    peer += seconds(t0);
    // The completions are posted to the caller's loop; running them is part of ours.
    t0 = Clock::now();
    for (auto& fn : posted) fn();
    posted.clear();
    ours += seconds(t0);
  }
  g_object_unref(bare);
  // Totals are in seconds: 1.5 s over 3 iterations shows as 500 ms per thousand notifications. The
  // ratio needs no such division, as both totals cover the same rounds.
  state.counters["ours_ms"] = ours / double(state.iterations()) * 1e3;
  state.counters["gdbus_ms"] = peer / double(state.iterations()) * 1e3;
  bench::ReportRatio(state, ours, peer, Goal);
}
BENCHMARK(BM_Notifications)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Secrets(benchmark::State& state) {
  bus& b = theBus();
  if (!b.keyring) {
    state.SkipWithError("no keyring daemon");
    return;
  }
  gtkb::secretStore s;
  // Both the service and account attributes identify an item, and without the flag that ignores it
  // the schema name must match as well.
  const SecretSchema* schema = secret_schema_new("org.freedesktop.Secret.Generic", SECRET_SCHEMA_NONE, "service",
                                                 SECRET_SCHEMA_ATTRIBUTE_STRING, "account",
                                                 SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  // Every store rewrites the whole keyring, which grows: the two sides take turns, pair by
  // pair, so that both write keyrings of the same size.
  double ours = 0, peer = 0;
  for (auto _ : state) {
    for (int i = 0; i < Count; ++i) {
      // The prefixes keep the sides apart, so neither replaces the other's items.
      const std::string mine = "ours-" + std::to_string(i);
      auto t0 = Clock::now();
      // The lookup runs only if the store succeeded; either failure ends the benchmark.
      if (!s.SetSecret("nuvi.bench", mine, "token " + mine) || !s.Secret("nuvi.bench", mine)) {
        state.SkipWithError("a secret did not round-trip");
        return;
      }
      ours += seconds(t0);
      const std::string account = "bare-" + std::to_string(i);
      const std::string text = "token " + account;
      t0 = Clock::now();
      SecretValue* v = secret_value_new(text.data(), static_cast<gssize>(text.size()), "application/octet-stream");
      secret_password_store_binary_sync(schema, SECRET_COLLECTION_DEFAULT, "nuvi.bench", v, nullptr, nullptr,
                                        "service", "nuvi.bench", "account", account.c_str(), nullptr);
      secret_value_unref(v);
      SecretValue* got = secret_password_lookup_binary_sync(schema, nullptr, nullptr, "service", "nuvi.bench", "account",
                                                            account.c_str(), nullptr);
      // A lookup that finds nothing returns null, which must not be released.
      if (got != nullptr) secret_value_unref(got);
      peer += seconds(t0);
    }
  }
  state.counters["ours_ms"] = ours / double(state.iterations()) * 1e3;
  state.counters["libsecret_ms"] = peer / double(state.iterations()) * 1e3;
  bench::ReportRatio(state, ours, peer, Goal);
}
// One iteration already holds a thousand pairs. A second would use the same account names again
// and replace bare items instead of adding to the keyring.
BENCHMARK(BM_Secrets)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
