#pragma once

// The stand-in daemon on a socket of the test's own, with the environment that finds it.

#include <signal.h>

#include <chrono>
#include <string>

#include "cmd/dravo/testing/paths_test.h"
#include "base/file.h"
#include "base/testutil/testutil.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::app::testing {

struct standIn {
  standIn() : env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME", "XDG_STATE_HOME", "PATH"}) {
    for (const auto& [k, v] : standin::kelvo::testing::BaseEnv(tmp.path())) env.Set(k, v);
    env.Unset("KELVO_SOCKET");
    env.Unset("KELVO_SERVER");
  }
  // A daemon started again by a restart is no child of the test: it goes by its pid file.
  ~standIn() {
    daemon.Stop();
    auto pid = base::ReadFile(socket() + ".pid");
    if (pid && !pid->empty()) ::kill(std::stoi(*pid), SIGTERM);
    base::testutil::Eventually([&] { return !standin::kelvo::testing::Dialable(socket()); },
                               std::chrono::seconds(60));
  }
  std::string socket() const { return tmp.path() + "/run/kelvo/kelvo.sock"; }
  base::testutil::TempDir tmp{"dravo-standin"};
  base::testutil::ScopedEnv env;
  standin::kelvo::testing::DaemonProcess daemon{standin::kelvo::testing::BaseEnv(tmp.path()), socket()};
};

}  // namespace dravo::app::testing
