#include "vexa/internal/linux/notify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/linux/notifysvc_test.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {
namespace {

using namespace std::chrono_literals;

using testing::fakeService;

// A notifier on the test's thread, turning its main context while it waits.
struct harness {
  std::vector<std::string> clicks;
  std::deque<std::function<void()>> posted;
  std::unique_ptr<notifier> n;

  explicit harness(const std::string& address)
      : n(std::make_unique<notifier>(
            "Nuvi", [this](const std::string& id) { clicks.push_back(id); },
            [this](std::function<void()> fn) { posted.push_back(std::move(fn)); }, address)) {}

  void turn() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    while (!posted.empty()) {
      auto fn = std::move(posted.front());
      posted.pop_front();
      fn();
    }
  }
  bool until(const std::function<bool()>& ok) {
    return base::testutil::Eventually(
        [&] {
          turn();
          return ok();
        },
        60s);
  }
  // Shows n and waits for its outcome: empty when it was shown.
  std::optional<std::string> show(const platform::Notification& note) {
    bool done = false;
    std::optional<std::string> out;
    n->show(note, [&](std::optional<base::Error> err) {
      done = true;
      if (err) out = err->Message();
    });
    EXPECT_TRUE(until([&] { return done; })) << note.ID;
    return out;
  }
};

// A bus of the test's own.
struct privateBus {
  base::testutil::TempDir dir{"vexa-bus"};
  testing::sessionBus bus;
  bool up = false;
  privateBus() {
    if (!base::LookPath("dbus-daemon")) {
      if (base::testutil::InCI()) ADD_FAILURE() << "dbus-daemon is not installed";
      return;
    }
    up = bus.start(dir.path(), base::testutil::HomeEnv(dir.path()));
    EXPECT_TRUE(up) << "no session bus could be started";
  }
};

#define NEED_BUS(b)                                                            \
  if (!(b).up) {                                                               \
    if (base::testutil::InCI()) FAIL() << "no session bus (dbus-daemon)";      \
    GTEST_SKIP() << "no session bus; install dbus-daemon to run this test";    \
  }

platform::Notification note(std::string id, std::string title, std::string body = "") {
  platform::Notification n;
  n.ID = std::move(id);
  n.Title = std::move(title);
  n.Body = std::move(body);
  return n;
}

TEST(Notifications, ShowReplaceClickAndRemove) {
  privateBus b;
  NEED_BUS(b);
  fakeService svc(b.bus.address(), {"body", "body-markup", "actions"});
  ASSERT_TRUE(svc.owns());
  harness h(b.bus.address());
  EXPECT_TRUE(h.n->supported());

  auto a = note("session/a", "Needs you", "a <b> & c");
  a.Subtitle = "build";
  a.Silent = true;
  EXPECT_EQ(h.show(a), std::nullopt);
  auto calls = svc.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].app, "Nuvi");
  EXPECT_EQ(calls[0].replaces, 0u);
  EXPECT_EQ(calls[0].summary, "Needs you");
  EXPECT_EQ(calls[0].body, "build\na &lt;b&gt; &amp; c");
  EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", "Nuvi"}));
  EXPECT_TRUE(calls[0].silent);
  EXPECT_EQ(calls[0].timeout, -1);
  const uint32_t idA = calls[0].answer;

  // The same framework id again replaces the shown one; another id is a notification of its own.
  a.Body = "again";
  a.Silent = false;
  EXPECT_EQ(h.show(a), std::nullopt);
  EXPECT_EQ(h.show(note("session/b", "Other")), std::nullopt);
  calls = svc.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].replaces, idA);
  EXPECT_EQ(calls[1].answer, idA);
  EXPECT_FALSE(calls[1].silent);
  EXPECT_EQ(calls[2].replaces, 0u);
  const uint32_t idB = calls[2].answer;
  EXPECT_NE(idB, idA);

  // Only the default action is a click; a click reaches the framework under its own id, and
  // the closing that follows forgets the server's number.
  svc.emit("ActionInvoked", g_variant_new("(us)", idB, "other"));
  svc.invoke(idA, "default");
  EXPECT_TRUE(h.until([&] { return !h.clicks.empty(); }));
  h.turn();
  EXPECT_EQ(h.clicks, (std::vector<std::string>{"session/a"}));
  EXPECT_EQ(h.show(a), std::nullopt);
  calls = svc.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3].replaces, 0u) << "a closed notification is shown anew";
  const uint32_t idA2 = calls[3].answer;

  // Removing one closes it on the server; removing all closes the rest; an unknown id is
  // nothing to remove.
  h.n->remove("session/b");
  h.n->remove("session/none");
  EXPECT_TRUE(h.until([&] { return svc.closed().size() == 1; }));
  EXPECT_EQ(svc.closed()[0], idB);
  h.n->removeAll();
  EXPECT_TRUE(h.until([&] { return svc.closed().size() == 2; }));
  EXPECT_EQ(svc.closed()[1], idA2);
  // Forgotten: a click on a removed notification reaches nobody.
  svc.emit("ActionInvoked", g_variant_new("(us)", idA2, "default"));
  EXPECT_EQ(h.show(note("session/c", "Later")), std::nullopt);
  h.turn();
  EXPECT_EQ(h.clicks.size(), 1u);
}

