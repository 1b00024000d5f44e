/*
 * Checks the presentation policy, the one-time showing on activation and the wait for the first
 * signal, without a real window or application. The fixture replaces the frontend's global hooks
 * with lambdas over its own fields, and fakeWindow logs the calls made on it. Tests then fire the
 * captured listeners by hand and compare the two logs, one for the window and one for the
 * application.
 */
#include "vexa/plugins/updater/internal/frontend/frontend.h"

#include <gtest/gtest.h>

#include <thread>

namespace vexa::updater::frontend {
namespace {

class fakeWindow final : public Presentable {
 public:
  void Show() override {
    log.push_back("show");
    visible = true;
  }
  void ShowInactive() override {
    log.push_back("show inactive");
    visible = true;
  }
  void Focus() override { log.push_back("focus"); }
  bool IsVisible() override { return visible; }
  // The returned removal only logs and leaves closed set, so a test can still fire the listener
  // after its removal.
  std::function<void()> OnClosed(std::function<void()> fn) override {
    closed = std::move(fn);
    return [this] { log.push_back("closed listener removed"); };
  }
  std::vector<std::string> log;
  bool visible = false;
  std::function<void()> closed;
};

class PresentTest : public ::testing::Test {
 protected:
  // The hooks are globals that outlive the test, and the replacements capture this, so TearDown
  // must put the saved ones back.
  void SetUp() override {
    savedActive = appActive;
    savedPolicy = activationPolicy;
    savedFocus = focusApp;
    savedOn = onAppActive;
    savedGoos = goos;
    appActive = [this] { return active; };
    activationPolicy = [this] { return policy; };
    focusApp = [this] { log.push_back("focus app"); };
    onAppActive = [this](std::function<void()> fn) {
      becameActive = std::move(fn);
      return std::function<void()>([this] { log.push_back("active listener removed"); });
    };
  }
  void TearDown() override {
    appActive = savedActive;
    activationPolicy = savedPolicy;
    focusApp = savedFocus;
    onAppActive = savedOn;
    goos = savedGoos;
  }
  bool active = false;
  std::string policy = "regular";
  std::vector<std::string> log;
  std::function<void()> becameActive;
  std::function<bool()> savedActive;
  std::function<std::string()> savedPolicy;
  std::function<void()> savedFocus;
  std::function<std::function<void()>(std::function<void()>)> savedOn;
  std::string savedGoos;
};

TEST_F(PresentTest, Policy) {
  struct row {
    const char* name;
    const char* os;
    bool user, active;
    const char* policy;
    std::vector<std::string> window, app;
  };
  // The dock icon row expects both logs empty, since showWhenActive has only registered its
  // listeners by then.
  const row rows[] = {
      {"the person's check", "linux", true, false, "regular", {"show", "focus"}, {}},
      {"active application", "linux", false, true, "regular", {"show", "focus"}, {}},
      {"background on linux", "linux", false, false, "regular", {"show inactive"}, {}},
      {"background, dock icon", "darwin", false, false, "regular", {}, {}},
      {"background, no dock icon", "darwin", false, false, "accessory", {"show", "focus"}, {"focus app"}},
  };
  for (const auto& r : rows) {
    goos = r.os;
    active = r.active;
    policy = r.policy;
    log.clear();
    auto w = std::make_shared<fakeWindow>();
    show(w, r.user);
    EXPECT_EQ(w->log, r.window) << r.name;
    EXPECT_EQ(log, r.app) << r.name;
    // Breaks a cycle: the window holds this listener, and the listener holds the window.
    w->closed = nullptr;
  }
  // The last captured listener still holds its window, so it is dropped too.
  becameActive = nullptr;
}

TEST_F(PresentTest, ShownWhenTheApplicationBecomesActive) {
  auto w = std::make_shared<fakeWindow>();
  showWhenActive(w);
  EXPECT_TRUE(w->log.empty()) << "waits for the person to come back";
  ASSERT_TRUE(becameActive);
  becameActive();
  // The removals run before the window is shown, hence this order. The other listener's removal
  // goes to the fixture's log.
  EXPECT_EQ(w->log, (std::vector<std::string>{"closed listener removed", "show", "focus"}));
  EXPECT_EQ(log, (std::vector<std::string>{"active listener removed"}));
  // Both late calls find the state done and return, so the log stays at three entries.
  becameActive();
  w->closed();
  EXPECT_EQ(w->log.size(), 3u) << "at most once";

  // Closed first: never shown.
  auto c = std::make_shared<fakeWindow>();
  showWhenActive(c);
  // Closing ends the wait with front false: the listeners are removed and nothing is shown, and
  // the activation after it does nothing.
  c->closed();
  becameActive();
  EXPECT_EQ(c->log, (std::vector<std::string>{"closed listener removed"}));

  // Already active: at once.
  active = true;
  auto a = std::make_shared<fakeWindow>();
  // No listener is fired here; the check at the end of showWhenActive shows the window within the
  // call.
  showWhenActive(a);
  EXPECT_EQ(a->log, (std::vector<std::string>{"closed listener removed", "show", "focus"}));
  // The fakes keep their listeners, which hold the windows.
  for (auto* f : {w.get(), c.get(), a.get()}) f->closed = nullptr;
}

TEST(WaitAnyTest, FirstFired) {
  std::stop_source a, b;
  // The stop may come before or during the wait. Either way the result is 1, as a has not stopped.
  std::thread t([&] { b.request_stop(); });
  EXPECT_EQ(waitAny({a.get_token(), b.get_token()}), 1u);
  t.join();
  a.request_stop();
  // Both have stopped by now, and a is registered first, so its index 0 is recorded and b's
  // callback leaves it alone.
  EXPECT_EQ(waitAny({a.get_token(), b.get_token()}), 0u);
}

}  // namespace
}  // namespace vexa::updater::frontend
