#pragma once

// Pane terminals in a test without a daemon: the emulation library built with the tests, and
// an entry whose terminal writes to a connection that records the bytes.

#include <condition_variable>
#include "cmd/dravo/testing/paths_test.h"
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/testutil/testutil.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/plugins/terminal/terminal.h"

namespace dravo::app::testing {

namespace vt = vexa::terminal;

// Terminals are made over the emulation library built with the tests.
struct emulator {
  emulator() : env({"VEXA_GHOSTTY_VT"}) { env.Set("VEXA_GHOSTTY_VT", GHOSTTY_VT_LIB); }
  base::testutil::ScopedEnv env;
};

// A terminal's connection that records what it is given and reads nothing until closed.
class recordingConn final : public vt::Conn {
 public:
  base::Result<size_t> Read(char*, size_t) override {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return closed_; });
    return base::Err(base::Error("closed"));
  }
  base::Status Write(std::string_view p) override {
    std::lock_guard lock(mu_);
    got_ += p;
    return base::Ok();
  }
  base::Status Close() override {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_all();
    return base::Ok();
  }
  std::string got() {
    std::lock_guard lock(mu_);
    return got_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
  std::string got_;
};

// An entry whose terminal writes to a recording connection.
inline std::shared_ptr<recordingConn> fakeEntry(scene& s, const std::string& id) {
  auto conn = std::make_shared<recordingConn>();
  vt::Options o;
  o.Conn = conn;
  auto t = vt::Terminal::New(std::move(o));
  EXPECT_TRUE(t.has_value()) << t.error().Message();
  auto e = std::make_shared<termEntry>();
  e->gate = std::make_shared<gated>(s.a, id);
  if (t) e->term = *t;
  s.a->terms[id] = e;
  return conn;
}

}  // namespace dravo::app::testing