// Notifications of one id shown faster than the server answers: the newest waits for the call
// under way and replaces its result; the one between is done without being sent. A removal
// during the call closes what it shows.
TEST(Notifications, ShowsOfOneIdWhileTheServerAnswers) {
  privateBus b;
  NEED_BUS(b);
  fakeService svc(b.bus.address(), {"body"});
  ASSERT_TRUE(svc.owns());
  harness h(b.bus.address());
  ASSERT_TRUE(h.n->supported());
  std::vector<std::string> outcomes;
  auto record = [&](std::string name) {
    return [&outcomes, name](std::optional<base::Error> err) { outcomes.push_back(name + (err ? " failed" : "")); };
  };
  h.n->show(note("x", "first"), record("first"));
  h.n->show(note("x", "second"), record("second"));
  h.n->show(note("x", "third"), record("third"));
  EXPECT_TRUE(h.until([&] { return outcomes.size() == 3; }));
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"first", "second", "third"}));
  auto calls = svc.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].summary, "first");
  EXPECT_EQ(calls[1].summary, "third");
  EXPECT_EQ(calls[1].replaces, calls[0].answer);

  h.n->show(note("y", "gone soon"), record("y"));
  h.n->remove("y");
  EXPECT_TRUE(h.until([&] { return svc.closed().size() == 1; }));
  EXPECT_EQ(svc.closed()[0], svc.calls().back().answer);
  EXPECT_EQ(outcomes.back(), "y");
}

