#pragma once

// Running the application in a test: each test that needs App.Run runs in a fresh process of
// its own (RunSelf), where runApp starts the loop, runs the body on the main thread once the
// application is ready, and quits.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/test_backend_test.h"

namespace vexa::testing {

inline void runApp(const std::function<void(headless::Backend&)>& body) {
  auto& hb = testBackend();
  App().WhenReady([&] {
    body(hb);
    App().Quit();
  });
  auto st = App().Run();
  ASSERT_TRUE(st) << st.error().Message();
}

// Runs due events on the main thread until ok holds (at most a minute, which a loaded machine
// meets); its last answer.
inline bool pumpUntil(headless::Backend& hb, const std::function<bool()>& ok) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until;) {
    hb.Settle();
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ok();
}

// Runs the disabled test "<suite>Child.DISABLED_<name>" in a child process and expects its exit
// status.
inline void expectChild(const std::string& suite, const std::string& name, int want = 0,
                        std::vector<std::string> env = {}) {
  EXPECT_EQ(base::testutil::RunSelf(suite + "Child.DISABLED_" + name, env), want) << name;
}

}  // namespace vexa::testing
