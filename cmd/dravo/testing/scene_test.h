#pragma once

// The app in a test: an App on a fake clock with a recording seam, its posted work run by
// the framework's main loop on the headless backend, in a fresh process per test.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/testutil/testutil.h"
#include "base/timer.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/panes/terms.h"
#include "vexa/mainloop.h"
#include "vexa/transfer/transfer.h"
#include "vexa/test_app_test.h"

namespace dravo::app::testing {

// The seam's calls as short texts, in order.
class recorder : public Later {
 public:
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  int count(std::string_view prefix) {
    std::lock_guard lock(mu_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const std::string& c) { return c.starts_with(prefix); }));
  }
  void note(std::string s) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(s));
  }

  // The cockpit is open from the start.
  bool cockpit = false;

 private:
  std::mutex mu_;
  std::vector<std::string> calls_;
};

// The app methods the app sends, as "method {params}" texts, answered by reply (an empty
// result when it is not set); reply runs on the sending task.
class methodLog {
 public:
  using replyFn = std::function<base::Result<base::json::Raw>(const std::string& method, const base::json::Value& params)>;

  explicit methodLog(replyFn reply = nullptr) : st_(std::make_shared<state>()) { st_->reply = std::move(reply); }
  // What appDeps::method runs. It keeps the log's records alive, since the app's tasks may
  // still send after the test's log is gone.
  auto fn() {
    return [st = st_](client::Client&, const std::string& method, const base::json::Value& params) {
      auto text = base::json::Marshal(params);
      {
        std::lock_guard lock(st->mu);
        st->sent.push_back(method + " " + (text ? *text : std::string("?")));
      }
      return st->reply ? st->reply(method, params) : base::Result<base::json::Raw>(base::json::Raw{});
    };
  }
  // The same record for an app that talks to a real daemon: each method then goes on to the
  // client's own dispatch.
  auto through() {
    return [st = st_](client::Client& c, const std::string& method, const base::json::Value& params) {
      auto text = base::json::Marshal(params);
      {
        std::lock_guard lock(st->mu);
        st->sent.push_back(method + " " + (text ? *text : std::string("?")));
      }
      return c.dispatch(method, params);
    };
  }
  std::vector<std::string> sent() {
    std::lock_guard lock(st_->mu);
    return st_->sent;
  }
  int count(std::string_view prefix) {
    std::lock_guard lock(st_->mu);
    return static_cast<int>(std::count_if(st_->sent.begin(), st_->sent.end(),
                                          [&](const std::string& c) { return c.starts_with(prefix); }));
  }
  void clear() {
    std::lock_guard lock(st_->mu);
    st_->sent.clear();
  }

 private:
  struct state {
    replyFn reply;
    std::mutex mu;
    std::vector<std::string> sent;
  };
  std::shared_ptr<state> st_;
};

// Posted work runs on the framework's main thread.
class loopQueue final : public uiQueue {
 public:
  void post(std::function<void()> fn) override { vexa::postMain(std::move(fn)); }
};

// An App of the test's own: its own folders, a fake clock, the recorder.
// Another machine in the app's host list, in that connection state.
inline hostPtr addRemote(App& a, const std::string& name, connState conn) {
  auto h = std::make_shared<host>();
  h->name = name;
  h->conn = conn;
  a.hosts.push_back(h);
  return h;
}

struct scene {
  // The recorder may be one of the test's own kind.
  explicit scene(appDeps d = {}, std::unique_ptr<recorder> r = nullptr)
      : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME"}) {
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    if (!r) r = std::make_unique<recorder>();
    rec = r.get();
    // The key owner's holds ("hold focus" when the keyboard goes back to the terminal) and
    // the panes it hears are gone.
    keyAudit = [rec = rec](std::string_view event, std::string_view what, std::string_view) {
      if (event == "hold" || event == "gone") rec->note(std::string(event) + " " + std::string(what));
    };
    d.clock = &clock;
    d.scheduler = &sched;
    d.later = std::move(r);
    a = std::make_shared<App>(std::move(d));
    a->init();
    a->setQueue(std::make_shared<loopQueue>());
    a->ck.open = rec->cockpit;
  }

  ~scene() {
    keyAudit = nullptr;
    // Replies still on their way hold the App: they must not run on this scene's clock. Its
    // tasks hold it too, and end before the clock and the scheduler it was made with; work
    // they wait for on the main thread (a dialog's answer) still runs meanwhile.
    if (a) {
      a->endTasks(base::Duration::zero());
      vexa::testing::pumpUntil(vexa::testing::testBackend(), [&] { return a->waitTasks(base::Duration::zero()); });
    }
  }

  // Runs posted work until ok holds.
  bool until(const std::function<bool()>& ok) { return vexa::testing::pumpUntil(vexa::testing::testBackend(), ok); }
  // The wait of the next timer.
  base::Duration nextWait() {
    auto due = sched.NextDue();
    return due ? *due - clock.Now() : base::Duration(-1);
  }

  base::testutil::TempDir tmp{"dravo-scene"};
  base::testutil::ScopedEnv env;
  base::FakeClock clock;
  base::ManualScheduler sched{clock};
  recorder* rec = nullptr;
  std::shared_ptr<App> a;
};

}  // namespace dravo::app::testing

// A test that runs body on the main thread of a fresh process with the headless backend.
#define APP_TEST(suite, name)                                                              \
  static void suite##_##name##_body(vexa::headless::Backend& hb);                          \
  TEST(suite, name) { vexa::testing::expectChild(#suite, #name); }                         \
  TEST(suite##Child, DISABLED_##name) { vexa::testing::runApp(suite##_##name##_body); }     \
  static void suite##_##name##_body([[maybe_unused]] vexa::headless::Backend& hb)