// Notifications shown before the service told what it is wait for that answer and then go out
// in their order; one removed meanwhile is done without being sent; each is done once. A
// server that does not read markup gets the texts as they are; a sender's picture that is no
// picture, or a sender without an id, gives a plain notification.
TEST(Notifications, WaitForTheServiceThenGoInOrder) {
  privateBus b;
  NEED_BUS(b);
  fakeService svc(b.bus.address(), {"body", "actions"}, fakeService::mode::holding);
  ASSERT_TRUE(svc.owns());
  harness h(b.bus.address());
  ASSERT_TRUE(h.n->supported());
  std::map<std::string, int> done;
  std::vector<std::string> order;
  auto record = [&](const std::string& name) {
    return [&, name](std::optional<base::Error> err) {
      EXPECT_FALSE(err.has_value()) << name << ": " << err->Message();
      ++done[name];
      order.push_back(name);
    };
  };
  auto first = note("one", "First", "<b>bold</b> & co");
  first.Silent = true;
  auto second = note("two", "Second");
  second.Sender = platform::NotificationSender{"s", "Someone", "no picture at all"};
  auto third = note("three", "Third");
  third.Sender = platform::NotificationSender{"", "Nobody", testing::png(16, 16)};
  h.n->show(first, record("one"));
  h.n->show(note("gone", "Removed"), record("gone"));
  h.n->show(second, record("two"));
  h.n->show(third, record("three"));
  EXPECT_TRUE(h.until([&] { return svc.asked(); }));
  h.n->remove("gone");
  h.turn();
  EXPECT_EQ(order, std::vector<std::string>{"gone"}) << "removed while waiting: done unsent";
  EXPECT_TRUE(svc.calls().empty()) << "nothing is sent before the answer";

  svc.release();
  EXPECT_TRUE(h.until([&] { return order.size() == 4; }));
  auto calls = svc.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].summary, "First");
  EXPECT_EQ(calls[1].summary, "Second");
  EXPECT_EQ(calls[2].summary, "Third");
  EXPECT_EQ(calls[0].body, "<b>bold</b> & co") << "this server reads no markup";
  EXPECT_TRUE(calls[0].silent);
  EXPECT_FALSE(calls[1].silent);
  EXPECT_EQ(calls[1].imageWidth, 0);
  EXPECT_EQ(calls[2].imageWidth, 0);

  // After the answer a notification goes out at once; the same id replaces.
  h.n->show(note("one", "First again"), record("one"));
  EXPECT_TRUE(h.until([&] { return order.size() == 5; }));
  calls = svc.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3].replaces, calls[0].answer);
  svc.invoke(calls[3].answer, "default");
  EXPECT_TRUE(h.until([&] { return !h.clicks.empty(); }));
  h.turn();
  EXPECT_EQ(h.clicks, std::vector<std::string>{"one"});
  EXPECT_EQ(done, (std::map<std::string, int>{{"gone", 1}, {"one", 2}, {"two", 1}, {"three", 1}}));
}

// Without a bus, or without a service on it, notifications are unsupported and showing one
// says so; a service that comes later is found, one that leaves is missed, and a bus that
// goes away is survived.
TEST(Notifications, SupportedOnlyWhileAServiceAnswers) {
  {
    harness none("");
    EXPECT_FALSE(none.n->supported());
    EXPECT_EQ(none.show(note("a", "t")), platform::ErrUnsupported().Message());
    none.n->remove("a");
    none.n->removeAll();
  }
  privateBus b;
  NEED_BUS(b);
  harness h(b.bus.address());
  EXPECT_FALSE(h.n->supported());
  EXPECT_EQ(h.show(note("a", "t")), platform::ErrUnsupported().Message());
  {
    // A service that never answers still owns the name: a notification waits for it without
    // holding the loop, and is done with an error once the service leaves.
    auto stalled = std::make_unique<fakeService>(b.bus.address(), std::vector<std::string>{"body"}, true);
    ASSERT_TRUE(stalled->owns());
    harness first(b.bus.address());
    EXPECT_TRUE(first.n->supported());
    int done = 0;
    std::optional<base::Error> outcome;
    first.n->show(note("a", "t"), [&](std::optional<base::Error> err) {
      ++done;
      outcome = std::move(err);
    });
    EXPECT_TRUE(first.until([&] { return stalled->asked(); }));
    EXPECT_EQ(done, 0);
    stalled.reset();
    EXPECT_TRUE(first.until([&] { return done == 1; }));
    EXPECT_TRUE(outcome.has_value());
    EXPECT_FALSE(first.n->supported());
  }
  {
    fakeService svc(b.bus.address(), {"body"});
    ASSERT_TRUE(svc.owns());
    EXPECT_TRUE(h.until([&] { return h.n->supported(); }));
    EXPECT_EQ(h.show(note("a", "t")), std::nullopt);
  }
  EXPECT_TRUE(h.until([&] { return !h.n->supported(); }));
  {
    fakeService svc(b.bus.address(), {"body"});
    EXPECT_TRUE(h.until([&] { return h.n->supported(); }));
    // The new service never heard of the old one's notification: it is shown anew.
    EXPECT_EQ(h.show(note("a", "t")), std::nullopt);
    ASSERT_EQ(svc.calls().size(), 1u);
    EXPECT_EQ(svc.calls()[0].replaces, 0u);
    b.bus.stop();
    EXPECT_TRUE(h.until([&] { return !h.n->supported(); }));
    EXPECT_EQ(h.show(note("a", "t")), platform::ErrUnsupported().Message());
  }
}

// A service the bus starts on demand counts as there; the first notification starts it (the
// notification daemon of python3-dbusmock) and is shown by it.
TEST(Notifications, AServiceTheBusStarts) {
  constexpr const char* kPython = "/usr/bin/python3";
  base::ProcessSpec has;
  has.argv = {kPython, "-c", "import dbusmock"};
  auto r = base::LookPath(kPython) ? base::RunProcess(has) : base::Result<base::ProcessResult>(base::Err("no python"));
  if (!base::LookPath("dbus-daemon") || !r || r->exit_code != 0) {
    if (base::testutil::InCI()) FAIL() << "dbus-daemon or python3-dbusmock is not installed";
    GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
  }
  base::testutil::TempDir dir("vexa-bus");
  const std::string services = dir.path() + "/services";
  ASSERT_TRUE(base::MkdirAll(services, 0755));
  ASSERT_TRUE(base::WriteFile(services + "/org.freedesktop.Notifications.service",
                              std::string("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=") + kPython +
                                  " -m dbusmock --template notification_daemon\n"));
  testing::sessionBus bus;
  ASSERT_TRUE(bus.start(dir.path(), base::testutil::HomeEnv(dir.path()), services));
  harness h(bus.address());
  EXPECT_TRUE(h.n->supported()) << "nobody owns the name yet, but the bus would start a service";
  EXPECT_EQ(h.show(note("a", "Started", "on demand")), std::nullopt);
  EXPECT_TRUE(h.n->supported());
}

// What the server is given: the subtitle first, valid UTF-8, at most so many characters, cut
// between characters, escaped only for a server that reads markup.
TEST(Notifications, TextsForTheServer) {
  struct bodyCase {
    std::string subtitle, body;
    bool markup;
    std::string want;
  };
  const std::string e1500 = [] {
    std::string s;
    for (int i = 0; i < 1500; i++) s += "é";
    return s;
  }();
  const std::string e1000 = e1500.substr(0, 2000);
  const std::vector<bodyCase> cases = {
      {"", "plain", true, "plain"},
      {"sub", "", false, "sub"},
      {"sub", "body", false, "sub\nbody"},
      {"", "<b>x</b> & y", true, "&lt;b&gt;x&lt;/b&gt; &amp; y"},
      {"", "<b>x</b> & y", false, "<b>x</b> & y"},
      {"", "bad \xff\xfe byte", false, "bad \xef\xbf\xbd\xef\xbf\xbd byte"},
      {"", e1500, false, e1000},
      {"", std::string(999, 'a') + "<<", true, std::string(999, 'a') + "&lt;"},
  };
  for (const auto& c : cases) {
    platform::Notification n;
    n.Subtitle = c.subtitle;
    n.Body = c.body;
    EXPECT_EQ(notificationBody(n, c.markup), c.want) << c.subtitle << "|" << c.body.substr(0, 40);
  }
  platform::Notification n;
  n.Title = std::string(300, 't');
  EXPECT_EQ(notificationSummary(n), std::string(kMaxNotificationSummary, 't'));
}

// Through the backend, on a display's session bus: the application's name, the sender's
// picture, clicks to the application handler, removals.
TEST(Desktop, NotificationsThroughTheBackend) { testing::runOnDisplay("Notifications"); }
TEST(DesktopScenario, DISABLED_Notifications) {
  testing::serviceDesk d;
  ASSERT_TRUE(d.b);
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(address, nullptr);
  EXPECT_FALSE(d.b->NotificationsSupported()) << "no service yet";
  fakeService svc(address, {"body", "body-markup", "actions"});
  ASSERT_TRUE(svc.owns());
  EXPECT_TRUE(d.settle([&] { return d.b->NotificationsSupported(); }, 60s));

  auto n = note("session/s1", "Done", "ok");
  n.Sender = platform::NotificationSender{"s", "Someone", testing::png(300, 200)};
  bool done = false;
  std::optional<base::Error> outcome;
  d.b->ShowNotification(n, [&](std::optional<base::Error> err) {
    done = true;
    outcome = std::move(err);
  });
  ASSERT_TRUE(d.settle([&] { return done; }, 60s));
  EXPECT_FALSE(outcome.has_value()) << outcome->Message();
  auto calls = svc.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].app, "test");
  EXPECT_EQ(calls[0].actions, (std::vector<std::string>{"default", "test"}));
  EXPECT_EQ(calls[0].imageWidth, 128) << "the picture is made smaller";

  svc.invoke(calls[0].answer, "default");
  EXPECT_TRUE(d.settle([&] { return !d.app.notificationClicks.empty(); }, 60s));
  EXPECT_EQ(d.app.notificationClicks, (std::vector<std::string>{"session/s1"}));

  done = false;
  d.b->ShowNotification(note("session/s2", "Waiting"), [&](std::optional<base::Error>) { done = true; });
  ASSERT_TRUE(d.settle([&] { return done; }, 60s));
  d.b->RemoveAllNotifications();
  EXPECT_TRUE(d.settle([&] { return svc.closed().size() == 1; }, 60s));
  EXPECT_EQ(svc.closed()[0], svc.calls().back().answer);
}

// A real notification server (dunst) on the display's bus: one on screen however often it is
// replaced, its default action a click, closed on removal.
TEST(Desktop, NotificationsOnARealServer) {
  if (!base::LookPath("dunst") || !base::LookPath("dunstctl")) {
    if (base::testutil::InCI()) FAIL() << "dunst is not installed";
    GTEST_SKIP() << "dunst is not installed";
  }
  testing::runOnDisplay("Dunst");
}
TEST(DesktopScenario, DISABLED_Dunst) {
  testing::serviceDesk d;
  ASSERT_TRUE(d.b);
  base::testutil::TempDir scratch("vexa-dunst");
  base::testutil::Child dunst;
  ASSERT_TRUE(dunst.Start({"dunst"}));
  ASSERT_TRUE(d.settle([&] { return d.b->NotificationsSupported(); }, 60s)) << "dunst did not answer";
  auto displayed = [&] {
    auto r = testing::pumpRun(d, scratch.path(), {"dunstctl", "count", "displayed"});
    return r.code == 0 ? std::atoi(r.out.c_str()) : -1;
  };
  auto n = note("session/d", "Needs you", "<b>x</b> & y");
  for (const char* body : {"<b>x</b> & y", "again"}) {
    n.Body = body;
    bool done = false;
    std::optional<base::Error> outcome;
    d.b->ShowNotification(n, [&](std::optional<base::Error> err) {
      done = true;
      outcome = std::move(err);
    });
    ASSERT_TRUE(d.settle([&] { return done; }, 60s));
    EXPECT_FALSE(outcome.has_value()) << outcome->Message();
  }
  EXPECT_TRUE(d.settle([&] { return displayed() == 1; }, 60s)) << "the second replaced the first";
  EXPECT_EQ(testing::pumpRun(d, scratch.path(), {"dunstctl", "action", "0"}).code, 0);
  EXPECT_TRUE(d.settle([&] { return !d.app.notificationClicks.empty(); }, 60s));
  EXPECT_EQ(d.app.notificationClicks, (std::vector<std::string>{"session/d"}));
  // dunst keeps a clicked notification on screen: the application closes it, as the app does.
  d.b->RemoveNotification("session/d");
  EXPECT_TRUE(d.settle([&] { return displayed() == 0; }, 60s));

  bool done = false;
  d.b->ShowNotification(note("session/e", "Failed"), [&](std::optional<base::Error>) { done = true; });
  ASSERT_TRUE(d.settle([&] { return done && displayed() == 1; }, 60s));
  d.b->RemoveAllNotifications();
  EXPECT_TRUE(d.settle([&] { return displayed() == 0; }, 60s));
}

}  // namespace
}  // namespace vexa::gtkb
